/*
 * Keeps a compressed sequence in memory, with one heap block per frame in frames_. A block holds
 * the coded record, whose first word is its length, and then the timestamp at the offset
 * PlaceRecord works out. Writing codes into a fresh block that PlaceBlock stamps, shrinks and
 * moves into frames_; reading finds the block, decodes it and picks up the stamp at the same
 * offset. CreateSequence must come before writing, since Close leaves both indices at 0. The
 * number of frames lives both in frames_ and in header_.allocatedFrames, which have to be kept
 * equal.
 */
#include "seqlib/compressed/CompressedMemorySequencer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/compressed/CompressedRecordFile.h"

namespace seqlib {
namespace {

using ClassLock = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t kStampSize = FrameTimestamp::kStoredSize;
// Bytes a block keeps behind its stored length: the timestamp and 4 spare bytes.
constexpr std::size_t kBlockTail = kStampSize + 4;

// The length is read from the block itself, so a frame record does not store it separately; the
// block must have at least 4 readable bytes.
std::uint32_t BlockLength(const std::uint8_t* block) {
    return platform::ByteReader(std::span(block, 4)).U32();
}

}  // namespace

CompressedMemorySequencer::~CompressedMemorySequencer() {
    // Close comes first so that playback has ended before the two images are released.
    Close();
    frontImage_.Release(true);
    backImage_.Release(true);
}

bool CompressedMemorySequencer::CreateSequence() {
    // Qualified to leave out a derived override, and placed before the lock so that StopPlayback
    // runs without this function holding it.
    CompressedMemorySequencer::Close();
    ClassLock lock(fileLock_);
    header_.SetDefaults();
    readIndex_ = 1;
    writeIndex_ = 1;
    return SetError(kErrSuccess);
}

bool CompressedMemorySequencer::Close() {
    StopPlayback();
    ClassLock lock(fileLock_);
    // Dropping the records frees their blocks, so spans handed out by RecordOfFrame end here.
    frames_.clear();
    readIndex_ = 0;
    writeIndex_ = 0;
    header_.SetDefaults();
    return SetError(kErrSuccess);
}

bool CompressedMemorySequencer::IsOpen() {
    ClassLock lock(fileLock_);
    return header_.allocatedFrames != 0;
}

// With 10 frames, frame 25 gives the tenth record; frame 0 or an empty sequence gives null. The
// pointer goes into frames_ and is good only until the vector is resized or replaced, so use it
// under the lock.
CompressedMemorySequencer::FrameRecord* CompressedMemorySequencer::RecordOf(std::uint32_t frame) {
    const std::size_t clamped = std::min<std::size_t>(frame, frames_.size());
    return clamped == 0 ? nullptr : &frames_[clamped - 1];
}

std::uint32_t CompressedMemorySequencer::TimestampOffset(const std::uint8_t* block) const {
    // Recomputed from the length word, while PlaceBlock uses the length it is passed. The two must
    // be equal, or the timestamp is read from another place than it was written to.
    return PlaceRecord(BlockLength(block), FixedFrameSize(), 0).timestampOffset;
}

std::span<const std::uint8_t> CompressedMemorySequencer::RecordOfFrame(std::uint32_t frame) {
    const FrameRecord* record = RecordOf(frame);
    if (record == nullptr || !record->block) return {};
    // The span covers the length word and whatever lies before the timestamp. It does not own the
    // bytes: rewriting or truncating the frame ends it.
    return {record->block.get(), TimestampOffset(record->block.get())};
}

std::uint32_t CompressedMemorySequencer::FixedFrameSize() const {
    // Zero or a negative header value becomes 0, which stands for blocks of their own length.
    return header_.fixedFrameSize > 0 ? static_cast<std::uint32_t>(header_.fixedFrameSize) : 0;
}

// --- Writing ----------------------------------------------------------------------------------

bool CompressedMemorySequencer::WriteFrame(CQuorinImage* image) {
    if (image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    ClassLock lock(fileLock_);
    if (const std::int32_t refused = WriteRefusal(*image); refused != kErrSuccess) {
        return SetError(refused);
    }
    if (!WriteLocked(*image)) return false;
    // The lock is still held during this call; because it is recursive, a callback on the same
    // thread can use the sequencer.
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

std::int32_t CompressedMemorySequencer::WriteRefusal(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (const std::int32_t refused = FormatError(info); refused != kErrSuccess) return refused;
    // There is no test for rewriting as in the disk sequencer: a frame in memory is replaced by
    // swapping its whole block, whatever the new length.
    if (!IsUsable() || image.GetImageData()->plane0 == nullptr || info.imageSize == 0 ||
        image.BufferCapacity() < info.imageSize) {
        return kErrNoSequenceOrInvalidImage;
    }
    return kErrSuccess;
}

bool CompressedMemorySequencer::AcceptGeometry(const ImageInfo& info) {
    if (header_.allocatedFrames == 0) {
        header_.imageInfo = info;
        // The header must have the new geometry before this hook runs. While no frame is stored,
        // the hook runs again for each attempt.
        if (!PrepareFirstFrame(info)) return false;
    }
    return !ImageInfo::Differs(info, header_.imageInfo) || SetError(kErrIncompatibleImageFormat);
}

bool CompressedMemorySequencer::WriteLocked(CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (!AcceptGeometry(info)) return false;
    if (!PrepareCodec(info.imageSize, kErrFeatureUnsupported)) return false;
    // The coded length is unknown until the encoder has run, so the block is allocated up front
    // and PlaceBlock gives back the surplus.
    const std::size_t allocated = BlockAllocation(FixedFrameSize());
    // The smart pointer frees the block on each failing return below until PlaceBlock takes it
    // over.
    Block block(static_cast<std::uint8_t*>(AllocateBlock(allocated)));
    if (!block) return SetError(kErrOutOfMemory);
    const std::uint32_t length = EncodeInto(image, block.get(), allocated);
    return length != 0 && PlaceBlock(std::move(block), length, image);
}

bool CompressedMemorySequencer::StoreRecord(const CQuorinImage& image,
                                            std::span<const std::uint8_t> record) {
    const auto length = static_cast<std::uint32_t>(record.size());
    const std::size_t stored = PlaceRecord(length, FixedFrameSize(), 0).storedLength;
    Block block(static_cast<std::uint8_t*>(AllocateBlock(stored + kBlockTail)));
    if (!block) return SetError(kErrOutOfMemory);
    // The stored length can differ from the record's when frames have a fixed size; the smaller of
    // the two keeps the copy inside both buffers.
    std::memcpy(block.get(), record.data(), std::min(stored, record.size()));
    return PlaceBlock(std::move(block), length, image);
}

bool CompressedMemorySequencer::PlaceBlock(Block block, std::uint32_t length,
                                           const CQuorinImage& image) {
    NoteCompressedSize(logCompressSize_, length, minCompressedSize_, maxCompressedSize_);
    const RecordPlacement placement = PlaceRecord(length, FixedFrameSize(), 0);
    platform::ByteWriter stamp(std::span(block.get() + placement.timestampOffset, kStampSize));
    image.GetImageData()->timestamp.Write(stamp);
    const std::size_t needed = std::size_t{placement.storedLength} + kBlockTail;
    // Shrinking is tried only when the block needs less than a raw frame: 50000 bytes against a
    // trueImageSize of 300000 are worth it, 310000 are not.
    if (needed < header_.trueImageSize) {
        // realloc shrinks in place where the heap allows it; a moved block keeps its bytes.
        if (void* shrunk = std::realloc(block.get(), needed)) {
            // realloc has already disposed of the old address, so the pointer must be given up
            // before reset, which would otherwise free it a second time. If realloc fails, the old
            // block stays valid and is kept at its full size.
            block.release();
            block.reset(static_cast<std::uint8_t*>(shrunk));
        }
    }
    MetadataList items;
    try {
        // Writing past the end fills the gap with empty records: with 3 frames and write index 6,
        // frames 4 and 5 exist without a block and the count becomes 6.
        if (frames_.size() < writeIndex_) frames_.resize(writeIndex_);
    } catch (const std::bad_alloc&) {
        return SetError(kErrOutOfMemory);
    }
    // Copied into a local list before the record is touched, so running out of memory leaves the
    // old block and items of a rewritten frame in place.
    if (!items.Assign(image.GetImageData()->metadata)) return SetError(kErrOutOfMemory);
    FrameRecord& record = frames_[writeIndex_ - 1];
    record.block = std::move(block);  // the frame's old block is freed here
    record.metadata = std::move(items);
    // Taken from the vector and not counted up, so that rewriting a frame leaves the number
    // unchanged.
    header_.allocatedFrames = static_cast<std::uint32_t>(frames_.size());
    ++writeIndex_;
    return true;
}

// --- Reading ----------------------------------------------------------------------------------

bool CompressedMemorySequencer::ReadCurrentFrame(CQuorinImage* image) {
    ClassLock lock(fileLock_);
    return ReadFrame(image, readIndex_);
}

bool CompressedMemorySequencer::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    if (!IsUsable()) return SetError(kErrNoSequenceOrInvalidImage);
    ClassLock lock(fileLock_);
    FrameRecord* record = RecordOf(frame);
    if (record == nullptr || image == nullptr) return SetError(kErrInvalidIndex);
    // The layout a reader gets comes from DecodedLayout and may differ from the header's, which
    // describes the frames as written.
    const ImageInfo info = DecodedLayout(header_.imageInfo);
    // Widened from the first factor on, so that large dimensions do not wrap in 32 bits.
    const std::uint64_t rawSize = std::uint64_t{info.width} * info.height * info.bitDepth / 8;
    if (ImageInfo::Differs(*image->GetImageInfo(), info)) {
        image->Release(true);
        *image->GetImageInfo() = info;
    }
    if (!image->EnsureBuffer(static_cast<std::size_t>(rawSize) + kStampSize)) {
        return SetError(kErrOutOfMemory);
    }
    // PrepareCodec sets the error code itself, here kErrInvalidIndex if it refuses the geometry.
    if (!PrepareCodec(rawSize, kErrInvalidIndex)) return false;
    ImageData& data = *image->GetImageData();
    const std::size_t capacity = image->BufferCapacity();
    data.plane1 = data.plane2 = nullptr;
    const std::uint8_t* block = record->block.get();
    // A frame skipped by a write past the end has no block; it reads as zero pixels and counts as
    // success.
    if (block == nullptr) {
        std::memset(data.plane0, 0, capacity);
        return SetError(kErrSuccess);
    }
    const std::uint32_t length = BlockLength(block);
    const std::uint32_t fixed = FixedFrameSize();
    // The length word can exceed the fixed size: a record of 5000 bytes in a sequence fixed at
    // 4096 was cut when stored. A span of 5000 bytes would reach past the stored data, so the
    // pixels become zero, while timestamp and items are still delivered.
    if (fixed > 0 && length > fixed) {
        std::memset(data.plane0, 0, capacity);
    } else if (const std::int32_t decoded =
                   DecodeBlock(std::span(block, length), data.plane0, capacity);
               decoded != kErrSuccess) {
        return SetError(decoded);
    }
    *image->GetImageInfo() = info;
    platform::ByteReader stamp(std::span(block + TimestampOffset(block), kStampSize));
    data.timestamp = FrameTimestamp::Read(stamp);
    if (!data.metadata.Assign(record->metadata)) return SetError(kErrOutOfMemory);
    return SetError(kErrSuccess);
}

bool CompressedMemorySequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                                  std::uint16_t& milliseconds,
                                                  std::uint16_t& microseconds) {
    // Zeroed before any failure; SortByTimestamp relies on this, as it ignores the result for
    // frames without a block.
    seconds = 0;
    milliseconds = 0;
    microseconds = 0;
    ClassLock lock(fileLock_);
    const FrameRecord* record = RecordOf(frame);
    if (record == nullptr || !record->block) return SetError(kErrInvalidIndex);
    const std::uint8_t* block = record->block.get();
    platform::ByteReader stamp(std::span(block + TimestampOffset(block), kStampSize));
    const FrameTimestamp timestamp = FrameTimestamp::Read(stamp);
    seconds = timestamp.seconds;
    milliseconds = timestamp.milliseconds;
    microseconds = timestamp.microseconds;
    return SetError(kErrSuccess);
}

// --- Truncate and sort ------------------------------------------------------------------------

void CompressedMemorySequencer::Truncate(std::uint32_t frame) {
    if (!IsUsable() || frame == 0) return;
    ClassLock lock(fileLock_);
    // `frame` is the first to go: Truncate(5) on 10 frames keeps 4, moves a read index of 7 to 4
    // and a write index of 11 to 5. A larger value than the frame count removes nothing.
    if (frames_.size() >= frame) frames_.resize(frame - 1);
    if (readIndex_ >= frame && readIndex_ != 1) SetReadIndex(frame - 1);
    if (writeIndex_ >= frame && writeIndex_ != 1) SetWriteIndex(frame);
    header_.allocatedFrames = static_cast<std::uint32_t>(frames_.size());
}

bool CompressedMemorySequencer::SortByTimestamp() {
    ClassLock lock(fileLock_);
    const auto keyOf = [this](std::uint32_t frame) {
        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0;
        std::uint16_t microseconds = 0;
        // The result is not checked: a frame without a block takes part in the sort with a time of
        // zero.
        GetFrameTimestamp(frame, seconds, milliseconds, microseconds);
        return TimestampKey({seconds, milliseconds, microseconds});
    };
    // With no reference frame the reference key is 0: a frame stamped 0 becomes the reference.
    const std::int32_t reference = header_.referenceFrame;
    const double referenceKey = reference != 0 ? keyOf(static_cast<std::uint32_t>(reference)) : 0;
    try {
        std::vector<double> keys;
        keys.reserve(frames_.size());
        for (std::size_t frame = 1; frame <= frames_.size(); ++frame)
            keys.push_back(keyOf(static_cast<std::uint32_t>(frame)));
        std::vector<FrameRecord> sorted;
        // Keys, order and target space are allocated before the first record is moved. The
        // push_back calls then stay within the reserve, so a bad_alloc leaves frames_ complete and
        // in its old order.
        sorted.reserve(frames_.size());
        for (const std::uint32_t frame : TimestampOrder(keys)) {
            sorted.push_back(std::move(frames_[frame - 1]));
            // The reference frame is found again by its key, and the last match wins: with keys 5,
            // 3, 5 and reference frame 1 the order is 3, 5, 5 and the reference becomes frame 3.
            if (keys[frame - 1] == referenceKey) {
                header_.referenceFrame = static_cast<std::int32_t>(sorted.size());
            }
        }
        // Only the records were moved; the blocks stay at their addresses.
        frames_ = std::move(sorted);
    } catch (const std::bad_alloc&) {
        return SetError(kErrOutOfMemory);
    }
    if (SortRestartsLoop()) SetLoopStart(1);
    return SetError(kErrSuccess);
}

// --- Indices and rate -------------------------------------------------------------------------

void CompressedMemorySequencer::SetReadIndex(std::uint32_t index) {
    if (!IsUsable()) return;
    ClassLock lock(fileLock_);
    // An empty sequence keeps index 1: index 0 would make it unusable.
    readIndex_ = std::max(std::min(index, header_.allocatedFrames), 1u);
}

std::uint32_t CompressedMemorySequencer::GetReadIndex() {
    ClassLock lock(fileLock_);
    return readIndex_;
}

void CompressedMemorySequencer::SetWriteIndex(std::uint32_t index) {
    if (!IsUsable()) return;
    ClassLock lock(fileLock_);
    // Index 0 is ignored because it marks a closed sequence. An index past the end is accepted,
    // and PlaceBlock fills the gap with empty records.
    if (index != 0) writeIndex_ = index;
}

std::uint32_t CompressedMemorySequencer::GetWriteIndex() {
    ClassLock lock(fileLock_);
    return writeIndex_;
}

void CompressedMemorySequencer::SetFrameRate(double rate) {
    // The comparison also turns away NaN, so the stored rate is replaced only by a positive one.
    if (rate > 0) header_.frameRate = rate;
}

double CompressedMemorySequencer::GetFrameRate() {
    return header_.frameRate;
}

}  // namespace seqlib
