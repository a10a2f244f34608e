#include "seqlib/MetadataFileDisk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>

#include "platform/AlignedBuffer.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FileUtilities.h"
#include "seqlib/detail/MetadataRecord.h"

using namespace seqlib;

namespace {

using namespace seqlib::detail;
using platform::FileAccess;
using platform::FileCreation;

constexpr std::int32_t kVersion = 1;
constexpr std::int32_t kHeaderSize = static_cast<std::int32_t>(MetadataFileHeader::kStoredSize);
constexpr std::uint64_t kIndexEntrySize = 8;  // i64 record offset
constexpr std::uint64_t kRecordSizeWord = 4;  // i32 at the start of every record
constexpr std::size_t kIndexBatch = 8192;     // index entries written at once
// Frame indexes are i32 and the frame count counts one past the highest.
constexpr std::int32_t kMaxFrames = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxRecordSize = std::numeric_limits<std::int32_t>::max();
constexpr auto kFlushPeriod = std::chrono::milliseconds(1000);

}  // namespace

CQuorinMetadataFileDisk::CQuorinMetadataFileDisk() = default;

CQuorinMetadataFileDisk::~CQuorinMetadataFileDisk() {
    Close();
}

std::int64_t CQuorinMetadataFileDisk::RecordsStart() const {
    return std::int64_t{header_.headerSize} + header_.leadSize + header_.infoSize;
}

std::uint64_t CQuorinMetadataFileDisk::InfoAreaStart() const {
    return std::uint64_t(header_.headerSize) + std::uint64_t(header_.leadSize);
}

// The header's sizes describe areas that lie inside a file of `fileSize` bytes.
bool CQuorinMetadataFileDisk::HeaderFits(std::uint64_t fileSize) const {
    return header_.version == kVersion && header_.headerSize >= kHeaderSize &&
           header_.frameCount >= 0 && header_.fixedRecordSize >= 0 && header_.infoSize >= 0 &&
           header_.leadSize >= 0 && static_cast<std::uint64_t>(RecordsStart()) <= fileSize;
}

bool CQuorinMetadataFileDisk::WriteFileAt(const void* bytes, std::size_t size,
                                          std::uint64_t position) {
    if (!file_.WriteExactAt(bytes, size, position)) return false;
    endOfFile_ = std::max(endOfFile_, position + size);
    return true;
}

bool CQuorinMetadataFileDisk::WriteHeader() {
    std::lock_guard guard(lock_);
    std::array<std::uint8_t, MetadataFileHeader::kStoredSize> bytes{};
    platform::ByteWriter writer(bytes);
    header_.Write(writer);
    return WriteFileAt(bytes.data(), bytes.size(), 0);
}

std::optional<std::int32_t> CQuorinMetadataFileDisk::WholeRecordSizeAt(std::uint64_t position,
                                                                       std::int64_t maxSize) {
    const auto word = position + kRecordSizeWord <= endOfFile_
                          ? file_.ReadArrayAt<kRecordSizeWord>(position)
                          : std::nullopt;
    if (!word) return std::nullopt;
    const std::int32_t size = platform::ByteReader(*word).I32();
    if (size < kRecordHeadSize || size > maxSize ||
        position + static_cast<std::uint64_t>(size) > endOfFile_) {
        return std::nullopt;
    }
    return size;
}

