#include "seqlib/SequencerDisk.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "seqlib/FileUtilities.h"

using namespace seqlib;

namespace {

using FileLock = std::lock_guard<std::recursive_mutex>;

// Largest transfer of one read or write call, so that unbuffered handles accept it.
constexpr std::size_t kMaxTransfer = 0x2000000;

// Reads up to `size` bytes in calls of at most kMaxTransfer; the bytes read, -1 on failure.
std::int64_t ReadChunked(platform::File& file, std::uint8_t* buffer, std::size_t size,
                         std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t chunk = std::min(size - done, kMaxTransfer);
        const std::int64_t got = file.ReadAt(buffer + done, chunk, offset + done);
        if (got < 0) return -1;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < chunk) break;
    }
    return static_cast<std::int64_t>(done);
}

bool WriteChunked(platform::File& file, const std::uint8_t* buffer, std::size_t size,
                  std::uint64_t offset) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t chunk = std::min(size - done, kMaxTransfer);
        if (!file.WriteExactAt(buffer + done, chunk, offset + done)) return false;
        done += chunk;
    }
    return true;
}

// 0-based metadata frame index of a 1-based frame; empty when it does not fit.
std::optional<std::int32_t> MetadataIndex(std::uint32_t frame) {
    if (frame == 0 ||
        frame - 1 > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(frame - 1);
}

std::wstring MetadataPath(std::wstring_view path) {
    return std::wstring(path) + L".metadata";
}

// The sort's order of a frame: its time in milliseconds.
double SortKey(const FrameTimestamp& timestamp) {
    return timestamp.seconds * 1000.0 + timestamp.milliseconds + timestamp.microseconds / 1000.0;
}

// The sort moves frames in batches of about this many bytes (at least one frame).
constexpr std::uint64_t kSortBatchBytes = 32 << 20;
// Frames up to this stride have their timestamps gathered by reading them whole, many at a
// time; larger ones by reading the sectors that hold each timestamp.
constexpr std::uint64_t kWholeFrameTimestampStride = 256 << 10;
// Frames that are not needed are read along with those that are while the gap between them is
// at most this long: one longer read costs less than another seek.
constexpr std::uint64_t kSortReadGapBytes = 1 << 20;

}  // namespace

CQuorinSequencerDisk::~CQuorinSequencerDisk() {
    Close();
}

// --- Create, open, close ----------------------------------------------------------------------

bool CQuorinSequencerDisk::Create(std::wstring_view path, bool unbuffered) {
    Close();
    FileLock lock(fileLock_);
    header_.SetDefaults();
    CreatePathDirectories(path);
    const auto create = [&](bool direct) {
        return file_.Open(path, platform::FileAccess::ReadWrite,
                          platform::FileCreation::CreateAlways, direct);
    };
    if (!create(unbuffered) && !(unbuffered && create(false))) {
        return SetError(kErrInvalidWriteHandle);
    }
    sectorBytes_ = kLargeSectorSize;
    readIndex_ = 1;
    writeIndex_ = 1;
    header_.sectorSize = static_cast<std::int32_t>(kLargeSectorSize);
    headerDirty_ = true;
    path_ = path;
    readOnly_ = false;
    // A metadata file left from an earlier sequence of this path does not belong to this one.
    platform::DeleteWithIndexStream(MetadataPath(path_));
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDisk::OpenFile(std::wstring_view path, bool& readOnly, bool unbuffered) {
    using platform::FileAccess;
    using platform::FileCreation;
    if (readOnly) {
        if (file_.Open(path, FileAccess::Read, FileCreation::OpenExisting, unbuffered)) return true;
        LogText(L"Trying to open without file flag no buffering (read only)");
        return file_.Open(path, FileAccess::Read, FileCreation::OpenExisting, false);
    }
    if (file_.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting, unbuffered))
        return true;
    LogText(L"Trying to open without file flag no buffering");
    if (file_.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting, false)) return true;
    LogText(L"Trying to open as read-only");
    if (!file_.Open(path, FileAccess::Read, FileCreation::OpenExisting, false)) return false;
    readOnly = true;
    return true;
}

bool CQuorinSequencerDisk::Open(std::wstring_view path, bool& readOnly, std::uint32_t unbuffered) {
    Close();
    FileLock lock(fileLock_);
    return OpenLocked(path, readOnly, unbuffered != 0);
}

