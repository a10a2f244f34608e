// CompressedMemorySequencer: what the compressed memory sequencers share. Every frame is one
// block of the C heap: the codec's block (first word E, cut to F bytes when a fixed frame size F
// is set and E > F), then the frame's timestamp at min(E, F) (at E without F). A block is
// allocated at the kind's worst case and shrunk in place to L + 12 bytes (L = F when set, else
// E) when that is below trueImageSize. Each frame keeps its metadata items. A sequencer of one
// kind derives from it and adds its codec through the hooks below.
//
// The class lock (the base's fileLock_) guards the frames, the codec and the indices;
// OnFrameWritten runs while it is held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "seqlib/Codes.h"
#include "seqlib/Sequencer.h"

namespace seqlib {

class CompressedMemorySequencer : public YSequencer {
  public:
    CompressedMemorySequencer() = default;
    ~CompressedMemorySequencer() override;

    bool IsOpen() override;
    bool IsInMemory() override { return true; }
    bool CanRewrite() override { return true; }
    bool ReadCurrentFrame(CQuorinImage* image) override;
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    bool Close() override;
    void Flush() override {}
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override;
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;
    void SetFrameRate(double rate) override;
    double GetFrameRate() override;
    // Takes the class lock: a write on another thread may replace the block it reads.
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    bool SortByTimestamp() override;

  protected:
    // Closes any sequence and starts an empty one: header defaults, read and write index 1.
    bool CreateSequence();
    // A frame's block of `bytes` from the C heap; null when memory runs out (tests make it so).
    virtual void* AllocateBlock(std::size_t bytes) { return std::malloc(bytes); }

    // 0 when frames of `info` can be written, else the code WriteFrame fails with.
    virtual std::int32_t FormatError(const ImageInfo& info) const = 0;
    // At the first frame (header_.imageInfo set): trueImageSize and the codec; false with the
    // code set.
    virtual bool PrepareFirstFrame(const ImageInfo& info) = 0;
    // The codec ready for frames of `rawSize` bytes; false with `failureCode` set.
    virtual bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) = 0;
    // Bytes a frame's block is allocated with: max(trueImageSize, F).
    virtual std::size_t BlockAllocation(std::uint32_t fixedFrameSize) const {
        return std::max<std::size_t>(header_.trueImageSize, fixedFrameSize);
    }
    // Codes `image` into `block` (`allocated` bytes) leaving room for the timestamp behind it;
    // the block length E (its first word), or 0 with the code set.
    virtual std::uint32_t EncodeInto(const CQuorinImage& image, std::uint8_t* block,
                                     std::size_t allocated) = 0;
    // Decodes a block into `plane` (`capacity` bytes); 0, or the code the read fails with.
    virtual std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                                     std::size_t capacity) = 0;
    // The layout a block decodes to for frames of `info`: `info` itself unless the codec
    // stores frames converted.
    virtual ImageInfo DecodedLayout(const ImageInfo& info) const { return info; }
    // Whether a sort starts the loop at frame 1 again.
    virtual bool SortRestartsLoop() const { return true; }

    std::uint32_t FixedFrameSize() const;

    // Under the class lock: the code a write of `image` is refused with before any coding (its
    // layout, no sequence, no pixels), 0 when it may go on.
    std::int32_t WriteRefusal(const CQuorinImage& image);
    // Under the class lock: the first frame of a sequence fixes its geometry (and is prepared
    // for); false with the code set, 64 for a later frame of another geometry.
    bool AcceptGeometry(const ImageInfo& info);
    // Under the class lock: codes and stores the frame at the write index; false with the code
    // set.
    bool WriteLocked(CQuorinImage& image);
    // Under the class lock: the record of frame min(frame, count) as its block holds it: its
    // first word E is the record's length, and the span ends at min(E, F), shorter than E for a
    // record cut to the fixed frame size F. Empty for a frame never written.
    std::span<const std::uint8_t> RecordOfFrame(std::uint32_t frame);
    // Under the class lock: stores a copy of `record` (a block whose first word is its length)
    // as the frame at the write index with the image's timestamp and metadata items, and
    // moves the write index on; false with the code set.
    bool StoreRecord(const CQuorinImage& image, std::span<const std::uint8_t> record);

  private:
    struct FreeBlock {
        void operator()(std::uint8_t* block) const { std::free(block); }
    };
    using Block = std::unique_ptr<std::uint8_t, FreeBlock>;
    struct FrameRecord {
        Block block;  // null for a frame that was never written
        MetadataList metadata;
    };

    // Usable: between Create and Close (both indices nonzero).
    bool IsUsable() const { return readIndex_ != 0 && writeIndex_ != 0; }
    // The record of frame min(frame, count); null for frame 0 or without frames.
    FrameRecord* RecordOf(std::uint32_t frame);
    // Where the timestamp of `block` lies: min(E, F) with F set, else E.
    std::uint32_t TimestampOffset(const std::uint8_t* block) const;
    // Puts the image's timestamp behind the block of `length` bytes, shrinks the block to what
    // it needs and makes it the frame at the write index with the image's metadata items.
    bool PlaceBlock(Block block, std::uint32_t length, const CQuorinImage& image);

    std::vector<FrameRecord> frames_;  // position i holds frame i + 1
};

}  // namespace seqlib
