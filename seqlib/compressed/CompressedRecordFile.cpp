#include "seqlib/compressed/CompressedRecordFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FileUtilities.h"

namespace seqlib {
namespace {

constexpr std::uint32_t kLengthWordSize = 4;
constexpr std::uint32_t kStampSize = FrameTimestamp::kStoredSize;

FrameTimestamp TimestampAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    platform::ByteReader reader(bytes);
    reader.Skip(offset);
    return FrameTimestamp::Read(reader);
}

}  // namespace

RecordPlacement PlaceRecord(std::uint32_t blockLength, std::uint32_t fixedFrameSize,
                            std::uint32_t entrySizeBias) {
    RecordPlacement placement;
    const bool fixed = fixedFrameSize > 0;
    placement.storedLength = fixed ? fixedFrameSize : blockLength;
    placement.timestampOffset = fixed ? std::min(blockLength, fixedFrameSize) : blockLength;
    placement.entrySize = placement.storedLength + entrySizeBias;
    placement.stride = std::uint64_t{placement.entrySize} + kStampSize;
    placement.cut = fixed && blockLength > fixedFrameSize;
    return placement;
}

void NoteCompressedSize(bool logging, std::uint32_t length, std::uint32_t& minimum,
                        std::uint32_t& maximum) {
    if (!logging || (length <= maximum && length >= minimum)) return;
    maximum = std::max(maximum, length);
    minimum = std::min(minimum, length);
    LogPrintf(L"Image size after compressed:*****min %d***max %d\n", minimum, maximum);
}

double TimestampKey(const FrameTimestamp& timestamp) {
    return timestamp.seconds * 1000.0 + timestamp.milliseconds + timestamp.microseconds / 1000.0;
}

std::vector<std::uint32_t> TimestampOrder(std::span<const double> keys) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 1u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a - 1] < keys[b - 1]; });
    return order;
}

std::uint64_t CompressedRecordFile::FirstRecordOffset() const {
    return kSequenceHeaderSize + std::uint64_t{kind_.extendedHeaderSize};
}

std::uint32_t CompressedRecordFile::FixedFrameSize() const {
    return header_.fixedFrameSize > 0 ? static_cast<std::uint32_t>(header_.fixedFrameSize) : 0;
}

// --- Create, open, close ----------------------------------------------------------------------

std::int32_t CompressedRecordFile::Create(std::wstring_view path, IndexPlace place,
                                          bool appendCopy) {
    CloseFiles();
    header_.SetDefaults();
    header_.extendedHeaderSize = static_cast<std::int32_t>(kind_.extendedHeaderSize);
    extendedHeader_.assign(kind_.extendedHeaderSize, 0);
    CreatePathDirectories(path);
    if (!file_.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways)) {
        return kErrInvalidWriteHandle;
    }
    if (!index_.Create(path, place)) {
        file_.Close();
        return kErrInvalidWriteHandle;
    }
    path_ = path;
    readOnly_ = false;
    appendCopy_ = appendCopy;
    headerDirty_ = true;
    writeIndexAfterOpen_ = 1;
    return kErrSuccess;
}

std::int32_t CompressedRecordFile::OpenFile(std::wstring_view path, bool& readOnly) {
    using platform::FileAccess;
    using platform::FileCreation;
    if (readOnly) {
        return file_.Open(path, FileAccess::Read, FileCreation::OpenExisting) ? kErrSuccess
                                                                              : kErrCannotOpenFile;
    }
    if (file_.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting)) return kErrSuccess;
    LogText(L"Trying to open as read-only");
    if (!file_.Open(path, FileAccess::Read, FileCreation::OpenExisting)) return kErrCannotOpenFile;
    readOnly = true;
    return kErrSuccess;
}

