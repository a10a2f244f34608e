// Images for the colour, look-up-table and viewer tests: an image that frees its buffers when
// it goes, filled with a known pattern.
#pragma once

#include <cstdint>
#include <cstring>

#include "seqlib/Image.h"

namespace colour_testing {

struct OwnedImage : CQuorinImage {
    OwnedImage() = default;
    OwnedImage(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
               std::uint32_t realBitDepth, std::uint32_t format) {
        Allocate(width, height, bitDepth, realBitDepth, format);
        std::memset(GetImageData()->plane0, 0, GetImageInfo()->imageSize);
    }
    ~OwnedImage() override { Release(true); }

    std::uint8_t* Pixels() { return GetImageData()->plane0; }
    const std::uint8_t* Pixels() const { return GetImageData()->plane0; }
    const ImageInfo& Info() const { return *GetImageInfo(); }
    // Byte i of the pixel buffer set to `f(i)`.
    template <class F>
    void FillBytes(F f) {
        for (std::uint32_t i = 0; i < Info().imageSize; ++i)
            Pixels()[i] = static_cast<std::uint8_t>(f(i));
    }
    std::uint16_t Sample16(std::size_t index) const {
        std::uint16_t v;
        std::memcpy(&v, Pixels() + 2 * index, 2);
        return v;
    }
    void SetSample16(std::size_t index, std::uint16_t v) {
        std::memcpy(Pixels() + 2 * index, &v, 2);
    }
};

}  // namespace colour_testing
