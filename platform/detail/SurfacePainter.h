// Painting runs of pixels onto a surface: one colour, or a brush with its hatch pattern and
// the device context's background.
#pragma once

#include <cstdint>

#include "platform/GdiObjects.h"
#include "platform/Raster.h"
#include "platform/Surface.h"

namespace platform::detail {

// Pixels x0 .. x1 - 1 of row y become `colour`; the run must lie inside the surface.
void FillRun(const SurfaceView& surface, std::int32_t y, std::int32_t x0, std::int32_t x1,
             COLORREF colour);

// Paints every run it receives with a brush: solid brushes in their colour, hatched ones in
// their colour on the pattern's pixels and, when `opaque`, in `background` on the others.
class BrushPainter final : public raster::SpanSink {
  public:
    BrushPainter(const SurfaceView& surface, const Brush& brush, bool opaque, COLORREF background)
        : surface_(surface), log_(brush.Log()), opaque_(opaque), background_(background) {}

    // Hollow brushes paint nothing; callers skip the figure.
    bool PaintsNothing() const { return log_.lbStyle == BS_HOLLOW; }
    void Span(std::int32_t y, std::int32_t x0, std::int32_t x1) override;

  private:
    SurfaceView surface_;
    LOGBRUSH log_;
    bool opaque_;
    COLORREF background_;
};

}  // namespace platform::detail
