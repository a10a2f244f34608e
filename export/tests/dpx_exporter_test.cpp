// The DPX writer: files read back by the tests' own reader (dpx_reader.h), the header checked at
// its offsets, refusals, and the exporter's DPX mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "export/DpxExporter.h"
#include "export/ImageExporter.h"
#include "export/tests/dpx_reader.h"
#include "export/tests/export_test_support.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using dpx_test::DpxFile;
using export_test::ImagePtr;
using export_test::MakeImage;
using export_test::Utf8;
namespace fs = std::filesystem;

// Header fields that differ between two files of one export: file name, creation time, source
// time and time code.
constexpr std::pair<std::size_t, std::size_t> kPerFileFields[] = {
    {36, 136}, {136, 160}, {1532, 1556}, {1920, 1924}};

// Works on a copy, so the caller's bytes stay intact. The ranges are half-open and the last ends
// at 1924, so the input must hold at least that many bytes; a bare 2048-byte header will do as
// well as a whole file.
std::vector<std::uint8_t> WithoutPerFileFields(std::vector<std::uint8_t> bytes) {
    for (const auto& [from, to] : kPerFileFields)
        std::fill(bytes.begin() + from, bytes.begin() + to, 0);
    return bytes;
}

// Reads one source sample straight from the pixels, independently of the writer. The index counts
// samples, not pixels or bytes, and lines are taken to follow each other without padding.
std::uint32_t SourceSample(const CQuorinImage& image, std::size_t index) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    const std::uint32_t components = IsMonoFormat(info.imageFormat) ? 1 : 3;
    // bitDepth covers a whole pixel, so it is divided by the components first: 24 / 3 is one byte
    // a sample, while 48 / 3 is two, low byte first.
    if (info.bitDepth / components == 8) return pixels[index];
    return pixels[2 * index] | pixels[2 * index + 1] << 8;
}

// The samples that the file must hold: the first `pixels` of every line, red, green and blue
// for an RGB file (a mono source gives its grey to all three), each shifted left by `shift`
// (right for a negative shift).
std::vector<std::uint32_t> Expected(const CQuorinImage& image, std::uint32_t pixels,
                                    std::uint32_t fileComponents, int shift) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint32_t components = IsMonoFormat(info.imageFormat) ? 1 : 3;
    std::vector<std::uint32_t> out;
    for (std::uint32_t y = 0; y < info.height; ++y)
        for (std::uint32_t x = 0; x < pixels; ++x)
            for (std::uint32_t c = 0; c < fileComponents; ++c) {
                // Maps the file's red, green, blue order to the source order. For BGR, red (c = 0)
                // is read from position 2 and blue (c = 2) from position 0; a mono pixel has just
                // position 0.
                const std::uint32_t inPixel = components == 1                  ? 0
                                              : info.imageFormat == kFormatBgr ? 2 - c
                                                                               : c;
                // The line start uses the full source width, not `pixels`. When a 1000-pixel line
                // is written as 999 pixels, the next line must still start at pixel 1000, or every
                // later line would be compared one pixel off.
                const std::uint32_t value =
                    SourceSample(image, (std::size_t{y} * info.width + x) * components + inPixel);
                // A shift of 2 takes an 8-bit 255 to 1020, and -2 takes a 12-bit 4095 to 1023.
                // Negative values are negated first because shifting by a negative count is
                // undefined.
                out.push_back(shift >= 0 ? value << shift : value >> -shift);
            }
    return out;
}

// Gives each test a temporary folder and one writer with its export already open. Images written
// through Write() therefore share one export, and must agree in their description unless the test
// sets the converter again. The writer is declared after the converter and the folder, so it is
// destroyed before them.
class DpxWriterTest : public ::testing::Test {
  protected:
    // Setting the converter is what makes the writer ready; after FinishExport it refuses images
    // until this is called again.
    void SetUp() override { writer_.SetConverter(&converter_); }
    void TearDown() override { writer_.FinishExport(); }

    std::wstring Path(const std::wstring& name) const { return dir_.File(name); }
    bool Write(const CQuorinImage& image, const std::wstring& name, std::uint32_t timeCode = 0,
               bool timeCodeFlag = false) {
        return writer_.ExportImage(image, Path(name).c_str(), timeCode, timeCodeFlag, 30.0);
    }
    // Empty when the file is missing or shorter than the 2048-byte header. Tests that dereference
    // the result directly rely on an earlier check that the write succeeded.
    std::optional<DpxFile> Read(const std::wstring& name) const {
        return DpxFile::Load(Utf8(Path(name)));
    }

