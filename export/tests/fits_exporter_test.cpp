// FITS exports through the exporter, read back through CFITSIO: keywords, pixel type, axes,
// pixel order, file names, and what a failing disk leaves behind.
#include <fitsio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::FileSizeLimit;
using export_test::ImagePtr;
using export_test::MakeImage;
using export_test::Utf8;
namespace fs = std::filesystem;

// One header card, split by CFITSIO into its parts. A text value keeps its quotes, so a comparison
// with T_STMP must include them.
struct Card {
    std::string keyword, value, comment;
    std::string record;  // the whole card, trailing blanks dropped
};

struct FitsImage {
    int bitpix = 0;  // as stored: 8 or 16 (unsigned 16-bit is 16 with BZERO 32768)
    // Width first, then height, then the number of planes for a cube; at most three are kept.
    std::vector<LONGLONG> axes;
    std::vector<std::uint32_t> pixels;  // every element, BZERO applied
    std::vector<Card> cards;

    // The value text of the first card of `keyword`, as it stands in the header.
    std::string Value(const std::string& keyword) const {
        for (const Card& card : cards)
            if (card.keyword == keyword) return card.value;
        return "<none>";
    }
};

// Reads the first image and its whole header into memory. Gives nullopt when the file can't be
// opened or when a later call fails. CFITSIO carries an error along in `status`, so one check at
// the end covers all the reads.
std::optional<FitsImage> ReadFits(const fs::path& path) {
    fitsfile* file = nullptr;
    int status = 0;
    // This call takes the path literally. The ordinary open call would parse brackets and
    // parentheses in the name, and "shot(1)[2].fit" could not be opened by its real name.
    if (ffdkopn(&file, path.c_str(), READONLY, &status) != 0) return std::nullopt;
    FitsImage image;
    int naxis = 0;
    LONGLONG axes[3] = {};
    ffgiprll(file, 3, &image.bitpix, &naxis, axes, &status);
    // `naxis` may be larger than the three entries that were fetched, so it is capped to stay
    // inside the array.
    image.axes.assign(axes, axes + std::min(naxis, 3));
    // An image without axes has no pixels, but the product over an empty list would give 1.
    // Otherwise axes 4, 3, 5 give 60 elements.
    LONGLONG count = naxis > 0 ? 1 : 0;
    for (const LONGLONG axis : image.axes)
        count *= axis;
    image.pixels.resize(static_cast<std::size_t>(count));
    int anyNull = 0;
    // Elements are numbered from 1 and run on across planes, so one call reads a whole cube.
    // Reading as TUINT leaves room for unsigned 16-bit values after BZERO is added.
    if (count > 0) ffgpv(file, TUINT, 1, count, nullptr, image.pixels.data(), &anyNull, &status);
    int keys = 0, more = 0;
    ffghsp(file, &keys, &more, &status);
    // Header cards count from 1, and the loop ends at the first failed read.
    for (int i = 1; i <= keys && status == 0; ++i) {
        char keyword[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
        char record[FLEN_CARD];
        ffgkyn(file, i, keyword, value, comment, &status);
        ffgrec(file, i, record, &status);
        std::string text = record;
        // For an all-blank card the search gives npos, and npos + 1 wraps to 0, so the text is
        // simply emptied.
        text.erase(text.find_last_not_of(' ') + 1);
        image.cards.push_back({keyword, value, comment, text});
    }
    // The file is closed even after a failed read, and a status of its own keeps the close from
    // changing the verdict on the reads.
    int closeStatus = 0;
    ffclos(file, &closeStatus);
    if (status != 0) return std::nullopt;
    return image;
}

// `index` counts components, not pixels. The bit depth covers a whole pixel, so it is divided
// first: 24 / 3 = 8 takes one byte, 48 / 3 = 16 takes two. Packed formats don't fit this layout
// and must be converted before they are sampled.
std::uint32_t Sample(const CQuorinImage& image, std::size_t index) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    const std::uint32_t components = IsMonoFormat(info.imageFormat) ? 1 : 3;
    if (info.bitDepth / components <= 8) return pixels[index];
    // Two-byte samples are stored low byte first, so bytes 0x34 0x12 give 0x1234.
    return pixels[2 * index] | pixels[2 * index + 1] << 8;
}

