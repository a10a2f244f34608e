// The H.264 sequencer of compression code 8 in memory: it encodes and decodes as the disk
// class does, and keeps each frame as one block holding exactly its record (head, payload,
// timestamp) with the frame's metadata list beside it.
#pragma once

#include <cstdint>

#include "pixmorph/VideoEncoderCallback.h"
#include "seqlib/Sequencer.h"
#include "video/H264FrameCoder.h"
#include "video/VideoRecordCore.h"
#include "video/VideoRecordStore.h"

class CQuorinSequencerRAMH264 : public YSequencer, public CVideoEncoderCallback {
  public:
    CQuorinSequencerRAMH264();
    ~CQuorinSequencerRAMH264() override;

    bool Create(std::int32_t gopLength, std::int32_t bitRate, std::int32_t gpuType,
                std::int32_t gpuIndex);

    bool IsOpen() override;
    std::uint32_t GetFrameCount() override;
    void SetLoopStart(std::uint32_t frame) override;
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return 8; }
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
    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }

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

    VideoRecordCore core_;
    H264FrameCoder coder_;
    MemoryVideoStore store_;
    bool decoderReady_ = false;
    std::int32_t gpuType_ = 1;
    std::int32_t gpuIndex_ = -1;
};
