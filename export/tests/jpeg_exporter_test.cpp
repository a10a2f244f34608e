// The JPEG writer: its method and device table, presets, EXIF placement, encoded frames written
// byte for byte, what it refuses, and the asynchronous path on the simulated GPU device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "export/JpegExporter.h"
#include "export/tests/jpeg_export_support.h"
#include "platform/testing/TestSupport.h"

namespace {

using export_test::ImagePtr;
using jpeg_export_test::DecodeFile;
using jpeg_export_test::FileBytes;
using jpeg_export_test::GradientImage;
namespace fs = std::filesystem;

// Drives the JPEG writer directly, without the image exporter around it: a test sets method,
// device kind, preset and converter, exports a generated image into a temporary folder, and judges
// the result by the return value, the last error code and the file on disk. Files are decoded and
// compared with the source pixels within a tolerance, or compared byte for byte where an encoded
// frame is copied. Without a GPU a file is read as soon as ExportImage returns; with the simulated
// devices images are queued, so those tests call Close before they look at the folder.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::uint16_t kArtistTag = 315;
constexpr std::uint16_t kAsciiType = 2;
const char kArtist[] = "Test Artist";

// Members are destroyed in reverse order, so writer_ goes before converter_, whose address it was
// given, and the folder goes last. Keep converter_ declared above writer_.
class JpegWriter : public testing::Test {
  protected:
    // The image exporter's call order at Begin.
    bool Configure(std::int32_t method, std::int32_t kind, std::int32_t index = 0,
                   std::int32_t preset = 4) {
        // The remaining settings are applied even when the method is refused; the result is kept
        // so that the caller can assert it.
        const bool loaded = writer_.SetCompressionMethod(method, kind, index);
        writer_.SetQualityPreset(preset);
        writer_.SetBayerCode(0);
        writer_.SetColorFlag(false);
        writer_.SetGpuColorProcessing(false);
        writer_.SetConverter(&converter_);
        return loaded;
    }
    std::wstring File(const std::wstring& name) const { return dir_.File(name); }
    bool Export(const CQuorinImage& image, const std::wstring& path) {
        return writer_.ExportImage(&image, 0, path.c_str());
    }
    // The ASSERT below leaves this helper, not the calling test, so a caller goes on to its next
    // statement after a file that does not decode.
    void ExpectDecodesTo(const std::wstring& path, const CQuorinImage& image) {
        const auto decoded = DecodeFile(path);
        ASSERT_TRUE(decoded) << platform::WideToUtf8(path);
        EXPECT_EQ(decoded->width, int(image.GetImageInfo()->width));
        EXPECT_EQ(decoded->height, int(image.GetImageInfo()->height));
        EXPECT_EQ(decoded->grey, image.GetImageInfo()->imageFormat == kFormatMono);
        // JPEG is lossy, so the pixels are compared by their mean absolute error. A writer that
        // swapped channels or rows would miss the source by far more than rounding does.
        EXPECT_LT(jpeg_test::MeanAbsError(decoded->pixels, jpeg_export_test::PixelsOf(image)), 4.0);
    }
    // Looks for the APP1 marker (FF E1) first and for the artist text from there on, so text in
    // front of the marker does not count. The end is moved back by one because the array's closing
    // NUL is not part of the search.
    static bool HasExif(const std::vector<std::uint8_t>& file) {
        const std::uint8_t marker[] = {0xFF, 0xE1};
        const auto at = std::search(file.begin(), file.end(), std::begin(marker), std::end(marker));
        return at != file.end() && std::search(at, file.end(), std::begin(kArtist),
                                               std::end(kArtist) - 1) != file.end();
    }

