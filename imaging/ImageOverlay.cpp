// The overlay's settings, drawing passes and shapes; the text operations are in
// ImageOverlayText.cpp.
#include "imaging/ImageOverlay.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <span>

#include "imaging/detail/Selection.h"
#include "pixmorph/OverlayFigures.h"
#include "platform/Raster.h"
#include "platform/Registry.h"
#include "seqlib/Codes.h"

namespace {

using imaging::detail::BrushSelection;
using imaging::detail::PenSelection;
using pixmorph::SaturateCoordinate;
using platform::COLORREF;

constexpr const wchar_t* kSettingsKey = L"Software\\Tessal";

// "ForceUseGDI": on when it is a DWORD other than 0. The key is made when it is missing.
bool ReadForceUseGdi() {
    platform::Registry registry = platform::Registry::CurrentUser();
    if (!registry.KeyExists(kSettingsKey)) registry.CreateKey(kSettingsKey);
    const std::optional<std::uint32_t> value = registry.GetDword(kSettingsKey, L"ForceUseGDI");
    return value.has_value() && *value != 0;
}

// Keeps only the three colour bytes, so 0x02FF8000 becomes 0x00FF8000. The stored colours are
// compared with each other and with the key colour, and a stray high byte would make equal colours
// look different.
COLORREF ColourOf(COLORREF colour) {
    return colour & 0x00FFFFFF;
}

// The outline of the whole ellipse in the box: an arc whose start and end are one point.
void FullOutline(platform::DeviceContext& dc, std::int32_t left, std::int32_t top,
                 std::int32_t right, std::int32_t bottom) {
    // The difference is taken in 64 bits because two distant 32-bit edges can overflow. Arc uses
    // the point only for the direction of a ray from the centre, so it need not lie on the
    // ellipse; what matters is that start and end are the same.
    const std::int32_t y = SaturateCoordinate(std::int64_t{bottom} - top);
    dc.Arc(left, top, right, bottom, right, y, right, y);
}

}  // namespace

// Goes through the public setters so that direct_ receives the same defaults as the surface path.
// The text background is set after the overlay colour, and its RefreshKey call settles
// transparentTextBackground_ with both colours known: white on black gives false.
CQuorinImageOverlay::CQuorinImageOverlay() {
    std::wcsncpy(fontFace_.data(), L"Terminal", fontFace_.size() - 1);
    keyBrush_ = platform::Brush::Solid(kKeyColour);
    forceGdi_ = ReadForceUseGdi();
    SetTextSize(10);
    direct_.SetTextOverlayAlign(-1, -1);
    SetOverlayColor(platform::MakeColorRef(255, 255, 255));
    SetTextBackgroundColor(platform::MakeColorRef(0, 0, 0));
    SetFont(fontFace_.data(), false);
}

CQuorinImageOverlay::~CQuorinImageOverlay() {
    // An open pass ends without being merged.
    ReleaseSurface();
}

// Ends a pass without merging. The old section goes back into the context first, because a bitmap
// must not be released while a device context still has it selected.
void CQuorinImageOverlay::ReleaseSurface() {
    memoryDc_.SelectDibSection(previousSection_);
    surface_.Release();
    passImage_ = nullptr;
    dirtyRects_.clear();
}

// Valid only during a pass, since it dereferences passImage_. The cast loses nothing because
// BeginDraw has refused larger sizes.
std::int32_t CQuorinImageOverlay::PassWidth() const {
    return static_cast<std::int32_t>(passImage_->GetImageInfo()->width);
}

std::int32_t CQuorinImageOverlay::PassHeight() const {
    return static_cast<std::int32_t>(passImage_->GetImageInfo()->height);
}

