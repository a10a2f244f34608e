// The EXIF directory and GeoTIFF keys of exported TIFF pages, read back through libtiff and
// libgeotiff, and the time texts of their DateTime entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "export/ImageExporter.h"
#include "export/detail/TimeText.h"
#include "export/tests/export_test_support.h"
#include "export/tests/tiff_read_support.h"
#include "platform/Endian.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::ImagePtr;
using export_test::MakeImage;
using tiff_test::ReadTiff;

// Exports small images as TIFF with the EXIF setting on, reads the pages back and checks which
// EXIF entries and GeoTIFF keys the image's metadata and the registry settings produce. Byte-built
// metadata items go onto the image, the exporter writes it, and ReadTiff gives the pages to
// compare; captured debug lines tell why something was left out. The time texts are tested apart
// from any file, by calling FormatTimeText on an image.
constexpr wchar_t kKey[] = L"Software\\Tessal";

YMetadata Item(std::int32_t type, const std::vector<std::uint8_t>& bytes) {
    YMetadata item;
    item.SetType(type);
    item.SetData(bytes.data(), bytes.size());
    return item;
}

// The 34-byte camera-information record: aperture, focal length, exposure (µs), gain, gamma.
YMetadata CameraItem(double aperture, std::int16_t focalLength, double exposure,
                     std::size_t length = 34) {
    // The record is always filled in full and cut afterwards, so a short length gives a truncated
    // record and not a different layout. The fields are packed without padding: 8 + 2 + 8 + 8 + 8
    // = 34 bytes. Length 17 leaves aperture and focal length whole but cuts the last byte of the
    // exposure, which occupies bytes 10 to 17.
    std::vector<std::uint8_t> bytes(34);
    platform::StoreLE(&bytes[0], aperture);
    platform::StoreLE(&bytes[8], focalLength);
    platform::StoreLE(&bytes[10], exposure);
    platform::StoreLE(&bytes[18], 1.0);
    platform::StoreLE(&bytes[26], 2.2);
    bytes.resize(length);
    return Item(43, bytes);
}

// A version-0 extended-GPS record (44 bytes, no version field).
YMetadata GpsItem(double latitude, double longitude, std::size_t length = 44) {
    // Latitude and longitude take the first 16 bytes and the rest stays zero. Length 14 therefore
    // cuts into the longitude.
    std::vector<std::uint8_t> bytes(44);
    platform::StoreLE(&bytes[0], latitude);
    platform::StoreLE(&bytes[8], longitude);
    bytes.resize(length);
    return Item(36, bytes);
}

// Stores the code little-endian in the first four bytes, so a length of 3 loses its highest byte.
YMetadata LtcItem(std::uint32_t code, std::size_t length = 8) {
    std::vector<std::uint8_t> bytes(8);
    platform::StoreLE(&bytes[0], code);
    bytes.resize(length);
    return Item(34, bytes);
}

// Debug lines carry a prefix in front of the message, so the text is matched at the end of the
// line after a colon and a space. The size test must come first: without it the unsigned
// subtraction would wrap for a line shorter than the text.
bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& line) {
        return line.size() >= text.size() + 2 &&
               line.compare(line.size() - text.size() - 2, std::wstring::npos, L": " + text) == 0;
    });
}

