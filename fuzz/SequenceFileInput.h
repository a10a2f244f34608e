// One fuzz input as a sequence file opened through the facade, then read frame by frame with
// the timestamps. The first byte chooses a read-only open and whether the input's tail is the
// index (its length in the next two bytes) or the index is to be restored or rebuilt from the
// file. With `compression` the header's code is set to it, so that the input reaches that
// kind's sequencer. Nothing may read or write outside a buffer, allocate more than the file can
// justify, or fail to end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "seqlib/Sequence.h"

namespace fuzz_support {

inline void WriteInputFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Sets the header's compression code of the file's bytes, when they reach it.
inline void SetCompressionCode(std::vector<std::uint8_t>& file, std::int32_t compression) {
    constexpr std::size_t kCompressionOffset = 0x26C;
    if (file.size() < kCompressionOffset + 4) return;
    for (std::size_t i = 0; i < 4; ++i)
        file[kCompressionOffset + i] = static_cast<std::uint8_t>(compression >> 8 * i);
}

// Frame `frame` and its timestamp, read through the facade.
inline void ReadFrameAndTimestamp(YSequence& sequence, YImage& image, std::uint32_t frame) {
    sequence.ReadFrame(image, frame);
    std::int32_t seconds = 0;
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;
    sequence.GetFrameTimestamp(frame, seconds, milliseconds, microseconds);
}

inline int OpenAndReadSequence(const std::string& folder, const std::uint8_t* data,
                               std::size_t size, std::optional<std::int32_t> compression = {}) {
    if (size < 3) return 0;
    const bool readOnly = (data[0] & 1) != 0;
    const bool withIndex = (data[0] & 2) != 0;
    const std::size_t indexSize =
        withIndex ? std::min<std::size_t>(data[1] | std::size_t{data[2]} << 8, size - 3) : 0;
    const std::string path = folder + "/input.seq";
    std::error_code ignored;
    std::filesystem::remove(path + ".idx", ignored);
    std::filesystem::remove(path + ":index", ignored);
    std::vector<std::uint8_t> file(data + 3, data + size - indexSize);
    if (compression) SetCompressionCode(file, *compression);
    WriteInputFile(path, file.data(), file.size());
    if (withIndex) WriteInputFile(path + ".idx", data + size - indexSize, indexSize);

    YSequence sequence;
    bool onlyRead = readOnly;
    if (sequence.OpenEx(platform::Utf8ToWide(path).c_str(), onlyRead)) {
        CQuorinImage frame;
        YImage image(&frame);
        const std::uint32_t count = sequence.GetFrameCount();
        for (std::uint32_t n = 0; n <= count + 1; ++n)
            ReadFrameAndTimestamp(sequence, image, n);
        frame.Release(true);
        sequence.Close();
    }
    return 0;
}

}  // namespace fuzz_support
