/*
 * Records frames through an encoder into memory slots and decodes them again on demand. WriteFrame
 * either stores a record at once or leaves it queued, in which case OnEncodedFrame stores it when
 * the encoder delivers it. Both paths share the write index, the slot table and the record buffer
 * under the core's lock, which methods such as Truncate enter again through their helpers, so it
 * must allow re-entry by the same thread. Reading decodes one frame when it follows the last
 * decoded one, and otherwise starts from the frame's key frame. Create must come first, since an
 * index of 0 marks a sequence that is not created.
 */
#include "video/VideoMemorySequencer.h"

#include <algorithm>
#include <mutex>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

VideoMemorySequencer::VideoMemorySequencer(const VideoSequencerTraits& traits)
    : traits_(traits), core_(traits, fileLock_), coder_(traits) {}

VideoMemorySequencer::~VideoMemorySequencer() {
    StopPlayback();
    coder_.StopEncoder();  // its last callbacks still find the frame table
    Close();
}

bool VideoMemorySequencer::Create(std::int32_t gopLength, std::int32_t bitRate,
                                  std::int32_t gpuType, std::int32_t gpuIndex) {
    // Frames a previous recording's asynchronous encoder still holds are delivered first; the
    // encoder's callback takes the lock, so it is not held here.
    coder_.StopEncoder();
    Close();
    std::lock_guard lock(core_.Lock());
    core_.StartRecording(logCompressSize_);  // "LogCompressSize"
    header_.SetDefaults();
    coder_.ResetEncoderState();
    // Close set both indices to 0, which makes Created() false; from here on reads and writes are
    // accepted again.
    readIndex_ = writeIndex_ = 1;
    coder_.BindEncoder(gpuType, gpuIndex, &relay_);
    // These follow SetDefaults, which would otherwise overwrite the caller's values.
    header_.gopLength = gopLength;
    header_.bitRate = bitRate;
    return SetError(kErrSuccess);
}

// A created sequence without a stored frame still counts as not open here, unlike in Created().
bool VideoMemorySequencer::IsOpen() {
    std::lock_guard lock(core_.Lock());
    return store_.FrameCount() != 0;
}

void VideoMemorySequencer::SetLoopStart(std::uint32_t frame) {
    YSequencer::SetLoopStart(traits_.loopStartForcedToOne ? 1 : frame);
}

void VideoMemorySequencer::SetFrameRate(double rate) {
    // Zero, negative and NaN rates all fail this comparison and leave the old rate in place.
    if (rate > 0) header_.frameRate = rate;
}

