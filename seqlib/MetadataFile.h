// The per-frame metadata file "%s.metadata" beside a disk sequence, and the holders that carry
// one frame's items to and from it.
//
// Layout (little-endian): a 256-byte MetadataFileHeader; an optional lead block (one record of
// items that belong to no frame); an optional info area describing the custom (negative) item
// types used; then one record per frame. Records are either all of one fixed size (frame n at
// header + lead + info + n x size, rewritable) or of variable size, appended in the order
// written and found through the index stream "<path>:index" (one i64 file offset per frame,
// 0 = no record). A record is {i32 size = 8 + item bytes, i32 item count, items}, each item
// {i32 type, i32 length, data}. Item texts are not stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/Image.h"

// Stored as the six i32 fields in this order, then the reserved bytes (kept as read).
struct MetadataFileHeader {
    static constexpr std::size_t kStoredSize = 256;

    std::int32_t version = 1;          // a file with another value is not opened
    std::int32_t headerSize = 256;     // where the lead block starts
    std::int32_t frameCount = 0;       // one more than the highest frame index written
    std::int32_t fixedRecordSize = 0;  // 0 = variable-size records with an index stream
    std::int32_t infoSize = 0;         // bytes of the custom-type info area
    std::int32_t leadSize = 0;         // bytes of the lead block
    std::uint8_t reserved[kStoredSize - 24] = {};

    static MetadataFileHeader Read(platform::ByteReader& reader);
    void Write(platform::ByteWriter& writer) const;
};

// The items of one frame, owned, with their serialised size (sum of length + 8).
class CQuorinMetadataUnit {
  public:
    CQuorinMetadataUnit() = default;
    virtual ~CQuorinMetadataUnit();
    CQuorinMetadataUnit(const CQuorinMetadataUnit&) = delete;
    CQuorinMetadataUnit& operator=(const CQuorinMetadataUnit&) = delete;

    void AddItem(std::unique_ptr<YMetadata> item);  // null is ignored
    bool AddCopy(const YMetadata& item);            // false when memory runs out
    std::int32_t Clear();                           // the former item count
    YMetadata* GetItem(std::int32_t index) const;   // null out of range
    std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
    std::int64_t GetTotalSize() const { return totalSize_; }

  private:
    std::vector<std::unique_ptr<YMetadata>> items_;
    std::int64_t totalSize_ = 0;
};

// One frame's items on their way to and from the metadata file. Copies are deep.
class FrameMetadata {
  public:
    FrameMetadata();
    FrameMetadata(const FrameMetadata& other);
    FrameMetadata& operator=(const FrameMetadata& other);
    ~FrameMetadata();

    bool Assign(const FrameMetadata& other);  // clears, then deep-copies the other's items
    void AddItem(std::unique_ptr<YMetadata> item);
    bool AddCopy(const YMetadata& item);
    void Clear();
    YMetadata* GetItem(std::int32_t index) const;
    std::int32_t GetCount() const;
    std::int64_t GetTotalSize() const;

  private:
    std::unique_ptr<CQuorinMetadataUnit> unit_;
};

// The file interface; CQuorinMetadataFileDisk is its implementation. Frame indexes are 0-based.
class CQuorinMetadataFile {
  public:
    virtual ~CQuorinMetadataFile();
    virtual bool Close() = 0;
    virtual bool WriteLeadMetadata(const FrameMetadata& metadata) = 0;
    virtual bool ReadLeadMetadata(FrameMetadata& metadata) = 0;
    virtual std::int32_t GetFixedRecordSize() = 0;
    virtual std::int32_t GetInfoSize() = 0;
    virtual bool WriteFrame(std::int32_t frameIndex, const FrameMetadata& metadata) = 0;
    virtual std::int32_t GetFrameCount() = 0;
    virtual bool ReadFrame(std::int32_t frameIndex, FrameMetadata& metadata) = 0;
    virtual void Flush() = 0;
};

class CQuorinMetadataFileDisk;

// The locked facade that every disk sequencer owns. Every call takes the facade's lock; calls
// without an open file return false (0 for the counts).
class YMetadataFile {
  public:
    YMetadataFile();
    virtual ~YMetadataFile();
    YMetadataFile(const YMetadataFile&) = delete;
    YMetadataFile& operator=(const YMetadataFile&) = delete;

    // A new file (any open one is closed first); fixedRecordSize 0 = variable-size records.
    bool Create(std::wstring_view path, std::int32_t fixedRecordSize, std::int32_t infoSize);
    // An existing file, for writing when possible, else read-only; only read-only when
    // `readOnly` asks for it (then nothing is written to the file or beside it).
    bool Open(std::wstring_view path, bool readOnly = false);
    // True when no file is open; else the result of closing it. A file that this object created
    // and that holds no frame is deleted with its index stream.
    bool Close();
    bool IsOpen() const;
    std::wstring GetFileName() const;

    bool WriteLeadMetadata(const FrameMetadata& metadata);
    bool ReadLeadMetadata(FrameMetadata& metadata);
    bool WriteFrame(std::int32_t frameIndex, const FrameMetadata& metadata);
    bool ReadFrame(std::int32_t frameIndex, FrameMetadata& metadata);
    std::int32_t GetFrameCount() const;
    std::int32_t GetFixedRecordSize() const;
    std::int32_t GetInfoSize() const;
    void Flush();

  private:
    bool CloseLocked();

    std::unique_ptr<CQuorinMetadataFileDisk> disk_;
    mutable std::recursive_mutex lock_;
    std::wstring path_;     // the open file's path; empty when none
    bool created_ = false;  // the open file was made by Create
};
