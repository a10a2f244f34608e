// The seventeen overlay merges, each read back by a decoder of its layout written here: a
// surface colour replaces the pixel at opacity 100 and meets it halfway at 50, opacity 0 and
// key-coloured pixels change nothing, and only the clamped rectangle is touched. Buffers are
// exactly as long as their layout needs, so that a write past a row's end is caught.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixmorph/IppImageOverlay.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using platform::COLORREF;
using platform::MakeColorRef;
using platform::RECT;

// The red and blue bytes are both FE, so the key is the same three bytes in either channel order.
// None of kColours equals it.
constexpr COLORREF kKey = 0x00FE01FE;

struct Rgb {
    double r, g, b;
};

// The weights add up to 1, so a colour that is already grey comes back unchanged. The colour (200,
// 30, 90) gives 59.8 + 17.61 + 10.26 = 87.67.
double Grey(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The image's bytes and the colour of a pixel in them, on a 0..255 scale.
using Bytes = std::vector<std::uint8_t>;
using Reader = std::function<Rgb(const Bytes&, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                                 std::uint32_t y)>;
using Call = std::function<bool(CIppImageOverlay&, std::uint8_t* image, const std::uint8_t* surface,
                                std::uint32_t w, std::uint32_t h, RECT rect, int opacity)>;

// Rounds a row up to whole bytes, not to whole pixel groups: 5 pixels of 12 bits are 60 bits and
// take 8 bytes, though three two-pixel groups would fill 9. Widening w first keeps the product out
// of 32-bit arithmetic.
std::size_t RowBytes(std::uint32_t w, unsigned bitsPerPixel) {
    return (std::size_t{w} * bitsPerPixel + 7) / 8;
}

unsigned Le16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

Rgb GreyRgb(double v) {
    return {v, v, v};
}

// Video-range conversion: Y 16 gives 0, Y 235 gives about 255, and U and V are neutral at 128. The
// result is not clamped, so an arbitrary YUV triple may read below 0 or above 255.
Rgb FromYuv(double y, double u, double v) {
    const double c = 1.164 * (y - 16);
    return {c + 1.596 * (v - 128), c - 0.391 * (u - 128) - 0.813 * (v - 128),
            c + 2.018 * (u - 128)};
}

// A packed YUV layout: `pixels` a group of `bytes`, U and V offsets, Y offsets.
Reader YuvReader(unsigned pixels, unsigned bytes, unsigned u, unsigned v,
                 std::vector<unsigned> luma) {
    // Captures by value, luma included, because the reader outlives this call. Dividing before
    // multiplying finds the start of the group. With the UVY411 layout, width 8, x 5 and y 1, a
    // row is 12 bytes and the group starts at 12 + 6 = 18, so U is at 18, Y at 20 and V at 21.
    return [=](const Bytes& b, std::uint32_t w, std::uint32_t, std::uint32_t x, std::uint32_t y) {
        const std::size_t group = RowBytes(w, bytes * 8 / pixels) * y + x / pixels * bytes;
        return FromYuv(b[group + luma[x % pixels]], b[group + u], b[group + v]);
    };
}

// One layout under test: how to merge into it and, separately, how to decode it. A new layout
// needs both lambdas to agree on where its samples lie, and bitsPerPixel to give the exact buffer
// size.
struct MergeFormat {
    const char* name;
    unsigned bitsPerPixel;  // of all planes together
    // A grey layout stores one sample per pixel, so expected colours are reduced with Grey before
    // they are compared.
    bool grey;
    double tolerance;  // of a colour read back, on the 0..255 scale
    Call call;
    Reader read;
};

// Each call lambda passes kKey and adapts one method's parameters to the common signature, so that
// the tests can treat the layouts alike.
const MergeFormat kFormats[] = {
    {"Mono8", 8, true, 1.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnMono8(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) { return GreyRgb(b[w * y + x]); }},
    {"Mono16Real12", 16, true, 1.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnMono16(i, s, w, h, 12, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         // The sample is scaled but not masked to 12 bits. The fixture's first sample, 0x5A35,
         // therefore reads as about 1438 rather than something within 0..255.
         return GreyRgb(Le16(b, 2 * (w * y + x)) * 255.0 / 4095);
     }},
    {"MonoPixelPacked10", 10, true, 1.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnMonoPixelPacked(i, s, w, h, 10, 10, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         // Rows begin on a byte boundary, but pixels inside them need not. For width 8, x 3 and y
         // 1 the bit is 80 + 30 = 110, which is bit 6 of byte 13.
         const std::size_t bit = RowBytes(w, 10) * 8 * y + 10 * x;
         unsigned v = 0;
         // Gathers the sample one bit at a time, lowest first, because ten bits always straddle
         // two bytes.
         for (unsigned k = 0; k < 10; ++k)
             v |= ((b[(bit + k) / 8] >> ((bit + k) % 8)) & 1u) << k;
         return GreyRgb(v * 255.0 / 1023);
     }},
    {"MonoPixelPacked8448", 12, true, 1.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnMonoPixelPacked8448(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t g = RowBytes(w, 12) * y + x / 2 * 3;
         // The middle byte is shared: its low nibble completes the even pixel and its high nibble
         // the odd one. Bytes AB CD EF decode to 0xABD and 0xEFC.
         const unsigned v =
             x % 2 == 0 ? (b[g] << 4 | (b[g + 1] & 15)) : (b[g + 2] << 4 | b[g + 1] >> 4);
         return GreyRgb(v * 255.0 / 4095);
     }},
    {"MonoPixelPacked8844", 12, true, 1.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnMonoPixelPacked8844(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t g = RowBytes(w, 12) * y + x / 2 * 3;
         // Here the shared byte comes last, so bytes AB CD EF decode to 0xABF and 0xCDE.
         const unsigned v =
             x % 2 == 0 ? (b[g] << 4 | (b[g + 2] & 15)) : (b[g + 1] << 4 | b[g + 2] >> 4);
         return GreyRgb(v * 255.0 / 4095);
     }},
    {"BGR24", 24, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnBGR24(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t at = 3 * (w * y + x);
         return Rgb{double(b[at + 2]), double(b[at + 1]), double(b[at])};
     }},
    {"BGR48Real10", 48, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnBGR48(i, s, w, h, 10, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t at = 6 * (w * y + x);
         const double k = 255.0 / 1023;
         return Rgb{Le16(b, at + 4) * k, Le16(b, at + 2) * k, Le16(b, at) * k};
     }},
    {"Planar24", 24, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         // The three planes lie back to back in one buffer, w * h bytes each, in the order blue,
         // green, red that the reader below expects.
         const std::size_t plane = std::size_t{w} * h;
         return o.WriteOnPlanar24(i, i + plane, i + 2 * plane, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto h, auto x, auto y) {
         const std::size_t at = w * y + x, plane = std::size_t{w} * h;
         return Rgb{double(b[at + 2 * plane]), double(b[at + plane]), double(b[at])};
     }},
    {"RGB24", 24, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnRGB24(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t at = 3 * (w * y + x);
         return Rgb{double(b[at]), double(b[at + 1]), double(b[at + 2])};
     }},
    {"RGB48Real16", 48, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnRGB48(i, s, w, h, 16, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t at = 6 * (w * y + x);
         const double k = 255.0 / 65535;
         return Rgb{Le16(b, at) * k, Le16(b, at + 2) * k, Le16(b, at + 4) * k};
     }},
    {"BGRx", 32, false, 0.5,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnBGRx(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const std::size_t at = 4 * (w * y + x);
         return Rgb{double(b[at + 2]), double(b[at + 1]), double(b[at])};
     }},
    {"YUV422", 16, false, 4,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnYUV422(i, s, w, h, r, kKey, p);
     },
     YuvReader(2, 4, 1, 3, {0, 2})},
    {"UVY422", 16, false, 4,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnUVY422(i, s, w, h, r, kKey, p);
     },
     YuvReader(2, 4, 0, 2, {1, 3})},
    {"UVY411", 12, false, 4,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnUVY411(i, s, w, h, r, kKey, p);
     },
     YuvReader(4, 6, 0, 3, {1, 2, 4, 5})},
    {"UVY444", 24, false, 4,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnUVY444(i, s, w, h, r, kKey, p);
     },
     YuvReader(1, 3, 0, 2, {1})},
    {"BGR555", 16, false, 8,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnBGR555(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const unsigned v = Le16(b, 2 * (w * y + x));
         // One five-bit step is about 8.2 on the 0..255 scale, so dropping low bits shows: 30 cut
         // to 3 reads back as 24.7, within the tolerance of 8. Bit 15 is not decoded here and has
         // a test of its own below.
         const double k = 255.0 / 31;
         return Rgb{(v >> 10 & 31) * k, (v >> 5 & 31) * k, (v & 31) * k};
     }},
    {"BGR565", 16, false, 8,
     [](CIppImageOverlay& o, auto* i, auto* s, auto w, auto h, RECT r, int p) {
         return o.WriteOnBGR565(i, s, w, h, r, kKey, p);
     },
     [](const Bytes& b, auto w, auto, auto x, auto y) {
         const unsigned v = Le16(b, 2 * (w * y + x));
         // Green has six bits and so its own scale. Red needs no mask, as Le16 yields no bits
         // above 15.
         return Rgb{(v >> 11) * 255.0 / 31, (v >> 5 & 63) * 255.0 / 63, (v & 31) * 255.0 / 31};
     }},
};