// Component `component` of every pixel (0 for mono, 2 red, 1 green, 0 blue in a BGR image),
// bottom row first.
std::vector<std::uint32_t> BottomUp(const CQuorinImage& image, std::uint32_t component = 0) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint32_t components = IsMonoFormat(info.imageFormat) ? 1 : 3;
    std::vector<std::uint32_t> out;
    // The test runs before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter can't wrap inside it. A 5 x 3 mono image yields indices 10 to 14, then 5 to 9, then
    // 0 to 4. Rows are taken to follow each other without padding.
    for (std::uint32_t y = info.height; y-- > 0;)
        for (std::uint32_t x = 0; x < info.width; ++x)
            out.push_back(
                Sample(image, (std::size_t{y} * info.width + x) * components + component));
    return out;
}

// exporter_ is declared last, so it is built once the folder and registry helpers exist and is
// destroyed before them, while the folder is still there for any file it holds.
class FitsExportTest : public ::testing::Test {
  protected:
    fs::path At(const std::string& name) const { return dir_.Path() / name; }
    std::wstring Path(const std::wstring& name) const { return dir_.File(name); }

    testing_support::TempDir dir_;
    testing_support::TempRegistry registry_;
    CQuorinImageExporter exporter_;
};

TEST_F(FitsExportTest, NumberedMonoExportWritesBottomRowFirstWithItsKeywords) {
    ImagePtr first = MakeImage(5, 3, 8, 8, kFormatMono);
    ImagePtr second = MakeImage(5, 3, 8, 8, kFormatMono);
    // Reversing all 15 bytes (5 x 3) makes the second frame differ from the first, so a file
    // holding the wrong frame would be noticed.
    std::reverse(second->GetImageData()->plane0, second->GetImageData()->plane0 + 15);
    ASSERT_TRUE(exporter_.BeginFitsExport(Path(L"img.fit").c_str(), 0, 2, 1));
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter_.ExportImage(first.get(), name));
    EXPECT_EQ(name, Path(L"img-01"));  // the stem, without extension
    ASSERT_TRUE(exporter_.ExportImage(second.get(), name));
    EXPECT_EQ(name, Path(L"img-02"));
    ASSERT_TRUE(exporter_.EndExport());

    const std::optional<FitsImage> file = ReadFits(At("img-01.fit"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bitpix, 8);
    EXPECT_EQ(file->axes, (std::vector<LONGLONG>{5, 3}));
    EXPECT_EQ(file->pixels, BottomUp(*first));
    EXPECT_EQ(ReadFits(At("img-02.fit"))->pixels, BottomUp(*second));

    // The writer's cards, in the order written (the date is today's).
    std::vector<std::string> ours;
    // CFITSIO adds structural cards of its own, which are filtered out here. Since each COMMENT
    // card passes the filter, an extra one would make the comparison fail. DATE is reduced to its
    // keyword because its value changes from day to day.
    for (const Card& card : file->cards)
        if (card.keyword == "COMMENT" || card.keyword == "I_FORMAT" || card.keyword == "BITDEPHR" ||
            card.keyword == "SIZEBYTE" || card.keyword == "DATE" || card.keyword == "T_STMP")
            ours.push_back(card.keyword == "DATE" ? "DATE" : card.record);
    // SIZEBYTE is 5 * 3 pixels of one byte. The time stamp is 1700000000 seconds and 250 ms after
    // the epoch, in UTC.
    const std::vector<std::string> expected = {
        "COMMENT = ' Flexible Image  '  / TESSAL INC",
        "COMMENT = 'Transport System'   / TESSAL INC",
        "I_FORMAT= 'FORMAT MONO'        /  Image Format",
        "BITDEPHR=                    8 /  Real Bit depth",
        "SIZEBYTE=                   15 /  Image size",
        "DATE",
        "T_STMP  = 'Tue Nov 14 22:13:20.250' / time stamp",
    };
    EXPECT_EQ(ours, expected);
}

