// StretchDIBits against a slow per-pixel model of its documented rule: destination offset i of
// a w-wide rectangle shows source column sourceX + floor(i * sourceWidth / w) (rows alike),
// drawn only where the destination lies on the surface and the source pixel in the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using platform::Bitmap;
using platform::BITMAPINFO;
using platform::DeviceContext;
using platform::MakeBgrx;

// Painted over the whole surface before a draw, so the check covers the pixels a call has to leave
// alone as well as those it writes.
constexpr std::uint32_t kUntouched = 0x00A5A5A5;

// A top-down source image with random pixels and random row padding.
struct SourceImage {
    SourceImage(std::int32_t width, std::int32_t height, std::uint16_t bitCount)
        : width(width), height(height), bitCount(bitCount) {
        // A row is rounded up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, (312 + 31)
        // / 32 = 10 words or 40 bytes, the last of them padding.
        stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
        // The seed depends on size and depth alone, so a failing case shows the same pixels on the
        // next run.
        std::mt19937 random(width * 131 + height * 7 + bitCount);
        bits.resize(stride * static_cast<std::size_t>(height));
        for (auto& byte : bits)
            byte = static_cast<std::uint8_t>(random());
        info = {};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        // A negative height means top-down rows, which lets Expected count rows from the start of
        // the buffer.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = bitCount;
        info.bmiHeader.biCompression = platform::BI_RGB;
        info.bmiHeader.biClrUsed = 256;
        // Entry 100 is blue 100, green 155 and red 300 - 256 = 44, so swapped channels show up.
        // The reserved byte is nonzero, and Expected leaves it out of the colour.
        for (int i = 0; i < 256; ++i) {
            info.bmiColors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 3), 0x77};
        }
    }

    // The pixel as the surface should show it.
    std::uint32_t Expected(std::int64_t x, std::int64_t y) const {
        // Nothing is checked here: x and y must lie in the image, which ExpectMatchesModel tests
        // before it calls.
        const std::uint8_t* p = bits.data() + stride * static_cast<std::size_t>(y);
        if (bitCount == 8) {
            const platform::RGBQUAD& entry = info.bmiColors[p[x]];
            return MakeBgrx(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
        }
        const std::size_t bytes = bitCount / 8;
        p += static_cast<std::size_t>(x) * bytes;
        // The fourth byte of a 32-bit pixel is expected to arrive in the top byte of the surface
        // pixel, not to be dropped.
        const std::uint32_t extra = bitCount == 32 ? static_cast<std::uint32_t>(p[3]) << 24 : 0;
        return MakeBgrx(p[2], p[1], p[0]) | extra;
    }

    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount;
    std::size_t stride;
    std::vector<std::uint8_t> bits;
    BITMAPINFO info;
};

// Either rectangle may reach outside its surface or image, but width and height must be positive
// because the model divides by them.
struct StretchCase {
    const char* name;
    std::int32_t x, y, width, height;
    std::int32_t sourceX, sourceY, sourceWidth, sourceHeight;
};

// Source image 13 x 9, surface 24 x 20.
const StretchCase kCases[] = {
    {"WholeImageOneToOne", 2, 3, 13, 9, 0, 0, 13, 9},
    {"SubRectangleOneToOne", 0, 0, 5, 4, 6, 3, 5, 4},
    {"EnlargedThreeTimes", 1, 1, 15, 12, 4, 2, 5, 4},
    {"ShrunkToHalf", 0, 0, 6, 4, 0, 0, 13, 9},
    {"UnevenScale", 3, 2, 17, 7, 1, 1, 11, 8},
    {"ClippedLeftAndTop", -4, -3, 13, 9, 0, 0, 13, 9},
    {"ClippedRightAndBottom", 18, 15, 26, 18, 0, 0, 13, 9},
    {"LargerThanSurface", -10, -10, 60, 50, 0, 0, 13, 9},
    {"SourcePartlyOutsideImage", 0, 0, 20, 16, -3, -2, 20, 16},
    {"SourceBeyondImageEnlarged", 0, 0, 24, 20, 8, 5, 12, 10},
    {"SourceOutsideImage", 0, 0, 10, 10, 13, 0, 5, 5},
    {"DestinationOutsideSurface", 24, 0, 10, 10, 0, 0, 10, 9},
};

