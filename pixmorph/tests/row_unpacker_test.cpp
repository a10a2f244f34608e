// Every source layout against a slow reference decoder written from the layout's description,
// bit by bit where the layout is bit-packed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pixmorph/IppImageConverter.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<int, 3>;  // blue, green, red (grey: all three equal)

constexpr std::uint32_t kWidth = 19;  // odd, and past the 8-pixel vector blocks
constexpr std::uint32_t kHeight = 3;

// The output layouts the cases read back.
enum class Out { kGrey8, kGrey16, kBgr24, kBgrx, kBgr48 };

unsigned OutBytes(Out out) {
    switch (out) {
        case Out::kGrey8:
            return 1;
        case Out::kGrey16:
            return 2;
        case Out::kBgr24:
            return 3;
        case Out::kBgrx:
            return 4;
        case Out::kBgr48:
            return 6;
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return 0;
}

// `i` counts pixels over the whole frame, since output rows follow each other without padding.
// Grey is copied into all three channels so that one comparison loop serves every output; the
// fourth byte of BGRx is left to the test itself.
Pixel ReadOut(const Bytes& d, Out out, std::size_t i) {
    const auto u16 = [&](std::size_t at) { return d[at] | d[at + 1] << 8; };
    switch (out) {
        case Out::kGrey8:
            return {d[i], d[i], d[i]};
        case Out::kGrey16:
            return {u16(2 * i), u16(2 * i), u16(2 * i)};
        case Out::kBgr24:
            return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
        case Out::kBgrx:
            return {d[4 * i], d[4 * i + 1], d[4 * i + 2]};
        case Out::kBgr48:
            return {u16(6 * i), u16(6 * i + 2), u16(6 * i + 4)};
    }
    return {};
}

// Bit `n` of an LSB-first bit stream.
int Bit(const std::uint8_t* row, std::size_t n) {
    // Bit 10 is bit 2 of the second byte.
    return row[n / 8] >> (n % 8) & 1;
}
// The first bit read becomes the lowest of the result. The 10-bit field at bit 10 takes its low
// six bits from byte 1 and its high four from the bottom of byte 2.
int Field(const std::uint8_t* row, std::size_t first, unsigned bits) {
    int v = 0;
    for (unsigned b = 0; b < bits; ++b)
        v |= Bit(row, first + b) << b;
    return v;
}
int Le16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
int Scale8(int v, int bits) {
    // The clamp matters because the random source also sets bits above the stated depth. With 12
    // bits, 0x0ABC gives 171, while 0x5A00 gives 1440 and is held at 255.
    return std::min(v >> (bits - 8), 255);
}
int Expand(int field, int max) {
    // Scales by the field's maximum, so a full field reaches 255 whatever its width; a 5-bit 16
    // gives 131.6, rounded to 132.
    return static_cast<int>(std::lround(field * 255.0 / max));
}

// BT.601 studio range in floating point.
Pixel Yuv(double y, double u, double v, int bits) {
    // The 8-bit offsets grow with the depth: at 10 bits the scale is 4, black sits at 64, neutral
    // chroma at 512 and the maximum is 1023.
    const double scale = 1 << (bits - 8), max = (1 << bits) - 1;
    y = (y - 16 * scale) * 1.164;
    u -= 128 * scale;
    v -= 128 * scale;
    // Random samples often lie outside the valid colour range, so each channel is clamped to
    // 0..max before rounding. The result is in blue, green, red order.
    const auto c = [&](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, max))); };
    return {c(y + 2.018 * u), c(y - 0.391 * u - 0.813 * v), c(y + 1.596 * v)};
}

