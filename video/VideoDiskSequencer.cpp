/*
 * Records video frames to a file, one record per frame, and reads them back through an index that
 * holds each record's offset, size, timestamp and distance from the start of its GOP. Written
 * frames pass through coder_ into store_; with an asynchronous encoder the records arrive later,
 * in OnEncodedFrame. A read loads the record into the image's user data and decodes it from there,
 * starting at the GOP's first frame when the wanted one does not follow the last one decoded. The
 * core's lock guards files, header and indices, and must not be held while the encoder is being
 * stopped.
 */
#include "video/VideoDiskSequencer.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FileUtilities.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoDebug.h"
#include "video/VideoSequenceFile.h"

VideoDiskSequencer::VideoDiskSequencer(const VideoSequencerTraits& traits)
    : traits_(traits),
      core_(traits, fileLock_),
      coder_(traits),
      store_(sequence_, index_, header_, &metadata_) {}

VideoDiskSequencer::~VideoDiskSequencer() {
    Close();
}

bool VideoDiskSequencer::Create(std::wstring_view path, std::int32_t gopLength,
                                std::int32_t bitRate, bool useIndexFile, std::int32_t gpuType,
                                std::int32_t gpuIndex, bool appendIndex) {
    // Runs before the lock is taken, because it waits for the encoder, whose callback needs that
    // lock.
    Close();
    std::lock_guard lock(core_.Lock());
    core_.StartRecording(logCompressSize_);  // "LogCompressSize"
    coder_.ResetEncoderState();
    header_.SetDefaults();
    const std::wstring name(path);
    if (!CreateVideoSequenceFile(path, sequence_)) return SetError(kErrInvalidWriteHandle);
    if (!index_.Create(path, useIndexFile)) {
        // WriteFrame needs both files, so a sequence without its index is not left open.
        sequence_.Close();
        return SetError(kErrInvalidWriteHandle);
    }
    coder_.BindEncoder(gpuType, gpuIndex, &relay_);
    header_.gopLength = gopLength;
    header_.bitRate = bitRate;
    // Frames count from 1; the 0 that Close leaves behind stands for no recording.
    readIndex_ = writeIndex_ = nextEncodedFrame_ = 1;
    store_.ClearHeaderChanged();
    readDecoderReady_ = false;
    path_ = name;
    appendIndex_ = appendIndex;
    // The header goes to disk at once, so that a recording killed before its first Flush
    // still opens (its frame count then comes from the index).
    WriteHeader();
    // A metadata file left at this path by an earlier recording does not belong to the new frames.
    platform::DeleteFile(VideoMetadataPath(path_));
    return SetError(kErrSuccess);
}