// Opens a pass: later items draw on an off-screen surface the size of the image, and the image
// itself changes only in EndDraw. Passes do not nest; a second call fails with kErrWrongMode and
// leaves the open pass as it is. The image is kept as a bare pointer, so it has to stay alive and
// keep its size and format until the pass ends.
bool CQuorinImageOverlay::BeginDraw(CQuorinImage* image) {
    if (passImage_ != nullptr) return SetError(kErrWrongMode);
    if (image == nullptr) return SetError(kErrNoImageData);
    const ImageInfo& info = *image->GetImageInfo();
    const imaging::detail::MergeLayout layout = imaging::detail::MergeLayoutOf(info);
    if (info.width == 0 || info.height == 0 || info.width > platform::Bitmap::kMaxDimension ||
        info.height > platform::Bitmap::kMaxDimension ||
        !imaging::detail::HoldsFrame(*image, layout)) {
        return SetError(kErrNoImageData);
    }
    // 24 bits a pixel, rows bottom-up (positive height).
    const platform::BITMAPINFOHEADER header{40,
                                            static_cast<std::int32_t>(info.width),
                                            static_cast<std::int32_t>(info.height),
                                            1,
                                            24,
                                            platform::BI_RGB,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0};
    if (!surface_.Create(header)) return SetError(kErrNoImageData);
    // The pass counts as open from here on, so this comes after the last check that can fail;
    // PassWidth and PassHeight below already need it.
    passImage_ = image;
    passLayout_ = layout;
    previousSection_ = memoryDc_.SelectDibSection(&surface_);
    // The key colour marks pixels nothing has drawn on, and MergeRect is given the same key. An
    // item drawn in exactly that colour cannot be told from untouched surface.
    memoryDc_.FillRect(RECT{0, 0, PassWidth(), PassHeight()}, keyBrush_);
    return SetError(kErrSuccess);
}

// The merge has to run before ReleaseSurface, which drops the surface bits, the image pointer and
// the rectangle list that it reads.
bool CQuorinImageOverlay::EndDraw() {
    if (passImage_ == nullptr) return SetError(kErrWrongMode);
    for (const RECT& rect : dirtyRects_)
        MergeOverlay(rect);
    ReleaseSurface();
    return SetError(kErrSuccess);
}

// Opacity is read here and not when an item is drawn, so the value in force at EndDraw holds for
// the whole pass. At 0 the image is left untouched.
void CQuorinImageOverlay::MergeOverlay(const RECT& rect) {
    if (opacity_ == 0) return;
    imaging::detail::MergeRect(merger_, passLayout_, *passImage_, surface_.Bits(), rect, kKeyColour,
                               opacity_);
}

// Records which part of the surface EndDraw merges; whatever an item draws outside its rectangle
// never reaches the image. Widening adds the full line width on each side, which covers the half
// of the pen that lies outside the geometry. With width 3 on an image 20 wide, a box from 10 to 21
// becomes 7 to 20. A box wholly beyond an edge collapses to an empty rectangle, and the 64-bit
// sums keep extreme coordinates from overflowing.
void CQuorinImageOverlay::AddDirtyRect(const Box& box, bool widen) {
    const std::int64_t grow = widen ? line_.width : 0;
    const auto clamp = [](std::int64_t v, std::int64_t high) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, high));
    };
    const std::int64_t w = PassWidth(), h = PassHeight();
    dirtyRects_.push_back(RECT{clamp(box.left - grow, w), clamp(box.top - grow, h),
                               clamp(box.right + grow, w), clamp(box.bottom + grow, h)});
}

// Box holds top, bottom, left, right in that order. It starts inside out so that the first point
// sets the edges; with no points it stays that way. The far edges are the last point itself, not
// one past it, so callers rely on the widening by the line width to take in the last column and
// row.
CQuorinImageOverlay::Box CQuorinImageOverlay::PointsBox(const POINT* points, std::uint32_t count,
                                                        std::int64_t width,
                                                        std::int64_t height) const {
    Box box{height, 0, width, 0};
    for (std::uint32_t i = 0; points != nullptr && i < count; ++i) {
        box.left = std::min<std::int64_t>(box.left, points[i].x);
        box.top = std::min<std::int64_t>(box.top, points[i].y);
        box.right = std::max<std::int64_t>(box.right, points[i].x);
        box.bottom = std::max<std::int64_t>(box.bottom, points[i].y);
    }
    return box;
}