    testing_support::TempDir dir_;
    CQuorinImageConverter converter_;
    CDpxExporter writer_;
};

// One source image and the file layout it must produce. pixelsPerLine can be smaller than width,
// because a packed mono line may drop trailing pixels; lineBytes includes the padding.
struct LayoutCase {
    const char* label;
    std::uint32_t width, height, bitDepth, realBitDepth, format;
    bool forceColor;
    std::uint8_t descriptor, bitSize;
    std::uint16_t packing;
    std::uint32_t pixelsPerLine;
    std::size_t lineBytes;
    int shift;  // file sample = source sample shifted by this
};

// The line sizes follow from the packing. 999 ten-bit samples fill 333 words, or 1332 bytes; 1001
// single bytes are padded to 1004; 21 twelve-bit samples take two bytes each, 42 in all, with no
// padding to a multiple of four. Forced colour gives 10-bit RGB whatever the source, so 6 mono
// pixels need 6 words, 24 bytes.
const LayoutCase kLayouts[] = {
    {"8-bit mono, width 1001", 1001, 10, 8, 8, kFormatMono, false, 6, 8, 0, 1001, 1004, 0},
    {"16-bit mono, real 10, width 1000", 1000, 4, 16, 10, kFormatMono, false, 6, 10, 1, 999, 1332,
     0},
    {"12-bit mono, width 1001", 1001, 4, 16, 12, kFormatMono, false, 6, 12, 1, 1000, 2000, 0},
    {"16-bit Bayer", 5, 3, 16, 16, kFormatMonoBayer, false, 6, 16, 0, 5, 10, 0},
    {"BGR 24", 7, 3, 24, 8, kFormatBgr, false, 50, 8, 0, 7, 24, 0},
    {"RGB 24", 7, 3, 24, 8, kFormatRgb, false, 50, 8, 0, 7, 24, 0},
    {"BGR 48, real 10", 7, 3, 48, 10, kFormatBgr, false, 50, 10, 1, 7, 28, 0},
    {"RGB 48, real 10", 7, 3, 48, 10, kFormatRgb, false, 50, 10, 1, 7, 28, 0},
    {"BGR 48, real 12", 7, 3, 48, 12, kFormatBgr, false, 50, 12, 1, 7, 42, 0},
    {"BGR 48, real 16", 7, 3, 48, 16, kFormatBgr, false, 50, 16, 0, 7, 42, 0},
    {"BGR 48, real 10, in several blocks", 1000, 300, 48, 10, kFormatBgr, false, 50, 10, 1, 1000,
     4000, 0},
    {"forced colour, 8-bit mono", 6, 2, 8, 8, kFormatMono, true, 50, 10, 1, 6, 24, 2},
    {"forced colour, BGR 48 real 12", 5, 2, 48, 12, kFormatBgr, true, 50, 10, 1, 5, 20, -2},
    {"forced colour, RGB 24", 5, 2, 24, 8, kFormatRgb, true, 50, 10, 1, 5, 20, 2},
};

