// The input maps every GPU JPEG encoder shares (OpenCL and CUDA): which image format codes are
// accepted and how each is coded, the Bayer pattern codes, the bit-depth rule, the smallest
// picture, the look-up table length and the colour matrix layout.
#pragma once

#include <array>
#include <cstdint>

namespace gpu {

// How an accepted picture is read and coded.
enum class InputKind : std::int32_t {
    Mono = 0,    // 100: 8-bit grey
    Bayer = 1,   // 101: 8-bit Bayer mosaic
    Uvy444 = 2,  // 900: U, Y, V per pixel
    Yuv422 = 3,  // 600: Y0 U Y1 V per pixel pair
    Uvy422 = 4,  // 700: U Y0 V Y1 per pixel pair
    Bgr = 5,     // 200: B, G, R
    Rgb = 6,     // 400: R, G, B
    Rejected = 7,
};

inline constexpr std::array<std::int32_t, 7> kAcceptedFormats = {100, 101, 200, 400, 600, 700, 900};

constexpr InputKind InputKindOf(std::int32_t formatCode) {
    switch (formatCode) {
        case 100:
            return InputKind::Mono;
        case 101:
            return InputKind::Bayer;
        case 900:
            return InputKind::Uvy444;
        case 600:
            return InputKind::Yuv422;
        case 700:
            return InputKind::Uvy422;
        case 200:
            return InputKind::Bgr;
        case 400:
            return InputKind::Rgb;
        default:
            return InputKind::Rejected;
    }
}

// The colour flag decides between grey and mosaic for one-byte input: off codes a Bayer
// picture as grey, on codes a grey picture as a Bayer mosaic.
constexpr InputKind ApplyColourFlag(InputKind kind, bool colour) {
    if (!colour && kind == InputKind::Bayer) return InputKind::Mono;
    if (colour && kind == InputKind::Mono) return InputKind::Bayer;
    return kind;
}

// Mono, Bayer, BGR and RGB need 8 bits per pixel; the YUV kinds take any value.
constexpr bool BitsAccepted(InputKind kind, std::int32_t bitsPerPixel) {
    switch (kind) {
        case InputKind::Uvy444:
        case InputKind::Yuv422:
        case InputKind::Uvy422:
            return true;
        case InputKind::Rejected:
            return false;
        default:
            return bitsPerPixel == 8;
    }
}

constexpr std::int32_t BytesPerPixel(InputKind kind) {
    switch (kind) {
        case InputKind::Uvy444:
        case InputKind::Bgr:
        case InputKind::Rgb:
            return 3;
        case InputKind::Yuv422:
        case InputKind::Uvy422:
            return 2;
        default:
            return 1;
    }
}

constexpr std::int32_t ComponentCount(InputKind kind) {
    return kind == InputKind::Mono || kind == InputKind::Rejected ? 1 : 3;
}

constexpr bool IsYuv422(InputKind kind) {
    return kind == InputKind::Yuv422 || kind == InputKind::Uvy422;
}

// The pattern codes of the demosaicing stage.
enum class BayerPattern : std::int32_t { Bggr = 0, Rggb = 1, Gbrg = 2, Grbg = 3, Invalid = 4 };

// The caller's pattern codes (0 GBRG, 1 GRBG, 2 BGGR, 3 RGGB) to the demosaicing codes.
constexpr BayerPattern BayerPatternOf(std::int32_t callerCode) {
    switch (callerCode) {
        case 0:
            return BayerPattern::Gbrg;
        case 1:
            return BayerPattern::Grbg;
        case 2:
            return BayerPattern::Bggr;
        case 3:
            return BayerPattern::Rggb;
        default:
            return BayerPattern::Invalid;
    }
}

// Neither side of a picture may be smaller.
inline constexpr std::int32_t kMinimumPictureSide = 128;

// Widths the coding stages can take: mono and Bayer rows are read as 32-bit words, and 4:2:2
// pairs its chroma blocks over 16 luminance columns.
constexpr bool WidthAccepted(InputKind kind, std::int32_t width) {
    switch (kind) {
        case InputKind::Mono:
        case InputKind::Bayer:
            return width % 4 == 0;
        case InputKind::Yuv422:
        case InputKind::Uvy422:
            return width % 16 == 0;
        default:
            return true;
    }
}

// Entries of each channel look-up table (an 8-bit sample indexes it).
inline constexpr std::int32_t kLutEntries = 256;

// The 3x4 colour matrix, row by row: red out = m0 R + m1 G + m2 B + m3, green out = m4 R + m5 G
// + m6 B + m7, blue out = m8 R + m9 G + m10 B + m11.
inline constexpr std::int32_t kMatrixEntries = 12;
using ColourMatrix = std::array<float, kMatrixEntries>;
inline constexpr ColourMatrix kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace gpu