// Chooses between drawing straight into the image and going through the surface. A null image
// selects the surface, which is how an item joins an open pass. An item given an image of a
// directly supported format is drawn into that image at once, even while a pass is open, unless
// GDI is forced.
bool CQuorinImageOverlay::UsesDirectPath(const CQuorinImage* image) const {
    if (forceGdi_ || image == nullptr) return false;
    const ImageInfo& info = *image->GetImageInfo();
    return CQuorinImageDraw::IsFormatSupported(static_cast<std::int32_t>(info.imageFormat),
                                               static_cast<std::int32_t>(info.realBitDepth));
}

// Common frame of the surface shapes: `draw` paints on the memory context and returns the box it
// touched. Without an open pass, one is opened on `image` and merged right after this single item;
// with one open, `image` is ignored and the item waits for EndDraw. A null image with no pass open
// therefore fails in BeginDraw, whose error code is kept.
template <class Draw>
bool CQuorinImageOverlay::RunSurfaceItem(CQuorinImage* image, bool widen, const Draw& draw) {
    std::lock_guard guard(lock_);
    const bool implicit = passImage_ == nullptr;
    if (implicit && !BeginDraw(image)) return false;
    // In transparent mode the gaps of a hatched brush keep the key colour instead of being filled
    // with the background colour.
    memoryDc_.SetBkMode(platform::TRANSPARENT);
    // The box is computed by `draw` while the pass is open, and recorded before EndDraw walks the
    // list.
    AddDirtyRect(draw(memoryDc_), widen);
    if (implicit) EndDraw();
    return SetError(kErrSuccess);
}

// Adapter for the shapes given as a point list. A null list counts as empty whatever `count` says.
// PointsBox is called inside the lambda because the pass size is known only once RunSurfaceItem
// has opened the pass.
template <class Draw>
bool CQuorinImageOverlay::RunPointsItem(const POINT* points, std::uint32_t count,
                                        CQuorinImage* image, const Draw& draw) {
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const std::span<const POINT> list(points, points == nullptr ? 0 : count);
        draw(dc, list);
        return PointsBox(points, count, PassWidth(), PassHeight());
    });
}

// Settings.

bool CQuorinImageOverlay::SetForceGdi(bool force) {
    forceGdi_ = force;
    return true;
}

bool CQuorinImageOverlay::SetOpacity(std::int32_t percent) {
    opacity_ = std::clamp(percent, 0, 100);
    return SetError(kErrSuccess);
}

// If the pen cannot be made, the former pen stays in use although width and brush already hold the
// new values.
void CQuorinImageOverlay::PenSetting::Remake() {
    if (const auto made = platform::Pen::Geometric(width, brush)) pen = *made;
}

// A width of 0 or less is ignored and the present pen stays, so the stored width used for widening
// is never lowered below 1 here.
void CQuorinImageOverlay::SetPenWidth(PenSetting& setting, std::int32_t width) {
    if (width == setting.width || width <= 0) return;
    std::lock_guard guard(lock_);
    setting.width = width;
    setting.Remake();
}

bool CQuorinImageOverlay::SetLineThickness(std::int32_t width) {
    // A negative width is raised to 0 before the cast, which would otherwise turn -1 into
    // 4294967295. The surface pen ignores such a width.
    direct_.SetLineThickness(static_cast<std::uint32_t>(std::max(width, 0)));
    SetPenWidth(line_, width);
    return SetError(kErrSuccess);
}

bool CQuorinImageOverlay::SetCrosshairThickness(std::int32_t width) {
    direct_.SetCrosshairThickness(static_cast<std::uint32_t>(std::max(width, 0)));
    SetPenWidth(crosshair_, width);
    return SetError(kErrSuccess);
}