TEST_F(DpxWriterTest, LayoutsReadBackWithRedGreenBlueInOrder) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.label);
        ImagePtr image = MakeImage(c.width, c.height, c.bitDepth, c.realBitDepth, c.format);
        ASSERT_NE(image, nullptr);
        // A writer for each case, since the first image fixes the description for the rest of an
        // export and these cases differ in size, depth and format.
        CDpxExporter writer;
        writer.SetConverter(&converter_);
        writer.SetForceColor(c.forceColor);
        const std::wstring name = Path(L"layout.dpx");
        ASSERT_TRUE(writer.ExportImage(*image, name.c_str(), 0, false, 30.0));
        const std::optional<DpxFile> file = DpxFile::Load(Utf8(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Descriptor(), c.descriptor);
        EXPECT_EQ(file->BitSize(), c.bitSize);
        EXPECT_EQ(file->Packing(), c.packing);
        EXPECT_EQ(file->PixelsPerLine(), c.pixelsPerLine);
        EXPECT_EQ(file->Lines(), c.height);
        // The source size keeps the full width even where the element is narrower: 1000 here
        // against 999 pixels per line for the 10-bit mono case.
        EXPECT_EQ(file->U32(1424), c.width);  // horizontal source size
        EXPECT_EQ(file->U32(1428), c.height);
        EXPECT_EQ(file->LineBytes(), c.lineBytes);
        // The header plus the padded lines: the 1001 x 10 mono case gives 2048 + 1004 * 10 = 12088
        // bytes. The size field in the header and the real file length must both match it.
        const std::size_t size = 2048 + c.lineBytes * c.height;
        EXPECT_EQ(file->U32(16), size);
        EXPECT_EQ(file->Bytes().size(), size);
        // Descriptor 50 means three samples a pixel in the file, even when the source is mono, so
        // the expected count comes from the file's layout and not from the image.
        EXPECT_EQ(file->Samples(),
                  Expected(*image, c.pixelsPerLine, c.descriptor == 50 ? 3 : 1, c.shift));
        writer.FinishExport();
    }
}

// Compares whole words rather than decoded samples. The reader masks or shifts away the unused
// bits, so stray bits there would go unnoticed in the layout test but fail here.
TEST_F(DpxWriterTest, RawWordsHoldTheDocumentedFields) {
    // Mono 10-bit: the first pixel of a group in bits 2-11; colour 10-bit: red in bits 22-31;
    // 12-bit: the sample shifted left by 4, little-endian; line padding zero.
    ImagePtr mono10 = MakeImage(3, 1, 16, 10, kFormatMono);
    ImagePtr bgr10 = MakeImage(1, 1, 48, 10, kFormatBgr);
    ImagePtr mono12 = MakeImage(2, 1, 16, 12, kFormatMono);
    ImagePtr mono8 = MakeImage(5, 1, 8, 8, kFormatMono);
    // Each in an export of its own.
    for (const auto& [image, name] :
         {std::pair{mono10.get(), L"m10.dpx"}, std::pair{bgr10.get(), L"c10.dpx"},
          std::pair{mono12.get(), L"m12.dpx"}, std::pair{mono8.get(), L"m8.dpx"}}) {
        // Setting the converter again starts a new export, so the description fixed by the
        // previous image does not refuse this one.
        writer_.SetConverter(&converter_);
        ASSERT_TRUE(Write(*image, name));
    }
    // The first four bytes after the 2048-byte header, read as a little-endian word.
    const auto word = [&](const wchar_t* name) { return Read(name)->U32(2048); };
    EXPECT_EQ(word(L"m10.dpx"), SourceSample(*mono10, 0) << 2 | SourceSample(*mono10, 1) << 12 |
                                    SourceSample(*mono10, 2) << 22);
    // The source is BGR, so sample 2 is red and goes to the top field, while sample 0 is blue and
    // goes to the bottom one.
    EXPECT_EQ(word(L"c10.dpx"), SourceSample(*bgr10, 2) << 22 | SourceSample(*bgr10, 1) << 12 |
                                    SourceSample(*bgr10, 0) << 2);
    EXPECT_EQ(Read(L"m12.dpx")->U16(2048), SourceSample(*mono12, 0) << 4);
    const std::optional<DpxFile> padded = Read(L"m8.dpx");
    // Five one-byte samples are padded to the next multiple of four, 8 bytes; the check below
    // reads the last two of the three padding bytes.
    EXPECT_EQ(padded->Bytes().size(), 2048u + 8);
    EXPECT_EQ(padded->U16(2048 + 6), 0);
}

