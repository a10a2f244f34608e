// Row unpackers of the RGB layouts. Each writes B, G, R samples of `Value` type (Bits()
// significant) at kStride samples a pixel; rows already in BGR order are also handed out in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixmorph/detail/Convert.h"
#include "pixmorph/detail/MonoSources.h"
#include "pixmorph/detail/PackedBits.h"
#include "pixmorph/detail/RowKernels.h"
#include "pixmorph/detail/Targets.h"

namespace pixmorph::detail {

template <class T>
constexpr unsigned kFullBits = 8 * sizeof(T);

// kSamples samples of type T a pixel, blue first (or red first with kRgb); a fourth sample is
// skipped.
template <class T, unsigned kSamples, bool kRgb>
struct Interleaved {
    using Value = T;
    static constexpr bool kColour = true;
    const std::uint8_t* src;
    unsigned bits = kFullBits<T>;
    bool Valid() const {
        return src != nullptr && IsAligned<T>(src) && ValidBits(bits, kFullBits<T>);
    }
    unsigned Bits() const { return bits; }
    const T* InPlaceRow(std::uint32_t y, std::size_t w) const requires(kSamples == 3 && !kRgb) {
        return RowAt<T>(src, kSamples * w, y);
    }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, T* out) const {
        const T* in = RowAt<T>(src, kSamples * w, y);
        if constexpr (kStride == kSamples && !kRgb) {
            std::memcpy(out, in, kSamples * w * sizeof(T));
        } else if constexpr (kStride == 4 && kSamples == 3 && !kRgb && sizeof(T) == 1) {
            Bgr24RowToBgrx(in, w, out);
        } else {
            for (std::size_t i = 0; i < w; ++i) {
                const T* p = in + kSamples * i;
                PutBgr<kStride>(out, i, kRgb ? p[2] : p[0], p[1], kRgb ? p[0] : p[2]);
            }
        }
    }
    // Write, past the caches.
    template <unsigned kStride>
    void WriteStreamed(std::uint32_t y, std::size_t w, T* out) const
        requires(kStride == 4 && kSamples == 3 && !kRgb && sizeof(T) == 1) {
        Bgr24RowToBgrx(RowAt<T>(src, kSamples * w, y), w, out, true);
    }
};

using Bgr24 = Interleaved<std::uint8_t, 3, false>;
using Rgb24 = Interleaved<std::uint8_t, 3, true>;
using Bgrx32 = Interleaved<std::uint8_t, 4, false>;
using Bgr48 = Interleaved<std::uint16_t, 3, false>;
using Rgb48 = Interleaved<std::uint16_t, 3, true>;
using Bgr64 = Interleaved<std::uint16_t, 4, false>;

// Three planes of w x h samples, given as blue, green and red.
template <class T>
struct Planar {
    using Value = T;
    static constexpr bool kColour = true;
    const std::uint8_t* blue;
    const std::uint8_t* green;
    const std::uint8_t* red;
    unsigned bits = kFullBits<T>;
    bool Valid() const {
        return blue && green && red && IsAligned<T>(blue) && IsAligned<T>(green) &&
               IsAligned<T>(red) && ValidBits(bits, kFullBits<T>);
    }
    unsigned Bits() const { return bits; }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, T* out) const {
        const T* b = RowAt<T>(blue, w, y);
        const T* g = RowAt<T>(green, w, y);
        const T* r = RowAt<T>(red, w, y);
        for (std::size_t i = 0; i < w; ++i)
            PutBgr<kStride>(out, i, b[i], g[i], r[i]);
    }
};

// 16-bit little-endian pixels, blue in the low bits: 5-5-5 (top bit unused) or 5-6-5.
template <unsigned kGreenBits>
struct Bgr16Bit {
    using Value = std::uint8_t;
    static constexpr bool kColour = true;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr && IsAligned<std::uint16_t>(src); }
    unsigned Bits() const { return 8; }
    static std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }
    static std::uint8_t ExpandGreen(unsigned v) {
        return kGreenBits == 6 ? static_cast<std::uint8_t>(v << 2 | v >> 4) : Expand5(v);
    }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, std::uint8_t* out) const {
        const std::uint16_t* in = RowAt<std::uint16_t>(src, w, y);
        constexpr unsigned kGreenMask = (1u << kGreenBits) - 1;
        for (std::size_t i = 0; i < w; ++i) {
            const unsigned v = in[i];
            PutBgr<kStride>(out, i, Expand5(v & 0x1F), ExpandGreen(v >> 5 & kGreenMask),
                            Expand5(v >> (5 + kGreenBits) & 0x1F));
        }
    }
};

using Bgr555 = Bgr16Bit<5>;
using Bgr565 = Bgr16Bit<6>;

// 10-bit BGR pixels with a decoder of one pixel from its bytes.
template <class Layout>
struct Bgr10 {
    using Value = std::uint16_t;
    static constexpr bool kColour = true;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    unsigned Bits() const { return 10; }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::size_t rowBytes = Layout::RowBytes(w);
        const std::uint8_t* row = src + rowBytes * y;
        for (std::size_t i = 0; i < w; ++i) {
            std::uint16_t b, g, r;
            Layout::Pixel(row, i, b, g, r);
            PutBgr<kStride>(out, i, b, g, r);
        }
    }
};

// GenICam BGR10p: blue, green, red of each pixel as 10-bit fields of an LSB-first bit stream.
struct Bgr10BitStream {
    static std::size_t RowBytes(std::size_t w) { return PackedRowBytes(3 * w, 10); }
    static void Pixel(const std::uint8_t* row, std::size_t i, std::uint16_t& b, std::uint16_t& g,
                      std::uint16_t& r) {
        b = static_cast<std::uint16_t>(ReadBits(row, 30 * i, 10));
        g = static_cast<std::uint16_t>(ReadBits(row, 30 * i + 10, 10));
        r = static_cast<std::uint16_t>(ReadBits(row, 30 * i + 20, 10));
    }
};

// GigE Vision 10-bit packed BGR, variant 1: four bytes a pixel; byte 0 holds the two low bits of
// blue (bits 1..0), green (3..2) and red (5..4); bytes 1, 2, 3 the high eight bits of blue,
// green and red.
struct GvspBgr10V1 {
    static std::size_t RowBytes(std::size_t w) { return 4 * w; }
    static void Pixel(const std::uint8_t* row, std::size_t i, std::uint16_t& b, std::uint16_t& g,
                      std::uint16_t& r) {
        const std::uint8_t* p = row + 4 * i;
        b = static_cast<std::uint16_t>(p[1] << 2 | (p[0] & 3));
        g = static_cast<std::uint16_t>(p[2] << 2 | (p[0] >> 2 & 3));
        r = static_cast<std::uint16_t>(p[3] << 2 | (p[0] >> 4 & 3));
    }
};

// GigE Vision 10-bit packed BGR, variant 2: one little-endian 32-bit word a pixel with blue in
// bits 9..0, green in 19..10 and red in 29..20.
struct GvspBgr10V2 {
    static std::size_t RowBytes(std::size_t w) { return 4 * w; }
    static void Pixel(const std::uint8_t* row, std::size_t i, std::uint16_t& b, std::uint16_t& g,
                      std::uint16_t& r) {
        std::uint32_t word;
        std::memcpy(&word, row + 4 * i, 4);
        b = static_cast<std::uint16_t>(word & 0x3FF);
        g = static_cast<std::uint16_t>(word >> 10 & 0x3FF);
        r = static_cast<std::uint16_t>(word >> 20 & 0x3FF);
    }
};

}  // namespace pixmorph::detail
