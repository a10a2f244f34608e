// CQuorinSequencerRAM: a raw sequence (compression 0) kept in memory. Every frame is one block
// of the sequence's private heap, laid out like a raw frame of a sequence file: the pixels, the
// FrameTimestamp right behind them, padding up to trueImageSize; beside each block the frame
// keeps a copy of its metadata items. Blocks can be preallocated, so that recording a frame is a
// copy into memory that is already there, and closing frees everything at once with the heap.
//
// One lock (the base's fileLock_, the frame lock) guards the frames, the pool, the heap and the
// indices; OnFrameWritten runs while it is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/PrivateHeap.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequencer.h"

class CQuorinSequencerRAM : public YSequencer {
  public:
    CQuorinSequencerRAM() = default;
    ~CQuorinSequencerRAM() override;

    // Closes any sequence and starts an empty one: header defaults, read and write index 1, a
    // new heap. kErrSuccess (kErrOutOfMemory when memory runs out).
    bool Create();

    bool IsOpen() override;
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return kCompressionRaw; }
    bool CanRewrite() override { return true; }
    bool ReadCurrentFrame(CQuorinImage* image) override;
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    // Stops playback, frees every block with the heap and returns to the closed state.
    // kErrSuccess.
    bool Close() override;
    void Flush() override {}
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override;
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;
    void SetFrameRate(double rate) override;
    double GetFrameRate() override;
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    // Reorders the frames by timestamp (equal timestamps keep their order); no pixel moves.
    bool SortByTimestamp() override;
    // The frames keep their items themselves: nothing to attach.
    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }
    // Adds `count` zero-filled blocks for frames of `imageSize` bytes to the pool.
    bool Preallocate(std::uint32_t imageSize, std::uint32_t count) override;
    std::uint32_t GetPreallocatedCount() override;

  protected:
    // The heap of the created sequence, null when closed (tests limit its memory).
    platform::PrivateHeap* Heap() { return heap_.get(); }

  private:
    struct FrameSlot {
        std::uint8_t* block = nullptr;
        MetadataList metadata;
    };

    // Created: both indices nonzero (Create makes it so, Close undoes it). Under the lock.
    bool IsCreated() const { return readIndex_ != 0 && writeIndex_ != 0; }
    // Appends slots until there are `count`; on failure the slots appended here are given back.
    bool AppendSlots(std::size_t count);
    // Takes the frame's block from the pool when the pool holds blocks of this size.
    std::uint8_t* TakeBlock();
    void GiveBack(std::uint8_t* block);
    void FreePool();
    // The slot of frame min(frame, count); null for frame 0 or without frames.
    const FrameSlot* SlotOf(std::uint32_t frame) const;
    FrameTimestamp TimestampOf(const std::uint8_t* block) const;

    std::unique_ptr<platform::PrivateHeap> heap_;
    std::vector<FrameSlot> frames_;    // slot N - 1 holds frame N
    std::vector<std::uint8_t*> pool_;  // preallocated blocks not yet used, taken from the end
    std::size_t poolBlockSize_ = 0;    // bytes of every pool block (0 = no pool)
};