// Checks the header against literal offsets, so a field that moves or changes size shows up even
// if the writer stays consistent with itself. The time code has four different bytes, which makes
// a wrong byte order visible.
TEST_F(DpxWriterTest, HeaderFieldsSitAtTheirOffsets) {
    ImagePtr image = MakeImage(4, 2, 24, 8, kFormatBgr);
    ASSERT_TRUE(Write(*image, L"header.dpx", 0x12345678, true));
    const std::optional<DpxFile> file = Read(L"header.dpx");
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t>& bytes = file->Bytes();
    // The magic number "SDPX" reversed, which marks a file whose numbers are little-endian.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "XPDS");
    EXPECT_EQ(file->U32(4), 2048u);
    EXPECT_EQ(file->Text(8, 8), "V2.0");
    EXPECT_EQ(file->U32(20), 1u);
    // The two header parts, 1664 and 384 bytes, add up to the 2048 at which the pixels begin.
    EXPECT_EQ(file->U32(24), 1664u);
    EXPECT_EQ(file->U32(28), 384u);
    EXPECT_EQ(file->U32(32), 0u);
    EXPECT_EQ(file->Text(36, 100), "header.dpx");
    EXPECT_NE(file->Text(160, 100).value_or(""), "");  // creator
    EXPECT_NE(file->Text(460, 200).value_or(""), "");  // copyright
    EXPECT_EQ(file->Text(260, 200), "");               // project
    EXPECT_EQ(file->U32(660), 0xFFFFFFFFu);
    EXPECT_EQ(file->U16(768), 0);  // orientation
    EXPECT_EQ(file->U16(770), 1);  // elements
    // The header has room for eight element descriptions of 72 bytes, starting at 780. Just the
    // first describes pixels; the other seven still carry default values, with descriptor 0 and
    // data offset 0.
    for (std::size_t element = 0; element < 8; ++element) {
        SCOPED_TRACE(element);
        const std::size_t at = 780 + 72 * element;
        const bool first = element == 0;
        EXPECT_EQ(file->U32(at), 0u);                    // unsigned data
        EXPECT_EQ(file->U32(at + 4), 0u);                // reference low data code
        EXPECT_EQ(file->Float(at + 8), 0.0f);            // reference low quantity
        EXPECT_EQ(file->U32(at + 12), 1023u);            // reference high data code
        EXPECT_EQ(file->U32(at + 16), 0x4003020Cu);      // 2.047
        EXPECT_EQ(file->Byte(at + 20), first ? 50 : 0);  // descriptor
        EXPECT_EQ(file->Byte(at + 21), 2);               // linear transfer
        EXPECT_EQ(file->Byte(at + 22), 2);               // colorimetric
        EXPECT_EQ(file->Byte(at + 23), 8);               // bit size
        EXPECT_EQ(file->U16(at + 24), first ? 0 : 1);    // packing
        EXPECT_EQ(file->U16(at + 26), 0);                // no run-length coding
        EXPECT_EQ(file->U32(at + 28), first ? 2048u : 0u);
        EXPECT_EQ(file->U32(at + 32), 0u);
        EXPECT_EQ(file->U32(at + 36), 0u);
        EXPECT_EQ(file->Text(at + 40, 32), "");
    }
    EXPECT_EQ(file->U32(1408), 0u);
    EXPECT_EQ(file->U32(1412), 0u);
    EXPECT_EQ(file->Text(1432, 100), "");
    EXPECT_EQ(file->Text(1532, 24), "2023:11:14:22:13:20Z");  // the image's timestamp
    EXPECT_EQ(file->Text(1556, 32), "Tessal Sequence File");
    EXPECT_EQ(file->Text(1588, 32), "");
    EXPECT_EQ(file->U32(1628), 0xFFFFFFFFu);
    EXPECT_EQ(file->U32(1632), 0xFFFFFFFFu);
    EXPECT_EQ(file->U32(1920), 0x12345678u);
    // True when every byte of the half-open range [from, to) is zero.
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes.begin() + from, bytes.begin() + to, [](auto b) { return !b; });
    };
    EXPECT_TRUE(zero(1620, 1628));  // border validity
    EXPECT_TRUE(zero(1636, 1664));  // scanned size, reserved
    EXPECT_TRUE(zero(1664, 1920));  // film header
    EXPECT_TRUE(zero(1924, 2048));  // rest of the television header
    // The creation time is the current UTC time.
    const std::string created = file->Text(136, 24).value_or("");
    std::tm parts{};
    const char* end = strptime(created.c_str(), "%Y:%m:%d:%H:%M:%SZ", &parts);
    // The size and the end pointer together demand that strptime used up the whole 20-character
    // text, with nothing after the Z. A mismatch returns null and fails the comparison too.
    EXPECT_TRUE(created.size() == 20 && end == created.c_str() + 20) << created;
}

