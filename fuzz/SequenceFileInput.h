// One fuzz input as a sequence file opened through the facade, then read. With `indexTail`
// the first byte chooses a read-only open and whether the input's tail is the index (its
// length in the next two bytes) or the index is to be restored or rebuilt from the file;
// without it the whole input is the file. With `compression` the header's code is set to it,
// so that the input reaches that kind's sequencer. Nothing may read or write outside a buffer,
// allocate more than the file can justify, or fail to end.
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

struct SequenceInput {
    std::wstring path;  // empty when the input is too short
    bool readOnly = false;
};

// Writes the input as "input.seq" in `folder` (and its index tail as "input.seq.idx").
inline SequenceInput PlaceSequenceInput(const std::string& folder, const std::uint8_t* data,
                                        std::size_t size, std::optional<std::int32_t> compression,
                                        bool indexTail) {
    constexpr std::size_t kCompressionOffset = 0x26C;
    if (indexTail && size < 3) return {};
    const std::size_t skip = indexTail ? 3 : 0;
    const bool withIndex = indexTail && (data[0] & 2) != 0;
    const std::size_t indexSize =
        withIndex ? std::min<std::size_t>(data[1] | std::size_t{data[2]} << 8, size - 3) : 0;
    const std::string path = folder + "/input.seq";
    std::error_code ignored;
    std::filesystem::remove(path + ".idx", ignored);
    std::filesystem::remove(path + ":index", ignored);
    std::vector<std::uint8_t> file(data + skip, data + size - indexSize);
    if (compression && file.size() >= kCompressionOffset + 4) {
        for (std::size_t i = 0; i < 4; ++i) {
            file[kCompressionOffset + i] = static_cast<std::uint8_t>(*compression >> 8 * i);
        }
    }
    WriteInputFile(path, file.data(), file.size());
    if (withIndex) WriteInputFile(path + ".idx", data + size - indexSize, indexSize);
    return {platform::Utf8ToWide(path), indexTail && (data[0] & 1) != 0};
}

// Reads `frame` and its timestamp.
inline void ReadFrameAndTimestamp(YSequence& sequence, YImage& image, std::uint32_t frame) {
    sequence.ReadFrame(image, frame);
    std::int32_t seconds = 0;
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;
    sequence.GetFrameTimestamp(frame, seconds, milliseconds, microseconds);
}

// Opens the placed input and hands it to `read`.
template <typename Read>
int OpenPlacedSequence(const SequenceInput& input, Read&& read) {
    if (input.path.empty()) return 0;
    YSequence sequence;
    bool onlyRead = input.readOnly;
    if (sequence.OpenEx(input.path.c_str(), onlyRead)) {
        CQuorinImage frame;
        YImage image(&frame);
        read(sequence, image);
        frame.Release(true);
        sequence.Close();
    }
    return 0;
}

// Every frame from 0 to the count + 1 in turn.
inline int OpenAndReadSequence(const std::string& folder, const std::uint8_t* data,
                               std::size_t size, std::optional<std::int32_t> compression = {}) {
    return OpenPlacedSequence(PlaceSequenceInput(folder, data, size, compression, true),
                              [](YSequence& sequence, YImage& image) {
                                  const std::uint32_t count = sequence.GetFrameCount();
                                  for (std::uint32_t n = 0; n <= count + 1; ++n)
                                      ReadFrameAndTimestamp(sequence, image, n);
                              });
}

// 24 frames in the order the input's last bytes choose (forward steps, jumps back, past the
// end), so that a video decoder starts GOPs afresh, continues runs and jumps.
inline int ReadSequenceInRandomOrder(const std::string& folder, const std::uint8_t* data,
                                     std::size_t size, std::optional<std::int32_t> compression,
                                     bool indexTail) {
    return OpenPlacedSequence(
        PlaceSequenceInput(folder, data, size, compression, indexTail),
        [&](YSequence& sequence, YImage& image) {
            const std::uint32_t count = sequence.GetFrameCount();
            for (std::size_t n = 0; n < 24 && n < size; ++n) {
                const std::uint8_t pick = data[size - 1 - n];
                ReadFrameAndTimestamp(sequence, image, count == 0 ? pick % 3 : pick % (count + 2));
            }
        });
}

}  // namespace fuzz_support
