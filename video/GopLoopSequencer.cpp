#include "video/GopLoopSequencer.h"

#include <algorithm>
#include <mutex>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace {

bool InRange(std::uint32_t frame, std::int32_t first, std::int32_t next) {
    return std::int64_t{first} <= std::int64_t{frame} && std::int64_t{frame} < std::int64_t{next};
}

}  // namespace

GopLoopSequencer::GopLoopSequencer(const VideoSequencerTraits& traits)
    : core_(traits, fileLock_), coder_(traits) {}

bool GopLoopSequencer::StartBuffers(std::int32_t gopLength) {
    if (gopLength < 1 || gopLength > kMaxLoopGopLength) return false;
    gop_ = static_cast<std::uint32_t>(gopLength);
    ReleaseBuffers();
    writeBuffer_.Allocate(gopLength);
    readCache_.Allocate(gopLength);
    countBeforeGop_ = 0;
    headerChanged_ = false;
    return true;
}

void GopLoopSequencer::ReleaseBuffers() {
    writeBuffer_ = GopWriteBuffer();
    readCache_ = GopReadCache();
    rangeDecoderReady_ = readDecoderReady_ = false;
}

std::int32_t GopLoopSequencer::RecordKind() const {
    return VideoFrameCoder::KindAfterRead(ReadKind::PreEncodedOrH264, 0, header_);
}

bool GopLoopSequencer::CacheHolds(std::uint32_t frame) const {
    // A damaged record may claim more frames than the cache has room for: those it lacks.
    const std::int32_t first = readCache_.GetFirstIndex();
    return InRange(frame, first,
                   first + std::min(readCache_.GetNextIndex() - first, readCache_.Capacity()));
}

bool GopLoopSequencer::BufferHolds(std::uint32_t frame) const {
    return InRange(frame, writeBuffer_.GetFirstIndex(), writeBuffer_.GetNextIndex());
}

std::uint32_t GopLoopSequencer::GetReadIndex() {
    std::lock_guard lock(core_.Lock());
    return readIndex_;
}

std::uint32_t GopLoopSequencer::GetWriteIndex() {
    std::lock_guard lock(core_.Lock());
    return writeIndex_;
}

void GopLoopSequencer::SetFrameRate(double rate) {
    if (rate > 0) header_.frameRate = rate;
}