// Index entries of consecutive frames are collected and written together; a gap, a full batch,
// Flush and Close write them out, and lookups find them here meanwhile. The stream's room for
// an entry is reserved before the entry is taken, so that writing it later cannot fail for
// want of space: a full disk fails the frame whose entry it is. A read-only file keeps its
// entries here (one run of frames) and writes none.
bool CQuorinMetadataFileDisk::QueueIndexEntry(std::int32_t frameIndex, std::int64_t offset) {
    const bool gap = !pendingEntries_.empty() &&
                     frameIndex != pendingFirst_ + static_cast<std::int64_t>(PendingEntryCount());
    if (readOnly_) {
        if (gap) return false;
    } else {
        if (gap && !WritePendingEntries()) return false;
        const std::uint64_t end = (static_cast<std::uint64_t>(frameIndex) + 1) * kIndexEntrySize;
        if (end > indexReserved_) {
            const std::uint64_t room =
                platform::RoundUpToAlignment(end, kIndexBatch * kIndexEntrySize);
            const int error = indexStream_.Preallocate(room) ? 0 : indexStream_.LastError();
            if (error == ENOSPC || error == EDQUOT) return false;
            indexReserved_ = room;
        }
    }
    if (pendingEntries_.empty()) pendingFirst_ = frameIndex;
    const std::size_t at = pendingEntries_.size();
    pendingEntries_.resize(at + kIndexEntrySize);
    platform::ByteWriter{std::span(pendingEntries_).subspan(at)}.I64(offset);
    return readOnly_ || PendingEntryCount() < kIndexBatch || WritePendingEntries();
}

// The entry of `frameIndex` among those not written to the stream.
std::optional<std::int64_t> CQuorinMetadataFileDisk::PendingEntry(std::int32_t frameIndex) const {
    if (frameIndex < pendingFirst_) return std::nullopt;
    const auto n = static_cast<std::size_t>(frameIndex - pendingFirst_);
    if (n >= PendingEntryCount()) return std::nullopt;
    return platform::ByteReader(std::span(pendingEntries_).subspan(n * kIndexEntrySize)).I64();
}

std::size_t CQuorinMetadataFileDisk::PendingEntryCount() const {
    return pendingEntries_.size() / kIndexEntrySize;
}

bool CQuorinMetadataFileDisk::WritePendingEntries() {
    if (pendingEntries_.empty()) return true;
    const bool written =
        indexStream_.WriteExactAt(pendingEntries_.data(), pendingEntries_.size(),
                                  static_cast<std::uint64_t>(pendingFirst_) * kIndexEntrySize);
    // Entries that did not reach the stream are tried again by the next write-out.
    if (written) pendingEntries_.clear();
    return written;
}

bool CQuorinMetadataFileDisk::Create(std::wstring_view path, std::int32_t fixedRecordSize,
                                     std::int32_t infoSize) {
    Close();
    if (path.empty() || fixedRecordSize < 0 || infoSize < 0) return false;
    CreatePathDirectories(path);
    if (!file_.Open(path, FileAccess::ReadWrite, FileCreation::CreateAlways)) return false;
    if (fixedRecordSize == 0) {
        indexStreamPath_ = platform::IndexStreamPath(path);
        if (!indexStream_.Open(indexStreamPath_, FileAccess::ReadWrite,
                               FileCreation::CreateAlways)) {
            LogText(L"Could not create metadata index file");
            file_.Close();
            indexStreamPath_.clear();
            return false;
        }
    }
    headerChanged_ = true;
    readOnly_ = false;
    path_ = path;
    header_.infoSize = infoSize;
    header_.fixedRecordSize = fixedRecordSize;
    Flush();
    StartFlushThread();
    return true;
}

bool CQuorinMetadataFileDisk::Open(std::wstring_view path, bool readOnly) {
    Close();
    if (path.empty()) return false;
    if (readOnly || !file_.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting)) {
        if (!readOnly) LogText(L"Trying to open as read-only");
        if (!file_.Open(path, FileAccess::Read, FileCreation::OpenExisting)) return false;
        readOnly_ = true;
    }
    const std::uint64_t fileSize = file_.Size().value_or(0);
    endOfFile_ = fileSize;
    {
        std::lock_guard guard(lock_);
        const auto stored = file_.ReadArrayAt<MetadataFileHeader::kStoredSize>(0);
        if (stored) {
            platform::ByteReader reader(*stored);
            header_ = MetadataFileHeader::Read(reader);
        }
        if (!stored || !HeaderFits(fileSize)) {
            Close();
            return false;
        }
        headerChanged_ = false;
        ReadInfoArea();
    }
    path_ = path;
    if (header_.fixedRecordSize > 0) {
        const std::uint64_t records =
            (fileSize - static_cast<std::uint64_t>(RecordsStart())) / header_.fixedRecordSize;
        const auto count = static_cast<std::int32_t>(
            std::min<std::uint64_t>(records, std::numeric_limits<std::int32_t>::max()));
        if (header_.frameCount < count) {
            header_.frameCount = count;
            headerChanged_ = true;
        }
    } else if (!OpenIndexStream()) {
        Close();
        return false;
    }
    StartFlushThread();
    return true;
}