class TiffExifTest : public testing::Test {
  protected:
    // Exports the image with the TIFF EXIF setting and reads its one page back.
    tiff_test::Page Export(const CQuorinImage& image) {
        CQuorinImageExporter exporter;
        // Set before Begin, as part of the settings the export starts with.
        exporter.SetTiffExif(true);
        const std::wstring target = dir_.File(L"exif.tif");
        // With 0 digits the file keeps the target's name, which is why it can be read back from
        // the same path.
        EXPECT_TRUE(exporter.BeginTiffExport(target.c_str(), 0, 1, 0));
        EXPECT_TRUE(exporter.ExportImage(&image, nullptr)) << exporter.GetLastErrorCode();
        exporter.EndExport();
        const std::vector<tiff_test::Page> pages = ReadTiff(target);
        EXPECT_EQ(pages.size(), 1u);
        // A function that returns a value cannot use ASSERT, so a missing page is recorded by the
        // EXPECT above and an empty page is returned. Callers then fail on its absent EXIF
        // directory instead of indexing an empty vector.
        return pages.empty() ? tiff_test::Page{} : pages[0];
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    // Starts capturing before the test body runs, so lines written during Export can be looked up
    // afterwards.
    testing_support::DebugCapture debug_;
    ImagePtr image_ = MakeImage(4, 3, 8, 8, kFormatMono);  // 2023-11-14 22:13:20.250 UTC
};

TEST_F(TiffExifTest, CameraInformationAndGpsPosition) {
    image_->AddMetadata(CameraItem(2.8, 35, 10000.0));
    image_->AddMetadata(GpsItem(-33.9, 18.4));
    const tiff_test::Page page = Export(*image_);
    // The whole list is compared, so any entry added to or dropped from the page fails here. 34665
    // points to the EXIF directory, and 34735 to 34737 hold the GeoTIFF keys.
    EXPECT_EQ(page.tags, (std::vector<std::uint16_t>{256, 257,   258,   259,   262,   266,  273,
                                                     277, 278,   279,   282,   283,   284,  306,
                                                     315, 33432, 34665, 34735, 34736, 34737}));
    EXPECT_EQ(page.samples.size(), 12u);
    ASSERT_TRUE(page.exif.has_value());
    const tiff_test::Exif& exif = *page.exif;
    EXPECT_EQ(exif.tags, (std::vector<std::uint16_t>{33434, 33437, 36864, 36867, 37377, 37378,
                                                     37386, 37520, 37521}));
    EXPECT_EQ(exif.version, "0220");
    EXPECT_EQ(exif.dateTimeOriginal, "2023:11:14 22:13:20");
    EXPECT_EQ(exif.subSecTime, "250");
    EXPECT_EQ(exif.subSecTimeOriginal, "250");
    // Kept as the exporter has always written them: seconds and f-number in the APEX entries.
    EXPECT_NEAR(exif.rationals.at(EXIFTAG_EXPOSURETIME), 0.01, 1e-6);
    EXPECT_NEAR(exif.rationals.at(EXIFTAG_SHUTTERSPEEDVALUE), 0.01, 1e-6);
    EXPECT_NEAR(exif.rationals.at(EXIFTAG_FNUMBER), 2.8, 1e-6);
    EXPECT_NEAR(exif.rationals.at(EXIFTAG_APERTUREVALUE), 2.8, 1e-6);
    EXPECT_NEAR(exif.rationals.at(EXIFTAG_FOCALLENGTH), 35.0, 1e-6);

    ASSERT_TRUE(page.geoKeys.has_value());
    const tiff_test::GeoKeys& keys = *page.geoKeys;
    EXPECT_EQ(keys.shorts.at(GTModelTypeGeoKey), 1);
    EXPECT_EQ(keys.shorts.at(GTRasterTypeGeoKey), 1);
    EXPECT_EQ(keys.shorts.at(GeogLinearUnitsGeoKey), 9001);
    // Longitude 18.4 falls into zone 34, which spans 18 to 24 degrees: (18.4 + 180) / 6 is 33.07,
    // rounded down to 33, plus 1. A southern position gives 32700 + 34, a northern one 32600 + 34.
    EXPECT_EQ(keys.shorts.at(ProjectedCSTypeGeoKey), 32734);  // WGS 84 / UTM zone 34S
    // The position lies west of the zone's central meridian at 21 degrees, so the easting is below
    // 500000. Southern northings count down from 10000000, which puts this point about 3754 km
    // south of the equator.
    EXPECT_NEAR(keys.doubles.at(ProjCenterEastingGeoKey), 259583.222, 0.001);
    EXPECT_NEAR(keys.doubles.at(ProjCenterNorthingGeoKey), 6245888.046, 0.001);
    EXPECT_EQ(keys.citation, "Palun GeoTiff");
    // The debug line prints six decimals, more than the key checks above compare, so the expected
    // text is computed with the same conversion instead of typed in.
    CGPSUtils utm;
    utm.ToUtm(-33.9, 18.4);
    EXPECT_TRUE(HasLine(debug_.Lines(),
                        platform::FormatBounded(100, L"Easting = %f, Northing = %f, UTMZone = 34",
                                                utm.GetEasting(), utm.GetNorthing())))
        << debug_.Joined();
}

TEST_F(TiffExifTest, WithoutMetadataOnlyTheTimeEntries) {
    const tiff_test::Page page = Export(*image_);
    ASSERT_TRUE(page.exif.has_value());
    // These four need nothing but the image's timestamp and a fixed version, so they are written
    // even without metadata.
    EXPECT_EQ(page.exif->tags, (std::vector<std::uint16_t>{36864, 36867, 37520, 37521}));
    EXPECT_EQ(page.exif->version, "0220");
    EXPECT_FALSE(page.geoKeys.has_value());
    // The tags are in ascending order, so the EXIF pointer being last also means that no GeoTIFF
    // tag follows it.
    EXPECT_EQ(page.tags.back(), 34665);
    // An image with no items at all gets this one line; an image with other items gets a line for
    // each kind it lacks, as the table below expects.
    EXPECT_TRUE(HasLine(debug_.Lines(), L"No available metadata"));
}

struct MetadataCase {
    const char* label;
    // Functions instead of finished items: each is called when the test runs, and lambdas without
    // captures convert to this type.
    std::vector<YMetadata (*)()> items;
    // This and the next text go into the registry settings, which stand in for an aperture or
    // focal length the camera information does not give.
    const wchar_t* apertureText;
    const wchar_t* focalLengthText;
    // The number of entries is compared as well, so a rational that is not listed fails the case.
    std::vector<std::pair<int, double>> rationals;  // every rational entry expected
    int projection;                                 // ProjectedCSType, 0 for no keys
    std::vector<const wchar_t*> lines;              // debug lines expected
};

// GoogleTest finds this overload by argument lookup and prints the label for a failing case
// instead of the struct's bytes.
void PrintTo(const MetadataCase& c, std::ostream* out) {
    *out << c.label;
}

// Adds the parameter through WithParamInterface because TiffExifTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class TiffMetadataTest : public TiffExifTest, public testing::WithParamInterface<MetadataCase> {};

TEST_P(TiffMetadataTest, EntriesAndKeysFollowTheItems) {
    const MetadataCase& c = GetParam();
    // The settings must be in the registry before Export, which creates its exporter and writes
    // the file in one go.
    platform::Registry::CurrentUser().SetString(kKey, L"EXIFAperture", c.apertureText);
    platform::Registry::CurrentUser().SetString(kKey, L"EXIFFocalLength", c.focalLengthText);
    for (const auto make : c.items)
        image_->AddMetadata(make());
    const tiff_test::Page page = Export(*image_);
    ASSERT_TRUE(page.exif.has_value());
    EXPECT_EQ(page.exif->rationals.size(), c.rationals.size());
    for (const auto& [tag, value] : c.rationals) {
        // Ends the test on a missing entry, so that at() below does not throw and hide which tag
        // was absent.
        ASSERT_TRUE(page.exif->rationals.count(tag)) << tag;
        EXPECT_NEAR(page.exif->rationals.at(tag), value, 1e-6) << tag;
    }
    // No projection means no key directory at all, not a directory with an empty value.
    if (c.projection == 0) {
        EXPECT_FALSE(page.geoKeys.has_value());
    } else {
        ASSERT_TRUE(page.geoKeys.has_value());
        EXPECT_EQ(page.geoKeys->shorts.at(ProjectedCSTypeGeoKey), c.projection);
    }
    for (const wchar_t* line : c.lines)
        EXPECT_TRUE(HasLine(debug_.Lines(), line)) << line << "\n" << debug_.Joined();
}

constexpr int kFNumber = EXIFTAG_FNUMBER;
constexpr int kAperture = EXIFTAG_APERTUREVALUE;
constexpr int kFocal = EXIFTAG_FOCALLENGTH;
constexpr int kExposure = EXIFTAG_EXPOSURETIME;
constexpr int kShutter = EXIFTAG_SHUTTERSPEEDVALUE;

// Fallback works field by field: a camera record with zero aperture and focal length takes 8 and
// 12.5 from the settings but keeps its own exposure, 500 microseconds or 0.0005 s. Without a
// camera record there is no exposure entry, as no setting replaces it. The last usable item of a
// kind wins; in the row with the 17-byte camera record the values come from the complete item
// before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffMetadataTest,
    testing::Values(
        MetadataCase{"no camera information: aperture and focal length from the settings",
                     {[] { return LtcItem(0x01020304); }},
                     L" 4.5",
                     L"50",
                     {{kFNumber, 4.5}, {kAperture, 4.5}, {kFocal, 50.0}},
                     0,
                     {L"No camera info metadata", L"No GPS extended metadata"}},
        MetadataCase{"camera information without aperture and focal length",
                     {[] { return CameraItem(0.0, 0, 500.0); }},
                     L"8",
                     L"12.5",
                     {{kExposure, 0.0005},
                      {kShutter, 0.0005},
                      {kFNumber, 8.0},
                      {kAperture, 8.0},
                      {kFocal, 12.5}},
                     0,
                     {}},
        MetadataCase{"settings that are no numbers add nothing",
                     {[] { return LtcItem(1); }},
                     L"wide",
                     L"",
                     {},
                     0,
                     {}},
        MetadataCase{"the last camera item counts",
                     {[] { return CameraItem(1.4, 50, 100.0); },
                      [] { return CameraItem(5.6, 200, 2000.0); }},
                     L"",
                     L"",
                     {{kExposure, 0.002},
                      {kShutter, 0.002},
                      {kFNumber, 5.6},
                      {kAperture, 5.6},
                      {kFocal, 200.0}},
                     0,
                     {}},
        MetadataCase{"a camera item too short for its fields counts as absent",
                     {[] { return CameraItem(1.4, 50, 100.0); },
                      [] { return CameraItem(5.6, 200, 2000.0, 17); }},
                     L"",
                     L"",
                     {{kExposure, 0.0001},
                      {kShutter, 0.0001},
                      {kFNumber, 1.4},
                      {kAperture, 1.4},
                      {kFocal, 50.0}},
                     0,
                     {}},
        MetadataCase{"northern position",
                     {[] { return GpsItem(48.8566, 2.3522); }},
                     L"",
                     L"",
                     {},
                     32631,
                     {L"No camera info metadata"}},
        MetadataCase{"the last GPS item counts",
                     {[] { return GpsItem(48.8566, 2.3522); }, [] { return GpsItem(-33.9, 18.4); }},
                     L"",
                     L"",
                     {},
                     32734,
                     {}},
        MetadataCase{"a GPS item too short for its position counts as absent",
                     {[] { return GpsItem(-33.9, 18.4, 14); }},
                     L"",
                     L"",
                     {},
                     0,
                     {L"No GPS extended metadata"}},
        MetadataCase{"a position that is no number writes no keys",
                     {[] { return GpsItem(std::numeric_limits<double>::quiet_NaN(), 18.4); }},
                     L"",
                     L"",
                     {},
                     0,
                     {L"GPS position out of range"}},
        MetadataCase{"a position off the globe writes no keys",
                     {[] { return GpsItem(10.0, 1e300); }},
                     L"",
                     L"",
                     {},
                     0,
                     {L"GPS position out of range"}},
        MetadataCase{"non-finite camera values are left out",
                     {[] {
                         // Infinite aperture, zero focal length and NaN exposure leave no usable
                         // value, so no rational is expected. The test body still demands an EXIF
                         // directory, which then holds the other entries.
                         return CameraItem(std::numeric_limits<double>::infinity(), 0,
                                           std::numeric_limits<double>::quiet_NaN());
                     }},
                     L"",
                     L"",
                     {},
                     0,
                     {}}));

