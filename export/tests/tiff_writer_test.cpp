// TIFF export, single-file and multi-page, read back through libtiff: the samples of every
// layout, the page tags, file naming across pages, the registry settings, and the failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "export/tests/tiff_read_support.h"
#include "imaging/ImageConverter.h"
#include "platform/Endian.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::ImagePtr;
using export_test::MakeImage;
using tiff_test::ReadTiff;
namespace fs = std::filesystem;

// The key under which the tests store the exporter's settings.
constexpr wchar_t kKey[] = L"Software\\Tessal";

// The index counts samples, not bytes: index 3 with 2-byte samples reads bytes 6 and 7, low byte
// first.
std::uint32_t SampleAt(const std::uint8_t* bytes, std::size_t index, unsigned sampleBytes) {
    return sampleBytes == 2 ? platform::LoadLE<std::uint16_t>(bytes + 2 * index) : bytes[index];
}

// Samples of a packed image in the file's order: pixel by pixel, output channel c taken from
// source channel order[c] of each `stride`-sample pixel, shifted left by `shift`.
std::vector<std::uint32_t> Rearranged(const CQuorinImage& image, unsigned sampleBytes,
                                      unsigned stride, std::vector<unsigned> order,
                                      unsigned shift) {
    const ImageInfo& info = *image.GetImageInfo();
    std::vector<std::uint32_t> out;
    // Pixels are taken as lying without gaps between rows. With stride 4 and order {2, 1, 0},
    // pixel 1 gives samples 6, 5 and 4, and sample 7 is dropped. The mask keeps what fits a 16-bit
    // sample: 0x1234 shifted by 4 becomes 0x2340.
    for (std::size_t p = 0; p < std::size_t{info.width} * info.height; ++p)
        for (const unsigned from : order)
            out.push_back(
                (SampleAt(image.GetImageData()->plane0, p * stride + from, sampleBytes) << shift) &
                0xFFFF);
    return out;
}

// A planar image's samples as R, G, B from the third, second and first plane.
std::vector<std::uint32_t> FromPlanes(const CQuorinImage& image, unsigned sampleBytes,
                                      unsigned shift) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint8_t* first = image.GetImageData()->plane0;
    // The optional is dereferenced unchecked, so this helper may be used for planar formats only.
    const seqlib::PlanarOffsets offsets =
        *seqlib::PlanarPlaneOffsets(info.imageFormat, info.imageSize);
    // Listed in output order, so the inner loop below yields R, G, B for each pixel although the
    // planes are stored B, G, R.
    const std::uint8_t* planes[] = {first + offsets.plane2, first + offsets.plane1, first};
    std::vector<std::uint32_t> out;
    // The same pixel index applies to all three planes. No mask is needed for the shifts in use: a
    // 10-bit 1023 shifted by 6 is 65472, which still fits 16 bits.
    for (std::size_t p = 0; p < std::size_t{info.width} * info.height; ++p)
        for (const std::uint8_t* plane : planes)
            out.push_back(SampleAt(plane, p, sampleBytes) << shift);
    return out;
}

using Conversion = bool (CQuorinImageConverter::*)(const CQuorinImage&, CQuorinImage&, bool);

// The samples of the image after the converter's own conversion, B, G, R turned to R, G, B.
std::vector<std::uint32_t> ConvertedBgr(const CQuorinImage& image, Conversion convert,
                                        unsigned shift) {
    // The expectation comes from the converter itself, so these cases check which conversion the
    // exporter picks and how it orders and shifts the result, not the colour arithmetic. If the
    // conversion fails the vector stays empty, which cannot match a page that was read with
    // pixels.
    CQuorinImageConverter converter;
    CQuorinImage converted;
    std::vector<std::uint32_t> out;
    if ((converter.*convert)(image, converted, false)) {
        // A 48-bit result has three 2-byte samples per pixel; the other conversion used here gives
        // 1-byte samples.
        const unsigned bytes = converted.GetImageInfo()->bitDepth == 48 ? 2 : 1;
        out = Rearranged(converted, bytes, 3, {2, 1, 0}, shift);
    }
    converted.Release(true);
    return out;
}

