// Arbitrary bytes opened as an H.264 sequence file through the facade (the index rebuilt from
// the records, as for a file that arrives without one), then frames read in an order the input
// chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/SequenceFileInput.h"
#include "video/VideoSequenceClasses.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::PrepareFuzzFolder("h264-sequence");
    RegisterVideoSequenceClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::ReadSequenceInRandomOrder(folder, data, size, {}, false);
}
