// Every format written through the exporter and read back through a real decoder.
#include <FreeImage.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::ImagePtr;
using export_test::MakeImage;
using export_test::Utf8;
namespace fs = std::filesystem;

// Decoded samples: channels interleaved in R, G, B order (grey: one), one value a sample.
struct Decoded {
    // The zero defaults are what the readers return when a file cannot be opened or decoded, so a
    // missing file shows up as a failed geometry check.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    // Bits per sample as the reader reports them: the storage size for PNG, the real precision for
    // JPEG 2000, a fixed 8 for BMP.
    std::uint32_t bits = 0;
    std::vector<std::uint32_t> samples;
};

// The source image's samples in the same order: B, G, R turned into R, G, B.
Decoded Expected(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    // Anything that is not mono is taken as three interleaved channels, so this suits mono and BGR
    // images but not the packed UVY 4:2:2 layout.
    Decoded out{info.width, info.height, IsMonoFormat(info.imageFormat) ? 1u : 3u, 0, {}};
    // Samples of 10 or 12 significant bits take two bytes each, low byte first.
    const std::uint32_t bytes = info.realBitDepth > 8 ? 2 : 1;
    out.bits = 8 * bytes;
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    for (std::size_t pixel = 0; pixel < std::size_t{info.width} * info.height; ++pixel)
        for (std::uint32_t c = 0; c < out.channels; ++c) {
            // Rows are read as lying next to each other without padding. For red (c = 0) of pixel
            // 1 in a 16-bit colour image the byte is (3 + 2) * 2 = 10; with one channel the index
            // is just the pixel.
            const std::size_t at = (pixel * out.channels + (out.channels - 1 - c)) * bytes;
            out.samples.push_back(bytes == 2 ? platform::LoadLE<std::uint16_t>(pixels + at)
                                             : pixels[at]);
        }
    return out;
}

Decoded ReadWithFreeImage(const std::wstring& path) {
    Decoded out;
    FIBITMAP* bitmap = FreeImage_Load(FIF_BMP, Utf8(path).c_str(), 0);
    if (bitmap == nullptr) return out;
    out.width = FreeImage_GetWidth(bitmap);
    out.height = FreeImage_GetHeight(bitmap);
    // 8 bits a pixel give one channel and 24 give three.
    out.channels = FreeImage_GetBPP(bitmap) / 8;
    out.bits = 8;
    // A 24-bit bitmap has no palette, so the entries are looked up for one channel only. The 9999
    // stored for a wrong entry is above any 8-bit sample, which makes the comparison with the
    // expected samples fail.
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (unsigned y = 0; y < out.height; ++y) {
        // FreeImage counts scan lines from the bottom of the picture, so the row index is turned
        // round to give the top row first.
        const BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(out.height - 1 - y));
        for (unsigned x = 0; x < out.width; ++x)
            for (unsigned c = 0; c < out.channels; ++c) {
                // The bitmap keeps its colours as B, G, R in memory; counting the channel
                // backwards gives the R, G, B order of Expected.
                const BYTE value = row[x * out.channels + (out.channels - 1 - c)];
                // A grey file's palette must map each index to the same grey level.
                if (out.channels == 1 &&
                    (palette[value].rgbRed != value || palette[value].rgbBlue != value))
                    out.samples.push_back(9999);
                else
                    out.samples.push_back(value);
            }
    }
    FreeImage_Unload(bitmap);
    return out;
}

struct PngFile {
    Decoded image;
    int significantBits = 0;  // from sBIT, 0 when absent
};

