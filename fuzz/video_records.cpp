// Arbitrary bytes as a disk video sequence without its index: the lookup on opening (appended
// copy, then the rebuild that walks the records), every record the index names read back and
// parsed, and the appended copy written again; then the same bytes as a stream of records in
// memory. No size, offset or count from the input may cause an overrun, an unbounded
// allocation or an endless walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "video/VideoFrameRecord.h"
#include "video/VideoIndex.h"

namespace {

std::wstring gSequencePath;

void ReadRecordsOfTheIndex(VideoIndex& index, platform::File& sequence, std::uint32_t frames) {
    const std::uint64_t fileSize = sequence.Size().value_or(0);
    std::vector<std::uint8_t> record;
    for (std::uint32_t frame = 1; frame <= frames; ++frame) {
        const VideoIndexEntry entry = index.ReadIndexEntry(frame, frames);
        if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) >= fileSize) continue;
        const std::uint64_t wanted = std::uint64_t{entry.size} + FrameTimestamp::kStoredSize;
        const std::uint64_t length =
            std::min(wanted, fileSize - static_cast<std::uint64_t>(entry.offset));
        record.resize(static_cast<std::size_t>(length));
        const std::int64_t read =
            sequence.ReadAt(record.data(), record.size(), static_cast<std::uint64_t>(entry.offset));
        if (read < 0) continue;
        const auto parsed =
            ReadVideoFrameRecord(std::span(record).first(static_cast<std::size_t>(read)));
        if (parsed && parsed->payload.size() + kVideoRecordOverhead > record.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSequencePath =
        platform::Utf8ToWide(fuzz_support::PrepareFuzzFolder("video-records") + "/input.seq");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::File sequence = fuzz_support::WriteInputFile(gSequencePath, data, size);
    platform::DeleteFile(gSequencePath + L":index");
    platform::DeleteFile(gSequencePath + L".idx");

    SequenceHeader header = SequenceHeader::Decode({data, size});
    VideoIndex index;
    VideoIndexOpenOptions options;
    options.useIndexFile = size > 0x2A8 && (data[0x2A8] & 1) != 0;
    const std::optional<seqlib::IndexSource> source =
        index.Open(gSequencePath, sequence, header, options);
    if (source) {
        // A rebuilt index holds only records that lie in the file, each at least 16 bytes.
        if (*source == seqlib::IndexSource::Rebuilt && header.allocatedFrames > size / 16 + 1) {
            std::abort();
        }
        ReadRecordsOfTheIndex(index, sequence, header.allocatedFrames);
        index.SeekToRecord(header.allocatedFrames + 1, header.allocatedFrames,
                           VideoRecordLayout(header).firstRecordOffset);
        index.AppendIndexCopy(sequence, header);
    }

    // The bytes as records back to back, as the in-memory sequencers hold them.
    std::span<const std::uint8_t> rest(data, size);
    while (const auto record = ReadVideoFrameRecord(rest))
        rest = rest.subspan(record->payload.size() + kVideoRecordOverhead);
    return 0;
}
