// Large frames are worked on in row bands on the shared thread pool: every result must equal
// the one thread's, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pixmorph/IppBayerConvertor.h"
#include "pixmorph/IppColorMatrixCorrection.h"
#include "pixmorph/IppImageConverter.h"
#include "platform/ThreadPool.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/BayerImages.h"

namespace {

using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// Odd sizes, so that bands end on both row parities; large enough to be split.
constexpr std::uint32_t kWidth = 643;
constexpr std::uint32_t kHeight = 487;

// The result of `work` with the pool limited to one thread, then with all of its threads.
std::pair<Bytes, Bytes> OneThreadAndAll(const std::function<Bytes()>& work) {
    // The limit is set outside `work`, so both runs execute the same code. Setting it to 0 before
    // the second run also means that later tests do not inherit the single thread.
    platform::SetPixelThreadLimit(1);
    Bytes single = work();
    platform::SetPixelThreadLimit(0);
    return {std::move(single), work()};
}

struct DemosaicCase {
    const char* name;
    BAYER_ALG algorithm;
    int factor;
    unsigned bits;  // significant bits of the samples; above 8 they are 16-bit
    eIMAGEFORMAT wantedFormat;
    std::uint32_t wantedDepth;
};

class RowBandsDemosaic : public testing::TestWithParam<DemosaicCase> {};

TEST_P(RowBandsDemosaic, EqualsOneThread) {
    const DemosaicCase& c = GetParam();
    const unsigned sampleBytes = c.bits > 8 ? 2 : 1;
    const Bytes raw =
        bayer_test::Mosaic(bayer_test::DetailedImage(kWidth, kHeight, c.bits), 1, sampleBytes);
    CIppBayerConvertor convertor;
    ASSERT_TRUE(convertor.SetBayerAlg(c.algorithm));
    ASSERT_TRUE(convertor.SetBayerPattern(BAYER_GRBG));
    ASSERT_TRUE(convertor.SetSampleFactor(c.factor));
    eIMAGEFORMAT format = c.wantedFormat;
    // Width and height start at 0 and are filled in by the call below. The buffer and the
    // conversion use the format, size and depth as that call leaves them, which is what lets the
    // binned cases share this test.
    std::uint32_t width = 0, height = 0, depth = c.wantedDepth, real = 0;
    ASSERT_TRUE(convertor.DecideOutputImageFormat(FORMAT_MONO_BAYER, kWidth, kHeight,
                                                  8 * sampleBytes, c.bits, format, width, height,
                                                  depth, real));
    const auto [single, all] = OneThreadAndAll([&] {
        // 16-bit elements keep the buffer aligned for deep samples, and the extra one makes up for
        // the truncated division: 313141 pixels of 24 bits need 939423 bytes, and 469711 + 1
        // elements hold 939424. Elements start at zero, so bytes left unwritten match in both
        // runs.
        std::vector<std::uint16_t> out(std::size_t{width} * height * depth / 16 + 1);
        // EXPECT is needed here because ASSERT cannot be used in a lambda that returns a value.
        EXPECT_TRUE(convertor.RawConvert(raw.data(), FORMAT_MONO_BAYER, kWidth, kHeight,
                                         8 * sampleBytes, c.bits, format, width, height, depth,
                                         real, reinterpret_cast<std::uint8_t*>(out.data())));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
        // Copies the frame's own bytes and leaves out the spare one at the end.
        return Bytes(bytes, bytes + std::size_t{width} * height * depth / 8);
    });
    EXPECT_TRUE(single == all);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RowBandsDemosaic,
    testing::Values(
        DemosaicCase{"gradient_8bit_bgr24", BAYER_ALG_GRADIENT_CORRECTED, 1, 8, FORMAT_BGR, 24},
        DemosaicCase{"gradient_12bit_bgrx", BAYER_ALG_GRADIENT_CORRECTED, 1, 12, FORMAT_BGRX, 32},
        DemosaicCase{"gradient_12bit_bgr48", BAYER_ALG_GRADIENT_CORRECTED, 1, 12, FORMAT_BGR, 48},
        DemosaicCase{"bilinear_8bit_bgrx", BAYER_ALG_BILINEAR, 1, 8, FORMAT_BGRX, 32},
        DemosaicCase{"binned_by_2_8bit", BAYER_ALG_GRADIENT_CORRECTED, 2, 8, FORMAT_BGR, 24},
        DemosaicCase{"binned_by_4_12bit_bgr48", BAYER_ALG_GRADIENT_CORRECTED, 4, 12, FORMAT_BGR,
                     48}),
    testing_support::CaseName());

// A grey ramp with a different value at every pixel of a row band's edge.
Bytes Ramp(std::size_t bytes) {
    Bytes data(bytes);
    // Neighbouring bytes differ by 7, or by 8 where i / 997 steps up, modulo 256. The extra term
    // keeps the pattern from simply repeating every 256 bytes: byte 996 is 60 and byte 997 is 68.
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 997);
    return data;
}