// Two images of the same layout in one export must give equal headers once the per-file fields are
// cleared. The names, timestamps and time codes differ on purpose, so a further field that varied
// with them would be noticed.
TEST_F(DpxWriterTest, FilesOfOneExportDifferOnlyInTheirPerFileFieldsAndPixels) {
    ImagePtr first = MakeImage(9, 4, 16, 10, kFormatMono);
    ImagePtr second = MakeImage(9, 4, 16, 10, kFormatMono);
    std::uint8_t* pixels = second->GetImageData()->plane0;
    std::reverse(pixels,
                 pixels + second->GetImageInfo()->imageSize);  // other samples, still 10-bit
    second->SetTimestamp(1600000000, 0, 0);
    ASSERT_TRUE(Write(*first, L"one.dpx", 0x01020304, true));
    ASSERT_TRUE(Write(*second, L"second.dpx"));
    const std::vector<std::uint8_t> a = Read(L"one.dpx")->Bytes();
    const std::vector<std::uint8_t> b = Read(L"second.dpx")->Bytes();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
    const std::vector<std::uint8_t> headerA = WithoutPerFileFields({a.begin(), a.begin() + 2048});
    const std::vector<std::uint8_t> headerB = WithoutPerFileFields({b.begin(), b.begin() + 2048});
    EXPECT_EQ(headerA, headerB);
    // The first file had time code 0x01020304, so zero here shows that the value does not carry
    // over from one image to the next.
    EXPECT_EQ(Read(L"second.dpx")->U32(1920), 0u);  // no time code
    EXPECT_EQ(Read(L"second.dpx")->Text(1532, 24), "2020:09:13:12:26:40Z");
}

TEST_F(DpxWriterTest, BgrAndRgbSourcesOfOnePictureGiveOneFile) {
    struct Case {
        std::uint32_t bitDepth, realBitDepth;
        bool forceColor;
    };
    for (const Case c : {Case{24, 8, false}, Case{48, 16, false}, Case{48, 12, false},
                         Case{48, 10, false}, Case{24, 8, true}}) {
        SCOPED_TRACE(testing::Message()
                     << c.bitDepth << "/" << c.realBitDepth << " forced " << c.forceColor);
        ImagePtr bgr = MakeImage(5, 2, c.bitDepth, c.realBitDepth, kFormatBgr);
        ImagePtr rgb = MakeImage(5, 2, c.bitDepth, c.realBitDepth, kFormatRgb);
        // Bytes a sample: 24 / 24 is 1 and 48 / 24 is 2.
        const std::size_t sample = c.bitDepth / 24;
        std::uint8_t* from = bgr->GetImageData()->plane0;
        std::uint8_t* to = rgb->GetImageData()->plane0;
        // Makes the RGB image show the same picture as the BGR one by copying the three samples of
        // each of the 5 x 2 pixels in reverse order.
        for (std::size_t pixel = 0; pixel < 10; ++pixel)
            for (std::size_t k = 0; k < 3; ++k)
                std::memcpy(to + (pixel * 3 + k) * sample, from + (pixel * 3 + 2 - k) * sample,
                            sample);
        std::vector<std::uint8_t> files[2];
        for (int i = 0; i < 2; ++i) {
            CDpxExporter writer;
            writer.SetConverter(&converter_);
            writer.SetForceColor(c.forceColor);
            const std::wstring name = Path(L"picture.dpx");
            ASSERT_TRUE(writer.ExportImage(i == 0 ? *bgr : *rgb, name.c_str(), 0, false, 30.0));
            // Loaded before the next pass, which writes to the same path. The pixels stay in the
            // comparison; just the per-file header fields are cleared.
            files[i] = WithoutPerFileFields(DpxFile::Load(Utf8(name))->Bytes());
        }
        EXPECT_EQ(files[0], files[1]);
    }
}