// Draws the case onto a surface of the given size and checks every surface pixel.
void ExpectMatchesModel(const SourceImage& image, const StretchCase& c, std::int32_t surfaceWidth,
                        std::int32_t surfaceHeight) {
    Bitmap surface;
    ASSERT_TRUE(surface.Create(surfaceWidth, surfaceHeight));
    surface.Fill(kUntouched);
    DeviceContext dc(&surface);
    // The call has to succeed even where clipping leaves nothing to draw, as in
    // SourceOutsideImage.
    ASSERT_TRUE(dc.StretchDIBits(c.x, c.y, c.width, c.height, c.sourceX, c.sourceY, c.sourceWidth,
                                 c.sourceHeight, image.bits.data(), &image.info));
    for (std::int32_t py = 0; py < surface.Height(); ++py) {
        for (std::int32_t px = 0; px < surface.Width(); ++px) {
            std::uint32_t expected = kUntouched;
            // Offsets count from the unclipped rectangle. With x = -10, surface column 0 is offset
            // 10, so clipping must not shift the scale.
            const std::int64_t i = px - c.x, j = py - c.y;
            if (i >= 0 && i < c.width && j >= 0 && j < c.height) {
                // Multiplying before dividing keeps the fraction, and since i is not negative the
                // division rounds down. In UnevenScale, i = 16 gives 1 + 16 * 11 / 17 = 1 + 10 =
                // column 11.
                const std::int64_t sx = c.sourceX + i * c.sourceWidth / c.width;
                const std::int64_t sy = c.sourceY + j * c.sourceHeight / c.height;
                // Source positions outside the image leave the marker. With sourceX = -3 at equal
                // scale, offsets 0 to 2 draw nothing and offset 3 shows column 0.
                if (sx >= 0 && sx < image.width && sy >= 0 && sy < image.height) {
                    expected = image.Expected(sx, sy);
                }
            }
            ASSERT_EQ(surface.Pixel(px, py), expected) << c.name << " at " << px << ", " << py;
        }
    }
}

class StretchDIBitsTest : public testing::TestWithParam<std::tuple<std::uint16_t, StretchCase>> {};

TEST_P(StretchDIBitsTest, MatchesNearestNeighbourModel) {
    const auto [bitCount, c] = GetParam();
    ExpectMatchesModel(SourceImage(13, 9, bitCount), c, 24, 20);
}

// Destinations this large are drawn in row bands on several threads.
TEST(StretchDIBitsLarge, RowBandsMatchTheModel) {
    // At 24 bits a row of 1001 pixels takes 3003 bytes and is padded to 3004, so a band must step
    // by the stride.
    const SourceImage image(1001, 701, 24);
    const StretchCase cases[] = {
        {"Shrunk", 5, 3, 640, 480, 0, 0, 1001, 701},
        {"EnlargedAndClipped", -7, -5, 1500, 1100, 100, 50, 700, 520},
        {"OneToOne", 0, 0, 1001, 701, 0, 0, 1001, 701},
    };
    // The surface is one column narrower and 19 rows taller than the image, so OneToOne is clipped
    // on the right and has to leave the bottom rows untouched.
    for (const StretchCase& c : cases)
        ExpectMatchesModel(image, c, 1000, 720);
}

// 24-bit rows that fill their stride exactly: the last row's last pixel ends the buffer, and
// nothing behind it is read.
TEST(StretchDIBitsUnpadded, LastPixelsEndTheBuffer) {
    const SourceImage image(12, 5, 24);
    // The test relies on rows without padding: 12 * 3 = 36 bytes is already a multiple of 4.
    ASSERT_EQ(image.stride, 36u);
    // LastPixelAlone spreads one source pixel over four destination pixels. It starts at 4 * 36 +
    // 11 * 3 = 177 and takes bytes 177 to 179 of a 180-byte buffer.
    const StretchCase cases[] = {
        {"OneToOne", 0, 0, 12, 5, 0, 0, 12, 5},
        {"Enlarged", 0, 0, 24, 20, 0, 0, 12, 5},
        {"LastPixelAlone", 3, 3, 2, 2, 11, 4, 1, 1},
    };
    for (const StretchCase& c : cases)
        ExpectMatchesModel(image, c, 24, 20);
}