// Each page of a multi-page file carries its own EXIF directory and GeoTIFF keys.
TEST_F(TiffExifTest, EveryPageOfAMultiPageFileHasItsOwn) {
    // All three positions share longitude 18.4 and thus zone 34, so the sign of the latitude alone
    // decides between 32734 and 32634.
    const double latitudes[] = {-33.9, 48.8566, 10.0};
    CQuorinImageExporter exporter;
    exporter.SetTiffExif(true);
    ASSERT_TRUE(exporter.BeginMultiPageTiffExport(dir_.File(L"pages.tif").c_str(), 0, 1, 1));
    // One image object is changed between the exports, so each page must show the values the image
    // had at its own ExportImage call, not those of the first or last.
    for (int i = 0; i < 3; ++i) {
        image_->ClearMetadata();
        image_->AddMetadata(GpsItem(latitudes[i], 18.4));
        // Milliseconds 0, 100 and 200 must read back as three digits, so the first page gives
        // "000" and not "0".
        image_->SetTimestamp(1700000000, static_cast<std::uint16_t>(100 * i), 0);
        // Marks the page in its first sample, which ties the directories read back to the pixels
        // they were written with.
        image_->GetImageData()->plane0[0] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(exporter.ExportImage(image_.get(), nullptr));
    }
    exporter.EndExport();
    const std::vector<tiff_test::Page> pages = ReadTiff(dir_.File(L"pages.tif"));
    // Stops here on a wrong page count, since the loop below indexes three pages.
    ASSERT_EQ(pages.size(), 3u);
    const int projections[] = {32734, 32634, 32634};
    const char* subSeconds[] = {"000", "100", "200"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pages[i].exif.has_value());
        EXPECT_EQ(pages[i].exif->subSecTime, subSeconds[i]);
        ASSERT_TRUE(pages[i].geoKeys.has_value());
        EXPECT_EQ(pages[i].geoKeys->shorts.at(ProjectedCSTypeGeoKey), projections[i]);
        ASSERT_EQ(pages[i].samples.size(), 12u);
        EXPECT_EQ(pages[i].samples[0], static_cast<std::uint32_t>(i));
    }
}