// Each refusal is matched with its logged reason, so an image turned down for another cause fails
// the test. The cases share one writer and one file name.
TEST_F(DpxWriterTest, RefusedImagesLeaveNoFile) {
    ImagePtr fourteen = MakeImage(8, 2, 16, 14, kFormatMono);
    ImagePtr yuv20 = MakeImage(8, 2, 20, 10, kFormatYuv422_20Bit);
    ImagePtr tof = MakeImage(8, 2, 16, 16, kFormatTofRangeInt16);
    ImagePtr inconsistent = MakeImage(8, 2, 8, 10, kFormatMono);  // 10-bit samples in bytes
    CQuorinImage huge;  // packs to more than 2 GB (no pixels are needed to refuse it)
    // 70000 * 40000 is 2,800,000,000 bytes, above 2 GB but still within 32 bits. The image has no
    // pixels either, so the expected "2 GB" reason requires the size check to come before the
    // pixel check.
    huge.SetImageInfo(70000, 40000, 8, 8, 2800000000u, kFormatMono);
    CQuorinImage empty;
    empty.SetImageInfo(8, 2, 8, 8, 16, kFormatMono);
    struct Case {
        const char* label;
        const CQuorinImage* image;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"14-bit mono", fourteen.get(), L"real bit depth"},
        {"format 610", yuv20.get(), L"format"},
        {"time of flight", tof.get(), L"format"},
        {"10 bits in bytes", inconsistent.get(), L"real bit depth"},
        {"over 2 GB", &huge, L"2 GB"},
        {"no pixels", &empty, L"fewer pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A capture for each case, so a message from an earlier refusal cannot satisfy this one.
        testing_support::DebugCapture capture;
        EXPECT_FALSE(Write(*c.image, L"refused.dpx"));
        EXPECT_FALSE(fs::exists(dir_.Path() / "refused.dpx"));
        EXPECT_NE(capture.Joined().find(c.reason), std::wstring::npos) << capture.Joined();
    }
    // None of them fixed the export's description.
    ImagePtr accepted = MakeImage(3, 3, 24, 8, kFormatBgr);
    EXPECT_TRUE(Write(*accepted, L"accepted.dpx"));
}

TEST_F(DpxWriterTest, AFailedWriteFailsTheImageAndLeavesNoPartOfIt) {
    ImagePtr image = MakeImage(1000, 300, 48, 10, kFormatBgr);  // packed in several blocks
    {
        // The complete file would be 2048 + 4000 * 300 = 1,202,048 bytes, so the limit stops the
        // write about halfway, after data has already gone out. The enclosing block ends the limit
        // before the later writes.
        export_test::FileSizeLimit limit(600000);
        testing_support::DebugCapture capture;
        EXPECT_FALSE(Write(*image, L"partial.dpx"));
        EXPECT_NE(capture.Joined().find(L"write error"), std::wstring::npos);
    }
    EXPECT_FALSE(fs::exists(dir_.Path() / "partial.dpx"));
    if (fs::exists("/dev/full")) {
        // On Linux this device opens normally but fails writes as if the disk were full, which
        // reaches the error path without a size limit.
        EXPECT_FALSE(writer_.ExportImage(*image, L"/dev/full", 0, false, 30.0));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));  // a device is never removed
    }
    EXPECT_TRUE(Write(*image, L"partial.dpx"));  // the export goes on
    EXPECT_EQ(Read(L"partial.dpx")->Samples(), Expected(*image, 1000, 3, 0));
}

// Follows one writer through its states: the first image sets the description, differing images
// are refused without disturbing it, FinishExport closes the writer, and a new SetConverter
// accepts another description.
TEST_F(DpxWriterTest, TheFirstPackedImageFixesTheDescriptionUntilTheNextExport) {
    ImagePtr first = MakeImage(6, 2, 8, 8, kFormatMono);
    ImagePtr wider = MakeImage(7, 2, 8, 8, kFormatMono);
    ImagePtr deeper = MakeImage(6, 2, 16, 12, kFormatMono);
    ImagePtr colour = MakeImage(6, 2, 24, 8, kFormatBgr);
    ASSERT_TRUE(Write(*first, L"a.dpx"));
    // Each image departs from the first in one way: its width, its sample depth or its colour
    // format.
    for (const CQuorinImage* other : {wider.get(), deeper.get(), colour.get()})
        EXPECT_FALSE(Write(*other, L"b.dpx"));
    EXPECT_TRUE(Write(*first, L"c.dpx"));
    EXPECT_TRUE(writer_.FinishExport());
    EXPECT_FALSE(Write(*first, L"d.dpx"));  // not ready
    writer_.SetConverter(&converter_);
    EXPECT_TRUE(Write(*colour, L"e.dpx"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "b.dpx"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "d.dpx"));
}

