// The video sequencer in memory that the H.264, HEVC and MPEG-4 classes configure with their
// traits row: it encodes and decodes as the disk classes do, and keeps each frame as one block
// holding exactly its record (head, payload, timestamp) with the frame's metadata list beside
// it.
#pragma once

#include <cstdint>

#include "pixmorph/VideoEncoderCallback.h"
#include "seqlib/Sequencer.h"
#include "video/EncoderRelay.h"
#include "video/VideoFrameCoder.h"
#include "video/VideoRecordCore.h"
#include "video/VideoRecordStore.h"

class VideoMemorySequencer : public YSequencer, public CVideoEncoderCallback {
  public:
    explicit VideoMemorySequencer(const VideoSequencerTraits& traits);
    ~VideoMemorySequencer() override;

    // A class without GPU encoding (MPEG-4) takes no GPU type or index: it ignores them.
    bool Create(std::int32_t gopLength, std::int32_t bitRate, std::int32_t gpuType,
                std::int32_t gpuIndex);

    bool IsOpen() override;
    void SetLoopStart(std::uint32_t frame) override;
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return traits_.compressionCode; }
    bool CanRewrite() override { return false; }
    bool ReadCurrentFrame(CQuorinImage* image) override { return ReadFrame(image, readIndex_); }
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    bool Close() override;
    void Flush() override {}
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override { return readIndex_; }
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;  // the asynchronous encoder's thread moves it
    void SetFrameRate(double rate) override;
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    bool SortByTimestamp() override;
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) override;

    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override;

    // The stored block of frame `frame` (1-based): exactly its record; empty for none.
    std::span<const std::uint8_t> FrameBlock(std::uint32_t frame);

  private:
    bool Created() const { return readIndex_ != 0 && writeIndex_ != 0; }
    // The record of slot `frame`; empty for a slot no frame was stored in (62).
    std::optional<VideoFrameRecordView> RecordOf(std::uint32_t frame) const;
    // Gives the image the record's head and payload as its user data.
    bool TakeRecord(CQuorinImage& image, std::span<const std::uint8_t> block, std::int32_t kind);
    bool DecodeRange(CQuorinImage& image, std::uint32_t first, std::uint32_t last);
    void SyncFrameCount() { header_.allocatedFrames = store_.FrameCount(); }

    const VideoSequencerTraits& traits_;
    EncoderRelay<VideoMemorySequencer> relay_{*this};
    VideoRecordCore core_;
    VideoFrameCoder coder_;
    MemoryVideoStore store_;
    bool decoderReady_ = false;
};