bool CQuorinSequencerDisk::OpenLocked(std::wstring_view path, bool& readOnly, bool unbuffered) {
    header_.SetDefaults();
    if (path.empty()) return SetError(kErrFileNotFound);
    if (!OpenFile(path, readOnly, unbuffered)) return SetError(kErrCannotOpenFile);

    const std::optional<std::uint64_t> fileSize = file_.Size();
    bool changed = false;
    bool accepted = fileSize && *fileSize != 0 &&
                    ReadHeaderBlock(file_, kLargeSectorSize, header_) &&
                    ValidateHeader(header_, changed);
    // A header whose frame stride cannot hold a frame is refused like any other bad header.
    if (accepted && !HasValidRawFrameStride(header_)) {
        LogText(L"Invalid Sequence Frame Stride");
        accepted = false;
    }
    if (!accepted) {
        file_.Close();
        header_.SetDefaults();
        return SetError(kErrNoSequenceOrInvalidImage);
    }
    sectorBytes_ = SectorSizeOf(header_);
    readIndex_ = 1;
    headerDirty_ = false;
    path_ = path;
    readOnly_ = readOnly;
    // A read-only sequence leaves its metadata file as it found it.
    if ((header_.flags & kFlagMetadataFile) != 0) metadataFile_.Open(MetadataPath(path_), readOnly);

    // Frames written after the last header flush are recovered from the file length. The saved
    // write index predates them, so writing goes on behind the last frame.
    const std::uint32_t framesInFile = RawFrameCountInFile(header_, *fileSize);
    const bool recovered = framesInFile > header_.allocatedFrames;
    if (recovered) {
        header_.allocatedFrames = framesInFile;
        headerDirty_ = true;
    }
    // A file cut short holds fewer frames than its header counts: only those are offered.
    const std::uint32_t held = FramesHeld(*fileSize);
    if (held < header_.allocatedFrames) {
        LogPrintf(L"Frame count lowered from %u to %u: the file holds no more frames\n",
                  header_.allocatedFrames, held);
        header_.allocatedFrames = held;
    }
    const std::uint64_t next = std::uint64_t{header_.allocatedFrames} + 1;
    const auto saved = static_cast<std::uint32_t>(header_.savedWriteIndex);
    writeIndex_ = static_cast<std::uint32_t>(
        !recovered && saved != 0 && saved <= next ? std::uint64_t{saved} : next);
    return SetError(kErrSuccess);
}

std::uint32_t CQuorinSequencerDisk::FramesHeld(std::uint64_t fileSize) {
    const bool parted = header_.imageInfo.imageFormat == kPartedJpegFormat;
    // A parted frame is at least one sector long; any other holds its pixels and timestamp.
    const std::uint64_t record = parted ? std::uint64_t{sectorBytes_}
                                        : header_.imageInfo.imageSize + FrameTimestamp::kStoredSize;
    std::uint32_t frames = RawFramesStartedInFile(header_, fileSize, record);
    // A damaged part table is left for the reads to report.
    if (parted && frames > 0) {
        const std::uint64_t offset = RawFrameOffset(header_, frames);
        PartedFrameLayout layout;
        if (ReadPartedLayout(offset, layout) &&
            offset + layout.dataLength + FrameTimestamp::kStoredSize > fileSize) {
            --frames;
        }
    }
    return frames;
}

bool CQuorinSequencerDisk::Close() {
    // Playback reads through the file: it ends before the file goes (and before the lock is
    // taken, which its reads need).
    StopPlayback();
    FileLock lock(fileLock_);
    return CloseLocked();
}

bool CQuorinSequencerDisk::CloseLocked() {
    bool headerWritten = true;
    if (file_.IsOpen()) {
        if (headerDirty_ && !readOnly_) headerWritten = WriteHeader();
        file_.Close();
        metadataFile_.Close();
    }
    headerDirty_ = false;
    readIndex_ = 0;
    writeIndex_ = 0;
    header_.SetDefaults();
    path_.clear();
    readOnly_ = false;
    return SetError(headerWritten ? kErrSuccess : kErrImageNotWritten);
}

void CQuorinSequencerDisk::Flush() {
    FileLock lock(fileLock_);
    if (file_.IsOpen()) WriteHeader();
}

