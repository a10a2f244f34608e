// Row packers: one per target layout. A target takes a row of grey values or of BGR triples
// (3 samples a pixel) with a known number of significant bits and writes it in its own layout.
// The loops are plain element loops so that the compiler vectorises them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pixmorph::detail {

// Significant bits of 16-bit samples down to 8 bits; 8-bit samples pass unchanged. Values above
// the significant range saturate at 255.
struct To8 {
    explicit To8(unsigned bits) : up(bits < 8 ? 8 - bits : 0), down(bits > 8 ? bits - 8 : 0) {}
    std::uint8_t operator()(std::uint8_t v) const { return v; }
    std::uint8_t operator()(std::uint16_t v) const {
        const std::uint32_t x = (std::uint32_t{v} << up) >> down;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(x, 255));
    }
    unsigned up, down;
};

// Values kept as they are (the target records the source's significant bits).
struct Keep {
    explicit Keep(unsigned /*bits*/) {}
    template <class V>
    std::uint16_t operator()(V v) const {
        return v;
    }
};

// Values moved up so that their significant bits fill all 16 bits.
struct ToMsb {
    explicit ToMsb(unsigned bits) : up(bits >= 16 ? 0 : 16 - bits) {}
    template <class V>
    std::uint16_t operator()(V v) const {
        return static_cast<std::uint16_t>(std::uint32_t{v} << up);
    }
    unsigned up;
};

template <class T>
constexpr T kOpaque = static_cast<T>(~T{0});

// A target layout: kChannels samples of type S a pixel (1 grey, 3 BGR or RGB, 4 BGRx).
template <class S, unsigned kChannels, bool kRgbOrder, class Map>
struct Target {
    using Sample = S;
    using Transform = Map;
    static constexpr unsigned kSamplesPerPixel = kChannels;
    static constexpr bool kBgrOrder = kChannels >= 3 && !kRgbOrder;
    // The colour of each sample of a pixel: 0 blue, 1 green, 2 red, -1 none (grey counts as green).
    static constexpr int kChannelTables[4] = {kChannels == 1 ? 1 : (kRgbOrder ? 2 : 0), 1,
                                              kRgbOrder ? 0 : 2, -1};

    // True when a colour source with samples of type V can write this layout itself.
    template <class V>
    static constexpr bool kDirect = std::is_same_v<V, S> &&
                                    (std::is_same_v<Map, Keep> || sizeof(V) == 1) && kBgrOrder;

    template <class V>
    static void FromGrey(const V* grey, std::size_t width, const Map& map, S* out) {
        if constexpr (kChannels == 4 && sizeof(S) == 1) {
            // One 32-bit store a pixel: the grey value in B, G and R, opaque x.
            for (std::size_t i = 0; i < width; ++i) {
                const std::uint32_t v = map(grey[i]);
                const std::uint32_t pixel = v * 0x010101u | 0xFF000000u;
                std::memcpy(out + 4 * i, &pixel, 4);
            }
        } else {
            for (std::size_t i = 0; i < width; ++i) {
                const S v = static_cast<S>(map(grey[i]));
                for (unsigned c = 0; c < kChannels; ++c)
                    out[kChannels * i + c] = v;
            }
        }
    }

    // `bgr` holds 3 samples a pixel in B, G, R order.
    template <class V>
    static void FromBgr(const V* bgr, std::size_t width, const Map& map, S* out) {
        if constexpr (kChannels == 3 && !kRgbOrder) {
            for (std::size_t i = 0; i < 3 * width; ++i)
                out[i] = static_cast<S>(map(bgr[i]));
        } else {
            static_assert(kChannels >= 3, "colour rows go to colour targets only");
            for (std::size_t i = 0; i < width; ++i) {
                const S b = static_cast<S>(map(bgr[3 * i]));
                const S g = static_cast<S>(map(bgr[3 * i + 1]));
                const S r = static_cast<S>(map(bgr[3 * i + 2]));
                out[kChannels * i] = kRgbOrder ? r : b;
                out[kChannels * i + 1] = g;
                out[kChannels * i + 2] = kRgbOrder ? b : r;
                if constexpr (kChannels == 4) out[4 * i + 3] = kOpaque<S>;
            }
        }
    }
};

using ToBGR24 = Target<std::uint8_t, 3, false, To8>;
using ToRGB24 = Target<std::uint8_t, 3, true, To8>;
using ToBGRx = Target<std::uint8_t, 4, false, To8>;
using ToBGR48 = Target<std::uint16_t, 3, false, Keep>;
using ToMono8 = Target<std::uint8_t, 1, false, To8>;
using ToMono16 = Target<std::uint16_t, 1, false, Keep>;
using ToMono16MSB = Target<std::uint16_t, 1, false, ToMsb>;

// Writes one BGR pixel into a row of kStride samples a pixel (3, or 4 with an opaque fourth).
template <unsigned kStride, class T>
inline void PutBgr(T* out, std::size_t i, T b, T g, T r) {
    out[kStride * i] = b;
    out[kStride * i + 1] = g;
    out[kStride * i + 2] = r;
    if constexpr (kStride == 4) out[kStride * i + 3] = kOpaque<T>;
}

}  // namespace pixmorph::detail
