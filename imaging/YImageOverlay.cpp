/*
 * Passes overlay settings and drawing calls to one CQuorinImageOverlay that the facade owns. Pens,
 * colours, font and the BeginDraw/EndDraw state are kept behind impl_, so setters, drawing calls
 * and getters must go through the same facade object to see each other's effect. Each call that
 * takes a YImage unwraps it first, with null staying null. DrawAlignedTwoLineText is the exception
 * to plain forwarding: it joins its two texts and then uses the multi-line drawing call.
 */
#include "imaging/YImageOverlay.h"

#include <cwchar>
#include <string>

#include "imaging/ImageOverlay.h"
#include "platform/Text.h"

namespace {

// Overload for the drawing calls, which need an image they can write to. A null image is passed on
// as null and not dereferenced, so the implementation decides what it means.
CQuorinImage* Wrapped(YImage* image) {
    return image ? image->GetImageObject() : nullptr;
}

// Overload for read-only use. GetImageObject gives a writable pointer even for a const YImage, as
// the viewer's drawing calls show, and the return type here narrows it to const again.
const CQuorinImage* Wrapped(const YImage* image) {
    return image ? image->GetImageObject() : nullptr;
}

}  // namespace

// The only place that sets impl_. The other methods rely on it being non-null and don't test it.
YImageOverlay::YImageOverlay() : impl_(new CQuorinImageOverlay) {}

YImageOverlay::~YImageOverlay() {
    // Requires the full class from imaging/ImageOverlay.h, since the facade's own header only
    // declares the name.
    delete impl_;
}

bool YImageOverlay::BeginDraw(YImage* image) {
    // The unwrapped pointer is what the implementation receives; the facade doesn't remember the
    // image, so the YImage must be kept alive by the caller.
    return impl_->BeginDraw(Wrapped(image));
}

bool YImageOverlay::EndDraw() {
    // Takes no image: the call relies on what impl_ knows from BeginDraw, so both must be made on
    // the same facade.
    return impl_->EndDraw();
}

bool YImageOverlay::SetForceGdi(bool force) {
    return impl_->SetForceGdi(force);
}

bool YImageOverlay::SetOpacity(std::int32_t percent) {
    // The percentage is forwarded without a range check, and the bool tells what the
    // implementation made of it. The other setters follow the same pattern.
    return impl_->SetOpacity(percent);
}

bool YImageOverlay::SetLineThickness(std::int32_t width) {
    return impl_->SetLineThickness(width);
}

bool YImageOverlay::SetCrosshairThickness(std::int32_t width) {
    return impl_->SetCrosshairThickness(width);
}

bool YImageOverlay::SetPenStyle(std::int32_t style) {
    return impl_->SetPenStyle(style);
}

bool YImageOverlay::SetLineColor(COLORREF colour) {
    return impl_->SetLineColor(colour);
}

bool YImageOverlay::SetOverlayColor(COLORREF colour) {
    return impl_->SetOverlayColor(colour);
}

bool YImageOverlay::SetTextBackgroundColor(COLORREF colour) {
    return impl_->SetTextBackgroundColor(colour);
}

bool YImageOverlay::SetTextAlign(std::int32_t horizontal, std::int32_t vertical) {
    return impl_->SetTextAlign(horizontal, vertical);
}

bool YImageOverlay::SetFont(const wchar_t* face, bool bold) {
    return impl_->SetFont(face, bold);
}

bool YImageOverlay::SetTextSize(std::int32_t points) {
    return impl_->SetTextSize(points);
}

std::int32_t YImageOverlay::GetOpacity() const {
    return impl_->GetOpacity();
}

std::int32_t YImageOverlay::GetLineThickness() const {
    return impl_->GetLineThickness();
}

std::int32_t YImageOverlay::GetCrosshairThickness() const {
    return impl_->GetCrosshairThickness();
}

// The return type is written with its class because it stands before the method's name, where the
// class's own names aren't visible yet. Inside the parameter lists the short name works.
YImageOverlay::COLORREF YImageOverlay::GetLineColor() const {
    return impl_->GetLineColor();
}

YImageOverlay::COLORREF YImageOverlay::GetOverlayColor() const {
    return impl_->GetOverlayColor();
}

YImageOverlay::COLORREF YImageOverlay::GetTextBackgroundColor() const {
    return impl_->GetTextBackgroundColor();
}

bool YImageOverlay::IsFormatSupported(std::uint32_t imageFormat) const {
    return impl_->IsFormatSupported(imageFormat);
}

std::uint32_t YImageOverlay::GetPolygonPixelCount(const POINT* points, std::uint32_t count,
                                                  const YImage* image) const {
    // image is const here, so overload resolution picks the read-only Wrapped.
    return impl_->GetPolygonPixelCount(points, count, Wrapped(image));
}

bool YImageOverlay::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             YImage* image) {
    return impl_->DrawLine(x1, y1, x2, y2, Wrapped(image));
}

bool YImageOverlay::DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                     std::int32_t y2, std::int32_t barLength, YImage* image) {
    return impl_->DrawFlatEndsLine(x1, y1, x2, y2, barLength, Wrapped(image));
}

