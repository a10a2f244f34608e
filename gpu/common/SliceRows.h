// The slice height of the hardware H.264 encoders, from the current user's "Software\Tessal"
// value "H264SliceRows".
#pragma once

#include <cstdint>

namespace gpu {

// The slice height when the setting is missing or unusable.
inline constexpr std::int32_t kDefaultSliceRows = 320;

// Reads "H264SliceRows" as v: (v + 15) >> 4 in unsigned 32-bit arithmetic, or 320 when that
// is below 16. The value is written back only when it is missing, of another type or unusable,
// and then as the value that reads as 320 rows (5120): every later encoder reads the height the
// first one used, and the stored setting no longer changes from one encoder to the next.
std::int32_t ReadSliceRows();

}  // namespace gpu