// Opens the index stream of a variable-size file (rebuilt when it is missing or empty), then
// indexes the records written behind the last one it holds. False when a writable file can
// have no stream. A read-only file keeps what is rebuilt or recovered in memory: nothing is
// written to it or beside it.
bool CQuorinMetadataFileDisk::OpenIndexStream() {
    indexStreamPath_ = platform::IndexStreamPath(path_);
    if (!readOnly_ &&
        !indexStream_.Open(indexStreamPath_, FileAccess::ReadWrite, FileCreation::OpenAlways)) {
        readOnly_ = true;
    }
    if (readOnly_ && !indexStream_.IsOpen()) {
        indexStream_.Open(indexStreamPath_, FileAccess::Read, FileCreation::OpenExisting);
    }
    const bool rebuild = !indexStream_.IsOpen() || indexStream_.Size().value_or(0) == 0;
    if (rebuild && !RebuildIndex()) return false;
    RecoverRecords();
    if (rebuild && !readOnly_) platform::DebugOutput(L"Metadata index stream recreated\n");
    return true;
}

// A missing or empty index: a writable file gets a new, empty stream, which RecoverRecords
// fills from the first record on; false when it cannot be made.
bool CQuorinMetadataFileDisk::RebuildIndex() {
    LogText(L"Attempting to rebuild the metadata index file");
    indexRebuilt_ = true;
    indexStream_.Close();
    return readOnly_ ||
           indexStream_.Open(indexStreamPath_, FileAccess::ReadWrite, FileCreation::CreateAlways);
}

// The last frame that the index stream gives a record, and where that record lies.
std::optional<CQuorinMetadataFileDisk::IndexedRecord> CQuorinMetadataFileDisk::LastIndexed() {
    const std::uint64_t entries =
        std::min<std::uint64_t>(indexStream_.IsOpen() ? indexStream_.Size().value_or(0) : 0,
                                std::uint64_t{kMaxFrames} * kIndexEntrySize) /
        kIndexEntrySize;
    std::vector<std::uint8_t> chunk;
    for (std::uint64_t end = entries; end > 0;) {
        const std::uint64_t begin = end - std::min<std::uint64_t>(end, kIndexBatch);
        chunk.resize(static_cast<std::size_t>((end - begin) * kIndexEntrySize));
        if (!indexStream_.ReadExactAt(chunk.data(), chunk.size(), begin * kIndexEntrySize)) {
            return std::nullopt;
        }
        platform::ByteReader in(chunk);
        std::optional<IndexedRecord> found;
        for (std::uint64_t n = begin; n < end; ++n) {
            const std::int64_t offset = in.I64();
            if (offset > 0) {
                found =
                    IndexedRecord{static_cast<std::int32_t>(n), static_cast<std::uint64_t>(offset)};
            }
        }
        if (found) return found;
        end = begin;
    }
    return std::nullopt;
}