// An 8 x 4 image with a fixed byte pattern and a surface (bottom-up, rows padded to 4 bytes)
// holding the key on the left half and colours on the right.
class MergeTest : public testing::TestWithParam<MergeFormat> {
  protected:
    // Four pixels fill whole bytes and whole groups in every layout of the table (5 bytes at 10
    // bits, one 6-byte group in UVY411). The border between key and colours at x 4 therefore never
    // splits a byte or shares U and V between the halves.
    static constexpr std::uint32_t kW = 8, kH = 4;

    void SetUp() override {
        image_.resize(RowBytes(kW, GetParam().bitsPerPixel) * kH);
        // The factor 37 is odd, so values repeat only after 256 bytes. The largest image here has
        // 192, so no two of its bytes are equal and a misplaced write shows up.
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = static_cast<std::uint8_t>(0x35 + 37 * i);
        // Must follow the fill: every later check of untouched pixels compares against this copy.
        original_ = image_;
        surface_.assign(kStride * kH, 0);
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x)
                SetSurface(x, y, x < 4 ? kKey : kColours[y]);
        }
    }
    // Takes y from the top, as the image does, and turns it over for the bottom-up surface: y 0
    // lands at byte 24 * 3 = 72. Each pixel is stored as blue, green, red.
    void SetSurface(std::uint32_t x, std::uint32_t y, COLORREF c) {
        std::uint8_t* p = surface_.data() + kStride * (kH - 1 - y) + 3 * x;
        p[0] = platform::BlueOf(c), p[1] = platform::GreenOf(c), p[2] = platform::RedOf(c);
    }
    // Merges into image_ in place, so several runs in one test build on each other.
    bool Run(RECT rect, int opacity) {
        return GetParam().call(merger_, image_.data(), surface_.data(), kW, kH, rect, opacity);
    }
    Rgb Read(const Bytes& bytes, std::uint32_t x, std::uint32_t y) const {
        return GetParam().read(bytes, kW, kH, x, y);
    }
    // Only the wanted colour is made grey. Callers may pass either a surface colour or a pixel
    // read from original_, since reducing a grey to grey again changes nothing.
    void ExpectNear(const Rgb& got, const Rgb& want, double tolerance, std::uint32_t x,
                    std::uint32_t y) const {
        const Rgb w = GetParam().grey ? GreyRgb(Grey(want)) : want;
        EXPECT_NEAR(got.r, w.r, tolerance) << "red at " << x << ", " << y;
        EXPECT_NEAR(got.g, w.g, tolerance) << "green at " << x << ", " << y;
        EXPECT_NEAR(got.b, w.b, tolerance) << "blue at " << x << ", " << y;
    }
    static Rgb RgbOf(COLORREF c) {
        return {double(platform::RedOf(c)), double(platform::GreenOf(c)),
                double(platform::BlueOf(c))};
    }
    // Whether the bytes of the left half (all key) are as they were.
    bool LeftHalfUnchanged() const {
        // Compares raw bytes because the readers skip some bits, such as bit 15 of BGR555 or the
        // fourth byte of BGRx.
        const std::size_t half = RowBytes(4, GetParam().bitsPerPixel);
        const std::size_t row = RowBytes(kW, GetParam().bitsPerPixel);
        // The row arithmetic does not fit planes: 24 bytes span three rows of one plane, so the
        // first 12 would include coloured pixels that are meant to change.
        if (std::string(GetParam().name) == "Planar24") return true;  // checked by colour
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::size_t i = 0; i < half; ++i) {
                if (image_[row * y + i] != original_[row * y + i]) return false;
            }
        }
        return true;
    }

    // Eight pixels take 24 bytes, already a multiple of 4, so these rows carry no padding. The
    // edge tests below use widths that do.
    static constexpr std::size_t kStride = (kW * 3 + 3) / 4 * 4;
    // One colour per row, so a merge that mixes up rows or turns the surface the wrong way is
    // seen. White and black test both ends of the range.
    static constexpr COLORREF kColours[kH] = {MakeColorRef(255, 255, 255),
                                              MakeColorRef(200, 30, 90), MakeColorRef(0, 0, 0),
                                              MakeColorRef(40, 160, 220)};
    CIppImageOverlay merger_;
    Bytes image_, original_, surface_;
};

