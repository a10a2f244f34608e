/*
 * Keeps JPEG records in memory and hands each one out again beside its decoded picture. Create
 * configures the coder, the first frame fixes the block size from the largest possible record, and
 * EncodeInto and DecodeBlock go through that same coder. ReadFrame adds a second step to the
 * inherited read: it attaches the stored record to the image, or puts a placeholder there when the
 * record was cut.
 */
#include "seqlib/compressed/SequencerRAMJPEG.h"

#include <cstring>
#include <limits>
#include <mutex>

#include "platform/ByteReader.h"
#include "seqlib/Codes.h"
#include "seqlib/compressed/JpegPlaceholder.h"

using namespace seqlib;

namespace {

constexpr std::size_t kLengthWord = 4;  // the record's first word, its length

}  // namespace

bool CQuorinSequencerRAMJPEG::Create(std::int32_t quality, bool lossless) {
    CloseKeepingDevice();
    if (!CreateSequence()) return false;
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    coder_.Configure(quality, lossless);
    return true;
}

bool CQuorinSequencerRAMJPEG::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    // Held across decoding and copying, so the attached record belongs to the picture just
    // decoded.
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    if (!JpegSequencer::ReadFrame(image, frame)) return false;
    // The image may still carry a record from an earlier read; it has to go before the early
    // return below, which leaves a frame without a record with no user data.
    image->FreeUserData();
    const std::span<const std::uint8_t> record = RecordOfFrame(frame);
    if (record.size() < kLengthWord) return true;
    const std::uint32_t length = platform::ByteReader(record.first(kLengthWord)).U32();
    // The length word states the full length even when fewer bytes were kept: 1000 stored bytes
    // that declare 1500 lead to the placeholder.
    if (length > record.size()) {
        // A record longer than the fixed frame size: the frame cannot be shown. The placeholder
        // keeps the frame's timestamp and items.
        const FrameTimestamp timestamp = image->GetImageData()->timestamp;
        // The items are copied out first because the placeholder is built in the same image, and
        // they are put back afterwards.
        MetadataList items;
        if (!items.Assign(image->GetImageData()->metadata) ||
            !MakeJpegPlaceholder(*image, length) ||
            !image->GetImageData()->metadata.Assign(items)) {
            return SetError(kErrOutOfMemory);
        }
        image->GetImageData()->timestamp = timestamp;
        return true;
    }
    std::uint8_t* block = image->AllocateUserData(
        coder_.Code(), static_cast<std::int32_t>(record.size() - kLengthWord));
    if (block == nullptr) return SetError(kErrOutOfMemory);
    std::memcpy(block, record.data(), record.size());
    return true;
}

std::int32_t CQuorinSequencerRAMJPEG::FormatError(const ImageInfo& info) const {
    return coder_.Takes(info) ? kErrSuccess : kErrFormatNotSupportedBySequence;
}

// Stopping at half the 32-bit range leaves room for adding the timestamp and rounding up without
// overflowing trueImageSize. A capacity of 0 passes through as 0, so callers test one value for
// both refusals.
std::uint32_t CQuorinSequencerRAMJPEG::RecordBound() const {
    const std::size_t capacity = coder_.RecordCapacity(header_.imageInfo);
    return capacity > std::numeric_limits<std::uint32_t>::max() / 2
               ? 0
               : static_cast<std::uint32_t>(capacity);
}

bool CQuorinSequencerRAMJPEG::PrepareFirstFrame(const ImageInfo&) {
    // The bound comes from header_.imageInfo and not from the argument, so the header must already
    // hold the first frame's geometry here.
    const std::uint32_t bound = RecordBound();
    if (bound == 0) return SetError(kErrRewriteUnsupported);
    header_.trueImageSize = static_cast<std::uint32_t>(
        ImageBufferSize(std::uint64_t{bound} + FrameTimestamp::kStoredSize));
    return true;
}

bool CQuorinSequencerRAMJPEG::PrepareCodec(std::uint64_t, std::int32_t failureCode) {
    // The encoder sets itself up for each frame's geometry inside Encode.
    return RecordBound() != 0 || SetError(failureCode);
}

std::uint32_t CQuorinSequencerRAMJPEG::EncodeInto(const CQuorinImage& image, std::uint8_t* block,
                                                  std::size_t allocated) {
    // The largest record leaves room for the timestamp behind it.
    const std::uint32_t length =
        coder_.Encode(image, block, allocated - FrameTimestamp::kStoredSize);
    if (length == 0) SetError(kErrUnsupportedConversion);
    return length;
}

std::int32_t CQuorinSequencerRAMJPEG::DecodeBlock(std::span<const std::uint8_t> block,
                                                  std::uint8_t* plane, std::size_t capacity) {
    return coder_.Decode(block, plane, capacity) ? kErrSuccess : kErrInvalidIndex;
}
