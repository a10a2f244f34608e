// The memory bitmap and BitBlt between bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using platform::Bitmap;
using platform::DeviceContext;
using platform::MakeBgrx;

// Red carries the column and green the row, so a misplaced pixel tells where it came from. Both
// wrap at 256: column 300 has red 44, the same as column 44.
std::uint32_t PatternAt(std::int32_t x, std::int32_t y) {
    return MakeBgrx(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x5A);
}

// Goes through SetPixel for each position, so the pattern does not depend on the fill and copy
// calls under test.
void FillPattern(Bitmap& bitmap) {
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            bitmap.SetPixel(x, y, PatternAt(x, y));
    }
}

TEST(Bitmap, CreateGivesBlackAlignedRows) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(17, 3));
    EXPECT_EQ(bitmap.Width(), 17);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_GE(bitmap.Pitch(), 17u * 4);
    // 17 pixels need 68 bytes, so a pitch that is a multiple of 64 is at least 128 here and the
    // rows end in padding.
    EXPECT_EQ(bitmap.Pitch() % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.Row(1)) % 64, 0u);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 17; ++x)
            ASSERT_EQ(bitmap.Pixel(x, y), 0u);
    }
    bitmap.Fill(MakeBgrx(1, 2, 3));
    // Column 16 is the last one and starts at byte 64 of the row.
    EXPECT_EQ(bitmap.Row(2)[16 * 4], 3);  // blue first in memory
    EXPECT_EQ(bitmap.Row(2)[16 * 4 + 2], 1);
}

// Only what a picture in the top-left corner leaves bare is painted; the rectangle keeps its
// pixels, whatever part of it lies on the bitmap. The large bitmap is filled in row bands.
TEST(Bitmap, FillOutsideLeavesTheCoveredCornerAlone) {
    // The covered size may be zero, negative or larger than the bitmap. For 4 x 40 on 17 x 11 the
    // left four columns stay and the other thirteen are painted.
    const struct {
        std::int32_t bitmapWidth, bitmapHeight, width, height;
    } cases[] = {{17, 11, 0, 0},       {17, 11, 5, 3},       {17, 11, 17, 2},  {17, 11, 4, 40},
                 {17, 11, 30, 30},     {17, 11, -2, 5},      {17, 11, 6, -1},  {700, 400, 0, 0},
                 {700, 400, 523, 400}, {700, 400, 700, 301}, {700, 400, 11, 3}};
    const std::uint32_t white = MakeBgrx(255, 255, 255);
    for (const auto& c : cases) {
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.Create(c.bitmapWidth, c.bitmapHeight));
        // The pattern's blue is 0x5A throughout, so no pattern pixel can be mistaken for the white
        // that is painted.
        FillPattern(bitmap);
        bitmap.FillOutside(c.width, c.height, white);
        for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
                // Column and row start at 0, so a zero or negative size covers nothing and the
                // whole bitmap has to turn white.
                const bool covered = x < c.width && y < c.height;
                ASSERT_EQ(bitmap.Pixel(x, y), covered ? PatternAt(x, y) : white)
                    << c.width << " x " << c.height << " at " << x << ", " << y;
            }
        }
    }
}

TEST(Bitmap, BadSizesLeaveItEmpty) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 4));
    // The first refusal meets a valid 4 x 4 bitmap, which shows that a failed Create also gives up
    // the old picture.
    for (auto [w, h] : {std::pair{-1, 4}, {4, -1}, {Bitmap::kMaxDimension + 1, 1}}) {
        EXPECT_FALSE(bitmap.Create(w, h));
        EXPECT_TRUE(bitmap.Empty());
        EXPECT_EQ(bitmap.Width(), 0);
    }
    // A zero dimension is not an error: Create succeeds and the bitmap is simply empty.
    EXPECT_TRUE(bitmap.Create(0, 5));
    EXPECT_TRUE(bitmap.Empty());
}

// A view paints into memory it does not own, row by row at the given pitch, and nowhere else;
// refused views and moved-from bitmaps are empty.
TEST(Bitmap, AttachedViewPaintsIntoTheMemoryItViews) {
    constexpr std::int32_t kWidth = 5, kHeight = 3;
    constexpr std::size_t kPitch = 7 * 4;  // two pixels of other data after each row
    // Three rows of seven words, plus one word behind the last row to catch a write past the end.
    std::vector<std::uint32_t> memory(kPitch / 4 * kHeight + 1, 0xDEADBEEF);
    auto* bytes = reinterpret_cast<std::uint8_t*>(memory.data());
    Bitmap view;
    ASSERT_TRUE(view.Attach(bytes, kWidth, kHeight, kPitch));
    EXPECT_EQ(view.Pitch(), kPitch);
    EXPECT_EQ(view.Pixel(1, 1), 0xDEADBEEFu) << "the memory is not cleared";
    DeviceContext dc(&view);
    // Far larger than the 5 x 3 view, so the fill has to be clipped to the view's width and not to
    // its pitch.
    const platform::RECT all{0, 0, 100, 100};
    EXPECT_TRUE(dc.FillRect(all, platform::Brush::Solid(platform::MakeColorRef(9, 8, 7))));
    for (std::size_t i = 0; i < memory.size(); ++i) {
        // Seven words make one row of memory. Word 5 is row 0, column 5, outside the view; word 21
        // would be row 3, also outside.
        const bool inside = i / 7 < kHeight && i % 7 < kWidth;
        ASSERT_EQ(memory[i], inside ? MakeBgrx(9, 8, 7) : 0xDEADBEEFu) << i;
    }

    Bitmap moved(std::move(view));
    // The move hands over the same memory rather than a copy, so row 2 is still found at its old
    // address.
    EXPECT_EQ(moved.Row(2), bytes + 2 * kPitch);
    EXPECT_TRUE(view.Empty());  // NOLINT(bugprone-use-after-move): a moved-from bitmap is empty
    // Refused are a pitch of 28 - 12 = 16 bytes, too short for five pixels of 4 bytes, then a null
    // pointer, then a width above the limit.
    for (const auto& [pixels, w, pitch] : {std::tuple{bytes, kWidth, kPitch - 12},
                                           {nullptr, kWidth, kPitch},
                                           {bytes, Bitmap::kMaxDimension + 1, kPitch}}) {
        EXPECT_FALSE(view.Attach(pixels, w, kHeight, pitch));
        EXPECT_TRUE(view.Empty());
    }
}