TEST_P(MergeTest, OpacityHundredReplacesAndTheKeyLeavesPixelsAlone) {
    ASSERT_TRUE(Run(RECT{0, 0, kW, kH}, 100));
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const Rgb want = x < 4 ? Read(original_, x, y) : RgbOf(kColours[y]);
            // Untouched pixels must match almost exactly. A 16-bit step is only 0.004, below the
            // 0.01 allowed, so the byte comparison after the loops settles the matter.
            ExpectNear(Read(image_, x, y), want, x < 4 ? 0.01 : GetParam().tolerance, x, y);
        }
    }
    EXPECT_TRUE(LeftHalfUnchanged());
}

TEST_P(MergeTest, OpacityFiftyMeetsHalfway) {
    ASSERT_TRUE(Run(RECT{0, 0, kW, kH}, 50));
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 4; x < kW; ++x) {
            const Rgb before = Read(original_, x, y), colour = RgbOf(kColours[y]);
            // Grey layouts hold no colour to blend with, so the surface colour is reduced first
            // and the midpoint taken between two greys.
            const Rgb fore = GetParam().grey ? GreyRgb(Grey(colour)) : colour;
            // In BGR24 the pixel at 4, 0 starts as red 59, green 22, blue 241. Halfway to white
            // that is 157, 138.5 and 248, so rounding alone can miss the midpoint by a half.
            const Rgb half{(before.r + fore.r) / 2, (before.g + fore.g) / 2,
                           (before.b + fore.b) / 2};
            // YUV pixels blend in YUV, so they land near, not on, the RGB midpoint.
            const double tolerance = GetParam().tolerance * (GetParam().grey ? 1 : 3);
            const Rgb got = Read(image_, x, y);
            EXPECT_NEAR(got.r, half.r, tolerance) << x << ", " << y;
            EXPECT_NEAR(got.g, half.g, tolerance) << x << ", " << y;
            EXPECT_NEAR(got.b, half.b, tolerance) << x << ", " << y;
        }
    }
    EXPECT_TRUE(LeftHalfUnchanged());
}