    testing_support::TempDir dir_;
    CQuorinImageConverter converter_;
    CJpegExporter writer_;
};

TEST_F(JpegWriter, MethodAndDeviceKindPickTheWritingPath) {
    // The path shows in two things: EXIF tags are taken by methods 0 and 1 only, and only the
    // encoder methods refuse a format outside their list (58).
    struct Case {
        std::int32_t method, kind;
        bool takesExif;
        bool encoder;
    };
    // The same method can take another path on another device kind: method 1 refuses the range
    // image on kind 0 but not on kind 1, and method 3 takes tags on kind 1 but none on kind 0.
    const Case cases[] = {
        {0, 1, true, false},  {1, 1, true, false}, {2, 1, false, true}, {3, 1, true, false},
        {3, 0, false, false}, {2, 0, false, true}, {1, 0, true, true},
    };
    const ImagePtr tof = export_test::MakeImage(kWidth, kHeight, 16, 16, kFormatTofRangeInt16);
    for (const Case& c : cases) {
        CJpegExporter writer;
        EXPECT_TRUE(writer.SetCompressionMethod(c.method, c.kind, 0));
        writer.SetConverter(&converter_);
        EXPECT_EQ(writer.SetExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist), c.takesExif)
            << c.method << "/" << c.kind;
        // The return value is ignored on purpose of the check below: whichever path runs, what
        // counts is whether the error code is the one for an unsupported format.
        writer.ExportImage(tof.get(), 0, File(L"tof.jpg").c_str());
        EXPECT_EQ(writer.GetLastErrorCode() == kErrFormatNotSupportedBySequence, c.encoder)
            << c.method << "/" << c.kind;
    }
}

