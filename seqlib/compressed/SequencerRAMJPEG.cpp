#include "seqlib/compressed/SequencerRAMJPEG.h"

#include <limits>
#include <mutex>

#include "seqlib/Codes.h"

using namespace seqlib;

CQuorinSequencerRAMJPEG::~CQuorinSequencerRAMJPEG() {
    Close();
}

bool CQuorinSequencerRAMJPEG::Create(std::int32_t quality, bool lossless) {
    Close();
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    coder_.Configure(quality, lossless);
    return CQuorinSequencerRAMCompress::Create(coder_.Code());
}

bool CQuorinSequencerRAMJPEG::Close() {
    const bool closed = CQuorinSequencerRAMCompress::Close();
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    coder_.Reset();
    return closed;
}

std::int32_t CQuorinSequencerRAMJPEG::RefusedLayout(const ImageInfo& info) {
    return coder_.Takes(info, true) ? kErrSuccess : kErrFormatNotSupportedBySequence;
}

std::uint32_t CQuorinSequencerRAMJPEG::PrepareCoder(const ImageInfo& info, std::uint64_t) {
    const std::size_t capacity = coder_.RecordCapacity(info);
    // The block's size is kept in 32 bits with room for the timestamp behind it.
    return capacity > std::numeric_limits<std::uint32_t>::max() / 2
               ? 0
               : static_cast<std::uint32_t>(capacity);
}

std::uint32_t CQuorinSequencerRAMJPEG::EncodeFrame(const CQuorinImage& image, std::uint8_t* out,
                                                   std::size_t capacity) {
    return coder_.Encode(image, out, capacity);
}

void CQuorinSequencerRAMJPEG::DecodeFrame(const std::uint8_t* block, std::uint32_t length,
                                          std::uint8_t* pixels, std::size_t capacity) {
    coder_.Decode(std::span<const std::uint8_t>(block, length), pixels, capacity);
}
