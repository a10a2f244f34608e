// The metadata file on disk (layout in seqlib/MetadataFile.h). A flush thread writes the header
// once a second while it has changed; Close stops and joins it before the last writes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/File.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/MetadataManager.h"

class CQuorinMetadataFileDisk : public CQuorinMetadataFile {
  public:
    CQuorinMetadataFileDisk();
    ~CQuorinMetadataFileDisk() override;
    CQuorinMetadataFileDisk(const CQuorinMetadataFileDisk&) = delete;
    CQuorinMetadataFileDisk& operator=(const CQuorinMetadataFileDisk&) = delete;

    bool Close() override;
    bool WriteLeadMetadata(const FrameMetadata& metadata) override;
    bool ReadLeadMetadata(FrameMetadata& metadata) override;
    std::int32_t GetFixedRecordSize() override;
    std::int32_t GetInfoSize() override;
    bool WriteFrame(std::int32_t frameIndex, const FrameMetadata& metadata) override;
    std::int32_t GetFrameCount() override;
    bool ReadFrame(std::int32_t frameIndex, FrameMetadata& metadata) override;
    void Flush() override;

    bool Create(std::wstring_view path, std::int32_t fixedRecordSize, std::int32_t infoSize);
    // For writing when possible, else (or when `readOnly` asks for it) read-only; a read-only
    // file is never written, nor is anything created beside it.
    bool Open(std::wstring_view path, bool readOnly = false);

  private:
    struct IndexedRecord {
        std::int32_t frame;
        std::uint64_t offset;
    };

    std::int64_t RecordsStart() const;
    std::uint64_t InfoAreaStart() const;
    bool HeaderFits(std::uint64_t fileSize) const;
    bool WriteFileAt(const void* bytes, std::size_t size, std::uint64_t position);
    bool WriteHeader();
    // The size of the record at `position`: at least 8, at most `maxSize`, and the record
    // inside the file; nothing otherwise.
    std::optional<std::int32_t> WholeRecordSizeAt(std::uint64_t position, std::int64_t maxSize);
    std::size_t PendingEntryCount() const;
    std::optional<std::int64_t> PendingEntry(std::int32_t frameIndex) const;
    bool QueueIndexEntry(std::int32_t frameIndex, std::int64_t offset);
    bool WritePendingEntries();
    bool ReserveInfoArea(const FrameMetadata& metadata);
    std::optional<std::uint64_t> SeekRecord(std::int32_t frameIndex);
    bool ReadRecordAt(std::uint64_t position, std::int64_t maxSize, FrameMetadata& metadata);
    bool Serialise(const FrameMetadata& metadata, std::int64_t recordLength);
    void ReadInfoArea();
    bool WriteInfoArea();
    bool OpenIndexStream();
    bool RebuildIndex();
    std::optional<IndexedRecord> LastIndexed();
    void RecoverRecords();
    void StartFlushThread();
    void StopFlushThread();
    void FlushLoop();

    platform::File file_;
    platform::File indexStream_;
    std::wstring path_;
    std::wstring indexStreamPath_;
    MetadataFileHeader header_;
    bool headerChanged_ = false;
    bool readOnly_ = false;
    bool indexRebuilt_ = false;
    CQuorinMetadataManager catalogue_;
    std::set<std::int32_t> customTypes_;
    std::thread flushThread_;
    platform::Event stopEvent_{platform::Event::Reset::Auto};
    std::recursive_mutex lock_;
    // The info area must be (re)written at Close: reserved, or a new custom type met since.
    bool infoChanged_ = false;
    std::vector<std::uint8_t> record_;  // reused for every record written or read
    std::uint64_t endOfFile_ = 0;       // where the next variable-size record goes
    std::uint64_t indexReserved_ = 0;   // index stream bytes known to have room
    // Entries not in the index stream yet (of a read-only file: never), from frame
    // pendingFirst_ on.
    std::int64_t pendingFirst_ = 0;
    std::vector<std::uint8_t> pendingEntries_;
};
