/*
 * Converts small generated frames to planar YUV 4:2:0 and 4:2:2 and checks the planes sample by
 * sample. A table pairs each packed layout with its two conversions and an encoder for one pixel
 * group, and frames are assembled from that table. The parameterised tests compare with a
 * floating-point reference within 1, and also check flipping and refused calls. A stricter test
 * demands exact integer results from the table's first three rows, which it picks by position, so
 * their order matters. The last tests feed separate colour planes and make a round trip back to
 * BGR.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pixmorph/IppImageConverter.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;
using C = CIppImageConverter;
using ToPlanes = bool (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint8_t*,
                          std::uint8_t*, std::uint8_t*, bool);

struct Yuv {
    int y, u, v;
};

// BT.601 studio range in floating point, as a reference independent of the converter.
Yuv Reference(double b, double g, double r) {
    // The luma weights sum to 1 and each chroma row sums to 0, so any grey gives U = V = 128. Pure
    // red gives Y = 16 + 65.48, rounded to 81, U = 128 - 37.80, rounded to 90, and V = 240; pure
    // blue gives 41, 240, 110.
    return {
        static_cast<int>(std::lround(16 + 219 * (0.299 * r + 0.587 * g + 0.114 * b) / 255)),
        static_cast<int>(std::lround(128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255)),
        static_cast<int>(std::lround(128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255))};
}

// One pixel of a packed layout, repeated over a row; `pixels` of them in `bytes` bytes.
struct Layout {
    const char* name;
    ToPlanes to420;
    ToPlanes to422;
    // Frame steps x by this count, so a frame's width has to be a multiple of it or the rows come
    // out too long.
    unsigned pixels;
    // One group of the layout in a colour, given both as BGR and as its YUV.
    std::function<Bytes(int b, int g, int r, Yuv yuv)> group;
};

// Low byte first; the first cast drops the upper bits. Green in BGR565 is 63 << 5 = 0x07E0, stored
// as E0 07.
Bytes Le16(unsigned v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

// RGB rows encode the BGR arguments and ignore the YUV one; the YUV rows do the reverse, so their
// expected planes are the very values put into the frame.
const Layout kLayouts[] = {
    {"BGR24", &C::BGR24PackedToYUV420P, &C::BGR24PackedToYUV422P, 1,
     [](int b, int g, int r, Yuv) {
         return Bytes{Bytes::value_type(b), Bytes::value_type(g), Bytes::value_type(r)};
     }},
    {"RGB24", &C::RGB24PackedToYUV420P, &C::RGB24PackedToYUV422P, 1,
     [](int b, int g, int r, Yuv) {
         return Bytes{Bytes::value_type(r), Bytes::value_type(g), Bytes::value_type(b)};
     }},
    {"BGRx", &C::BGR32PackedToYUV420P, &C::BGR32PackedToYUV422P, 1,
     [](int b, int g, int r, Yuv) {
         return Bytes{Bytes::value_type(b), Bytes::value_type(g), Bytes::value_type(r), 0};
     }},
    {"BGR555", &C::BGR555PackedToYUV420P, &C::BGR555PackedToYUV422P, 1,
     [](int b, int g, int r, Yuv) { return Le16(b >> 3 | (g >> 3) << 5 | (r >> 3) << 10); }},
    {"BGR565", &C::BGR565PackedToYUV420P, &C::BGR565PackedToYUV422P, 1,
     [](int b, int g, int r, Yuv) { return Le16(b >> 3 | (g >> 2) << 5 | (r >> 3) << 11); }},
    {"YUV422", &C::YUV422ToYUV420P, &C::YUV422ToYUV422P, 2,
     [](int, int, int, Yuv c) {
         return Bytes{Bytes::value_type(c.y), Bytes::value_type(c.u), Bytes::value_type(c.y),
                      Bytes::value_type(c.v)};
     }},
    {"UVY422", &C::UVY422ToYUV420P, &C::UVY422ToYUV422P, 2,
     [](int, int, int, Yuv c) {
         return Bytes{Bytes::value_type(c.u), Bytes::value_type(c.y), Bytes::value_type(c.v),
                      Bytes::value_type(c.y)};
     }},
    {"UVY411", &C::YUV411ToYUV420P, &C::YUV411ToYUV422P, 4,
     [](int, int, int, Yuv c) {
         const auto y = Bytes::value_type(c.y);
         // Six bytes carry four pixels that share one U and one V, so a row of 8 pixels takes 12
         // bytes.
         return Bytes{Bytes::value_type(c.u), y, y, Bytes::value_type(c.v), y, y};
     }},
    {"UVY444", &C::YUV444ToYUV420P, &C::YUV444ToYUV422P, 1,
     [](int, int, int, Yuv c) {
         return Bytes{Bytes::value_type(c.u), Bytes::value_type(c.y), Bytes::value_type(c.v)};
     }},
};

struct Colour {
    const char* name;
    int b, g, r;
};
// Colours every layout holds exactly (the 5- and 6-bit fields included).
constexpr Colour kColours[] = {{"Red", 0, 0, 255},
                               {"Green", 0, 255, 0},
                               {"Blue", 255, 0, 0},
                               {"White", 255, 255, 255},
                               {"Black", 0, 0, 0}};

struct PlanesOut {
    Bytes y, u, v;
    // Chroma rows are h / 2 for 4:2:0 and h for 4:2:2. The 0xEE fill (238) exposes samples that
    // were not written: it is at least 2 away from every value Reference gives for kColours, the
    // closest being 240, while the tolerance is 1.
    PlanesOut(std::size_t w, std::size_t h, std::size_t chromaRows)
        : y(w * h, 0xEE), u(w / 2 * chromaRows, 0xEE), v(w / 2 * chromaRows, 0xEE) {}
};

// A frame in the layout, the colour of each group from `colourAt` (its first pixel).
Bytes Frame(const Layout& layout, std::uint32_t w, std::uint32_t h,
            const std::function<Colour(std::uint32_t x, std::uint32_t y)>& colourAt) {
    Bytes frame;
    for (std::uint32_t y = 0; y < h; ++y) {
        // The colour is asked for once per group, at its first pixel, so a colour edge inside a
        // group is lost. With four pixels per group and w = 8, colourAt sees x = 0 and x = 4. Rows
        // follow each other without padding.
        for (std::uint32_t x = 0; x < w; x += layout.pixels) {
            const Colour c = colourAt(x, y);
            const Bytes g = layout.group(c.b, c.g, c.r, Reference(c.b, c.g, c.r));
            frame.insert(frame.end(), g.begin(), g.end());
        }
    }
    return frame;
}

void ExpectNear(const Bytes& plane, int expected, const char* what) {
    for (std::size_t i = 0; i < plane.size(); ++i) {
        // The tolerance covers integer weights against floating point: for red the integer formula
        // gives 82 and Reference 81. ASSERT leaves this function only, so the caller still checks
        // its other planes.
        ASSERT_LE(std::abs(plane[i] - expected), 1) << what << " sample " << i;
    }
}

class PlanarYuvLayoutTest : public testing::TestWithParam<Layout> {};

TEST_P(PlanarYuvLayoutTest, SolidColoursGiveTheirBt601ValuesInBothChromaLayouts) {
    const Layout& layout = GetParam();
    constexpr std::uint32_t w = 8, h = 4;
    for (const Colour& c : kColours) {
        SCOPED_TRACE(c.name);
        const Bytes frame = Frame(layout, w, h, [&](auto, auto) { return c; });
        const Yuv expected = Reference(c.b, c.g, c.r);
        for (const bool is420 : {true, false}) {
            PlanesOut out(w, h, is420 ? h / 2 : h);
            ASSERT_TRUE((is420 ? layout.to420 : layout.to422)(w, h, frame.data(), out.y.data(),
                                                              out.u.data(), out.v.data(), false));
            ExpectNear(out.y, expected.y, "Y");
            ExpectNear(out.u, expected.u, "U");
            ExpectNear(out.v, expected.v, "V");
        }
    }
}

TEST_P(PlanarYuvLayoutTest, ChromaAveragesItsPixelsAndFlipReversesTheRows) {
    const Layout& layout = GetParam();
    constexpr std::uint32_t w = 8, h = 4;
    // Top half red, bottom half blue; the right half of each row white where the layout
    // holds a colour per pixel pair or finer.
    const bool split = layout.pixels <= 2;
    const Bytes frame = Frame(layout, w, h, [&](std::uint32_t x, std::uint32_t y) {
        if (split && x >= w / 2) return kColours[3];
        return y < h / 2 ? kColours[0] : kColours[2];
    });
    const Yuv red = Reference(0, 0, 255), blue = Reference(255, 0, 0);
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        PlanesOut out(w, h, h / 2);
        ASSERT_TRUE(
            layout.to420(w, h, frame.data(), out.y.data(), out.u.data(), out.v.data(), flip));
        const Yuv top = flip ? blue : red, bottom = flip ? red : blue;
        EXPECT_NEAR(out.y[0], top.y, 1);
        EXPECT_NEAR(out.y[w * (h - 1)], bottom.y, 1);
        EXPECT_NEAR(out.u[0], top.u, 1);
        // A chroma row has w / 2 samples, so this index is the first sample of the second chroma
        // row, taken from the frame's lower two rows.
        EXPECT_NEAR(out.v[w / 2], bottom.v, 1);
    }
    // A 4:2:0 chroma sample covers two rows: a red row above a blue one averages them.
    const Bytes stripes = Frame(layout, w, 2, [&](std::uint32_t, std::uint32_t y) {
        return y == 0 ? kColours[0] : kColours[2];
    });
    PlanesOut out(w, 2, 1);
    ASSERT_TRUE(
        layout.to420(w, 2, stripes.data(), out.y.data(), out.u.data(), out.v.data(), false));
    // Red has U = 90 and blue 240, so the sample should be near 165; taking either row alone would
    // miss by 75.
    EXPECT_NEAR(out.u[0], (red.u + blue.u) / 2.0, 1);
    EXPECT_NEAR(out.v[0], (red.v + blue.v) / 2.0, 1);
}

TEST_P(PlanarYuvLayoutTest, UnusableGeometryOrPlanesWriteNothing) {
    const Layout& layout = GetParam();
    const Bytes frame(64 * 4 * 4, 0x40);
    // Neither width fits: 6 leaves half a group of four pixels, and 7 leaves a pixel without a
    // partner to share chroma with.
    const std::uint32_t oddByGroup = layout.pixels == 4 ? 6 : 7;
    struct Call {
        std::uint32_t w, h;
        bool is420, nullU;
    };
    // One defect per call: a width that splits a group, an odd height in 4:2:0 where chroma spans
    // two rows, and a null U plane with good geometry.
    for (const Call call :
         {Call{oddByGroup, 4, false, false}, Call{8, 3, true, false}, Call{8, 4, false, true}}) {
        PlanesOut out(16, 4, 4);
        const PlanesOut before = out;
        EXPECT_FALSE((call.is420 ? layout.to420 : layout.to422)(
            call.w, call.h, frame.data(), out.y.data(), call.nullU ? nullptr : out.u.data(),
            out.v.data(), false));
        // This holds for the null U call too, so the refusal has to come before any luma is
        // written.
        EXPECT_EQ(out.y, before.y);
        EXPECT_EQ(out.u, before.u);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlanarYuvLayoutTest, testing::ValuesIn(kLayouts),
                         testing_support::CaseName());

// Pixels of BGR24, RGB24 and BGRx in any colour take the integer BT.601 weights exactly, in the
// vector steps and in the pixels left after them, whatever the width.
TEST(PlanarYuvFromRgb, EveryPixelTakesTheIntegerWeights) {
    const auto yOf = [](const Colour& c) {
        // Adding 128 rounds the division by 256. White gives (220 * 255 + 128) >> 8 = 219, hence
        // 235.
        return 16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8);
    };
    // The chroma of a pixel pair, from the sums of its channels.
    const auto uOf = [](int b, int g, int r) {
        // The arguments are sums over two pixels, so the shift is 9 instead of 8 and the rounding
        // term is half of 512. Two red pixels give (-19380 + 256) >> 9 = -38, hence 90: the shift
        // rounds negative values down, which a division would not.
        return 128 + ((-38 * r - 74 * g + 112 * b + 256) >> 9);
    };
    const auto vOf = [](int b, int g, int r) {
        return 128 + ((112 * r - 94 * g - 18 * b + 256) >> 9);
    };
    // The other layouts cannot take part: 5- and 6-bit fields do not hold arbitrary colours, and
    // the YUV ones carry no RGB.
    for (const Layout& layout : std::span(kLayouts).first(3)) {
        // Widths stay even because chroma is shared by pairs. 16 is a whole number of 16-pixel
        // steps, 2 is less than one, and the rest leave two pixels over, as 1922 = 120 * 16 + 2.
        for (const std::uint32_t w : {2u, 16u, 18u, 34u, 50u, 1922u}) {
            SCOPED_TRACE(std::string(layout.name) + " width " + std::to_string(w));
            constexpr std::uint32_t h = 2;
            std::mt19937 random(w);
            std::vector<Colour> colours(std::size_t{w} * h);
            for (Colour& c : colours)
                c = {"", int(random() & 255), int(random() & 255), int(random() & 255)};
            const Bytes frame = Frame(layout, w, h, [&](std::uint32_t x, std::uint32_t y) {
                return colours[std::size_t{w} * y + x];
            });
            PlanesOut expected(w, h, h), expected420(w, h, 1);
            for (std::size_t i = 0; i < colours.size(); ++i)
                expected.y[i] = static_cast<std::uint8_t>(yOf(colours[i]));
            // An even width keeps each pair inside one row: sample w / 2 starts at colour w, the
            // first pixel of the second row.
            for (std::size_t i = 0; i < expected.u.size(); ++i) {
                const Colour& a = colours[2 * i];
                const Colour& b = colours[2 * i + 1];
                expected.u[i] = static_cast<std::uint8_t>(uOf(a.b + b.b, a.g + b.g, a.r + b.r));
                expected.v[i] = static_cast<std::uint8_t>(vOf(a.b + b.b, a.g + b.g, a.r + b.r));
            }
            expected420.y = expected.y;
            for (std::size_t i = 0; i < w / 2; ++i) {
                // 4:2:0 chroma averages the two rows' already rounded samples, with halves rounded
                // up: 90 and 241 give 332 >> 1 = 166. Rounding once over all four pixels could
                // differ by one, and the comparison below is exact.
                expected420.u[i] =
                    static_cast<std::uint8_t>((expected.u[i] + expected.u[w / 2 + i] + 1) >> 1);
                expected420.v[i] =
                    static_cast<std::uint8_t>((expected.v[i] + expected.v[w / 2 + i] + 1) >> 1);
            }
            for (const bool is420 : {true, false}) {
                PlanesOut out(w, h, is420 ? 1 : h);
                ASSERT_TRUE((is420 ? layout.to420 : layout.to422)(
                    w, h, frame.data(), out.y.data(), out.u.data(), out.v.data(), false));
                const PlanesOut& want = is420 ? expected420 : expected;
                EXPECT_EQ(out.y, want.y);
                EXPECT_EQ(out.u, want.u);
                EXPECT_EQ(out.v, want.v);
            }
        }
    }
}

// Planar BGR takes its planes as blue, red, green: pure colours land in the right channel.
TEST(PlanarBgrToYuv, PureColoursComeOutRightInBothChromaLayouts) {
    constexpr std::uint32_t w = 4, h = 2;
    for (const Colour& c : kColours) {
        SCOPED_TRACE(c.name);
        const Bytes blue(w * h, Bytes::value_type(c.b)), green(w * h, Bytes::value_type(c.g)),
            red(w * h, Bytes::value_type(c.r));
        const Yuv expected = Reference(c.b, c.g, c.r);
        PlanesOut out420(w, h, h / 2), out422(w, h, h);
        // Red is passed before green. With the two swapped, pure red would come out with green's
        // luma, 145 instead of 81.
        ASSERT_TRUE(C::BGRPlannarToYUV420P(w, h, blue.data(), red.data(), green.data(),
                                           out420.y.data(), out420.u.data(), out420.v.data(),
                                           false));
        ASSERT_TRUE(C::BGRPlannarToYUV422P(w, h, blue.data(), red.data(), green.data(),
                                           out422.y.data(), out422.u.data(), out422.v.data(),
                                           false));
        for (const PlanesOut* out : {&out420, &out422}) {
            ExpectNear(out->y, expected.y, "Y");
            ExpectNear(out->u, expected.u, "U");
            ExpectNear(out->v, expected.v, "V");
        }
    }
}

// Forward and back: the converter's own YUV 4:2:0 reader gives the colours again.
TEST(PlanarBgrToYuv, ConversionBackToBgrKeepsSolidColours) {
    constexpr std::uint32_t w = 4, h = 2;
    C converter;
    for (const Colour& c : kColours) {
        SCOPED_TRACE(c.name);
        Bytes bgr;
        for (std::uint32_t i = 0; i < w * h; ++i)
            bgr.insert(bgr.end(),
                       {Bytes::value_type(c.b), Bytes::value_type(c.g), Bytes::value_type(c.r)});
        PlanesOut out(w, h, h / 2);
        ASSERT_TRUE(C::BGR24PackedToYUV420P(w, h, bgr.data(), out.y.data(), out.u.data(),
                                            out.v.data(), false));
        Bytes back(bgr.size());
        // The reader takes V before U, while the writer above takes U before V. In the writer's
        // order red's U = 90 and V = 240 would trade places and come back bluish.
        ASSERT_TRUE(converter.YUV420PlanarToBGR24(w, h, out.y.data(), out.v.data(), out.u.data(),
                                                  back.data(), false));
        // Rounding to YUV and back costs a few steps, since a chroma sample off by one moves blue
        // by about 2.
        for (std::size_t i = 0; i < bgr.size(); ++i)
            EXPECT_NEAR(back[i], bgr[i], 3) << "sample " << i;
    }
}

}  // namespace