// Affects the line pen of the surface path only; neither direct_ nor the crosshair pen is told. An
// unknown style changes nothing and still reports success.
bool CQuorinImageOverlay::SetPenStyle(std::int32_t style) {
    const bool known = style == static_cast<std::int32_t>(platform::BS_SOLID) ||
                       style == static_cast<std::int32_t>(platform::BS_HOLLOW) ||
                       style == static_cast<std::int32_t>(platform::BS_HATCHED);
    if (known && static_cast<std::uint32_t>(style) != line_.brush.lbStyle) {
        std::lock_guard guard(lock_);
        line_.brush.lbStyle = static_cast<std::uint32_t>(style);
        line_.brush.lbHatch = platform::HS_HORIZONTAL;
        line_.Remake();
    }
    return SetError(kErrSuccess);
}

// Called by both colour setters, since either can make the two colours equal. With a white overlay
// the flag is false for a black text background and turns true once that becomes white too.
void CQuorinImageOverlay::RefreshKey() {
    keyColour_ = kKeyColour;
    keyBrush_ = platform::Brush::Solid(kKeyColour);
    transparentTextBackground_ = textBackgroundColour_ == overlayColour_;
}

// One colour drives the surface fill, the hatch and both pens, so they are remade together. A
// brush or pen keeps the colour it was made with, and changing overlayColour_ alone would not
// show.
bool CQuorinImageOverlay::SetOverlayColor(COLORREF colour) {
    direct_.SetOverlayColor(colour);
    overlayColour_ = ColourOf(colour);
    RefreshKey();
    std::lock_guard guard(lock_);
    fillBrush_ = platform::Brush::Solid(overlayColour_);
    hatchBrush_ = *platform::Brush::Create(
        platform::LOGBRUSH{platform::BS_HATCHED, overlayColour_, platform::HS_BDIAGONAL});
    for (PenSetting* setting : {&line_, &crosshair_}) {
        setting->brush.lbColor = overlayColour_;
        setting->Remake();
    }
    return SetError(kErrSuccess);
}

// The surface path has no separate line colour, so this changes the overlay colour as well, for
// direct_ too. The lock is taken again inside SetOverlayColor, which requires lock_ to be
// recursive.
bool CQuorinImageOverlay::SetLineColor(COLORREF colour) {
    direct_.SetLineColor(colour);
    std::lock_guard guard(lock_);
    return SetOverlayColor(colour);
}

// The brush made here fills the arrow heads of DrawArrow as well as serving text.
bool CQuorinImageOverlay::SetTextBackgroundColor(COLORREF colour) {
    direct_.SetTextBackgroundColor(colour);
    std::lock_guard guard(lock_);
    textBackgroundColour_ = ColourOf(colour);
    RefreshKey();
    textBackgroundBrush_ = platform::Brush::Solid(textBackgroundColour_);
    return SetError(kErrSuccess);
}

// Negative means left or top, 0 centred, positive right or bottom; left and top are the zero
// flags. For example (0, 1) gives DT_CENTER | DT_BOTTOM.
bool CQuorinImageOverlay::SetTextAlign(std::int32_t horizontal, std::int32_t vertical) {
    std::uint32_t flags = horizontal < 0    ? 0
                          : horizontal == 0 ? platform::DT_CENTER
                                            : platform::DT_RIGHT;
    flags |= vertical < 0 ? 0 : vertical == 0 ? platform::DT_VCENTER : platform::DT_BOTTOM;
    textAlign_ = flags;
    direct_.SetTextOverlayAlign(horizontal, vertical);
    return SetError(kErrSuccess);
}

// A null face keeps the present one and changes only the weight.
bool CQuorinImageOverlay::SetFont(const wchar_t* face, bool bold) {
    // The constructor passes fontFace_ itself; without the second test, the fill would wipe the
    // name before it is copied. A longer name is cut so that the last element stays a terminator.
    if (face != nullptr && face != fontFace_.data()) {
        fontFace_.fill(L'\0');
        std::wcsncpy(fontFace_.data(), face, fontFace_.size() - 1);
    }
    bold_ = bold;
    direct_.SetTextOverlayFont(face, bold);
    return SetError(kErrSuccess);
}

