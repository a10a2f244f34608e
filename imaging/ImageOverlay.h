// The overlay: simple graphics and text drawn onto an image in place, in the library's common
// pixel formats, at an opacity.
//
// Each shape takes one of two paths. The direct path writes it straight into the image's
// buffer (CQuorinImageDraw) when the image's format and real bit depth are among those the
// direct drawer accepts and the surface path is not forced. The surface path draws it through
// a device context onto a 24-bit bottom-up surface as large as the image, filled with the key
// colour (red 254, green 1, blue 254) and made once per drawing pass; every item records a
// dirty rectangle, and when the pass ends each rectangle is merged onto the image
// (CIppImageOverlay), which leaves key-coloured surface pixels without effect and applies the
// others at the opacity. Text, Bézier curves, hatched polygons and pixels always take the
// surface path; the whole object takes it when the registry value "ForceUseGDI" (a non-zero
// DWORD under the current user's "Software\Tessal", read at construction) is set, or after
// SetForceGdi(true).
//
// A caller brackets several items in BeginDraw / EndDraw to share one surface and one merge;
// a surface-path item outside a pass runs a pass of its own. During a pass every surface-path
// item lands on the pass's image, whatever image it names, while direct-path items are written
// at once into their own image: surface items therefore lie over direct ones.
//
// Beyond the plain behaviour:
//  - BeginDraw refuses (6) an image without a buffer holding a whole frame, of zero size, or
//    one whose surface cannot be made; an item whose own pass cannot begin returns false with 6.
//  - A flat-ended line of zero length has no end bars; a pen style outside 0..2 keeps the
//    previous pen; a line or crosshair thickness below 1 keeps the previous pen (the direct
//    drawer gets the value, negative ones as 0); a face name is cut to 31 characters; text
//    sizes are bounded.
//  - The destructor during an open pass releases the surface without merging.
//  - Text is merged only when its pass ends; empty text, or text of only line feeds, draws and
//    records nothing; the rectangle of aligned single-line text covers all the text drawn.
//  - Kept: a filled ellipse on the surface is outlined with the context's default pen (one
//    pixel, black); an overlay colour equal to the key colour makes the drawing vanish.
//
// One re-entrant lock guards surface-path drawing, pens and brushes; the direct drawer has
// its own, taken after this one when both are.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/GdiTypes.h"
#include "imaging/ImageDraw.h"
#include "imaging/detail/OverlayMergeTable.h"
#include "pixmorph/IppImageOverlay.h"
#include "platform/DeviceContext.h"
#include "platform/DibSection.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

class CQuorinImageOverlay : public YErrorDetect {
  public:
    using COLORREF = platform::COLORREF;
    static constexpr COLORREF kKeyColour = 0x00FE01FE;
    // Text sizes in points are kept within this.
    static constexpr std::int32_t kMaxTextPoints = 10000;

    CQuorinImageOverlay();
    ~CQuorinImageOverlay() override;
    CQuorinImageOverlay(const CQuorinImageOverlay&) = delete;
    CQuorinImageOverlay& operator=(const CQuorinImageOverlay&) = delete;

    bool BeginDraw(CQuorinImage* image);
    bool EndDraw();

    bool SetForceGdi(bool force);
    bool SetOpacity(std::int32_t percent);
    bool SetLineThickness(std::int32_t width);
    bool SetCrosshairThickness(std::int32_t width);
    // 0 solid, 1 hollow (lines invisible), 2 hatched with horizontal lines.
    bool SetPenStyle(std::int32_t style);
    // The line colour of the direct drawer; on the surface path lines take the overlay colour,
    // which this sets too.
    bool SetLineColor(COLORREF colour);
    bool SetOverlayColor(COLORREF colour);
    bool SetTextBackgroundColor(COLORREF colour);
    // Negative: left (top), 0: centre, positive: right (bottom).
    bool SetTextAlign(std::int32_t horizontal, std::int32_t vertical);
    bool SetFont(const wchar_t* face, bool bold);
    // Points; below 8 become 10.
    bool SetTextSize(std::int32_t points);

    std::int32_t GetOpacity() const { return opacity_; }
    std::int32_t GetLineThickness() const { return line_.width; }
    std::int32_t GetCrosshairThickness() const { return crosshair_.width; }
    COLORREF GetLineColor() const { return overlayColour_; }
    COLORREF GetOverlayColor() const { return overlayColour_; }
    COLORREF GetTextBackgroundColor() const { return textBackgroundColour_; }

    // False for the formats the library's other operations cannot draw on.
    static bool IsFormatSupported(std::uint32_t imageFormat);
    // The pixels a fill of the polygon (alternate rule) covers within the points' bounding box
    // widened by the line thickness and clamped to the image; 0 when the fill would show in
    // the key colour. Uses no pass and leaves the error code alone.
    std::uint32_t GetPolygonPixelCount(const POINT* points, std::uint32_t count,
                                       const CQuorinImage* image) const;

