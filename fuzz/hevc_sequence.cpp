// Arbitrary bytes as an HEVC sequence file, its frames read in an order the input chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/VideoSequenceInput.h"
#include "seqlib/Codes.h"
#include "video/VideoSequenceClasses.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::PrepareFuzzFolder("hevc-sequence");
    RegisterVideoSequenceClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::OpenAndJumpThroughVideoSequence(folder, data, size, kCompressionHevc);
}
