// Colours of the overlay operations in the image layouts: grey for the mono layouts, studio-range
// BT.601 YUV for the YUV layouts (the inverse of the conversions in YuvSources.h), and values
// scaled to a number of significant bits.
#pragma once

#include <cstdint>

namespace pixmorph::detail {

// Grey of a colour: 0.299 R + 0.587 G + 0.114 B in 1/256.
constexpr std::uint8_t GreyOf(unsigned blue, unsigned green, unsigned red) {
    return static_cast<std::uint8_t>((29 * blue + 150 * green + 77 * red + 128) >> 8);
}

struct Yuv {
    std::uint8_t y, u, v;
};

// Y 16..235, U and V 16..240 around 128, coefficients in 1/256.
constexpr Yuv YuvOf(int blue, int green, int red) {
    return Yuv{static_cast<std::uint8_t>(16 + ((66 * red + 129 * green + 25 * blue + 128) >> 8)),
               static_cast<std::uint8_t>(128 + ((-38 * red - 74 * green + 112 * blue + 128) >> 8)),
               static_cast<std::uint8_t>(128 + ((112 * red - 94 * green - 18 * blue + 128) >> 8))};
}

// An 8-bit value on the scale of `bits` significant bits (1..16): 255 becomes 2^bits - 1.
constexpr std::uint16_t ScaleToBits(unsigned value, unsigned bits) {
    const std::uint32_t top = (1u << bits) - 1;
    return static_cast<std::uint16_t>((value * top + 127) / 255);
}

}  // namespace pixmorph::detail
