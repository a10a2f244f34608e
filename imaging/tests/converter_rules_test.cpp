// The converter's own rules: the destination buffer (reallocate flag, capacity), the row order,
// what is copied along, sources that don't hold their layout, and the look-up-table paths.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageConverter.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

// Runs a small mono frame, 5 x 3 unless a test builds its own, through the converter and reads
// back what the destination holds: bytes, capacity, recorded size, timestamp and metadata. Source
// pixel i has the value i, so an output byte tells which pixel it came from. The destination
// survives from one conversion to the next within a test, and the buffer tests rest on that.
// Refusals show as a false return plus the converter's last error code.
constexpr std::uint32_t kW = 5, kH = 3;

class ConverterRules : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source_.Allocate(kW, kH, 8, 8, kFormatMono));
        for (std::uint32_t i = 0; i < kW * kH; ++i)
            source_.GetImageData()->plane0[i] = i;
        converter_.SetErrorReporting(false, false, false);
    }
    void TearDown() override {
        source_.Release(true);
        destination_.Release(true);
    }
    // Gives the destination a buffer of `bytes` recorded as `imageSize` bytes of image.
    void GiveDestinationBuffer(std::size_t bytes, std::uint32_t imageSize) {
        // Recorded size and real capacity may differ: 65536 bytes recorded as 1000 are ample for
        // the 60 bytes of BGRx, yet don't match them.
        destination_.SetImageInfo(1, 1, 8, 8, imageSize, kFormatMono);
        ImageData data;
        data.plane0 = seqlib::AllocateImageBlock(bytes);
        destination_.SetImageData(std::move(data), bytes);
    }
    const std::uint8_t* Out() const { return destination_.GetImageData()->plane0; }

    CQuorinImage source_, destination_;
    CQuorinImageConverter converter_;
};

// 5 x 3 x 4 + 8 = 68 bytes, rounded up to 8192.
TEST_F(ConverterRules, NewBufferIsTheImageSizePlus8RoundedUp) {
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_EQ(destination_.BufferCapacity(), 8192u);
    CQuorinImage big, out;
    // The pixels alone fill 8192 bytes exactly; only the extra 8 push the request to 8200 and so
    // to 16384.
    ASSERT_TRUE(big.Allocate(2048, 1, 8, 8, kFormatMono));  // 2048 x 4 + 8 bytes of BGRx
    ASSERT_TRUE(converter_.ConvertToBGRx(big, out));
    EXPECT_EQ(out.BufferCapacity(), 16384u);
    big.Release(true);
    out.Release(true);
}

// The flag makes the recorded size decide, not the room: 1000 differs from 60, so even a block of
// 65536 bytes is replaced.
TEST_F(ConverterRules, ReallocateReplacesABufferOfAnotherRecordedSize) {
    GiveDestinationBuffer(65536, 1000);
    converter_.SetReallocate(true);
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    // A new buffer of the image's own size (the allocator may hand back the same address).
    EXPECT_EQ(destination_.BufferCapacity(), 8192u);
    EXPECT_EQ(destination_.GetImageInfo()->imageSize, kW * kH * 4);
    for (std::uint32_t i = 0; i < kW * kH; ++i)
        ASSERT_EQ(Out()[4 * i], i) << i;
    // Same recorded size: kept.
    const std::uint8_t* before = Out();
    // The first conversion recorded 60 bytes, which is what this one needs, so the flag no longer
    // causes a replacement.
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_EQ(Out(), before);
}

// The flag is left at its initial state, and here capacity alone decides.
TEST_F(ConverterRules, WithoutReallocateALargerBufferIsKeptAndASmallerOneReplaced) {
    GiveDestinationBuffer(65536, 1000);
    const std::uint8_t* large = Out();
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_EQ(Out(), large);
    destination_.Release(true);
    GiveDestinationBuffer(16, 16);  // smaller than 5 x 3 x 4 bytes
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_GE(destination_.BufferCapacity(), kW * kH * 4u);
    // The last pixel sits at offset 56, past the 16 bytes of the old block, and carries the value
    // 14.
    EXPECT_EQ(Out()[4 * (kW * kH - 1)], kW * kH - 1);
}

TEST_F(ConverterRules, TimestampAndMetadataFollowTheSource) {
    source_.SetTimestamp(99, 7, 8);
    YMetadata item;
    item.SetType(5);
    item.SetData("ab", 2);
    ASSERT_TRUE(source_.AddMetadata(item));
    YMetadata stale;
    stale.SetType(9);
    // Already on the destination, so a conversion that only appended would end with two items
    // instead of one.
    ASSERT_TRUE(destination_.AddMetadata(stale));
    ASSERT_TRUE(converter_.ConvertToMono8(source_, destination_, false));
    const FrameTimestamp& t = destination_.GetImageData()->timestamp;
    EXPECT_EQ(t.seconds, 99);
    EXPECT_EQ(t.milliseconds, 7);
    EXPECT_EQ(t.microseconds, 8);
    ASSERT_EQ(destination_.GetMetadataCount(), 1);
    EXPECT_EQ(destination_.GetMetadata(0)->Type(), 5);
    EXPECT_NE(destination_.GetMetadata(0), source_.GetMetadata(0));
}

