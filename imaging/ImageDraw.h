// Direct overlay drawing: shapes written straight into an image's pixel buffer through the
// imaging library's CIppImageOverlayEx, without a drawing surface. The overlay
// (imaging/ImageOverlay.h) owns one, hands it its colour, thickness and text settings and
// passes it the shapes of images in the formats accepted here: 100, 101, 200, 400, 500 and 900
// at real bit depth 8, 600 and 700 at real bit depth 16.
//
// A shape is false with 73 for any other format, and false with 6 when the image has no
// buffer holding a whole frame of its layout; otherwise true with 0. One lock serialises the
// calls into the drawing object (all setters but SetTextOverlayAlign take it).
#pragma once

#include <cstdint>
#include <mutex>

#include "imaging/GdiTypes.h"
#include "pixmorph/IppImageOverlayEx.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

class CQuorinImageDraw : public YErrorDetect {
  public:
    using COLORREF = platform::COLORREF;

    CQuorinImageDraw() = default;
    ~CQuorinImageDraw() override = default;
    CQuorinImageDraw(const CQuorinImageDraw&) = delete;
    CQuorinImageDraw& operator=(const CQuorinImageDraw&) = delete;

    static bool IsFormatSupported(std::int32_t imageFormat, std::int32_t realBitDepth);

    bool SetOverlayColor(COLORREF colour);
    bool SetLineColor(COLORREF colour);
    bool SetTextBackgroundColor(COLORREF colour);
    bool SetLineThickness(std::uint32_t width);
    bool SetCrosshairThickness(std::uint32_t width);
    bool SetTextOverlayAlign(std::int32_t horizontal, std::int32_t vertical);
    bool SetTextOverlayFont(const wchar_t* face, bool bold);
    bool SetTextOverlaySize(std::int32_t points);

    bool DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  CQuorinImage* image);
    bool DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t barLength, CQuorinImage* image);
    bool DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t radius, CQuorinImage* image);
    bool DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   CQuorinImage* image);
    // (x1, y1) and (x2, y2) end the arms, (vx, vy) is the vertex.
    bool DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx, std::int32_t vy,
                   std::int32_t x2, std::int32_t y2, bool clockwise, CQuorinImage* image);
    bool DrawCrosshair(std::int32_t x, std::int32_t y, std::uint32_t halfWidth,
                       std::uint32_t halfHeight, CQuorinImage* image);
    bool DrawEllipse(const RECT& box, CQuorinImage* image);
    bool DrawFilledEllipse(const RECT& box, CQuorinImage* image);
    bool DrawRect(const RECT& box, CQuorinImage* image);
    bool DrawFilledRect(const RECT& box, CQuorinImage* image);
    bool DrawPolyline(const POINT* points, std::uint32_t count, CQuorinImage* image);

    // The drawing object and its settings, for inspection.
    const CIppImageOverlayEx& Drawer() const { return drawer_; }

  private:
    // Checks the image, then runs draw(drawer, layout's operations, buffer, width, height)
    // under the lock.
    template <class Draw>
    bool RunShape(CQuorinImage* image, const Draw& draw);

    std::recursive_mutex lock_;
    CIppImageOverlayEx drawer_;
};
