// A device context: the object that drawing calls paint through into the Bitmap selected into
// it. It gives the two copies that screen painting relies on: drawing a device-independent
// bitmap (a caller's pixel buffer described by a BITMAPINFO) scaled into a rectangle, and
// copying a rectangle from another context's bitmap.
//
// Scaling is nearest neighbour (no smoothing): destination column i of a w-wide rectangle shows
// source column floor(i * sourceWidth / w), and rows likewise. Everything is clipped to the
// selected bitmap and to the source, so no call reads or writes outside either.
#pragma once

#include <cstdint>

#include "platform/Bitmap.h"

namespace platform {

// Colour-table entry of a device-independent bitmap.
struct RGBQUAD {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// Description of a device-independent bitmap. A negative biHeight marks rows stored top-down.
struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header followed by a full 256-entry colour table.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// Uncompressed pixels, the only biCompression accepted.
inline constexpr std::uint32_t BI_RGB = 0;

class DeviceContext {
  public:
    DeviceContext() = default;
    explicit DeviceContext(Bitmap* bitmap) : bitmap_(bitmap) {}

    // Makes `bitmap` (not owned; may be null) the surface to draw on and returns the previous one.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    Bitmap* SelectedBitmap() const { return bitmap_; }

    // Draws the source rectangle (sourceX, sourceY, sourceWidth x sourceHeight) of the bitmap
    // `bits` described by `info` into the destination rectangle (x, y, width x height), scaling
    // by nearest neighbour. Accepted bitmaps: BI_RGB, one plane, top-down (negative biHeight),
    // 8 bits per pixel through the colour table (biClrUsed entries, 0 meaning 256; other indices
    // give black), 24 bits (B, G, R) or 32 bits (B, G, R, x), each row padded to a multiple of 4
    // bytes. Destination pixels outside the selected bitmap, or whose source pixel lies outside
    // the source bitmap, are left as they are. False, with nothing drawn, when no bitmap is
    // selected, `bits` or `info` is null, the header is not one of the accepted kinds, or a
    // width or height is not positive.
    bool StretchDIBits(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                       std::int32_t sourceHeight, const void* bits, const BITMAPINFO* info);

    // Copies width x height pixels from (sourceX, sourceY) of the bitmap selected into `source`
    // to (x, y) of this context's bitmap, clipped to both (the same bitmap may be both; overlap
    // is handled). False when either context has no bitmap or a size is negative.
    bool BitBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const DeviceContext& source, std::int32_t sourceX, std::int32_t sourceY);

  private:
    Bitmap* bitmap_ = nullptr;
};

}  // namespace platform