    bool DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  CQuorinImage* image);
    bool DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t barLength, CQuorinImage* image);
    bool DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t radius, CQuorinImage* image);
    bool DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   CQuorinImage* image);
    bool DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx, std::int32_t vy,
                   std::int32_t x2, std::int32_t y2, bool clockwise, CQuorinImage* image);
    bool DrawCrosshair(std::int32_t x, std::int32_t y, std::int32_t halfWidth,
                       std::int32_t halfHeight, CQuorinImage* image);
    bool DrawCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius, CQuorinImage* image);
    bool DrawEllipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     CQuorinImage* image);
    bool DrawFilledEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom, CQuorinImage* image);
    bool DrawRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  CQuorinImage* image);
    bool DrawFilledRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom, CQuorinImage* image);
    bool DrawPolyline(const POINT* points, std::uint32_t count, CQuorinImage* image);
    // Nothing unless the count is 3n + 1 (n >= 1); the rectangle is recorded all the same.
    bool DrawBezier(const POINT* points, std::uint32_t count, CQuorinImage* image);
    bool DrawHatchedPolygon(const POINT* points, std::uint32_t count, CQuorinImage* image);
    bool DrawPixels(const POINT* points, std::uint32_t count, CQuorinImage* image);

    // Text in the overlay colour on cells of the text background colour, or without cells
    // when that equals the overlay colour (then also without grey glyph edges). An ampersand
    // underlines the next character; a line feed starts a line in the multi-line operations.
    // One line with its top-left corner at (x, y); with `extent` only measures into it.
    bool DrawText(const wchar_t* text, std::int32_t x, std::int32_t y, CQuorinImage* image,
                  RECT* extent);
    // One line placed in the image by the text alignment; with `extent` only measures.
    bool DrawAlignedText(const wchar_t* text, CQuorinImage* image, RECT* extent);
    // Lines stacked downwards from (x, y), left edges at x.
    bool DrawMultilineText(const wchar_t* text, std::int32_t x, std::int32_t y,
                           CQuorinImage* image);
    // Lines stacked and each placed by the text alignment.
    bool DrawAlignedMultilineText(const wchar_t* text, CQuorinImage* image);

    // The rectangles recorded in the open pass, in recording order (left and top inclusive).
    const std::vector<RECT>& DirtyRects() const { return dirtyRects_; }
    const CQuorinImageDraw& DirectDrawer() const { return direct_; }

  private:
    // A rectangle before it is clamped, as top, bottom, left, right in 64 bits.
    struct Box {
        std::int64_t top, bottom, left, right;
    };

    bool UsesDirectPath(const CQuorinImage* image) const;
    // Runs one surface-path item: the lock, an implicit pass when none is open, draw(dc)
    // giving the item's rectangle, the rectangle (widened when `widen`), the pass's end.
    template <class Draw>
    bool RunSurfaceItem(CQuorinImage* image, bool widen, const Draw& draw);
    // The same for text: opaque cells, the text font and colours around draw(dc).
    template <class Draw>
    bool RunTextItem(CQuorinImage* image, const Draw& draw);
    template <class Draw>
    bool RunPointsItem(const POINT* points, std::uint32_t count, CQuorinImage* image,
                       const Draw& draw);
    void AddDirtyRect(const Box& box, bool widen);
    Box PointsBox(const POINT* points, std::uint32_t count, std::int64_t width,
                  std::int64_t height) const;
    void MergeOverlay(const RECT& rect);
    void ReleaseSurface();
    void RefreshKey();
    // A geometric pen of the surface and what it is made from.
    struct PenSetting {
        std::int32_t width = 1;
        platform::LOGBRUSH brush{platform::BS_SOLID, 0, 0};
        platform::Pen pen;
        // Makes the pen again from the width and brush (whose style is always a valid one).
        void Remake();
    };
    // A new width of at least 1 remakes the pen; any other keeps it.
    void SetPenWidth(PenSetting& setting, std::int32_t width);
    platform::Font TextFont() const;
    std::int32_t PassWidth() const;
    std::int32_t PassHeight() const;

    std::recursive_mutex lock_;
    CQuorinImage* passImage_ = nullptr;
    std::vector<RECT> dirtyRects_;
    CIppImageOverlay merger_;
    imaging::detail::MergeLayout passLayout_{};
    platform::DibSection surface_;
    platform::DibSection* previousSection_ = nullptr;
    platform::DeviceContext memoryDc_;
    PenSetting line_;
    PenSetting crosshair_;
    platform::Brush fillBrush_;
    platform::Brush hatchBrush_;
    platform::Brush textBackgroundBrush_;
    platform::Brush keyBrush_;
    bool transparentTextBackground_ = false;
    std::int32_t opacity_ = 100;
    COLORREF overlayColour_ = platform::MakeColorRef(255, 255, 255);
    COLORREF textBackgroundColour_ = platform::MakeColorRef(0, 0, 0);
    COLORREF keyColour_ = kKeyColour;
    std::array<wchar_t, 128> fontFace_{};
    std::int32_t textSize_ = 100;  // tenths of a point
    bool bold_ = false;
    std::uint32_t textAlign_ = 0;  // DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM
    CQuorinImageDraw direct_;
    bool forceGdi_ = false;
};
