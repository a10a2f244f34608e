/*
 * Keeps an H.264 loop recording on disk, with each GOP stored as one record. StoreGop writes the
 * buffered GOP where GetRecordOffset places it and gives its frames index entries, and LoadGop
 * follows such an entry to bring the GOP back into the read cache. Create and Open start with
 * Close, then hold the core's lock while they set up header, buffers, index and coder. The changed
 * flag decides whether closing writes the header, and with it the appended index copy, once more.
 */
#include "video/SequencerDiskH264Loop.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "video/VideoDebug.h"
#include "video/VideoSequenceFile.h"

namespace {

const VideoSequencerTraits& DiskLoopTraits() {
    return VideoSequencerTraitsOf(VideoCodec::H264Loop, false);
}

}  // namespace

CQuorinSequencerDiskH264Loop::CQuorinSequencerDiskH264Loop() : GopLoopSequencer(DiskLoopTraits()) {}

CQuorinSequencerDiskH264Loop::~CQuorinSequencerDiskH264Loop() {
    // Close drains the encoder into the files, so it must run while the members it uses still
    // exist.
    Close();
}

bool CQuorinSequencerDiskH264Loop::Create(std::wstring_view path, std::int32_t gopLength,
                                          std::int32_t bitRate, bool useIndexFile,
                                          std::int32_t gpuType, std::int32_t gpuIndex,
                                          bool appendIndex) {
    // Called before the lock is taken, because Close stops the encoder, which must not happen
    // under it.
    Close();
    std::lock_guard lock(core_.Lock());
    core_.StartRecording(logCompressSize_);  // "LogCompressSize"
    coder_.ResetEncoderState();
    header_.SetDefaults();
    // Frames are numbered into GOPs by this length: it must give whole GOP records.
    if (!StartBuffers(gopLength)) return SetError(kErrNoSequenceOrInvalidImage);
    // The file is made only after the buffers accept the GOP length, so a refused length creates
    // none.
    if (!CreateVideoSequenceFile(path, sequence_)) return SetError(kErrInvalidWriteHandle);
    if (!index_.Create(path, useIndexFile)) {
        sequence_.Close();
        return SetError(kErrInvalidWriteHandle);
    }
    coder_.BindEncoder(gpuType, gpuIndex, &relay_);
    header_.gopLength = gopLength;
    header_.bitRate = bitRate;
    readIndex_ = writeIndex_ = 1;
    path_ = path;
    appendIndex_ = appendIndex;
    // The header goes to disk at once, so that a recording killed early still opens.
    WriteHeader();
    // The header has just been written; with the flag down, a Close without further changes does
    // not write it again.
    SetHeaderChanged(false);
    // Metadata left under this path by an earlier recording would not belong to the new frames.
    platform::DeleteFile(VideoMetadataPath(path_));
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskH264Loop::Open(std::wstring_view path, bool allowRebuild,
                                        bool useIndexFile, bool& readOnly, bool appendIndex) {
    Close();
    std::lock_guard lock(core_.Lock());
    coder_.ResetEncoderState();
    core_.Reset();
    header_.SetDefaults();
    std::uint64_t fileSize = 0;
    if (const std::uint32_t error =
            OpenVideoSequenceFile(path, readOnly, sequence_, header_, fileSize)) {
        // The changed flag is still down from Close, so a failed open writes no header into the
        // file.
        CloseFiles();
        return SetError(error);
    }
    if (!StartBuffers(header_.gopLength)) {
        CloseFiles();
        return SetError(kErrNoSequenceOrInvalidImage);
    }
    coder_.TakeOpenedHeader(header_);
    const std::optional<seqlib::IndexSource> source =
        index_.Open(path, sequence_, header_, {readOnly, allowRebuild, useIndexFile});
    if (!source) {
        CloseFiles();
        return SetError(kErrCannotOpenFile);
    }
    // An index made anew, or a copy still to be appended, goes to the file at Close.
    SetHeaderChanged(*source == seqlib::IndexSource::AppendedCopy ||
                     *source == seqlib::IndexSource::Rebuilt ||
                     (appendIndex && header_.appendedIndexOffset == 0));
    appendIndex_ = appendIndex;
    readIndex_ = 1;
    writeIndex_ = OpenedWriteIndex(header_);
    path_ = path;
    OpenVideoMetadataFile(header_, metadata_, path_, readOnly);
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskH264Loop::IsOpen() {
    std::lock_guard lock(core_.Lock());
    // An open file without frames counts as not open here, unlike in WriteHeader and Close, which
    // ask the file alone.
    return sequence_.IsOpen() && header_.allocatedFrames >= 1;
}

std::uint32_t CQuorinSequencerDiskH264Loop::WriteRefusal() {
    // When rewriting is not possible, only indexes behind the last allocated frame pass: with 30
    // frames, 30 is refused and 31 goes on to the error latch.
    if (!CanRewrite() && writeIndex_ < header_.allocatedFrames + 1) return kErrRewriteUnsupported;
    return core_.WriteErrorLatch();
}

// Finds where the record of `frame` starts, trying its own index entry, then the end of the record
// before it, then the end of the last indexed record. Empty means that the index has entries but
// its last one names no usable record; StoreGop and CutStorage then leave the file alone.
std::optional<std::uint64_t> CQuorinSequencerDiskH264Loop::GetRecordOffset(std::uint32_t frame) {
    const std::uint64_t firstRecord = VideoRecordLayout(header_).firstRecordOffset;
    const auto stored = [&](const SequenceIndexEntry& entry) {
        // Size 0 marks a frame without a record. The sign is tested before the cast, as a negative
        // offset would turn into a huge one and pass.
        return entry.size != 0 && entry.offset >= 0 &&
               static_cast<std::uint64_t>(entry.offset) >= firstRecord;
    };
    if (frame <= 1 || header_.allocatedFrames == 0) return firstRecord;
    // The first frame of the GOP in the write buffer skips its own entry, so StoreGop places a
    // record behind the one before it, even if the index already names a place for that frame.
    if (std::int64_t{frame} != writeBuffer_.GetFirstIndex()) {
        const SequenceIndexEntry entry = Entry(frame);
        if (stored(entry)) return static_cast<std::uint64_t>(entry.offset);
    }
    // Behind the record before; for a GOP past the end, behind the last record the index
    // names.
    const SequenceIndexEntry before = Entry(std::min(frame - 1, header_.allocatedFrames));
    if (stored(before)) return static_cast<std::uint64_t>(before.offset) + before.size;
    const std::uint32_t entries = index_.EntryCount();
    const SequenceIndexEntry last = index_.ReadIndexEntry(entries, entries);
    if (stored(last)) return static_cast<std::uint64_t>(last.offset) + last.size;
    return entries == 0 ? std::optional<std::uint64_t>(firstRecord) : std::nullopt;
}

bool CQuorinSequencerDiskH264Loop::StoreGop() {
    const auto first = static_cast<std::uint32_t>(writeBuffer_.GetFirstIndex());
    const std::optional<std::uint64_t> offset = GetRecordOffset(first);
    const std::int64_t written =
        offset ? writeBuffer_.WriteRecord(sequence_, *offset, FixedSize()) : -1;
    // The frames of a GOP that did not reach the file get no entries.
    if (written < 0) {
        VideoDebugPrintf(L"Failed to write index %d", first);
        return false;
    }
    for (std::int32_t i = 0; i < writeBuffer_.Count(); ++i) {
        // All frames of the GOP share one offset and size and differ only in timestamp: a first
        // frame of 31 and a count of 30 give entries 31 to 60 the same record.
        index_.WriteIndexEntry(
            first + static_cast<std::uint32_t>(i),
            {static_cast<std::int64_t>(*offset), static_cast<std::uint32_t>(written),
             writeBuffer_.Item(i).timestamp});
    }
    return true;
}

bool CQuorinSequencerDiskH264Loop::StoreMetadata(std::uint32_t frame,
                                                 const MetadataList& metadata) {
    // A sequence without a metadata file is no failure; the frame is kept without its metadata.
    if (metadata_.IsOpen()) WriteFrameMetadata(metadata_, frame, metadata);
    return true;
}

// Any frame of the GOP leads to the whole record, since StoreGop gave them the same offset and
// size.
bool CQuorinSequencerDiskH264Loop::LoadGop(std::uint32_t frame) {
    const SequenceIndexEntry entry = Entry(frame);
    if (entry.size == 0) return true;  // frame 0, past the end, or never stored
    const std::optional<std::uint64_t> fileSize = sequence_.Size();
    const std::uint64_t firstRecord = VideoRecordLayout(header_).firstRecordOffset;
    // The entry is checked against the file before memory is taken for it, so a damaged index
    // cannot cause an oversized allocation. Once the offset is known not to be negative, adding a
    // 32-bit size cannot overflow 64 bits.
    if (!fileSize || entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) < firstRecord ||
        static_cast<std::uint64_t>(entry.offset) + entry.size > *fileSize) {
        VideoDebugPrintf(L"Frame %u: no GOP record of %u bytes in the file", frame, entry.size);
        return false;
    }
    std::vector<std::uint8_t> record;
    try {
        record.resize(entry.size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!sequence_.ReadExactAt(record.data(), record.size(),
                               static_cast<std::uint64_t>(entry.offset))) {
        return false;
    }
    // Reached only after a complete read, so a failed one leaves the cache as it was.
    readCache_.LoadRecord(static_cast<std::int32_t>(GopStartOf(frame)), record, FixedSize());
    return true;
}

std::optional<FrameTimestamp> CQuorinSequencerDiskH264Loop::StoredTimestamp(std::uint32_t frame) {
    return Entry(frame).timestamp;
}

bool CQuorinSequencerDiskH264Loop::TakeUncachedFrame(CQuorinImage& image, std::uint32_t frame) {
    const FrameTimestamp timestamp = Entry(frame).timestamp;
    image.SetTimestamp(timestamp.seconds, timestamp.milliseconds, timestamp.microseconds);
    image.FreeUserData();  // kind 0: no record comes with the frame
    return true;
}

void CQuorinSequencerDiskH264Loop::AttachMetadata(CQuorinImage& image, std::uint32_t frame) {
    ReadFrameMetadata(metadata_, frame, image);
}

// `start` is the first frame to go and must open a GOP: an entry inside one points to the start of
// the shared record, and cutting there would take the frames before it too.
void CQuorinSequencerDiskH264Loop::CutStorage(std::uint32_t start) {
    const std::optional<std::uint64_t> end = GetRecordOffset(start);
    // The file is cut first; if that fails, the index keeps its entries for records that are still
    // there.
    if (!end || !sequence_.SetLength(*end)) return;
    index_.Shorten(start - 1);
}

bool CQuorinSequencerDiskH264Loop::WriteHeader() {
    // Create and CloseFiles come here with the lock already held, so it must be one that the same
    // thread can take again.
    std::lock_guard lock(core_.Lock());
    if (!sequence_.IsOpen()) return SetError(kErrNoSequenceOrInvalidImage);
    header_.compression = kCompressionH264Loop;
    // The oldest frame of a loop recording opens the GOP after the one being written.
    const auto loopStart = static_cast<std::int32_t>(Gop() * (writeIndex_ / Gop()) + 1);
    header_.loopStart = header_.savedWriteIndex = loopStart;
    // The copy is made before the header block is written, so that anything it changes in
    // `header_` reaches the file too.
    if (appendIndex_) index_.AppendIndexCopy(sequence_, header_);
    if (!seqlib::WriteHeaderBlock(sequence_, header_, seqlib::kSequenceHeaderSize))
        return SetError(kErrImageNotWritten);
    return SetError(kErrSuccess);
}

void CQuorinSequencerDiskH264Loop::Flush() {
    std::lock_guard lock(core_.Lock());
    if (sequence_.IsOpen()) WriteHeader();
}

bool CQuorinSequencerDiskH264Loop::AttachMetadataFile(std::int32_t fixedRecordSize,
                                                      std::int32_t infoSize) {
    std::lock_guard lock(core_.Lock());
    return AttachVideoMetadataFile(sequence_, header_, metadata_, path_, fixedRecordSize, infoSize);
}

void CQuorinSequencerDiskH264Loop::CloseFiles() {
    if (sequence_.IsOpen()) {
        // This must come before both closes, since writing the header may append the index copy to
        // the sequence file.
        if (HeaderChanged()) WriteHeader();
        sequence_.Close();
        metadata_.Close();
    }
    index_.Close();
    SetHeaderChanged(false);
}

bool CQuorinSequencerDiskH264Loop::Close() {
    // Both stops come before the lock: the encoder's callback takes it, and draining while holding
    // it would block.
    StopPlayback();
    // The asynchronous encoder delivers what it still holds before the files close.
    StopEncoding();
    std::lock_guard lock(core_.Lock());
    // A GOP that never filled its record is not part of the sequence.
    if (sequence_.IsOpen() && HeaderChanged())
        header_.allocatedFrames -= header_.allocatedFrames % Gop();
    CloseFiles();
    readIndex_ = writeIndex_ = 0;
    // The defaults wait until CloseFiles has written the real header.
    header_.SetDefaults();
    // Without the record buffer a late callback stores nothing.
    core_.Record().Release();
    core_.Planes().Release();
    ReleaseBuffers();
    coder_.StopDecoder();
    return SetError(kErrSuccess);
}