// libpng reports errors with a longjmp to the setjmp below, and that target is valid only while
// this function is running, so the calls that read the file stay in here. After a jump `out` may
// be partly filled; the caller resets it.
bool ReadPngRows(png_structp png, png_infop info, std::FILE* file, PngFile& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Without transformations the rows keep the file's own depth and channel count, which is what
    // the tests want to see.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.image.width = png_get_image_width(png, info);
    out.image.height = png_get_image_height(png, info);
    out.image.channels = png_get_channels(png, info);
    out.image.bits = png_get_bit_depth(png, info);
    png_color_8p bits = nullptr;
    // A grey file gives its significant bits in `gray` and a colour file in `red`; combining the
    // two serves both kinds.
    if (png_get_sBIT(png, info, &bits) != 0) out.significantBits = bits->gray | bits->red;
    png_bytepp rows = png_get_rows(png, info);
    const std::uint32_t bytes = out.image.bits / 8;
    for (std::uint32_t y = 0; y < out.image.height; ++y)
        for (std::uint32_t i = 0; i < out.image.width * out.image.channels; ++i) {
            // PNG stores 16-bit samples with the high byte first, the reverse of the source image:
            // 0x0ABC is read as 0A, then BC.
            const png_bytep at = rows[y] + i * bytes;
            out.image.samples.push_back(bytes == 2 ? (at[0] << 8 | at[1]) : at[0]);
        }
    return true;
}