using Expected = std::function<std::vector<std::uint32_t>(const CQuorinImage&)>;

// Returns a recipe, not samples: the image exists only once the test runs. Capturing by value
// keeps a copy of the order list in the closure, since the parameter is gone by the time it is
// called.
Expected Packed(unsigned sampleBytes, unsigned stride, std::vector<unsigned> order,
                unsigned shift = 0) {
    return [=](const CQuorinImage& i) { return Rearranged(i, sampleBytes, stride, order, shift); };
}
// As Packed, for images whose channels lie in separate planes.
Expected Planes(unsigned sampleBytes, unsigned shift = 0) {
    return [=](const CQuorinImage& i) { return FromPlanes(i, sampleBytes, shift); };
}
// As Packed, for formats that the exporter has to convert first. The member function pointer
// selects the conversion.
Expected Converted(Conversion convert, unsigned shift = 0) {
    return [=](const CQuorinImage& i) { return ConvertedBgr(i, convert, shift); };
}

// The members up to multiPage describe the input image, the settings and the kind of export; the
// rest is what the file must contain. bitDepth counts a whole pixel and realBitDepth the used bits
// of a sample, so 48 with 12 means three 16-bit samples holding 12 bits each. A fillOrder of 0
// expects the tag to be absent.
struct LayoutCase {
    const char* label;
    std::uint32_t format, width, bitDepth, realBitDepth;
    std::uint32_t msb, keepYuv10Bit;  // registry values
    bool multiPage;
    std::uint16_t bits, samplesPerPixel, photometric, fillOrder;
    Expected expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the label for a failed case instead
// of the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.label;
}

// GoogleTest builds a new fixture for each case, so the registry and directory helpers live for
// exactly one case.
class TiffLayoutTest : public testing::TestWithParam<LayoutCase> {
  protected:
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
};

TEST_P(TiffLayoutTest, SamplesReadBackAsTheLayoutArrangesThem) {
    const LayoutCase& c = GetParam();
    // Both settings are stored before any exporter exists, so they are in place whenever it reads
    // them.
    platform::Registry::CurrentUser().SetDword(kKey, L"MSB", c.msb);
    platform::Registry::CurrentUser().SetDword(kKey, L"KeepYUV10bit", c.keepYuv10Bit);
    ImagePtr image = MakeImage(c.width, 3, c.bitDepth, c.realBitDepth, c.format);
    ASSERT_TRUE(image);
    // Taken before the exports: writing must leave the image as it was.
    const std::vector<std::uint32_t> expected = c.expected(*image);
    // Compression must not change the samples, so both passes compare with the same expectation.
    // Each pass has its own exporter and target file.
    for (const bool lzw : {false, true}) {
        SCOPED_TRACE(lzw ? "LZW" : "uncompressed");
        CQuorinImageExporter exporter;
        const std::wstring target = dir_.File(lzw ? L"lzw.tif" : L"plain.tif");
        // The number after the path is the count of counter digits and the next one the first
        // counter value. With 0 digits the file gets exactly the target name, which is why it is
        // read back from there.
        ASSERT_TRUE(c.multiPage ? exporter.BeginMultiPageTiffExport(target.c_str(), 0, 1, lzw)
                                : exporter.BeginTiffExport(target.c_str(), 0, 1, lzw));
        ASSERT_TRUE(exporter.ExportImage(image.get(), nullptr)) << exporter.GetLastErrorCode();
        ASSERT_TRUE(exporter.EndExport());
        const std::vector<tiff_test::Page> pages = ReadTiff(target);
        // Stops here on any other count, since the next line takes the first page.
        ASSERT_EQ(pages.size(), 1u);
        const tiff_test::Page& page = pages[0];
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, 3u);
        // Each row is a strip of its own, in both kinds of export and with or without LZW.
        EXPECT_EQ(page.rowsPerStrip, 1u);
        EXPECT_EQ(page.compression, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
        EXPECT_EQ(page.bits, c.bits);
        EXPECT_EQ(page.samplesPerPixel, c.samplesPerPixel);
        EXPECT_EQ(page.photometric, c.photometric);
        EXPECT_EQ(page.fillOrder, c.fillOrder);
        EXPECT_EQ(page.samples, expected);
    }
}

