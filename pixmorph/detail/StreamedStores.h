// Large outputs are written past the caches: a frame this large would not stay in them for the
// next step, and an ordinary store first reads the line it writes into, which costs as much
// memory traffic again as the write.
#pragma once

#include <cstdint>

namespace pixmorph::detail {

// Output bytes of a frame from which its rows are written past the caches.
inline constexpr std::uint64_t kStreamedOutputBytes = 4 << 20;

// Orders the calling thread's streamed stores before its later stores; it ends every band
// that streamed, before the band's rows are handed on.
void StreamedStoresDone();

}  // namespace pixmorph::detail