TEST_F(FitsExportTest, EachDescriptionGetsItsFilesAndPixelType) {
    // `bitDepth` is the storage of a whole pixel and `realBitDepth` the significant bits of one
    // component, while `bitpix` is the type expected in the file.
    struct Case {
        const char* label;
        std::uint32_t bitDepth, realBitDepth, format;
        int bitpix;
        bool colour;
    };
    // The two 48-bit rows differ only in real depth: 16 keeps 16-bit files, 12 drops to 8-bit
    // ones. Mono with 12 real bits stays 16-bit, so the colour rule does not carry over.
    const Case cases[] = {
        {"BGR 24", 24, 8, kFormatBgr, 8, true},
        {"BGR 48, real 16", 48, 16, kFormatBgr, 16, true},
        {"BGR 48, real 12", 48, 12, kFormatBgr, 8, true},
        {"RGB 24", 24, 8, kFormatRgb, 8, true},
        {"BGR 10 packed, always 16-bit", 32, 10, kFormatBgr10Packed, 16, true},
        {"mono 16, real 12", 16, 12, kFormatMono, 16, false},
        {"Bayer 8", 8, 8, kFormatMonoBayer, 8, false},
    };
    CQuorinImageConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImagePtr image = MakeImage(6, 4, c.bitDepth, c.realBitDepth, c.format);
        ASSERT_TRUE(exporter_.BeginFitsExportToPaths(0));
        ASSERT_TRUE(exporter_.ExportImageToPath(image.get(), Path(L"out.tif").c_str()));
        ASSERT_TRUE(exporter_.EndPathExport());
        // The pixels the file must hold: the converter's layout of the image, bottom row first.
        CQuorinImage layout;
        // Picks the conversion that matches the expected file: three components or one, 16 bits or
        // 8. This gives even the packed format a plain layout that BottomUp can sample.
        ASSERT_TRUE(c.colour ? (c.bitpix == 16 ? converter.ConvertToBGR48(*image, layout, false)
                                               : converter.ConvertToBGR24(*image, layout, false))
                             : (c.bitpix == 16 ? converter.ConvertToMono16(*image, layout, false)
                                               : converter.ConvertToMono8(*image, layout, false)));
        // Each file is paired with its component's place in the converted pixel. That layout is
        // BGR even for an RGB source, so red is 2 and blue is 0.
        const std::pair<const char*, std::uint32_t> mono[] = {{"out.fit", 0}};
        const std::pair<const char*, std::uint32_t> colour[] = {
            {"out_R.fit", 2}, {"out_G.fit", 1}, {"out_B.fit", 0}};
        // The lists have different lengths, so both branches are brought to a span of run-time
        // length, which the conditional needs as a common type.
        for (const auto& [name, component] :
             c.colour ? std::span(colour)
                      : std::span<const std::pair<const char*, std::uint32_t>>(mono)) {
            SCOPED_TRACE(name);
            const std::optional<FitsImage> file = ReadFits(At(name));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->bitpix, c.bitpix);
            // FITS 16-bit integers are signed, so unsigned data is stored shifted by 32768: 40000
            // is kept as 7232. Its 8-bit type is already unsigned and needs no such card.
            EXPECT_EQ(file->Value("BZERO"), c.bitpix == 16 ? "32768" : "<none>");
            EXPECT_EQ(file->pixels, BottomUp(layout, component));
            EXPECT_EQ(file->Value("BITDEPHR"), std::to_string(c.realBitDepth));
            // The size is that of the source image, not of the file's own pixels: BGR 48 gives 6 *
            // 4 * 48 / 8 = 144 in each of its three files.
            EXPECT_EQ(file->Value("SIZEBYTE"), std::to_string(6 * 4 * c.bitDepth / 8));
            // Later cases reuse these names. A leftover could pass for fresh output or upset the
            // check below that the other kind of name is absent.
            fs::remove(At(name));
        }
        EXPECT_FALSE(fs::exists(At(c.colour ? "out.fit" : "out_R.fit")));
        layout.Release(true);
    }
}

