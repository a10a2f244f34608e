// The demosaicer's settings, output decision, argument checks and reduced-size output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "pixmorph/IppBayerConvertor.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/BayerImages.h"

namespace {

using testing_support::PrintTo;

using u32 = std::uint32_t;

// One image layout, used for what goes in, what is asked for and what is decided. The defaulted
// comparison covers all five fields, so a wrong width fails a case just as a wrong format does.
struct Info {
    eIMAGEFORMAT format;
    u32 width, height, bitDepth, realBitDepth;
    bool operator==(const Info&) const = default;
};

// Lets a failed EXPECT_EQ on two layouts print them readably, for example "640x480 24/8" after the
// format's value.
std::ostream& operator<<(std::ostream& os, const Info& i) {
    return os << i.format << " " << i.width << "x" << i.height << " " << i.bitDepth << "/"
              << i.realBitDepth;
}

// One row of the decision table. Where `accepted` is false, `decided` is left empty and not
// compared; the test then expects the caller's values to be unchanged.
struct DecideCase {
    const char* name;
    BAYER_ALG algorithm;
    int factor;
    Info input;
    Info wanted;  // width and height unused
    bool accepted;
    Info decided;
};

// The plain request for 24-bit BGR, used by rows whose point is the input or the factor and not
// the wanted output.
constexpr Info kAny{FORMAT_BGR, 0, 0, 24, 8};

// The request is a wish that the input can lower: 48-bit output is granted for 12 significant
// bits, but input with 8 gets 24-bit output even when stored in 16. Reduced sizes divide and drop
// the remainder, so factor 8 turns 1030x771 into 128x96, and a height of 7 into 0 rows, which is
// refused. Bilinear accepts a factor of 4 but keeps the full size.
const DecideCase kDecideCases[] = {
    {"Mono8ToBgr24",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO_BAYER, 640, 480, 8, 8},
     kAny,
     true,
     {FORMAT_BGR, 640, 480, 24, 8}},
    {"Mono8WantingBgr48GetsBgr24",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 640, 480, 8, 8},
     {FORMAT_BGR, 0, 0, 48, 8},
     true,
     {FORMAT_BGR, 640, 480, 24, 8}},
    {"Mono12ToBgr48",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 640, 480, 16, 12},
     {FORMAT_BGR, 0, 0, 48, 12},
     true,
     {FORMAT_BGR, 640, 480, 48, 12}},
    {"Mono12ToBgr24",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 640, 480, 16, 12},
     kAny,
     true,
     {FORMAT_BGR, 640, 480, 24, 8}},
    {"Mono16Real8WantingBgr48GetsBgr24",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 64, 48, 16, 8},
     {FORMAT_BGR, 0, 0, 48, 8},
     true,
     {FORMAT_BGR, 64, 48, 24, 8}},
    {"AnyDepthToBgrx",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 64, 48, 16, 12},
     {FORMAT_BGRX, 0, 0, 32, 8},
     true,
     {FORMAT_BGRX, 64, 48, 32, 8}},
    {"Factor2Halves",
     BAYER_ALG_GRADIENT_CORRECTED,
     2,
     {FORMAT_MONO_BAYER, 1024, 768, 8, 8},
     kAny,
     true,
     {FORMAT_BGR, 512, 384, 24, 8}},
    {"Factor8RoundsDown",
     BAYER_ALG_GRADIENT_CORRECTED,
     8,
     {FORMAT_MONO_BAYER, 1030, 771, 8, 8},
     kAny,
     true,
     {FORMAT_BGR, 128, 96, 24, 8}},
    {"FactorIgnoredByBilinear",
     BAYER_ALG_BILINEAR,
     4,
     {FORMAT_MONO_BAYER, 64, 48, 8, 8},
     kAny,
     true,
     {FORMAT_BGR, 64, 48, 24, 8}},
    {"FactorLeavesNothing",
     BAYER_ALG_GRADIENT_CORRECTED,
     8,
     {FORMAT_MONO_BAYER, 64, 7, 8, 8},
     kAny,
     false,
     {}},
    {"ColourSource", BAYER_ALG_GRADIENT_CORRECTED, 1, {FORMAT_BGR, 64, 48, 24, 8}, kAny, false, {}},
    {"PackedSource",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO_BAYER_LE, 64, 48, 16, 12},
     kAny,
     false,
     {}},
    {"TwelveBitStorage",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 64, 48, 12, 12},
     kAny,
     false,
     {}},
    {"RealAboveSixteen",
     BAYER_ALG_GRADIENT_CORRECTED,
     1,
     {FORMAT_MONO, 64, 48, 16, 17},
     kAny,
     false,
     {}},
    {"RealZero", BAYER_ALG_GRADIENT_CORRECTED, 1, {FORMAT_MONO, 64, 48, 16, 0}, kAny, false, {}},
    {"OneColumn", BAYER_ALG_GRADIENT_CORRECTED, 1, {FORMAT_MONO, 1, 48, 8, 8}, kAny, false, {}},
    {"OneRow", BAYER_ALG_GRADIENT_CORRECTED, 1, {FORMAT_MONO, 48, 1, 8, 8}, kAny, false, {}},
    {"Huge", BAYER_ALG_GRADIENT_CORRECTED, 1, {FORMAT_MONO, 1u << 21, 2, 8, 8}, kAny, false, {}},
};

