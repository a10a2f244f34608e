/*
 * Records, reads back, cuts and sorts frames held in heap blocks, under one recursive lock that
 * lets these methods call each other. Create makes the heap and sets both indices to 1, which is
 * how IsCreated tells a created sequence from a closed one. The first WriteFrame fixes format and
 * block size in header_; new slots then take their blocks from the pool when its size matches,
 * else from the heap. Close drops the lists of blocks before the heap that owns them.
 */
#include "seqlib/SequencerRAM.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

using namespace seqlib;

namespace {

// WriteFrame and Preallocate both pass this to TrueImageSizeFor, so one imageSize gives one block
// size and TakeBlock can match pool blocks by size.
constexpr std::uint32_t kBlockGranule = 8192;

using FrameLock = std::lock_guard<std::recursive_mutex>;

}  // namespace

CQuorinSequencerRAM::~CQuorinSequencerRAM() {
    Close();
}

bool CQuorinSequencerRAM::Create() {
    Close();
    FrameLock lock(fileLock_);
    header_.SetDefaults();
    // If the heap cannot be made, the indices are still the 0 that Close left, so the sequence
    // stays closed.
    try {
        heap_ = std::make_unique<platform::PrivateHeap>();
    } catch (const std::bad_alloc&) {
        return SetError(kErrOutOfMemory);
    }
    readIndex_ = 1;
    writeIndex_ = 1;
    return SetError(kErrSuccess);
}

bool CQuorinSequencerRAM::Close() {
    // Playback reads the frames: it ends before they go (and before the lock is taken, which
    // its reads need).
    StopPlayback();
    FrameLock lock(fileLock_);
    frames_.clear();
    pool_.clear();
    poolBlockSize_ = 0;
    readIndex_ = 0;
    writeIndex_ = 0;
    header_.SetDefaults();
    heap_.reset();  // frees every block at once
    return SetError(kErrSuccess);
}

// A created sequence without frames is not open yet; it becomes so with its first frame and stops
// being so after Truncate(1).
bool CQuorinSequencerRAM::IsOpen() {
    FrameLock lock(fileLock_);
    return header_.allocatedFrames > 0;
}

// --- Frames -----------------------------------------------------------------------------------

