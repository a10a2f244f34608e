// Frames large enough to be written past the caches must give the pixels of the ordinary
// writes: a large mosaic's rows equal those of a small frame of its top rows (the kernels see
// two rows either side), and a large BGR frame's BGRx rows equal a plain copy of each pixel with
// 0xFF beside it. Odd widths put rows off 16-byte boundaries and leave a tail after the last
// whole group of pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixmorph/IppBayerConvertor.h"
#include "pixmorph/IppImageConverter.h"
#include "pixmorph/detail/StreamedStores.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/BayerImages.h"

namespace {

using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

struct StreamedCase {
    const char* name;
    std::uint32_t width;
    BAYER_ALG algorithm;
    eIMAGEFORMAT format;
    std::uint32_t depth;
};

// Output bytes of a `width` x `height` frame at `depth` bits a pixel.
std::uint64_t OutputBytes(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    return std::uint64_t{width} * height * depth / 8;
}

// The first row count whose output reaches the streamed size.
std::uint32_t StreamedHeight(std::uint32_t width, std::uint32_t depth) {
    return static_cast<std::uint32_t>(pixmorph::detail::kStreamedOutputBytes /
                                      OutputBytes(width, 1, depth)) +
           1;
}

Bytes Demosaic(const StreamedCase& c, const Bytes& raw, std::uint32_t height) {
    CIppBayerConvertor convertor;
    EXPECT_TRUE(convertor.SetBayerAlg(c.algorithm));
    EXPECT_TRUE(convertor.SetBayerPattern(BAYER_RGGB));
    eIMAGEFORMAT format = c.format;
    std::uint32_t w = 0, h = 0, depth = c.depth, real = 0;
    EXPECT_TRUE(convertor.DecideOutputImageFormat(FORMAT_MONO_BAYER, c.width, height, 8, 8, format,
                                                  w, h, depth, real));
    Bytes out(OutputBytes(w, h, depth));
    EXPECT_TRUE(convertor.RawConvert(raw.data(), FORMAT_MONO_BAYER, c.width, height, 8, 8, format,
                                     w, h, depth, real, out.data()));
    return out;
}

class StreamedDemosaic : public testing::TestWithParam<StreamedCase> {};

TEST_P(StreamedDemosaic, RowsEqualThoseOfASmallFrame) {
    const StreamedCase& c = GetParam();
    const std::uint32_t height = StreamedHeight(c.width, c.depth);
    const Bytes raw = bayer_test::Mosaic(bayer_test::DetailedImage(c.width, height, 8), 3, 1);
    constexpr std::uint32_t kSmallHeight = 64;
    ASSERT_LT(OutputBytes(c.width, kSmallHeight, c.depth), pixmorph::detail::kStreamedOutputBytes);
    const Bytes large = Demosaic(c, raw, height);
    const Bytes small = Demosaic(c, raw, kSmallHeight);
    // Rows two or more from the small frame's bottom edge see the same samples in both.
    const std::size_t compared = OutputBytes(c.width, kSmallHeight - 2, c.depth);
    EXPECT_EQ(0, std::memcmp(large.data(), small.data(), compared));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StreamedDemosaic,
    testing::Values(
        StreamedCase{"gradient_bgr24_aligned", 2048, BAYER_ALG_GRADIENT_CORRECTED, FORMAT_BGR, 24},
        StreamedCase{"gradient_bgr24_odd", 2051, BAYER_ALG_GRADIENT_CORRECTED, FORMAT_BGR, 24},
        StreamedCase{"gradient_bgrx_odd", 1283, BAYER_ALG_GRADIENT_CORRECTED, FORMAT_BGRX, 32},
        StreamedCase{"bilinear_bgr24_odd", 2051, BAYER_ALG_BILINEAR, FORMAT_BGR, 24}),
    testing_support::CaseName());

TEST(StreamedConversion, Bgr24ToBgrxCopiesEveryPixel) {
    for (const std::uint32_t width : {1280u, 1283u}) {
        const std::uint32_t height = StreamedHeight(width, 32);
        Bytes bgr(std::size_t{width} * height * 3);
        for (std::size_t i = 0; i < bgr.size(); ++i)
            bgr[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
        for (const bool flip : {false, true}) {
            CIppImageConverter converter;
            Bytes out(std::size_t{width} * height * 4);
            ASSERT_TRUE(converter.BGR24ToBGRx(width, height, bgr.data(), out.data(), flip));
            Bytes expected(out.size());
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint8_t* from = bgr.data() + std::size_t{width} * 3 * y;
                std::uint8_t* to =
                    expected.data() + std::size_t{width} * 4 * (flip ? height - 1 - y : y);
                for (std::uint32_t x = 0; x < width; ++x) {
                    std::memcpy(to + 4 * x, from + 3 * x, 3);
                    to[4 * x + 3] = 0xFF;
                }
            }
            EXPECT_TRUE(out == expected) << "width " << width << " flip " << flip;
        }
    }
}

}  // namespace