// Stored in tenths of a point, while direct_ gets whole points. Sizes below 8 fall back to 10, not
// to 8: 7 gives 100, 8 gives 80, and 12 gives 120.
bool CQuorinImageOverlay::SetTextSize(std::int32_t points) {
    const std::int32_t adjusted = points < 8 ? 10 : std::min(points, kMaxTextPoints);
    textSize_ = adjusted * 10;
    direct_.SetTextOverlaySize(adjusted);
    return SetError(kErrSuccess);
}

// Lists what is refused; a code that is not listed counts as supported. The default branch also
// refuses a whole range of codes, so it depends on their numeric order, and a new code placed
// between the two ends is refused without being named. UsesDirectPath asks the separate test of
// CQuorinImageDraw, not this one.
bool CQuorinImageOverlay::IsFormatSupported(std::uint32_t imageFormat) {
    switch (imageFormat) {
        case kFormatMonoLE:
        case kFormatMonoBayerLE:
        case kFormatMonoBE:
        case kFormatMonoBayerBE:
        case kFormatRgb10PackedPhoenix:
        case kFormatGvspBgr10PackedV1:
        case kFormatGvspBgr10PackedV2:
        case kFormatYuv422_10BitPacked:
        case kFormatYuv420Planar:
        case kFormatMonoPcoPacked:
        case kFormatMonoBayerPcoPacked:
        case kFormatPhotonFocusDoubleRateMono:
            return false;
        default:
            return imageFormat < kFormatMono10Bit8Tap ||
                   imageFormat > kFormatPhotonFocusQuadRateBayer;
    }
}

namespace {

// Counts the pixels of runs that fall inside a box.
class PixelCounter final : public platform::raster::SpanSink {
  public:
    explicit PixelCounter(const platform::RECT& box) : box_(box) {}
    void Span(std::int32_t y, std::int32_t x0, std::int32_t x1) override {
        if (y < box_.top || y >= box_.bottom) return;
        // Both the run and the box exclude their right end. A run from 5 to 13 in a box from 10 to
        // 20 adds 3.
        const std::int32_t from = std::max(x0, box_.left), to = std::min(x1, box_.right);
        if (from < to) count += static_cast<std::uint32_t>(to - from);
    }
    std::uint32_t count = 0;

  private:
    platform::RECT box_;
};

}  // namespace

// Counts without drawing: it needs no pass, leaves the image and the error code alone, and returns
// 0 for input it cannot use.
std::uint32_t CQuorinImageOverlay::GetPolygonPixelCount(const POINT* points, std::uint32_t count,
                                                        const CQuorinImage* image) const {
    // The fill lands on a key-filled surface of the image's size: pixels of the polygon inside
    // the widened box differ from the key unless the fill is the key colour.
    if (image == nullptr || points == nullptr || overlayColour_ == kKeyColour) return 0;
    const ImageInfo& info = *image->GetImageInfo();
    if (info.width == 0 || info.height == 0 || info.width > platform::Bitmap::kMaxDimension ||
        info.height > platform::Bitmap::kMaxDimension) {
        return 0;
    }
    const std::int64_t w = info.width, h = info.height, grow = line_.width;
    const Box box = PointsBox(points, count, w, h);
    const auto clamp = [](std::int64_t v, std::int64_t high) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, high));
    };
    // Repeats the widening and clamping of AddDirtyRect, which cannot be used here because it
    // needs an open pass. The two have to change together for the count to match what a pass would
    // merge.
    PixelCounter counter(RECT{clamp(box.left - grow, w), clamp(box.top - grow, h),
                              clamp(box.right + grow, w), clamp(box.bottom + grow, h)});
    std::vector<platform::raster::PointD> corners(count);
    std::transform(points, points + count, corners.begin(), [](const POINT& p) {
        return platform::raster::PointD{static_cast<double>(p.x), static_cast<double>(p.y)};
    });
    platform::raster::FillPolygon(
        corners, {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}, counter);
    return counter.count;
}

// Shapes.