TEST_F(DpxWriterTest, FileNameFieldHoldsTheLastComponentCutToFit) {
    ImagePtr image = MakeImage(2, 2, 8, 8, kFormatMono);
    // The name field has 100 bytes including its terminator. 49 accented letters take 98 bytes; a
    // 50th would fill the field, and cutting at 99 bytes would split a character, so the text ends
    // at 98.
    const std::wstring accents(80, L'\u00E9');  // 160 bytes of UTF-8
    struct Case {
        std::wstring name;
        std::string field;
    };
    const Case cases[] = {
        {L"take-7.dpx", "take-7.dpx"},
        {L"C:\\out\\take-7.dpx", "take-7.dpx"},  // backslashes separate folders too
        {accents + L".dpx", Utf8(accents.substr(0, 49))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(*image, c.name));
        EXPECT_EQ(Read(c.name)->Text(36, 100), c.field);
    }
}

// The clock is read before and after the write, and the stored time must lie between the two. Both
// sides count whole seconds, so a write within the same second passes.
TEST_F(DpxWriterTest, AZeroTimestampGivesTheCurrentTimeAsSourceTime) {
    ImagePtr image = MakeImage(2, 2, 8, 8, kFormatMono);
    image->SetTimestamp(0, 0, 0);
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Write(*image, L"now.dpx"));
    const std::string text = Read(L"now.dpx")->Text(1532, 24).value_or("");
    std::tm parts{};
    ASSERT_NE(strptime(text.c_str(), "%Y:%m:%d:%H:%M:%SZ", &parts), nullptr) << text;
    // timegm reads the parts as UTC, matching the Z in the text; mktime would apply the local time
    // zone.
    const std::time_t written = timegm(&parts);
    EXPECT_GE(written, before);
    EXPECT_LE(written, std::time(nullptr));
}

// Runs the writer through the exporter, first in the numbered mode and then with explicit paths,
// to check that the time code and the colour flag reach the file.
TEST(DpxExportTest, ExporterWritesNumberedFilesWithTheTimeCodeAndForcedColour) {
    testing_support::TempDir dir;
    testing_support::TempRegistry registry;
    CQuorinImageExporter exporter;
    ImagePtr image = MakeImage(4, 2, 8, 8, kFormatMono);
    YMetadata timeCode;
    // The exporter takes the time code from this metadata item; the second image has none and must
    // get 0.
    timeCode.SetType(34);
    const std::uint32_t code = 0x10203040;
    timeCode.SetData(&code, sizeof code);
    image->AddMetadata(timeCode);
    ImagePtr plain = MakeImage(4, 2, 8, 8, kFormatMono);
    // Arguments 2 and 1 give two-digit numbers starting at 1, hence clip-01 and clip-02.
    ASSERT_TRUE(exporter.BeginDpxExport(dir.File(L"clip.dpx").c_str(), true, 2, 1));
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter.ExportImage(image.get(), name));
    EXPECT_EQ(fs::path(name).filename(), "clip-01.dpx");
    ASSERT_TRUE(exporter.ExportImage(plain.get(), name));
    ASSERT_TRUE(exporter.EndExport());
    const std::optional<DpxFile> first = DpxFile::Load(Utf8(dir.File(L"clip-01.dpx")));
    const std::optional<DpxFile> second = DpxFile::Load(Utf8(dir.File(L"clip-02.dpx")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->U32(1920), code);
    EXPECT_EQ(second->U32(1920), 0u);
    EXPECT_EQ(first->Descriptor(), 50);  // the Begin's force-colour flag
    EXPECT_EQ(first->BitSize(), 10);

    // A new export takes any description again.
    ImagePtr colour = MakeImage(3, 3, 48, 16, kFormatBgr);
    // Without the colour flag the 16-bit source keeps its depth. A flag left over from the first
    // export would give 10 bits instead.
    ASSERT_TRUE(exporter.BeginDpxExportToPaths(false));
    EXPECT_TRUE(exporter.ExportImageToPath(colour.get(), dir.File(L"path.dpx").c_str()));
    EXPECT_TRUE(exporter.EndPathExport());
    EXPECT_EQ(DpxFile::Load(Utf8(dir.File(L"path.dpx")))->BitSize(), 16);
}

}  // namespace