constexpr std::uint16_t kGrey = PHOTOMETRIC_MINISBLACK;
constexpr std::uint16_t kRgb = PHOTOMETRIC_RGB;

// The shift in a case is 16 minus the real depth: 4 for 12 bits, so that 0x0ABC is written as
// 0xABC0, and 6 for 10 bits. Real depths of 16 and 18 leave no room to shift. Grey pages carry a
// fill order, 1 with MSB set and 2 without, whereas RGB pages have none. The three 10-bit YUV
// cases show that 16-bit output needs both the setting and a single-file export.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffLayoutTest,
    testing::Values(
        LayoutCase{"mono 8 unshifted", kFormatMono, 5, 8, 8, 1, 0, false, 8, 1, kGrey, 1,
                   Packed(1, 1, {0})},
        LayoutCase{"mono 16 real 12 with MSB: moved to the top", kFormatMono, 5, 16, 12, 1, 0,
                   false, 16, 1, kGrey, 1, Packed(2, 1, {0}, 4)},
        LayoutCase{"mono 16 real 12 without MSB: as stored", kFormatMono, 5, 16, 12, 0, 0, false,
                   16, 1, kGrey, 2, Packed(2, 1, {0})},
        LayoutCase{"mono 16 little-endian through the converter", kFormatMonoLE, 5, 16, 16, 1, 0,
                   false, 16, 1, kGrey, 1, Packed(2, 1, {0})},
        LayoutCase{"BGR 24 to R, G, B", kFormatBgr, 5, 24, 8, 1, 0, false, 8, 3, kRgb, 0,
                   Packed(1, 3, {2, 1, 0})},
        LayoutCase{"RGB 24 as stored", kFormatRgb, 5, 24, 8, 1, 0, false, 8, 3, kRgb, 0,
                   Packed(1, 3, {0, 1, 2})},
        LayoutCase{"BGRx drops the fourth byte", kFormatBgrx, 5, 32, 8, 1, 0, false, 8, 3, kRgb, 0,
                   Packed(1, 4, {2, 1, 0})},
        LayoutCase{"RGB 48 real 12", kFormatRgb, 5, 48, 12, 1, 0, false, 16, 3, kRgb, 0,
                   Packed(2, 3, {0, 1, 2}, 4)},
        LayoutCase{"BGR 48 real 12 reversed and shifted", kFormatBgr, 5, 48, 12, 1, 0, false, 16, 3,
                   kRgb, 0, Packed(2, 3, {2, 1, 0}, 4)},
        LayoutCase{"BGR 48 real 18 is not shifted", kFormatBgr, 5, 48, 18, 1, 0, false, 16, 3, kRgb,
                   0, Packed(2, 3, {2, 1, 0})},
        LayoutCase{"planar BGR 8 from the third, second and first plane", kFormatBgrPlanar, 5, 24,
                   8, 1, 0, false, 8, 3, kRgb, 0, Planes(1)},
        LayoutCase{"planar BGR 16 real 10", kFormatBgrPlanar, 5, 48, 10, 1, 0, false, 16, 3, kRgb,
                   0, Planes(2, 6)},
        LayoutCase{"10-bit YUV kept at 16 bits", kFormatYuv422_10BitPacked, 6, 20, 20, 1, 1, false,
                   16, 3, kRgb, 0, Converted(&CQuorinImageConverter::ConvertToBGR48, 6)},
        LayoutCase{"10-bit YUV at 8 bits without the setting", kFormatYuv422_10BitPacked, 6, 20, 20,
                   1, 0, false, 8, 3, kRgb, 0, Converted(&CQuorinImageConverter::ConvertToBGR24)},
        LayoutCase{"10-bit YUV pages of a multi-page file are 8-bit", kFormatYuv422_10BitPacked, 6,
                   20, 20, 1, 1, true, 8, 3, kRgb, 0,
                   Converted(&CQuorinImageConverter::ConvertToBGR24)},
        LayoutCase{"UVY 4:4:4 converted to 8-bit RGB", kFormatUvy444, 5, 24, 8, 1, 0, false, 8, 3,
                   kRgb, 0, Converted(&CQuorinImageConverter::ConvertToBGR24)},
        LayoutCase{"BGR 565 through the converter", kFormatBgr565, 5, 16, 8, 1, 0, true, 8, 3, kRgb,
                   0, Converted(&CQuorinImageConverter::ConvertToBGR24)}));

