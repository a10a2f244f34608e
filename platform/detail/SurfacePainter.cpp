/*
 * Paints horizontal pixel runs: FillRun turns a colour into one pixel's bytes and repeats it, and
 * Span picks, by brush style and row, which parts of its run FillRun gets and in which colour.
 */
#include "platform/detail/SurfacePainter.h"

#include <cstddef>

namespace platform::detail {

void FillRun(const SurfaceView& surface, std::int32_t y, std::int32_t x0, std::int32_t x1,
             COLORREF colour) {
    std::uint8_t* out = surface.Row(y) + static_cast<std::size_t>(x0) * surface.bytesPerPixel;
    // B, G, R, and the unused byte of 4-byte pixels zero.
    const std::uint8_t pixel[4] = {BlueOf(colour), GreenOf(colour), RedOf(colour), 0};
    RepeatUnit(out, static_cast<std::size_t>(x1 - x0), pixel,
               static_cast<std::size_t>(surface.bytesPerPixel));
}

void BrushPainter::Span(std::int32_t y, std::int32_t x0, std::int32_t x1) {
    switch (log_.lbStyle) {
        case BS_SOLID:
            FillRun(surface_, y, x0, x1, log_.lbColor);
            return;
        case BS_HATCHED:
            break;
        default:
            return;
    }
    if (log_.lbHatch == HS_HORIZONTAL) {
        if (y % 8 == 0) {
            FillRun(surface_, y, x0, x1, log_.lbColor);
        } else if (opaque_) {
            FillRun(surface_, y, x0, x1, background_);
        }
        return;
    }
    // HS_BDIAGONAL: the pattern's pixel of the row comes back every 8 columns.
    if (opaque_) FillRun(surface_, y, x0, x1, background_);
    // The first column from x0 on where x + y is a multiple of 8: x0 = 5, y = 6 gives 11 % 8 = 3,
    // so 5 + 5 = 10. The outer % 8 keeps an x0 that already fits.
    const std::int32_t first = x0 + ((8 - (x0 + y) % 8) % 8);
    for (std::int32_t x = first; x < x1; x += 8)
        FillRun(surface_, y, x, x + 1, log_.lbColor);
}

}  // namespace platform::detail
