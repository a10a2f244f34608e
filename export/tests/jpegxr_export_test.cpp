// JPEG XR files written through the exporter and decoded with jxrlib. jxrlib's headers define
// min and max, so they come after every standard header and stay in this file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

#include <JXRGlue.h>
#undef min
#undef max

namespace {

using export_test::ImagePtr;
using export_test::MakeImage;

// Exports one image as JPEG XR, decodes the file with jxrlib into this struct and compares pixel
// format, size and samples with the source. The fixture's Write gives the name of the finished
// file and Decode reads it back in the file's own format, so a changed channel order is visible to
// the tests. Quality 100 must return the exact samples, a lower quality must merely decode, and
// failures must surface as write errors.
struct JxrFile {
    // Becomes true when the pixel copy succeeds and stays false when the file cannot be opened.
    // Assert it before reading the pixels.
    bool decoded = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PKPixelFormatGUID format{};
    std::vector<std::uint8_t> pixels;  // rows packed, in the file's own pixel format
};

// The caller must pass the pixel size of the format it expects (1 for 8-bit grey, 3 for BGR, 6 for
// 48-bit RGB), because both the row stride and the buffer size come from it.
JxrFile Decode(const std::wstring& path, std::uint32_t bytesPerPixel) {
    JxrFile out;
    PKImageDecode* decoder = nullptr;
    if (Failed(PKCodecFactory_CreateDecoderFromFile(export_test::Utf8(path).c_str(), &decoder)))
        return out;
    decoder->GetPixelFormat(decoder, &out.format);
    decoder->GetSize(decoder, &out.width, &out.height);
    const U32 stride = static_cast<U32>(out.width) * bytesPerPixel;
    // For the 17 x 9 grey image this is 17 * 9 = 153 bytes. The product is formed in size_t so
    // that it does not wrap in 32 bits.
    out.pixels.resize(std::size_t{stride} * static_cast<std::size_t>(out.height));
    const PKRect all{0, 0, out.width, out.height};
    out.decoded = !Failed(decoder->Copy(decoder, &all, out.pixels.data(), stride));
    decoder->Release(&decoder);
    return out;
}

class JpegXrExportTest : public testing::Test {
  protected:
    // Returns the name reported by ExportImage, not the target: with 2 digits and first number 1,
    // x.wdp becomes x-01.wdp.
    std::wstring Write(const CQuorinImage& image, std::int32_t quality) {
        const std::wstring target = dir_.File(L"x.wdp");
        wchar_t name[kExportNameCapacity] = {};
        EXPECT_TRUE(exporter_.BeginJpegXrExport(target.c_str(), quality, 2, 1));
        EXPECT_TRUE(exporter_.ExportImage(&image, name));
        // Ends the export before the name is handed out, so the file is finished when a test
        // decodes it.
        exporter_.EndExport();
        return name;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    CQuorinImageExporter exporter_;
};

TEST_F(JpegXrExportTest, QualityHundredIsLossless) {
    // Neither 17 nor 9 is a multiple of the codec's 16-pixel macroblock, so the cropped right and
    // bottom edges are compared too.
    ImagePtr mono = MakeImage(17, 9, 8, 8, kFormatMono);
    const JxrFile grey = Decode(Write(*mono, 100), 1);
    ASSERT_TRUE(grey.decoded);
    EXPECT_TRUE(IsEqualGUID(grey.format, GUID_PKPixelFormat8bppGray));
    EXPECT_EQ(grey.width, 17);
    EXPECT_EQ(grey.height, 9);
    const std::uint8_t* source = mono->GetImageData()->plane0;
    EXPECT_EQ(grey.pixels, std::vector<std::uint8_t>(source, source + 17 * 9));

    ImagePtr colour = MakeImage(16, 8, 24, 8, kFormatBgr);
    const JxrFile bgr = Decode(Write(*colour, 100), 3);
    ASSERT_TRUE(bgr.decoded);
    EXPECT_TRUE(IsEqualGUID(bgr.format, GUID_PKPixelFormat24bppBGR));
    source = colour->GetImageData()->plane0;
    EXPECT_EQ(bgr.pixels, std::vector<std::uint8_t>(source, source + 16 * 8 * 3));
}

TEST_F(JpegXrExportTest, DeepColourIsStoredAsSixteenBitRgb) {
    ImagePtr colour = MakeImage(8, 8, 48, 12, kFormatBgr);
    const JxrFile file = Decode(Write(*colour, 100), 6);
    ASSERT_TRUE(file.decoded);
    EXPECT_TRUE(IsEqualGUID(file.format, GUID_PKPixelFormat48bppRGB));
    const std::uint8_t* source = colour->GetImageData()->plane0;
    // The file's first sample is red: the source's third.
    for (std::size_t pixel = 0; pixel < 64; ++pixel) {
        // The source holds blue, green, red at bytes 0, 2 and 4 of each 6-byte pixel and the file
        // red, green, blue. Pixel 1 thus has its red at byte 10 of the source and byte 6 of the
        // file. The 12-bit values must come back unscaled.
        const std::uint16_t red = platform::LoadLE<std::uint16_t>(source + pixel * 6 + 4);
        const std::uint16_t blue = platform::LoadLE<std::uint16_t>(source + pixel * 6);
        EXPECT_EQ(platform::LoadLE<std::uint16_t>(&file.pixels[pixel * 6]), red) << pixel;
        EXPECT_EQ(platform::LoadLE<std::uint16_t>(&file.pixels[pixel * 6 + 4]), blue) << pixel;
    }
}

TEST_F(JpegXrExportTest, DefaultQualityIsLossyButDecodes) {
    ImagePtr mono = MakeImage(32, 16, 8, 8, kFormatMono);
    const std::wstring name = Write(*mono, 75);
    EXPECT_EQ(name, dir_.File(L"x-01.wdp"));
    const JxrFile file = Decode(name, 1);
    ASSERT_TRUE(file.decoded);
    EXPECT_EQ(file.width, 32);
    EXPECT_EQ(file.height, 16);
    // Samples are not compared, since quality 75 may change them.
    EXPECT_EQ(file.pixels.size(), 32u * 16u);
}

TEST_F(JpegXrExportTest, ImagesWithoutPixelsAndBadQualitiesFail) {
    CQuorinImage empty;
    empty.SetImageInfo(4, 4, 8, 8, 16, kFormatMono);
    ASSERT_TRUE(exporter_.BeginJpegXrExportToPaths(75));
    EXPECT_FALSE(exporter_.ExportImageToPath(&empty, dir_.File(L"e.wdp").c_str()));
    EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
    exporter_.EndPathExport();
    ImagePtr mono = MakeImage(4, 4, 8, 8, kFormatMono);
    // Begin accepts the quality 0; the failure comes with the first image and is reported as a
    // write error, like the missing pixels above.
    ASSERT_TRUE(exporter_.BeginJpegXrExportToPaths(0));  // refused by the imaging library
    EXPECT_FALSE(exporter_.ExportImageToPath(mono.get(), dir_.File(L"q.wdp").c_str()));
    EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
}

}  // namespace