class TiffExportTest : public testing::Test {
  protected:
    // Gives a name inside the temporary directory, so that exports and checks use the same full
    // path.
    std::wstring Path(const std::wstring& name) const { return dir_.File(name); }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
};

// The page tags in the directory's entry order, with the settings' texts and the time text.
TEST_F(TiffExportTest, PageTagsInOrderWithSettingsAndTime) {
    platform::Registry settings = platform::Registry::CurrentUser();
    settings.SetString(kKey, L"EXIFCopyright", L"\u00a9 Tessal");
    // 300 two-byte characters exceed the limit on length, and 259 being odd forces the cut to fall
    // inside a character. Only 129 whole ones fit, which is 258 bytes.
    settings.SetString(kKey, L"EXIFArtist", std::wstring(300, L'\u00e9'));  // 2 bytes each
    ImagePtr mono = MakeImage(4, 2, 8, 8, kFormatMono);
    ImagePtr colour = MakeImage(4, 2, 24, 8, kFormatBgr);
    CQuorinImageExporter exporter;
    // One counter digit starting at 1, with LZW: the two images go to tags-1.tif and tags-2.tif.
    ASSERT_TRUE(exporter.BeginTiffExport(Path(L"tags.tif").c_str(), 1, 1, 1));
    ASSERT_TRUE(exporter.ExportImage(mono.get(), nullptr));
    // Changed between two images of one running export, so it must affect the second file and
    // leave the first as it is.
    exporter.SetTimestampFormat(4);  // no time text: no DateTime
    ASSERT_TRUE(exporter.ExportImage(colour.get(), nullptr));
    exporter.EndExport();

    const std::vector<tiff_test::Page> first = ReadTiff(Path(L"tags-1.tif"));
    ASSERT_EQ(first.size(), 1u);
    // TIFF wants the entries in ascending order, so the raw list is compared, not a set. The grey
    // page has 266 (FillOrder) and 306 (DateTime), both of which are missing from the second list:
    // the first because that page is RGB, the other because of the time format.
    EXPECT_EQ(first[0].tags,
              (std::vector<std::uint16_t>{256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282,
                                          283, 284, 306, 315, 33432}));
    EXPECT_EQ(first[0].compression, COMPRESSION_LZW);
    EXPECT_EQ(first[0].planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(first[0].xResolution, 72.0f);
    EXPECT_EQ(first[0].yResolution, 72.0f);
    // This is 1700000000 seconds of Unix time, read as UTC and written with colons in the date as
    // TIFF requires.
    EXPECT_EQ(first[0].dateTime, "2023:11:14 22:13:20");
    EXPECT_EQ(first[0].copyright, "\u00a9 Tessal");
    // 259 characters from the settings, cut to 259 bytes at a character boundary.
    EXPECT_EQ(first[0].artist, platform::WideToUtf8(std::wstring(129, L'\u00e9')));
    const std::vector<tiff_test::Page> second = ReadTiff(Path(L"tags-2.tif"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].tags, (std::vector<std::uint16_t>{256, 257, 258, 259, 262, 273, 277, 278,
                                                          279, 282, 283, 284, 315, 33432}));
    EXPECT_FALSE(second[0].dateTime.has_value());
}

// Pages 1-3 share a size and a file; the fourth has another size and starts the file named
// with the counter at that moment. Every page keeps its own pixels.
TEST_F(TiffExportTest, MultiPageFileEndsWhenTheDescriptionChanges) {
    std::vector<ImagePtr> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(MakeImage(4, 3, 8, 8, kFormatMono));
        // The first pixel becomes 100, 101 or 102, so that swapped or repeated pages would show in
        // the comparison below.
        images.back()->GetImageData()->plane0[0] = static_cast<std::uint8_t>(100 + i);
    }
    // Only the width differs, which is enough to end the file.
    images.push_back(MakeImage(5, 3, 8, 8, kFormatMono));
    CQuorinImageExporter exporter;
    // Two digits, starting at 7.
    ASSERT_TRUE(exporter.BeginMultiPageTiffExport(Path(L"pages.tif").c_str(), 2, 7, 0));
    std::vector<std::wstring> names;
    for (const ImagePtr& image : images) {
        wchar_t name[kExportNameCapacity];
        ASSERT_TRUE(exporter.ExportImage(image.get(), name));
        names.emplace_back(name);
    }
    // The counter advances with each image, not with each file. Images 7, 8 and 9 share the file
    // named when its first page was written, and the fourth arrives at 10.
    EXPECT_EQ(names, (std::vector<std::wstring>{Path(L"pages-07.tif"), Path(L"pages-07.tif"),
                                                Path(L"pages-07.tif"), Path(L"pages-10.tif")}));
    EXPECT_TRUE(exporter.EndExport());
    // Read only after EndExport, when the exporter has finished its last file too.
    const std::vector<tiff_test::Page> first = ReadTiff(Path(L"pages-07.tif"));
    ASSERT_EQ(first.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].width, 4u);
        // Compared with the images kept from above, so each page is checked against its own
        // source.
        EXPECT_EQ(first[i].samples, Rearranged(*images[i], 1, 1, {0}, 0)) << i;
    }
    const std::vector<tiff_test::Page> second = ReadTiff(Path(L"pages-10.tif"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].width, 5u);
    // The second and third page used up numbers 8 and 9 without creating files of those names.
    EXPECT_FALSE(fs::exists(Path(L"pages-08.tif")));
}

