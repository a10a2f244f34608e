// Row loops that need instructions beyond the x86-64 baseline, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixmorph::detail {

// `width` BGR pixels (3 bytes each) to BGRx (4 bytes, the fourth 0xFF); with `stream`, a row
// that starts on a 16-byte boundary is written past the caches (StreamedStores.h).
void Bgr24RowToBgrx(const std::uint8_t* in, std::size_t width, std::uint8_t* out,
                    bool stream = false);

}  // namespace pixmorph::detail
