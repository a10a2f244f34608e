// Arbitrary bytes as the first chunk of an H.264 stream, searched for its parameter sets. What
// is found must lie inside the chunk, begin with a start code and be of the right unit type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/FuzzFolder.h"
#include "gpu/amd/media/ParameterSets.h"

namespace {

// Checks a found unit: within the chunk, after a 0 0 1 start code (3 or 4 bytes), of `type`.
void CheckUnit(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> unit,
               std::uint8_t type) {
    if (unit.data() < chunk.data() || unit.data() + unit.size() > chunk.data() + chunk.size()) {
        std::abort();
    }
    const std::size_t code = unit.size() >= 4 && unit[2] == 0 ? 4 : 3;
    if (unit.size() <= code || unit[code - 1] != 1 || (unit[code] & 0x1F) != type) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::PrepareFuzzFolder("h264-parameter-sets");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> chunk(data, size);
    if (const auto sets = gpu::LocateParameterSets(chunk)) {
        CheckUnit(chunk, sets->sps, 7);
        CheckUnit(chunk, sets->pps, 8);
    }
    return 0;
}