TEST_P(MergeTest, OpacityZeroAndEmptyRectanglesChangeNothing) {
    // Covers zero and negative opacity, a right edge left of the left one, a rectangle with no
    // rows, and rectangles wholly right or left of the image. The extreme values would overflow if
    // a width were computed before clamping.
    for (const auto& [rect, opacity] : {std::pair{RECT{0, 0, kW, kH}, 0},
                                        {RECT{0, 0, kW, kH}, -40},
                                        {RECT{6, 0, 5, kH}, 100},
                                        {RECT{0, 3, kW, 3}, 100},
                                        {RECT{kW, 0, INT32_MAX, kH}, 100},
                                        {RECT{INT32_MIN, INT32_MIN, 0, kH}, 100}}) {
        // Having nothing to merge counts as success, unlike the refusals tested further down.
        EXPECT_TRUE(Run(rect, opacity));
        EXPECT_EQ(image_, original_) << rect.left << "," << rect.top << "," << rect.right << ","
                                     << rect.bottom << " at " << opacity;
    }
}

TEST_P(MergeTest, OnlyTheClampedRectangleIsMerged) {
    // Rows 2 and 3 of the image: the surface's two bottom rows in memory.
    ASSERT_TRUE(Run(RECT{INT32_MIN, 2, INT32_MAX, INT32_MAX}, 150));
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            // The rectangle clamps to columns 0..7 and rows 2..3, counted from the top of the
            // image, and the opacity of 150 has to act as 100. Key pixels inside the rectangle
            // still stay as they were.
            const bool merged = x >= 4 && y >= 2;
            ExpectNear(Read(image_, x, y), merged ? RgbOf(kColours[y]) : Read(original_, x, y),
                       merged ? GetParam().tolerance : 0.01, x, y);
        }
    }
}

