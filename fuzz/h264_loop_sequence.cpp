// Arbitrary bytes as an H.264 loop sequence file (the index restored from the appended copy or
// rebuilt by walking the GOP records), its frames read in an order the input chooses. Damaged
// counts, totals and index entries must neither hang nor read outside the file.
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
    folder = fuzz_support::PrepareFuzzFolder("h264-loop-sequence");
    RegisterVideoSequenceClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::OpenAndJumpThroughVideoSequence(folder, data, size, kCompressionH264Loop);
}
