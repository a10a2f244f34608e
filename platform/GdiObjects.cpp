/*
 * Checks brush requests; a pen is built on the same check, so both come back empty for the same
 * styles and hatches.
 */
#include "platform/GdiObjects.h"

namespace platform {

std::optional<Brush> Brush::Create(const LOGBRUSH& log) {
    const bool knownHatch = log.lbHatch == HS_HORIZONTAL || log.lbHatch == HS_BDIAGONAL;
    if (log.lbStyle == BS_SOLID || log.lbStyle == BS_HOLLOW) {
        // lbHatch is dropped here, so an unknown pattern does not fail these styles.
        return Brush(LOGBRUSH{log.lbStyle, log.lbColor, 0});
    }
    if (log.lbStyle == BS_HATCHED && knownHatch) return Brush(log);
    return std::nullopt;
}

std::optional<Pen> Pen::Geometric(std::int32_t width, const LOGBRUSH& brush) {
    std::optional<Brush> paint = Brush::Create(brush);
    if (!paint) return std::nullopt;
    Pen pen;
    // Stored unclamped: Width() can return 0 or less.
    pen.width_ = width;
    pen.brush_ = *paint;
    return pen;
}

}  // namespace platform