// In this mode the caller names each file: no counter is added, and a path without an extension is
// used as it stands.
TEST_F(TiffExportTest, PathExportWritesEachImageToItsPath) {
    ImagePtr image = MakeImage(4, 3, 16, 12, kFormatMono);
    CQuorinImageExporter exporter;
    ASSERT_TRUE(exporter.BeginTiffExportToPaths());
    ASSERT_TRUE(exporter.ExportImageToPath(image.get(), Path(L"sub/one.tiff").c_str()));
    ASSERT_TRUE(exporter.ExportImageToPath(image.get(), Path(L"two").c_str()));
    EXPECT_TRUE(exporter.EndPathExport());
    for (const wchar_t* name : {L"sub/one.tiff", L"two"}) {
        const std::vector<tiff_test::Page> pages = ReadTiff(Path(name));
        ASSERT_EQ(pages.size(), 1u) << fs::path(name);
        // No MSB value is stored in this test, yet the 12-bit samples are expected at the top of
        // their 16 bits, shifted by 4.
        EXPECT_EQ(pages[0].samples, Rearranged(*image, 2, 1, {0}, 4));
    }
}

// A format the writers do not take is skipped: nothing written, no name, the export goes on.
TEST_F(TiffExportTest, SkippedFormatWritesNothingAndNamesNoFile) {
    ImagePtr skipped = MakeImage(4, 3, 8, 8, kFormatPolarizedPpm);
    ImagePtr mono = MakeImage(4, 3, 8, 8, kFormatMono);
    // Both kinds of export must treat the skipped image alike, down to the numbers in the file
    // names.
    for (const bool multiPage : {false, true}) {
        SCOPED_TRACE(multiPage ? "multi-page" : "single file");
        const std::wstring target = Path(multiPage ? L"m.tif" : L"s.tif");
        CQuorinImageExporter exporter;
        ASSERT_TRUE(multiPage ? exporter.BeginMultiPageTiffExport(target.c_str(), 1, 1, 0)
                              : exporter.BeginTiffExport(target.c_str(), 1, 1, 0));
        wchar_t name[kExportNameCapacity];
        ASSERT_TRUE(exporter.ExportImage(mono.get(), name));
        // Skipping counts as success. The buffer still holds the name of the first file at this
        // point, so the check below proves that it is cleared and not merely left alone.
        ASSERT_TRUE(exporter.ExportImage(skipped.get(), name));
        EXPECT_STREQ(name, L"");
        ASSERT_TRUE(exporter.ExportImage(mono.get(), name));
        exporter.EndExport();
        // In a multi-page export the skipped image's other description ended the first file.
        const std::wstring stem = target.substr(0, target.size() - 4);
        // The skipped image used up number 2, so the third image gets 3 and no file with 2
        // appears.
        EXPECT_STREQ(name, (stem + L"-3.tif").c_str());
        EXPECT_EQ(ReadTiff(stem + L"-1.tif").size(), 1u);
        EXPECT_FALSE(fs::exists(stem + L"-2.tif"));
        EXPECT_EQ(ReadTiff(stem + L"-3.tif").size(), 1u);
    }
}

