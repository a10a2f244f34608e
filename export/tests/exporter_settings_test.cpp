/*
 * Checks how the exporter's settings are read from the registry under the current user. Each test
 * first puts the key into a known state, absent, empty or filled, then calls ReadExporterSettings
 * and compares both the returned fields and what the call left in the registry. The last test goes
 * one step further and lets a stored value steer a real BMP export, observed through captured
 * debug text.
 */
#include "export/ExporterSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Tessal";

class ExporterSettingsTest : public testing::Test {
  protected:
    // Members are built in declaration order, so temp_ is in place before registry_ is opened and
    // goes away after it.
    testing_support::TempRegistry temp_;
    platform::Registry registry_ = platform::Registry::CurrentUser();
};

TEST_F(ExporterSettingsTest, WithoutTheKeyNothingIsReadOrCreated) {
    const ExporterSettings settings = ReadExporterSettings(registry_);
    EXPECT_TRUE(settings.msb);
    EXPECT_FALSE(settings.keepYuv10Bit);
    EXPECT_TRUE(settings.ippBmp);
    EXPECT_FALSE(registry_.KeyExists(kKey));
}

TEST_F(ExporterSettingsTest, MissingValuesAreCreated) {
    // The key must exist before the read: as the test above shows, a reading without it creates
    // nothing, so no defaults would appear.
    ASSERT_TRUE(registry_.CreateKey(kKey));
    const ExporterSettings settings = ReadExporterSettings(registry_);
    EXPECT_TRUE(settings.msb);
    EXPECT_FALSE(settings.keepYuv10Bit);  // created with 1, but false for this reading
    EXPECT_TRUE(settings.ippBmp);
    for (const wchar_t* name : {L"MSB", L"KeepYUV10bit", L"IPPBMP"})
        EXPECT_EQ(registry_.GetDword(kKey, name), 1u) << name;
    for (const wchar_t* name :
         {L"EXIFCopyright", L"EXIFArtist", L"EXIFAperture", L"EXIFFocalLength"})
        EXPECT_EQ(registry_.GetString(kKey, name), std::wstring()) << name;
    EXPECT_TRUE(ReadExporterSettings(registry_).keepYuv10Bit);  // now the value exists
}

TEST_F(ExporterSettingsTest, StoredValuesAreTaken) {
    registry_.SetDword(kKey, L"MSB", 0);
    registry_.SetDword(kKey, L"KeepYUV10bit", 7);
    registry_.SetDword(kKey, L"IPPBMP", 0);
    registry_.SetString(kKey, L"EXIFArtist", L"Ann Example");
    registry_.SetString(kKey, L"EXIFAperture", L"2.8");
    // Text is cut at 259 characters, so 300 come back as 259. The shorter values above must come
    // back whole.
    registry_.SetString(kKey, L"EXIFCopyright", std::wstring(300, L'c'));
    const ExporterSettings settings = ReadExporterSettings(registry_);
    EXPECT_FALSE(settings.msb);
    EXPECT_TRUE(settings.keepYuv10Bit);
    EXPECT_FALSE(settings.ippBmp);
    EXPECT_EQ(settings.exifArtist, L"Ann Example");
    EXPECT_EQ(settings.exifAperture, L"2.8");
    EXPECT_EQ(settings.exifCopyright, std::wstring(259, L'c'));
    EXPECT_EQ(settings.exifFocalLength, L"");
}

TEST_F(ExporterSettingsTest, ClearIppBmpSendsBmpThroughFreeImage) {
    // Written before the exporter is built, so the value is in place whenever the exporter reads
    // it.
    registry_.SetDword(kKey, L"IPPBMP", 0);
    testing_support::TempDir dir;
    testing_support::DebugCapture capture;
    CQuorinImageExporter exporter;
    auto image = export_test::MakeImage(3, 2, 8, 8, kFormatMono);
    ASSERT_TRUE(exporter.BeginBmpExport(dir.File(L"fi.bmp").c_str(), 4, 7));
    ASSERT_TRUE(exporter.ExportImage(image.get(), nullptr));
    EXPECT_NE(capture.Joined().find(L"Quorin: 0007\n"), std::wstring::npos);
}

}  // namespace