// Records written behind the last indexed one (a recording that ended before its index and
// header were flushed) follow each other in frame order, one per frame, as the writer appends
// them. They are indexed by walking them from there up to the end of the file or to a record
// that cannot be one, and the frame count takes them in. Without an index the walk starts at
// the first record.
void CQuorinMetadataFileDisk::RecoverRecords() {
    std::uint64_t position = static_cast<std::uint64_t>(RecordsStart());
    std::int32_t frame = 0;
    if (const std::optional<IndexedRecord> last = LastIndexed()) {
        const std::optional<std::int32_t> size = WholeRecordSizeAt(last->offset, kMaxRecordSize);
        // An index that does not end at a record gives nothing to walk on from.
        if (!size) return;
        frame = last->frame + 1;
        position = last->offset + static_cast<std::uint64_t>(*size);
    }
    const std::int32_t first = frame;
    for (; position != endOfFile_ && frame < kMaxFrames; ++frame) {
        const std::optional<std::int32_t> size = WholeRecordSizeAt(position, kMaxRecordSize);
        if (!size) {
            LogPrintf(L"Metadata records end at offset %llu, before the end of the file\n",
                      static_cast<unsigned long long>(position));
            // Records appended from here on continue the walk.
            if (!readOnly_) endOfFile_ = position;
            break;
        }
        if (!QueueIndexEntry(frame, static_cast<std::int64_t>(position))) break;
        position += static_cast<std::uint64_t>(*size);
    }
    if (frame > header_.frameCount) {
        header_.frameCount = frame;
        headerChanged_ = true;
    }
    if (!readOnly_) WritePendingEntries();
    if (frame > first && !indexRebuilt_) {
        LogPrintf(L"Metadata records of frames %d to %d recovered\n", first, frame - 1);
    }
}

// The area lies inside the file (HeaderFits); a failed read leaves it as zeros.
void CQuorinMetadataFileDisk::ReadInfoArea() {
    customTypes_.clear();
    const std::size_t size = static_cast<std::size_t>(std::max(header_.infoSize, 0));
    std::vector<std::uint8_t> area(size, 0);
    if (size < 4 || !file_.ReadExactAt(area.data(), size, InfoAreaStart())) return;
    platform::ByteReader in(area);
    const std::int32_t count = in.I32();
    for (std::int32_t i = 0; i < count && in.Remaining() > 0; ++i) {
        const std::optional<MetadataTypeInfo> descriptor = ReadDescriptor(in);
        if (!descriptor) break;
        const MetadataTypeInfo& info = *descriptor;
        customTypes_.insert(info.id);
        const MetadataTypeInfo* known = catalogue_.FindType(info.id);
        const bool same =
            known && known->name == info.name && known->description == info.description &&
            known->baseFormat == info.baseFormat && known->sizeInBytes == info.sizeInBytes &&
            known->formatString == info.formatString;
        if (info.id < 0 && !same) catalogue_.RegisterType(info);
    }
}

bool CQuorinMetadataFileDisk::WriteInfoArea() {
    if (header_.infoSize <= 0) return true;
    const std::size_t size = static_cast<std::size_t>(header_.infoSize);
    std::int32_t written = 0;
    bool stored = false;
    if (size >= 4) {
        std::vector<std::uint8_t> area(size, 0);
        platform::ByteWriter out(area);
        platform::ByteWriter count = out.Sub(4);
        for (std::int32_t id : customTypes_) {
            const MetadataTypeInfo* info = catalogue_.FindType(id);
            if (info && WriteDescriptor(*info, out)) ++written;
        }
        count.I32(written);
        stored = WriteFileAt(area.data(), size, InfoAreaStart());
    }
    if (!stored || written < static_cast<std::int32_t>(customTypes_.size())) {
        LogText(L"Metadata info size is not large enough to save all metadata info");
        return false;
    }
    infoChanged_ = false;
    return true;
}

