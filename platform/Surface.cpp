/*
 * Fills memory with a repeated byte pattern.
 */
#include "platform/Surface.h"

#include <algorithm>
#include <cstring>

namespace platform {

void RepeatUnit(std::uint8_t* out, std::size_t count, const std::uint8_t* unit,
                std::size_t unitBytes) {
    const std::size_t bytes = count * unitBytes;
    if (bytes == 0) return;
    std::memcpy(out, unit, unitBytes);
    // For 15 bytes of a 3-byte unit, the copies add 3, 6, then the remaining 3; source and
    // destination never overlap.
    for (std::size_t filled = unitBytes; filled < bytes; filled *= 2)
        std::memcpy(out + filled, out, std::min(filled, bytes - filled));
}

}  // namespace platform