struct Case {
    std::string name;
    // The test allocates exactly this much, so row sizes in the table have to match what the
    // conversion reads.
    std::size_t sourceBytes;  // of the whole frame
    Out out;
    // Zero where samples are only moved or shifted, 1 for widened 5- and 6-bit fields, 3 for 8-bit
    // YUV. The 10-bit YUV case allows 12, the same share of a range four times as large.
    int tolerance;
    // The conversion under test on a frame at `src`.
    std::function<bool(CIppImageConverter&, const std::uint8_t* src, std::uint8_t* dst)> convert;
    // The expected pixel x of row y.
    std::function<Pixel(const std::uint8_t* src, std::size_t x, std::size_t y)> reference;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name for a
// parameter.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// As std::size_t these keep the offset arithmetic in one type, and as constants the lambdas below
// can use them without a capture.
constexpr std::size_t kW = kWidth, kH = kHeight;
constexpr std::size_t Packed(std::size_t bitsPerPixel) {
    // Rows round up to whole bytes, so each one starts on a byte boundary. At 12 bits, 19 pixels
    // need 228 bits and take 29 bytes, with four bits unused.
    return (kW * bitsPerPixel + 7) / 8;
}

Pixel Grey(int v) {
    return {v, v, v};
}

std::vector<Case> Cases() {
    using C = CIppImageConverter;
    return {
        {"Mono8", kW * kH, Out::kGrey8, 0,
         [](C& c, auto s, auto d) { return c.Mono8ToMono8(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) { return Grey(s[y * kW + x]); }},
        {"Mono16", 2 * kW * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) { return c.Mono16ToMono16(kW, kH, 12, s, d, false); },
         [](auto s, auto x, auto y) { return Grey(Le16(s + 2 * (y * kW + x))); }},
        {"Mono16MSB", 2 * kW * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) { return c.Mono16MSBToMono16(kW, kH, 12, s, d, false); },
         [](auto s, auto x, auto y) { return Grey(Le16(s + 2 * (y * kW + x)) >> 4); }},
        {"Mono16MSBSwap", 2 * kW * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) { return c.Mono16MSBSwapToMono16(kW, kH, 10, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 2 * (y * kW + x);
             // High byte first, with the ten significant bits at the top: AB CD reads as 0xABCD,
             // and dropping the low six bits gives 0x2AF.
             return Grey((p[0] << 8 | p[1]) >> 6);
         }},
        {"PixelPacked10", Packed(10) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.Mono16PixelPackedToMono16(kW, kH, 10, 10, s, d, false);
         },
         [](auto s, auto x, auto y) { return Grey(Field(s + y * Packed(10), 10 * x, 10)); }},
        {"PixelPacked12", Packed(12) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.Mono16PixelPackedToMono16(kW, kH, 12, 12, s, d, false);
         },
         [](auto s, auto x, auto y) { return Grey(Field(s + y * Packed(12), 12 * x, 12)); }},
        {"PixelPacked14", Packed(14) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.Mono16PixelPackedToMono16(kW, kH, 14, 14, s, d, false);
         },
         [](auto s, auto x, auto y) { return Grey(Field(s + y * Packed(14), 14 * x, 14)); }},
        {"PixelPacked8448", Packed(12) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.Mono16PixelPacked8448ToMono16(kW, kH, 12, 12, s, d, false);
         },
         [](auto s, auto x, auto y) {
             const auto* g = s + y * Packed(12) + 3 * (x / 2);
             // The outer bytes hold the high eight bits and the middle one both low nibbles, the
             // even pixel's in its lower half. 12 34 56 decodes to 0x124 and 0x563. The odd row's
             // last pixel needs only the first two bytes, which the row still has.
             return Grey(x % 2 == 0 ? g[0] * 16 + g[1] % 16 : g[2] * 16 + g[1] / 16);
         }},
        {"PixelPacked8844", Packed(12) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.Mono16PixelPacked8844ToMono16(kW, kH, 12, 12, s, d, false);
         },
         [](auto s, auto x, auto y) {
             const auto* g = s + y * Packed(12) + 3 * (x / 2);
             // The last pixel of an odd row has no third byte: its low bits read as 0.
             const int low = 3 * (x / 2) + 2 < Packed(12) ? g[2] : 0;
             // Here the third byte holds both low nibbles: 12 34 56 decodes to 0x126 and 0x345.
             return Grey(x % 2 == 0 ? g[0] * 16 + low % 16 : g[1] * 16 + low / 16);
         }},
        {"GvspMono10Packed", Packed(12) * kH, Out::kGrey16, 0,
         [](C& c, auto s, auto d) {
             return c.MonoGVSP_PIX_10BitPackedToMono16(kW, kH, s, d, false);
         },
         [](auto s, auto x, auto y) {
             const auto* g = s + y * Packed(12) + 3 * (x / 2);
             // The middle byte gives bits 0-1 to the even pixel and bits 4-5 to the odd one; its
             // other four bits are ignored. FF 21 80 decodes to 1021 and 514.
             return Grey(x % 2 == 0 ? g[0] * 4 + g[1] % 4 : g[2] * 4 + (g[1] >> 4) % 4);
         }},
        {"BGR24", 3 * kW * kH, Out::kBgr24, 0,
         [](C& c, auto s, auto d) { return c.BGR24ToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 3 * (y * kW + x);
             return Pixel{p[0], p[1], p[2]};
         }},
        {"BGR24ToBGRx", 3 * kW * kH, Out::kBgrx, 0,
         [](C& c, auto s, auto d) { return c.BGR24ToBGRx(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 3 * (y * kW + x);
             return Pixel{p[0], p[1], p[2]};
         }},
        {"RGB24", 3 * kW * kH, Out::kBgr24, 0,
         [](C& c, auto s, auto d) { return c.RGB24ToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 3 * (y * kW + x);
             return Pixel{p[2], p[1], p[0]};
         }},
        {"BGRx", 4 * kW * kH, Out::kBgr24, 0,
         [](C& c, auto s, auto d) { return c.BGRxToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 4 * (y * kW + x);
             return Pixel{p[0], p[1], p[2]};
         }},
        {"BGR48", 6 * kW * kH, Out::kBgr48, 0,
         [](C& c, auto s, auto d) { return c.BGR48ToBGR48(kW, kH, 16, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 6 * (y * kW + x);
             return Pixel{Le16(p), Le16(p + 2), Le16(p + 4)};
         }},
        {"RGB48", 6 * kW * kH, Out::kBgr48, 0,
         [](C& c, auto s, auto d) { return c.RGB48ToBGR48(kW, kH, 16, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 6 * (y * kW + x);
             return Pixel{Le16(p + 4), Le16(p + 2), Le16(p)};
         }},
        {"BGR64", 8 * kW * kH, Out::kBgr48, 0,
         [](C& c, auto s, auto d) { return c.BGR64ToBGR48(kW, kH, 16, s, d, false); },
         [](auto s, auto x, auto y) {
             // The fourth 16-bit word of each pixel is skipped, as the output has no place for it.
             const auto* p = s + 8 * (y * kW + x);
             return Pixel{Le16(p), Le16(p + 2), Le16(p + 4)};
         }},
        {"BGR24Planar", 3 * kW * kH, Out::kBgrx, 0,
         [](C& c, auto s, auto d) {
             // This conversion takes red first and blue last, so the planes are passed in reverse
             // of their order in the source. The 48-bit planar conversion below takes blue first.
             return c.BGR24PToBGRx(kW, kH, s + 2 * kW * kH, s + kW * kH, s, d, false);
         },
         [](auto s, auto x, auto y) {
             const std::size_t i = y * kW + x;
             return Pixel{s[i], s[kW * kH + i], s[2 * kW * kH + i]};
         }},
        {"BGR48Planar", 6 * kW * kH, Out::kBgr24, 0,
         [](C& c, auto s, auto d) {
             return c.BGR48PToBGR24(kW, kH, 12, s, s + 2 * kW * kH, s + 4 * kW * kH, d, false);
         },
         [](auto s, auto x, auto y) {
             // A byte offset within one plane; each plane is 2 * kW * kH bytes long.
             const std::size_t i = 2 * (y * kW + x);
             return Pixel{Scale8(Le16(s + i), 12), Scale8(Le16(s + 2 * kW * kH + i), 12),
                          Scale8(Le16(s + 4 * kW * kH + i), 12)};
         }},
        {"BGR555", 2 * kW * kH, Out::kBgr24, 1,
         [](C& c, auto s, auto d) { return c.BGR555PackedToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             // Blue sits in the lowest five bits and the top bit of the word is unused.
             const int v = Le16(s + 2 * (y * kW + x));
             return Pixel{Expand(v & 31, 31), Expand(v >> 5 & 31, 31), Expand(v >> 10 & 31, 31)};
         }},
        {"BGR565", 2 * kW * kH, Out::kBgr24, 1,
         [](C& c, auto s, auto d) { return c.BGR565PackedToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const int v = Le16(s + 2 * (y * kW + x));
             // Red needs no mask, because only five bits remain after the shift.
             return Pixel{Expand(v & 31, 31), Expand(v >> 5 & 63, 63), Expand(v >> 11, 31)};
         }},
        {"BGR10PixelPacked", Packed(30) * kH, Out::kBgr48, 0,
         [](C& c, auto s, auto d) { return c.BGR10PixelPackedToBGR48(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* row = s + y * Packed(30);
             // Pixels do not start on byte boundaries: pixel 1 begins at bit 30, which is bit 6 of
             // byte 3.
             return Pixel{Field(row, 30 * x, 10), Field(row, 30 * x + 10, 10),
                          Field(row, 30 * x + 20, 10)};
         }},
        {"GvspBgr10V1", 4 * kW * kH, Out::kBgr24, 0,
         [](C& c, auto s, auto d) { return c.GVSPBGR10v1ToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             // The first of the four bytes is not read, since it has no effect on an 8-bit result.
             const auto* p = s + 4 * (y * kW + x);
             return Pixel{p[1], p[2], p[3]};  // the high eight bits of each
         }},
        {"GvspBgr10V2", 4 * kW * kH, Out::kBgr48, 0,
         [](C& c, auto s, auto d) { return c.GVSPBGR10v2ToBGR48(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 4 * (y * kW + x);
             // Each pixel has four bytes of its own, with three fields packed from the lowest bit
             // and the top two bits unused.
             return Pixel{Field(p, 0, 10), Field(p, 10, 10), Field(p, 20, 10)};
         }},
        {"YUV422", 2 * kW * kH, Out::kBgrx, 3,
         [](C& c, auto s, auto d) { return c.YUV422ToBGRx(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const std::size_t at = 4 * (x / 2);
             // Two pixels share four bytes in the order Y, U, Y, V. For x = 18 the group starts at
             // byte 36 of a 38-byte row, so its U at 37 is there but a V at 39 would belong to the
             // next row.
             const auto* g = s + y * 2 * kW + at;
             // The last pixel of an odd row has no V: it reads as 0.
             return Yuv(g[2 * (x % 2)], g[1], at + 3 < 2 * kW ? g[3] : 0, 8);
         }},
        {"UVY422", 2 * kW * kH, Out::kBgr24, 3,
         [](C& c, auto s, auto d) { return c.UVY422ToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const std::size_t at = 4 * (x / 2);
             // The order is U, Y, V, Y. At x = 18 the row ends after U and Y, so V counts as 0
             // here as well.
             const auto* g = s + y * 2 * kW + at;
             return Yuv(g[1 + 2 * (x % 2)], g[0], at + 2 < 2 * kW ? g[2] : 0, 8);
         }},
        {"UVY411", Packed(12) * kH, Out::kBgr24, 3,
         [](C& c, auto s, auto d) { return c.UVY411ToBGR24(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const std::size_t rowBytes = Packed(12), at = 6 * (x / 4);
             // The copy stops at the row's end and the rest stays 0. The last group starts at byte
             // 24 of 29, so only its sixth byte is left out, and that is the luma of a pixel
             // beyond the row.
             std::array<int, 6> g{};
             for (std::size_t k = 0; k < 6 && at + k < rowBytes; ++k)
                 g[k] = s[y * rowBytes + at + k];
             // Positions of the four lumas in U, Y, Y, V, Y, Y.
             constexpr int kY[] = {1, 2, 4, 5};
             return Yuv(g[kY[x % 4]], g[0], g[3], 8);
         }},
        {"UVY444", 3 * kW * kH, Out::kBgrx, 3,
         [](C& c, auto s, auto d) { return c.UVY444ToBGRx(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* p = s + 3 * (y * kW + x);
             return Yuv(p[1], p[0], p[2], 8);
         }},
        {"YUV422_10BitPP", Packed(20) * kH, Out::kBgr48, 12,
         [](C& c, auto s, auto d) { return c.YUV422_10BitPPToBGR48(kW, kH, s, d, false); },
         [](auto s, auto x, auto y) {
             const auto* row = s + y * Packed(20);
             const std::size_t pair = 40 * (x / 2), bits = 8 * Packed(20);
             // Fields that would run past the row's bytes read as 0. A pair takes 40 bits as Y, U,
             // Y, V; for x = 18 it starts at bit 360, U ends at 380 within the row's 384 bits, and
             // V would need bits up to 400.
             const auto sample = [&](std::size_t at) {
                 return at + 10 <= bits ? Field(row, at, 10) : 0;
             };
             return Yuv(sample(pair + 20 * (x % 2)), sample(pair + 10), sample(pair + 30), 10);
         }},
    };
}

class RowUnpacker : public testing::TestWithParam<Case> {};

TEST_P(RowUnpacker, MatchesTheReferenceDecoder) {
    const Case& c = GetParam();
    Bytes source(c.sourceBytes);
    // A fixed seed gives the same source on each run, so a failing pixel can be reproduced.
    std::mt19937 random(42);
    for (auto& b : source)
        b = static_cast<std::uint8_t>(random());
    // The fill differs from the 0xFF expected in the fourth byte of BGRx, so a conversion that
    // leaves that byte alone is caught.
    Bytes out(kW * kH * OutBytes(c.out), 0xAB);
    CIppImageConverter converter;
    ASSERT_TRUE(c.convert(converter, source.data(), out.data()));
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) {
            const Pixel expected = c.reference(source.data(), x, y);
            const Pixel got = ReadOut(out, c.out, y * kW + x);
            for (int k = 0; k < 3; ++k) {
                // Stops at the first wrong channel, so one broken layout does not report every
                // pixel.
                ASSERT_NEAR(got[k], expected[k], c.tolerance)
                    << "pixel " << x << "," << y << " channel " << k;
            }
            if (c.out == Out::kBgrx) {
                ASSERT_EQ(out[4 * (y * kW + x) + 3], 0xFF);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, RowUnpacker, testing::ValuesIn(Cases()),
                         testing_support::CaseName());

// YUV 4:2:0 has its own plane geometry (chroma of w/2 x h/2, even sizes).
TEST(RowUnpackerYuv420, PlanesAreTakenAsLumaThenVThenU) {
    constexpr std::uint32_t w = 20, h = 4;
    Bytes luma(w * h), u(w * h / 4), v(w * h / 4);
    std::mt19937 random(3);
    // The planes draw different values from one generator, so swapping U and V changes the
    // colours.
    for (auto* plane : {&luma, &u, &v}) {
        for (auto& b : *plane)
            b = static_cast<std::uint8_t>(random());
    }
    Bytes out(w * h * 4);
    CIppImageConverter converter;
    ASSERT_TRUE(
        converter.YUV420PlanarToBGRx(w, h, luma.data(), v.data(), u.data(), out.data(), false));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Both coordinates are halved before use, so each 2 x 2 block shares one chroma sample
            // without interpolation: x = 5, y = 3 gives 1 * 10 + 2 = 12.
            const std::size_t c = y / 2 * (w / 2) + x / 2;
            const Pixel expected = Yuv(luma[y * w + x], u[c], v[c], 8);
            const Pixel got = ReadOut(out, Out::kBgrx, y * w + x);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(got[k], expected[k], 3) << x << "," << y;
        }
    }
}

}  // namespace
