// A full disk, through every writer: the write fails with 170, never counts as written, and the
// message of the library that met it (where it gives one) reaches the debug output with the
// library's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::ImagePtr;
using export_test::MakeImage;

constexpr wchar_t kFullDisk[] = L"/dev/full";  // every write fails with ENOSPC

struct FullDiskCase {
    const char* label;
    bool freeImageBmp;  // the IPPBMP setting off
    std::function<bool(CQuorinImageExporter&)> begin;
    const wchar_t* message;  // the library's line; null when the library says nothing
};

const FullDiskCase kCases[] = {
    {"PNG", false, [](auto& e) { return e.BeginPngExportToPaths(); }, L"libpng: Write Error"},
    {"JPEG 2000", false, [](auto& e) { return e.BeginJpeg2000ExportToPaths(); },
     L"OpenJPEG: Stream error!"},
    {"DNG", false, [](auto& e) { return e.BeginDngExportToPaths(0, 0, nullptr); },
     L"libtiff: TIFF error : /dev/full, Error writing TIFF header"},
    {"TIFF", false, [](auto& e) { return e.BeginTiffExportToPaths(); },
     L"libtiff: TIFF error : /dev/full, Error writing TIFF header"},
    {"JPEG XR", false, [](auto& e) { return e.BeginJpegXrExportToPaths(90); }, nullptr},
    {"BMP", false, [](auto& e) { return e.BeginBmpExportToPaths(); }, nullptr},
    {"BMP through FreeImage", true, [](auto& e) { return e.BeginBmpExportToPaths(); }, nullptr},
    {"JPEG", false, [](auto& e) { return e.BeginJpegExportToPaths(); }, nullptr},
    {"JPEG through FreeImage", false,
     [](auto& e) {
         e.SetJpegDevice(0, -1);
         e.SetJpegMethod(3);
         return e.BeginJpegExportToPaths();
     },
     nullptr},
    {"DPX", false, [](auto& e) { return e.BeginDpxExportToPaths(false); }, nullptr},
};

TEST(LibraryMessagesTest, AFullDiskFailsEveryWriterWithTheLibrarysReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Noise, so that every library writes more than a stdio buffer before it closes the file.
    ImagePtr image = MakeImage(300, 200, 24, 8, kFormatBgr);
    std::uint8_t* pixels = image->GetImageData()->plane0;
    std::uint32_t state = 1;
    for (std::uint32_t i = 0; i < image->GetImageInfo()->imageSize; ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = static_cast<std::uint8_t>(state >> 24);
    }
    for (const FullDiskCase& c : kCases) {
        SCOPED_TRACE(c.label);
        testing_support::TempRegistry registry;
        platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"IPPBMP",
                                                   c.freeImageBmp ? 0 : 1);
        CQuorinImageExporter exporter;
        ASSERT_TRUE(c.begin(exporter));
        testing_support::DebugCapture capture;
        EXPECT_FALSE(exporter.ExportImageToPath(image.get(), kFullDisk));
        EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError);
        const std::vector<std::wstring> lines = capture.Lines();
        if (c.message != nullptr) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end());
        }
        exporter.EndPathExport();
        // A writer may remove a file it could not finish, never the device.
        EXPECT_TRUE(std::filesystem::is_character_file(kFullDisk));
    }
}

}  // namespace
