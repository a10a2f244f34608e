// Public facade of the overlay: forwards every call to its CQuorinImageOverlay (images as the
// wrapped CQuorinImage; see imaging/ImageOverlay.h for the behaviour), and adds two texts
// drawn as two aligned lines.
#pragma once

#include <cstdint>

#include "imaging/GdiTypes.h"
#include "platform/GdiObjects.h"
#include "seqlib/YImage.h"

// Only a pointer to this class is used in the header, so users of the facade don't need the
// implementation's header unless they call methods through GetImpl().
class CQuorinImageOverlay;

// Owns one implementation object for its whole life. Settings and drawing state belong to that
// object, so two facades don't share a colour, a font or a begun drawing through this class.
class YImageOverlay {
  public:
    using COLORREF = platform::COLORREF;

    YImageOverlay();
    // Virtual, so a derived overlay deleted through a pointer to this class is destroyed
    // completely, impl_ included.
    virtual ~YImageOverlay();
    // Copying is ruled out because two facades with one impl_ would delete it twice. With the copy
    // operations declared, no move operations are generated either.
    YImageOverlay(const YImageOverlay&) = delete;
    YImageOverlay& operator=(const YImageOverlay&) = delete;

    // Starts the state that EndDraw finishes on the same implementation object. The drawing calls
    // still take an image argument of their own.
    bool BeginDraw(YImage* image);
    bool EndDraw();

    bool SetForceGdi(bool force);
    bool SetOpacity(std::int32_t percent);
    // Separate from the crosshair thickness below, with its own getter, so each value is set and
    // read on its own.
    bool SetLineThickness(std::int32_t width);
    bool SetCrosshairThickness(std::int32_t width);
    bool SetPenStyle(std::int32_t style);
    bool SetLineColor(COLORREF colour);
    bool SetOverlayColor(COLORREF colour);
    bool SetTextBackgroundColor(COLORREF colour);
    bool SetTextAlign(std::int32_t horizontal, std::int32_t vertical);
    bool SetFont(const wchar_t* face, bool bold);
    // The unit differs from the drawing coordinates: the size is given in points, while positions
    // are integers in the image's coordinates.
    bool SetTextSize(std::int32_t points);

    std::int32_t GetOpacity() const;
    std::int32_t GetLineThickness() const;
    std::int32_t GetCrosshairThickness() const;
    // The colour getters return the same platform::COLORREF type that the setters take, so a
    // caller can save a colour, draw with another one and put it back.
    COLORREF GetLineColor() const;
    COLORREF GetOverlayColor() const;
    COLORREF GetTextBackgroundColor() const;
    bool IsFormatSupported(std::uint32_t imageFormat) const;
    // The image is const and comes last. This is a query, and the count is its only result, so
    // there is no separate value that signals failure in the signature.
    std::uint32_t GetPolygonPixelCount(const POINT* points, std::uint32_t count,
                                       const YImage* image) const;

    bool DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  YImage* image);
    bool DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t barLength, YImage* image);
    bool DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t radius, YImage* image);
    bool DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   YImage* image);
    // The order is first point, middle point, second point, and clockwise selects the direction in
    // which the angle is taken between the two outer ones.
    bool DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx, std::int32_t vy,
                   std::int32_t x2, std::int32_t y2, bool clockwise, YImage* image);
    // halfWidth and halfHeight are measured from the centre: with x = 100 and halfWidth = 10 the
    // horizontal bar is meant to run from 90 to 110.
    bool DrawCrosshair(std::int32_t x, std::int32_t y, std::int32_t halfWidth,
                       std::int32_t halfHeight, YImage* image);
    bool DrawCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius, YImage* image);
    bool DrawEllipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     YImage* image);
    bool DrawFilledEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom, YImage* image);
    bool DrawRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  YImage* image);
    bool DrawFilledRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom, YImage* image);
    bool DrawPolyline(const POINT* points, std::uint32_t count, YImage* image);
    bool DrawBezier(const POINT* points, std::uint32_t count, YImage* image);
    bool DrawHatchedPolygon(const POINT* points, std::uint32_t count, YImage* image);
    bool DrawPixels(const POINT* points, std::uint32_t count, YImage* image);

    // extent is an extra output beside the bool result. The multi-line calls have no such output.
    bool DrawText(const wchar_t* text, std::int32_t x, std::int32_t y, YImage* image, RECT* extent);
    bool DrawAlignedText(const wchar_t* text, YImage* image, RECT* extent);
    bool DrawMultilineText(const wchar_t* text, std::int32_t x, std::int32_t y, YImage* image);
    bool DrawAlignedMultilineText(const wchar_t* text, YImage* image);
    // The two texts joined by one line feed ("%ls\n%ls"), as DrawAlignedMultilineText; a null
    // text counts as empty.
    bool DrawAlignedTwoLineText(const wchar_t* first, const wchar_t* second, YImage* image);

    std::int32_t GetLastErrorCode() const;
    void SetErrorReporting(bool log, bool messageBox, bool verbose);
    // The caller borrows the object: the facade deletes it in its destructor, so the pointer must
    // not be deleted or kept longer than the facade. It is writable even when taken from a const
    // facade.
    CQuorinImageOverlay* GetImpl() const { return impl_; }

  private:
    // Owned, set only by the constructor, and non-null until the destructor deletes it.
    CQuorinImageOverlay* impl_;
};