class DecideOutput : public testing::TestWithParam<DecideCase> {};

// Checks the decision first, then feeds the decided layout straight back into RawConvert, so the
// two methods cannot drift apart on what they accept.
TEST_P(DecideOutput, DecidesAsDocumentedAndRawConvertAgrees) {
    const DecideCase& c = GetParam();
    CIppBayerConvertor convertor;
    ASSERT_TRUE(convertor.SetSampleFactor(c.factor));
    ASSERT_TRUE(convertor.SetBayerAlg(c.algorithm));
    // Width and height start at 1, a size no accepted row decides, so a decision that leaves them
    // unset shows up in the comparison.
    Info out{c.wanted.format, 1, 1, c.wanted.bitDepth, c.wanted.realBitDepth};
    const Info before = out;
    const Info& in = c.input;
    ASSERT_EQ(convertor.DecideOutputImageFormat(in.format, in.width, in.height, in.bitDepth,
                                                in.realBitDepth, out.format, out.width, out.height,
                                                out.bitDepth, out.realBitDepth),
              c.accepted);
    // A refusal must leave all five in-out arguments as they were, not half updated.
    EXPECT_EQ(out, c.accepted ? c.decided : before);
    // Refused rows end here because there is no layout to convert to. The size bound keeps buffers
    // small; the largest accepted row, 1030x771 or 794130 pixels, is still under it and gets
    // converted.
    if (!c.accepted || in.width * in.height > 1024 * 1024) return;

    // RawConvert writes exactly the decided layout and nothing past it.
    const std::size_t inBytes = std::size_t{in.width} * in.height * in.bitDepth / 8;
    const std::size_t outBytes = std::size_t{out.width} * out.height * out.bitDepth / 8;
    // Both buffers are made of 16-bit words because 16-bit samples must be aligned. The extra 8
    // output words form a guard: 128x96 at 24 bits takes 36864 bytes, followed by 16 bytes that
    // must keep the filler.
    std::vector<std::uint16_t> input(inBytes / 2 + 1, 0x0101), output(outBytes / 2 + 8, 0xA5A5);
    auto* outPixels = reinterpret_cast<std::uint8_t*>(output.data());
    ASSERT_TRUE(convertor.RawConvert(reinterpret_cast<const std::uint8_t*>(input.data()), in.format,
                                     in.width, in.height, in.bitDepth, in.realBitDepth, out.format,
                                     out.width, out.height, out.bitDepth, out.realBitDepth,
                                     outPixels));
    // Counts in bytes, not words, so the guard check starts right after the last pixel byte. Both
    // halves of a filler word are 0xA5, which makes byte order irrelevant.
    for (std::size_t i = outBytes; i < output.size() * 2; ++i)
        ASSERT_EQ(outPixels[i], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecideOutput, testing::ValuesIn(kDecideCases),
                         testing_support::CaseName());

// Starts from one call that works and changes it a little at a time, so each refusal can be traced
// to the argument that differs.
TEST(BayerConvertor, RawConvertRefusesOtherLayoutsAndBadBuffers) {
    CIppBayerConvertor convertor;
    std::vector<std::uint16_t> input(64 * 48), output(64 * 48 * 3 + 8, 0xA5A5);
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    auto* out = reinterpret_cast<std::uint8_t*>(output.data());
    // Fixes the input as 64x48 with 12 significant bits in 16, and leaves open the buffers and the
    // output layout.
    const auto convert = [&](const std::uint8_t* src, u32 w, u32 h, eIMAGEFORMAT outFormat,
                             u32 outDepth, u32 outReal, std::uint8_t* dst) {
        return convertor.RawConvert(src, FORMAT_MONO, 64, 48, 16, 12, outFormat, w, h, outDepth,
                                    outReal, dst);
    };
    // Without this success the refusals below would prove little, since they could all come from
    // the shared input arguments.
    ASSERT_TRUE(convert(in, 64, 48, FORMAT_BGR, 48, 12, out));
    // The successful call has overwritten the buffer, so the filler is restored before the
    // refusals are tried.
    output.assign(output.size(), 0xA5A5);
    EXPECT_FALSE(convert(in, 64, 48, FORMAT_BGR, 48, 10, out));  // not what is decided
    EXPECT_FALSE(convert(in, 32, 24, FORMAT_BGR, 48, 12, out));
    // 24-bit output with 8 significant bits is a valid choice for this input in BGR, so it is the
    // RGB order that is refused here.
    EXPECT_FALSE(convert(in, 64, 48, FORMAT_RGB, 24, 8, out));
    EXPECT_FALSE(convert(nullptr, 64, 48, FORMAT_BGR, 48, 12, out));
    EXPECT_FALSE(convert(in, 64, 48, FORMAT_BGR, 48, 12, nullptr));
    EXPECT_FALSE(convert(in + 1, 64, 48, FORMAT_BGR, 48, 12, out));  // misaligned 16-bit input
    // 48-bit output is written as 16-bit samples, so the destination needs the same 2-byte
    // alignment as the source.
    EXPECT_FALSE(convert(in, 64, 48, FORMAT_BGR, 48, 12, out + 1));
    // One pass at the end covers all the refused calls: had one of them written before refusing,
    // the filler would be gone.
    for (std::uint16_t v : output)
        ASSERT_EQ(v, 0xA5A5);
}

TEST(BayerConvertor, SettingsOutsideTheirRangeAreRefusedAndKept) {
    CIppBayerConvertor convertor;
    EXPECT_EQ(convertor.GetBayerAlg(), BAYER_ALG_GRADIENT_CORRECTED);
    EXPECT_EQ(convertor.GetSampleFactor(), 1);
    EXPECT_TRUE(convertor.IsSupport16bit());

    // Moves away from the default first. Otherwise a refused call that reset the setting to its
    // default would look the same as one that kept it.
    ASSERT_TRUE(convertor.SetBayerAlg(BAYER_ALG_BILINEAR));
    EXPECT_FALSE(convertor.SetBayerAlg(static_cast<BAYER_ALG>(2)));
    EXPECT_FALSE(convertor.SetBayerAlg(static_cast<BAYER_ALG>(-1)));
    EXPECT_EQ(convertor.GetBayerAlg(), BAYER_ALG_BILINEAR);

    ASSERT_TRUE(convertor.SetSampleFactor(4));
    // Covers zero, a value between accepted factors, the next power of two above 8, and a negative
    // one. The factor stays at 4, which again differs from the default of 1.
    for (int refused : {0, 3, 16, -2})
        EXPECT_FALSE(convertor.SetSampleFactor(refused));
    EXPECT_EQ(convertor.GetSampleFactor(), 4);
}

// The pattern decides which sample is red: a pattern refused leaves the last good one at work.
TEST(BayerConvertor, PatternOutsideZeroToThreeIsRefusedAndKept) {
    // Red samples at the sites of pattern 2 (BG-GR), everything else dark.
    const bayer_test::ColourImage image = bayer_test::FlatImage(8, 8, 240, 20, 10);
    // One byte per sample, so the raw data needs no alignment and can be passed on directly.
    const std::vector<std::uint8_t> raw = bayer_test::Mosaic(image, 2, 1);
    CIppBayerConvertor convertor;
    ASSERT_TRUE(convertor.SetBayerPattern(BAYER_BGGR));
    for (int refused : {4, -1, 1000, INT32_MIN}) {
        EXPECT_FALSE(convertor.SetBayerPattern(static_cast<BAYERPATTERN>(refused)));
    }
    std::vector<std::uint8_t> out(8 * 8 * 3);
    ASSERT_TRUE(convertor.RawConvert(raw.data(), FORMAT_MONO_BAYER, 8, 8, 8, 8, FORMAT_BGR, 8, 8,
                                     24, 8, out.data()));
    // An exact match is possible because the image is flat. Red 240 and blue 10 are far apart, so
    // working with another pattern would put samples in the wrong channels and show at once.
    EXPECT_EQ(bayer_test::MaxDifference(image, {out.data(), 3, 1}, 0), 0);
}

// Each output pixel of a reduced frame is the mean of each colour over its block.
TEST(BayerConvertor, SampleFactorGivesBlockMeans) {
    for (int factor : {2, 4, 8}) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            // The reduced sizes are 17x9, 8x4 and 4x2 for factors 2, 4 and 8.
            const u32 w = 35, h = 19;  // leftover columns and rows are dropped
            const bayer_test::ColourImage image = bayer_test::DetailedImage(w, h, 12);
            const std::vector<std::uint8_t> raw = bayer_test::Mosaic(image, pattern, 2);
            // The mosaic comes as bytes but holds 16-bit samples, so it is copied into 16-bit
            // storage to meet the convertor's alignment rule.
            std::vector<std::uint16_t> input(raw.size() / 2);
            std::memcpy(input.data(), raw.data(), raw.size());
            CIppBayerConvertor convertor;
            ASSERT_TRUE(convertor.SetBayerPattern(static_cast<BAYERPATTERN>(pattern)));
            ASSERT_TRUE(convertor.SetSampleFactor(factor));
            const u32 ow = w / factor, oh = h / factor;
            std::vector<std::uint16_t> out(std::size_t{ow} * oh * 3);
            ASSERT_TRUE(convertor.RawConvert(reinterpret_cast<const std::uint8_t*>(input.data()),
                                             FORMAT_MONO, w, h, 16, 12, FORMAT_BGR, ow, oh, 48, 12,
                                             reinterpret_cast<std::uint8_t*>(out.data())));
            // The pattern's name doubles as its 2x2 cell, read row by row: the sample at odd y and
            // even x has the colour at index 2.
            const char* cell = bayer_test::kPatternNames[pattern];
            for (u32 oy = 0; oy < oh; ++oy) {
                for (u32 ox = 0; ox < ow; ++ox) {
                    for (const char colour : {'B', 'G', 'R'}) {
                        // Every factor is even, so each block holds whole 2x2 cells and the count
                        // is never zero. Factor 2 gives one blue, two green and one red sample;
                        // factor 8 gives 16, 32 and 16.
                        std::uint32_t sum = 0, count = 0;
                        for (u32 y = oy * factor; y < (oy + 1) * factor; ++y) {
                            for (u32 x = ox * factor; x < (ox + 1) * factor; ++x) {
                                if (cell[(y % 2) * 2 + x % 2] != colour) continue;
                                sum += image.Channel(colour, std::size_t{y} * w + x);
                                ++count;
                            }
                        }
                        // Output channels are stored in B, G, R order.
                        const unsigned channel = colour == 'B' ? 0 : colour == 'G' ? 1 : 2;
                        // Adding half the count rounds the mean to nearest, with halves going up:
                        // greens of 100 and 101 give (201 + 1) / 2 = 101, where plain division
                        // would give 100.
                        ASSERT_EQ(out[(std::size_t{oy} * ow + ox) * 3 + channel],
                                  (sum + count / 2) / count)
                            << factor << " " << pattern << " at " << ox << "," << oy;
                    }
                }
            }
        }
    }
}

