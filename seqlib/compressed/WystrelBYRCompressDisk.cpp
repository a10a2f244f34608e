/*
 * Writes and reads disk sequences coded by the raw image codec, leaving the format check, the
 * coding and the pattern map to the bixor_frames functions. The pattern and mode held by the
 * object apply to frames encoded later; decoding uses neither and takes its geometry from the
 * sequence header.
 */
#include "seqlib/compressed/WystrelBYRCompressDisk.h"

#include <algorithm>

#include "seqlib/Codes.h"
#include "seqlib/compressed/BixorFrames.h"

using namespace seqlib;

bool CQuorinWystrelBYRCompressDisk::Create(std::wstring_view path, bool useIndexFile,
                                           bool appendIndexCopy) {
    if (!CreateSequence(path, useIndexFile, appendIndexCopy)) return false;
    // GetCompressionType returns this header field, so a new sequence needs it set, whereas an
    // opened one keeps what its header says.
    header_.compression = kCompressionBixor;
    return true;
}

void CQuorinWystrelBYRCompressDisk::SetBayerPattern(std::int32_t bayerCode) {
    descriptor_.bayerPattern = bixor_frames::PatternFor(bayerCode, descriptor_.bayerPattern);
}

std::int32_t CQuorinWystrelBYRCompressDisk::FormatError(const ImageInfo& info) const {
    return bixor_frames::FormatError(info);
}

std::uint32_t CQuorinWystrelBYRCompressDisk::EncodeFrame(const CQuorinImage& image) {
    const std::uint64_t frame = std::uint64_t{image.GetImageInfo()->imageSize} + 16;
    // An image size of 3072 asks for 2 * 3088 = 6176 bytes; a fixed frame size of 10000 raises
    // that to 10008, which includes the timestamp behind the fixed part.
    const std::uint64_t wanted =
        std::max<std::uint64_t>(2 * frame, std::uint64_t{records_.FixedFrameSize()} + 8);
    std::uint8_t* payload = records_.Buffer(static_cast<std::size_t>(wanted));
    if (payload == nullptr) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    // Room for the stream behind the length word; the timestamp still fits behind it.
    const auto capacity = static_cast<std::uint32_t>(2 * std::uint64_t{header_.trueImageSize} - 4);
    const std::uint32_t length = bixor_frames::Encode(image, descriptor_, mode_, payload, capacity);
    if (length == 0) SetError(kErrFeatureUnsupported);
    return length;
}

std::int32_t CQuorinWystrelBYRCompressDisk::DecodeBlock(std::span<const std::uint8_t> block,
                                                        std::uint8_t* plane, std::size_t capacity) {
    return bixor_frames::Decode(block, header_.imageInfo, plane, capacity);
}
