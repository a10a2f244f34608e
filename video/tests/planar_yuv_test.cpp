/*
 * Converts small images to planar 4:2:0 and 4:2:2 YUV and compares the bytes with independently
 * computed values. Solid colours go through FillSolid into an image, then through both conversion
 * functions, and must come out close to the RefY, RefU and RefV formulas. A second group feeds in
 * images the conversion has to refuse and checks that the luma buffer keeps its fill. The mono
 * tests pass null chroma planes and look at luma alone. Where a test must notice unwritten bytes,
 * the output is filled with 0xEE beforehand.
 */
#include "video/PlanarYuv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/OwnedImage.h"

namespace {

using testing_support::OwnedImage;
using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kW = 16, kH = 8;

struct Colour {
    const char* name;
    int b, g, r;
};
constexpr Colour kPure[] = {{"Red", 0, 0, 255}, {"Green", 0, 255, 0}, {"Blue", 255, 0, 0}};

// BT.601 studio range in floating point.
int RefY(const Colour& c) {
    // Black gives 16 and white 235. Pure red gives 16 + 219 * 0.299 = 81.48, rounded to 81.
    return int(std::lround(16 + 219 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255));
}
int RefU(const Colour& c) {
    // The three weights add up to zero, so any grey stays at 128. Pure blue gives the maximum, 128
    // + 224 * 0.5 = 240, and pure red gives 90.
    return int(std::lround(128 + 224 * (-0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b) / 255));
}
int RefV(const Colour& c) {
    return int(std::lround(128 + 224 * (0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b) / 255));
}

// A solid image of one colour in format 200, 300, 400 or 500 (real bit depth `real`).
void FillSolid(OwnedImage& image, std::uint32_t format, const Colour& c, std::uint32_t real = 8) {
    const std::uint32_t bytes = format == 500 ? 4 : 3;
    ASSERT_TRUE(image->Allocate(kW, kH, 8 * bytes, real, format));
    std::uint8_t* p = image.Pixels();
    const std::size_t n = std::size_t{kW} * kH;
    for (std::size_t i = 0; i < n; ++i) {
        // Format 300 stores three whole planes of n = 128 bytes each, blue, green, then red; the
        // other formats interleave the channels pixel by pixel.
        if (format == 300) {
            p[i] = std::uint8_t(c.b);
            p[n + i] = std::uint8_t(c.g);
            p[2 * n + i] = std::uint8_t(c.r);
        } else {
            std::uint8_t* px = p + bytes * i;
            // Format 400 has red first, the other interleaved formats blue first. Green is in the
            // middle either way.
            px[0] = std::uint8_t(format == 400 ? c.r : c.b);
            px[1] = std::uint8_t(c.g);
            px[2] = std::uint8_t(format == 400 ? c.b : c.r);
            if (bytes == 4) px[3] = 0;
        }
    }
    if (format == 300) image->SetPlanarPlanes();
}

struct Planes {
    // The chroma planes are sized for 4:2:2, the larger layout, at 64 bytes each. The fill 0xEE is
    // 238, at least 2 away from every reference value of the three colours (the nearest is 240),
    // so an unwritten byte cannot pass the comparison with its tolerance of 1.
    Bytes y = Bytes(kW * kH, 0xEE), u = Bytes(kW * kH / 2, 0xEE), v = Bytes(kW * kH / 2, 0xEE);
};

struct FormatCase {
    const char* name;
    std::uint32_t format;
};

class PlanarYuvColourTest : public testing::TestWithParam<FormatCase> {};

// Planar BGR reaches 4:2:0 through its own path, so its chroma is 4:2:0 chroma.
TEST_P(PlanarYuvColourTest, PureColoursGiveTheirYuvInBothLayouts) {
    CQuorinImageConverter converter;
    for (const Colour& c : kPure) {
        SCOPED_TRACE(c.name);
        OwnedImage image;
        FillSolid(image, GetParam().format, c);
        for (const bool is420 : {true, false}) {
            Planes out;
            ASSERT_TRUE((is420 ? ConvertImageToYUV420P : ConvertImageToYUV422P)(
                converter, image.image, out.y.data(), out.u.data(), out.v.data()));
            // Both layouts halve the width, and 4:2:0 also halves the height: 8 * 4 = 32 bytes a
            // plane against 8 * 8 = 64.
            const std::size_t chroma = kW / 2 * (is420 ? kH / 2 : kH);
            for (std::size_t i = 0; i < out.y.size(); ++i)
                ASSERT_NEAR(out.y[i], RefY(c), 1) << i;
            for (std::size_t i = 0; i < chroma; ++i) {
                ASSERT_NEAR(out.u[i], RefU(c), 1) << i;
                ASSERT_NEAR(out.v[i], RefV(c), 1) << i;
            }
            // Nothing beyond the layout's chroma planes is written.
            for (std::size_t i = chroma; i < out.u.size(); ++i)
                ASSERT_EQ(out.u[i], 0xEE) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlanarYuvColourTest,
                         testing::Values(FormatCase{"BGR", 200}, FormatCase{"BGRPlanar", 300},
                                         FormatCase{"RGB", 400}, FormatCase{"BGRx", 500}),
                         testing_support::CaseName());

struct RefusedCase {
    const char* name;
    std::uint32_t format, bitDepth, realBitDepth;
    bool shortBuffer;  // the geometry claims more rows than the pixel buffer holds
};

class PlanarYuvRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(PlanarYuvRefusedTest, IsRefusedWithoutWriting) {
    const RefusedCase& c = GetParam();
    constexpr std::uint32_t w = 64, h = 64;
    OwnedImage image;
    ASSERT_TRUE(image->Allocate(w, h, c.bitDepth, c.realBitDepth, c.format));
    // Two rows more than the buffer holds.
    const auto rowBytes = static_cast<std::uint32_t>(w * c.bitDepth / 8);
    // Rounding down to even and adding 2 gives an even row count above the capacity: room for 64
    // or for 65 rows both gives 66.
    const std::uint32_t tall =
        static_cast<std::uint32_t>(image->BufferCapacity() / rowBytes) / 2 * 2 + 2;
    const std::uint32_t rows = c.shortBuffer ? tall : h;
    if (c.shortBuffer) {
        image->SetImageInfo(w, rows, c.bitDepth, c.realBitDepth, w * rows * c.bitDepth / 8,
                            c.format);
    }
    CQuorinImageConverter converter;
    for (const auto convert : {ConvertImageToYUV420P, ConvertImageToYUV422P}) {
        // The buffers are sized by the claimed rows, not by the rows the image was allocated with,
        // so they match the geometry the converter is told about.
        Bytes y(w * rows, 0xEE), u(w * rows / 2), v(w * rows / 2);
        EXPECT_FALSE(convert(converter, image.image, y.data(), u.data(), v.data()));
        EXPECT_EQ(y, Bytes(w * rows, 0xEE));
    }
}

// Format 500 at 32 bits is accepted in the colour test, so its refusal here comes from the row
// count alone.
INSTANTIATE_TEST_SUITE_P(Formats, PlanarYuvRefusedTest,
                         testing::Values(RefusedCase{"BGR16BitChannels", 200, 48, 16, false},
                                         RefusedCase{"BGRPlanar16Bit", 300, 48, 16, false},
                                         RefusedCase{"PlanarYuv420", 630, 16, 8, false},
                                         RefusedCase{"BufferShorterThanTheFrame", 500, 32, 8, true},
                                         RefusedCase{"YuvBufferShorterThanTheFrame", 600, 16, 8,
                                                     true}),
                         testing_support::CaseName());

TEST(PlanarYuvMono, EightBitMonoFillsOnlyY) {
    OwnedImage image;
    ASSERT_TRUE(image->Allocate(kW, kH, 8, 8, 100));
    for (std::uint32_t i = 0; i < kW * kH; ++i)
        image.Pixels()[i] = std::uint8_t(i);
    CQuorinImageConverter converter;
    for (const auto convert : {ConvertImageToYUV420P, ConvertImageToYUV422P}) {
        Bytes y(kW * kH);
        // A mono source has no chroma to give, so the conversion must succeed with null chroma
        // planes.
        ASSERT_TRUE(convert(converter, image.image, y.data(), nullptr, nullptr));
        EXPECT_EQ(0, std::memcmp(y.data(), image.Pixels(), y.size()));
    }
}

TEST(PlanarYuvMono, PackedTwelveBitMonoIsReducedToEightBits) {
    OwnedImage image;
    ASSERT_TRUE(image->Allocate(kW, kH, 12, 12, 131));
    // Every pixel 0x800 in a little-endian 12-bit stream: 00 08 80 for each pair.
    for (std::uint32_t i = 0; i < kW * kH * 3 / 2; ++i)
        image.Pixels()[i] = std::uint8_t(i % 3 == 0 ? 0x00 : i % 3 == 1 ? 0x08 : 0x80);
    CQuorinImageConverter converter;
    Bytes y(kW * kH);
    ASSERT_TRUE(ConvertImageToYUV420P(converter, image.image, y.data(), nullptr, nullptr));
    // The top eight of the twelve bits remain: 0x800 >> 4 = 0x80.
    EXPECT_EQ(y, Bytes(kW * kH, 0x80));
}

}  // namespace