// Images that cannot be written fail with 170 and leave no file behind: no pixels, a layout no
// strip writer takes, a buffer smaller than the image it describes, a failed conversion.
TEST_F(TiffExportTest, UnwritableImagesFailWithoutAFile) {
    // Each entry breaks a different precondition of writing. They are built once and run through
    // both kinds of export.
    std::vector<ImagePtr> images;
    images.push_back(ImagePtr(new CQuorinImage));
    // The description itself is consistent, 4 x 3 pixels of one byte being 12 bytes, so the
    // missing pixels are the sole reason to fail.
    images.back()->SetImageInfo(4, 3, 8, 8, 12, kFormatMono);  // no pixel data
    images.push_back(MakeImage(4, 3, 24, 12, kFormatBgr));     // 12 bits in 8-bit samples
    images.push_back(MakeImage(4, 3, 12, 12, kFormatMono));    // 12-bit grey samples
    images.push_back(MakeImage(4, 3, 24, 16, kFormatBgrPlanar));
    images.push_back(MakeImage(4, 3, 24, 8, kFormatUvy444));
    // The description is replaced after the pixels were made: 16 bits a pixel and 24 bytes agree
    // with each other, but not with a 4:4:4 format, which takes 24 bits.
    images.back()->SetImageInfo(4, 3, 16, 8, 24, kFormatUvy444);  // not its layout's depth
    images.push_back(MakeImage(4, 3, 24, 8, kFormatBgr));
    // 4 x 3 pixels of 3 bytes need 36 bytes, while the description admits to 20. Writing has to
    // stop at the stated size and not read on.
    images.back()->SetImageInfo(4, 3, 24, 8, 20, kFormatBgr);  // claims fewer bytes than it shows
    images.push_back(MakeImage(4, 3, 32, 10, kFormatRgb10PackedPhoenix));  // no conversion
    ImagePtr good = MakeImage(4, 3, 8, 8, kFormatMono);
    for (const bool multiPage : {false, true}) {
        const std::wstring target = Path(multiPage ? L"m.tif" : L"s.tif");
        const std::wstring written = target.substr(0, target.size() - 4) + L"-1.tif";
        // One exporter takes all the failures in a row, so the good image at the end also shows
        // that they leave it usable.
        CQuorinImageExporter exporter;
        ASSERT_TRUE(multiPage ? exporter.BeginMultiPageTiffExport(target.c_str(), 1, 1, 0)
                              : exporter.BeginTiffExport(target.c_str(), 1, 1, 0));
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_FALSE(exporter.ExportImage(images[i].get(), nullptr)) << i;
            EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError) << i;
            // Checked after each failure while the export is still open, so a file that was
            // created and removed only at the end would be noticed.
            EXPECT_FALSE(fs::exists(written)) << i;
        }
        // Still gets number 1: unlike a skipped image, a failed one does not advance the counter.
        ASSERT_TRUE(exporter.ExportImage(good.get(), nullptr));
        exporter.EndExport();
        EXPECT_EQ(ReadTiff(written).size(), 1u);
    }
}

