// One fuzz input as a video sequence file opened through the facade (the index rebuilt from the
// records, as for a file that arrives without one), then frames read in an order the input
// chooses, so that the decoder starts GOPs afresh, continues runs and jumps. The header's
// compression code is set to the target's, so that every input reaches that codec's sequencer.
// Nothing may read or write outside a buffer, allocate what a damaged field asks for, or fail
// to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/SequenceFileInput.h"
#include "platform/Text.h"
#include "seqlib/Sequence.h"

namespace fuzz_support {

inline int OpenAndJumpThroughVideoSequence(const std::string& folder, const std::uint8_t* data,
                                           std::size_t size, std::int32_t compression) {
    const std::string path = folder + "/input.seq";
    std::error_code ignored;
    std::filesystem::remove(path + ":index", ignored);
    std::filesystem::remove(path + ".idx", ignored);
    std::vector<std::uint8_t> file(data, data + size);
    SetCompressionCode(file, compression);
    WriteInputFile(path, file.data(), file.size());

    YSequence sequence;
    bool readOnly = false;
    if (sequence.OpenEx(platform::Utf8ToWide(path).c_str(), readOnly)) {
        CQuorinImage frame;
        YImage image(&frame);
        const std::uint32_t count = sequence.GetFrameCount();
        // The order comes from the input's last bytes: forward steps, jumps back, past the end.
        for (std::size_t n = 0; n < 24 && n < size; ++n) {
            const std::uint8_t pick = data[size - 1 - n];
            ReadFrameAndTimestamp(sequence, image, count == 0 ? pick % 3 : pick % (count + 2));
        }
        frame.Release(true);
        sequence.Close();
    }
    return 0;
}

}  // namespace fuzz_support