bool CQuorinSequencerDisk::WriteHeader() {
    header_.savedWriteIndex = static_cast<std::int32_t>(writeIndex_);
    SequenceHeader stored = header_;
    stored.allocatedFrames = FramesOnDisk();
    if (!WriteHeaderBlock(file_, stored, HeaderBlockSize(stored))) return false;
    // A header that could not count every frame yet is written again later.
    headerDirty_ = stored.allocatedFrames != header_.allocatedFrames;
    return true;
}

std::uint32_t CQuorinSequencerDisk::FramesOnDisk() {
    return header_.allocatedFrames;
}

// --- Slots without storage work ---------------------------------------------------------------

bool CQuorinSequencerDisk::IsOpen() {
    FileLock lock(fileLock_);
    return file_.IsOpen() && header_.allocatedFrames > 0;
}

bool CQuorinSequencerDisk::CanRewrite() {
    return !metadataFile_.IsOpen() || metadataFile_.GetFixedRecordSize() > 0;
}

void CQuorinSequencerDisk::SetReadIndex(std::uint32_t index) {
    FileLock lock(fileLock_);
    readIndex_ = index == 0 ? 1 : std::min(index, header_.allocatedFrames);
}

std::uint32_t CQuorinSequencerDisk::GetReadIndex() {
    FileLock lock(fileLock_);
    return readIndex_;
}

void CQuorinSequencerDisk::SetWriteIndex(std::uint32_t index) {
    FileLock lock(fileLock_);
    if (index != 0) writeIndex_ = index;
}

std::uint32_t CQuorinSequencerDisk::GetWriteIndex() {
    FileLock lock(fileLock_);
    return writeIndex_;
}

void CQuorinSequencerDisk::SetFrameRate(double rate) {
    if (rate > 0) header_.frameRate = rate;
}

double CQuorinSequencerDisk::GetFrameRate() {
    return header_.frameRate;
}

bool CQuorinSequencerDisk::AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) {
    FileLock lock(fileLock_);
    if (!file_.IsOpen() || header_.allocatedFrames != 0) return false;
    if (!metadataFile_.Create(MetadataPath(path_), fixedRecordSize, infoSize)) return false;
    header_.flags |= kFlagMetadataFile;
    return true;
}

std::uint8_t* CQuorinSequencerDisk::Scratch(std::size_t bytes) {
    if (scratch_.size() < bytes) {
        if (!scratch_.Resize(ImageBufferSize(bytes))) return nullptr;
        std::memset(scratch_.data(), 0, scratch_.size());
        scratchDirty_ = 0;
    }
    return scratch_.data();
}

void CQuorinSequencerDisk::ClearScratchBehind(std::size_t used) {
    if (scratchDirty_ > used) std::memset(scratch_.data() + used, 0, scratchDirty_ - used);
    scratchDirty_ = used;
}

// --- Reading ----------------------------------------------------------------------------------

bool CQuorinSequencerDisk::ReadCurrentFrame(CQuorinImage* image) {
    FileLock lock(fileLock_);
    return ReadFrame(image, readIndex_);
}

bool CQuorinSequencerDisk::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    FileLock lock(fileLock_);
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!file_.IsOpen() || clamped == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    const std::optional<std::uint64_t> fileSize = file_.Size();
    if (!fileSize) return SetError(kErrInvalidIndex);

    if (ImageInfo::Differs(*image->GetImageInfo(), header_.imageInfo)) {
        image->Release(true);
        *image->GetImageInfo() = header_.imageInfo;
    }
    if (header_.imageInfo.imageFormat == kPartedJpegFormat) {
        return ReadPartedFrame(*image, clamped, *fileSize);
    }
    // A frame that the file does not hold is refused before a buffer is sized for it.
    const std::uint32_t size = header_.imageInfo.imageSize;
    if (RawFrameOffset(header_, clamped) + size + FrameTimestamp::kStoredSize > *fileSize) {
        return SetError(kErrInvalidIndex);
    }
    // Also an image of the right geometry whose buffer is missing or too small gets a new one.
    if (!image->EnsureBuffer(FrameTransfer())) return SetError(kErrOutOfMemory);
    if (!ReadPixels(*image, clamped)) return false;
    ReadMetadata(*image, clamped);
    return SetError(kErrSuccess);
}

// The pixels and the timestamp in whole sectors: what the file was checked to hold, where the
// stride is only the header's word.
std::uint32_t CQuorinSequencerDisk::FrameTransfer() const {
    return std::min(header_.trueImageSize,
                    TrueImageSizeFor(header_.imageInfo.imageSize, sectorBytes_)
                        .value_or(header_.trueImageSize));
}