// Files that cannot grow beyond a size, as on a full disk: a page that meets the limit fails
// with 170 and ends its file, every page the writer acknowledged is whole in the file it was
// reported in, and the next image starts a new file named with the counter at that moment.
TEST_F(TiffExportTest, FullDiskKeepsEveryAcknowledgedPage) {
    // 64 x 32 samples of 2 bytes are 4096 bytes. Seven pages of pixels take 28672 of the 30000
    // bytes allowed and an eighth cannot fit, so twelve images are sure to meet the limit.
    ImagePtr image = MakeImage(64, 32, 16, 12, kFormatMono);  // 4 KB of pixels a page
    constexpr int kImages = 12;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the exporter can report.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::wstring> names;  // of each image, empty when it failed
    {
        CQuorinImageExporter exporter;
        exporter.SetTiffExif(true);
        ASSERT_TRUE(exporter.BeginMultiPageTiffExport(Path(L"full.tif").c_str(), 2, 1, 0));
        // Only the soft limit is lowered. The hard limit stays, so that the process may raise the
        // soft one again afterwards.
        rlimit limit = previous;
        limit.rlim_cur = 30000;  // bytes a file of this process may grow to
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        for (int i = 0; i < kImages; ++i) {
            // All pages have the same pixels, so the second in the timestamp is what identifies
            // each image in the files read back.
            image->SetTimestamp(1700000000 + i, 0, 0);
            wchar_t name[kExportNameCapacity] = L"";
            const bool written = exporter.ExportImage(image.get(), name);
            // The return value and the error code must agree for each image, which also requires a
            // success to clear the code of an earlier failure.
            EXPECT_EQ(written, exporter.GetLastErrorCode() == kErrSuccess);
            names.emplace_back(written ? name : L"");
        }
        // Ends the export while the limit still holds, so finishing the last file is put to the
        // same test. The limit is lifted before anything is read back.
        exporter.EndExport();
        setrlimit(RLIMIT_FSIZE, &previous);
    }
    std::signal(SIGXFSZ, previousSignal);
    // Without at least one failed image the limit was not reached and the checks below would prove
    // nothing.
    ASSERT_GT(std::count(names.begin(), names.end(), L""), 0);
    // Each file holds exactly the images acknowledged under its name, in order.
    std::vector<std::wstring> files(names.begin(), names.end());
    files.erase(std::remove(files.begin(), files.end(), L""), files.end());
    // Drops neighbouring repeats, which is enough because the images of one file follow each
    // other: names A, A, B, B become A, B.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    // More than one file means that the export went on after a failed page.
    ASSERT_GT(files.size(), 1u);
    for (const std::wstring& file : files) {
        SCOPED_TRACE(fs::path(file).filename());
        std::vector<std::string> expected;
        // Image 0 is expected at second 20 and image 11 at second 31, so the minute does not
        // change and the number keeps two digits.
        for (int i = 0; i < kImages; ++i)
            if (names[i] == file) expected.push_back("2023:11:14 22:13:" + std::to_string(20 + i));
        const std::vector<tiff_test::Page> pages = ReadTiff(file);
        // Has to stop on a mismatch, because the loop indexes both lists with the same number. A
        // page left over from a failed write would show up here as one too many.
        ASSERT_EQ(pages.size(), expected.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].samples, Rearranged(*image, 2, 1, {0}, 4)) << p;
            // Must hold before the next line looks into the optional.
            ASSERT_TRUE(pages[p].exif.has_value()) << p;
            EXPECT_EQ(pages[p].exif->dateTimeOriginal, expected[p]) << p;
        }
    }
}

}  // namespace
