// The imaging library's direct overlay drawing: shapes written straight into an image buffer,
// one operation per shape and pixel layout, named by a layout prefix and the shape:
//
//   Mono8   one grey byte a pixel        BGR24   B, G, R          RGB24   R, G, B
//   BGRx32  B, G, R, x (x left alone)    YUV422  Y0 U Y1 V        UVY422  U Y0 V Y1
//   YUV444  U Y V (the layout of image format 900)
//
// Every operation takes the shape's arguments, then the buffer (rows packed without gaps),
// its width and height, and draws with the settings last set: lines, outlines and crosshairs
// in the line colour, fills in the overlay colour, the head of an arrow filled in the text
// background colour and outlined in the line colour. Lines have square end caps; widths are
// the line thickness (the crosshair thickness for crosshairs), 0 drawing as 1. The figures
// are those of platform/Raster.h and pixmorph/OverlayFigures.h, so a shape covers the same
// pixels as on a drawing surface: rectangles run from (left, top) to (right, bottom) through
// pixel centres and filled rectangles cover left .. right - 1 and top .. bottom - 1. A filled
// ellipse has no outline of its own. Nothing is ever written outside the buffer's width and
// height; the YUV layouts set the chroma of every pixel group a shape touches. An operation
// returns false, drawing nothing, for a null buffer or a zero size.
//
// Defaults before the first setter: white overlay and line colours, black text background,
// thickness 1. The text settings are kept for the caller; no operation here draws text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/GdiObjects.h"
#include "platform/Geometry.h"

namespace pixmorph::detail {
enum class DirectLayout;
class DirectWriter;
}  // namespace pixmorph::detail

// The eleven shapes of one layout prefix.
#define PIXMORPH_DIRECT_SHAPES(P)                                                                  \
    bool P##WriteLineOverlay(POINT start, POINT end, std::uint8_t* image, u32 width, u32 height);  \
    bool P##WriteFlatEndsLineOverlay(POINT start, POINT end, std::int32_t barLength,               \
                                     std::uint8_t* image, u32 width, u32 height);                  \
    bool P##WriteRoundEndsLineOverlay(POINT start, POINT end, std::int32_t radius,                 \
                                      std::uint8_t* image, u32 width, u32 height);                 \
    bool P##WriteArrowOverlay(POINT start, POINT end, std::uint8_t* image, u32 width, u32 height); \
    bool P##WriteAngleOverlay(POINT first, POINT vertex, POINT second, bool clockwise,             \
                              std::uint8_t* image, u32 width, u32 height);                         \
    bool P##WriteCrosshair(POINT centre, u32 halfWidth, u32 halfHeight, std::uint8_t* image,       \
                           u32 width, u32 height);                                                 \
    bool P##WriteEllipseOverlay(RECT box, std::uint8_t* image, u32 width, u32 height);             \
    bool P##WriteFilledEllipseOverlay(RECT box, std::uint8_t* image, u32 width, u32 height);       \
    bool P##WriteRectOverlay(RECT box, std::uint8_t* image, u32 width, u32 height);                \
    bool P##WriteFilledRectOverlay(RECT box, std::uint8_t* image, u32 width, u32 height);          \
    bool P##WritePolyOverlay(const POINT* points, u32 count, std::uint8_t* image, u32 width,       \
                             u32 height);

class CIppImageOverlayEx {
  public:
    using u32 = std::uint32_t;
    using POINT = platform::POINT;
    using RECT = platform::RECT;
    using COLORREF = platform::COLORREF;

    // What the text setters keep.
    struct TextSettings {
        std::int32_t horizontalAlign = 0;
        std::int32_t verticalAlign = 0;
        std::wstring face;
        bool bold = false;
        std::int32_t points = 10;
    };

    bool SetOverlayColor(COLORREF colour);
    bool SetLineColor(COLORREF colour);
    bool SetTextBackgroundColor(COLORREF colour);
    bool SetLineThickness(u32 width);
    bool SetCrosshairThickness(u32 width);
    bool SetTextOverlayAlign(std::int32_t horizontal, std::int32_t vertical);
    // A null face keeps the one set before.
    bool SetTextOverlayFont(const wchar_t* face, bool bold);
    bool SetTextOverlaySize(std::int32_t points);
    const TextSettings& GetTextSettings() const { return text_; }

    PIXMORPH_DIRECT_SHAPES(Mono8)
    PIXMORPH_DIRECT_SHAPES(BGR24)
    PIXMORPH_DIRECT_SHAPES(RGB24)
    PIXMORPH_DIRECT_SHAPES(BGRx32)
    PIXMORPH_DIRECT_SHAPES(YUV422)
    PIXMORPH_DIRECT_SHAPES(UVY422)
    PIXMORPH_DIRECT_SHAPES(YUV444)

  private:
    // The shapes, drawn through a writer of the buffer's layout.
    void Line(pixmorph::detail::DirectWriter& w, POINT start, POINT end) const;
    void FlatEndsLine(pixmorph::detail::DirectWriter& w, POINT start, POINT end,
                      std::int32_t barLength) const;
    void RoundEndsLine(pixmorph::detail::DirectWriter& w, POINT start, POINT end,
                       std::int32_t radius) const;
    void Arrow(pixmorph::detail::DirectWriter& w, POINT start, POINT end) const;
    void Angle(pixmorph::detail::DirectWriter& w, POINT first, POINT vertex, POINT second,
               bool clockwise) const;
    void Crosshair(pixmorph::detail::DirectWriter& w, POINT centre, u32 halfWidth,
                   u32 halfHeight) const;
    void Ellipse(pixmorph::detail::DirectWriter& w, RECT box) const;
    void FilledEllipse(pixmorph::detail::DirectWriter& w, RECT box) const;
    void Rect(pixmorph::detail::DirectWriter& w, RECT box) const;
    void FilledRect(pixmorph::detail::DirectWriter& w, RECT box) const;
    void Poly(pixmorph::detail::DirectWriter& w, const POINT* points, u32 count) const;

    COLORREF overlayColour_ = platform::MakeColorRef(255, 255, 255);
    COLORREF lineColour_ = platform::MakeColorRef(255, 255, 255);
    COLORREF textBackgroundColour_ = platform::MakeColorRef(0, 0, 0);
    u32 lineThickness_ = 1;
    u32 crosshairThickness_ = 1;
    TextSettings text_;
};

#undef PIXMORPH_DIRECT_SHAPES
