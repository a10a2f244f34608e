/*
 * Runs a sequence file from creation or opening to Close, with the coding itself left to the
 * derived class. A write passes WriteRefusal, AcceptGeometry and PrepareCodec, is coded by
 * EncodeFrame into the record buffer and ends in StoreBlock, which advances the write index. A
 * read sizes the image from the header, fetches the record, decodes it and then adds timestamp and
 * metadata. Frame numbers start at 1, and both indices are 0 while the sequence is closed. header_
 * is shared with records_ by reference, so steps that reset or rewrite it depend on their order.
 */
#include "seqlib/compressed/CompressedDiskSequencer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/File.h"
#include "seqlib/Codes.h"

namespace seqlib {
namespace {

using ClassLock = std::lock_guard<std::recursive_mutex>;

// A frame is read only when its geometry is at most this many times the file: none of the
// codings makes a frame more than 256 times smaller (LZ spends a byte per 255 bytes of a match,
// JPEG a few bits per block of 8 x 8 pixels, the other coders at least a bit per pixel), so a
// larger geometry is a damaged header or record, and must not size the image's buffer.
constexpr std::uint64_t kMaxExpansion = 1024;

std::wstring MetadataPath(std::wstring_view path) {
    return std::wstring(path) + L".metadata";
}

// Frames count from 1 and metadata records from 0: frame 1 maps to 0 and frame 2147483648 to
// 2147483647, the last index that fits. Frame 0 and larger frames have no record.
std::optional<std::int32_t> MetadataIndex(std::uint32_t frame) {
    if (frame == 0 ||
        frame - 1 > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(frame - 1);
}

}  // namespace

CompressedDiskSequencer::~CompressedDiskSequencer() {
    // In a destructor this call reaches this class's Close, not an override, since the derived
    // part is already gone. A derived class has to end whatever uses its codec in its own
    // destructor.
    Close();
}

// --- Create, open, close ----------------------------------------------------------------------

bool CompressedDiskSequencer::CreateSequence(std::wstring_view path, bool useIndexFile,
                                             bool appendIndexCopy) {
    // The qualified name bypasses a derived override. The call stands before the lock so that
    // StopPlayback runs without this function holding it.
    CompressedDiskSequencer::Close();
    ClassLock lock(fileLock_);
    const std::int32_t created = records_.Create(
        path, useIndexFile ? IndexPlace::SideFile : IndexPlace::Stream, appendIndexCopy);
    if (created != kErrSuccess) return SetError(created);
    readIndex_ = 1;
    writeIndex_ = 1;
    // A metadata file left from an earlier sequence of this path does not belong to this one.
    platform::DeleteWithIndexStream(MetadataPath(path));
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::OpenSequence(std::wstring_view path, bool allowRebuild,
                                           bool useIndexFile, bool* readOnly,
                                           bool appendIndexCopy) {
    CompressedDiskSequencer::Close();
    ClassLock lock(fileLock_);
    bool onlyRead = readOnly != nullptr && *readOnly;
    RecordFileOpenOptions options;
    options.allowRebuild = allowRebuild;
    options.placeForNew = useIndexFile ? IndexPlace::SideFile : IndexPlace::Stream;
    options.appendCopy = appendIndexCopy;
    const std::int32_t opened = records_.Open(path, options, onlyRead);
    // Open may turn the flag on when the file can only be read; the caller learns this even if
    // opening then fails.
    if (readOnly != nullptr) *readOnly = onlyRead;
    if (opened != kErrSuccess) return SetError(opened);
    readIndex_ = 1;
    writeIndex_ = records_.WriteIndexAfterOpen();
    // The flags are those Open has just read into header_, so this test must follow it. The result
    // of opening the metadata file is not tested: the sequence opens either way, and ReadMetadata
    // gives no items while that file is closed.
    if ((header_.flags & kFlagMetadataFile) != 0) {
        metadataFile_.Open(MetadataPath(path), onlyRead);
    }
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::Close() {
    // Playback reads through the file: it ends before the file goes.
    StopPlayback();
    ClassLock lock(fileLock_);
    // The write index and header_ are handed over for the last time here, so both may be reset
    // only after this call.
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
    // A sequence just created holds no frames and reports false here although it accepts writes;
    // the write path therefore asks records_.IsOpen() instead.
    return records_.IsOpen() && header_.allocatedFrames > 0;
}

bool CompressedDiskSequencer::CanRewrite() {
    // A fixed record size of 0 means metadata records of varying length, which cannot be replaced
    // in place.
    if (metadataFile_.IsOpen() && metadataFile_.GetFixedRecordSize() == 0) return false;
    // A negative size read from a file means records of their own length, which never move.
    return records_.FixedFrameSize() > 0;
}

void CompressedDiskSequencer::SetReadIndex(std::uint32_t index) {
    ClassLock lock(fileLock_);
    // With 10 frames, index 0 becomes 1 and index 25 becomes 10. While the sequence is empty, a
    // non-zero index becomes 0, which ReadFrame refuses.
    readIndex_ = index == 0 ? 1 : std::min(index, header_.allocatedFrames);
}

std::uint32_t CompressedDiskSequencer::GetReadIndex() {
    ClassLock lock(fileLock_);
    return readIndex_;
}

void CompressedDiskSequencer::SetWriteIndex(std::uint32_t index) {
    ClassLock lock(fileLock_);
    // An index that cannot be used is ignored without an error. There is no upper limit here: with
    // fixed frame sizes, index 20 is accepted in a sequence of 10 frames.
    if (index != 0 && CanRewrite()) writeIndex_ = index;
}

std::uint32_t CompressedDiskSequencer::GetWriteIndex() {
    ClassLock lock(fileLock_);
    return writeIndex_;
}

void CompressedDiskSequencer::SetFrameRate(double rate) {
    // Zero, negative and NaN rates fail the comparison and leave the earlier rate in place.
    if (rate > 0) header_.frameRate = rate;
}

double CompressedDiskSequencer::GetFrameRate() {
    return header_.frameRate;
}

bool CompressedDiskSequencer::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                                std::uint16_t& milliseconds,
                                                std::uint16_t& microseconds) {
    // Cleared first, so a caller that ignores the result sees zeros and no stale values.
    seconds = 0;
    milliseconds = 0;
    microseconds = 0;
    ClassLock lock(fileLock_);
    if (!records_.IsOpen() || frame == 0) return SetError(kErrInvalidIndex);
    // A frame past the end answers with the last frame's timestamp, matching the clamping in
    // ReadFrame.
    const FrameTimestamp stamp = records_.Entry(std::min(frame, header_.allocatedFrames)).timestamp;
    seconds = stamp.seconds;
    milliseconds = stamp.milliseconds;
    microseconds = stamp.microseconds;
    return SetError(kErrSuccess);
}

bool CompressedDiskSequencer::AttachMetadataFile(std::int32_t fixedRecordSize,
                                                 std::int32_t infoSize) {
    ClassLock lock(fileLock_);
    // Only a sequence without frames can take a metadata file, so no frame is older than the file.
    // The failing returns here do not set an error code.
    if (!records_.IsOpen() || header_.allocatedFrames != 0) return false;
    if (!metadataFile_.Create(MetadataPath(records_.Path()), fixedRecordSize, infoSize)) {
        return false;
    }
    // OpenSequence looks at this flag to decide whether to open the metadata file, so it is set
    // only once the file exists.
    header_.flags |= kFlagMetadataFile;
    return true;
}

void CompressedDiskSequencer::Truncate(std::uint32_t frame) {
    ClassLock lock(fileLock_);
    // A truncation never adds frames: a frame past the end keeps the sequence as it is.
    if (!records_.Truncate(frame)) return;
    // `frame` is the first frame to go. Truncate(5) on 10 frames moves a read index of 7 to 4, the
    // last one left, and a write index of 11 to 5, the next free place. An index of 1 stays.
    if (readIndex_ >= frame && readIndex_ != 1) SetReadIndex(frame - 1);
    if (writeIndex_ >= frame && writeIndex_ != 1) writeIndex_ = frame;
    // Written last so that the stored header carries the corrected write index.
    records_.WriteHeader(writeIndex_);
}

// --- Writing ----------------------------------------------------------------------------------

bool CompressedDiskSequencer::WriteFrame(CQuorinImage* image) {
    if (image == nullptr) return SetError(kErrNoSequenceOrInvalidImage);
    {
        ClassLock lock(fileLock_);
        if (const std::int32_t refused = WriteRefusal(*image); refused != kErrSuccess) {
            return SetError(refused);
        }
        if (!WriteLocked(*image)) return false;
    }
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

std::int32_t CompressedDiskSequencer::WriteRefusal(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (const std::int32_t refused = FormatError(info); refused != kErrSuccess) return refused;
    // Without rewriting only appending is possible: with 10 frames, write index 10 is refused and
    // 11 passes. The sum is 64 bits wide because 4294967295 + 1 would wrap to 0 and let a rewrite
    // through.
    if (!CanRewrite() && writeIndex_ < std::uint64_t{header_.allocatedFrames} + 1) {
        return kErrRewriteUnsupported;
    }
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    // The capacity test keeps the encoder from reading behind the pixels when an image declares a
    // larger size than its buffer has. A write index of 0 is that of a closed sequence.
    if (!records_.IsOpen() || records_.IsReadOnly() || !records_.HasIndex() || pixels == nullptr ||
        info.imageSize == 0 || image.BufferCapacity() < info.imageSize || writeIndex_ == 0) {
        return kErrNoSequenceOrInvalidImage;
    }
    return kErrSuccess;
}

bool CompressedDiskSequencer::AcceptGeometry(const ImageInfo& info) {
    // As long as no frame is counted, each call sets the geometry anew, so a first frame that
    // fails to code does not bind the next one to its layout.
    if (header_.allocatedFrames == 0) {
        header_.imageInfo = info;
        header_.trueImageSize = info.imageSize + FrameTimestamp::kStoredSize;
        return true;
    }
    // SetError returns false for an error code, so the right-hand side both records the code and
    // supplies the result.
    return !ImageInfo::Differs(info, header_.imageInfo) || SetError(kErrIncompatibleImageFormat);
}

bool CompressedDiskSequencer::WriteLocked(CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (!AcceptGeometry(info)) return false;
    // Also when appending to an opened sequence that no read has set the codec up for.
    if (!PrepareCodec(info.imageSize, CodecRefusalCode())) return false;
    // A length of 0 stops here with the code EncodeFrame has set; nothing has been stored and the
    // write index has not moved.
    const std::uint32_t length = EncodeFrame(image);
    return length != 0 && StoreBlock(image, length);
}

bool CompressedDiskSequencer::StoreRecord(const CQuorinImage& image,
                                          std::span<const std::uint8_t> record) {
    // WriteRecord is given a length and no pointer, so the block must lie at the start of this
    // buffer before StoreBlock runs.
    std::uint8_t* buffer = records_.Buffer(record.size());
    if (buffer == nullptr) return SetError(kErrOutOfMemory);
    std::memcpy(buffer, record.data(), record.size());
    return StoreBlock(image, static_cast<std::uint32_t>(record.size()));
}

bool CompressedDiskSequencer::StoreBlock(const CQuorinImage& image, std::uint32_t length) {
    NoteCompressedSize(logCompressSize_, length, minCompressedSize_, maxCompressedSize_);
    // The frame's metadata record goes first: a crash between the two then leaves a record
    // without its frame, never a frame that shows another's items.
    if (!WriteMetadata(image)) return SetError(kErrImageNotWritten);
    // The following index goes along as an argument while the member still names this frame. It
    // advances only after success, so a failed write can be repeated at the same place.
    const std::int32_t written =
        records_.WriteRecord(writeIndex_, length, image.GetImageData()->timestamp, writeIndex_ + 1);
    if (written != kErrSuccess) return SetError(written);
    ++writeIndex_;
    return true;
}

bool CompressedDiskSequencer::WriteMetadata(const CQuorinImage& image) {
    // Having no items, or no file to put them in, counts as success: the frame is then stored
    // without metadata.
    if (image.GetMetadataCount() == 0 || !metadataFile_.IsOpen()) return true;
    const std::optional<std::int32_t> index = MetadataIndex(writeIndex_);
    FrameMetadata items;
    for (int i = 0; i < image.GetMetadataCount(); ++i) {
        if (!items.AddCopy(*image.GetMetadata(i))) return false;
    }
    // A write index too large for a metadata record gives false, and StoreBlock then refuses the
    // whole frame.
    return index && metadataFile_.WriteFrame(*index, items);
}

// --- Reading ----------------------------------------------------------------------------------

bool CompressedDiskSequencer::ReadCurrentFrame(CQuorinImage* image) {
    // The lock is recursive, so ReadFrame can take it again; holding it here keeps readIndex_ from
    // changing before the call.
    ClassLock lock(fileLock_);
    return ReadFrame(image, readIndex_);
}

bool CompressedDiskSequencer::FrameFitsFile(std::uint64_t rawSize) {
    const std::optional<std::uint64_t> fileSize = records_.FileSize();
    // An unknown file size and an empty geometry are refused as well. For a file of 1000000 bytes
    // the limit is a raw frame of 1024000000 bytes.
    if (!fileSize || rawSize == 0 || rawSize > *fileSize * kMaxExpansion) {
        LogPrintf(L"A frame of %llu bytes cannot come from this file\n",
                  static_cast<unsigned long long>(rawSize));
        return SetError(kErrInvalidIndex);
    }
    return true;
}

bool CompressedDiskSequencer::PrepareImage(CQuorinImage& image) {
    const ImageInfo& info = header_.imageInfo;
    // The first factor widens the whole product: 65536 x 65536 pixels would wrap to 0 in 32 bits
    // and slip past the size check. A 640 x 480 frame at 16 bits gives 614400.
    const std::uint64_t rawSize = std::uint64_t{info.width} * info.height * info.bitDepth / 8;
    if (!FrameFitsFile(rawSize)) return false;
    // An image that already has this layout keeps its buffer, so repeated reads into one image
    // need not release it.
    if (ImageInfo::Differs(*image.GetImageInfo(), info)) {
        image.Release(true);
        *image.GetImageInfo() = info;
        // The size only grows here, so a larger value already in the header survives.
        header_.trueImageSize = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(header_.trueImageSize, rawSize + FrameTimestamp::kStoredSize));
    }
    if (!PrepareCodec(rawSize, kErrInvalidIndex)) return false;
    if (!image.EnsureBuffer(static_cast<std::size_t>(rawSize) + FrameTimestamp::kStoredSize)) {
        return SetError(kErrOutOfMemory);
    }
    ImageData& data = *image.GetImageData();
    // Decoding fills plane0 alone; pointers left from another layout would refer to memory that no
    // longer fits the image.
    data.plane1 = data.plane2 = nullptr;
    return true;
}

bool CompressedDiskSequencer::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    ClassLock lock(fileLock_);
    // A frame past the end reads the last one. In an empty sequence the result is 0, which the
    // next test refuses.
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!records_.IsOpen() || clamped == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    if (!PrepareImage(*image)) return false;

    StoredRecord record;
    const std::int32_t read = records_.ReadRecord(clamped, record);
    if (read != kErrSuccess) return SetError(read);
    // Fetched after PrepareImage, which may have replaced the buffer and with it plane0 and the
    // capacity.
    ImageData& data = *image->GetImageData();
    const std::size_t capacity = image->BufferCapacity();
    std::int32_t decoded = kErrSuccess;
    if (record.block.empty()) {
        std::memset(data.plane0, 0, capacity);  // a frame cut to F, or never written
    } else {
        // A decoding error is kept and not returned at once: the image still gets its layout,
        // timestamp and metadata, and the code is reported at the end.
        decoded = DecodeBlock(record.block, data.plane0, capacity);
    }
    *image->GetImageInfo() = header_.imageInfo;
    data.timestamp = record.timestamp;
    ReadMetadata(*image, clamped);
    if (decoded != kErrSuccess) {
        LogPrintf(L"Frame %u could not be decoded\n", clamped);
        return SetError(decoded);
    }
    return SetError(kErrSuccess);
}

void CompressedDiskSequencer::ReadMetadata(CQuorinImage& image, std::uint32_t frame) {
    // Cleared before any early return, so an image used again does not keep the items of the frame
    // it held before.
    image.ClearMetadata();
    const std::optional<std::int32_t> index = MetadataIndex(frame);
    FrameMetadata items;
    if (!index || !metadataFile_.IsOpen() || !metadataFile_.ReadFrame(*index, items)) return;
    for (std::int32_t i = 0; i < items.GetCount(); ++i)
        image.AddMetadata(*items.GetItem(i));
}

}  // namespace seqlib
