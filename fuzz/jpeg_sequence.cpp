// Arbitrary bytes opened as a JPEG sequence file (compression 1 and 17) through the facade,
// then read frame by frame (fuzz/SequenceFileInput.h tells how an input is laid out): a record
// the decoder refuses is a failed read.
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/SequenceFileInput.h"

namespace {
std::string folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::PrepareFuzzFolder("jpeg-sequence");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::OpenAndReadSequence(folder, data, size);
}
