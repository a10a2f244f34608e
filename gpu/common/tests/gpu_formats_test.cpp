#include "gpu/common/GpuFormats.h"

#include <gtest/gtest.h>

namespace gpu {
namespace {

TEST(GpuFormatsTest, FormatMapAndItsRules) {
    struct Case {
        std::int32_t format;
        InputKind kind;
        std::int32_t bytesPerPixel;
        std::int32_t components;
        bool tenBits;  // accepted with 10 bits per pixel
    };
    const Case cases[] = {
        {100, InputKind::Mono, 1, 1, false},   {101, InputKind::Bayer, 1, 3, false},
        {900, InputKind::Uvy444, 3, 3, true},  {600, InputKind::Yuv422, 2, 3, true},
        {700, InputKind::Uvy422, 2, 3, true},  {200, InputKind::Bgr, 3, 3, false},
        {400, InputKind::Rgb, 3, 3, false},    {500, InputKind::Rejected, 1, 1, false},
        {0, InputKind::Rejected, 1, 1, false}, {-100, InputKind::Rejected, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const InputKind kind = InputKindOf(c.format);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(BytesPerPixel(kind), c.bytesPerPixel);
        EXPECT_EQ(ComponentCount(kind), c.components);
        EXPECT_EQ(BitsAccepted(kind, 10), c.tenBits);
        EXPECT_EQ(BitsAccepted(kind, 8), kind != InputKind::Rejected);
    }
    for (const std::int32_t format : kAcceptedFormats) {
        EXPECT_NE(InputKindOf(format), InputKind::Rejected);
    }
}

TEST(GpuFormatsTest, ColourFlagSwitchesBetweenGreyAndMosaic) {
    EXPECT_EQ(ApplyColourFlag(InputKind::Bayer, false), InputKind::Mono);
    EXPECT_EQ(ApplyColourFlag(InputKind::Mono, true), InputKind::Bayer);
    EXPECT_EQ(ApplyColourFlag(InputKind::Mono, false), InputKind::Mono);
    EXPECT_EQ(ApplyColourFlag(InputKind::Bgr, false), InputKind::Bgr);
    EXPECT_EQ(ApplyColourFlag(InputKind::Yuv422, true), InputKind::Yuv422);
}

TEST(GpuFormatsTest, BayerMapAndWidthRules) {
    EXPECT_EQ(BayerPatternOf(0), BayerPattern::Gbrg);
    EXPECT_EQ(BayerPatternOf(1), BayerPattern::Grbg);
    EXPECT_EQ(BayerPatternOf(2), BayerPattern::Bggr);
    EXPECT_EQ(BayerPatternOf(3), BayerPattern::Rggb);
    EXPECT_EQ(BayerPatternOf(4), BayerPattern::Invalid);
    EXPECT_EQ(BayerPatternOf(-1), BayerPattern::Invalid);
    EXPECT_EQ(static_cast<int>(BayerPattern::Bggr), 0);
    EXPECT_EQ(static_cast<int>(BayerPattern::Grbg), 3);

    EXPECT_TRUE(WidthAccepted(InputKind::Mono, 132));
    EXPECT_FALSE(WidthAccepted(InputKind::Bayer, 130));
    EXPECT_TRUE(WidthAccepted(InputKind::Yuv422, 144));
    EXPECT_FALSE(WidthAccepted(InputKind::Uvy422, 136));
    EXPECT_TRUE(WidthAccepted(InputKind::Bgr, 131));
    EXPECT_EQ(kMinimumPictureSide, 128);
    EXPECT_EQ(kLutEntries, 256);
    EXPECT_EQ(kIdentityMatrix[0] + kIdentityMatrix[5] + kIdentityMatrix[10], 3.0f);
}

}  // namespace
}  // namespace gpu