PngFile ReadWithLibpng(const std::wstring& path) {
    PngFile out;
    std::FILE* file = std::fopen(Utf8(path).c_str(), "rb");
    if (file == nullptr) return out;
    // With no handlers passed, libpng uses its default error handler, which ends in the jump that
    // ReadPngRows catches.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Drops whatever was read before an error, so half a picture cannot pass for a result.
    if (!ReadPngRows(png, info, file, out)) out = PngFile{};
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

Decoded ReadWithOpenJpeg(const std::wstring& path) {
    Decoded out;
    opj_stream_t* stream = opj_stream_create_default_file_stream(Utf8(path).c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    // The calls depend on one another in this order, and the first failure skips the rest. `image`
    // may already have been created by then, which is why it is released separately below.
    if (stream != nullptr && opj_setup_decoder(codec, &parameters) &&
        opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
        opj_end_decompress(codec, stream)) {
        out.width = image->comps[0].w;
        out.height = image->comps[0].h;
        out.channels = image->numcomps;
        out.bits = image->comps[0].prec;
        // OpenJPEG keeps one plane per component. Taking sample i of each plane in turn gives the
        // interleaved order that Expected uses; the planes are taken to be as large as the first.
        for (std::size_t i = 0; i < std::size_t{out.width} * out.height; ++i)
            for (std::uint32_t c = 0; c < out.channels; ++c)
                out.samples.push_back(static_cast<std::uint32_t>(image->comps[c].data[i]));
    }
    if (image != nullptr) opj_image_destroy(image);
    opj_destroy_codec(codec);
    if (stream != nullptr) opj_stream_destroy(stream);
    return out;
}

// Compares just the samples both sides have, so an empty file gives 0. Check the geometry first,
// as the sample counts are compared there.
std::uint32_t MaxDifference(const Decoded& a, const Decoded& b) {
    std::uint32_t worst = 0;
    for (std::size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i) {
        // The smaller value is taken from the larger because the type is unsigned: 3 - 10 would
        // wrap to 4294967289 instead of giving 7.
        const std::uint32_t d =
            a.samples[i] > b.samples[i] ? a.samples[i] - b.samples[i] : b.samples[i] - a.samples[i];
        worst = std::max(worst, d);
    }
    return worst;
}

// The bit depth is left out on purpose of this check: Expected gives the storage size, 16 for a
// 12-bit image, while the JPEG 2000 reader gives 12. Tests compare it themselves.
void ExpectSameGeometry(const Decoded& file, const Decoded& expected) {
    EXPECT_EQ(file.width, expected.width);
    EXPECT_EQ(file.height, expected.height);
    EXPECT_EQ(file.channels, expected.channels);
    EXPECT_EQ(file.samples.size(), expected.samples.size());
}

class ExportFormatsTest : public testing::Test {
  protected:
    std::wstring Path(const std::wstring& name) const { return dir_.File(name); }

    // Writes one image to `name` in a path export begun by `begin`.
    template <class Begin>
    bool WriteToPath(Begin begin, const CQuorinImage& image, const std::wstring& name) {
        // `begin` is a callable that starts the path export and returns its success; after a
        // refusal there is no export to end.
        if (!begin(exporter_)) return false;
        const bool written = exporter_.ExportImageToPath(&image, Path(name).c_str());
        // Runs after a failed write too, so that the shared exporter is idle again for the next
        // case of a loop. The result returned is that of the write.
        exporter_.EndPathExport();
        return written;
    }

    // Members are built in this order and destroyed in reverse: the exporter reads its settings
    // when it is made, so the registry has to be there first, and the folder outlives the
    // exporter.
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    CQuorinImageExporter exporter_;
};

struct LosslessCase {
    const char* label;
    // Bits of a whole pixel as stored, so 48 stands for three 16-bit samples.
    std::uint32_t bitDepth;
    // Significant bits of one sample; above 8 the sample takes two bytes.
    std::uint32_t realBitDepth;
    std::uint32_t format;
};

// Shared by the PNG and JPEG 2000 tests: grey and colour, with one and with two bytes a sample.
constexpr LosslessCase kPngCases[] = {
    {"mono8", 8, 8, kFormatMono},
    {"mono16 of 12 bits", 16, 12, kFormatMono},
    {"bgr24", 24, 8, kFormatBgr},
    {"bgr48 of 10 bits", 48, 10, kFormatBgr},
};

TEST_F(ExportFormatsTest, PngKeepsSamplesDepthAndChannelOrder) {
    for (const LosslessCase& c : kPngCases) {
        SCOPED_TRACE(c.label);
        ImagePtr image = MakeImage(5, 3, c.bitDepth, c.realBitDepth, c.format);
        ASSERT_TRUE(
            WriteToPath([](auto& e) { return e.BeginPngExportToPaths(); }, *image, L"p.png"));
        const PngFile file = ReadWithLibpng(Path(L"p.png"));
        const Decoded expected = Expected(*image);
        ExpectSameGeometry(file.image, expected);
        EXPECT_EQ(file.image.bits, expected.bits);
        // Exact equality also shows that values are not scaled up to the container: a 12-bit 4095
        // is still 4095 in the 16-bit file.
        EXPECT_EQ(file.image.samples, expected.samples);
        // The sBIT chunk is expected only where the samples do not fill their 16 bits: 12 and 10
        // here, and 0 for the 8-bit cases, which must have none.
        EXPECT_EQ(file.significantBits, c.realBitDepth > 8 ? static_cast<int>(c.realBitDepth) : 0);
    }
}

TEST_F(ExportFormatsTest, PngOfAConvertedFormatIsColour) {
    ImagePtr uvy = MakeImage(4, 2, 16, 8, kFormatUvy422);
    ASSERT_TRUE(WriteToPath([](auto& e) { return e.BeginPngExportToPaths(); }, *uvy, L"u.png"));
    const PngFile file = ReadWithLibpng(Path(L"u.png"));
    // Only the geometry is checked, as Expected cannot lay out UVY samples for a comparison.
    EXPECT_EQ(file.image.channels, 3u);
    EXPECT_EQ(file.image.width, 4u);
}

TEST_F(ExportFormatsTest, EachExportAsksForTheLayoutAgain) {
    ImagePtr mono = MakeImage(4, 2, 8, 8, kFormatMono);
    ImagePtr colour = MakeImage(4, 2, 24, 8, kFormatBgr);
    ASSERT_TRUE(exporter_.BeginPngExport(Path(L"first.png").c_str(), 0, 1));
    ASSERT_TRUE(exporter_.ExportImage(mono.get(), nullptr));
    // Within the export the suggestion stays: the image in that layout is used as it is, any
    // other goes through the work image.
    EXPECT_EQ(exporter_.ConvertForExport(*mono), mono.get());
    // The mono image has fixed the layout for this export, so the colour one comes back as another
    // image.
    EXPECT_NE(exporter_.ConvertForExport(*colour), colour.get());
    EXPECT_TRUE(exporter_.EndExport());
    ASSERT_TRUE(exporter_.BeginPngExport(Path(L"second.png").c_str(), 0, 1));
    // Had the mono layout outlived EndExport, this file would have one channel instead of three.
    ASSERT_TRUE(exporter_.ExportImage(colour.get(), nullptr));
    EXPECT_EQ(ReadWithLibpng(Path(L"first.png")).image.channels, 1u);
    EXPECT_EQ(ReadWithLibpng(Path(L"second.png")).image.channels, 3u);
}

TEST_F(ExportFormatsTest, BmpThroughTheImagingLibraryAtEightBits) {
    struct Case {
        std::uint32_t bitDepth, realBitDepth, format, channels;
    };
    for (const Case& c :
         {Case{8, 8, kFormatMono, 1}, Case{24, 8, kFormatBgr, 3}, Case{16, 12, kFormatMono, 1}}) {
        ImagePtr image = MakeImage(3, 2, c.bitDepth, c.realBitDepth, c.format);
        ASSERT_TRUE(
            WriteToPath([](auto& e) { return e.BeginBmpExportToPaths(); }, *image, L"b.bmp"));
        const Decoded file = ReadWithFreeImage(Path(L"b.bmp"));
        EXPECT_EQ(file.channels, c.channels);
        EXPECT_EQ(file.width, 3u);
        // The 12-bit case is written as 8-bit grey, while Expected still gives 12-bit values, so
        // its samples cannot be compared directly.
        if (c.realBitDepth == 8) {
            EXPECT_EQ(file.samples, Expected(*image).samples);
        }
    }
}

// Runs the BMP tests with IPPBMP set to 0. The inherited exporter_ was built before that value was
// written, so tests here have to use freeImage_.
class FreeImageBmpTest : public ExportFormatsTest {
  protected:
    // The setting is read when the exporter is made.
    FreeImageBmpTest() {
        platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"IPPBMP", 0);
        freeImage_.emplace();
    }
    // Optional so that it can be constructed in the constructor's body, after the setting has been
    // stored.
    std::optional<CQuorinImageExporter> freeImage_;
};

TEST_F(FreeImageBmpTest, MonoIsGreyPaletteAndRowsFollowThePitch) {
    ASSERT_TRUE(freeImage_->BeginBmpExport(Path(L"m.bmp").c_str(), 1, 1));
    ImagePtr narrow = MakeImage(3, 4, 8, 8, kFormatMono);  // rows padded from 3 to 4 bytes
    // Rows of 5 bytes are padded to 8, so both the width and the pitch differ from the first
    // image.
    ImagePtr wide = MakeImage(5, 2, 8, 8, kFormatMono);
    ImagePtr uvy = MakeImage(4, 2, 16, 8, kFormatUvy422);
    ASSERT_TRUE(freeImage_->ExportImage(narrow.get(), nullptr));
    ASSERT_TRUE(freeImage_->ExportImage(wide.get(), nullptr));  // a new size replaces the bitmap
    // Going from grey to colour within one export has to work as well: the third file must have
    // three channels.
    ASSERT_TRUE(freeImage_->ExportImage(uvy.get(), nullptr));
    const Decoded first = ReadWithFreeImage(Path(L"m-1.bmp"));
    EXPECT_EQ(first.channels, 1u);
    EXPECT_EQ(first.samples, Expected(*narrow).samples);
    const Decoded second = ReadWithFreeImage(Path(L"m-2.bmp"));
    EXPECT_EQ(second.width, 5u);
    EXPECT_EQ(second.samples, Expected(*wide).samples);
    const Decoded third = ReadWithFreeImage(Path(L"m-3.bmp"));
    EXPECT_EQ(third.channels, 3u);
    EXPECT_EQ(third.width, 4u);
}

TEST_F(FreeImageBmpTest, ColourKeepsItsPixelsAndEmptyImagesFail) {
    ImagePtr colour = MakeImage(3, 3, 24, 8, kFormatBgr);
    ASSERT_TRUE(freeImage_->BeginBmpExportToPaths());
    ASSERT_TRUE(freeImage_->ExportImageToPath(colour.get(), Path(L"c.bmp").c_str()));
    EXPECT_EQ(ReadWithFreeImage(Path(L"c.bmp")).samples, Expected(*colour).samples);
    CQuorinImage empty;
    // The size is right for 3 x 3 pixels of 3 bytes, but no pixels were allocated, so the write
    // must fail.
    empty.SetImageInfo(3, 3, 24, 8, 27, kFormatBgr);
    EXPECT_FALSE(freeImage_->ExportImageToPath(&empty, Path(L"e.bmp").c_str()));
    EXPECT_EQ(freeImage_->GetLastErrorCode(), kErrWriteError);
    // This has the size of the colour image exported before, and its layout cannot be converted.
    // No file may appear under the new name.
    ImagePtr unconvertible = MakeImage(3, 3, 16, 8, kFormatGrtDualImage);
    EXPECT_FALSE(freeImage_->ExportImageToPath(unconvertible.get(), Path(L"g.bmp").c_str()));
    EXPECT_FALSE(fs::exists(dir_.Path() / "g.bmp"));
}

TEST_F(ExportFormatsTest, Jpeg2000DecodesToTheSourceWithinTheLossyBound) {
    for (const LosslessCase& c : kPngCases) {
        SCOPED_TRACE(c.label);
        ImagePtr image = MakeImage(40, 36, c.bitDepth, c.realBitDepth, c.format);
        ASSERT_TRUE(exporter_.BeginJpeg2000Export(Path(L"w.jp2").c_str(), 0, 1));
        ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
        exporter_.EndExport();
        const Decoded file = ReadWithOpenJpeg(Path(L"w.jp2"));
        const Decoded expected = Expected(*image);
        ExpectSameGeometry(file, expected);
        // The file records the real precision, 10 or 12, where PNG rounds up to 16.
        EXPECT_EQ(file.bits, c.realBitDepth);
        // Quality 75 is a 4:3 compression of noise-like samples: close, not exact; a channel
        // mix-up would be far off.
        EXPECT_LE(MaxDifference(file, expected), (1u << c.realBitDepth) / 16);
    }
}

struct DngFile {
    // Tells a file that could not be opened from one that merely lacks some tags, whose fields
    // keep their defaults.
    bool opened = false;
    std::uint16_t photometric = 0;
    std::uint16_t bits = 0;
    std::uint16_t samplesPerPixel = 0;
    std::vector<std::uint8_t> cfaPattern;
    std::uint32_t whiteLevel = 0;
    std::string dateTime;
    std::string model;
    std::vector<std::uint8_t> timeCodes;
    // The bytes of the scan lines one after another, without padding.
    std::vector<std::uint8_t> rows;
};

DngFile ReadWithLibtiff(const std::wstring& path) {
    DngFile out;
    TIFF* tiff = TIFFOpen(Utf8(path).c_str(), "r");
    if (tiff == nullptr) return out;
    out.opened = true;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &out.photometric);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &out.samplesPerPixel);
    // TIFFGetField takes its outputs as untyped variable arguments, so a count must have the width
    // that the tag is read with: 16 bits for the pattern and white level, 32 for tag 51043 below.
    std::uint16_t count16 = 0;
    std::uint8_t* pattern = nullptr;
    // Array and text values point into memory owned by the TIFF handle, so they are copied before
    // TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_CFAPATTERN, &count16, &pattern))
        out.cfaPattern.assign(pattern, pattern + count16);
    std::uint32_t* white = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_WHITELEVEL, &count16, &white) && count16 > 0)
        out.whiteLevel = white[0];
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text)) out.dateTime = text;
    if (TIFFGetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, &text)) out.model = text;
    std::uint32_t count32 = 0;
    std::uint8_t* codes = nullptr;
    if (TIFFGetField(tiff, 51043, &count32, &codes)) out.timeCodes.assign(codes, codes + count32);
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    // A line that cannot be read is left out, which makes `rows` too short and fails the
    // comparison in the tests.
    for (std::uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff, row.data(), y, 0) == 1)
            out.rows.insert(out.rows.end(), row.begin(), row.end());
    TIFFClose(tiff);
    return out;
}