// Row r of the source as the first value of destination row `row`.
std::uint8_t FirstOfRow(const CQuorinImage& image, std::uint32_t row, std::uint32_t pixelBytes) {
    // Rows are packed without padding: row 2 of a BGR24 result starts at 2 x 5 x 3 = 30.
    return image.GetImageData()->plane0[row * kW * pixelBytes];
}

TEST_F(ConverterRules, FlipArgumentReversesRowsAndBgrxNeverFlips) {
    ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, true));
    EXPECT_EQ(FirstOfRow(destination_, 0, 3), 2 * kW);
    ASSERT_TRUE(converter_.ConvertToMono8(source_, destination_, true));
    EXPECT_EQ(FirstOfRow(destination_, 0, 1), 2 * kW);
    ASSERT_TRUE(converter_.ConvertToRGB24(source_, destination_, false));
    EXPECT_EQ(FirstOfRow(destination_, 0, 3), 0);
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_EQ(FirstOfRow(destination_, 0, 4), 0);
}

TEST_F(ConverterRules, SourcesThatDoNotHoldTheirLayoutAreRefused) {
    // A frame described as 16-bit but holding 8-bit data of its own size.
    CQuorinImage narrow;
    // 4096 x 2 pixels of 16 bits need 16384 bytes, but only 8192 are recorded and allocated;
    // converting would read past the block.
    narrow.SetImageInfo(4096, 2, 16, 12, 4096 * 2, kFormatMono);
    ImageData data;
    data.plane0 = seqlib::AllocateImageBlock(4096 * 2);
    narrow.SetImageData(std::move(data));
    EXPECT_FALSE(converter_.ConvertToBGRx(narrow, destination_));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrUnsupportedConversion);
    narrow.Release(true);

    CQuorinImage empty;
    empty.SetImageInfo(kW, kH, 8, 8, kW * kH, kFormatMono);
    EXPECT_FALSE(converter_.ConvertToBGR24(empty, destination_, false));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrNoImageData);

    CQuorinImage oddPlanar;  // YUV 4:2:0 needs even sizes
    ASSERT_TRUE(oddPlanar.Allocate(5, 4, 12, 8, kFormatYuv420Planar));
    EXPECT_FALSE(converter_.ConvertToBGRx(oddPlanar, destination_));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrUnsupportedConversion);
    oddPlanar.Release(true);

    // In place, the first BGRx pixel would overwrite source bytes 0 to 3 before pixels 1 to 3 were
    // read.
    EXPECT_FALSE(converter_.ConvertToBGRx(source_, source_));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrUnsupportedConversion);
}

TEST_F(ConverterRules, LutPathsAreCheckedAndHandedThrough) {
    testing_support::TempDir dir;
    const std::wstring lut = dir.File(L"identity.lut");
    {
        // The inner scope closes the file, so all 256 lines are written out before the load.
        std::ofstream file(dir.Path() / "identity.lut");
        for (int v = 0; v < 256; ++v)
            file << v << "\n";
    }
    // An old error is planted so that the 0 below proves a successful load clears it.
    converter_.SetError(kErrNoImageData);
    EXPECT_TRUE(converter_.LoadLUTFrom(lut.c_str()));
    EXPECT_EQ(converter_.GetLastErrorCode(), 0);
    EXPECT_FALSE(converter_.LoadLUTFrom(nullptr));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrInvalidLutFile);
    EXPECT_FALSE(converter_.LoadLUTFrom(dir.File(L"missing.lut").c_str()));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrInvalidLutFile);
    // 260 bytes and more would have been cut: refused, even when the cut name exists.
    const std::wstring longPath = lut + std::wstring(300, L'x');
    EXPECT_FALSE(converter_.LoadLUTFrom(longPath.c_str()));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrInvalidLutFile);
    EXPECT_FALSE(converter_.ExportCurrentMonoLUT(longPath.c_str()));
    EXPECT_FALSE(converter_.ExportCurrentColorLUT(nullptr));
    EXPECT_TRUE(converter_.ExportCurrentMonoLUT(dir.File(L"mono.lut").c_str()));

    converter_.SetImageClipLevel(200);
    converter_.SetMonoPseudoColorMode(3);
    EXPECT_EQ(converter_.GetImageClipLevel(), 200);
    EXPECT_EQ(converter_.GetMonoPseudoColorMode(), 3);
    // The clip level must also arrive in the inner converter; checking the outer getter alone
    // would miss a value that is not passed on.
    EXPECT_EQ(converter_.GetIppConverter().GetImageClipLevel(), 200);
}

}  // namespace
