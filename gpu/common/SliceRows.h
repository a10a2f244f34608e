// The slice height of the GPU H.264 encoders, from the current user's "H264SliceRows" under
// "Software\Tessal": a stored value v counts as (v + 15) >> 4 rows (unsigned 32-bit), 320 rows
// when that is below 16. The value is written back only when it is missing, not a DWORD or
// gives fewer than 16 rows, and then as the value that reads as 320 rows (5120), so that every
// later encoder reads the height the first one used.
#pragma once

#include <cstdint>

namespace gpu {

inline constexpr std::int32_t kDefaultSliceRows = 320;

std::int32_t ReadSliceRows();

}  // namespace gpu
