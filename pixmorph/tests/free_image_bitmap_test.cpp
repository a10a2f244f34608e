/*
 * Asks SaveJpeg to write a 16-bit bitmap, which FreeImage's JPEG writer does not take, and checks
 * that the call fails, FreeImage's message is the one captured debug line and no file is left.
 */
#include "pixmorph/FreeImageBitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace {

TEST(FreeImageBitmapTest, FreeImagesRefusalReachesTheDebugOutput) {
    testing_support::TempDir dir;
    const std::string path = platform::WideToUtf8(dir.File(L"refused.jpg"));
    FIBITMAP* bitmap = FreeImage_Allocate(8, 8, 16, 0, 0, 0);  // no JPEG layout
    ASSERT_NE(bitmap, nullptr);
    // Must exist before SaveJpeg runs, or the message would go uncaptured.
    testing_support::DebugCapture capture;
    EXPECT_FALSE(pixmorph::SaveJpeg(bitmap, path, 0));
    EXPECT_EQ(capture.Lines(),
              std::vector<std::wstring>{L"FreeImage: only 24-bit RGB, 8-bit greyscale/palette or "
                                        L"32-bit CMYK bitmaps can be saved as JPEG"});
    EXPECT_FALSE(std::filesystem::exists(path));
    pixmorph::UnloadBitmap(bitmap);
}

}  // namespace