bool CQuorinImageOverlay::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawLine(x1, y1, x2, y2, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        dc.MoveToEx(x1, y1, nullptr);
        dc.LineTo(x2, y2);
        // The far edges are one past the last pixel, added in 64 bits so that the largest
        // coordinate does not overflow. A line from (10, 5) to (2, 9) gives rows 5 to 10 and
        // columns 2 to 11.
        return Box{std::min(y1, y2), std::int64_t{std::max(y1, y2)} + 1, std::min(x1, x2),
                   std::int64_t{std::max(x1, x2)} + 1};
    });
}

bool CQuorinImageOverlay::DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                           std::int32_t y2, std::int32_t barLength,
                                           CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawFlatEndsLine(x1, y1, x2, y2, barLength, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        dc.MoveToEx(x1, y1, nullptr);
        dc.LineTo(x2, y2);
        Box box{std::min(y1, y2), std::max(y1, y2), std::min(x1, x2), std::max(x1, x2)};
        // FlatEndBars may yield no bars, in which case only the line is drawn. Otherwise both ends
        // of each bar stretch the box, as they can reach beyond the line's own ends.
        if (const auto bars = pixmorph::FlatEndBars({x1, y1}, {x2, y2}, barLength)) {
            for (const pixmorph::Bar& bar : *bars) {
                dc.MoveToEx(bar.from.x, bar.from.y, nullptr);
                dc.LineTo(bar.to.x, bar.to.y);
                for (const POINT& p : {bar.from, bar.to}) {
                    box = Box{std::min<std::int64_t>(box.top, p.y),
                              std::max<std::int64_t>(box.bottom, p.y),
                              std::min<std::int64_t>(box.left, p.x),
                              std::max<std::int64_t>(box.right, p.x)};
                }
            }
        }
        // The one-past step waits until the bars are in; adding it earlier would count it again
        // with every comparison that follows.
        return Box{box.top, box.bottom + 1, box.left, box.right + 1};
    });
}

bool CQuorinImageOverlay::DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                            std::int32_t y2, std::int32_t radius,
                                            CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawRoundEndsLine(x1, y1, x2, y2, radius, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        dc.MoveToEx(x1, y1, nullptr);
        dc.LineTo(x2, y2);
        for (const POINT& p : {POINT{x1, y1}, POINT{x2, y2}}) {
            const std::int32_t left = SaturateCoordinate(std::int64_t{p.x} - radius);
            const std::int32_t top = SaturateCoordinate(std::int64_t{p.y} - radius);
            const std::int32_t right = SaturateCoordinate(std::int64_t{p.x} + radius);
            const std::int32_t bottom = SaturateCoordinate(std::int64_t{p.y} + radius);
            FullOutline(dc, left, top, right, bottom);
        }
        // Covers both end circles. From (10, 10) to (50, 10) with radius 4 the box has rows 6 to
        // 15 and columns 6 to 55.
        return Box{
            std::int64_t{std::min(y1, y2)} - radius, std::int64_t{std::max(y1, y2)} + radius + 1,
            std::int64_t{std::min(x1, x2)} - radius, std::int64_t{std::max(x1, x2)} + radius + 1};
    });
}

bool CQuorinImageOverlay::DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                    std::int32_t y2, CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawArrow(x1, y1, x2, y2, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        const BrushSelection brush(dc, textBackgroundBrush_);
        dc.MoveToEx(x1, y1, nullptr);
        dc.LineTo(x2, y2);
        // Drawn after the shaft so that the head's fill covers the line's end. The current pen
        // outlines it.
        dc.Polygon(pixmorph::ArrowHead({x1, y1}, {x2, y2}));
        // The head has to fit in a margin of 6 pixels around the line, plus the widening; the 7 is
        // that margin and the one-past step. A larger ArrowHead would be cut off at the merge
        // unless these numbers grow too.
        return Box{std::int64_t{std::min(y1, y2)} - 6, std::int64_t{std::max(y1, y2)} + 7,
                   std::int64_t{std::min(x1, x2)} - 6, std::int64_t{std::max(x1, x2)} + 7};
    });
}