std::int32_t CompressedRecordFile::Open(std::wstring_view path,
                                        const RecordFileOpenOptions& options, bool& readOnly) {
    CloseFiles();
    header_.SetDefaults();
    if (path.empty()) return kErrFileNotFound;
    if (const std::int32_t code = OpenFile(path, readOnly); code != kErrSuccess) return code;
    readOnly_ = readOnly;
    if (!AcceptHeader()) {
        CloseFiles();
        header_.SetDefaults();
        return kErrNoSequenceOrInvalidImage;
    }
    RecordLayout layout;
    layout.firstRecordOffset = FirstRecordOffset();
    layout.fixedFrameSize = FixedFrameSize();
    layout.entrySizeBias = kind_.entrySizeBias;
    IndexOpenOptions indexOptions;
    indexOptions.readOnly = readOnly_;
    indexOptions.allowRebuild = options.allowRebuild;
    indexOptions.placeForNew = options.placeForNew;
    const std::optional<IndexSource> source =
        OpenSequenceIndex(index_, path, file_, header_, layout, indexOptions);
    if (!source) {
        CloseFiles();
        header_.SetDefaults();
        return kErrCannotOpenFile;
    }
    if (*source == IndexSource::Rebuilt) headerDirty_ = true;
    const bool recovered = FitCountToIndex();
    const std::uint64_t next = std::uint64_t{header_.allocatedFrames} + 1;
    const auto saved = static_cast<std::uint32_t>(header_.savedWriteIndex);
    writeIndexAfterOpen_ = static_cast<std::uint32_t>(
        !recovered && header_.savedWriteIndex > 0 && saved <= next ? saved : next);
    path_ = path;
    appendCopy_ = options.appendCopy;
    return kErrSuccess;
}

bool CompressedRecordFile::AcceptHeader() {
    const std::optional<std::uint64_t> size = file_.Size();
    if (!size || *size == 0) return false;
    bool changed = false;
    if (!ReadHeaderBlock(file_, kSequenceHeaderSize, header_) ||
        !ValidateHeader(header_, changed)) {
        return false;
    }
    // The records start behind the kind's own extended header; any other size would shift them.
    if (header_.extendedHeaderSize != static_cast<std::int32_t>(kind_.extendedHeaderSize)) {
        LogPrintf(L"Invalid extended header size %d\n", header_.extendedHeaderSize);
        return false;
    }
    // Records of a fixed size must fit the file they are in; a larger size is a damaged field.
    const std::optional<std::uint64_t> fileSize = file_.Size();
    if (header_.allocatedFrames > 0 && FixedFrameSize() > 0 &&
        (!fileSize || *fileSize < FirstRecordOffset() + FixedFrameSize() + kStampSize)) {
        LogPrintf(L"Invalid fixed frame size %d\n", header_.fixedFrameSize);
        return false;
    }
    extendedHeader_.assign(kind_.extendedHeaderSize, 0);
    if (!extendedHeader_.empty() &&
        !file_.ReadExactAt(extendedHeader_.data(), extendedHeader_.size(), kSequenceHeaderSize)) {
        LogText(L"The extended header could not be read");
        return false;
    }
    headerDirty_ = changed;
    return true;
}

bool CompressedRecordFile::FitCountToIndex() {
    const std::optional<std::uint64_t> indexSize = index_.Handle().Size();
    const std::optional<std::uint64_t> fileSize = file_.Size();
    if (!indexSize || !fileSize) return false;
    const std::uint64_t entries = *indexSize / index_.EntrySize();
    if (entries < header_.allocatedFrames) {
        LogPrintf(L"Frame count lowered from %u to %llu: the index holds no more entries\n",
                  header_.allocatedFrames, static_cast<unsigned long long>(entries));
        header_.allocatedFrames = static_cast<std::uint32_t>(entries);
    }
    const std::uint32_t counted = header_.allocatedFrames;
    std::optional<std::uint64_t> end = RecordPosition(counted + 1);
    SequenceIndexEntry entry;
    while (end && header_.allocatedFrames < entries && header_.allocatedFrames < UINT32_MAX &&
           IsWholeRecord(header_.allocatedFrames + 1, *end, *fileSize, entry)) {
        ++header_.allocatedFrames;
        end = *end + entry.size + kStampSize;
    }
    if (header_.allocatedFrames == counted) return false;
    LogPrintf(L"Frames %u to %u taken back from the index\n", counted + 1, header_.allocatedFrames);
    headerDirty_ = true;
    return true;
}

bool CompressedRecordFile::IsWholeRecord(std::uint32_t frame, std::uint64_t previousEnd,
                                         std::uint64_t fileSize, SequenceIndexEntry& entry) {
    if (!index_.ReadEntry(frame, entry) || entry.offset < 0 ||
        static_cast<std::uint64_t>(entry.offset) != previousEnd ||
        entry.size < kind_.entrySizeBias + kLengthWordSize) {
        return false;
    }
    const std::uint32_t fixed = FixedFrameSize();
    const std::uint64_t stored = entry.size - kind_.entrySizeBias;
    if ((fixed > 0 && stored != fixed) || previousEnd > fileSize ||
        fileSize - previousEnd < stored + kStampSize) {
        return false;
    }
    const auto word = file_.ReadArrayAt<kLengthWordSize>(previousEnd);
    if (!word) return false;
    const std::uint32_t length = platform::ByteReader(*word).U32();
    if (length < kLengthWordSize || (fixed == 0 && length != stored)) return false;
    const std::uint64_t at = previousEnd + (fixed > 0 ? std::min(length, fixed) : length);
    const auto stamp = file_.ReadArrayAt<kStampSize>(at);
    return stamp && TimestampAt(*stamp, 0) == entry.timestamp;
}