TEST_P(MergeTest, RefusesMissingBuffersAndSizes) {
    const auto& call = GetParam().call;
    EXPECT_FALSE(call(merger_, nullptr, surface_.data(), kW, kH, RECT{0, 0, kW, kH}, 100));
    EXPECT_FALSE(call(merger_, image_.data(), nullptr, kW, kH, RECT{0, 0, kW, kH}, 100));
    EXPECT_FALSE(call(merger_, image_.data(), surface_.data(), 0, kH, RECT{0, 0, kW, kH}, 100));
    EXPECT_FALSE(call(merger_, image_.data(), surface_.data(), kW, 0, RECT{0, 0, kW, kH}, 100));
    // A refused call must also have written nothing, even where the image pointer was good.
    EXPECT_EQ(image_, original_);
}

// Each of the five tests above runs once for every entry of the table.
INSTANTIATE_TEST_SUITE_P(Layouts, MergeTest, testing::ValuesIn(kFormats),
                         testing_support::CaseName());

// An odd width leaves the last group of a row half held: merging its pixel writes only the
// row's bytes (the buffer ends there).
TEST(MergeEdges, PartialGroupsAtTheEndOfARowStayInsideIt) {
    constexpr std::uint32_t w = 5, h = 3;
    const std::size_t stride = (w * 3 + 3) / 4 * 4;
    // The value 0x80 in every byte is not the key, so each pixel is merged, the last of each row
    // included.
    Bytes surface(stride * h, 0x80);  // grey everywhere
    for (const MergeFormat& f : kFormats) {
        // The pixels are not read back, because a reader may look for the missing part of a group:
        // in UVY411 the last pixel's V would be byte 25 of a 24-byte image.
        Bytes image(RowBytes(w, f.bitsPerPixel) * h, 0x11);
        CIppImageOverlay merger;
        EXPECT_TRUE(f.call(merger, image.data(), surface.data(), w, h, RECT{0, 0, w, h}, 100))
            << f.name;
    }
}

