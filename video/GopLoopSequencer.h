// What the H.264 loop sequencers on disk and in memory share: frames are encoded as the H.264
// sequencers encode them, but the G frames of each GOP (G the header's GOP length; GOPs begin
// at frames 1, G + 1, 2G + 1, ...) are collected in a write buffer and stored together as one
// GOP record, of the header's fixed frame size F when it is set. With a fixed size the sequence
// can be recorded over again from a GOP start (loop recording). Reading decodes from a cache
// that holds the frames of one GOP: a frame of the GOP being recorded comes from the write
// buffer, any other from its stored record.
//
// The subclass stores and loads the records (a file with a 24-byte index entry per frame, or a
// block per GOP in memory) through the hooks below; the class's traits row decides the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pixmorph/VideoEncoderCallback.h"
#include "seqlib/Sequencer.h"
#include "video/EncoderRelay.h"
#include "video/GopRecord.h"
#include "video/VideoFrameCoder.h"
#include "video/VideoRecordCore.h"
#include "video/VideoRecordStore.h"

// The largest GOP length a loop sequence takes: a GOP record counts its frames in 16 bits.
inline constexpr std::int32_t kMaxLoopGopLength = 32767;

class GopLoopSequencer : public YSequencer, public CVideoEncoderCallback {
  public:
    explicit GopLoopSequencer(const VideoSequencerTraits& traits);

    bool IsInMemory() override { return core_.Traits().inMemory; }
    std::int32_t GetCompressionType() override { return core_.Traits().compressionCode; }
    bool ReadCurrentFrame(CQuorinImage* image) override { return ReadFrame(image, readIndex_); }
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    // Keeps the GOPs before the one that holds `frame`.
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override;
    // Taken only while the write index is a GOP start, and only for a GOP start: records stay
    // aligned with the frame numbers.
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;
    void SetFrameRate(double rate) override;
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;

    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override;

  protected:
    // --- What the storage of each class does ------------------------------------------------

    // A sequence to read and write is there (the file open, or Create called).
    virtual bool Ready() const = 0;
    // The error a write gives before anything else is looked at; 0 to go on.
    virtual std::uint32_t WriteRefusal() = 0;
    // The first frame fixed the sequence's geometry.
    virtual void OnFirstFrame() {}
    // Whether SetWriteIndex may move the write index at all.
    virtual bool RewriteAllowed() const = 0;
    // Stores the full write buffer as the record of its GOP; false when that failed.
    virtual bool StoreGop() = 0;
    // Keeps frame `frame`'s metadata items.
    virtual bool StoreMetadata(std::uint32_t frame, const MetadataList& metadata) = 0;
    // Loads the stored record of frame `frame`'s GOP into the read cache; the cache stays as it
    // is for a GOP not stored. False when the record cannot be read.
    virtual bool LoadGop(std::uint32_t frame) = 0;
    // The timestamp of a stored frame; empty when none is stored.
    virtual std::optional<FrameTimestamp> StoredTimestamp(std::uint32_t frame) = 0;
    // A frame the cache cannot give: true when the class reads it undecoded (the image then has
    // the frame's timestamp), false for a decoding error.
    virtual bool TakeUncachedFrame(CQuorinImage& image, std::uint32_t frame) = 0;
    virtual void AttachMetadata(CQuorinImage& image, std::uint32_t frame) = 0;
    // Drops the stored GOPs from the one that begins at `start`.
    virtual void CutStorage(std::uint32_t start) = 0;
    virtual void AfterTruncate() {}

    // --- For the subclasses -----------------------------------------------------------------

    // Create and Open: the GOP length and empty buffers of that many frames; false for a GOP
    // length outside 1 .. kMaxLoopGopLength.
    bool StartBuffers(std::int32_t gopLength);
    // Close: the buffers emptied, their items freed, the decoders to be set up again.
    void ReleaseBuffers();
    // Close and the destructors: the encoder drained first, without the lock (its callback
    // takes it), then nothing more reaches the buffers.
    void StopEncoding() { coder_.StopEncoder(); }

    std::uint32_t Gop() const { return gop_; }
    std::int32_t FixedSize() const {
        return header_.fixedFrameSize > 0 ? header_.fixedFrameSize : 0;
    }
    std::uint32_t GopStartOf(std::uint32_t frame) const { return frame - (frame - 1) % gop_; }
    // The user-data kind of the sequence's records: 16 when header flag 0x08 is set, else 8.
    std::int32_t RecordKind() const;
    bool HeaderChanged() const { return headerChanged_; }
    void SetHeaderChanged(bool changed) { headerChanged_ = changed; }
    bool IsGopStart(std::uint32_t frame) const { return frame >= 1 && (frame - 1) % gop_ == 0; }

    // The asynchronous encoder's callback (declared before the coder: it outlives the encoder).
    EncoderRelay<GopLoopSequencer> relay_{*this};
    VideoRecordCore core_;
    VideoFrameCoder coder_;
    GopWriteBuffer writeBuffer_;
    GopReadCache readCache_;

  private:
    // The buffering of one sealed frame record as frame `frame`, shared by both write paths:
    // a fresh GOP unless the frame follows the buffered ones, then the record stored once the
    // GOP is complete, the metadata kept and the count raised. The write index is the caller's.
    bool BufferFrame(std::uint32_t frame, std::span<const std::uint8_t> record,
                     const FrameTimestamp& timestamp, const MetadataList& metadata);
    bool EnsureCached(std::uint32_t frame);
    bool DecodeRange(CQuorinImage& image, std::uint32_t first, std::uint32_t last);
    // The cached frame `frame` into the image (with the sequence's user-data kind when
    // `setKind`) and decoded; false for a decoding error.
    bool DecodeCached(CQuorinImage& image, std::uint32_t frame, bool setKind);
    bool CacheHolds(std::uint32_t frame) const;
    bool BufferHolds(std::uint32_t frame) const;

    // The asynchronous encoder's frames reach BufferFrame through the shared record core.
    class BufferStore : public VideoRecordStore {
      public:
        explicit BufferStore(GopLoopSequencer& owner) : owner_(owner) {}
        bool Store(std::uint32_t frame, std::span<const std::uint8_t> record,
                   const VideoIndexEntry& entry, const MetadataList& metadata) override {
            return owner_.BufferFrame(frame, record, entry.timestamp, metadata);
        }
        std::uint32_t FrameCount() const override { return owner_.header_.allocatedFrames; }

      private:
        GopLoopSequencer& owner_;
    };

    BufferStore bufferStore_{*this};
    std::uint32_t gop_ = 1;
    // The frame count before the GOP now buffered: a GOP that cannot be stored adds no frames.
    std::uint32_t countBeforeGop_ = 0;
    bool headerChanged_ = false;
    bool rangeDecoderReady_ = false;
    bool readDecoderReady_ = false;
};
