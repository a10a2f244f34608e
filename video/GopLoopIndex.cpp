/*
 * Keeps the frame index of a GOP-recorded sequence on top of seqlib::SequenceIndex, addressing
 * entries by frame numbers that start at 1. Open lets the library look for an index and gives it
 * Rebuild as the fallback, which recreates the entries from the records in the sequence file.
 * EntryCount and Shorten convert between a number of entries and the length of the index file.
 */
#include "video/GopLoopIndex.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <vector>

#include "video/GopRecord.h"
#include "video/VideoDebug.h"

bool GopLoopIndex::Create(std::wstring_view sequencePath, bool useIndexFile) {
    return index_.Create(sequencePath, IndexPlaceOf(useIndexFile));
}

std::optional<seqlib::IndexSource> GopLoopIndex::Open(std::wstring_view sequencePath,
                                                      platform::File& sequence,
                                                      SequenceHeader& header,
                                                      const VideoIndexOpenOptions& options) {
    // Rebuild writes through index_ directly, so the callback leaves its argument unused.
    const std::optional<seqlib::IndexSource> source = seqlib::OpenSequenceIndex(
        index_, sequencePath, sequence, header, IndexOpenOptionsOf(options),
        [&](seqlib::SequenceIndex&) { return Rebuild(sequence, header); });
    // A header count of 100 with 90 entries becomes 90; with 120 entries it stays 100. A rebuilt
    // index needs no such cut, as Rebuild covers the header's count or fails.
    if (source == seqlib::IndexSource::Stream || source == seqlib::IndexSource::SideFile) {
        // A count beyond the entries would name frames that have none.
        header.allocatedFrames = std::min(header.allocatedFrames, EntryCount());
    }
    return source;
}

SequenceIndexEntry GopLoopIndex::ReadIndexEntry(std::uint32_t frame, std::uint32_t frameCount) {
    SequenceIndexEntry entry;
    // The range and open tests come first, so a bad frame number never reaches the file. A failed
    // read returns a fresh entry instead of whatever `entry` holds by then.
    if (frame == 0 || frame > frameCount || !index_.IsOpen() || !index_.ReadEntry(frame, entry))
        return {};
    return entry;
}

bool GopLoopIndex::WriteIndexEntry(std::uint32_t frame, const SequenceIndexEntry& entry) {
    return index_.IsOpen() && index_.WriteEntry(frame, entry);
}

bool GopLoopIndex::AppendIndexCopy(platform::File& sequence, SequenceHeader& header) {
    const std::uint32_t frames = header.allocatedFrames;
    // Cleared before the early return and the write, so an earlier offset cannot outlive them.
    // Having no frames counts as success.
    header.appendedIndexOffset = 0;
    if (frames == 0) return true;
    if (index_.WriteAppendedCopy(sequence, header, frames, FrameTimestamp::kStoredSize))
        return true;
    VideoDebugPrintf(L"Appended index of %u frames not written", frames);
    return false;
}

std::uint32_t GopLoopIndex::EntryCount() {
    // The division drops an incomplete last entry: 100 bytes at 24 each make 4 entries. A size
    // that cannot be read counts as 0 entries.
    const std::uint64_t entries =
        index_.Handle().Size().value_or(0) / SequenceIndexEntry::kStoredSize;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(entries, std::numeric_limits<std::uint32_t>::max()));
}

bool GopLoopIndex::Shorten(std::uint32_t frames) {
    // The product is formed in 64 bits; 200,000,000 frames at 24 bytes already exceed 32 bits.
    return index_.IsOpen() &&
           index_.Handle().SetLength(std::uint64_t{frames} * SequenceIndexEntry::kStoredSize);
}

// Steps from record to record and gives each frame its entry. With a count of 60 and GOPs of 30,
// the first record yields entries 1 to 30, the second 31 to 60, and the loop ends at frame 61.
// Entries written before a failure stay in the index.
std::optional<std::uint32_t> GopLoopIndex::Rebuild(platform::File& sequence,
                                                   const SequenceHeader& header) {
    const std::uint32_t count = header.allocatedFrames;
    const std::optional<std::uint64_t> fileSize = sequence.Size();
    if (!fileSize) return std::nullopt;
    // 0 stands for no fixed size; the step is then each record's own total.
    const std::uint64_t fixed = header.fixedFrameSize > 0 ? header.fixedFrameSize : 0;
    std::uint64_t offset = VideoRecordLayout(header).firstRecordOffset;
    std::uint64_t frame = 1;
    std::vector<std::uint8_t> record;
    while (frame <= count) {
        // Stays 0 once the offset has passed the end, where the unsigned subtraction would wrap. A
        // missing or failed read below makes `total` 0, which the head size test rejects.
        const std::uint64_t left = offset < *fileSize ? *fileSize - offset : 0;
        const auto totalField = left >= 4 ? sequence.ReadArrayAt<4>(offset) : std::nullopt;
        const std::uint32_t total = totalField ? platform::ByteReader(*totalField).U32() : 0;
        // A record never outgrows its fixed size (the smallest record aside): each step then
        // reads no more than it moves on.
        const bool oversized =
            fixed > 0 && total > std::max<std::uint64_t>(fixed, kGopRecordMinimumSize);
        // Checked before the buffer is resized, so a damaged total cannot ask for more memory than
        // the rest of the file is long.
        if (total < kGopRecordHeadSize || total > left || oversized) {
            VideoDebugPrintf(L"Index rebuild: no GOP record at %llu",
                             static_cast<unsigned long long>(offset));
            return std::nullopt;
        }
        try {
            record.resize(total);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        if (!sequence.ReadExactAt(record.data(), total, offset)) return std::nullopt;
        std::vector<std::uint32_t> sizes;
        std::vector<std::int32_t> seconds;
        std::vector<std::uint16_t> milliseconds;
        std::vector<std::uint16_t> microseconds;
        const std::int32_t frames =
            SplitGopRecord(record, sizes, seconds, milliseconds, microseconds);
        // Every accepted record must move `frame` forward, as the loop's end depends on it.
        if (frames <= 0) {
            VideoDebugPrintf(L"Index rebuild: GOP record at %llu holds no frame",
                             static_cast<unsigned long long>(offset));
            return std::nullopt;
        }
        // With a fixed size of 5000 and a total of 3200, 3200 bytes are read, but the entries say
        // 5000 and the next record is sought 5000 bytes on.
        const std::uint64_t size = fixed > 0 ? fixed : total;
        for (std::int32_t i = 0; i < frames; ++i) {
            const auto at = static_cast<std::size_t>(i);
            SequenceIndexEntry entry;
            entry.offset = static_cast<std::int64_t>(offset);
            entry.size = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
            entry.timestamp = {seconds[at], milliseconds[at], microseconds[at]};
            // The count is tested only between records, so a last GOP that reaches beyond it still
            // gets all its entries: a count of 50 with GOPs of 30 writes 60 and returns 50.
            if (!index_.WriteEntry(static_cast<std::uint32_t>(frame + at), entry))
                return std::nullopt;
        }
        frame += static_cast<std::uint64_t>(frames);
        offset += size;
    }
    return count;
}