bool VideoDiskSequencer::Open(std::wstring_view path, bool allowRebuild, bool useIndexFile,
                              bool& readOnly, bool appendIndex) {
    Close();
    std::lock_guard lock(core_.Lock());
    coder_.ResetEncoderState();
    core_.Reset();
    header_.SetDefaults();
    std::uint64_t fileSize = 0;
    if (const std::uint32_t error =
            OpenVideoSequenceFile(path, readOnly, sequence_, header_, fileSize)) {
        CloseFiles();
        return SetError(error);
    }
    coder_.TakeOpenedHeader(header_);

    // The header's count is rewritten only on Flush and Close: a rebuild walks as many records
    // as the file can hold, and an existing index counts its own whole entries.
    const std::uint64_t first = store_.FirstRecordOffset();
    const std::uint32_t stated = header_.allocatedFrames;
    // Without an appended index the count starts as an upper bound, since no record is smaller
    // than its overhead. If that were 40 bytes, 4000 bytes behind the header could hold at most
    // 100 records. A file that ends at or before the first record gives 0.
    if (header_.appendedIndexOffset == 0) {
        const std::uint64_t fit = fileSize > first ? (fileSize - first) / kVideoRecordOverhead : 0;
        header_.allocatedFrames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(fit, std::numeric_limits<std::uint32_t>::max()));
    }
    const std::optional<seqlib::IndexSource> source =
        index_.Open(path, sequence_, header_, {readOnly, allowRebuild, useIndexFile});
    if (!source) {
        CloseFiles();
        return SetError(kErrCannotOpenFile);
    }
    // An index read from its own stream or side file replaces the bound with its own count, and an
    // appended copy brings back the count stated in the header. For another source, the count
    // stands as index_.Open left it.
    if (*source == seqlib::IndexSource::Stream || *source == seqlib::IndexSource::SideFile) {
        header_.allocatedFrames = index_.StoredFrameCount(sequence_, first);
    } else if (*source == seqlib::IndexSource::AppendedCopy) {
        header_.allocatedFrames = stated;
    }
    const bool countChanged = header_.allocatedFrames != stated;

    appendIndex_ = appendIndex;
    rangeDecoderReady_ = readDecoderReady_ = false;
    readIndex_ = 1;
    nextEncodedFrame_ = header_.allocatedFrames + 1;
    writeIndex_ = OpenedWriteIndex(header_);
    store_.ClearHeaderChanged();
    // Comes after appendIndex_ and writeIndex_ are set, because WriteHeader uses both. A corrected
    // count is thus stored at once, unless the file is read-only.
    if (countChanged && !readOnly) Flush();
    path_ = path;
    OpenVideoMetadataFile(header_, metadata_, path_, readOnly);
    return SetError(kErrSuccess);
}

// An open file whose header counts no frames also reads as not open, so methods that need just the
// file test sequence_ instead.
bool VideoDiskSequencer::IsOpen() {
    std::lock_guard lock(core_.Lock());
    return sequence_.IsOpen() && header_.allocatedFrames >= 1;
}

void VideoDiskSequencer::SetLoopStart(std::uint32_t frame) {
    YSequencer::SetLoopStart(traits_.loopStartForcedToOne ? 1 : frame);
}

std::uint32_t VideoDiskSequencer::GetWriteIndex() {
    std::lock_guard lock(core_.Lock());
    return writeIndex_;
}

// Picks the counter that numbers the records of the asynchronous encoder. It is handed out by
// reference so that storing a record can advance it.
std::uint32_t& VideoDiskSequencer::NextEncodedFrame() {
    return traits_.nextEncodedFrameCounter ? nextEncodedFrame_ : writeIndex_;
}

void VideoDiskSequencer::SetFrameRate(double rate) {
    // Zero, negative and NaN rates fail this test and leave the old rate in place.
    if (rate > 0) header_.frameRate = rate;
}