TEST_F(ExportFormatsTest, DngOfARawFrameCarriesPatternTimeAndTimeCode) {
    ImagePtr raw = MakeImage(6, 4, 16, 12, kFormatMonoBayer);
    YMetadata ltc;
    ltc.SetType(34);
    const std::uint32_t code = 0x12345601;  // 12:34:56 frame 1
    // Items of type 34 carry the time code as one 32-bit word with the hours in the high byte and
    // the frame in the low byte.
    ltc.SetData(&code, sizeof code);
    raw->AddMetadata(ltc);
    ASSERT_TRUE(exporter_.BeginDngExport(Path(L"raw.dng").c_str(), 2, 0x0102030405060708u,
                                         L"Test camera", 0, 1));
    ASSERT_TRUE(exporter_.ExportImage(raw.get(), nullptr));
    const DngFile file = ReadWithLibtiff(Path(L"raw.dng"));
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.photometric, PHOTOMETRIC_CFA);
    EXPECT_EQ(file.bits, 16);
    // The CFA codes are 0 for red, 1 for green and 2 for blue.
    EXPECT_EQ(file.cfaPattern, (std::vector<std::uint8_t>{2, 1, 1, 0}));  // BG-GR
    // 2^12 - 1: the white level follows the 12 significant bits although samples are stored in 16.
    EXPECT_EQ(file.whiteLevel, 4095u);
    EXPECT_EQ(file.dateTime, "2023:11:14 22:13:20");
    EXPECT_EQ(file.model, "Test camera");
    // The word is stored low byte first, as frame, seconds, minutes and hours, and four zero bytes
    // fill up the eight.
    EXPECT_EQ(file.timeCodes, (std::vector<std::uint8_t>{0x01, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
    const auto* pixels = raw->GetImageData()->plane0;
    // Raw samples go into the file unconverted: 6 x 4 pixels of two bytes, 48 bytes.
    EXPECT_EQ(file.rows, std::vector<std::uint8_t>(pixels, pixels + 6 * 4 * 2));
}

TEST_F(ExportFormatsTest, DngWithoutTimeCodeAndOfColour) {
    ImagePtr colour = MakeImage(4, 2, 24, 8, kFormatBgr);
    ASSERT_TRUE(WriteToPath([](auto& e) { return e.BeginDngExportToPaths(0, 0, nullptr); }, *colour,
                            L"c.dng"));
    const DngFile file = ReadWithLibtiff(Path(L"c.dng"));
    ASSERT_TRUE(file.opened);
    EXPECT_TRUE(file.timeCodes.empty());  // no LTC item: time code 0, flag 0
    EXPECT_EQ(file.photometric, 34892);   // linear RGB
    EXPECT_EQ(file.samplesPerPixel, 3);
    // No model was passed, so the default name is expected.
    EXPECT_EQ(file.model, "Tessal");
    const Decoded expected = Expected(*colour);
    ASSERT_EQ(file.rows.size(), expected.samples.size());
    // With 8-bit samples one byte of a row is one sample, and Expected is in R, G, B order, so the
    // writer must have swapped the source's B, G, R.
    for (std::size_t i = 0; i < file.rows.size(); ++i)
        EXPECT_EQ(file.rows[i], expected.samples[i]) << i;

    CQuorinImage empty;
    empty.SetImageInfo(4, 2, 24, 8, 24, kFormatBgr);
    ASSERT_TRUE(exporter_.BeginDngExportToPaths(0, 0, nullptr));
    EXPECT_FALSE(exporter_.ExportImageToPath(&empty, Path(L"e.dng").c_str()));
    CQuorinImage unknown;  // a layout that the imaging library refuses
    unknown.SetImageInfo(4, 2, 8, 8, 32, kFormatUnknown);
    EXPECT_FALSE(exporter_.ExportImageToPath(&unknown, Path(L"u.dng").c_str()));
    EXPECT_EQ(exporter_.GetLastErrorCode(), kErrWriteError);
    EXPECT_FALSE(fs::exists(dir_.Path() / "u.dng"));
}

TEST_F(ExportFormatsTest, ShortTimeCodeItemsAreIgnored) {
    ImagePtr raw = MakeImage(4, 2, 8, 8, kFormatMono);
    YMetadata ltc;
    ltc.SetType(34);
    const std::uint16_t half = 0x1234;  // shorter than the 32-bit code
    ltc.SetData(&half, sizeof half);
    raw->AddMetadata(ltc);
    // Pattern -1 means none, where the 2 of the raw frame test gave a CFA image.
    ASSERT_TRUE(WriteToPath([](auto& e) { return e.BeginDngExportToPaths(-1, 0, nullptr); }, *raw,
                            L"s.dng"));
    const DngFile file = ReadWithLibtiff(Path(L"s.dng"));
    EXPECT_EQ(file.photometric, 34892);  // no pattern: one linear grey channel
    EXPECT_TRUE(file.timeCodes.empty());
}

// Every writer takes a path with characters outside ASCII; the files carry that UTF-8 name.
TEST_F(ExportFormatsTest, NonAsciiPathsReachTheLibrariesAsUtf8) {
    ImagePtr image = MakeImage(8, 8, 8, 8, kFormatMono);
    // Built by hand: std::filesystem would convert wide names through the C locale.
    const std::wstring folder = dir_.Path().wstring() + L"/Bilder \u00fc/\u65e5\u672c/";
    using Begin = bool (*)(CQuorinImageExporter&, const std::wstring&);
    const std::pair<Begin, const char*> begins[] = {
        {[](CQuorinImageExporter& e, const std::wstring& p) {
             return e.BeginBmpExport(p.c_str(), 0, 1);
         },
         ".bmp"},
        {[](CQuorinImageExporter& e, const std::wstring& p) {
             return e.BeginPngExport(p.c_str(), 0, 1);
         },
         ".png"},
        {[](CQuorinImageExporter& e, const std::wstring& p) {
             return e.BeginJpeg2000Export(p.c_str(), 0, 1);
         },
         ".jp2"},
        {[](CQuorinImageExporter& e, const std::wstring& p) {
             return e.BeginJpegXrExport(p.c_str(), 75, 0, 1);
         },
         ".wdp"},
        {[](CQuorinImageExporter& e, const std::wstring& p) {
             return e.BeginDngExport(p.c_str(), -1, 0, L"Kamera \u00e9", 0, 1);
         },
         ".dng"},
    };
    for (const auto& [begin, extension] : begins) {
        SCOPED_TRACE(extension);
        // The folders do not exist yet; beginning the export has to create them.
        ASSERT_TRUE(begin(exporter_, folder + L"\u00e9t\u00e9"));
        ASSERT_TRUE(exporter_.ExportImage(image.get(), nullptr));
        // The exporter runs one export at a time, so this one ends before the next format begins.
        exporter_.EndExport();
        // The expected path is spelled out as UTF-8 bytes, so the check does not depend on a
        // conversion of its own.
        EXPECT_TRUE(
            fs::is_regular_file(dir_.Path() / "Bilder \xc3\xbc" / "\xe6\x97\xa5\xe6\x9c\xac" /
                                (std::string("\xc3\xa9t\xc3\xa9") + extension)));
    }
    // The DNG written in the loop is still there, and the model text inside it must be UTF-8 as
    // well.
    const DngFile dng = ReadWithLibtiff(folder + L"\u00e9t\u00e9.dng");
    EXPECT_EQ(dng.model, "Kamera \xc3\xa9");
}

}  // namespace
