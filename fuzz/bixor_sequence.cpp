// Arbitrary bytes opened as a raw-Bayer codec sequence file (the header's compression set to 18)
// through the facade, then read frame by frame (fuzz/SequenceFileInput.h tells how an input is
// laid out).
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/SequenceFileInput.h"

namespace {
std::string folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::PrepareFuzzFolder("bixor-sequence");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::OpenAndReadSequence(folder, data, size, 18);
}
