// The body that the sequence-file fuzz targets share: arbitrary bytes opened as a sequence file
// through the facade, then read frame by frame with the timestamps. The first byte chooses a
// read-only open and whether the input's tail is the index (its length in the next two bytes)
// or the index is to be restored or rebuilt from the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Text.h"
#include "seqlib/Sequence.h"

namespace fuzz_support {

inline void WriteFuzzFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void FuzzSequenceFile(const std::string& folder, const std::uint8_t* data,
                             std::size_t size) {
    if (size < 3) return;
    const bool readOnly = (data[0] & 1) != 0;
    const bool withIndex = (data[0] & 2) != 0;
    const std::size_t indexSize =
        withIndex ? std::min<std::size_t>(data[1] | std::size_t{data[2]} << 8, size - 3) : 0;
    const std::string path = folder + "/input.seq";
    std::error_code ignored;
    std::filesystem::remove(path + ".idx", ignored);
    std::filesystem::remove(path + ":index", ignored);
    WriteFuzzFile(path, data + 3, size - 3 - indexSize);
    if (withIndex) WriteFuzzFile(path + ".idx", data + size - indexSize, indexSize);

    YSequence sequence;
    bool onlyRead = readOnly;
    if (!sequence.OpenEx(platform::Utf8ToWide(path).c_str(), onlyRead)) return;
    CQuorinImage frame;
    YImage image(&frame);
    const std::uint32_t count = sequence.GetFrameCount();
    for (std::uint32_t n = 0; n <= count + 1; ++n) {
        sequence.ReadFrame(image, n);
        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0;
        std::uint16_t microseconds = 0;
        sequence.GetFrameTimestamp(n, seconds, milliseconds, microseconds);
    }
    frame.Release(true);
    sequence.Close();
}

}  // namespace fuzz_support