bool CQuorinSequencerRAM::WriteFrame(CQuorinImage* image) {
    FrameLock lock(fileLock_);
    if (!IsCreated() || image == nullptr || image->GetImageData()->plane0 == nullptr) {
        return SetError(kErrNoSequenceOrInvalidImage);
    }
    const ImageInfo& info = *image->GetImageInfo();
    const ImageData& data = *image->GetImageData();
    // Never read past the image's own buffer.
    if (!HoldsStoredPixels(*image)) return SetError(kErrNoSequenceOrInvalidImage);

    // The first frame decides the format, also after Truncate(1), when allocatedFrames is 0 again.
    // The size must be in header_ before AppendSlots, because TakeBlock allocates by it.
    if (header_.allocatedFrames == 0) {
        const auto trueImageSize = TrueImageSizeFor(info.imageSize, kBlockGranule);
        if (!trueImageSize) return SetError(kErrOutOfMemory);
        header_.imageInfo = info;
        header_.trueImageSize = *trueImageSize;
    }
    if (ImageInfo::Differs(info, header_.imageInfo)) {
        return SetError(kErrIncompatibleImageFormat);
    }
    // With 3 frames, write index 4 adds one slot, write index 2 adds none and overwrites frame 2,
    // and write index 6 adds slots 4 to 6.
    if (!AppendSlots(writeIndex_)) return SetError(kErrOutOfMemory);
    header_.allocatedFrames = static_cast<std::uint32_t>(frames_.size());

    FrameSlot& slot = frames_[writeIndex_ - 1];
    GatherStoredPixels(*image, slot.block);
    WriteFrameTimestamp({slot.block, header_.trueImageSize}, info.imageSize, data.timestamp);
    if (!slot.metadata.Assign(data.metadata)) return SetError(kErrOutOfMemory);
    ++writeIndex_;
    // Called under the frame lock, which playback's reads need: a client that stops playback
    // from OnFrameWritten while it runs waits for a thread that waits for this lock.
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

bool CQuorinSequencerRAM::AppendSlots(std::size_t count) {
    const std::size_t before = frames_.size();
    try {
        while (frames_.size() < count) {
            std::uint8_t* block = TakeBlock();
            if (block == nullptr) throw std::bad_alloc();
            frames_.push_back(FrameSlot{block, {}});
        }
        return true;
    } catch (const std::bad_alloc&) {
        while (frames_.size() > before) {
            GiveBack(frames_.back().block);
            frames_.pop_back();
        }
        return false;
    }
}

// Pool blocks of another size are left alone and the heap serves the frame instead. Without the
// size test a frame could be copied into a block too small for it.
std::uint8_t* CQuorinSequencerRAM::TakeBlock() {
    if (poolBlockSize_ == header_.trueImageSize && !pool_.empty()) {
        std::uint8_t* block = pool_.back();
        pool_.pop_back();
        return block;
    }
    return static_cast<std::uint8_t*>(heap_->Allocate(header_.trueImageSize));
}

void CQuorinSequencerRAM::GiveBack(std::uint8_t* block) {
    // Every frame block has trueImageSize bytes, so it fits a pool of that size.
    if (poolBlockSize_ == header_.trueImageSize) {
        // A pool that cannot grow must not throw out of here, since AppendSlots calls this from
        // its catch handler; the block then goes back to the heap.
        try {
            pool_.push_back(block);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    heap_->Free(block);
}

bool CQuorinSequencerRAM::ReadCurrentFrame(CQuorinImage* image) {
    FrameLock lock(fileLock_);
    return ReadFrame(image, readIndex_);
}

bool CQuorinSequencerRAM::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    FrameLock lock(fileLock_);
    if (!IsCreated()) return SetError(kErrNoSequenceOrInvalidImage);
    const FrameSlot* slot = SlotOf(frame);
    if (image == nullptr || slot == nullptr) return SetError(kErrInvalidIndex);

    if (ImageInfo::Differs(*image->GetImageInfo(), header_.imageInfo)) {
        image->Release(true);
        *image->GetImageInfo() = header_.imageInfo;
    }
    // Also an image of the right geometry whose buffer is missing or too small gets a new one.
    if (!image->EnsureBuffer(RoundUpToSector(header_.trueImageSize))) {
        return SetError(kErrOutOfMemory);
    }
    const std::uint32_t size = header_.imageInfo.imageSize;
    ImageData& data = *image->GetImageData();
    // Only the pixels are copied here; timestamp and metadata follow, so a failed metadata copy
    // leaves the image with the new pixels and timestamp.
    std::memcpy(data.plane0, slot->block, size);
    SetReadPlanes(*image);
    data.timestamp = TimestampOf(slot->block);
    if (!data.metadata.Assign(slot->metadata)) return SetError(kErrOutOfMemory);
    return SetError(kErrSuccess);
}

bool CQuorinSequencerRAM::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                            std::uint16_t& milliseconds,
                                            std::uint16_t& microseconds) {
    seconds = 0;
    milliseconds = 0;
    microseconds = 0;
    FrameLock lock(fileLock_);
    const FrameSlot* slot = SlotOf(frame);
    if (slot == nullptr) return SetError(kErrInvalidIndex);
    const FrameTimestamp timestamp = TimestampOf(slot->block);
    seconds = timestamp.seconds;
    milliseconds = timestamp.milliseconds;
    microseconds = timestamp.microseconds;
    return SetError(kErrSuccess);
}

// The pointer leads into frames_ and holds only while the caller keeps the lock and the vector is
// unchanged. With 5 frames, frame 7 gives index 4.
const CQuorinSequencerRAM::FrameSlot* CQuorinSequencerRAM::SlotOf(std::uint32_t frame) const {
    if (frame == 0 || frames_.empty()) return nullptr;
    return &frames_[std::min<std::size_t>(frame, frames_.size()) - 1];
}

FrameTimestamp CQuorinSequencerRAM::TimestampOf(const std::uint8_t* block) const {
    return ReadFrameTimestamp({block, header_.trueImageSize}, header_.imageInfo.imageSize);
}

// Keeps frames 1 to frame - 1. With 5 frames, read index 5 and write index 6, Truncate(3) frees
// blocks 5, 4 and 3 and leaves read index 2 and write index 3. The blocks go to the heap, not the
// pool.
void CQuorinSequencerRAM::Truncate(std::uint32_t frame) {
    FrameLock lock(fileLock_);
    // Frame 0 must stop here: an unsigned size is always >= 0, so the loop below would run on past
    // an empty vector.
    if (!IsCreated() || frame == 0) return;
    while (frames_.size() >= frame) {
        heap_->Free(frames_.back().block);
        frames_.pop_back();
    }
    if (readIndex_ >= frame && readIndex_ != 1) SetReadIndex(frame - 1);
    if (writeIndex_ >= frame && writeIndex_ != 1) SetWriteIndex(frame);
    header_.allocatedFrames = static_cast<std::uint32_t>(frames_.size());
}

bool CQuorinSequencerRAM::SortByTimestamp() {
    FrameLock lock(fileLock_);
    const std::int32_t reference = header_.referenceFrame;
    // Blocks keep their address while slots move, so the address finds the reference frame again
    // after the sort. A reference outside 1 to count gives null and is left as it is.
    const std::uint8_t* referenceBlock =
        reference >= 1 && static_cast<std::size_t>(reference) <= frames_.size()
            ? frames_[reference - 1].block
            : nullptr;
    try {
        std::vector<std::pair<double, std::size_t>> order;
        order.reserve(frames_.size());
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const FrameTimestamp t = TimestampOf(frames_[i].block);
            // The key is in milliseconds: 2 s, 5 ms, 250 us gives 2005.25. A double still tells
            // single microseconds apart at the largest 32-bit seconds.
            order.emplace_back(t.seconds * 1000.0 + t.milliseconds + t.microseconds / 1000.0, i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<FrameSlot> sorted;
        // Reserved before the first slot is moved, so that growth cannot fail halfway and leave
        // frames_ with emptied slots.
        sorted.reserve(frames_.size());
        for (const auto& [key, index] : order)
            sorted.push_back(std::move(frames_[index]));
        frames_ = std::move(sorted);
    } catch (const std::bad_alloc&) {
        return SetError(kErrOutOfMemory);
    }
    for (std::size_t i = 0; referenceBlock != nullptr && i < frames_.size(); ++i) {
        if (frames_[i].block == referenceBlock) {
            header_.referenceFrame = static_cast<std::int32_t>(i + 1);
        }
    }
    SetLoopStart(1);
    return SetError(kErrSuccess);
}

// --- Indices and rate -------------------------------------------------------------------------

void CQuorinSequencerRAM::SetReadIndex(std::uint32_t index) {
    FrameLock lock(fileLock_);
    if (!IsCreated()) return;
    // An empty sequence keeps index 1: index 0 would mean "not created".
    readIndex_ = std::max(std::min(index, header_.allocatedFrames), 1u);
}

std::uint32_t CQuorinSequencerRAM::GetReadIndex() {
    FrameLock lock(fileLock_);
    return readIndex_;
}

// Has no upper bound, unlike the read index: the next WriteFrame adds the slots up to it. A closed
// sequence keeps index 0, which IsCreated depends on.
void CQuorinSequencerRAM::SetWriteIndex(std::uint32_t index) {
    FrameLock lock(fileLock_);
    if (!IsCreated()) return;
    writeIndex_ = std::max(index, 1u);
    header_.savedWriteIndex = static_cast<std::int32_t>(writeIndex_);
}

std::uint32_t CQuorinSequencerRAM::GetWriteIndex() {
    FrameLock lock(fileLock_);
    return writeIndex_;
}

void CQuorinSequencerRAM::SetFrameRate(double rate) {
    FrameLock lock(fileLock_);
    // Zero, negative and NaN rates fail this test and leave the old rate.
    if (rate > 0.0) header_.frameRate = rate;
}

double CQuorinSequencerRAM::GetFrameRate() {
    FrameLock lock(fileLock_);
    return header_.frameRate;
}

// --- Preallocation ----------------------------------------------------------------------------

bool CQuorinSequencerRAM::Preallocate(std::uint32_t imageSize, std::uint32_t count) {
    FrameLock lock(fileLock_);
    if (!IsCreated()) return SetError(kErrNoSequenceOrInvalidImage);
    const auto blockSize = TrueImageSizeFor(imageSize, kBlockGranule);
    if (!blockSize) return SetError(kErrOutOfMemory);
    // Blocks of one size add up over several calls; another size replaces the whole pool. Recorded
    // frames keep their blocks.
    if (poolBlockSize_ != *blockSize) {
        FreePool();
        poolBlockSize_ = *blockSize;
    }
    // reserve can throw length_error as well as bad_alloc, hence the wider catch.
    try {
        // The slots too, so that recording into the pool allocates nothing at all.
        frames_.reserve(frames_.size() + pool_.size() + count);
    } catch (const std::exception&) {
        return SetError(kErrOutOfMemory);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* block = static_cast<std::uint8_t*>(heap_->Allocate(poolBlockSize_));
        if (block == nullptr) return SetError(kErrOutOfMemory);
        std::memset(block, 0, poolBlockSize_);
        try {
            pool_.push_back(block);
        } catch (const std::bad_alloc&) {
            heap_->Free(block);
            return SetError(kErrOutOfMemory);
        }
    }
    return SetError(kErrSuccess);
}

std::uint32_t CQuorinSequencerRAM::GetPreallocatedCount() {
    FrameLock lock(fileLock_);
    return static_cast<std::uint32_t>(pool_.size());
}

// Leaves poolBlockSize_ to the caller, which must set the new size before it adds blocks.
void CQuorinSequencerRAM::FreePool() {
    for (std::uint8_t* block : pool_)
        heap_->Free(block);
    pool_.clear();
}
