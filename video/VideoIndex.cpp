/*
 * Maps frame numbers of a disk video sequence to file offsets by laying the 32-byte video entry
 * over the shared index helper. Create or Open must have succeeded first: on a closed index
 * ReadIndexEntry gives zeros and WriteIndexEntry gives false. SeekToRecord builds on
 * ReadIndexEntry and needs no separate error flag, because a zero entry has an offset before the
 * first record. StoredFrameCount works from the length of the index instead of a frame count in
 * the header.
 */
#include "video/VideoIndex.h"

#include <algorithm>
#include <array>
#include <limits>

#include "video/VideoDebug.h"
#include "video/VideoFrameRecord.h"

seqlib::RecordLayout VideoRecordLayout(const SequenceHeader& header) {
    seqlib::RecordLayout layout = seqlib::RecordLayout::FromHeader(header);
    layout.fixedFrameSize = 0;  // every video record gives its own size
    layout.videoFrameHead = true;
    return layout;
}

seqlib::IndexPlace IndexPlaceOf(bool useIndexFile) {
    return useIndexFile ? seqlib::IndexPlace::SideFile : seqlib::IndexPlace::Stream;
}

seqlib::IndexOpenOptions IndexOpenOptionsOf(const VideoIndexOpenOptions& options) {
    seqlib::IndexOpenOptions open;
    open.readOnly = options.readOnly;
    open.allowRebuild = options.allowRebuild;
    open.placeForNew = IndexPlaceOf(options.useIndexFile);
    return open;
}

bool VideoIndex::Create(std::wstring_view sequencePath, bool useIndexFile) {
    return index_.Create(sequencePath, IndexPlaceOf(useIndexFile));
}

std::optional<seqlib::IndexSource> VideoIndex::Open(std::wstring_view sequencePath,
                                                    platform::File& sequence,
                                                    SequenceHeader& header,
                                                    const VideoIndexOpenOptions& options) {
    return seqlib::OpenSequenceIndex(index_, sequencePath, sequence, header,
                                     VideoRecordLayout(header), IndexOpenOptionsOf(options));
}

VideoIndexEntry VideoIndex::ReadIndexEntry(std::uint32_t frame, std::uint32_t frameCount) {
    std::array<std::uint8_t, VideoIndexEntry::kStoredSize> bytes{};
    // A failed range test, a closed index and a failed read all end in the same zero entry, so
    // callers must check offset or size before using the result.
    if (frame == 0 || frame > frameCount || !index_.IsOpen() ||
        !index_.ReadEntryBytes(frame, bytes)) {
        return {};
    }
    platform::ByteReader reader(bytes);
    return VideoIndexEntry::Read(reader);
}

bool VideoIndex::WriteIndexEntry(std::uint32_t frame, const VideoIndexEntry& entry) {
    std::array<std::uint8_t, VideoIndexEntry::kStoredSize> bytes{};
    platform::ByteWriter writer(bytes);
    entry.Write(writer);
    return index_.IsOpen() && index_.WriteEntryBytes(frame, bytes);
}

// Past the end, the last entry gives the append position: with one frame at offset 1024 and size
// 108, frame 2 yields 1024 + 108 + 8 = 1140.
std::optional<std::uint64_t> VideoIndex::SeekToRecord(std::uint32_t frame, std::uint32_t frameCount,
                                                      std::uint64_t firstRecordOffset) {
    if (frame == 0) return 0;
    if (frame == 1 || frameCount == 0) return firstRecordOffset;
    const bool past = frame > frameCount;
    const VideoIndexEntry entry = ReadIndexEntry(past ? frameCount : frame, frameCount);
    // An entry that could not be read (an index shorter than the count) or a damaged one would
    // put the record inside the header.
    if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) < firstRecordOffset) {
        return std::nullopt;
    }
    return past ? entry.RecordEnd() : static_cast<std::uint64_t>(entry.offset);
}

bool VideoIndex::AppendIndexCopy(platform::File& sequence, SequenceHeader& header) {
    const std::uint32_t frames = header.allocatedFrames;
    // Cleared before the early return, so that an emptied sequence does not keep the offset of an
    // older copy.
    header.appendedIndexOffset = 0;
    if (frames == 0) return true;
    if (index_.WriteAppendedCopy(sequence, header, frames)) return true;
    VideoDebugPrintf(L"Appended index of %u frames not written", frames);
    return false;
}

std::uint32_t VideoIndex::StoredFrameCount(platform::File& sequence,
                                           std::uint64_t firstRecordOffset) {
    const std::optional<std::uint64_t> indexBytes = index_.Handle().Size();
    const std::optional<std::uint64_t> fileBytes = sequence.Size();
    if (!indexBytes || !fileBytes) return 0;
    // The division drops a partly written last entry (100 bytes count as 3 entries), and the cap
    // keeps the cast to 32 bits below from wrapping.
    const std::uint64_t entries = std::min<std::uint64_t>(
        *indexBytes / VideoIndexEntry::kStoredSize, std::numeric_limits<std::uint32_t>::max());
    for (auto frame = static_cast<std::uint32_t>(entries); frame > 0; --frame) {
        // Passing the frame as its own count satisfies the range test. A failed read gives size 0,
        // which the next test rejects, so the walk goes on to the entry before.
        const VideoIndexEntry entry = ReadIndexEntry(frame, frame);
        if (entry.size < kVideoFrameHeaderSize || entry.offset < 0 ||
            static_cast<std::uint64_t>(entry.offset) < firstRecordOffset ||
            entry.RecordEnd() > *fileBytes) {
            continue;
        }
        const auto size = sequence.ReadArrayAt<4>(static_cast<std::uint64_t>(entry.offset));
        if (size && platform::ByteReader(*size).U32() == entry.size) return frame;
    }
    return 0;
}

// The count is widened before multiplying, since 32-bit arithmetic would wrap from 134217728
// frames on. Keeping 3 frames leaves 96 bytes.
bool VideoIndex::Shorten(std::uint32_t frames) {
    return index_.IsOpen() &&
           index_.Handle().SetLength(std::uint64_t{frames} * VideoIndexEntry::kStoredSize);
}