// Three-byte pixels in any colour, some of them the key, merge byte for byte as the blend rule
// says, in the vector steps and in the pixels after them, for rectangles starting anywhere.
TEST(MergeEdges, ThreeBytePixelsFollowTheBlendRuleExactly) {
    // An odd width leaves pixels over after vector steps of any even size, and its 231 bytes per
    // row need one byte of padding in the surface.
    constexpr std::uint32_t w = 77, h = 3;
    const std::size_t stride = (w * 3 + 3) / 4 * 4;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(11);
    Bytes surface(stride * h), image(std::size_t{w} * 3 * h);
    for (auto& b : surface)
        b = static_cast<std::uint8_t>(random());
    for (auto& b : image)
        b = static_cast<std::uint8_t>(random());
    // Puts a key on every fifth pixel and shifts it from row to row: x 0, 5, 10 in row 0, then 2,
    // 7, 12 in row 1. Keys and colours thus mix within a vector step at varying positions.
    const auto isKey = [&](std::uint32_t x, std::uint32_t y) { return (x * 7 + y) % 5 == 0; };
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (!isKey(x, y)) continue;
            std::uint8_t* p = surface.data() + stride * (h - 1 - y) + 3 * x;
            p[0] = platform::BlueOf(kKey), p[1] = platform::GreenOf(kKey),
            p[2] = platform::RedOf(kKey);
        }
    }
    for (const bool rgb : {false, true}) {
        for (const int opacity : {100, 50, 31}) {
            for (const std::uint32_t left : {0u, 1u, 5u}) {
                SCOPED_TRACE((rgb ? "RGB24 at " : "BGR24 at ") + std::to_string(opacity) +
                             " from " + std::to_string(left));
                // Turns percent into a rounded weight out of 256: 100 gives 256, 50 gives 128 and
                // 31 gives 79. At 256 the old sample drops out and the surface byte is copied
                // exactly.
                const std::uint32_t weight = (static_cast<std::uint32_t>(opacity) * 256 + 50) / 100;
                Bytes want = image;
                for (std::uint32_t y = 0; y < h; ++y) {
                    for (std::uint32_t x = left; x < w; ++x) {
                        if (isKey(x, y)) continue;
                        // The surface is addressed by the image's own x, not by the distance from
                        // the rectangle's left edge.
                        const std::uint8_t* s = surface.data() + stride * (h - 1 - y) + 3 * x;
                        std::uint8_t* d = want.data() + (std::size_t{w} * y + x) * 3;
                        for (unsigned c = 0; c < 3; ++c) {
                            // The index c runs in the surface's order, blue first, so for RGB24 it
                            // is mirrored and blue goes to d[2].
                            std::uint8_t& sample = d[rgb ? 2 - c : c];
                            // Adding 128 before the shift rounds to nearest. With weight 79,
                            // surface 200 over 100 gives (15800 + 17700 + 128) >> 8 = 131. The sum
                            // is at most 65408, so the result fits a byte.
                            sample = static_cast<std::uint8_t>(
                                (s[c] * weight + sample * (256 - weight) + 128) >> 8);
                        }
                    }
                }
                Bytes got = image;
                CIppImageOverlay merger;
                const RECT rect{static_cast<std::int32_t>(left), 0, w, h};
                ASSERT_TRUE(
                    rgb ? merger.WriteOnRGB24(got.data(), surface.data(), w, h, rect, kKey, opacity)
                        : merger.WriteOnBGR24(got.data(), surface.data(), w, h, rect, kKey,
                                              opacity));
                // Comparing whole images also checks the key pixels and the columns left of the
                // rectangle.
                EXPECT_EQ(got, want);
            }
        }
    }
}

TEST(MergeEdges, SignificantBitsOutsideTheirRangeAreRefused) {
    // Large enough for the biggest case here, 4 x 2 pixels of 48 bits in 48 bytes, so only the bit
    // counts give a reason to refuse.
    Bytes image(64, 0), surface(64, 0);
    CIppImageOverlay m;
    const RECT all{0, 0, 4, 2};
    EXPECT_FALSE(m.WriteOnMono16(image.data(), surface.data(), 4, 2, 0, all, kKey, 100));
    EXPECT_FALSE(m.WriteOnMono16(image.data(), surface.data(), 4, 2, 17, all, kKey, 100));
    EXPECT_FALSE(m.WriteOnBGR48(image.data(), surface.data(), 4, 2, 0, all, kKey, 100));
    // Ten and twelve are each accepted sizes elsewhere, so it is their combination that must be
    // refused.
    EXPECT_FALSE(
        m.WriteOnMonoPixelPacked(image.data(), surface.data(), 4, 2, 10, 12, all, kKey, 100));
    EXPECT_FALSE(
        m.WriteOnMonoPixelPacked(image.data(), surface.data(), 4, 2, 17, 8, all, kKey, 100));
    // The parentheses matter: they make 64 zero bytes, where braces would make a list of two
    // values.
    EXPECT_EQ(image, Bytes(64, 0));
}

TEST(MergeEdges, FiveFiveFiveKeepsItsTopBit) {
    // The pixel is 0x8000, black with only bit 15 set, and the surface is one white pixel plus a
    // padding byte. White fills the lower 15 bits, so losing the top bit would leave 0x7FFF.
    Bytes image{0x00, 0x80}, surface{255, 255, 255, 0};
    CIppImageOverlay m;
    ASSERT_TRUE(m.WriteOnBGR555(image.data(), surface.data(), 1, 1, RECT{0, 0, 1, 1}, kKey, 100));
    EXPECT_EQ(Le16(image, 0), 0xFFFFu);
}

}  // namespace
