/*
 * Connects the compression code in the sequence header with the lossless codec. PrepareCodec sets
 * the codec up for the code and frame size, and EncodeFrame and DecodeBlock depend on that set-up:
 * without it the codec's bound is 0 and both fail.
 */
#include "seqlib/compressed/SequencerDiskCompress.h"

#include "seqlib/Codes.h"

using namespace seqlib;

bool CQuorinSequencerDiskCompress::Create(std::wstring_view path, bool useIndexFile,
                                          std::int32_t code, bool appendIndexCopy) {
    if (!CreateSequence(path, useIndexFile, appendIndexCopy)) return false;
    // The code is not checked here; one outside the lossless range fails when PrepareCodec runs,
    // because Setup returns 0 for it.
    header_.compression = code;
    return true;
}

std::int32_t CQuorinSequencerDiskCompress::FormatError(const ImageInfo& info) const {
    return IsLosslessFormat(info.imageFormat) ? kErrSuccess : kErrFeatureUnsupported;
}

bool CQuorinSequencerDiskCompress::PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) {
    // Setup is repeated only when the code or the frame size changes, so frames of one size share
    // a single set-up.
    if (!codecs_.IsReadyFor(header_.compression, rawSize) &&
        codecs_.Setup(header_.compression, rawSize) == 0) {
        return SetError(failureCode);
    }
    return true;
}

std::uint32_t CQuorinSequencerDiskCompress::EncodeFrame(const CQuorinImage& image) {
    // An opened file can carry a code this class cannot write.
    if (!IsLosslessCode(header_.compression)) {
        SetError(kErrRewriteUnsupported);
        return 0;
    }
    // The record buffer holds the largest block the codec can give and its timestamp.
    std::uint8_t* block =
        records_.Buffer(std::size_t{codecs_.Bound()} + FrameTimestamp::kStoredSize);
    if (block == nullptr) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    const std::uint32_t length =
        codecs_.Encode(image.GetImageData()->plane0, block, records_.BufferCapacity());
    if (length == 0) SetError(kErrImageNotWritten);
    return length;
}

std::int32_t CQuorinSequencerDiskCompress::DecodeBlock(std::span<const std::uint8_t> block,
                                                       std::uint8_t* plane, std::size_t capacity) {
    return codecs_.Decode(block.data(), block.size(), plane, capacity) ? kErrSuccess
                                                                       : kErrInvalidIndex;
}