std::optional<std::uint64_t> CQuorinMetadataFileDisk::SeekRecord(std::int32_t frameIndex) {
    if (header_.fixedRecordSize > 0) {
        return static_cast<std::uint64_t>(RecordsStart() +
                                          std::int64_t{header_.fixedRecordSize} * frameIndex);
    }
    if (frameIndex >= header_.frameCount) return endOfFile_;
    std::optional<std::int64_t> position = PendingEntry(frameIndex);
    if (!position) {
        const auto entry =
            indexStream_.ReadArrayAt<kIndexEntrySize>(std::uint64_t(frameIndex) * kIndexEntrySize);
        position = entry ? platform::ByteReader(*entry).I64() : 0;
    }
    if (*position <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*position);
}

bool CQuorinMetadataFileDisk::Serialise(const FrameMetadata& metadata, std::int64_t recordLength) {
    const std::size_t typesBefore = customTypes_.size();
    bool leftOut = false;
    const bool made = SerialiseRecord(metadata, recordLength, record_, customTypes_, leftOut);
    if (customTypes_.size() != typesBefore) infoChanged_ = true;
    if (leftOut) LogText(L"Fixed metadata size is too small to accomodate the metadata");
    return made;
}

// While no frame is stored: the custom types start afresh and the info area is reserved as
// zeros (sized from this frame's custom types when no size was given); Close fills it.
bool CQuorinMetadataFileDisk::ReserveInfoArea(const FrameMetadata& metadata) {
    customTypes_.clear();
    if (header_.infoSize == 0) {
        std::set<std::int32_t> types;
        for (std::int32_t i = 0; i < metadata.GetCount(); ++i) {
            if (metadata.GetItem(i)->Type() < 0) types.insert(metadata.GetItem(i)->Type());
        }
        std::int64_t size = types.empty() ? 0 : 4;
        for (std::int32_t id : types) {
            if (const MetadataTypeInfo* info = catalogue_.FindType(id)) {
                size += seqlib::ComputeDescriptorSize(*info);
            }
        }
        if (size > std::numeric_limits<std::int32_t>::max()) return false;
        header_.infoSize = static_cast<std::int32_t>(size);
    }
    if (header_.infoSize == 0) return true;
    infoChanged_ = true;
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(header_.infoSize), 0);
    return WriteFileAt(zeros.data(), zeros.size(), InfoAreaStart());
}

bool CQuorinMetadataFileDisk::WriteFrame(std::int32_t frameIndex, const FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    if (!file_.IsOpen() || readOnly_ || frameIndex < 0 || frameIndex == kMaxFrames) {
        return false;
    }
    if (header_.frameCount == 0 && !ReserveInfoArea(metadata)) return false;
    if (metadata.GetCount() == 0) return true;
    const bool variable = header_.fixedRecordSize == 0;
    // Variable-size records are only appended.
    if (variable && frameIndex < header_.frameCount) return false;
    const std::optional<std::uint64_t> position = SeekRecord(frameIndex);
    const std::int64_t length =
        variable ? metadata.GetTotalSize() + kRecordHeadSize : header_.fixedRecordSize;
    if (!position || !Serialise(metadata, length) ||
        !WriteFileAt(record_.data(), record_.size(), *position)) {
        return false;
    }
    if (frameIndex >= header_.frameCount) header_.frameCount = frameIndex + 1;
    headerChanged_ = true;
    if (header_.frameCount == 1 && WriteHeader()) headerChanged_ = false;
    return !variable || QueueIndexEntry(frameIndex, static_cast<std::int64_t>(*position));
}

// Reads the record at `position`, whose size must be at least 8, at most `maxSize` and inside
// the file.
bool CQuorinMetadataFileDisk::ReadRecordAt(std::uint64_t position, std::int64_t maxSize,
                                           FrameMetadata& metadata) {
    const std::optional<std::int32_t> recordSize = WholeRecordSizeAt(position, maxSize);
    if (!recordSize) return false;
    record_.resize(static_cast<std::size_t>(*recordSize));
    return file_.ReadExactAt(record_.data(), record_.size(), position) &&
           AppendRecordItems(record_, metadata);
}

