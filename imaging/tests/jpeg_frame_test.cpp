// Format 1002: a JPEG stream 4 bytes into the frame, decoded through FreeImage.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/ImageConverter.h"
#include "seqlib/Codes.h"

namespace {

// Draws a gradient, encodes it as a JPEG in memory, wraps the stream in a frame and compares the
// converter's output with the formula that drew it. Expected() serves both ends, so drawing and
// checking can't drift apart. Where nothing may be copied, the destination is filled with a known
// byte first and must still hold it afterwards.
constexpr std::uint32_t kW = 16, kH = 8;

// The test picture: blue rises along x, red along y, green constant.
std::array<int, 3> Expected(std::uint32_t x, std::uint32_t y) {
    // The largest values are 8 x 15 = 120 and 16 x 7 = 112, so all fit a byte. One column is worth
    // 8 and one row 16, both above the tolerance of 6, so a shifted picture fails.
    return {static_cast<int>(8 * x), 128, static_cast<int>(16 * y)};
}

std::vector<std::uint8_t> EncodeTestJpeg() {
    FIBITMAP* bitmap = FreeImage_Allocate(kW, kH, 24);
    for (std::uint32_t y = 0; y < kH; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(kH - 1 - y));  // bottom-up
        for (std::uint32_t x = 0; x < kW; ++x) {
            const auto c = Expected(x, y);
            row[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(c[0]);
            row[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(c[1]);
            row[3 * x + FI_RGBA_RED] = static_cast<BYTE>(c[2]);
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    // Top quality without chroma subsampling keeps the loss small enough for the comparison.
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory,
                                       JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444));
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The acquired pointer belongs to the memory stream, so the bytes are copied out before it is
    // closed.
    std::vector<std::uint8_t> jpeg(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return jpeg;
}

class JpegFrame : public testing::Test {
  protected:
    // A 1002 frame of `jpeg` (its record size first); `frameBytes` is the ImageInfo's size.
    void MakeFrame(const std::vector<std::uint8_t>& jpeg, std::uint32_t frameBytes) {
        source_.SetImageInfo(kW, kH, 24, 8, frameBytes, kFormatJpegIsg1394);
        ImageData data;
        data.plane0 = seqlib::AllocateImageBlock(frameBytes);
        std::memset(data.plane0, 0, frameBytes);
        // The first 4 bytes stay zero and the stream follows. frameBytes must be at least 4, since
        // the unsigned subtraction would wrap.
        std::memcpy(data.plane0 + 4, jpeg.data(),
                    std::min<std::size_t>(jpeg.size(), frameBytes - 4));
        source_.SetImageData(std::move(data));
    }
    void TearDown() override {
        source_.Release(true);
        destination_.Release(true);
    }
    // Checks the destination's pixels against the picture, rows top-down or bottom-up.
    void ExpectPicture(std::uint32_t pixelBytes, bool topDown) {
        const std::uint8_t* out = destination_.GetImageData()->plane0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            // With the flip, picture row 0 is looked up in buffer row 7.
            const std::uint32_t row = topDown ? y : kH - 1 - y;
            for (std::uint32_t x = 0; x < kW; ++x) {
                const auto c = Expected(x, y);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_NEAR(out[(row * kW + x) * pixelBytes + k], c[k], 6) << x << "," << y;
                }
            }
        }
    }
    void FillDestination(std::uint8_t value) {
        destination_.Release(true);
        // 16 x 8 x 4 = 512 bytes, the size a BGRx conversion of the true frame needs, so the
        // filled block is kept.
        destination_.SetImageInfo(kW, kH, 32, 8, kW * kH * 4, kFormatBgrx);
        ImageData data;
        data.plane0 = seqlib::AllocateImageBlock(8192);
        std::memset(data.plane0, value, 8192);
        destination_.SetImageData(std::move(data), 8192);
    }

    CQuorinImage source_, destination_;
    CQuorinImageConverter converter_;
};

TEST_F(JpegFrame, DecodesTopDownUnlessTheCallerAsksForAFlip) {
    const auto jpeg = EncodeTestJpeg();
    MakeFrame(jpeg, static_cast<std::uint32_t>(jpeg.size() + 4));  // shorter than w x h x 3
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    ExpectPicture(4, true);
    ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, false));
    ExpectPicture(3, true);
    ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, true));
    ExpectPicture(3, false);
}

TEST_F(JpegFrame, UndecodableDataLeavesThePixelsAndSucceeds) {
    const auto jpeg = EncodeTestJpeg();
    // A stream that starts as a JPEG and breaks off, next to data that never was one.
    const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 3);
    const std::vector<std::uint8_t> notJpeg(600, 0x5A);
    for (const auto* data : {&truncated, &notJpeg}) {
        MakeFrame(*data, static_cast<std::uint32_t>(data->size() + 4));
        FillDestination(0x77);
        converter_.SetError(kErrNoImageData);
        EXPECT_TRUE(converter_.ConvertToBGRx(source_, destination_));
        EXPECT_EQ(converter_.GetLastErrorCode(), 0);
        const std::uint8_t* out = destination_.GetImageData()->plane0;
        EXPECT_TRUE(std::all_of(out, out + kW * kH * 4, [](auto b) { return b == 0x77; }));
        source_.Release(true);
    }
}

TEST_F(JpegFrame, APictureOfAnotherSizeIsNotCopied) {
    const auto jpeg = EncodeTestJpeg();
    MakeFrame(jpeg, static_cast<std::uint32_t>(jpeg.size() + 4));
    // Changed after the frame is built, so the stream still decodes to 16 x 8. The claimed 32 x 8
    // needs 1024 bytes of BGRx, within the 8192 of the filled block, which is therefore kept.
    source_.GetImageInfo()->width = kW * 2;  // the frame claims more pixels than the picture has
    FillDestination(0x33);
    EXPECT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    const std::uint8_t* out = destination_.GetImageData()->plane0;
    EXPECT_TRUE(std::all_of(out, out + kW * kH * 4, [](auto b) { return b == 0x33; }));
}

}  // namespace
