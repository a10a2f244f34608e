// A device context: the object that drawing calls paint through into the Bitmap or DibSection
// selected into it. It gives the two copies that screen painting relies on: drawing a
// device-independent bitmap (a caller's pixel buffer described by a BITMAPINFO) scaled into a
// rectangle, and copying a rectangle from another context's bitmap; and the figures and text
// of the overlays: lines, arcs, ellipses, polygons, polylines, Bézier curves, regions, filled
// rectangles, single pixels and text in a font.
//
// Scaling is nearest neighbour (no smoothing): destination column i of a w-wide rectangle shows
// source column floor(i * sourceWidth / w), and rows likewise. Everything is clipped to the
// selected surface and to the source, so no call reads or writes outside either.
//
// Figures follow platform/Raster.h: a point is a pixel centre, nothing is anti-aliased, and the
// pen's width is painted centred on the figure's outline with square end caps. Text is rendered
// by the selected Font (platform/Font.h); only its glyphs' edges may be blended, and only when
// the font is anti-aliased.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/GdiObjects.h"
#include "platform/Geometry.h"
#include "platform/Surface.h"

namespace platform {

class DibSection;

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

// Background modes: whether text cells and the gaps of hatches are painted in the background
// colour (OPAQUE) or left as they are (TRANSPARENT).
inline constexpr std::int32_t TRANSPARENT = 1;
inline constexpr std::int32_t OPAQUE = 2;

// Arc directions, as seen on the screen.
inline constexpr std::int32_t AD_COUNTERCLOCKWISE = 1;
inline constexpr std::int32_t AD_CLOCKWISE = 2;

// DrawTextW flags. Without DT_SINGLELINE, line feeds (and carriage returns) start new lines;
// DT_VCENTER and DT_BOTTOM apply to single lines only.
inline constexpr std::uint32_t DT_CENTER = 1;
inline constexpr std::uint32_t DT_RIGHT = 2;
inline constexpr std::uint32_t DT_VCENTER = 4;
inline constexpr std::uint32_t DT_BOTTOM = 8;
inline constexpr std::uint32_t DT_SINGLELINE = 32;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;

// GetDeviceCaps: pixels per logical inch along the y axis.
inline constexpr std::int32_t LOGPIXELSY = 90;

// SetPixel's answer for a point outside the surface.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class DeviceContext {
  public:
    DeviceContext() = default;
    explicit DeviceContext(Bitmap* bitmap) : bitmap_(bitmap) {}

    // Makes `bitmap` (not owned; may be null) the surface to draw on, in place of any section,
    // and returns the bitmap selected before.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    Bitmap* SelectedBitmap() const { return bitmap_; }
    // Makes `section` (not owned; may be null) the surface to draw on, in place of any bitmap,
    // and returns the section selected before. The copies below need a Bitmap; figures and
    // text paint into either.
    DibSection* SelectDibSection(DibSection* section);
    // What figures and text paint into (empty when nothing is selected).
    SurfaceView Surface() const;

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

    // Drawing state; each setter returns the previous value. A new context has a black pen
    // one pixel wide, a white solid brush, the default font, black text on a white, opaque
    // background, counter-clockwise arcs and its current position at (0, 0).
    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    std::int32_t SetBkMode(std::int32_t mode);             // TRANSPARENT or OPAQUE; others ignored
    std::int32_t SetArcDirection(std::int32_t direction);  // AD_...; others ignored
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    Font SelectFont(const Font& font);

    // Figures. Each is false, with nothing drawn, when no surface is selected or the points
    // make no figure of its kind; pens and brushes with the hollow style paint nothing.
    // Moves the current position (previous position into `previous` when not null).
    bool MoveToEx(std::int32_t x, std::int32_t y, POINT* previous);
    // The pen from the current position to (x, y), which becomes the current position.
    bool LineTo(std::int32_t x, std::int32_t y);
    // The pen through the points in order (at least 2); the current position stays.
    bool Polyline(std::span<const POINT> points);
    // The pen along cubic Bézier curves (3n + 1 points, n >= 1; see raster::StrokeBeziers).
    bool PolyBezier(std::span<const POINT> points);
    // The polygon's interior (alternate rule) with the brush, then its closed outline with the
    // pen (at least 2 points).
    bool Polygon(std::span<const POINT> points);
    // The pen along the ellipse inscribed in the box (see raster::EllipseBox) from the ray
    // through (xStart, yStart) to the ray through (xEnd, yEnd) in the arc direction; the whole
    // ellipse when the rays coincide.
    bool Arc(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
             std::int32_t xStart, std::int32_t yStart, std::int32_t xEnd, std::int32_t yEnd);
    // The ellipse's interior with the brush, then its outline with the pen.
    bool Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // Columns left .. right - 1 of rows top .. bottom - 1 with `brush` (nothing when the
    // rectangle is empty or inverted).
    bool FillRect(const RECT& rect, const Brush& brush);
    bool FillRgn(const Region& region, const Brush& brush);
    // The pixel's colour becomes `colour`; CLR_INVALID for a point outside the surface.
    COLORREF SetPixel(std::int32_t x, std::int32_t y, COLORREF colour);

    // Text in the selected font and the text colour, clipped to `rect` and the surface. An
    // ampersand is not drawn and underlines the character after it; two draw one. Lines are
    // placed in `rect` by the flags: left, centred (DT_CENTER) or right (DT_RIGHT), and for a
    // single line also top, centred (DT_VCENTER) or bottom (DT_BOTTOM). With the OPAQUE
    // background mode each line's cell (its width by the font's cell height) is painted in the
    // background colour first. DT_CALCRECT draws nothing and sets rect.right and rect.bottom
    // to rect.left and rect.top plus the text's width and height. Returns the text's height.
    std::int32_t DrawTextW(std::wstring_view text, RECT& rect, std::uint32_t format);
    // The width of the characters as they stand (ampersands included) and the cell height.
    bool GetTextExtentPoint32W(std::wstring_view text, SIZE& size) const;
    // 96 for LOGPIXELSY, 0 for any other index.
    std::int32_t GetDeviceCaps(std::int32_t index) const;
    // Device to logical coordinates: the same values (pixels, y downwards).
    bool DPtoLP(std::span<POINT> points) const;

  private:
    // Strokes the segments between consecutive points (and back to the first when `closed`).
    void StrokePoints(const SurfaceView& surface, std::span<const POINT> points, bool closed);

    Bitmap* bitmap_ = nullptr;
    DibSection* section_ = nullptr;
    Pen pen_;
    Brush brush_;
    Font font_;
    COLORREF textColour_ = MakeColorRef(0, 0, 0);
    COLORREF backgroundColour_ = MakeColorRef(255, 255, 255);
    std::int32_t backgroundMode_ = OPAQUE;
    std::int32_t arcDirection_ = AD_COUNTERCLOCKWISE;
    POINT position_{0, 0};
};

}  // namespace platform