struct TimeCase {
    const char* label;
    std::int32_t format;
    std::int32_t seconds;
    // Both fields can hold up to 65535, far beyond 999, and the rows with that value check that
    // such numbers are cut to the fixed width.
    std::uint16_t milliseconds, microseconds;
    std::vector<YMetadata (*)()> items;
    const char* text;  // null: no text
};

void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.label;
}

class TimeTextTest : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, FormatsAreNineteenCharacters) {
    const TimeCase& c = GetParam();
    ImagePtr image = MakeImage(4, 3, 8, 8, kFormatMono);
    // Read little-endian these four bytes are 0x12345678, the time code used when no complete LTC
    // item is present. The rows with item 0x01020304 show which source was taken: a whole item
    // gives 01:02:03-04, one cut to 3 bytes gives the pixels' 12:34:56-38.
    const std::uint8_t pixels[] = {0x78, 0x56, 0x34, 0x12};
    std::copy(std::begin(pixels), std::end(pixels), image->GetImageData()->plane0);
    image->SetTimestamp(c.seconds, c.milliseconds, c.microseconds);
    for (const auto make : c.items)
        image->AddMetadata(make());
    exporter::detail::TimeText text;
    // The filler serves both outcomes: a refused format must leave it untouched, and an accepted
    // one must write its own terminating NUL, or the comparison would run on into the filler.
    text.fill('#');
    const bool formatted = exporter::detail::FormatTimeText(text, *image, c.format);
    if (c.text == nullptr) {
        EXPECT_FALSE(formatted);
        EXPECT_EQ(text[0], '#');
        return;
    }
    ASSERT_TRUE(formatted);
    EXPECT_STREQ(text.data(), c.text);
    // Every format fills the 19 characters of a TIFF DateTime text, with spaces at the end where
    // it is shorter: "1700000000:250007" has 17 and gets two.
    EXPECT_EQ(std::string(text.data()).size(), 19u);
}

