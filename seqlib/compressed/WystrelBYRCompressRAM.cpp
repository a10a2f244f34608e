/*
 * Keeps raw-codec frames in memory, sharing the bixor_frames functions for format checks, coding
 * and decoding. The first frame sets trueImageSize, from which both the block allocation and the
 * codec's output limit are computed, so the two formulas must change together.
 */
#include "seqlib/compressed/WystrelBYRCompressRAM.h"

#include <algorithm>

#include "seqlib/compressed/BixorFrames.h"

using namespace seqlib;

void CQuorinWystrelBYRCompressRAM::SetBayerPattern(std::int32_t bayerCode) {
    descriptor_.bayerPattern = bixor_frames::PatternFor(bayerCode, descriptor_.bayerPattern);
}

std::int32_t CQuorinWystrelBYRCompressRAM::FormatError(const ImageInfo& info) const {
    return bixor_frames::FormatError(info);
}

bool CQuorinWystrelBYRCompressRAM::PrepareFirstFrame(const ImageInfo& info) {
    // Not rounded up: a 64x48 frame of 8 bits gives 3072 + 8 = 3080.
    header_.trueImageSize = info.imageSize + FrameTimestamp::kStoredSize;
    return true;
}

std::size_t CQuorinWystrelBYRCompressRAM::BlockAllocation(std::uint32_t fixedFrameSize) const {
    // With 3080 that is 6160 bytes, unless the fixed frame size is larger.
    return std::max<std::size_t>(2 * std::size_t{header_.trueImageSize}, fixedFrameSize);
}

std::uint32_t CQuorinWystrelBYRCompressRAM::EncodeInto(const CQuorinImage& image,
                                                       std::uint8_t* block, std::size_t) {
    // 2T less the length word and the timestamp: the timestamp fits behind the largest stream.
    const auto capacity = static_cast<std::uint32_t>(2 * std::uint64_t{header_.trueImageSize} - 4 -
                                                     FrameTimestamp::kStoredSize);
    // For 3080 the capacity is 6148, and 4 + 6148 + 8 fills the 6160 bytes exactly. A larger fixed
    // frame size does not raise this limit.
    const std::uint32_t length = bixor_frames::Encode(image, descriptor_, mode_, block, capacity);
    if (length == 0) SetError(kErrFeatureUnsupported);
    return length;
}

std::int32_t CQuorinWystrelBYRCompressRAM::DecodeBlock(std::span<const std::uint8_t> block,
                                                       std::uint8_t* plane, std::size_t capacity) {
    return bixor_frames::Decode(block, header_.imageInfo, plane, capacity);
}
