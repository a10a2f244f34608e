// CQuorinSequencerRAMCompress: a sequence of frames coded without loss (compression codes 2 to
// 7) kept in memory. Every frame is one block of the C heap: the codec's block (first word E,
// cut to F bytes when a fixed frame size F is set and E > F), then the frame's timestamp at
// min(E, F) (at E without F). A block is allocated at the worst case, max(T, F) bytes with
// T = trueImageSize (the codec's bound + 8 rounded up to 8192), and shrunk in place to L + 12
// bytes (L = F when set, else E) when that is smaller. Each frame keeps its metadata items.
//
// The class lock (the base's fileLock_) guards the frames, the codecs and the indices;
// OnFrameWritten runs while it is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "seqlib/Codes.h"
#include "seqlib/Sequencer.h"
#include "seqlib/compressed/LosslessCodecs.h"

class CQuorinSequencerRAMCompress : public YSequencer {
  public:
    CQuorinSequencerRAMCompress() = default;
    ~CQuorinSequencerRAMCompress() override;

    // Closes any sequence and starts an empty one of compression `code`: header defaults, read
    // and write index 1. kErrSuccess.
    bool Create(std::int32_t code);

    bool IsOpen() override;
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return code_; }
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
    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }

  protected:
    // A frame's block of `bytes` from the C heap; null when memory runs out (tests make it so).
    virtual void* AllocateBlock(std::size_t bytes) { return std::malloc(bytes); }

    // The coding; these are the lossless codecs', a subclass codes otherwise.
    // 0 when the sequence takes frames of this layout, else the code that refuses them.
    virtual std::int32_t RefusedLayout(const ImageInfo& info);
    // The coder set up for frames of `info` (`bytes` of pixels): the largest block it can give,
    // 0 when it cannot code them.
    virtual std::uint32_t PrepareCoder(const ImageInfo& info, std::uint64_t bytes);
    // Codes the frame into `out` (`capacity` bytes): the block length E, 0 when it failed.
    virtual std::uint32_t EncodeFrame(const CQuorinImage& image, std::uint8_t* out,
                                      std::size_t capacity);
    // Decodes a block of `length` bytes into `pixels` (`capacity` bytes).
    virtual void DecodeFrame(const std::uint8_t* block, std::uint32_t length, std::uint8_t* pixels,
                             std::size_t capacity);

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
    bool WriteLocked(CQuorinImage& image);
    // The block coded from `image`, shrunk to what it needs; null with the code set.
    Block EncodeBlock(const CQuorinImage& image);

    seqlib::LosslessCodecs codecs_;
    std::vector<FrameRecord> frames_;  // position i holds frame i + 1
    std::int32_t code_ = kCompressionRle;
};