// Draws both legs from the vertex (vx, vy) and an arc around it. The leg ends only give Arc its
// start and end directions, so they need not lie on the circle.
bool CQuorinImageOverlay::DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx,
                                    std::int32_t vy, std::int32_t x2, std::int32_t y2,
                                    bool clockwise, CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawAngle(x1, y1, vx, vy, x2, y2, clockwise, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        dc.MoveToEx(vx, vy, nullptr);
        dc.LineTo(x1, y1);
        dc.MoveToEx(vx, vy, nullptr);
        dc.LineTo(x2, y2);
        // The former direction is put back below because the memory context is shared by later
        // items, whose arcs would otherwise inherit it.
        const std::int32_t direction =
            dc.SetArcDirection(clockwise ? platform::AD_CLOCKWISE : platform::AD_COUNTERCLOCKWISE);
        const std::int64_t r = pixmorph::AngleArcRadius({x1, y1}, {vx, vy}, {x2, y2});
        dc.Arc(SaturateCoordinate(vx - r), SaturateCoordinate(vy - r), SaturateCoordinate(vx + r),
               SaturateCoordinate(vy + r), x1, y1, x2, y2);
        dc.SetArcDirection(direction);
        // Wider than needed: the radius is added around all three points although the arc
        // surrounds only the vertex.
        return Box{std::min({vy, y1, y2}) - r, std::max({vy, y1, y2}) + r,
                   std::min({vx, x1, x2}) - r, std::max({vx, x1, x2}) + r};
    });
}

bool CQuorinImageOverlay::DrawCrosshair(std::int32_t x, std::int32_t y, std::int32_t halfWidth,
                                        std::int32_t halfHeight, CQuorinImage* image) {
    if (UsesDirectPath(image)) {
        // A negative half size spans what its magnitude does, as on the surface.
        const auto magnitude = [](std::int32_t v) {
            // The magnitude is taken in 64 bits because that of the lowest 32-bit value,
            // 2147483648, fits the unsigned result but not a signed 32-bit one.
            return static_cast<std::uint32_t>(std::abs(std::int64_t{v}));
        };
        return direct_.DrawCrosshair(x, y, magnitude(halfWidth), magnitude(halfHeight), image);
    }
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const std::int64_t a = halfWidth, b = halfHeight;
        // Crosshairs have a pen of their own, so SetCrosshairThickness does not affect the other
        // shapes.
        const PenSelection pen(dc, crosshair_.pen);
        dc.MoveToEx(SaturateCoordinate(x - a), y, nullptr);
        dc.LineTo(SaturateCoordinate(x + a), y);
        dc.MoveToEx(x, SaturateCoordinate(y - b), nullptr);
        dc.LineTo(x, SaturateCoordinate(y + b));
        return Box{y - b, y + b, x - a, x + a};
    });
}

// The corners are worked out before the path is chosen, since both paths draw the circle as an
// ellipse in a square box. The dirty box uses the 64-bit values, which AddDirtyRect clamps.
bool CQuorinImageOverlay::DrawCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius,
                                     CQuorinImage* image) {
    const std::int64_t r = radius;
    const std::int32_t left = SaturateCoordinate(cx - r), top = SaturateCoordinate(cy - r);
    const std::int32_t right = SaturateCoordinate(cx + r), bottom = SaturateCoordinate(cy + r);
    if (UsesDirectPath(image)) return direct_.DrawEllipse(RECT{left, top, right, bottom}, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        FullOutline(dc, left, top, right, bottom);
        return Box{cy - r, cy + r + 1, cx - r, cx + r + 1};
    });
}

bool CQuorinImageOverlay::DrawEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                                      std::int32_t bottom, CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawEllipse(RECT{left, top, right, bottom}, image);
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        FullOutline(dc, left, top, right, bottom);
        return Box{top, std::int64_t{bottom} + 1, left, std::int64_t{right} + 1};
    });
}

