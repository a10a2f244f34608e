/*
 * Keeps the frame index of a sequence, a file of equal-sized entries in frame order, and finds or
 * remakes it when a sequence is opened. OpenSequenceIndex tries an existing index first, then the
 * copy appended to the sequence file, and last a rebuild from the frame records. WriteAppendedCopy
 * makes the copy that RestoreAppendedCopy later reads, linked by header.appendedIndexOffset. The
 * entry methods share file_ and entrySize_, so an index must be opened or created before entries
 * are used, with the entry size that it was written with.
 */
#include "seqlib/SequenceIndex.h"

#include <algorithm>
#include <array>
#include <vector>

#include "seqlib/ErrorDetect.h"

namespace seqlib {
namespace {

constexpr std::size_t kMarkerSize = sizeof(kAppendedIndexMarker);
constexpr std::uint32_t kLengthWordSize = 4;
// The 4-byte length word, then the key field and the GOP offset of 2 bytes each.
constexpr std::uint32_t kVideoFrameHeadSize = 8;

// Frames count from 1, so callers must turn away 0 first, as it would wrap to the largest frame.
// The product is 64-bit, so large indexes do not overflow.
std::uint64_t EntryOffset(std::uint32_t frame, std::uint32_t entrySize) {
    return std::uint64_t{frame - 1} * entrySize;
}

// Negative sizes from a header count as 0; a plain cast would turn them into huge offsets.
std::uint64_t NonNegative(std::int32_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

}  // namespace

std::wstring IndexFilePath(std::wstring_view sequencePath, IndexPlace place) {
    if (place == IndexPlace::Stream) return platform::IndexStreamPath(sequencePath);
    // Added to the full name, so "a.seq" gets "a.seq.idx".
    return std::wstring(sequencePath) + L".idx";
}

// A fixedFrameSize of zero or less becomes 0, which Rebuild takes as records of varying length.
// videoFrameHead is not derived from the header and keeps its initial value.
RecordLayout RecordLayout::FromHeader(const SequenceHeader& header, std::uint32_t entrySizeBias) {
    RecordLayout layout;
    layout.firstRecordOffset =
        NonNegative(header.headerSize) + NonNegative(header.extendedHeaderSize);
    layout.fixedFrameSize = static_cast<std::uint32_t>(NonNegative(header.fixedFrameSize));
    layout.entrySizeBias = entrySizeBias;
    return layout;
}

// Replaces an index already at that place. place_ changes even if opening fails, whereas
// OpenExisting sets it only on success.
bool SequenceIndex::Create(std::wstring_view sequencePath, IndexPlace place) {
    place_ = place;
    return file_.Open(IndexFilePath(sequencePath, place), platform::FileAccess::ReadWrite,
                      platform::FileCreation::CreateAlways);
}

bool SequenceIndex::OpenExisting(std::wstring_view sequencePath, bool readOnly) {
    const auto access = readOnly ? platform::FileAccess::Read : platform::FileAccess::ReadWrite;
    // The stream is tried first, so it wins when both indexes exist.
    for (IndexPlace place : {IndexPlace::Stream, IndexPlace::SideFile}) {
        if (file_.Open(IndexFilePath(sequencePath, place), access,
                       platform::FileCreation::OpenExisting)) {
            place_ = place;
            return true;
        }
    }
    return false;
}

bool SequenceIndex::ReadEntryBytes(std::uint32_t frame, std::span<std::uint8_t> bytes) {
    // The span must be exactly one entry, or the transfer would run into the neighbouring entry or
    // leave part of this one out.
    if (frame == 0 || bytes.size() != entrySize_) return false;
    return file_.ReadExactAt(bytes.data(), bytes.size(), EntryOffset(frame, entrySize_));
}

bool SequenceIndex::WriteEntryBytes(std::uint32_t frame, std::span<const std::uint8_t> bytes) {
    if (frame == 0 || bytes.size() != entrySize_) return false;
    return file_.WriteExactAt(bytes.data(), bytes.size(), EntryOffset(frame, entrySize_));
}

bool SequenceIndex::ReadEntry(std::uint32_t frame, SequenceIndexEntry& entry) {
    std::array<std::uint8_t, kVideoIndexEntrySize> bytes{};
    // The buffer has the size of a video entry, so entrySize_ must not exceed
    // kVideoIndexEntrySize.
    const std::span<std::uint8_t> stored = std::span(bytes).first(entrySize_);
    if (!ReadEntryBytes(frame, stored)) return false;
    platform::ByteReader reader(stored);
    entry = SequenceIndexEntry::Read(reader);
    return true;
}

// Bytes of the entry that entry.Write does not fill are stored as zero. To keep the key field and
// GOP offset of a video entry, pass all its bytes to WriteEntryBytes.
bool SequenceIndex::WriteEntry(std::uint32_t frame, const SequenceIndexEntry& entry) {
    std::array<std::uint8_t, kVideoIndexEntrySize> bytes{};
    const std::span<std::uint8_t> stored = std::span(bytes).first(entrySize_);
    platform::ByteWriter writer(stored);
    entry.Write(writer);
    return WriteEntryBytes(frame, stored);
}

// Copies in chunks to bound the memory used. A length of 0 succeeds without any transfer; after a
// failure, the chunks already copied remain in the target.
bool SequenceIndex::CopyBytes(platform::File& from, std::uint64_t fromOffset, platform::File& to,
                              std::uint64_t toOffset, std::uint64_t length) {
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(length, kIndexCopyChunk));
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kIndexCopyChunk));
        if (!from.ReadExactAt(chunk.data(), step, fromOffset + done)) return false;
        if (!to.WriteExactAt(chunk.data(), step, toOffset + done)) return false;
        done += step;
    }
    return true;
}