TEST_F(JpegWriter, AGpuMethodWithoutADeviceFailsAndKeepsTheMethod) {
    // A working method comes first, so that there is something to keep when the next call fails.
    ASSERT_TRUE(writer_.SetCompressionMethod(0, 1, -1));
    EXPECT_FALSE(writer_.SetCompressionMethod(1, 2, 0));  // no device listed
    EXPECT_TRUE(writer_.SetExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    writer_.SetConverter(&converter_);
    // Tags are accepted by method 1 as well, so the finished file is the stronger proof that the
    // earlier method is still in force after the refused call.
    const ImagePtr image = GradientImage(kWidth, kHeight, kFormatMono);
    ASSERT_TRUE(Export(*image, File(L"cpu.jpg")));
    ExpectDecodesTo(File(L"cpu.jpg"), *image);
}

TEST_F(JpegWriter, PresetsGiveTheirQualityAndFreeImageFlags) {
    struct Case {
        std::int32_t preset, quality, flags;
    };
    // Quality and flags are separate scales: preset 4 is quality 90 for one function and 0x100 for
    // the other. The last two rows lie outside 0 to 7 and must give the values of preset 0, which
    // are 75 and 0.
    const Case cases[] = {{0, 75, 0},     {1, 50, 50},    {2, 85, 85},    {3, 100, 0x80},
                          {4, 90, 0x100}, {5, 80, 0x200}, {6, 70, 0x400}, {7, 25, 0x800},
                          {8, 75, 0},     {-1, 75, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CJpegExporter::PresetQuality(c.preset), c.quality) << c.preset;
        EXPECT_EQ(CJpegExporter::PresetFreeImageFlags(c.preset), c.flags) << c.preset;
    }
}

TEST_F(JpegWriter, EveryMethodWritesAFileThatDecodesToTheImage) {
    struct Case {
        std::int32_t method, kind, preset;
        std::uint32_t format;
    };
    // Presets 1 and 2 through FreeImage would lose nearly everything at quality 1 and 2.
    const Case cases[] = {{0, 1, 4, kFormatMono}, {0, 1, 5, kFormatBgr}, {2, 1, 4, kFormatMono},
                          {2, 1, 3, kFormatBgr},  {3, 0, 1, kFormatBgr}, {3, 0, 2, kFormatMono}};
    // A new writer for each row keeps settings from leaking into the next. Rows with the same
    // method share a file name, so each file is decoded before the next row overwrites it.
    for (const Case& c : cases) {
        CJpegExporter writer;
        writer.SetCompressionMethod(c.method, c.kind, 0);
        writer.SetQualityPreset(c.preset);
        writer.SetConverter(&converter_);
        const ImagePtr image = GradientImage(kWidth, kHeight, c.format);
        const std::wstring path = File(L"m" + std::to_wstring(c.method) + L".jpg");
        // Close is not called before decoding: on these paths the file must be complete when
        // ExportImage returns.
        ASSERT_TRUE(writer.ExportImage(image.get(), 0, path.c_str())) << c.method;
        ExpectDecodesTo(path, *image);
    }
}

TEST_F(JpegWriter, ConvertsOtherFormatsForTheEncoder) {
    Configure(2, 1);
    const ImagePtr rgb = GradientImage(kWidth, kHeight, kFormatBgr);
    // Only the label changes and the bytes stay where they are, so red and blue trade places in
    // meaning. The test therefore checks that a colour file comes out, not its pixels.
    rgb->GetImageInfo()->imageFormat = kFormatRgb;
    const ImagePtr yuv = export_test::MakeImage(kWidth, kHeight, 12, 8, kFormatUvy411);
    ASSERT_TRUE(Export(*rgb, File(L"rgb.jpg")));
    const auto decoded = DecodeFile(File(L"rgb.jpg"));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->grey);
    // A second image of another size and format is encoded for its own geometry.
    ASSERT_TRUE(Export(*yuv, File(L"uvy411.jpg")));
    const auto second = DecodeFile(File(L"uvy411.jpg"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, int(kWidth));
    // This image is 256 x 192, sixteen times the pixels of the two before it, so a size or buffer
    // kept from a 64 x 48 image would show up here.
    const ImagePtr large = GradientImage(4 * kWidth, 4 * kHeight, kFormatMono);
    ASSERT_TRUE(Export(*large, File(L"large.jpg")));
    ExpectDecodesTo(File(L"large.jpg"), *large);
}

// The tags are set once and used up by the first file. The GPU path differs: there every queued
// image carries them.
TEST_F(JpegWriter, ExifGoesIntoTheFirstImageOfTheExportOnlyWithMethodZero) {
    Configure(0, 1);
    ASSERT_TRUE(writer_.SetExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    const ImagePtr image = GradientImage(kWidth, kHeight, kFormatBgr);
    ASSERT_TRUE(Export(*image, File(L"first.jpg")));
    ASSERT_TRUE(Export(*image, File(L"second.jpg")));
    EXPECT_TRUE(HasExif(FileBytes(File(L"first.jpg"))));
    EXPECT_FALSE(HasExif(FileBytes(File(L"second.jpg"))));
    // The tagged file is decoded too, because a segment put in the wrong place could contain the
    // text and still spoil the picture.
    ExpectDecodesTo(File(L"first.jpg"), *image);
}

TEST_F(JpegWriter, WritesAnEncodedFrameByteForByte) {
    // The bytes have JPEG start and end markers but no image between them. The carrier image has
    // good gradient pixels, so equality shows that the frame was copied and the pixels were not
    // encoded instead.
    const std::vector<std::uint8_t> stream = {0xFF, 0xD8, 1, 2, 3, 4, 5, 0xFF, 0xD9};
    for (const std::int32_t method : {0, 2}) {
        CJpegExporter writer;
        writer.SetCompressionMethod(method, 1, 0);
        writer.SetConverter(&converter_);
        const ImagePtr image = GradientImage(kWidth, kHeight, kFormatMono);
        jpeg_export_test::AttachRecord(*image, stream);
        const std::wstring path = File(L"copy" + std::to_wstring(method) + L".jpg");
        ASSERT_TRUE(writer.ExportImage(image.get(), 0, path.c_str())) << method;
        EXPECT_EQ(FileBytes(path), stream) << method;
    }
}

TEST_F(JpegWriter, RefusesAnEncodedFrameWhoseLengthWordDoesNotFitItsBlock) {
    const std::vector<std::uint8_t> stream(40, 0x11);
    for (const std::int32_t method : {0, 2}) {
        // Against a stream of 40 bytes, 3 is far too short, -8 is negative and 1 << 20 (1048576)
        // runs far past the end. Each must be refused without falling back to the image's valid
        // pixels, and no file may be left behind.
        for (const std::int32_t lengthWord : {3, -8, 1 << 20}) {
            CJpegExporter writer;
            writer.SetCompressionMethod(method, 1, 0);
            writer.SetConverter(&converter_);
            const ImagePtr image = GradientImage(kWidth, kHeight, kFormatMono);
            jpeg_export_test::AttachRecord(*image, stream, lengthWord);
            const std::wstring path = File(L"bad.jpg");
            EXPECT_FALSE(writer.ExportImage(image.get(), 0, path.c_str()));
            EXPECT_EQ(writer.GetLastErrorCode(), kErrNoImageData) << method << " " << lengthWord;
            EXPECT_FALSE(fs::exists(fs::path(path)));
        }
    }
}

TEST_F(JpegWriter, RefusesAnImageWithoutPixelsBeforeConvertingIt) {
    // One pair for each way of writing a file, since each has to make this check itself or share
    // it.
    for (const auto& [method, kind] : {std::pair{0, 1}, std::pair{2, 1}, std::pair{3, 0}}) {
        CJpegExporter writer;
        writer.SetCompressionMethod(method, kind, 0);
        writer.SetConverter(&converter_);
        CQuorinImage empty;
        // Describes a plausible 64 x 48 image of 3072 bytes but attaches no pixels, so the refusal
        // cannot come from bad geometry.
        empty.SetImageInfo(kWidth, kHeight, 8, 8, kWidth * kHeight, kFormatMono);
        EXPECT_FALSE(writer.ExportImage(&empty, 0, File(L"empty.jpg").c_str()));
        EXPECT_EQ(writer.GetLastErrorCode(), kErrNoImageData) << method;
        EXPECT_FALSE(fs::exists(fs::path(File(L"empty.jpg"))));
    }
}

class JpegWriterOnGpu : public JpegWriter {
  protected:
    // Declared in the derived class, so the devices appear after writer_ is built and vanish
    // before it is destroyed. Tests here call Close themselves while the devices still exist.
    jpeg_export_test::SimulatedGpuDevices devices_;
};

TEST_F(JpegWriterOnGpu, QueuesImagesAndWritesEveryFileByClose) {
    ASSERT_TRUE(Configure(1, 2));
    ASSERT_TRUE(writer_.SetExifTag(kArtistTag, kAsciiType, sizeof kArtist, kArtist));
    // Keeps the source images alive past Close, because the comparison at the end needs their
    // pixels.
    std::vector<ImagePtr> images;
    for (std::uint32_t i = 0; i < 12; ++i) {
        // UVY 4:1:1 is converted for the device; the others go as they are.
        images.push_back(
            i % 3 == 2 ? export_test::MakeImage(kWidth, kHeight, 12, 8, kFormatUvy411)
                       : GradientImage(kWidth, kHeight, i % 2 == 0 ? kFormatMono : kFormatBgr, i));
        ASSERT_TRUE(Export(*images.back(), File(L"gpu" + std::to_wstring(i) + L".jpg"))) << i;
    }
    // Close is the point where the queue has been worked off; before it returns, a file may be
    // missing or incomplete.
    EXPECT_TRUE(writer_.Close());
    for (std::uint32_t i = 0; i < images.size(); ++i) {
        const std::wstring path = File(L"gpu" + std::to_wstring(i) + L".jpg");
        const auto decoded = DecodeFile(path);
        ASSERT_TRUE(decoded) << i;
        EXPECT_TRUE(HasExif(FileBytes(path))) << "every image carries the tags, " << i;
        // Images 2, 5, 8 and 11 are the converted ones. They must decode and carry the tags, but
        // their pixels are not compared.
        if (i % 3 != 2) ExpectDecodesTo(path, *images[i]);
    }
}

TEST_F(JpegWriterOnGpu, AFailedQueuedWriteFailsEveryLaterImageWith48) {
    ASSERT_TRUE(Configure(1, 2));
    const ImagePtr image = GradientImage(kWidth, kHeight, kFormatMono);
    const std::wstring unwritable = File(L"missing-folder/x.jpg");
    // Accepted although the folder does not exist: the call only queues the image, and the write
    // fails later.
    ASSERT_TRUE(Export(*image, unwritable));
    bool latched = false;
    std::vector<std::wstring> later;
    // The moment of the failure depends on another thread, so the loop polls: at most 200 tries 5
    // ms apart, about one second of waiting. It stops at the first refused image, whose path is in
    // the list as well.
    for (int i = 0; i < 200 && !latched; ++i) {
        later.push_back(File(L"later" + std::to_wstring(i) + L".jpg"));
        latched = !Export(*image, later.back());
        if (!latched) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(latched);
    EXPECT_EQ(writer_.GetLastErrorCode(), kErrImageNotWritten);
    // Ends the queue first, so that no pending write can create a file after the checks below.
    // Images accepted before the failure surfaced must not appear either.
    writer_.Close();
    for (const std::wstring& path : later)
        EXPECT_FALSE(fs::exists(fs::path(path)));
}

}  // namespace