bool CQuorinImageOverlay::DrawFilledEllipse(std::int32_t left, std::int32_t top, std::int32_t right,
                                            std::int32_t bottom, CQuorinImage* image) {
    if (UsesDirectPath(image)) {
        return direct_.DrawFilledEllipse(RECT{left, top, right, bottom}, image);
    }
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        // With the context's own pen: its default, one pixel of black.
        const BrushSelection brush(dc, fillBrush_);
        dc.Ellipse(left, top, right, bottom);
        return Box{top, std::int64_t{bottom} + 1, left, std::int64_t{right} + 1};
    });
}

bool CQuorinImageOverlay::DrawRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom, CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawRect(RECT{left, top, right, bottom}, image);
    // Four lines instead of a rectangle call leave the inside untouched whatever brush is
    // selected, and they run through the right and bottom coordinates themselves.
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        const PenSelection pen(dc, line_.pen);
        dc.MoveToEx(left, top, nullptr);
        dc.LineTo(left, bottom);
        dc.LineTo(right, bottom);
        dc.LineTo(right, top);
        dc.LineTo(left, top);
        return Box{top, std::int64_t{bottom} + 1, left, std::int64_t{right} + 1};
    });
}

bool CQuorinImageOverlay::DrawFilledRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                         std::int32_t bottom, CQuorinImage* image) {
    if (UsesDirectPath(image)) {
        return direct_.DrawFilledRect(RECT{left, top, right, bottom}, image);
    }
    return RunSurfaceItem(image, true, [&](platform::DeviceContext& dc) {
        // FillRect leaves out the right and bottom edges: 10 to 20 fills pixels 10 to 19. The box
        // below reaches further, but the extra pixels are merged only as whatever the surface
        // holds there.
        dc.FillRect(RECT{left, top, right, bottom}, fillBrush_);
        return Box{top, std::int64_t{bottom} + 1, left, std::int64_t{right} + 1};
    });
}

bool CQuorinImageOverlay::DrawPolyline(const POINT* points, std::uint32_t count,
                                       CQuorinImage* image) {
    if (UsesDirectPath(image)) return direct_.DrawPolyline(points, count, image);
    return RunPointsItem(points, count, image,
                         [this](platform::DeviceContext& dc, std::span<const POINT> list) {
                             const PenSelection pen(dc, line_.pen);
                             dc.Polyline(list);
                         });
}

// Has no direct path, so it goes through the surface for every format. PolyBezier takes a start
// point and then three points per curve, 7 for two curves. A Bezier curve stays within the hull of
// its control points, so PointsBox covers it.
bool CQuorinImageOverlay::DrawBezier(const POINT* points, std::uint32_t count,
                                     CQuorinImage* image) {
    return RunPointsItem(points, count, image,
                         [this](platform::DeviceContext& dc, std::span<const POINT> list) {
                             const PenSelection pen(dc, line_.pen);
                             dc.PolyBezier(list);
                         });
}

// Fills without an outline, through the surface for every format. The hatch lines have the overlay
// colour, and the gaps between them let the image show through.
bool CQuorinImageOverlay::DrawHatchedPolygon(const POINT* points, std::uint32_t count,
                                             CQuorinImage* image) {
    return RunPointsItem(points, count, image,
                         [this](platform::DeviceContext& dc, std::span<const POINT> list) {
                             dc.FillRgn(platform::Region::FromPolygon(list), hatchBrush_);
                         });
}

// Each point is set in the overlay colour without a pen, so the line thickness affects only the
// size of the merged rectangle. That one rectangle spans all the points, and two pixels in
// opposite corners make the merge cover the whole image.
bool CQuorinImageOverlay::DrawPixels(const POINT* points, std::uint32_t count,
                                     CQuorinImage* image) {
    return RunPointsItem(points, count, image,
                         [this](platform::DeviceContext& dc, std::span<const POINT> list) {
                             for (const POINT& p : list)
                                 dc.SetPixel(p.x, p.y, overlayColour_);
                         });
}
