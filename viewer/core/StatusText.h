// The texts of the status bar and the window title, and the geometry of a frame fitted to the
// window, which both painting and the mouse coordinates use. Numbers are formatted without the
// user's locale ("." as decimal point).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The drawn size of an image scaled to fit the window, keeping its aspect (single precision,
// truncated). Zero for an empty image.
Size FittedSize(Size image, Size window);

std::wstring FormatResolution(std::uint32_t width, std::uint32_t height);  // "%d x %d"
std::wstring FormatFrameRate(double framesPerSecond);                      // "%.1f"
std::wstring FormatBitDepth(std::uint32_t bits);                           // "%d"

struct MouseSample {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t red = -1;
    std::int32_t green = -1;
    std::int32_t blue = -1;
};
// "x, y | RGB : r, g, b": with fit on, the position is mapped into image pixels (-1, -1 when
// there is no image or it has no size).
std::wstring FormatCoordinates(const MouseSample& mouse, bool fitToWindow,
                               std::optional<Size> image, Size window);

struct StatusPieces {
    std::wstring format, compression, resolution, frameRate, bitDepth, coordinates;
};
std::wstring FormatStatus(const StatusPieces& pieces);

// "name (read index/frame count)".
std::wstring FormatTitle(const std::wstring& fileName, std::uint32_t readIndex,
                         std::uint32_t frameCount);

}  // namespace viewer
