/*
 * Turns sizes, rates and mouse samples into wide strings for display. The functions share no
 * state, and each result depends on the arguments alone. FormatStatus only joins pieces that are
 * already text, so those have to be formatted first. FittedSize and FormatCoordinates work out the
 * same fit separately, one in float and the other in 64-bit integers.
 */
#include "viewer/core/StatusText.h"

#include <algorithm>
#include <charconv>

#include "platform/Text.h"

namespace viewer {
namespace {

constexpr std::size_t kTextCapacity = 1024;

// Widens char by char without decoding, which suits only ASCII such as std::to_chars writes.
std::wstring ToWide(const char* begin, const char* end) {
    return std::wstring(begin, end);
}

}  // namespace

Size FittedSize(Size image, Size window) {
    if (image.width <= 0 || image.height <= 0) return {};
    // The smaller ratio makes both sides fit: 1600 x 1200 in 800 x 800 gives min(0.5, 0.667), so
    // 800 x 600.
    const float scale =
        std::min(static_cast<float>(window.width) / static_cast<float>(image.width),
                 static_cast<float>(window.height) / static_cast<float>(image.height));
    return {static_cast<std::int32_t>(static_cast<float>(image.width) * scale),
            static_cast<std::int32_t>(static_cast<float>(image.height) * scale)};
}

std::wstring FormatResolution(std::uint32_t width, std::uint32_t height) {
    return platform::FormatBounded(kTextCapacity, L"%d x %d", static_cast<int>(width),
                                   static_cast<int>(height));
}

std::wstring FormatFrameRate(double framesPerSecond) {
    char text[64];
    // std::to_chars writes no terminating NUL, so result.ptr marks the end; 29.97 becomes "30.0".
    const auto result =
        std::to_chars(text, text + sizeof text, framesPerSecond, std::chars_format::fixed, 1);
    return ToWide(text, result.ptr);
}

std::wstring FormatBitDepth(std::uint32_t bits) {
    return platform::FormatBounded(kTextCapacity, L"%d", static_cast<int>(bits));
}

std::wstring FormatCoordinates(const MouseSample& mouse, bool fitToWindow,
                               std::optional<Size> image, Size window) {
    std::int32_t x = mouse.x;
    std::int32_t y = mouse.y;
    if (fitToWindow) {
        x = y = -1;
        if (image && image->width != 0 && image->height != 0) {
            // 64-bit products: a large window times a large image stays exact.
            const std::int64_t w = image->width, h = image->height;
            const std::int64_t W = window.width, H = window.height;
            // Takes the full window width, or the full height if the image would then be too tall.
            // With 1600 x 1200 drawn as 800 x 600, mouse 400, 300 becomes pixel 800, 600.
            std::int64_t drawnWidth = W, drawnHeight = h * W / w;
            if (H * w < h * W) {
                drawnWidth = H * w / h;
                drawnHeight = H;
            }
            // Division can truncate a side to 0 (10000 x 1 in a window 100 wide); the position
            // then stays -1, -1 instead of dividing by zero.
            if (drawnWidth != 0 && drawnHeight != 0) {
                x = static_cast<std::int32_t>(mouse.x * w / drawnWidth);
                y = static_cast<std::int32_t>(mouse.y * h / drawnHeight);
            }
        }
    }
    return platform::FormatBounded(kTextCapacity, L"%d, %d | RGB : %d, %d, %d", x, y, mouse.red,
                                   mouse.green, mouse.blue);
}

std::wstring FormatStatus(const StatusPieces& p) {
    return platform::FormatBounded(
        kTextCapacity,
        L"Format : %ls | Compression : %ls | Resolution : %ls | Average FPS : %ls | BitDepth : "
        L"%ls | Coords : %ls",
        p.format.c_str(), p.compression.c_str(), p.resolution.c_str(), p.frameRate.c_str(),
        p.bitDepth.c_str(), p.coordinates.c_str());
}

// The index is printed as passed, so the caller decides whether counting starts at 0 or 1.
std::wstring FormatTitle(const std::wstring& fileName, std::uint32_t readIndex,
                         std::uint32_t frameCount) {
    return platform::FormatBounded(kTextCapacity, L"%ls (%u/%u)", fileName.c_str(), readIndex,
                                   frameCount);
}

}  // namespace viewer