bool VideoDiskSequencer::WriteFrame(CQuorinImage* image) {
    // The asynchronous encoder's thread moves the count and the latch: read them under the lock.
    std::unique_lock lock(core_.Lock());
    // Frames can only be appended: with 100 stored, index 101 passes and 100 or lower is refused.
    // A closed sequencer, whose index is 0, is turned away here as well.
    if (writeIndex_ < header_.allocatedFrames + 1) return SetError(kErrRewriteUnsupported);
    // An asynchronous encoder can fail after the WriteFrame that queued the image has returned, so
    // the error is kept and reported by the next call.
    if (core_.WriteErrorLatch() != 0) return SetError(core_.WriteErrorLatch());
    if (image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    bool preEncoded = false;
    // Has to be read before AdmitFrame, which may take this very image as the first frame.
    const bool first = !coder_.FirstFrameTaken();
    const bool ready = sequence_.IsOpen() && index_.IsOpen() && writeIndex_ >= 1;
    if (const std::uint32_t error =
            coder_.AdmitFrame(*image, storeUserData_, ready, header_, core_, preEncoded)) {
        return SetError(error);
    }
    // The geometry reaches the file at once: a recording killed before its first Flush still
    // opens.
    if (first) WriteHeader();

    const EncodeOutcome outcome = coder_.WriteRecord(*image, preEncoded, header_, core_, store_,
                                                     writeIndex_, kErrImageNotWritten);
    if (outcome.error != kErrSuccess) return SetError(outcome.error);
    if (outcome.queued) {
        // Otherwise the write index moves when the record arrives.
        if (traits_.asyncWriteIndex == AsyncWriteIndex::AtSubmission) ++writeIndex_;
        return SetError(kErrSuccess);
    }
    // Neither queued nor stored is not an error: the image gave no record, the index stays, and
    // the next image gets the same frame number.
    if (!outcome.stored) return SetError(kErrSuccess);
    ++writeIndex_;
    nextEncodedFrame_ = writeIndex_;
    // The traits decide whether the notification runs under the lock or after it; released first,
    // the lock is free for other threads while handlers run.
    if (!traits_.frameWrittenBeforeUnlock) lock.unlock();
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

// Receives one finished record from the asynchronous encoder. The notification goes out only when
// the record was stored, so a late callback after Close, which finds no record buffer, announces
// nothing.
void VideoDiskSequencer::OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue,
                                        std::uint16_t gopOffset, const std::uint8_t* data,
                                        std::uint32_t length) {
    const EncodedFrame frame = EncodedFrame::From(keyFlag, keyValue, gopOffset, data, length);
    if (core_.StoreEncodedFrame(frame, store_, NextEncodedFrame())) NotifyFrameWritten();
}

// Reads a frame's record into the image's user data, checking the index entry against the file
// first. A recording that broke off can leave an entry whose record ends beyond the file; such a
// frame is refused before any memory is allocated.
bool VideoDiskSequencer::ReadRecord(CQuorinImage& image, std::uint32_t frame,
                                    const VideoIndexEntry& entry, std::int32_t kind) {
    const std::optional<std::uint64_t> fileSize = sequence_.Size();
    // The stored timestamp is not part of the entry's size and is read along with the record. The
    // sum is formed in 64 bits, so a huge size cannot wrap before it is compared with the 32-bit
    // limit of AllocateUserData.
    const std::uint64_t bytes = std::uint64_t{entry.size} + FrameTimestamp::kStoredSize;
    if (entry.size <= kVideoFrameHeaderSize || entry.offset < 0 || !fileSize ||
        entry.RecordEnd() > *fileSize || bytes > std::numeric_limits<std::int32_t>::max()) {
        VideoDebugPrintf(L"Frame %u: no record of %u bytes in the file", frame, entry.size);
        return false;
    }
    std::uint8_t* block = image.AllocateUserData(kind, static_cast<std::int32_t>(bytes));
    if (block == nullptr ||
        !sequence_.ReadExactAt(block, bytes, static_cast<std::uint64_t>(entry.offset))) {
        return false;
    }
    // The decoder goes by the record's own size field: it must be the index's.
    const std::optional<VideoFrameRecordView> view = ReadVideoFrameRecord({block, bytes});
    if (!view || view->header.size != entry.size) {
        VideoDebugPrintf(L"Frame %u: record and index disagree on its size", frame);
        return false;
    }
    return true;
}

bool VideoDiskSequencer::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    // A frame past the end reads as the last one: 120 of 100 gives 100. The result is 0 only for
    // frame 0 or an empty sequence.
    const std::uint32_t b = std::min(frame, header_.allocatedFrames);
    if (!sequence_.IsOpen() || b == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    const VideoIndexEntry entry = index_.ReadIndexEntry(b, header_.allocatedFrames);
    if (traits_.emptyRecordRefused && entry.size <= kVideoFrameHeaderSize)
        return SetError(kErrInvalidIndex);

    // A frame within a GOP depends on the ones before it, so it can be decoded alone only straight
    // after its predecessor. After frame 7, frame 8 goes on directly, while frame 20 with a GOP
    // offset of 4 restarts the decoder and runs through 16 to 20. A frame with offset 0 begins its
    // GOP and needs no run-up.
    const int last = coder_.LastDecodedFrame();
    if (last == 0 || b != static_cast<std::uint32_t>(last) + 1) {
        coder_.RestartDecoder();
        if (entry.gopOffset != 0) {
            // An offset as large as the frame number or larger would lead to frame 0 or wrap
            // round, so the run then starts at frame 1.
            const std::uint32_t start = b > entry.gopOffset ? b - entry.gopOffset : 1;
            return DecodeRange(*image, start, b);
        }
    }
    if (ImageInfo::Differs(*image->GetImageInfo(), coder_.DecodedInfo()) ||
        image->GetImageData()->plane0 == nullptr) {
        if (!coder_.PrepareImage(*image, header_)) return SetError(kErrInvalidIndex);
    }
    if (!readDecoderReady_) {
        coder_.InitializeDecoder(header_);
        readDecoderReady_ = true;
    }
    // Worked out before ReadRecord, which replaces the user data whose kind is consulted here.
    const std::int32_t kind = VideoFrameCoder::KindAfterRead(
        traits_.singleReadKind, image->GetImageData()->userDataKind, header_);
    if (!ReadRecord(*image, b, entry, kind)) return SetError(kErrInvalidIndex);
    ImageData& data = *image->GetImageData();
    data.timestamp = entry.timestamp;
    const std::uint32_t error = coder_.DecodeFrame(b, {data.userData, image->UserDataCapacity()},
                                                   *image, decodeOnRead_, false);
    // With this trait the caller gets the frame's metadata even though the picture failed and the
    // error is still returned.
    if (error == kErrSuccess || traits_.metadataOnFailedDecode)
        ReadFrameMetadata(metadata_, b, *image);
    return SetError(error);
}

// Decodes the frames in order into the same image, so that each picture replaces the one before
// and the last one remains. The first failure ends the run, because the later frames build on the
// one that failed.
bool VideoDiskSequencer::DecodeRange(CQuorinImage& image, std::uint32_t first, std::uint32_t last) {
    if (ImageInfo::Differs(*image.GetImageInfo(), coder_.DecodedInfo()) || !rangeDecoderReady_ ||
        image.GetImageData()->plane0 == nullptr) {
        if (!coder_.PrepareImage(image, header_)) return SetError(kErrInvalidIndex);
        coder_.InitializeDecoder(header_);
        rangeDecoderReady_ = true;
    }
    const std::int32_t kind = VideoFrameCoder::KindAfterRead(traits_.gopReadKind, 0, header_);
    for (std::uint32_t a = first; a <= last; ++a) {
        const VideoIndexEntry entry = index_.ReadIndexEntry(a, header_.allocatedFrames);
        if (!ReadRecord(image, a, entry, kind)) return SetError(kErrInvalidIndex);
        ImageData& data = *image.GetImageData();
        const std::uint32_t error = coder_.DecodeFrame(a, {data.userData, image.UserDataCapacity()},
                                                       image, decodeOnRead_, true);
        if (error != kErrSuccess) return SetError(error);
        data.timestamp = entry.timestamp;
    }
    // The frame's own metadata comes with it on this path too.
    ReadFrameMetadata(metadata_, last, image);
    return SetError(kErrSuccess);
}

// Create, WriteFrame and Flush call this while holding the lock, so the mutex must allow the same
// thread to lock it again.
bool VideoDiskSequencer::WriteHeader() {
    std::lock_guard lock(core_.Lock());
    if (!sequence_.IsOpen()) return SetError(kErrNoSequenceOrInvalidImage);
    header_.compression = traits_.compressionCode;
    header_.savedWriteIndex = static_cast<std::int32_t>(writeIndex_);
    // Goes ahead of the header block, so that whatever the copy changes in header_ is written with
    // it.
    if (appendIndex_) index_.AppendIndexCopy(sequence_, header_);
    if (!seqlib::WriteHeaderBlock(sequence_, header_, seqlib::kSequenceHeaderSize))
        return SetError(kErrImageNotWritten);
    return SetError(kErrSuccess);
}

void VideoDiskSequencer::Flush() {
    std::lock_guard lock(core_.Lock());
    // The test keeps a flush of a closed sequencer from setting an error.
    if (sequence_.IsOpen()) WriteHeader();
}

void VideoDiskSequencer::Truncate(std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    if (!sequence_.IsOpen() || frame == 0) return;
    // Past the end there is nothing to cut: the count never grows here.
    const std::uint32_t n = std::min(frame, header_.allocatedFrames);
    if (n == 0) return;
    const VideoIndexEntry entry = index_.ReadIndexEntry(n, header_.allocatedFrames);
    // The cut is moved back to the start of the GOP, since part of a GOP is not kept. Frame 20
    // with offset 4 cuts from 16 on and leaves 15 frames.
    const std::uint32_t start = n > entry.gopOffset ? n - entry.gopOffset : 1;
    const std::optional<std::uint64_t> end =
        index_.SeekToRecord(start, header_.allocatedFrames, store_.FirstRecordOffset());
    // The file is shortened first: if that fails, index, header and counters are still unchanged
    // and agree with it.
    if (!end || !sequence_.SetLength(*end)) return;
    index_.Shorten(start - 1);
    // Moves to the last frame left. After a cut at frame 1 the argument is 0, which SetReadIndex
    // turns into 1.
    if (readIndex_ >= start && readIndex_ != 1) SetReadIndex(start - 1);
    if (writeIndex_ >= start && writeIndex_ != 1) writeIndex_ = start;
    nextEncodedFrame_ = writeIndex_;
    header_.allocatedFrames = start - 1;
    // Otherwise a new frame recorded behind the cut could pass for the successor of a decoded
    // frame that no longer exists.
    coder_.RestartDecoder();
    Flush();
}

void VideoDiskSequencer::SetReadIndex(std::uint32_t index) {
    std::lock_guard lock(core_.Lock());
    readIndex_ = index == 0 ? 1 : std::min(index, header_.allocatedFrames);
}

bool VideoDiskSequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                           std::uint16_t& milliseconds,
                                           std::uint16_t& microseconds) {
    // Cleared first, so that a refused call leaves zeros and not old values. The timestamp comes
    // from the index, without reading or decoding the record.
    seconds = 0;
    milliseconds = microseconds = 0;
    std::lock_guard lock(core_.Lock());
    if (!sequence_.IsOpen() || frame == 0) return SetError(kErrInvalidIndex);
    const std::uint32_t b = std::min(frame, header_.allocatedFrames);
    const VideoIndexEntry entry = index_.ReadIndexEntry(b, header_.allocatedFrames);
    seconds = entry.timestamp.seconds;
    milliseconds = entry.timestamp.milliseconds;
    microseconds = entry.timestamp.microseconds;
    return SetError(kErrSuccess);
}

bool VideoDiskSequencer::AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) {
    std::lock_guard lock(core_.Lock());
    return AttachVideoMetadataFile(sequence_, header_, metadata_, path_, fixedRecordSize, infoSize);
}

bool VideoDiskSequencer::CloseFiles() {
    if (sequence_.IsOpen()) {
        // Done while index_ is still open, because WriteHeader may append a copy of the index to
        // the file.
        if (store_.HeaderChanged()) WriteHeader();
        sequence_.Close();
        metadata_.Close();
    }
    index_.Close();
    store_.ClearHeaderChanged();
    return true;
}

bool VideoDiskSequencer::Close() {
    StopPlayback();
    // The asynchronous encoder delivers what it still holds before the files close; it calls
    // OnEncodedFrame, which takes the lock, so the lock is not held here.
    coder_.StopEncoder();
    std::lock_guard lock(core_.Lock());
    // Must come before the resets below, since it may still write the header with the current
    // count and write index.
    CloseFiles();
    readIndex_ = writeIndex_ = 0;
    header_.SetDefaults();
    // Without the record buffer a late callback stores nothing.
    core_.Record().Release();
    core_.Planes().Release();
    readDecoderReady_ = false;
    coder_.StopDecoder();
    return SetError(kErrSuccess);
}