TEST(RowBandsConverter, EqualsOneThreadWithFlipAndColourMap) {
    CIppImageConverter converter;
    const double slope[3] = {1.2, 0.9, 1.0}, offset[3] = {0.05, 0, -0.02}, power[3] = {1, 1.1, 0.8};
    ASSERT_TRUE(converter.SetASCColorMapParam(slope, offset, power));
    const Bytes bgr = Ramp(std::size_t{kWidth} * kHeight * 3);
    const Bytes mono16 = Ramp(std::size_t{kWidth} * kHeight * 2);
    using Conversion = std::function<bool(Bytes&, bool)>;
    const struct {
        const char* name;
        std::size_t outBytesPerPixel;
        Conversion convert;
    } conversions[] = {
        {"BGR24ToBGRx", 4,
         [&](Bytes& out, bool flip) {
             return converter.BGR24ToBGRx(kWidth, kHeight, bgr.data(), out.data(), flip);
         }},
        {"Mono16ToBGR", 3,
         [&](Bytes& out, bool flip) {
             // The ramp fills all 16 bits, so samples beyond the 12-bit maximum are converted as
             // well: bytes 14 and 21 form 5390, above 4095.
             return converter.Mono16ToBGR(kWidth, kHeight, 12, mono16.data(), out.data(), flip);
         }},
    };
    for (const auto& conversion : conversions) {
        for (const bool flip : {false, true}) {
            for (const bool mapped : {false, true}) {
                // The converter is shared by all combinations and keeps this setting, so it is set
                // before the pair of runs and stays the same for both.
                converter.SetASCColorMap(mapped);
                const auto [single, all] = OneThreadAndAll([&] {
                    Bytes out(std::size_t{kWidth} * kHeight * conversion.outBytesPerPixel);
                    EXPECT_TRUE(conversion.convert(out, flip));
                    return out;
                });
                EXPECT_TRUE(single == all)
                    << conversion.name << " flip " << flip << " mapped " << mapped;
            }
        }
    }
}

TEST(RowBandsColourMatrix, EqualsOneThreadInPlace) {
    CIppColorMatrixCorrection correction;
    correction.SetCorrectMatrix(1.3, -0.2, -0.1, 4, -0.15, 1.25, -0.1, -3, -0.05, -0.3, 1.35, 1);
    const Bytes bgr = Ramp(std::size_t{kWidth} * kHeight * 3);
    const auto [single, all] = OneThreadAndAll([&] {
        // Each run needs a fresh copy, because the correction overwrites its source; otherwise the
        // second run would correct corrected pixels.
        Bytes pixels = bgr;
        EXPECT_TRUE(correction.BGR24ColorCorrection(pixels.data(), kWidth, kHeight, pixels.data()));
        return pixels;
    });
    EXPECT_TRUE(single == all);
    // Two runs that left the pixels alone would also be equal, so the result has to differ from
    // the input.
    EXPECT_TRUE(single != bgr);
}

}  // namespace
