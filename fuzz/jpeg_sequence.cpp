// Arbitrary bytes opened as a JPEG sequence file (compression 1 and 17) through the facade,
// then read frame by frame with the timestamps (fuzz/SequenceFileFuzz.h): a record the decoder
// refuses is a failed read. Nothing may read or write outside a buffer, allocate more than the
// file can justify, or fail to end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/SequenceFileFuzz.h"

namespace {
std::string folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::PrepareFuzzFolder("jpeg-sequence");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::FuzzSequenceFile(folder, data, size);
    return 0;
}