bool YImageOverlay::DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                      std::int32_t y2, std::int32_t radius, YImage* image) {
    return impl_->DrawRoundEndsLine(x1, y1, x2, y2, radius, Wrapped(image));
}

bool YImageOverlay::DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              YImage* image) {
    return impl_->DrawArrow(x1, y1, x2, y2, Wrapped(image));
}

bool YImageOverlay::DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx, std::int32_t vy,
                              std::int32_t x2, std::int32_t y2, bool clockwise, YImage* image) {
    // Three points in a row, with the (vx, vy) pair between the two others. All six values have
    // the same type, so a changed order would still compile.
    return impl_->DrawAngle(x1, y1, vx, vy, x2, y2, clockwise, Wrapped(image));
}

bool YImageOverlay::DrawCrosshair(std::int32_t x, std::int32_t y, std::int32_t halfWidth,
                                  std::int32_t halfHeight, YImage* image) {
    return impl_->DrawCrosshair(x, y, halfWidth, halfHeight, Wrapped(image));
}

bool YImageOverlay::DrawCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius,
                               YImage* image) {
    return impl_->DrawCircle(cx, cy, radius, Wrapped(image));
}

bool YImageOverlay::DrawEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom, YImage* image) {
    // The four box calls, for ellipses and rectangles, take edges and not a width and height, in
    // the order left, top, right, bottom.
    return impl_->DrawEllipse(left, top, right, bottom, Wrapped(image));
}

bool YImageOverlay::DrawFilledEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                                      std::int32_t bottom, YImage* image) {
    return impl_->DrawFilledEllipse(left, top, right, bottom, Wrapped(image));
}

bool YImageOverlay::DrawRect(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom, YImage* image) {
    return impl_->DrawRect(left, top, right, bottom, Wrapped(image));
}

bool YImageOverlay::DrawFilledRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom, YImage* image) {
    return impl_->DrawFilledRect(left, top, right, bottom, Wrapped(image));
}

bool YImageOverlay::DrawPolyline(const POINT* points, std::uint32_t count, YImage* image) {
    // points and count travel together, since the bare pointer can't tell how many entries it has.
    // This holds for each point-list call here.
    return impl_->DrawPolyline(points, count, Wrapped(image));
}

bool YImageOverlay::DrawBezier(const POINT* points, std::uint32_t count, YImage* image) {
    return impl_->DrawBezier(points, count, Wrapped(image));
}

bool YImageOverlay::DrawHatchedPolygon(const POINT* points, std::uint32_t count, YImage* image) {
    return impl_->DrawHatchedPolygon(points, count, Wrapped(image));
}

bool YImageOverlay::DrawPixels(const POINT* points, std::uint32_t count, YImage* image) {
    return impl_->DrawPixels(points, count, Wrapped(image));
}

bool YImageOverlay::DrawText(const wchar_t* text, std::int32_t x, std::int32_t y, YImage* image,
                             RECT* extent) {
    // extent is forwarded as it is, after the image, although image is the last argument of the
    // shape calls.
    return impl_->DrawText(text, x, y, Wrapped(image), extent);
}

bool YImageOverlay::DrawAlignedText(const wchar_t* text, YImage* image, RECT* extent) {
    // No position is passed: the implementation places the text by its own state, which
    // SetTextAlign reaches through the same impl_.
    return impl_->DrawAlignedText(text, Wrapped(image), extent);
}

bool YImageOverlay::DrawMultilineText(const wchar_t* text, std::int32_t x, std::int32_t y,
                                      YImage* image) {
    return impl_->DrawMultilineText(text, x, y, Wrapped(image));
}

bool YImageOverlay::DrawAlignedMultilineText(const wchar_t* text, YImage* image) {
    return impl_->DrawAlignedMultilineText(text, Wrapped(image));
}

bool YImageOverlay::DrawAlignedTwoLineText(const wchar_t* first, const wchar_t* second,
                                           YImage* image) {
    // A null text is replaced before wcslen and the format see it, as neither accepts a null
    // pointer. Two null texts still give a string with one line feed.
    const wchar_t* a = first != nullptr ? first : L"";
    // The size below for "AB" and "CDE" is 2 + 3 + 2 = 7: six characters with the line feed, plus
    // the terminator. The format uses %ls because %s means a narrow string in standard wide
    // formatting.
    const wchar_t* b = second != nullptr ? second : L"";
    // Room for both texts, the line feed and the terminator.
    const std::wstring joined =
        platform::FormatBounded(std::wcslen(a) + std::wcslen(b) + 2, L"%ls\n%ls", a, b);
    // joined owns the characters, so the pointer is valid only until this method returns. Line
    // feeds already inside either text are kept and add further ones to the result.
    return impl_->DrawAlignedMultilineText(joined.c_str(), Wrapped(image));
}

std::int32_t YImageOverlay::GetLastErrorCode() const {
    return impl_->GetLastErrorCode();
}

void YImageOverlay::SetErrorReporting(bool log, bool messageBox, bool verbose) {
    impl_->SetErrorReporting(log, messageBox, verbose);
}