TEST_F(FitsExportTest, CubeHoldsEveryImageAsAPlaneWithTheFirstImagesKeywords) {
    std::vector<ImagePtr> images;
    for (int k = 0; k < 5; ++k) {
        images.push_back(MakeImage(4, 3, 16, 12, kFormatMono));
        std::uint8_t* pixels = images.back()->GetImageData()->plane0;
        // A plane has 4 * 3 * 2 = 24 bytes. Rotating by 2 * k bytes moves whole samples, so the
        // planes differ from each other without splitting a value.
        std::rotate(pixels, pixels + 2 * k, pixels + 24);
        // Each image gets its own second, which lets the T_STMP check below tell whose keywords
        // the cube holds.
        images.back()->SetTimestamp(1700000000 + k, 0, 0);
    }
    ASSERT_TRUE(exporter_.BeginFitsCubeExport(Path(L"cube.fit").c_str(), 0, 3, 1));
    wchar_t name[kExportNameCapacity];
    for (const ImagePtr& image : images)
        ASSERT_TRUE(exporter_.ExportImage(image.get(), name));
    // The reported name still counts the images, so the fifth gives 005, although all of them go
    // into cube.fit.
    EXPECT_EQ(name, Path(L"cube-005"));
    ASSERT_TRUE(exporter_.EndExport());

    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
    const std::optional<FitsImage> cube = ReadFits(At("cube.fit"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->bitpix, 16);
    // The third axis grows with each image and ends at 5.
    EXPECT_EQ(cube->axes, (std::vector<LONGLONG>{4, 3, 5}));
    std::vector<std::uint32_t> planes;
    for (const ImagePtr& image : images) {
        const std::vector<std::uint32_t> plane = BottomUp(*image);
        planes.insert(planes.end(), plane.begin(), plane.end());
    }
    EXPECT_EQ(cube->pixels, planes);
    EXPECT_EQ(cube->Value("T_STMP"), "'Tue Nov 14 22:13:20.000'");
    // Later images must add pixels only, not a second set of keywords.
    EXPECT_EQ(std::count_if(cube->cards.begin(), cube->cards.end(),
                            [](const Card& card) { return card.keyword == "T_STMP"; }),
              1);
}

TEST_F(FitsExportTest, CubeRefusesAnotherDescriptionAndKeepsItsPlanes) {
    ImagePtr image = MakeImage(4, 3, 24, 8, kFormatBgr);
    ImagePtr wider = MakeImage(5, 3, 24, 8, kFormatBgr);
    ImagePtr mono = MakeImage(4, 3, 8, 8, kFormatMono);
    ASSERT_TRUE(exporter_.BeginFitsCubeExport(Path(L"c.fit").c_str(), 0, 1, 1));
    ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
    ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
    // Refused for its width, as the mono image below is for its format. Neither refusal ends the
    // cube: the matching image that follows is accepted, so the third axis ends at 3, the number
    // of accepted images.
    EXPECT_FALSE(exporter_.ExportImage(wider.get(), nullptr));
    EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
    EXPECT_FALSE(exporter_.ExportImage(mono.get(), nullptr));
    ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
    ASSERT_TRUE(exporter_.EndExport());
    for (const char* name : {"c_R.fit", "c_G.fit", "c_B.fit"}) {
        SCOPED_TRACE(name);
        const std::optional<FitsImage> file = ReadFits(At(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->axes, (std::vector<LONGLONG>{4, 3, 3}));
    }
    EXPECT_FALSE(fs::exists(At("c.fit")));
}

TEST_F(FitsExportTest, FileNamesKeepNumberedStemsAndDropAPathsExtension) {
    ImagePtr image = MakeImage(2, 2, 8, 8, kFormatMono);
    ASSERT_TRUE(exporter_.BeginFitsExport(Path(L"run.2.fit").c_str(), 0, 2, 1));
    ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
    ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
    ASSERT_TRUE(exporter_.EndExport());
    EXPECT_TRUE(fs::exists(At("run.2-01.fit")));  // a dot in a stem is no extension
    EXPECT_TRUE(fs::exists(At("run.2-02.fit")));

    // Each path is paired with the file it must produce. In "dir.x/name" the dot belongs to the
    // folder, so nothing is cut off. That folder is not made by the test, so the export has to
    // create it.
    const std::pair<std::wstring, std::string> paths[] = {
        {L"a.tif", "a.fit"},
        {L"plain", "plain.fit"},
        {L"shot(1)[2].tif", "shot(1)[2].fit"},  // taken literally, not as CFITSIO syntax
        {L"!bang.tif", "!bang.fit"},
        {L"dir.x/name", "dir.x/name.fit"},
    };
    ASSERT_TRUE(exporter_.BeginFitsExportToPaths(0));
    for (const auto& [path, file] : paths) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(exporter_.ExportImageToPath(image.get(), Path(path).c_str()));
        // Read while the path export is still open: each file must be complete once its export
        // call returns.
        EXPECT_TRUE(ReadFits(At(file)));
    }
    // An existing file of the name is replaced.
    ImagePtr other = MakeImage(3, 1, 8, 8, kFormatMono);
    // The 3 x 1 size tells the new file from the 2 x 2 one written in the loop.
    ASSERT_TRUE(exporter_.ExportImageToPath(other.get(), Path(L"a.tif").c_str()));
    EXPECT_EQ(ReadFits(At("a.fit"))->axes, (std::vector<LONGLONG>{3, 1}));
    ASSERT_TRUE(exporter_.EndPathExport());
}

TEST_F(FitsExportTest, TimeStampTextHasAZeroPaddedDayAndMilliseconds) {
    ImagePtr image = MakeImage(2, 2, 8, 8, kFormatMono);
    // Five milliseconds after the epoch, so that both the day and the milliseconds need leading
    // zeros: "01" and ".005".
    image->SetTimestamp(0, 5, 0);
    ASSERT_TRUE(exporter_.BeginFitsExportToPaths(0));
    ASSERT_TRUE(exporter_.ExportImageToPath(image.get(), Path(L"epoch").c_str()));
    ASSERT_TRUE(exporter_.EndPathExport());
    EXPECT_EQ(ReadFits(At("epoch.fit"))->Value("T_STMP"), "'Thu Jan 01 00:00:00.005'");
}

TEST_F(FitsExportTest, AFileThatCannotBeCreatedFailsWithTheLibrarysMessage) {
    // A regular file stands where the export needs a folder, so the creation fails whatever the
    // user's rights are. The temporary stream closes at the end of this statement.
    std::ofstream(At("blocker")) << "a file, not a folder";
    ImagePtr image = MakeImage(2, 2, 24, 8, kFormatBgr);
    ASSERT_TRUE(exporter_.BeginFitsExportToPaths(0));
    testing_support::DebugCapture capture;
    EXPECT_FALSE(exporter_.ExportImageToPath(image.get(), Path(L"blocker/x.tif").c_str()));
    EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
    EXPECT_NE(capture.Joined().find(L"CFITSIO: Fits exporter - Error #"), std::wstring::npos)
        << capture.Joined();
    // A failed image does not spoil the session, which must still end successfully.
    ASSERT_TRUE(exporter_.EndPathExport());
}

TEST_F(FitsExportTest, AFullDiskFailsTheImageAndKeepsWhatWasAcknowledged) {
    // 64 x 64 unsigned 16-bit planes of 8192 bytes: header and two planes take 20160 bytes.
    std::vector<ImagePtr> images;
    for (int k = 0; k < 4; ++k) {
        images.push_back(MakeImage(64, 64, 16, 16, kFormatMono));
        std::uint8_t* pixels = images.back()->GetImageData()->plane0;
        // Shifts the plane by k samples, so each image can be told from the others when the cube
        // is read back.
        std::rotate(pixels, pixels + 2 * k, pixels + 8192);
    }
    ASSERT_TRUE(exporter_.BeginFitsCubeExport(Path(L"full.fit").c_str(), 0, 1, 1));
    ASSERT_TRUE(exporter_.ExportImage(images[0].get(), nullptr));
    {
        // FITS files grow in blocks of 2880 bytes. Two planes need 16384 bytes, or 6 blocks, plus
        // one for the header: 20160, which fits. Three planes need 9 blocks plus the header:
        // 28800, which does not.
        FileSizeLimit limit(24000);
        testing_support::DebugCapture capture;
        ASSERT_TRUE(exporter_.ExportImage(images[1].get(), nullptr));
        EXPECT_FALSE(exporter_.ExportImage(images[2].get(), nullptr));
        EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
        // Once a plane has failed, the next image is refused too, yet EndExport below must still
        // succeed with the limit in force.
        EXPECT_FALSE(exporter_.ExportImage(images[3].get(), nullptr));
        EXPECT_NE(capture.Joined().find(L"CFITSIO: Fits exporter - Error #"), std::wstring::npos);
        ASSERT_TRUE(exporter_.EndExport());
    }
    const std::optional<FitsImage> cube = ReadFits(At("full.fit"));
    ASSERT_TRUE(cube);
    // Only the two acknowledged planes may be counted; the failed third must not show in the axis.
    EXPECT_EQ(cube->axes, (std::vector<LONGLONG>{64, 64, 2}));
    std::vector<std::uint32_t> planes = BottomUp(*images[0]);
    const std::vector<std::uint32_t> second = BottomUp(*images[1]);
    planes.insert(planes.end(), second.begin(), second.end());
    EXPECT_EQ(cube->pixels, planes);

    // A file of its own per image: a failed one leaves nothing behind.
    ASSERT_TRUE(exporter_.BeginFitsExportToPaths(0));
    {
        // One plane needs 3 data blocks and a header block, 11520 bytes in all, so 6000 stops the
        // file partway.
        FileSizeLimit limit(6000);
        EXPECT_FALSE(exporter_.ExportImageToPath(images[0].get(), Path(L"single").c_str()));
    }
    EXPECT_FALSE(fs::exists(At("single.fit")));
    // The limit ended with its block. The same path must now work, so the failure may not leave
    // the session or the name blocked.
    ASSERT_TRUE(exporter_.ExportImageToPath(images[0].get(), Path(L"single").c_str()));
    EXPECT_EQ(ReadFits(At("single.fit"))->pixels, BottomUp(*images[0]));
    ASSERT_TRUE(exporter_.EndPathExport());
}

}  // namespace
