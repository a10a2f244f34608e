// Helpers of the compressed-sequence tests: frames with pixels that code well or not at all, and
// an independent reader of the container bytes (header fields, records, index entries) that
// shares nothing with the sequencers' own code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "seqlib/Image.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib::lossless_test {

// Fills the image as frame `seed`: smooth ramps with a little noise, or (`noise`) bytes no
// coder can shrink. Stamped like disk_test::StampOf(seed).
inline void FillFrame(CQuorinImage& image, std::uint32_t seed, bool noise = false) {
    const ImageInfo& info = *image.GetImageInfo();
    std::uint8_t* pixels = image.GetImageData()->plane0;
    std::mt19937 random(seed * 7919 + 1);
    for (std::size_t i = 0; i < info.imageSize; ++i) {
        const std::size_t x = i % (info.width == 0 ? 1 : info.width * 2);
        pixels[i] = noise ? static_cast<std::uint8_t>(random())
                          : static_cast<std::uint8_t>(x / 3 + seed + (random() & 3));
    }
    const FrameTimestamp stamp = disk_test::StampOf(seed);
    image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
}

inline void MakeFrame(CQuorinImage& image, std::uint32_t width, std::uint32_t height,
                      std::uint32_t bitDepth, std::uint32_t realBitDepth, std::uint32_t format,
                      std::uint32_t seed, bool noise = false) {
    ASSERT_TRUE(image.Allocate(width, height, bitDepth, realBitDepth, format));
    FillFrame(image, seed, noise);
}

inline std::vector<std::uint8_t> PixelsOf(const CQuorinImage& image) {
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    return {pixels, pixels + image.GetImageInfo()->imageSize};
}

inline std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::uint64_t>(i));
    return value;
}

inline std::uint64_t U64At(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return std::uint64_t{U32At(bytes, at + 4)} << 32 | U32At(bytes, at);
}

inline FrameTimestamp StampAt(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    const std::uint32_t rest = U32At(bytes, at + 4);
    return FrameTimestamp{static_cast<std::int32_t>(U32At(bytes, at)),
                          static_cast<std::uint16_t>(rest & 0xFFFF),
                          static_cast<std::uint16_t>(rest >> 16)};
}

// One 24-byte index entry as the bytes hold it.
struct Entry {
    std::uint64_t offset;
    std::uint32_t size;
    FrameTimestamp stamp;
    std::uint32_t reserved;
};

inline Entry EntryAt(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return Entry{U64At(bytes, at), U32At(bytes, at + 8), StampAt(bytes, at + 12),
                 U32At(bytes, at + 20)};
}

// Header fields by their offsets in the 1024-byte header.
namespace header_offset {
inline constexpr std::uint64_t kMagic = 0x000;
inline constexpr std::uint64_t kImageInfo = 0x224;
inline constexpr std::uint64_t kAllocatedFrames = 0x23C;
inline constexpr std::uint64_t kTrueImageSize = 0x244;
inline constexpr std::uint64_t kFixedFrameSize = 0x258;
inline constexpr std::uint64_t kFlags = 0x25C;
inline constexpr std::uint64_t kExtendedHeaderSize = 0x268;
inline constexpr std::uint64_t kCompression = 0x26C;
inline constexpr std::uint64_t kAppendedIndexOffset = 0x288;
inline constexpr std::uint64_t kSavedWriteIndex = 0x298;
}  // namespace header_offset

}  // namespace seqlib::lossless_test
