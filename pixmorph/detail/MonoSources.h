// Row unpackers of the grey layouts. Each gives a row of grey values of `Value` type whose low
// Bits() bits are significant, either in place or written into the caller's row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixmorph/detail/Convert.h"
#include "pixmorph/detail/PackedBits.h"

namespace pixmorph::detail {

constexpr bool ValidBits(unsigned bits, unsigned most = 16) {
    return bits >= 1 && bits <= most;
}

// One byte a pixel.
struct Mono8 {
    using Value = std::uint8_t;
    static constexpr bool kColour = false;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    unsigned Bits() const { return 8; }
    const Value* InPlaceRow(std::uint32_t y, std::size_t w) const {
        return RowAt<Value>(src, w, y);
    }
};

// Little-endian 16-bit samples with the significant bits at the bottom.
struct Mono16 {
    using Value = std::uint16_t;
    static constexpr bool kColour = false;
    const std::uint8_t* src;
    unsigned bits;
    bool Valid() const { return src != nullptr && IsAligned<Value>(src) && ValidBits(bits); }
    unsigned Bits() const { return bits; }
    const Value* InPlaceRow(std::uint32_t y, std::size_t w) const {
        return RowAt<Value>(src, w, y);
    }
};

// 16-bit samples with the significant bits at the top, little-endian or (kSwapped) big-endian.
template <bool kSwapped>
struct Mono16Msb {
    using Value = std::uint16_t;
    static constexpr bool kColour = false;
    const std::uint8_t* src;
    unsigned bits;
    bool Valid() const { return src != nullptr && IsAligned<Value>(src) && ValidBits(bits); }
    unsigned Bits() const { return bits; }
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const Value* in = RowAt<Value>(src, w, y);
        const unsigned down = 16 - bits;
        for (std::size_t i = 0; i < w; ++i) {
            const Value v = kSwapped ? static_cast<Value>(in[i] << 8 | in[i] >> 8) : in[i];
            out[i] = static_cast<Value>(v >> down);
        }
    }
};

// GenICam "p" packing (Mono10p, Mono12p ...): `depth` bits a pixel in an LSB-first bit stream,
// each row starting on a byte; `bits` of each value are significant.
struct MonoBitPacked {
    using Value = std::uint16_t;
    static constexpr bool kColour = false;
    const std::uint8_t* src;
    unsigned depth, bits;
    bool Valid() const { return src != nullptr && ValidBits(depth) && ValidBits(bits, depth); }
    unsigned Bits() const { return bits; }
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::uint8_t* row = src + PackedRowBytes(w, depth) * y;
        for (std::size_t i = 0; i < w; ++i)
            out[i] = static_cast<Value>(ReadBits(row, i * depth, depth));
    }
};

// Two pixels in three bytes. The layouts differ only in where the low bits of each pixel sit:
//  - Pixel12Packed8448 (GenICam Mono12Packed): byte 0 = p0 bits 11..4, byte 1 = p0 bits 3..0 in
//    its low nibble and p1 bits 3..0 in its high nibble, byte 2 = p1 bits 11..4.
//  - Pixel12Packed8844: byte 0 = p0 bits 11..4, byte 1 = p1 bits 11..4, byte 2 = p0 bits 3..0 in
//    its low nibble and p1 bits 3..0 in its high nibble.
//  - Gvsp10Packed (GigE Vision Mono10Packed): byte 0 = p0 bits 9..2, byte 1 = p0 bits 1..0 in
//    bits 1..0 and p1 bits 1..0 in bits 5..4, byte 2 = p1 bits 9..2.
// The 12-bit layouts also store a pixel back (SetFirst, SetSecond), keeping the other's bits.
struct Pixel12Packed8448 {
    static constexpr unsigned kBits = 12;
    static std::uint16_t First(const std::uint8_t* g) { return g[0] << 4 | (g[1] & 0x0F); }
    static std::uint16_t Second(const std::uint8_t* g) { return g[2] << 4 | g[1] >> 4; }
    static void SetFirst(std::uint8_t* g, unsigned v) {
        g[0] = static_cast<std::uint8_t>(v >> 4);
        g[1] = static_cast<std::uint8_t>((g[1] & 0xF0) | (v & 0x0F));
    }
    static void SetSecond(std::uint8_t* g, unsigned v) {
        g[2] = static_cast<std::uint8_t>(v >> 4);
        g[1] = static_cast<std::uint8_t>((g[1] & 0x0F) | (v & 0x0F) << 4);
    }
};
struct Pixel12Packed8844 {
    static constexpr unsigned kBits = 12;
    static std::uint16_t First(const std::uint8_t* g) { return g[0] << 4 | (g[2] & 0x0F); }
    static std::uint16_t Second(const std::uint8_t* g) { return g[1] << 4 | g[2] >> 4; }
    static void SetFirst(std::uint8_t* g, unsigned v) {
        g[0] = static_cast<std::uint8_t>(v >> 4);
        g[2] = static_cast<std::uint8_t>((g[2] & 0xF0) | (v & 0x0F));
    }
    static void SetSecond(std::uint8_t* g, unsigned v) {
        g[1] = static_cast<std::uint8_t>(v >> 4);
        g[2] = static_cast<std::uint8_t>((g[2] & 0x0F) | (v & 0x0F) << 4);
    }
};
struct Gvsp10Packed {
    static constexpr unsigned kBits = 10;
    static std::uint16_t First(const std::uint8_t* g) { return g[0] << 2 | (g[1] & 0x03); }
    static std::uint16_t Second(const std::uint8_t* g) { return g[2] << 2 | (g[1] >> 4 & 0x03); }
};

// Twelve bits of storage a pixel (`depth`); `bits` significant bits of each value, at most the
// layout's own.
template <class Layout>
struct MonoPairPacked {
    using Value = std::uint16_t;
    static constexpr bool kColour = false;
    const std::uint8_t* src;
    unsigned depth = 12;
    unsigned bits = Layout::kBits;
    bool Valid() const { return src != nullptr && depth == 12 && ValidBits(bits, Layout::kBits); }
    unsigned Bits() const { return bits; }
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::size_t rowBytes = PackedRowBytes(w, 12);
        DecodeGroups<2, 3>(src + rowBytes * y, rowBytes, w,
                           [out](const std::uint8_t* g, std::size_t x, unsigned n) {
                               out[x] = Layout::First(g);
                               if (n == 2) out[x + 1] = Layout::Second(g);
                           });
    }
};

}  // namespace pixmorph::detail