bool SequenceIndex::WriteAppendedCopy(platform::File& sequence, SequenceHeader& header,
                                      std::uint32_t frames, std::uint64_t gapPastEnd) {
    // Without frames there is nothing to append, and appendedIndexOffset keeps its old value.
    if (frames == 0) return true;
    SequenceIndexEntry last;
    if (!ReadEntry(frames, last) || last.offset < 0) return false;
    // The end of the last record: offset 50000 and size 3000, plus the 8-byte timestamp, put the
    // marker at 53008.
    const std::uint64_t position =
        static_cast<std::uint64_t>(last.offset) + last.size + FrameTimestamp::kStoredSize;
    // The copy goes right behind the last record, which the file holds; an entry that claims
    // otherwise (a damaged index) must not send the copy far past the end of the file.
    const std::optional<std::uint64_t> fileSize = sequence.Size();
    if (!fileSize || position > *fileSize + gapPastEnd) return false;
    if (!sequence.WriteExactAt(kAppendedIndexMarker, kMarkerSize, position)) return false;
    if (!CopyBytes(file_, 0, sequence, position + kMarkerSize,
                   std::uint64_t{frames} * entrySize_)) {
        return false;
    }
    // Set only once marker and entries are written, so the header does not point at a partial
    // copy. This changes the header in memory; the caller has to store it.
    header.appendedIndexOffset = position;
    return true;
}

bool SequenceIndex::RestoreAppendedCopy(platform::File& sequence, const SequenceHeader& header,
                                        std::wstring_view sequencePath, IndexPlace place) {
    const std::uint64_t position = header.appendedIndexOffset;
    // Offset 0 is where the header lies, so it serves as "no copy".
    if (position == 0) return false;
    const auto marker = sequence.ReadArrayAt<kMarkerSize>(position);
    if (!marker || !std::equal(marker->begin(), marker->end(), std::begin(kAppendedIndexMarker))) {
        return false;
    }
    // The copy stores no count of its own, so allocatedFrames must still be the number of frames
    // it was written with.
    const std::uint64_t length = std::uint64_t{header.allocatedFrames} * entrySize_;
    const std::optional<std::uint64_t> fileSize = sequence.Size();
    // Compared in steps, each subtraction following the check that makes it valid, so a damaged
    // offset cannot wrap around.
    if (!fileSize || *fileSize < position || *fileSize - position < kMarkerSize ||
        *fileSize - position - kMarkerSize < length) {
        LogPrintf(L"Appended index at %llu does not fit in the file, ignored\n",
                  static_cast<unsigned long long>(position));
        return false;
    }
    // The index file is created only after marker and length are verified, so a bad copy does not
    // replace anything on disk.
    if (!Create(sequencePath, place)) return false;
    if (CopyBytes(sequence, position + kMarkerSize, file_, 0, length)) return true;
    // A partly filled index must go, or the next OpenExisting would take it for a complete one. It
    // is closed first so that it can be deleted.
    Close();
    platform::DeleteFile(IndexFilePath(sequencePath, place));
    return false;
}