// Three depths with twelve cases make 36 tests.
INSTANTIATE_TEST_SUITE_P(AllDepths, StretchDIBitsTest,
                         testing::Combine(testing::Values<std::uint16_t>(8, 24, 32),
                                          testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             // Depth is part of the name because gtest needs each name in a suite
                             // to be unique, as in ShrunkToHalf_24 and ShrunkToHalf_32.
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(StretchDIBitsPalette, OnlyUsedEntriesCountOthersAreBlack) {
    SourceImage image(4, 1, 8);
    // Four 8-bit pixels fill one 4-byte row exactly. Indices 3 and 4 lie on either side of the
    // limit of four entries set next.
    image.bits = {0, 3, 4, 255};
    image.info.bmiHeader.biClrUsed = 4;
    Bitmap surface;
    ASSERT_TRUE(surface.Create(4, 1));
    DeviceContext dc(&surface);
    ASSERT_TRUE(dc.StretchDIBits(0, 0, 4, 1, 0, 0, 4, 1, image.bits.data(), &image.info));
    EXPECT_EQ(surface.Pixel(0, 0), image.Expected(0, 0));
    EXPECT_EQ(surface.Pixel(1, 0), image.Expected(1, 0));
    EXPECT_EQ(surface.Pixel(2, 0), 0u);
    EXPECT_EQ(surface.Pixel(3, 0), 0u);

    image.info.bmiHeader.biClrUsed = 0;  // the whole table
    ASSERT_TRUE(dc.StretchDIBits(0, 0, 4, 1, 0, 0, 4, 1, image.bits.data(), &image.info));
    // Index 255 was black with four entries in use and now shows its own colour, red 253, green 0
    // and blue 255.
    EXPECT_EQ(surface.Pixel(3, 0), image.Expected(3, 0));
}

TEST(StretchDIBitsRefusal, BadCallsDrawNothing) {
    const SourceImage good(8, 8, 32);
    // Each entry changes one field of an otherwise accepted header, so a refusal can be traced to
    // that field.
    struct Refused {
        const char* name;
        void (*spoil)(BITMAPINFO&);
    };
    const Refused headers[] = {
        {"BottomUp", [](BITMAPINFO& i) { i.bmiHeader.biHeight = 8; }},
        {"SixteenBits", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 16; }},
        {"Compressed", [](BITMAPINFO& i) { i.bmiHeader.biCompression = 1; }},
        {"TwoPlanes", [](BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }},
        {"NoWidth", [](BITMAPINFO& i) { i.bmiHeader.biWidth = 0; }},
    };
    Bitmap surface;
    ASSERT_TRUE(surface.Create(8, 8));
    surface.Fill(kUntouched);
    DeviceContext dc(&surface);
    for (const Refused& r : headers) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        BITMAPINFO info = good.info;
        r.spoil(info);
        EXPECT_FALSE(dc.StretchDIBits(0, 0, 8, 8, 0, 0, 8, 8, good.bits.data(), &info)) << r.name;
    }
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 8, 8, 0, 0, 8, 8, nullptr, &good.info));
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 8, 8, 0, 0, 8, 8, good.bits.data(), nullptr));
    // A zero destination width and a negative source height are refused outright, unlike
    // rectangles that are merely clipped away.
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 0, 8, 0, 0, 8, 8, good.bits.data(), &good.info));
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 8, 8, 0, 0, 8, -1, good.bits.data(), &good.info));
    // One look after all the refused calls is enough, because a pixel changed by any of them would
    // still differ from the marker.
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(surface.Pixel(x, y), kUntouched);
    }

    // The arguments are good here; the context just has no surface to draw on.
    DeviceContext empty;
    EXPECT_FALSE(empty.StretchDIBits(0, 0, 8, 8, 0, 0, 8, 8, good.bits.data(), &good.info));
}

}  // namespace
