#include "platform/detail/SurfacePainter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/Bitmap.h"

namespace platform::detail {

void FillRun(const SurfaceView& surface, std::int32_t y, std::int32_t x0, std::int32_t x1,
             COLORREF colour) {
    std::uint8_t* out = surface.Row(y) + static_cast<std::size_t>(x0) * surface.bytesPerPixel;
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    if (surface.bytesPerPixel == 4) {
        const std::uint32_t pixel = MakeBgrx(RedOf(colour), GreenOf(colour), BlueOf(colour));
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(out + 4 * i, &pixel, 4);
        return;
    }
    // Three bytes a pixel: the first pixel, then copies of what is filled, doubling each time.
    const std::size_t bytes = 3 * count;
    out[0] = BlueOf(colour);
    out[1] = GreenOf(colour);
    out[2] = RedOf(colour);
    for (std::size_t filled = 3; filled < bytes; filled *= 2)
        std::memcpy(out + filled, out, std::min(filled, bytes - filled));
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
    const std::int32_t first = x0 + ((8 - (x0 + y) % 8) % 8);
    for (std::int32_t x = first; x < x1; x += 8)
        FillRun(surface_, y, x, x + 1, log_.lbColor);
}

}  // namespace platform::detail
