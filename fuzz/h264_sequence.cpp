// Arbitrary bytes opened as an H.264 sequence file through the facade (the index rebuilt from
// the records, as for a file that arrives without one), then frames read in an order the input
// chooses, so that the decoder starts GOPs afresh, continues runs and jumps. Nothing may read or
// write outside a buffer, allocate what a damaged field asks for, or fail to end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/Text.h"
#include "seqlib/Sequence.h"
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
    const std::string path = folder + "/input.seq";
    std::error_code ignored;
    std::filesystem::remove(path + ":index", ignored);
    std::filesystem::remove(path + ".idx", ignored);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring widePath = platform::Utf8ToWide(path);

    YSequence sequence;
    bool readOnly = false;
    if (sequence.OpenEx(widePath.c_str(), readOnly)) {
        CQuorinImage frame;
        YImage image(&frame);
        const std::uint32_t count = sequence.GetFrameCount();
        // The order comes from the input's last bytes: forward steps, jumps back, past the end.
        for (std::size_t n = 0; n < 24 && n < size; ++n) {
            const std::uint8_t pick = data[size - 1 - n];
            const std::uint32_t index = count == 0 ? pick % 3 : pick % (count + 2);
            sequence.ReadFrame(image, index);
            std::int32_t seconds = 0;
            std::uint16_t milliseconds = 0;
            std::uint16_t microseconds = 0;
            sequence.GetFrameTimestamp(index, seconds, milliseconds, microseconds);
        }
        frame.Release(true);
        sequence.Close();
    }
    return 0;
}
