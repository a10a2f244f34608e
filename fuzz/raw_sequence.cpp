// Arbitrary bytes opened as a raw sequence file through the facade, then read frame by frame
// (pixels, timestamps, the time searches) and, for short sequences, sorted. Nothing may read or
// write outside a buffer, allocate more than the file can justify, or fail to end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Sequence.h"

namespace {

// The files of every input, removed at exit.
const testing_support::TempDir& Folder() {
    static const testing_support::TempDir folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugSink([](std::wstring_view) {});
    // The sequencer's constructor opens the settings store: keep it away from the user's.
    static const testing_support::TempRegistry registry;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(Folder().Path() / "input.seq", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring widePath = Folder().File(L"input.seq");

    YSequence sequence;
    bool readOnly = size > 0 && (data[0] & 1) != 0;
    if (sequence.OpenEx(widePath.c_str(), readOnly)) {
        CQuorinImage frame;
        YImage image(&frame);
        const std::uint32_t count = sequence.GetFrameCount();
        // Every frame of a short sequence; the first ones and the last of a long one.
        const std::uint32_t first = count < 64 ? count : 64;
        for (std::uint32_t n = 0; n <= first + 1; ++n) {
            const std::uint32_t index = n <= first ? n : count + 3;
            sequence.ReadFrame(image, index);
            std::int32_t seconds = 0;
            std::uint16_t milliseconds = 0;
            std::uint16_t microseconds = 0;
            sequence.GetFrameTimestamp(index, seconds, milliseconds, microseconds);
        }
        std::uint32_t found = 0;
        if (count > 0 && count < 100000) sequence.FindFrameAtTime(0, 0, 0, found);
        if (count > 1 && count <= 16 && !readOnly) sequence.SortByTimestamp();
        frame.Release(true);
        sequence.Close();
    }
    std::error_code ignored;
    std::filesystem::remove(Folder().Path() / "input.seq sorted", ignored);
    return 0;
}
