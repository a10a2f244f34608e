// JPEG exports through the image exporter: Begin, ExportImage and End write files a JPEG
// decoder reads, named as the export says, with the JPEG-only operations gated by the mode.
#include <gtest/gtest.h>

#include "export/ImageExporter.h"
#include "export/tests/jpeg_export_support.h"
#include "platform/testing/TestSupport.h"

namespace {

using jpeg_export_test::DecodeFile;
using jpeg_export_test::GradientImage;

constexpr std::uint16_t kArtistTag = 315;
constexpr std::uint16_t kAsciiType = 2;
const char kArtist[] = "Test Artist";

class JpegImageExport : public testing::Test {
  protected:
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
};

TEST_F(JpegImageExport, SaveAsWritesAFileThatDecodesToTheImage) {
    // As the viewer's Save As does it: defaults, 0 digits, first number 1.
    const auto image = GradientImage(80, 60, kFormatBgr);
    YImage shown(image.get());
    YImageExporter exporter;
    ASSERT_TRUE(exporter.BeginJpegExport(dir_.File(L"shot.jpg").c_str(), 0, 1));
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter.ExportImage(shown, name));
    EXPECT_EQ(std::wstring(name), dir_.File(L"shot.jpg"));
    EXPECT_TRUE(exporter.EndExport());

    const auto decoded = DecodeFile(dir_.File(L"shot.jpg"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 80);
    EXPECT_EQ(decoded->height, 60);
    EXPECT_LT(jpeg_test::MeanAbsError(decoded->pixels, jpeg_export_test::PixelsOf(*image)), 4.0);
}

TEST_F(JpegImageExport, NumberedFilesAndTheSettingsOfTheExport) {
    CQuorinImageExporter exporter;
    exporter.SetJpegMethod(2);
    exporter.SetJpegDevice(1, -1);
    exporter.SetJpegQualityPreset(2);
    EXPECT_FALSE(exporter.SetJpegExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportNotBegun);

    ASSERT_TRUE(exporter.BeginJpegExport(dir_.File(L"clip.jpg").c_str(), 3, 7));
    EXPECT_FALSE(exporter.SetJpegExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrInvalidJpegMethod);
    const auto grey = GradientImage(32, 24, kFormatMono);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(exporter.ExportImage(grey.get(), nullptr));
    exporter.EndExport();
    for (const wchar_t* file : {L"clip-007.jpg", L"clip-008.jpg"}) {
        const auto decoded = DecodeFile(dir_.File(file));
        ASSERT_TRUE(decoded) << platform::WideToUtf8(file);
        EXPECT_TRUE(decoded->grey);
    }

    // EndExport puts the JPEG settings back to FreeImage on no device; the next export writes
    // through FreeImage, which takes no EXIF tags.
    ASSERT_TRUE(exporter.BeginJpegExportToPaths());
    EXPECT_FALSE(exporter.SetJpegExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    ASSERT_TRUE(exporter.ExportImageToPath(grey.get(), dir_.File(L"path.jpg").c_str()));
    EXPECT_TRUE(exporter.EndPathExport());
    EXPECT_TRUE(DecodeFile(dir_.File(L"path.jpg")));
}

TEST_F(JpegImageExport, AnImageTheWriterRefusesIsAWriteError) {
    CQuorinImageExporter exporter;
    exporter.SetJpegMethod(2);
    ASSERT_TRUE(exporter.BeginJpegExport(dir_.File(L"x.jpg").c_str(), 1, 1));
    CQuorinImage empty;
    empty.SetImageInfo(8, 8, 8, 8, 64, kFormatMono);
    wchar_t name[kExportNameCapacity];
    EXPECT_FALSE(exporter.ExportImage(&empty, name));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError);
    const auto grey = GradientImage(8, 8, kFormatMono);
    ASSERT_TRUE(exporter.ExportImage(grey.get(), name));
    EXPECT_EQ(std::wstring(name), dir_.File(L"x-1.jpg"));  // the failed image kept the number
    exporter.EndExport();
}

}  // namespace