// Sub-seconds are milliseconds followed by microseconds, at least three digits each: 250 and 7
// give 250007. With 65535 twice the digits 6553565535 are cut where the 19 characters end, after
// 655356 in the compact format and after 6553565 behind "-0000000001:". In time codes, 0x78 prints
// as 38 because its 0x40 bit is not part of the number shown.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimeTextTest,
    testing::Values(
        TimeCase{"calendar at 0", 0, 0, 0, 0, {}, "1970:01:01 00:00:00"},
        TimeCase{"calendar", 0, 1700000000, 250, 7, {}, "2023:11:14 22:13:20"},
        TimeCase{"calendar before 1970",
                 0,
                 std::numeric_limits<std::int32_t>::min(),
                 0,
                 0,
                 {},
                 "1901:12:13 20:45:52"},
        TimeCase{"compact with sub-seconds", 1, 1700000000, 250, 7, {}, "231114 221320250007"},
        TimeCase{"compact with milliseconds beyond 999",
                 1,
                 1700000000,
                 65535,
                 65535,
                 {},
                 "231114 221320655356"},
        TimeCase{"seconds", 2, 1700000000, 250, 7, {}, "1700000000:250007  "},
        TimeCase{"seconds before 1970 and wide sub-seconds",
                 2,
                 -1,
                 65535,
                 65535,
                 {},
                 "-0000000001:6553565"},
        TimeCase{"time code of the LTC item",
                 3,
                 0,
                 0,
                 0,
                 {[] { return LtcItem(0x12345678); }},
                 "12:34:56-38        "},
        TimeCase{"time code of the first LTC item",
                 3,
                 0,
                 0,
                 0,
                 {[] { return LtcItem(0x01020304); }, [] { return LtcItem(0x12345678); }},
                 "01:02:03-04        "},
        TimeCase{
            "time code of the pixels without an LTC item", 3, 0, 0, 0, {}, "12:34:56-38        "},
        TimeCase{"time code of the pixels when the LTC item is short",
                 3,
                 0,
                 0,
                 0,
                 {[] { return LtcItem(0x01020304, 3); }},
                 "12:34:56-38        "},
        TimeCase{"unknown format", 4, 0, 0, 0, {}, nullptr},
        TimeCase{"negative format", -1, 0, 0, 0, {}, nullptr}));

}  // namespace
