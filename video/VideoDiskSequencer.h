// The video sequencer on disk that the H.264, HEVC and MPEG-4 classes configure with their
// traits row: each image one encoded frame record behind the 1024-byte header, a 32-byte index
// entry per frame (".idx" or ":index", optionally copied behind the records), per-frame
// metadata in "%s.metadata". Frames are encoded on the caller's thread, or by an asynchronous
// (hardware) encoder whose records arrive through OnEncodedFrame; reading decodes, from the
// start of the frame's GOP when the read jumps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pixmorph/VideoEncoderCallback.h"
#include "platform/File.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/Sequencer.h"
#include "video/EncoderRelay.h"
#include "video/VideoFrameCoder.h"
#include "video/VideoIndex.h"
#include "video/VideoRecordCore.h"
#include "video/VideoRecordStore.h"

class VideoDiskSequencer : public YSequencer, public CVideoEncoderCallback {
  public:
    explicit VideoDiskSequencer(const VideoSequencerTraits& traits);
    ~VideoDiskSequencer() override;

    // A class without GPU encoding (MPEG-4) takes no GPU type or index: it ignores them.
    bool Create(std::wstring_view path, std::int32_t gopLength, std::int32_t bitRate,
                bool useIndexFile, std::int32_t gpuType, std::int32_t gpuIndex, bool appendIndex);
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool& readOnly,
              bool appendIndex);

    bool IsOpen() override;
    void SetLoopStart(std::uint32_t frame) override;
    bool IsInMemory() override { return false; }
    std::int32_t GetCompressionType() override { return traits_.compressionCode; }
    bool CanRewrite() override { return false; }
    bool ReadCurrentFrame(CQuorinImage* image) override { return ReadFrame(image, readIndex_); }
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    bool Close() override;
    void Flush() override;
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override { return readIndex_; }
    void SetWriteIndex(std::uint32_t) override {}
    std::uint32_t GetWriteIndex() override;  // the asynchronous encoder's thread may move it
    void SetFrameRate(double rate) override;
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) override;

    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override;

  private:
    bool WriteHeader();
    // Reads record `frame` of `entry` into the image's user data of `kind`. False (62) when
    // the entry does not name a whole record in the file.
    bool ReadRecord(CQuorinImage& image, std::uint32_t frame, const VideoIndexEntry& entry,
                    std::int32_t kind);
    bool DecodeRange(CQuorinImage& image, std::uint32_t first, std::uint32_t last);
    // The frame number the asynchronous encoder's next record is stored as.
    std::uint32_t& NextEncodedFrame();
    bool CloseFiles();

    const VideoSequencerTraits& traits_;
    EncoderRelay<VideoDiskSequencer> relay_{*this};
    VideoRecordCore core_;
    VideoFrameCoder coder_;
    platform::File sequence_;
    VideoIndex index_;
    YMetadataFile metadata_;
    DiskVideoStore store_;
    std::wstring path_;
    bool appendIndex_ = false;
    bool rangeDecoderReady_ = false;
    bool readDecoderReady_ = false;
    std::uint32_t nextEncodedFrame_ = 1;
};
