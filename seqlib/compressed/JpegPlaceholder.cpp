/*
 * Draws three lines of text into a bitmap and copies one colour byte of each pixel into an 8-bit
 * mono image. The caller's image is released only after the text is drawn, so a bitmap that cannot
 * be created leaves it untouched, while a failed allocation leaves it released.
 */
#include "seqlib/compressed/JpegPlaceholder.h"

#include <string>

#include "platform/Bitmap.h"
#include "platform/DeviceContext.h"
#include "platform/Font.h"
#include "seqlib/Codes.h"

namespace seqlib {
namespace {

constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 200;

void DrawLine(platform::DeviceContext& context, const std::wstring& text, std::int32_t top) {
    platform::RECT rect{0, top, static_cast<std::int32_t>(kWidth),
                        static_cast<std::int32_t>(kHeight)};
    context.DrawTextW(text, rect, platform::DT_SINGLELINE);
}

}  // namespace

bool MakeJpegPlaceholder(CQuorinImage& image, std::uint32_t recordLength) {
    platform::Bitmap bitmap;
    if (!bitmap.Create(kWidth, kHeight)) return false;
    bitmap.Fill(platform::MakeBgrx(0, 0, 0));
    platform::DeviceContext context(&bitmap);
    platform::LOGFONTW log{};
    // A negative height asks for the height of the characters, not of the whole text cell.
    log.lfHeight = -16;
    log.lfWeight = platform::FW_NORMAL;
    // Without smoothing, text pixels are plain white and the rest stays black, with no grey edges.
    log.lfQuality = platform::NONANTIALIASED_QUALITY;
    context.SelectFont(platform::Font::Create(log));
    context.SetBkMode(platform::TRANSPARENT);
    context.SetTextColor(platform::MakeColorRef(255, 255, 255));
    DrawLine(context, L"Image is truncated.", 0);
    DrawLine(context, L"Fixed image size too small.", 40);
    DrawLine(context, L"Allocate at least " + std::to_wstring(recordLength) + L" bytes.", 80);

    image.Release(true);
    if (!image.Allocate(kWidth, kHeight, 8, 8, kFormatMono)) return false;
    std::uint8_t* pixels = image.GetImageData()->plane0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = bitmap.Row(static_cast<std::int32_t>(y));
        // Black and white have equal blue, green and red bytes, so the green one alone serves as
        // the grey value. Rows are packed: the pixel at x 3, y 2 goes to index 803.
        for (std::uint32_t x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = row[x * platform::Bitmap::kBytesPerPixel + 1];
    }
    return true;
}

}  // namespace seqlib
