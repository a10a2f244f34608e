// Demosaicing of synthetic mosaics: each known colour image is mosaicked with one of the four
// patterns, demosaiced with the same pattern and compared with itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixmorph/IppBayerConvertor.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/BayerImages.h"

namespace {

using testing_support::PrintTo;

using bayer_test::BgrResult;
using bayer_test::ColourImage;

struct Output {
    eIMAGEFORMAT format;
    std::uint32_t bitDepth;
    unsigned stride;
};

constexpr Output kBgr24{FORMAT_BGR, 24, 3};
constexpr Output kBgrx{FORMAT_BGRX, 32, 4};
constexpr Output kBgr48{FORMAT_BGR, 48, 3};

// Demosaics `image` mosaicked with `pattern`; `bits` 8 gives 8-bit samples, more 16-bit ones.
// The result holds the decided output's bytes (empty when the convertor refused).
struct Demosaiced {
    std::vector<std::uint16_t> storage;  // 2-byte aligned
    BgrResult result{nullptr, 0, 0};
    std::uint32_t width = 0, height = 0;
};

Demosaiced DemosaicMosaic(CIppBayerConvertor& convertor, const ColourImage& image, int pattern,
                          unsigned bits, const Output& wanted) {
    const unsigned sampleBytes = bits > 8 ? 2 : 1;
    const std::vector<std::uint8_t> rawBytes = bayer_test::Mosaic(image, pattern, sampleBytes);
    std::vector<std::uint16_t> raw((rawBytes.size() + 1) / 2);
    std::memcpy(raw.data(), rawBytes.data(), rawBytes.size());
    Demosaiced out;
    EXPECT_TRUE(convertor.SetBayerPattern(static_cast<BAYERPATTERN>(pattern)));
    eIMAGEFORMAT format = wanted.format;
    std::uint32_t depth = wanted.bitDepth, real = 8;
    const std::uint32_t inDepth = 8 * sampleBytes;
    if (!convertor.DecideOutputImageFormat(FORMAT_MONO_BAYER, image.width, image.height, inDepth,
                                           bits, format, out.width, out.height, depth, real)) {
        ADD_FAILURE() << "refused";
        return out;
    }
    EXPECT_EQ(depth, wanted.bitDepth);
    out.storage.resize(std::size_t{out.width} * out.height * depth / 16 + 1);
    auto* pixels = reinterpret_cast<std::uint8_t*>(out.storage.data());
    EXPECT_TRUE(convertor.RawConvert(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                     FORMAT_MONO_BAYER, image.width, image.height, inDepth, bits,
                                     format, out.width, out.height, depth, real, pixels));
    out.result = {pixels, wanted.stride, depth == 48 ? 2u : 1u};
    return out;
}

struct FlatCase {
    const char* name;
    unsigned bits;
    Output output;
    unsigned scaleShift;  // of the reference to the output's range
};

const FlatCase kFlatCases[] = {
    {"Bits8ToBgr24", 8, kBgr24, 0},   {"Bits8ToBgrx", 8, kBgrx, 0},
    {"Bits12ToBgr48", 12, kBgr48, 0}, {"Bits12ToBgr24", 12, kBgr24, 4},
    {"Bits16ToBgr48", 16, kBgr48, 0}, {"Bits10ToBgrx", 10, kBgrx, 2},
};

class FlatColour : public testing::TestWithParam<std::tuple<int, BAYER_ALG, FlatCase>> {};

// A flat area has no gradient to correct: every pixel, borders included, comes back exactly.
// Odd sizes put the last column and row on either kind of site.
TEST_P(FlatColour, ComesBackExactlyForEveryPattern) {
    const auto [pattern, algorithm, c] = GetParam();
    const std::uint16_t top = static_cast<std::uint16_t>((1u << c.bits) - 1);
    CIppBayerConvertor convertor;
    ASSERT_TRUE(convertor.SetBayerAlg(algorithm));
    for (auto [w, h] : {std::pair{16u, 10u}, {7u, 5u}, {2u, 2u}, {3u, 9u}, {69u, 6u}}) {
        const ColourImage image = bayer_test::FlatImage(w, h, top, top / 3, top / 7);
        const Demosaiced out = DemosaicMosaic(convertor, image, pattern, c.bits, c.output);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        EXPECT_EQ(bayer_test::MaxDifference(image, out.result, c.scaleShift), 0) << w << " x " << h;
        if (c.output.stride == 4) {
            EXPECT_EQ(out.result.Sample(w * h - 1, 3), 0xFF);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllPatterns, FlatColour,
    testing::Combine(testing::Values(0, 1, 2, 3),
                     testing::Values(BAYER_ALG_GRADIENT_CORRECTED, BAYER_ALG_BILINEAR),
                     testing::ValuesIn(kFlatCases)),
    [](const auto& info) {
        return std::string(bayer_test::kPatternNames[std::get<0>(info.param)]) +
               (std::get<1>(info.param) == BAYER_ALG_BILINEAR ? "_Bilinear_" : "_Gradient_") +
               std::get<2>(info.param).name;
    });

class DetailedImage : public testing::TestWithParam<int> {};

// Both kernels reproduce a linear ramp away from the borders; with rings and hard edges the
// gradient-corrected kernel is clearly closer to the source than bilinear interpolation.
TEST_P(DetailedImage, GradientCorrectionBeatsBilinear) {
    const int pattern = GetParam();
    const ColourImage ramp = [] {
        ColourImage image(40, 30);
        for (std::uint32_t i = 0; i < 40 * 30; ++i) {
            const std::uint32_t x = i % 40, y = i / 40;
            image.red[i] = static_cast<std::uint16_t>(4 * x + 2 * y);
            image.green[i] = static_cast<std::uint16_t>(200 - 3 * x + y);
            image.blue[i] = static_cast<std::uint16_t>(20 + 5 * y);
        }
        return image;
    }();
    const ColourImage detailed = bayer_test::DetailedImage(96, 80, 8);
    double psnr[2];
    for (BAYER_ALG algorithm : {BAYER_ALG_GRADIENT_CORRECTED, BAYER_ALG_BILINEAR}) {
        CIppBayerConvertor convertor;
        ASSERT_TRUE(convertor.SetBayerAlg(algorithm));
        const Demosaiced flat = DemosaicMosaic(convertor, ramp, pattern, 8, kBgr24);
        EXPECT_LE(bayer_test::MaxDifference(ramp, flat.result, 0, 2), 1) << algorithm;
        const Demosaiced out = DemosaicMosaic(convertor, detailed, pattern, 8, kBgr24);
        psnr[algorithm] = bayer_test::Psnr(detailed, out.result);
    }
    EXPECT_GT(psnr[BAYER_ALG_GRADIENT_CORRECTED], psnr[BAYER_ALG_BILINEAR] + 2.0);
    EXPECT_GT(psnr[BAYER_ALG_BILINEAR], 20.0);
}

// 16-bit output keeps the significant bits; 8-bit output from 12 bits is, within rounding,
// the top 8 of them.
TEST_P(DetailedImage, SixteenBitDetailMatchesEightBitAtReducedRange) {
    const int pattern = GetParam();
    const ColourImage image = bayer_test::DetailedImage(48, 36, 12);
    CIppBayerConvertor convertor;
    const Demosaiced deep = DemosaicMosaic(convertor, image, pattern, 12, kBgr48);
    const Demosaiced shallow = DemosaicMosaic(convertor, image, pattern, 12, kBgr24);
    for (std::size_t i = 0; i < 48 * 36; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            ASSERT_LE(deep.result.Sample(i, c), 4095);
            ASSERT_NEAR(shallow.result.Sample(i, c), deep.result.Sample(i, c) >> 4, 1) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, DetailedImage, testing::Values(0, 1, 2, 3),
                         [](const auto& info) {
                             return std::string(bayer_test::kPatternNames[info.param]);
                         });

// Samples above the significant range are taken as the maximum, never wrapped.
TEST(Demosaic, OutOfRangeSamplesSaturate) {
    const ColourImage image = bayer_test::FlatImage(8, 8, 0xFFFF, 0xFFFF, 0xFFFF);
    CIppBayerConvertor convertor;
    const Demosaiced out = DemosaicMosaic(convertor, image, 0, 12, kBgr48);
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(out.result.Sample(i, 1), 4095);
}

// Wide frames are worked on in vertical strips: a pixel away from the frame's left and right
// edges must not depend on where a strip ends, so it comes out as it does from a narrow crop of
// the same scene (whose own crop edges differ only within two pixels of them).
TEST(Demosaic, WideFramesMatchNarrowCropsAcrossTheirColumns) {
    const ColourImage wide = bayer_test::DetailedImage(4100, 12, 12);
    constexpr std::uint32_t kCropWidth = 400;
    for (const Output& output : {kBgr24, kBgr48}) {
        CIppBayerConvertor convertor;
        const Demosaiced whole = DemosaicMosaic(convertor, wide, 1, 12, output);
        for (const std::uint32_t left : {1800u, 3700u}) {  // across 2048, and the frame's edge
            ColourImage crop(kCropWidth, wide.height);
            for (std::uint32_t y = 0; y < wide.height; ++y) {
                for (std::uint32_t x = 0; x < kCropWidth; ++x) {
                    const std::size_t from = std::size_t{y} * wide.width + left + x;
                    const std::size_t to = std::size_t{y} * kCropWidth + x;
                    crop.red[to] = wide.red[from];
                    crop.green[to] = wide.green[from];
                    crop.blue[to] = wide.blue[from];
                }
            }
            const Demosaiced part = DemosaicMosaic(convertor, crop, 1, 12, output);
            const std::uint32_t last =
                left + kCropWidth == wide.width ? kCropWidth : kCropWidth - 2;
            for (std::uint32_t y = 0; y < wide.height; ++y) {
                for (std::uint32_t x = 2; x < last; ++x) {
                    for (unsigned c = 0; c < 3; ++c) {
                        ASSERT_EQ(part.result.Sample(std::size_t{y} * kCropWidth + x, c),
                                  whole.result.Sample(std::size_t{y} * wide.width + left + x, c))
                            << "column " << left + x << " row " << y << " bits " << output.bitDepth;
                    }
                }
            }
        }
    }
}

}  // namespace