bool VideoMemorySequencer::WriteFrame(CQuorinImage* image) {
    std::unique_lock lock(core_.Lock());
    if (!Created() || image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    // Only positions inside the stored frames are refused: with 5 frames stored, write index 5
    // fails and 6 passes.
    if (writeIndex_ < store_.FrameCount() + 1) return SetError(kErrRewriteUnsupported);
    bool preEncoded = false;
    if (const std::uint32_t error =
            coder_.AdmitFrame(*image, storeUserData_, true, header_, core_, preEncoded)) {
        return SetError(error);
    }

    const EncodeOutcome outcome = coder_.WriteRecord(*image, preEncoded, header_, core_, store_,
                                                     writeIndex_, kErrOutOfMemory);
    // Queued frames move the write index when their records arrive.
    if (outcome.error != kErrSuccess || outcome.queued) return SetError(outcome.error);
    // Without an error, a record that was not stored still reports success, but the write index
    // stays and no notification goes out, so the next frame takes the same number.
    if (!outcome.stored) return SetError(kErrSuccess);
    SyncFrameCount();
    ++writeIndex_;
    // A memory class tells of a stored frame while it still holds the lock.
    if (!traits_.frameWrittenBeforeUnlock) lock.unlock();
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

// StoreEncodedFrame advances writeIndex_ through its reference, so there is no increment here as
// there is in WriteFrame. The inner block releases the lock before listeners are notified.
void VideoMemorySequencer::OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue,
                                          std::uint16_t gopOffset, const std::uint8_t* data,
                                          std::uint32_t length) {
    const EncodedFrame frame = EncodedFrame::From(keyFlag, keyValue, gopOffset, data, length);
    bool stored = false;
    {
        std::lock_guard lock(core_.Lock());
        stored = core_.StoreEncodedFrame(frame, store_, writeIndex_);
        if (stored) SyncFrameCount();
    }
    if (stored) NotifyFrameWritten();
}

// The span refers to the slot's own bytes and the lock is released on return, so it may be used
// only while the slot keeps its block.
std::span<const std::uint8_t> VideoMemorySequencer::FrameBlock(std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    const MemoryVideoStore::Slot* slot = store_.Frame(frame);
    return slot == nullptr ? std::span<const std::uint8_t>() : slot->record;
}

// Takes no lock itself: its callers hold the core's lock for as long as they use the view, whose
// payload points into the slot.
std::optional<VideoFrameRecordView> VideoMemorySequencer::RecordOf(std::uint32_t frame) const {
    const MemoryVideoStore::Slot* slot = store_.Frame(frame);
    if (slot == nullptr || slot->record.empty()) return std::nullopt;
    return ReadVideoFrameRecord(slot->record);
}

// Copies the whole block, timestamp included: a payload of 100 bytes gives 116 bytes of user data.
// A failed allocation returns false, which the callers turn into the out-of-memory error.
bool VideoMemorySequencer::TakeRecord(CQuorinImage& image, std::span<const std::uint8_t> block,
                                      std::int32_t kind) {
    const std::size_t bytes = block.size();
    std::uint8_t* data = image.AllocateUserData(kind, static_cast<std::int32_t>(bytes));
    if (data == nullptr) return false;
    std::copy(block.begin(), block.end(), data);
    return true;
}

bool VideoMemorySequencer::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    if (!Created()) return SetError(kErrNoSequenceOrInvalidImage);
    // A frame past the end means the last one: asking for 9 of 5 reads 5. The result is 0 for
    // frame 0 and for an empty sequence, and both are refused.
    const std::uint32_t b = std::min(frame, store_.FrameCount());
    if (b == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    const std::optional<VideoFrameRecordView> view = RecordOf(b);
    if (!view) return SetError(kErrInvalidIndex);

    const int last = coder_.LastDecodedFrame();
    // The decoder can carry on only with the frame right after the last one it decoded. Any other
    // request, including the same frame again, restarts it.
    if (last == 0 || b != static_cast<std::uint32_t>(last) + 1) {
        coder_.RestartDecoder();
        if (view->header.gopOffset != 0) {
            // Decoding has to begin at the key frame: frame 17 with GOP offset 5 starts at 12. An
            // offset that reaches back past the first frame starts at 1. A key frame itself has
            // offset 0 and takes the single-frame path below.
            const std::uint32_t start = b > view->header.gopOffset ? b - view->header.gopOffset : 1;
            return DecodeRange(*image, start, b);
        }
    }
    if (ImageInfo::Differs(*image->GetImageInfo(), coder_.DecodedInfo()) ||
        image->GetImageData()->plane0 == nullptr) {
        if (!coder_.PrepareImage(*image, header_)) return SetError(kErrInvalidIndex);
        coder_.InitializeDecoder(header_);
    }
    // RecordOf found this slot under the same lock, so the pointer cannot be null here.
    const MemoryVideoStore::Slot& slot = *store_.Frame(b);
    const std::int32_t kind = VideoFrameCoder::KindAfterRead(
        traits_.singleReadKind, image->GetImageData()->userDataKind, header_);
    if (!TakeRecord(*image, slot.record, kind)) return SetError(kErrOutOfMemory);
    const std::uint32_t error = coder_.DecodeFrame(b, slot.record, *image, decodeOnRead_, false);
    if (error == kErrSuccess) image->GetImageData()->timestamp = view->timestamp;
    // Some classes hand over the metadata even when decoding failed, whereas the timestamp is set
    // only on success.
    if (error == kErrSuccess || traits_.metadataOnFailedDecode)
        image->GetImageData()->metadata.Assign(slot.metadata);
    return SetError(error);
}

bool VideoMemorySequencer::DecodeRange(CQuorinImage& image, std::uint32_t first,
                                       std::uint32_t last) {
    if (ImageInfo::Differs(*image.GetImageInfo(), coder_.DecodedInfo()) ||
        image.GetImageData()->plane0 == nullptr) {
        if (!coder_.PrepareImage(image, header_)) return SetError(kErrInvalidIndex);
    }
    if (!decoderReady_) {
        coder_.InitializeDecoder(header_);
        decoderReady_ = true;
    }
    const std::int32_t kind = VideoFrameCoder::KindAfterRead(traits_.gopReadKind, 0, header_);
    // Every frame of the range goes through the same image, which ends up holding the last one.
    // The first failure ends the run, since later frames of a GOP build on the earlier ones.
    for (std::uint32_t a = first; a <= last; ++a) {
        const std::optional<VideoFrameRecordView> view = RecordOf(a);
        if (!view) return SetError(kErrInvalidIndex);
        const std::span<const std::uint8_t> block = store_.Frame(a)->record;
        if (!TakeRecord(image, block, kind)) return SetError(kErrOutOfMemory);
        const std::uint32_t error = coder_.DecodeFrame(a, block, image, decodeOnRead_, true);
        if (error != kErrSuccess) return SetError(error);
        image.GetImageData()->timestamp = view->timestamp;
    }
    return SetError(kErrSuccess);
}

// Cuts back to a GOP boundary, so frames before `frame` can go too. With frame 17 at GOP offset 5,
// start is 12 and 11 frames remain; a read index of 14 becomes 11 and a write index of 18 becomes
// 12.
void VideoMemorySequencer::Truncate(std::uint32_t frame) {
    std::lock_guard lock(core_.Lock());
    if (!Created() || frame == 0) return;
    // Past the end there is nothing to cut: the count never grows here.
    const std::uint32_t n = std::min(frame, store_.FrameCount());
    if (n == 0) return;
    const std::optional<VideoFrameRecordView> view = RecordOf(n);
    const std::uint32_t gop = view ? view->header.gopOffset : 0;
    const std::uint32_t start = n > gop ? n - gop : 1;
    store_.Shorten(start - 1);
    // Shorten has to run first, because SetReadIndex limits the index to the current count. When
    // everything is cut this passes 0, which SetReadIndex turns into 1, so the sequence stays
    // created.
    if (readIndex_ >= start && readIndex_ != 1) SetReadIndex(start - 1);
    if (writeIndex_ >= start && writeIndex_ != 1) SetWriteIndex(start);
    SyncFrameCount();
    // The decoder's last frame may be among those cut, so the next read must not continue from it.
    coder_.RestartDecoder();
}

void VideoMemorySequencer::SetReadIndex(std::uint32_t index) {
    std::lock_guard lock(core_.Lock());
    if (!Created()) return;
    readIndex_ = index == 0 ? 1 : std::min(index, store_.FrameCount());
}

void VideoMemorySequencer::SetWriteIndex(std::uint32_t index) {
    std::lock_guard lock(core_.Lock());
    // 0 is ignored because it would mark the sequence as not created. There is no upper limit
    // here.
    if (Created() && index != 0) writeIndex_ = index;
}

bool VideoMemorySequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                             std::uint16_t& milliseconds,
                                             std::uint16_t& microseconds) {
    // Cleared before any test, so a failed call leaves zeros in the caller's variables. A frame
    // past the end gives the last frame's time.
    seconds = 0;
    milliseconds = microseconds = 0;
    std::lock_guard lock(core_.Lock());
    const std::optional<VideoFrameRecordView> view =
        frame == 0 ? std::nullopt : RecordOf(std::min(frame, store_.FrameCount()));
    if (!view) return SetError(kErrInvalidIndex);
    seconds = view->timestamp.seconds;
    milliseconds = view->timestamp.milliseconds;
    microseconds = view->timestamp.microseconds;
    return SetError(kErrSuccess);
}

std::uint32_t VideoMemorySequencer::GetWriteIndex() {
    std::lock_guard lock(core_.Lock());
    return writeIndex_;
}

bool VideoMemorySequencer::SortByTimestamp() {
    return traits_.sortsByTimestamp ? YSequencer::SortByTimestamp()
                                    : SetError(kErrFunctionUnsupported);
}

bool VideoMemorySequencer::AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) {
    // Metadata stays in the frame slots: no file is made.
    if (traits_.metadataAttach == MetadataAttach::TrueWithoutFile) return true;
    return YSequencer::AttachMetadataFile(fixedRecordSize, infoSize);
}

bool VideoMemorySequencer::Close() {
    StopPlayback();
    std::lock_guard lock(core_.Lock());
    store_.Clear();
    SyncFrameCount();
    // Zero indices make Created() false, which turns away reads, writes and index changes until
    // Create runs again.
    readIndex_ = writeIndex_ = 0;
    header_.SetDefaults();
    // Without the record buffer a late encoder callback stores nothing.
    core_.Record().Release();
    core_.Planes().Release();
    decoderReady_ = false;
    return SetError(kErrSuccess);
}