// Listed rows come out as the whole frame's conversion gives them, on frames large enough to
// be split over the pool's threads; the rows not listed are left alone.
TEST(BayerConvertor, ListedRowsAreWrittenAsTheWholeFrameGivesThem) {
    struct Case {
        BAYER_ALG algorithm;
        int factor;
        u32 bitDepth, outBitDepth;
    };
    const Case cases[] = {{BAYER_ALG_GRADIENT_CORRECTED, 1, 8, 24},
                          {BAYER_ALG_GRADIENT_CORRECTED, 1, 16, 48},
                          {BAYER_ALG_BILINEAR, 1, 16, 24},
                          {BAYER_ALG_GRADIENT_CORRECTED, 2, 8, 24}};
    const u32 w = 1030, h = 301;
    // One buffer of 12-bit samples serves all the cases. The 8-bit ones read its first half as
    // plain bytes, which is fine because each case is compared with its own whole-frame result and
    // not with the scene.
    const std::vector<std::uint8_t> raw =
        bayer_test::Mosaic(bayer_test::DetailedImage(w, h, 12), 1, 2);
    std::vector<std::uint16_t> input(raw.size() / 2);
    std::memcpy(input.data(), raw.data(), raw.size());
    for (const Case& c : cases) {
        CIppBayerConvertor convertor;
        ASSERT_TRUE(convertor.SetBayerAlg(c.algorithm));
        ASSERT_TRUE(convertor.SetSampleFactor(c.factor));
        const u32 ow = w / c.factor, oh = h / c.factor;
        const u32 real = c.bitDepth == 8 ? 8 : 12;
        const u32 outReal = c.outBitDepth == 48 ? 12 : 8;
        const std::size_t rowBytes = std::size_t{ow} * c.outBitDepth / 8;
        // The byte count is even in all four cases, so halving it loses nothing: factor 2 gives
        // rows of 1545 bytes, but 150 of them.
        std::vector<std::uint16_t> whole(rowBytes * oh / 2), listed(whole.size(), 0xA5A5);
        // An empty row list stands for the whole frame, which is how the reference result is made.
        const auto convert = [&](std::vector<std::uint16_t>& out, std::span<const u32> rows) {
            return convertor.RawConvert(reinterpret_cast<const std::uint8_t*>(input.data()),
                                        FORMAT_MONO_BAYER, w, h, c.bitDepth, real, FORMAT_BGR, ow,
                                        oh, c.outBitDepth, outReal,
                                        reinterpret_cast<std::uint8_t*>(out.data()), rows);
        };
        ASSERT_TRUE(convert(whole, {}));
        // Mixes runs of neighbours, a lone row, the middle and both frame edges, where the kernels
        // run out of neighbouring rows. The indices count output rows, so they depend on the
        // reduced height, and they must be strictly ascending.
        const std::vector<u32> rows = {0, 1, 4, 5, 6, 9, oh / 2, oh - 2, oh - 1};
        ASSERT_TRUE(convert(listed, rows));
        const auto* wholeBytes = reinterpret_cast<const std::uint8_t*>(whole.data());
        const auto* listedBytes = reinterpret_cast<const std::uint8_t*>(listed.data());
        for (u32 y = 0; y < oh; ++y) {
            const bool written = std::find(rows.begin(), rows.end(), y) != rows.end();
            const std::uint8_t* row = listedBytes + y * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // Rows that were not listed must still hold the filler in every byte, so a thread
                // that strays into a neighbouring row is caught.
                ASSERT_EQ(row[i], written ? wholeBytes[y * rowBytes + i] : 0xA5)
                    << c.algorithm << " " << c.factor << " " << c.bitDepth << " row " << y;
            }
        }
        // A repeated row, a descending pair and an index one past the last row are each refused.
        for (const std::vector<u32>& refused : {std::vector<u32>{3, 3}, {4, 2}, {0, oh}}) {
            EXPECT_FALSE(convert(listed, refused));
        }
    }
}

}  // namespace