bool CQuorinSequencerDisk::ReadPixels(CQuorinImage& image, std::uint32_t frame) {
    ImageData& data = *image.GetImageData();
    const std::uint32_t size = header_.imageInfo.imageSize;
    const std::int64_t got =
        ReadChunked(file_, data.plane0, FrameTransfer(), RawFrameOffset(header_, frame));
    // The padding behind the timestamp may be missing; the pixels and the timestamp may not.
    if (got < static_cast<std::int64_t>(std::uint64_t{size} + FrameTimestamp::kStoredSize)) {
        return SetError(kErrInvalidIndex);
    }
    SetReadPlanes(image);
    data.timestamp = ReadFrameTimestamp({data.plane0, static_cast<std::size_t>(got)}, size);
    return true;
}

bool CQuorinSequencerDisk::ReadPartedLayout(std::uint64_t offset, PartedFrameLayout& layout) {
    std::uint8_t* head = Scratch(sectorBytes_);
    if (head == nullptr) return SetError(kErrOutOfMemory);
    const std::int64_t got = file_.ReadAt(head, sectorBytes_, offset);
    if (got > 0) scratchDirty_ = std::max(scratchDirty_, static_cast<std::size_t>(got));
    if (got < 4) return SetError(kErrInvalidIndex);
    std::optional<PartedFrameLayout> found = ReadPartedFrameLayout(
        {head, static_cast<std::size_t>(got)}, sectorBytes_, header_.trueImageSize);
    if (!found) return SetError(kErrInvalidDataLength);
    layout = std::move(*found);
    return true;
}

bool CQuorinSequencerDisk::ReadPartedFrame(CQuorinImage& image, std::uint32_t frame,
                                           std::uint64_t fileSize) {
    const std::uint64_t offset = RawFrameOffset(header_, frame);
    PartedFrameLayout layout;
    if (!ReadPartedLayout(offset, layout)) return false;
    if (offset + layout.dataLength + FrameTimestamp::kStoredSize > fileSize) {
        return SetError(kErrInvalidIndex);
    }
    // The buffer holds the frame's own length, which the file bounds.
    if (!image.EnsureBuffer(layout.transferLength)) return SetError(kErrOutOfMemory);
    ImageData& data = *image.GetImageData();
    const std::int64_t got = ReadChunked(file_, data.plane0, layout.transferLength, offset);
    if (got < static_cast<std::int64_t>(layout.dataLength + FrameTimestamp::kStoredSize)) {
        return SetError(kErrInvalidIndex);
    }
    data.plane1 = data.plane2 = nullptr;
    data.timestamp =
        ReadFrameTimestamp({data.plane0, static_cast<std::size_t>(got)}, layout.dataLength);
    return SetError(kErrSuccess);
}

void CQuorinSequencerDisk::ReadMetadata(CQuorinImage& image, std::uint32_t frame) {
    image.ClearMetadata();
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    FrameMetadata items;
    if (!index || !metadataFile_.IsOpen() || !metadataFile_.ReadFrame(*index, items)) return;
    for (std::int32_t i = 0; i < items.GetCount(); ++i)
        image.AddMetadata(*items.GetItem(i));
}

bool CQuorinSequencerDisk::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                             std::uint16_t& milliseconds,
                                             std::uint16_t& microseconds) {
    seconds = 0;
    milliseconds = 0;
    microseconds = 0;
    FileLock lock(fileLock_);
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!file_.IsOpen() || clamped == 0) return SetError(kErrInvalidIndex);

    const std::uint64_t offset = RawFrameOffset(header_, clamped);
    std::uint64_t at = offset + header_.imageInfo.imageSize;
    if (header_.imageInfo.imageFormat == kPartedJpegFormat) {
        // The timestamp of a parted frame follows its parts, not the image size.
        PartedFrameLayout layout;
        if (!ReadPartedLayout(offset, layout)) return false;
        at = offset + layout.dataLength;
    }
    const auto bytes = file_.ReadArrayAt<FrameTimestamp::kStoredSize>(at);
    if (!bytes) return SetError(kErrInvalidIndex);
    const FrameTimestamp timestamp = ReadFrameTimestamp(*bytes, 0);
    seconds = timestamp.seconds;
    milliseconds = timestamp.milliseconds;
    microseconds = timestamp.microseconds;
    return SetError(kErrSuccess);
}