// One width and height serve both sides, since BitBlt copies without scaling.
struct BlitCase {
    const char* name;
    std::int32_t x, y, width, height, sourceX, sourceY;
};

// Source 10 x 8 with a pattern, target 12 x 6 filled with a marker.
const BlitCase kBlitCases[] = {
    {"Inside", 1, 1, 5, 4, 2, 3},
    {"TargetClippedLeftTop", -2, -1, 6, 5, 0, 0},
    {"TargetClippedRightBottom", 9, 4, 8, 8, 0, 0},
    {"SourceClippedLeftTop", 0, 0, 6, 6, -3, -2},
    {"SourceClippedRightBottom", 0, 0, 12, 6, 6, 5},
    {"NothingLeft", 0, 0, 5, 5, 10, 0},
    {"ZeroSize", 0, 0, 0, 3, 0, 0},
};

class BitBltTest : public testing::TestWithParam<BlitCase> {};

TEST_P(BitBltTest, CopiesTheClippedRectangle) {
    const BlitCase& c = GetParam();
    Bitmap source, target;
    ASSERT_TRUE(source.Create(10, 8));
    ASSERT_TRUE(target.Create(12, 6));
    FillPattern(source);
    // Blue 9 never occurs in the pattern, so a copied pixel always differs from the marker.
    const std::uint32_t marker = MakeBgrx(9, 9, 9);
    target.Fill(marker);
    DeviceContext from(&source), to(&target);
    // Clipping to nothing and a zero width both count as success.
    ASSERT_TRUE(to.BitBlt(c.x, c.y, c.width, c.height, from, c.sourceX, c.sourceY));
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        for (std::int32_t x = 0; x < target.Width(); ++x) {
            // Finds the source pixel for a target pixel. In TargetClippedLeftTop x is -2, so
            // target column 0 shows source column 2.
            const std::int32_t sx = x - c.x + c.sourceX, sy = y - c.y + c.sourceY;
            // A pixel changes only if it lies in the target rectangle and its source pixel exists.
            // In SourceClippedLeftTop columns 0 to 2 map to -3 to -1 and keep the marker.
            const bool copied = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height &&
                                sx >= 0 && sx < source.Width() && sy >= 0 && sy < source.Height();
            ASSERT_EQ(target.Pixel(x, y), copied ? PatternAt(sx, sy) : marker)
                << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BitBltTest, testing::ValuesIn(kBlitCases),
                         testing_support::CaseName());

TEST(BitBlt, OverlappingCopyWithinOneBitmap) {
    constexpr std::int32_t kFrom = 4, kSize = 5;
    // The offsets go both ways because each needs its own copy order. Moving down by 3, a top-down
    // copy would overwrite row 7 before reading it; moving right by 3 has the same problem within
    // a row.
    for (auto [dx, dy] : {std::pair{2, 3}, {-2, -3}, {3, 0}, {0, -1}}) {
        // Each offset starts from a new pattern, so an earlier copy cannot disturb the expected
        // values.
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.Create(14, 14));
        FillPattern(bitmap);
        DeviceContext dc(&bitmap);
        ASSERT_TRUE(dc.BitBlt(kFrom + dx, kFrom + dy, kSize, kSize, dc, kFrom, kFrom));
        for (std::int32_t y = 0; y < kSize; ++y) {
            for (std::int32_t x = 0; x < kSize; ++x) {
                ASSERT_EQ(bitmap.Pixel(kFrom + dx + x, kFrom + dy + y),
                          PatternAt(kFrom + x, kFrom + y))
                    << dx << "," << dy << " at " << x << ", " << y;
            }
        }
    }
}

TEST(BitBlt, NeedsBitmapsOnBothSides) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 4));
    DeviceContext withBitmap(&bitmap), without;
    EXPECT_FALSE(withBitmap.BitBlt(0, 0, 4, 4, without, 0, 0));
    EXPECT_FALSE(without.BitBlt(0, 0, 4, 4, withBitmap, 0, 0));
    // A negative width is refused, while the ZeroSize case above shows that zero is accepted.
    EXPECT_FALSE(withBitmap.BitBlt(0, 0, -1, 4, withBitmap, 0, 0));
    // SelectBitmap returns the bitmap selected before, which is null the first time.
    EXPECT_EQ(without.SelectBitmap(&bitmap), nullptr);
    EXPECT_EQ(without.SelectBitmap(nullptr), &bitmap);
}

}  // namespace