bool CQuorinMetadataFileDisk::ReadFrame(std::int32_t frameIndex, FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    metadata.Clear();
    if (!file_.IsOpen() || header_.frameCount == 0 || frameIndex < 0) return false;
    if (frameIndex >= header_.frameCount) frameIndex = header_.frameCount - 1;
    const std::optional<std::uint64_t> position = SeekRecord(frameIndex);
    const std::int64_t maxSize =
        header_.fixedRecordSize > 0 ? header_.fixedRecordSize : kMaxRecordSize;
    return position && ReadRecordAt(*position, maxSize, metadata);
}

bool CQuorinMetadataFileDisk::WriteLeadMetadata(const FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    if (!file_.IsOpen() || readOnly_ || header_.frameCount > 0) return false;
    if (metadata.GetCount() == 0) return true;
    const std::int64_t length = header_.fixedRecordSize > 0
                                    ? header_.fixedRecordSize
                                    : metadata.GetTotalSize() + kRecordHeadSize;
    if (!Serialise(metadata, length) ||
        !WriteFileAt(record_.data(), record_.size(), std::uint64_t(header_.headerSize))) {
        return false;
    }
    header_.leadSize = static_cast<std::int32_t>(record_.size());
    headerChanged_ = true;
    // No record exists yet, so whatever followed an earlier, longer lead block goes: records
    // and the info area start right after this one.
    if (!file_.SetLength(InfoAreaStart())) return false;
    endOfFile_ = InfoAreaStart();
    return true;
}

bool CQuorinMetadataFileDisk::ReadLeadMetadata(FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    metadata.Clear();
    if (!file_.IsOpen() || header_.leadSize == 0) return false;
    return ReadRecordAt(std::uint64_t(header_.headerSize), header_.leadSize, metadata);
}

std::int32_t CQuorinMetadataFileDisk::GetFixedRecordSize() {
    std::lock_guard guard(lock_);
    return header_.fixedRecordSize;
}

std::int32_t CQuorinMetadataFileDisk::GetInfoSize() {
    std::lock_guard guard(lock_);
    return header_.infoSize;
}

std::int32_t CQuorinMetadataFileDisk::GetFrameCount() {
    std::lock_guard guard(lock_);
    return header_.frameCount;
}

void CQuorinMetadataFileDisk::Flush() {
    std::lock_guard guard(lock_);
    if (!file_.IsOpen() || readOnly_) return;
    WritePendingEntries();
    if (headerChanged_ && WriteHeader()) headerChanged_ = false;
}

bool CQuorinMetadataFileDisk::Close() {
    // The flush thread takes the lock, so it is stopped before the lock is taken here.
    StopFlushThread();
    std::lock_guard guard(lock_);
    bool closed = true;
    if (file_.IsOpen()) {
        if (!readOnly_) {
            if (!WritePendingEntries()) closed = false;
            if (headerChanged_ && !WriteHeader()) closed = false;
            if (infoChanged_ && !WriteInfoArea()) closed = false;
        }
        file_.Close();
        indexStream_.Close();
    }
    path_.clear();
    indexStreamPath_.clear();
    header_ = MetadataFileHeader{};
    endOfFile_ = 0;
    indexReserved_ = 0;
    pendingEntries_.clear();
    headerChanged_ = false;
    infoChanged_ = false;
    indexRebuilt_ = false;
    readOnly_ = false;
    customTypes_.clear();
    return closed;
}

void CQuorinMetadataFileDisk::StartFlushThread() {
    StopFlushThread();
    flushThread_ = std::thread(&CQuorinMetadataFileDisk::FlushLoop, this);
}

void CQuorinMetadataFileDisk::StopFlushThread() {
    if (!flushThread_.joinable()) return;
    stopEvent_.Set();
    flushThread_.join();
}

void CQuorinMetadataFileDisk::FlushLoop() {
    while (!stopEvent_.WaitFor(kFlushPeriod))
        Flush();
}
