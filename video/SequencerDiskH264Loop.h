// The H.264 loop sequencer of compression code 19 on disk: the 1024-byte header, then one GOP
// record per GOP back to back (each of the fixed frame size F when it is set, so that the
// record of the GOP starting at frame k·G + 1 lies at 1024 + k·F and can be written again in
// place), a 24-byte index entry per frame pointing at its GOP's record, per-frame metadata in
// "%s.metadata". A GOP reaches the file once its G frames are buffered; Close drops the frames
// of a GOP that never filled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "seqlib/MetadataFile.h"
#include "video/GopLoopIndex.h"
#include "video/GopLoopSequencer.h"

class CQuorinSequencerDiskH264Loop : public GopLoopSequencer {
  public:
    CQuorinSequencerDiskH264Loop();
    ~CQuorinSequencerDiskH264Loop() override;

    bool Create(std::wstring_view path, std::int32_t gopLength, std::int32_t bitRate,
                bool useIndexFile, std::int32_t gpuType, std::int32_t gpuIndex, bool appendIndex);
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool& readOnly,
              bool appendIndex);

    bool IsOpen() override;
    bool CanRewrite() override { return FixedSize() != 0; }
    bool Close() override;
    void Flush() override;
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) override;

  private:
    bool Ready() const override { return sequence_.IsOpen(); }
    std::uint32_t WriteRefusal() override;
    // The geometry reaches the file at once: a recording killed early still opens.
    void OnFirstFrame() override { WriteHeader(); }
    bool RewriteAllowed() const override { return FixedSize() != 0; }
    bool StoreGop() override;
    bool StoreMetadata(std::uint32_t frame, const MetadataList& metadata) override;
    bool LoadGop(std::uint32_t frame) override;
    std::optional<FrameTimestamp> StoredTimestamp(std::uint32_t frame) override;
    bool TakeUncachedFrame(CQuorinImage& image, std::uint32_t frame) override;
    void AttachMetadata(CQuorinImage& image, std::uint32_t frame) override;
    void CutStorage(std::uint32_t start) override;
    void AfterTruncate() override { Flush(); }

    bool WriteHeader();
    // Where the record of the GOP that begins at `frame` lies: the first record offset for
    // frame 1 or an empty sequence; the stored record's own offset, unless the GOP is the one
    // being buffered; else behind the record before it, and for a GOP past the end behind the
    // last record, never over the header. Empty when the entry it needs is damaged.
    std::optional<std::uint64_t> GetRecordOffset(std::uint32_t frame);
    SequenceIndexEntry Entry(std::uint32_t frame) {
        return index_.ReadIndexEntry(frame, header_.allocatedFrames);
    }
    void CloseFiles();

    platform::File sequence_;
    GopLoopIndex index_;
    YMetadataFile metadata_;
    std::wstring path_;
    bool appendIndex_ = false;
};