// --- Writing ----------------------------------------------------------------------------------

bool CQuorinSequencerDisk::WriteFrame(CQuorinImage* image) {
    bool flushNow = false;
    {
        FileLock lock(fileLock_);
        if (!file_.IsOpen() || image == nullptr || image->GetImageData()->plane0 == nullptr ||
            image->GetImageInfo()->imageSize == 0 || writeIndex_ == 0) {
            return SetError(kErrNoSequenceOrInvalidImage);
        }
        const ImageInfo& info = *image->GetImageInfo();
        if (header_.allocatedFrames == 0) {
            const std::optional<std::uint32_t> stride =
                TrueImageSizeFor(info.imageSize, sectorBytes_);
            if (!stride) return SetError(kErrNoSequenceOrInvalidImage);
            header_.imageInfo = info;
            header_.trueImageSize = *stride;
        } else if (!AppendsAtWriterStride()) {
            return SetError(kErrIncompatibleImageFormat);
        }
        if (ImageInfo::Differs(info, header_.imageInfo)) {
            return SetError(kErrIncompatibleImageFormat);
        }
        bool written = false;
        if (info.imageFormat == kPartedJpegFormat) {
            written = WritePartedFrame(*image);
        } else if (!WriteMetadata(*image, writeIndex_)) {
            SetError(kErrImageNotWritten);
        } else {
            written = WritePixels(*image);
        }
        if (!written) {
            CutAfterLastFrame();
            return false;
        }
        FrameWritten();
        // Parted frames leave the header to Close.
        flushNow = info.imageFormat != kPartedJpegFormat && header_.allocatedFrames == 1;
    }
    // The header reaches the disk with the first frame.
    if (flushNow) Flush();
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDisk::AppendsAtWriterStride() const {
    if (HasWriterFrameStride(header_)) return true;
    LogPrintf(L"Frame stride %u is not the one of %u-byte frames: no frame is appended\n",
              header_.trueImageSize, header_.imageInfo.imageSize);
    return false;
}

bool CQuorinSequencerDisk::WritePixels(CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    ImageData& data = *image.GetImageData();
    const std::size_t size = info.imageSize;
    const std::size_t stride = header_.trueImageSize;
    if (!HoldsStoredPixels(image)) return SetError(kErrNoSequenceOrInvalidImage);
    const std::size_t used = size + FrameTimestamp::kStoredSize;
    std::uint8_t* source = data.plane0;
    // The three planes of format 300 are gathered one after another; a buffer without room for
    // the timestamp and padding is never written past its end. The padding behind the
    // timestamp goes to disk as zeros, never as what a buffer held before: the caller's buffer
    // may hold anything there at every frame (less than a sector), the scratch buffer only what
    // this object left in it.
    if (info.imageFormat == kFormatBgrPlanar || image.BufferCapacity() < stride) {
        source = Scratch(stride);
        if (source == nullptr) return SetError(kErrOutOfMemory);
        GatherStoredPixels(image, source);
        ClearScratchBehind(used);
    } else {
        std::memset(source + used, 0, stride - used);
    }
    WriteFrameTimestamp({source, stride}, size, data.timestamp);
    if (!WriteChunked(file_, source, stride, RawFrameOffset(header_, writeIndex_))) {
        return SetError(kErrImageNotWritten);
    }
    return true;
}

bool CQuorinSequencerDisk::WritePartedFrame(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    const std::size_t capacity = image.BufferCapacity();
    const std::optional<PartedFrameLayout> layout =
        ReadPartedFrameLayout({data.plane0, std::min<std::size_t>(capacity, header_.trueImageSize)},
                              sectorBytes_, header_.trueImageSize);
    if (!layout || layout->dataLength > capacity) return SetError(kErrInvalidDataLength);
    std::uint8_t* out = Scratch(layout->transferLength);
    if (out == nullptr) return SetError(kErrOutOfMemory);
    std::memcpy(out, data.plane0, layout->dataLength);
    WriteFrameTimestamp({out, layout->transferLength}, layout->dataLength, data.timestamp);
    ClearScratchBehind(layout->dataLength + FrameTimestamp::kStoredSize);
    if (!WriteChunked(file_, out, layout->transferLength, RawFrameOffset(header_, writeIndex_))) {
        return SetError(kErrImageNotWritten);
    }
    return true;
}

bool CQuorinSequencerDisk::WriteMetadata(const CQuorinImage& image, std::uint32_t frame) {
    if (image.GetMetadataCount() == 0 || !metadataFile_.IsOpen()) return true;
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    FrameMetadata items;
    for (int i = 0; i < image.GetMetadataCount(); ++i) {
        if (!items.AddCopy(*image.GetMetadata(i))) return false;
    }
    return index && metadataFile_.WriteFrame(*index, items);
}

void CQuorinSequencerDisk::CutAfterLastFrame() {
    const std::uint64_t end = RawFrameOffset(header_, header_.allocatedFrames + 1);
    const std::optional<std::uint64_t> size = file_.Size();
    if (size && *size >= end) file_.SetLength(end);
}

void CQuorinSequencerDisk::FrameWritten() {
    const std::uint32_t written = writeIndex_;
    writeIndex_ = written + 1;
    headerDirty_ = true;
    header_.allocatedFrames = std::max(header_.allocatedFrames, written);
}

// --- Truncate and sort ------------------------------------------------------------------------

void CQuorinSequencerDisk::Truncate(std::uint32_t frame) {
    FileLock lock(fileLock_);
    if (!file_.IsOpen() || frame == 0 || frame > header_.allocatedFrames) return;
    if (!file_.SetLength(RawFrameOffset(header_, frame))) return;
    if (readIndex_ >= frame && readIndex_ != 1) SetReadIndex(frame - 1);
    if (writeIndex_ >= frame && writeIndex_ != 1) SetWriteIndex(frame);
    header_.allocatedFrames = frame - 1;
    headerDirty_ = true;
    Flush();
}

bool CQuorinSequencerDisk::SortByTimestamp() {
    // The sort closes and reopens the file: playback ends first, outside the lock.
    StopPlayback();
    FileLock lock(fileLock_);
    // A sequence opened read-only is not replaced by a sorted copy.
    if (!file_.IsOpen() || readOnly_) return SetError(kErrNoSequenceOrInvalidImage);
    if (header_.allocatedFrames <= 1) return SetError(kErrSuccess);
    const std::wstring sortedPath = path_ + L" sorted";
    if (!WriteSortedCopy(sortedPath)) {
        platform::DeleteFile(sortedPath);
        platform::DeleteWithIndexStream(MetadataPath(sortedPath));
        return false;
    }
    return ReplaceBySortedCopy(sortedPath);
}

bool CQuorinSequencerDisk::WriteSortedCopy(const std::wstring& sortedPath) {
    const std::uint32_t count = header_.allocatedFrames;
    const bool rawFrames = HoldsWholeRawFrames();
    SortOrder order;
    order.reserve(count);
    RawBatch batch;
    if (!rawFrames || !GatherRawTimestamps(order, batch)) {
        order.clear();
        for (std::uint32_t frame = 1; frame <= count; ++frame) {
            std::int32_t seconds = 0;
            std::uint16_t milliseconds = 0;
            std::uint16_t microseconds = 0;
            if (!GetFrameTimestamp(frame, seconds, milliseconds, microseconds)) return false;
            order.emplace_back(SortKey({seconds, milliseconds, microseconds}), frame);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    CQuorinSequencerDisk sorted;
    if (!sorted.Create(sortedPath, false)) return SetError(sorted.GetLastErrorCode());
    if (metadataFile_.IsOpen()) {
        if (!sorted.AttachMetadataFile(metadataFile_.GetFixedRecordSize(),
                                       metadataFile_.GetInfoSize())) {
            return SetError(kErrCannotOpenFile);
        }
        FrameMetadata lead;
        if (metadataFile_.ReadLeadMetadata(lead) && lead.GetCount() > 0 &&
            !sorted.metadataFile_.WriteLeadMetadata(lead)) {
            return SetError(kErrImageNotWritten);
        }
    }

    CQuorinImage work;
    struct ReleaseWork {
        CQuorinImage& image;
        ~ReleaseWork() { image.Release(true); }
    } releaseWork{work};
    std::int32_t newReference = header_.referenceFrame;
    for (std::uint32_t position = 1; position <= count; ++position) {
        if (static_cast<std::int64_t>(order[position - 1].second) == header_.referenceFrame) {
            newReference = static_cast<std::int32_t>(position);
        }
    }
    for (std::uint32_t position = 1; position <= count; ++position) {
        const std::uint32_t frame = order[position - 1].second;
        // The first frame goes through the writer, which lays out the new file and checks the
        // image; the others move as raw strides where both files share that layout.
        if (position == 1 || !rawFrames || !SameRawLayout(sorted)) {
            if (!ReadFrame(&work, frame)) return false;
            if (!HoldsMetadataRecord(frame)) work.ClearMetadata();
            if (!sorted.WriteFrame(&work)) return SetError(sorted.GetLastErrorCode());
            continue;
        }
        const std::uint32_t moved = MoveRawFrames(sorted, order, position, batch);
        if (moved == 0) return false;
        position += moved - 1;
    }

    // Every header field of this sequence, with the layout of the new file. The frames are in
    // time order now, so the oldest is frame 1: no loop start.
    SequenceHeader kept = header_;
    const SequenceHeader& layout = sorted.header_;
    kept.version = layout.version;
    kept.imageInfo = layout.imageInfo;
    kept.allocatedFrames = layout.allocatedFrames;
    kept.trueImageSize = layout.trueImageSize;
    kept.sectorSize = layout.sectorSize;
    kept.preallocatedFrames = 0;
    kept.appendedIndexOffset = 0;
    kept.loopStart = 0;
    kept.referenceFrame = newReference;
    if (!(kept.frameRate > 0)) kept.frameRate = layout.frameRate;
    kept.flags =
        (kept.flags & ~std::uint32_t{kFlagMetadataFile}) | (layout.flags & kFlagMetadataFile);
    sorted.header_ = kept;
    sorted.headerDirty_ = true;
    if (!sorted.Close()) return SetError(sorted.GetLastErrorCode());
    return true;
}

bool CQuorinSequencerDisk::HoldsWholeRawFrames() {
    const ImageInfo& info = header_.imageInfo;
    if (info.imageFormat == kPartedJpegFormat || info.imageSize == 0 ||
        !HasValidRawFrameStride(header_)) {
        return false;
    }
    const std::optional<std::uint64_t> fileSize = file_.Size();
    return fileSize && RawFrameOffset(header_, header_.allocatedFrames) + info.imageSize +
                               FrameTimestamp::kStoredSize <=
                           *fileSize;
}

bool CQuorinSequencerDisk::HoldsMetadataRecord(std::uint32_t frame) {
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    return index && *index < metadataFile_.GetFrameCount();
}

bool CQuorinSequencerDisk::SameRawLayout(const CQuorinSequencerDisk& sorted) const {
    return sorted.header_.trueImageSize == header_.trueImageSize &&
           !ImageInfo::Differs(sorted.header_.imageInfo, header_.imageInfo);
}

bool CQuorinSequencerDisk::RawBatch::Prepare(std::uint64_t stride) {
    if (frames != 0) return true;
    const std::uint64_t count = std::max<std::uint64_t>(1, kSortBatchBytes / stride);
    if (!in.Resize(count * stride) || !out.Resize(count * stride)) return false;
    frames = static_cast<std::uint32_t>(count);
    return true;
}

bool CQuorinSequencerDisk::GatherRawTimestamps(SortOrder& order, RawBatch& batch) {
    const std::uint64_t stride = header_.trueImageSize;
    const std::uint64_t size = header_.imageInfo.imageSize;
    const std::uint32_t count = header_.allocatedFrames;
    if (!batch.Prepare(stride)) return false;
    const bool wholeFrames = stride <= kWholeFrameTimestampStride;
    for (std::uint32_t frame = 1; frame <= count;) {
        const std::uint32_t frames = wholeFrames ? std::min(batch.frames, count - frame + 1) : 1;
        std::uint64_t start = RawFrameOffset(header_, frame);
        std::uint64_t length = frames * stride;
        std::uint64_t at = size;  // the first timestamp, from `start`
        if (!wholeFrames) {
            const std::uint64_t timestamp = start + size;
            start = timestamp / sectorBytes_ * sectorBytes_;
            length = platform::RoundUpToAlignment(timestamp + FrameTimestamp::kStoredSize,
                                                  sectorBytes_) -
                     start;
            at = timestamp - start;
        }
        const std::int64_t got = ReadChunked(file_, batch.in.data(), length, start);
        const std::uint64_t needed = (frames - 1) * stride + at + FrameTimestamp::kStoredSize;
        if (got < 0 || static_cast<std::uint64_t>(got) < needed) return false;
        for (std::uint32_t n = 0; n < frames; ++n) {
            const FrameTimestamp timestamp = ReadFrameTimestamp(
                {batch.in.data(), static_cast<std::size_t>(got)}, n * stride + at);
            order.emplace_back(SortKey(timestamp), frame + n);
        }
        frame += frames;
    }
    return true;
}

std::uint32_t CQuorinSequencerDisk::MoveRawFrames(CQuorinSequencerDisk& sorted,
                                                  const SortOrder& order, std::uint32_t position,
                                                  RawBatch& batch) {
    const std::uint64_t stride = header_.trueImageSize;
    const std::uint64_t used =
        std::uint64_t{header_.imageInfo.imageSize} + FrameTimestamp::kStoredSize;
    if (!batch.Prepare(stride)) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    const auto frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(batch.frames, order.size() - position + 1));
    // The batch's frames in file order, each with its place in the batch.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sources;
    sources.reserve(frames);
    for (std::uint32_t slot = 0; slot < frames; ++slot)
        sources.emplace_back(order[position - 1 + slot].second, slot);
    std::sort(sources.begin(), sources.end());

    for (std::size_t first = 0; first < sources.size();) {
        // One read covers a run of frames close to each other.
        const std::uint32_t from = sources[first].first;
        std::size_t last = first;
        while (last + 1 < sources.size() && sources[last + 1].first - from < batch.frames &&
               (sources[last + 1].first - sources[last].first - 1) * stride <= kSortReadGapBytes) {
            ++last;
        }
        const std::uint64_t span = sources[last].first - from + 1;
        const std::int64_t got =
            ReadChunked(file_, batch.in.data(), span * stride, RawFrameOffset(header_, from));
        if (got < 0 || static_cast<std::uint64_t>(got) < (span - 1) * stride + used) {
            SetError(kErrInvalidIndex);
            return 0;
        }
        for (std::size_t n = first; n <= last; ++n) {
            std::uint8_t* target = batch.out.data() + sources[n].second * stride;
            std::memcpy(target, batch.in.data() + (sources[n].first - from) * stride, used);
            // The padding goes to disk as zeros, as the writer lays it out.
            std::memset(target + used, 0, stride - used);
        }
        first = last + 1;
    }

    // Each frame's record goes before the pixels, as the writer orders them.
    if (metadataFile_.IsOpen() && sorted.metadataFile_.IsOpen()) {
        for (std::uint32_t slot = 0; slot < frames; ++slot) {
            const std::uint32_t source = order[position - 1 + slot].second;
            const std::optional<std::int32_t> target = MetadataIndex(position + slot);
            FrameMetadata items;
            if (!HoldsMetadataRecord(source) ||
                !metadataFile_.ReadFrame(*MetadataIndex(source), items) || items.GetCount() == 0) {
                continue;
            }
            if (!target || !sorted.metadataFile_.WriteFrame(*target, items)) {
                SetError(kErrImageNotWritten);
                return 0;
            }
        }
    }
    if (!WriteChunked(sorted.file_, batch.out.data(), frames * stride,
                      RawFrameOffset(sorted.header_, position))) {
        SetError(kErrImageNotWritten);
        return 0;
    }
    for (std::uint32_t slot = 0; slot < frames; ++slot)
        sorted.FrameWritten();
    return frames;
}

bool CQuorinSequencerDisk::ReplaceBySortedCopy(const std::wstring& sortedPath) {
    const std::wstring path = path_;
    bool readOnly = readOnly_;
    const std::wstring sortedMetadata = MetadataPath(sortedPath);
    // The metadata file goes first, so that closing it later cannot touch its successor.
    metadataFile_.Close();
    // One rename puts the sorted file in place: the sequence is never missing under its name.
    if (!platform::RenameFile(sortedPath, path)) {
        if ((header_.flags & kFlagMetadataFile) != 0) metadataFile_.Open(MetadataPath(path));
        platform::DeleteFile(sortedPath);
        platform::DeleteWithIndexStream(sortedMetadata);
        return SetError(kErrCannotOpenFile);
    }
    const bool metadataMoved = !platform::FileExists(sortedMetadata) ||
                               platform::RenameWithIndexStream(sortedMetadata, MetadataPath(path));
    headerDirty_ = false;  // the header belongs to the file that was replaced
    CloseLocked();
    if (!OpenLocked(path, readOnly, true)) return SetError(kErrCannotOpenFile);
    return SetError(metadataMoved ? kErrSuccess : kErrCannotOpenFile);
}