bool CompressedRecordFile::Close(std::uint32_t writeIndex) {
    bool written = true;
    if (file_.IsOpen() && headerDirty_ && !readOnly_) written = WriteHeader(writeIndex);
    CloseFiles();
    return written;
}

void CompressedRecordFile::CloseFiles() {
    file_.Close();
    index_.Close();
    headerDirty_ = false;
    readOnly_ = false;
    path_.clear();
    writeIndexAfterOpen_ = 0;
}

bool CompressedRecordFile::WriteHeader(std::uint32_t writeIndex,
                                       std::span<const std::uint8_t> extendedHeader) {
    if (!file_.IsOpen() || readOnly_) return false;
    if (appendCopy_ && index_.IsOpen() && header_.allocatedFrames > 0 &&
        (!ReachBehindLastRecord() ||
         !index_.WriteAppendedCopy(file_, header_, header_.allocatedFrames))) {
        // A copy that did not reach the file in full is not named by the header.
        LogText(L"The appended index could not be written");
        header_.appendedIndexOffset = 0;
        CutBehindLastRecord();
    }
    header_.savedWriteIndex = static_cast<std::int32_t>(writeIndex);
    if (!WriteHeaderBlock(file_, header_, kSequenceHeaderSize)) return false;
    if (extendedHeader.empty()) extendedHeader = extendedHeader_;
    if (!extendedHeader.empty() &&
        !file_.WriteExactAt(extendedHeader.data(), extendedHeader.size(), kSequenceHeaderSize)) {
        return false;
    }
    return true;
}

void CompressedRecordFile::SetExtendedHeader(std::span<const std::uint8_t> bytes) {
    extendedHeader_.assign(kind_.extendedHeaderSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), extendedHeader_.size()),
                extendedHeader_.begin());
}

// --- Records ----------------------------------------------------------------------------------

