// The H.264 loop sequencer of compression code 19 in memory: the frames of each GOP packed into
// one block (of the header's fixed frame size F when it is set) per GOP, replaced in place when
// the GOP is recorded again, and each frame's metadata list in a slot of its own. Frames can be
// written at any GOP start, so a loop of fixed length is recorded over and over.
#pragma once

#include <cstdint>
#include <vector>

#include "video/GopLoopSequencer.h"

class CQuorinSequencerRAMH264Loop : public GopLoopSequencer {
  public:
    CQuorinSequencerRAMH264Loop();
    ~CQuorinSequencerRAMH264Loop() override;

    bool Create(std::int32_t gopLength, std::int32_t bitRate, std::int32_t gpuType,
                std::int32_t gpuIndex);

    bool IsOpen() override;
    bool CanRewrite() override { return true; }
    bool Close() override;
    void Flush() override {}
    bool SortByTimestamp() override;
    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }

    // The stored record of GOP k (0-based); empty for a GOP not stored.
    std::span<const std::uint8_t> GopBlock(std::uint32_t k);
    std::uint32_t GopBlockCount();

  private:
    bool Created() const { return readIndex_ != 0 && writeIndex_ != 0; }
    bool Ready() const override { return Created(); }
    std::uint32_t WriteRefusal() override {
        return Created() ? kErrSuccess : kErrNoSequenceOrInvalidImage;
    }
    bool RewriteAllowed() const override { return Created(); }
    bool StoreGop() override;
    bool StoreMetadata(std::uint32_t frame, const MetadataList& metadata) override;
    bool LoadGop(std::uint32_t frame) override;
    std::optional<FrameTimestamp> StoredTimestamp(std::uint32_t frame) override;
    bool TakeUncachedFrame(CQuorinImage&, std::uint32_t) override { return false; }
    void AttachMetadata(CQuorinImage& image, std::uint32_t frame) override;
    void CutStorage(std::uint32_t start) override;
    // The record of frame `frame`'s GOP; null when it is not stored.
    const std::vector<std::uint8_t>* RecordOf(std::uint32_t frame) const;

    std::vector<std::vector<std::uint8_t>> records_;  // empty: a GOP not stored
    std::vector<MetadataList> slots_;                 // frame n in slot n - 1
};
