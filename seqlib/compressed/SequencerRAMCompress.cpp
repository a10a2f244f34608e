/*
 * Keeps losslessly coded frames in memory, using one codec set chosen by the compression code
 * given to Create. The first frame's size fixes the block size through the codec's bound, and
 * PrepareCodec readies the codec again whenever the code or the raw size has changed. EncodeInto
 * and DecodeBlock depend on that set-up.
 */
#include "seqlib/compressed/SequencerRAMCompress.h"

using namespace seqlib;

bool CQuorinSequencerRAMCompress::Create(std::int32_t code) {
    if (!CreateSequence()) return false;
    code_ = code;
    return true;
}

std::int32_t CQuorinSequencerRAMCompress::FormatError(const ImageInfo& info) const {
    return IsLosslessFormat(info.imageFormat) ? kErrSuccess : kErrFeatureUnsupported;
}

bool CQuorinSequencerRAMCompress::PrepareFirstFrame(const ImageInfo& info) {
    // Setup returns the largest possible block, or 0 on refusal. A bound of 10000 becomes 10008
    // with the timestamp and a trueImageSize of 16384.
    const std::uint32_t bound = codecs_.Setup(code_, info.imageSize);
    if (bound == 0) return SetError(kErrRewriteUnsupported);
    header_.trueImageSize = static_cast<std::uint32_t>(
        ImageBufferSize(std::uint64_t{bound} + FrameTimestamp::kStoredSize));
    return true;
}

bool CQuorinSequencerRAMCompress::PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) {
    // Set-up is skipped while the codec still fits, so a run of equal frames pays for it once.
    if (!codecs_.IsReadyFor(code_, rawSize) && codecs_.Setup(code_, rawSize) == 0) {
        return SetError(failureCode);
    }
    return true;
}

std::uint32_t CQuorinSequencerRAMCompress::EncodeInto(const CQuorinImage& image,
                                                      std::uint8_t* block, std::size_t allocated) {
    // The codec's bound leaves room for the timestamp behind the largest block.
    const std::uint32_t length = codecs_.Encode(image.GetImageData()->plane0, block,
                                                allocated - FrameTimestamp::kStoredSize);
    if (length == 0) SetError(kErrImageNotWritten);
    return length;
}

std::int32_t CQuorinSequencerRAMCompress::DecodeBlock(std::span<const std::uint8_t> block,
                                                      std::uint8_t* plane, std::size_t capacity) {
    return codecs_.Decode(block.data(), block.size(), plane, capacity) ? kErrSuccess
                                                                       : kErrInvalidIndex;
}