bool GopLoopSequencer::WriteFrame(CQuorinImage* image) {
    std::unique_lock lock(core_.Lock());
    if (const std::uint32_t refusal = WriteRefusal()) return SetError(refusal);
    if (image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    bool preEncoded = false;
    const bool first = !coder_.FirstFrameTaken();
    if (const std::uint32_t error = coder_.AdmitFrame(
            *image, storeUserData_, Ready() && writeIndex_ >= 1, header_, core_, preEncoded)) {
        return SetError(error);
    }
    if (first) OnFirstFrame();

    // A queued frame's write index moves when the encoder delivers it.
    const bool latches = core_.Traits().latchesWriteError;
    const std::uint32_t storeError = latches ? kErrImageNotWritten : kErrOutOfMemory;
    const EncodeOutcome outcome = coder_.WriteRecord(*image, preEncoded, header_, core_,
                                                     bufferStore_, writeIndex_, storeError);
    if (latches && outcome.error == storeError) core_.LatchWriteError();
    if (outcome.error != kErrSuccess || !outcome.stored) return SetError(outcome.error);
    ++writeIndex_;
    if (!core_.Traits().frameWrittenBeforeUnlock) lock.unlock();
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

void GopLoopSequencer::OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue,
                                      std::uint16_t gopOffset, const std::uint8_t* data,
                                      std::uint32_t length) {
    const EncodedFrame frame = EncodedFrame::From(keyFlag, keyValue, gopOffset, data, length);
    // The core takes the lock around the write index it moves.
    if (core_.StoreEncodedFrame(frame, bufferStore_, writeIndex_)) NotifyFrameWritten();
}

bool GopLoopSequencer::BufferFrame(std::uint32_t frame, std::span<const std::uint8_t> record,
                                   const FrameTimestamp& timestamp, const MetadataList& metadata) {
    // A frame that does not follow the buffered ones, or finds the buffer full (the write index
    // moved back into the GOP just completed), starts its GOP afresh.
    if (!InRange(frame, writeBuffer_.GetNextIndex(), writeBuffer_.GetNextIndex() + 1) ||
        writeBuffer_.IsFull()) {
        writeBuffer_.Reset(static_cast<std::int32_t>(frame));
    }
    if (writeBuffer_.Count() == 0) countBeforeGop_ = header_.allocatedFrames;
    if (!writeBuffer_.Append(record, timestamp)) return false;
    if (writeBuffer_.IsFull() && !StoreGop()) {
        header_.allocatedFrames = countBeforeGop_;
        return false;
    }
    if (!StoreMetadata(frame, metadata)) return false;
    header_.allocatedFrames = std::max(header_.allocatedFrames, frame);
    headerChanged_ = true;
    // A GOP recorded over again: what the cache and the decoder hold of it is gone.
    if (CacheHolds(frame + 1)) {
        readCache_.Clear();
        coder_.RestartDecoder();
    }
    return true;
}

bool GopLoopSequencer::EnsureCached(std::uint32_t frame) {
    if (readCache_.GetNextIndex() - readCache_.GetFirstIndex() < readCache_.Capacity())
        readCache_.Clear();
    if (CacheHolds(frame)) return true;
    if (BufferHolds(frame)) {
        readCache_.CopyFrom(writeBuffer_);
        return true;
    }
    return LoadGop(frame);
}

bool GopLoopSequencer::DecodeCached(CQuorinImage& image, std::uint32_t frame, bool setKind) {
    if (!readCache_.GetFrame(static_cast<std::int32_t>(frame), image))
        return TakeUncachedFrame(image, frame);
    if (setKind) image.GetImageData()->userDataKind = RecordKind();
    const ImageData& data = *image.GetImageData();
    return coder_.DecodeFrame(frame, {data.userData, image.UserDataCapacity()}, image,
                              decodeOnRead_, false) == kErrSuccess;
}

bool GopLoopSequencer::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    if (core_.Traits().inMemory && !Ready()) return SetError(kErrNoSequenceOrInvalidImage);
    std::uint32_t c = std::min(frame, header_.allocatedFrames);
    if (!Ready() || c == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    // A frame of the GOP being recorded that the buffer does not hold yet goes to the last
    // frame of that GOP. Buffered frames come from the buffer, and the GOP after a full buffer
    // is a stored one, read as it is.
    if (c != 1 && !CacheHolds(c) && !BufferHolds(c) && BufferHolds(c - 1) &&
        std::int64_t{GopStartOf(c)} == writeBuffer_.GetFirstIndex()) {
        c = GopStartOf(c) + gop_ - 1;
    }
    if (!EnsureCached(c)) return SetError(core_.Traits().decodeErrorCode);

    // A run decodes from the cached GOP's first frame; a frame the cache lacks is taken alone.
    const std::uint32_t first =
        CacheHolds(c) ? static_cast<std::uint32_t>(readCache_.GetFirstIndex()) : c;
    const int last = coder_.LastDecodedFrame();
    if (last == 0 || c != static_cast<std::uint32_t>(last) + 1) {
        coder_.RestartDecoder();
        if (c != first) {
            // A failed run leaves no user data (kind 0): the block is freed, not orphaned.
            if (!DecodeRange(*image, first, c)) {
                image->FreeUserData();
                return false;
            }
            image->GetImageData()->userDataKind = RecordKind();
            return SetError(kErrSuccess);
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
    const bool setKind = core_.Traits().singleReadKind == ReadKind::PreEncodedOrH264;
    const bool ok = DecodeCached(*image, c, setKind);
    AttachMetadata(*image, c);
    return ok ? SetError(kErrSuccess) : SetError(core_.Traits().decodeErrorCode);
}

bool GopLoopSequencer::DecodeRange(CQuorinImage& image, std::uint32_t first, std::uint32_t last) {
    if (ImageInfo::Differs(*image.GetImageInfo(), coder_.DecodedInfo()) ||
        image.GetImageData()->plane0 == nullptr) {
        if (!coder_.PrepareImage(image, header_)) return SetError(kErrInvalidIndex);
    }
    if (!rangeDecoderReady_) {
        coder_.InitializeDecoder(header_);
        rangeDecoderReady_ = true;
    }
    for (std::uint32_t a = first; a <= last; ++a) {
        if (!DecodeCached(image, a, true)) return SetError(core_.Traits().decodeErrorCode);
    }
    // The frame's own metadata comes with it from a metadata file too.
    if (!core_.Traits().inMemory) AttachMetadata(image, last);
    return true;
}

bool GopLoopSequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                         std::uint16_t& milliseconds, std::uint16_t& microseconds) {
    seconds = 0;
    milliseconds = microseconds = 0;
    std::lock_guard lock(core_.Lock());
    if (!Ready() || frame == 0 || (core_.Traits().inMemory && header_.allocatedFrames == 0))
        return SetError(kErrInvalidIndex);
    const std::uint32_t c = std::min(frame, header_.allocatedFrames);
    std::uint32_t size = 0;
    FrameTimestamp timestamp;
    if (!writeBuffer_.GetFrameInfo(static_cast<std::int32_t>(c), size, timestamp))
        timestamp = StoredTimestamp(c).value_or(FrameTimestamp{});
    seconds = timestamp.seconds;
    milliseconds = timestamp.milliseconds;
    microseconds = timestamp.microseconds;
    return SetError(kErrSuccess);
}

void GopLoopSequencer::Truncate(std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    if (!Ready() || frame == 0) return;
    // On disk a frame past the end counts as the last one.
    const std::uint32_t n =
        core_.Traits().inMemory ? frame : std::min(frame, header_.allocatedFrames);
    if (n == 0) return;
    const std::uint32_t start = GopStartOf(n);
    CutStorage(start);
    if (readIndex_ >= start && readIndex_ != 1) SetReadIndex(start - 1);
    if (writeIndex_ >= start && writeIndex_ != 1) {
        writeBuffer_.Reset(static_cast<std::int32_t>(start));
        writeIndex_ = start;
    }
    header_.allocatedFrames = std::min(header_.allocatedFrames, start - 1);
    coder_.RestartDecoder();
    AfterTruncate();
}

void GopLoopSequencer::SetReadIndex(std::uint32_t index) {
    std::lock_guard lock(core_.Lock());
    if (core_.Traits().inMemory && !Ready()) return;
    readIndex_ = index == 0 ? 1 : std::min(index, header_.allocatedFrames);
    // On disk the cache is filled for the frame at once.
    if (!core_.Traits().inMemory) EnsureCached(readIndex_);
}

void GopLoopSequencer::SetWriteIndex(std::uint32_t index) {
    std::lock_guard lock(core_.Lock());
    if (!RewriteAllowed() || !IsGopStart(index) || !IsGopStart(writeIndex_)) return;
    writeIndex_ = index;
}
