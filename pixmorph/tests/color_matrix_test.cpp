// The colour matrix on 24-, 32- and 48-bit BGR pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pixmorph/IppColorMatrixCorrection.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using Matrix = std::array<double, 12>;

// Index i of the array is m_i, so a Matrix literal reads as three rows of four: the gains for R, G
// and B, then an offset. Get unpacks in the same order, which is what lets the two be compared
// directly.
void Set(CIppColorMatrixCorrection& correction, const Matrix& m) {
    correction.SetCorrectMatrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                                m[11]);
}

Matrix Get(const CIppColorMatrixCorrection& correction) {
    Matrix m{};
    correction.GetCorrectMatrix(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8],
                                &m[9], &m[10], &m[11]);
    return m;
}

TEST(ColorMatrix, StartsAsIdentityAndKeepsWhatIsSet) {
    CIppColorMatrixCorrection correction;
    EXPECT_EQ(Get(correction), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // The twelve values are all different, so two swapped positions would show up, and each is
    // exactly representable as a double, so the comparison needs no tolerance.
    const Matrix m{0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11.25};
    Set(correction, m);
    EXPECT_EQ(Get(correction), m);
    // A null output pointer means the caller doesn't want that coefficient. Eleven are null here,
    // and the last still has to receive m11.
    double only = 0;
    correction.GetCorrectMatrix(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &only);
    EXPECT_EQ(only, -11.25);
}

// One pixel B, G, R through a matrix, in every layout; the expected values are the rows
// m0..m3 -> R, m4..m7 -> G, m8..m11 -> B, rounded and clamped to the sample range.
struct MatrixCase {
    const char* name;
    Matrix matrix;
    // Held as 16 bits for the 48-bit run and narrowed to a byte for the others, so a value above
    // 255 would give the layouts different inputs.
    std::uint16_t in[3];  // B, G, R
    std::uint16_t out8[3];
    std::uint16_t out16[3];
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The gain columns run R, G, B although pixels are listed B, G, R. GainsAndOffsets on B=100, G=21,
// R=60 gives R = 1.5*60 + 0.4 = 90.4, so 90; G = 0.5*21 - 2 = 8.5, so 9, which pins a half
// rounding up rather than to even; B = 2*100 + 1 = 201. ClampedBothWays gives R = 400, which fits
// 16 bits but stops at 255 in 8.
const MatrixCase kCases[] = {
    {"Identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
    {"SwapRedAndBlue",
     {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0},
     {10, 20, 30},
     {30, 20, 10},
     {30, 20, 10}},
    {"GainsAndOffsets",
     {1.5, 0, 0, 0.4, 0, 0.5, 0, -2, 0, 0, 2, 1},
     {100, 21, 60},
     {201, 9, 90},
     {201, 9, 90}},
    {"MixedRows",
     {0.25, 0.25, 0.5, 0, 0, 0, 0, 0, 1, 1, 1, 0},
     {40, 80, 120},
     {240, 0, 70},
     {240, 0, 70}},
    {"ClampedBothWays",
     {4, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 70000},
     {1, 1, 100},
     {255, 0, 255},
     {65535, 0, 400}},
    {"NotANumberGivesZero",
     {kNaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
     {7, 8, 9},
     {7, 8, 0},
     {7, 8, 0}},
};

class MatrixLayouts : public testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixLayouts, AppliesTheRowsToEveryLayout) {
    const MatrixCase& c = GetParam();
    CIppColorMatrixCorrection correction;
    Set(correction, c.matrix);
    constexpr std::uint32_t kWidth = 3, kHeight = 2;
    constexpr std::size_t kPixels = kWidth * kHeight;

    std::vector<std::uint8_t> bgr24(kPixels * 3), bgr32(kPixels * 4);
    std::vector<std::uint16_t> bgr48(kPixels * 3);
    for (std::size_t i = 0; i < kPixels; ++i) {
        for (unsigned s = 0; s < 3; ++s) {
            bgr24[3 * i + s] = static_cast<std::uint8_t>(c.in[s]);
            bgr32[4 * i + s] = static_cast<std::uint8_t>(c.in[s]);
            bgr48[3 * i + s] = c.in[s];
        }
        // The fourth byte holds the pixel index, 0 to 5, so a byte that is overwritten or moved to
        // another pixel is noticed.
        bgr32[4 * i + 3] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> out24(bgr24.size());
    ASSERT_TRUE(correction.BGR24ColorCorrection(bgr24.data(), kWidth, kHeight, out24.data()));
    // In place, as the output may be the input.
    ASSERT_TRUE(correction.BGR32ColorCorrection(bgr32.data(), kWidth, kHeight, bgr32.data()));
    auto* bytes48 = reinterpret_cast<std::uint8_t*>(bgr48.data());
    ASSERT_TRUE(correction.BGR48ColorCorrection(bytes48, kWidth, kHeight, bytes48));
    for (std::size_t i = 0; i < kPixels; ++i) {
        for (unsigned s = 0; s < 3; ++s) {
            EXPECT_EQ(out24[3 * i + s], c.out8[s]) << "24-bit sample " << s;
            EXPECT_EQ(bgr32[4 * i + s], c.out8[s]) << "32-bit sample " << s;
            EXPECT_EQ(bgr48[3 * i + s], c.out16[s]) << "48-bit sample " << s;
        }
        EXPECT_EQ(bgr32[4 * i + 3], i) << "the fourth byte is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixLayouts, testing::ValuesIn(kCases),
                         testing_support::CaseName());

TEST(ColorMatrix, RefusesNullAndMisalignedBuffers) {
    CIppColorMatrixCorrection correction;
    std::vector<std::uint16_t> pixels(16, 0x1234);
    auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
    EXPECT_FALSE(correction.BGR24ColorCorrection(nullptr, 2, 2, bytes));
    EXPECT_FALSE(correction.BGR32ColorCorrection(bytes, 2, 2, nullptr));
    // The vector's storage is aligned for 16-bit samples, so one byte further on is an odd
    // address. The 24 bytes of a 2x2 frame would still fit in the 32-byte buffer, which leaves
    // alignment as the reason for the refusal.
    EXPECT_FALSE(correction.BGR48ColorCorrection(bytes + 1, 2, 2, bytes + 1));
    for (std::uint16_t v : pixels)
        EXPECT_EQ(v, 0x1234);
}

}  // namespace