// Walks the records from the first one, using each length to find the next, and writes one entry
// per record. A damaged or cut record ends the walk and the frames before it are kept; only an
// unknown file size or a failed index write gives an empty result. No records at all gives 0, not
// empty.
std::optional<std::uint32_t> SequenceIndex::Rebuild(platform::File& sequence,
                                                    const RecordLayout& layout,
                                                    std::uint32_t maxFrames) {
    const std::optional<std::uint64_t> fileSize = sequence.Size();
    if (!fileSize) return std::nullopt;
    const std::uint32_t fixed = layout.fixedFrameSize;
    std::vector<std::uint8_t> pending;  // entries not yet written, at most one chunk
    pending.reserve(kIndexCopyChunk);
    std::uint64_t pendingOffset = 0;
    const auto flush = [&] {
        // pendingOffset moves on even if the write fails; that does no harm because both callers
        // then give up the rebuild.
        const bool written = file_.WriteExactAt(pending.data(), pending.size(), pendingOffset);
        pendingOffset += pending.size();
        pending.clear();
        return written;
    };

    const std::uint32_t minimumLength =
        layout.videoFrameHead ? kVideoFrameHeadSize : kLengthWordSize;
    std::uint64_t offset = layout.firstRecordOffset;
    std::uint32_t found = 0;
    while (found < maxFrames) {
        // The length word, and for video records the key field and GOP offset behind it.
        std::array<std::uint8_t, kVideoFrameHeadSize> head{};
        // Avoids an unsigned wrap when the last step went past the end of the file.
        const std::uint64_t left = offset >= *fileSize ? 0 : *fileSize - offset;
        if (left < minimumLength || !sequence.ReadExactAt(head.data(), minimumLength, offset)) {
            LogPrintf(L"Index rebuild: end of file after %u frames\n", found);
            break;
        }
        const std::uint32_t length = platform::ByteReader(head).U32();
        // The length counts from the start of the record and so includes its own head; a smaller
        // value cannot be right.
        if (length < minimumLength) {
            LogPrintf(L"Index rebuild: record %u has an invalid length %u\n", found + 1, length);
            break;
        }
        // In fixed-size records the timestamp follows the data actually used, not the full slot.
        // With fixed size 1000, length 600 and no bias, it lies at 600 and the next record starts
        // at 1008; without a fixed size that would be 608.
        const std::uint64_t timestampAt = offset + (fixed > 0 ? std::min(length, fixed) : length);
        const auto stamp = *fileSize - offset < timestampAt - offset + FrameTimestamp::kStoredSize
                               ? std::nullopt
                               : sequence.ReadArrayAt<FrameTimestamp::kStoredSize>(timestampAt);
        if (!stamp) {
            LogPrintf(L"Index rebuild: record %u runs past the end of the file\n", found + 1);
            break;
        }
        platform::ByteReader stored(*stamp);
        SequenceIndexEntry entry;
        entry.timestamp = FrameTimestamp::Read(stored);
        entry.offset = static_cast<std::int64_t>(offset);
        const std::uint64_t size = std::uint64_t{fixed > 0 ? fixed : length} + layout.entrySizeBias;
        // Only the stored size is capped at 32 bits; the step to the next record uses the full
        // 64-bit value.
        entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
        // Written out before the next entry would exceed a chunk, so entries are not split between
        // writes.
        if (pending.size() + entrySize_ > kIndexCopyChunk && !flush()) return std::nullopt;
        const std::size_t at = pending.size();
        // New bytes are zero, so parts of an entry not filled below have a defined value. The
        // writer is made after the resize, which could move the buffer.
        pending.resize(at + entrySize_, 0);
        platform::ByteWriter writer{std::span(pending).subspan(at)};
        entry.Write(writer);
        if (layout.videoFrameHead && entrySize_ == kVideoIndexEntrySize) {
            platform::ByteReader fields{
                std::span<const std::uint8_t>(head).subspan(kLengthWordSize)};
            // Widened from 16 bits in the record to 32 in the index, directly behind the fields
            // that entry.Write stored.
            writer.U32(fields.U16());  // key field
            writer.U32(fields.U16());  // GOP offset
        }
        ++found;
        offset += size + FrameTimestamp::kStoredSize;
    }
    // Writes the last, partly filled chunk; without it the final entries would be counted but
    // missing.
    if (!pending.empty() && !flush()) return std::nullopt;
    return found;
}

std::optional<IndexSource> OpenSequenceIndex(SequenceIndex& index, std::wstring_view sequencePath,
                                             platform::File& sequence, SequenceHeader& header,
                                             const RecordLayout& layout,
                                             const IndexOpenOptions& options) {
    return OpenSequenceIndex(index, sequencePath, sequence, header, options,
                             [&](SequenceIndex& created) {
                                 // allocatedFrames limits the walk here and is then replaced by
                                 // the number found.
                                 return created.Rebuild(sequence, layout, header.allocatedFrames);
                             });
}

std::optional<IndexSource> OpenSequenceIndex(SequenceIndex& index, std::wstring_view sequencePath,
                                             platform::File& sequence, SequenceHeader& header,
                                             const IndexOpenOptions& options,
                                             const IndexRebuilder& rebuild) {
    // An existing index is taken as it is, without comparing it with the header or the records.
    if (index.OpenExisting(sequencePath, options.readOnly)) {
        return index.Place() == IndexPlace::Stream ? IndexSource::Stream : IndexSource::SideFile;
    }
    // The steps below create an index file, so they are barred for read-only use. Without
    // allowRebuild the appended copy is not tried either.
    if (options.readOnly || !options.allowRebuild) return std::nullopt;
    if (index.RestoreAppendedCopy(sequence, header, sequencePath, options.placeForNew)) {
        return IndexSource::AppendedCopy;
    }
    if (!index.Create(sequencePath, options.placeForNew)) return std::nullopt;
    const std::optional<std::uint32_t> found = rebuild(index);
    if (!found) {
        index.Close();
        return std::nullopt;
    }
    // The caller's header now matches the rebuilt index, which may hold fewer frames than the
    // header claimed. It changes in memory only.
    header.allocatedFrames = *found;
    return IndexSource::Rebuilt;
}

}  // namespace seqlib