std::uint8_t* CompressedRecordFile::Buffer(std::size_t bytes) {
    if (buffer_.size() < bytes) {
        try {
            buffer_.resize(bytes, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return buffer_.data();
}

SequenceIndexEntry CompressedRecordFile::Entry(std::uint32_t frame) {
    SequenceIndexEntry entry;
    if (frame == 0 || frame > header_.allocatedFrames || !index_.IsOpen() ||
        !index_.ReadEntry(frame, entry)) {
        return {};
    }
    return entry;
}

std::optional<std::uint64_t> CompressedRecordFile::RecordPosition(std::uint32_t frame) {
    const std::uint32_t count = header_.allocatedFrames;
    if (frame == 0) return 0;
    if (frame == 1 || count == 0) return FirstRecordOffset();
    const bool behindLast = frame > count;
    const SequenceIndexEntry entry = Entry(behindLast ? count : frame);
    if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) < FirstRecordOffset()) {
        LogPrintf(L"Index entry %u does not point at a record\n", behindLast ? count : frame);
        return std::nullopt;
    }
    const auto offset = static_cast<std::uint64_t>(entry.offset);
    return behindLast ? offset + entry.size + kStampSize : offset;
}

std::int32_t CompressedRecordFile::WriteRecord(std::uint32_t frame, std::uint32_t blockLength,
                                               const FrameTimestamp& timestamp,
                                               std::uint32_t nextWriteIndex) {
    const RecordPlacement placement =
        PlaceRecord(blockLength, FixedFrameSize(), kind_.entrySizeBias);
    const std::size_t written = std::size_t{placement.storedLength} + kStampSize;
    std::uint8_t* record = Buffer(written);
    if (record == nullptr) return kErrOutOfMemory;
    // Behind the timestamp of a block shorter than F: zeros, never what the buffer held before.
    const std::size_t used = std::size_t{placement.timestampOffset} + kStampSize;
    std::memset(record + used, 0, written - used);
    platform::ByteWriter stamp(std::span(record + placement.timestampOffset, kStampSize));
    timestamp.Write(stamp);

    const bool extends = frame > header_.allocatedFrames;
    const std::optional<std::uint64_t> position = RecordPosition(frame);
    SequenceIndexEntry entry;
    entry.offset = static_cast<std::int64_t>(position.value_or(0));
    entry.size = placement.entrySize;
    entry.timestamp = timestamp;
    if (!position || !file_.WriteExactAt(record, written, *position) ||
        !index_.WriteEntry(frame, entry)) {
        if (extends) CutBehindLastRecord();
        return kErrImageNotWritten;
    }
    const bool first = header_.allocatedFrames == 0;
    header_.allocatedFrames = std::max(header_.allocatedFrames, frame);
    headerDirty_ = true;
    // The header reaches the disk with the first frame, so that a recording killed later opens.
    if (first && !WriteHeader(nextWriteIndex)) return kErrImageNotWritten;
    return kErrSuccess;
}

bool CompressedRecordFile::ReachBehindLastRecord() {
    // The gap behind the last record is not written with it; the copy starts behind the gap.
    const std::optional<std::uint64_t> end = RecordPosition(header_.allocatedFrames + 1);
    const std::optional<std::uint64_t> size = file_.Size();
    return end && size && (*size >= *end || file_.SetLength(*end));
}

void CompressedRecordFile::CutBehindLastRecord() {
    const std::optional<std::uint64_t> end = RecordPosition(header_.allocatedFrames + 1);
    const std::optional<std::uint64_t> size = file_.Size();
    if (end && size && *size > *end) file_.SetLength(*end);
    const std::uint64_t entries = std::uint64_t{header_.allocatedFrames} * index_.EntrySize();
    const std::optional<std::uint64_t> indexSize = index_.Handle().Size();
    if (indexSize && *indexSize > entries) index_.Handle().SetLength(entries);
}

std::int32_t CompressedRecordFile::ReadRecord(std::uint32_t frame, StoredRecord& record) {
    record = {};
    const SequenceIndexEntry entry = Entry(frame);
    record.timestamp = entry.timestamp;
    // A frame that was never written (skipped by the write index) has no entry.
    if (entry.offset == 0 && entry.size == 0) return kErrSuccess;
    const std::uint32_t fixed = FixedFrameSize();
    const std::optional<std::uint64_t> fileSize = file_.Size();
    if (entry.size < kind_.entrySizeBias + kLengthWordSize || !fileSize || entry.offset < 0 ||
        static_cast<std::uint64_t>(entry.offset) < FirstRecordOffset()) {
        LogPrintf(L"Index entry %u is invalid\n", frame);
        return kErrInvalidIndex;
    }
    const auto offset = static_cast<std::uint64_t>(entry.offset);
    const std::uint64_t stored = entry.size - kind_.entrySizeBias;
    // The block and the timestamp must lie in the file; the gap behind them may be missing.
    if ((fixed > 0 && stored != fixed) || offset > *fileSize ||
        *fileSize - offset < stored + kStampSize) {
        LogPrintf(L"Record %u does not lie inside the file\n", frame);
        return kErrInvalidIndex;
    }
    const std::size_t wanted = static_cast<std::size_t>(stored) + kStampSize;
    std::uint8_t* bytes = Buffer(wanted);
    if (bytes == nullptr) return kErrOutOfMemory;
    if (!file_.ReadExactAt(bytes, wanted, offset)) {
        LogPrintf(L"Record %u could not be read\n", frame);
        return kErrInvalidIndex;
    }
    const std::uint32_t length = platform::ByteReader(std::span(bytes, kLengthWordSize)).U32();
    if (fixed > 0 && length > fixed) {  // stored cut: reads as zeros
        record.cutLength = length;
        return kErrSuccess;
    }
    if (length < kLengthWordSize || length > stored) {
        LogPrintf(L"Record %u has an invalid length %u\n", frame, length);
        return kErrInvalidIndex;
    }
    record.block = std::span<const std::uint8_t>(bytes, length);
    return kErrSuccess;
}

bool CompressedRecordFile::Truncate(std::uint32_t frame) {
    if (!file_.IsOpen() || readOnly_ || frame == 0 || frame > header_.allocatedFrames + 1) {
        return false;
    }
    const std::optional<std::uint64_t> position = RecordPosition(frame);
    if (!position || !file_.SetLength(*position)) return false;
    header_.allocatedFrames = frame - 1;
    CutBehindLastRecord();
    headerDirty_ = true;
    return true;
}

}  // namespace seqlib
