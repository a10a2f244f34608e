#include "seqlib/compressed/CompressedDiskSequencer.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/File.h"
#include "seqlib/Codes.h"

using namespace seqlib;

namespace {

using ClassLock = std::lock_guard<std::recursive_mutex>;

std::wstring MetadataPath(std::wstring_view path) {
    return std::wstring(path) + L".metadata";
}

std::optional<std::int32_t> MetadataIndex(std::uint32_t frame) {
    if (frame == 0 ||
        frame - 1 > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(frame - 1);
}

}  // namespace

// --- Create, open, close ----------------------------------------------------------------------

bool CompressedDiskSequencer::CreateFiles(std::wstring_view path, bool useIndexFile,
                                          bool appendIndexCopy) {
    const std::int32_t created = records_.Create(
        path, useIndexFile ? IndexPlace::SideFile : IndexPlace::Stream, appendIndexCopy);
    if (created != kErrSuccess) return SetError(created);
    appendIndexCopy_ = appendIndexCopy;
    readIndex_ = 1;
    writeIndex_ = 1;
    // A metadata file left from an earlier sequence of this path does not belong to this one.
    platform::DeleteWithIndexStream(MetadataPath(path));
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::OpenFiles(std::wstring_view path, bool allowRebuild,
                                        bool useIndexFile, bool* readOnly, bool appendIndexCopy) {
    bool onlyRead = readOnly != nullptr && *readOnly;
    RecordFileOpenOptions options;
    options.allowRebuild = allowRebuild;
    options.placeForNew = useIndexFile ? IndexPlace::SideFile : IndexPlace::Stream;
    options.appendCopy = appendIndexCopy;
    const std::int32_t opened = records_.Open(path, options, onlyRead);
    if (readOnly != nullptr) *readOnly = onlyRead;
    if (opened != kErrSuccess) return SetError(opened);
    appendIndexCopy_ = appendIndexCopy;
    readIndex_ = 1;
    writeIndex_ = records_.WriteIndexAfterOpen();
    if ((header_.flags & kFlagMetadataFile) != 0) {
        metadataFile_.Open(MetadataPath(path), onlyRead);
    }
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::CloseFiles() {
    const bool written = records_.Close(writeIndex_);
    metadataFile_.Close();
    readIndex_ = 0;
    writeIndex_ = 0;
    header_.SetDefaults();
    return SetError(written ? kErrSuccess : kErrImageNotWritten);
}

void CompressedDiskSequencer::Flush() {
    ClassLock lock(fileLock_);
    if (records_.IsOpen()) records_.WriteHeader(writeIndex_);
}

// --- Slots without coding ---------------------------------------------------------------------

bool CompressedDiskSequencer::IsOpen() {
    ClassLock lock(fileLock_);
    return records_.IsOpen() && header_.allocatedFrames > 0;
}

bool CompressedDiskSequencer::CanRewrite() {
    if (metadataFile_.IsOpen() && metadataFile_.GetFixedRecordSize() == 0) return false;
    // A negative size read from a file means records of their own length, which never move.
    return records_.FixedFrameSize() > 0;
}

bool CompressedDiskSequencer::ReadCurrentFrame(CQuorinImage* image) {
    ClassLock lock(fileLock_);
    return ReadFrame(image, readIndex_);
}

void CompressedDiskSequencer::SetReadIndex(std::uint32_t index) {
    ClassLock lock(fileLock_);
    readIndex_ = index == 0 ? 1 : std::min(index, header_.allocatedFrames);
}

std::uint32_t CompressedDiskSequencer::GetReadIndex() {
    ClassLock lock(fileLock_);
    return readIndex_;
}

void CompressedDiskSequencer::SetWriteIndex(std::uint32_t index) {
    ClassLock lock(fileLock_);
    if (index != 0 && CanRewrite()) writeIndex_ = index;
}

std::uint32_t CompressedDiskSequencer::GetWriteIndex() {
    ClassLock lock(fileLock_);
    return writeIndex_;
}

void CompressedDiskSequencer::SetFrameRate(double rate) {
    if (rate > 0) header_.frameRate = rate;
}

double CompressedDiskSequencer::GetFrameRate() {
    return header_.frameRate;
}

bool CompressedDiskSequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                                std::uint16_t& milliseconds,
                                                std::uint16_t& microseconds) {
    seconds = 0;
    milliseconds = 0;
    microseconds = 0;
    ClassLock lock(fileLock_);
    if (!records_.IsOpen() || frame == 0) return SetError(kErrInvalidIndex);
    const FrameTimestamp stamp = records_.Entry(std::min(frame, header_.allocatedFrames)).timestamp;
    seconds = stamp.seconds;
    milliseconds = stamp.milliseconds;
    microseconds = stamp.microseconds;
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::AttachMetadataFile(std::int32_t fixedRecordSize,
                                                 std::int32_t infoSize) {
    ClassLock lock(fileLock_);
    if (!records_.IsOpen() || header_.allocatedFrames != 0) return false;
    if (!metadataFile_.Create(MetadataPath(records_.Path()), fixedRecordSize, infoSize)) {
        return false;
    }
    header_.flags |= kFlagMetadataFile;
    return true;
}

void CompressedDiskSequencer::Truncate(std::uint32_t frame) {
    ClassLock lock(fileLock_);
    // A truncation never adds frames: a frame past the end keeps the sequence as it is.
    if (!records_.Truncate(frame)) return;
    if (readIndex_ >= frame && readIndex_ != 1) SetReadIndex(frame - 1);
    if (writeIndex_ >= frame && writeIndex_ != 1) writeIndex_ = frame;
    records_.WriteHeader(writeIndex_);
}

// --- Writing ----------------------------------------------------------------------------------

bool CompressedDiskSequencer::WriteFrame(CQuorinImage* image) {
    if (image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    {
        ClassLock lock(fileLock_);
        if (!CanRewrite() && writeIndex_ < std::uint64_t{header_.allocatedFrames} + 1) {
            return SetError(kErrRewriteUnsupported);
        }
        if (!WriteLocked(*image)) return false;
    }
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::CheckWritable(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (!records_.IsOpen() || records_.IsReadOnly() || !records_.HasIndex() ||
        image.GetImageData()->plane0 == nullptr || info.imageSize == 0 ||
        image.BufferCapacity() < info.imageSize || writeIndex_ == 0) {
        return SetError(kErrNoSequenceOrInvalidImage);
    }
    return true;
}

bool CompressedDiskSequencer::FitGeometry(const ImageInfo& info) {
    if (header_.allocatedFrames == 0) {
        header_.imageInfo = info;
        header_.trueImageSize = info.imageSize + FrameTimestamp::kStoredSize;
    } else if (ImageInfo::Differs(info, header_.imageInfo)) {
        return SetError(kErrIncompatibleImageFormat);
    }
    return true;
}

bool CompressedDiskSequencer::StoreRecord(const CQuorinImage& image, std::uint32_t length) {
    NoteCompressedSize(logCompressSize_, length, minCompressedSize_, maxCompressedSize_);
    // The frame's metadata record goes first: a crash between the two then leaves a record
    // without its frame, never a frame that shows another's items.
    if (!WriteMetadata(image, writeIndex_)) return SetError(kErrImageNotWritten);
    const std::int32_t written =
        records_.WriteRecord(writeIndex_, length, image.GetImageData()->timestamp, writeIndex_ + 1);
    if (written != kErrSuccess) return SetError(written);
    ++writeIndex_;
    return true;
}

// --- Metadata items ---------------------------------------------------------------------------

bool CompressedDiskSequencer::WriteMetadata(const CQuorinImage& image, std::uint32_t frame) {
    if (image.GetMetadataCount() == 0 || !metadataFile_.IsOpen()) return true;
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    FrameMetadata items;
    for (int i = 0; i < image.GetMetadataCount(); ++i) {
        if (!items.AddCopy(*image.GetMetadata(i))) return false;
    }
    return index && metadataFile_.WriteFrame(*index, items);
}

void CompressedDiskSequencer::ReadMetadata(CQuorinImage& image, std::uint32_t frame) {
    image.ClearMetadata();
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    FrameMetadata items;
    if (!index || !metadataFile_.IsOpen() || !metadataFile_.ReadFrame(*index, items)) return;
    for (std::int32_t i = 0; i < items.GetCount(); ++i)
        image.AddMetadata(*items.GetItem(i));
}
