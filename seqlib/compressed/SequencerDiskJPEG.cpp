/*
 * Stores frames as JPEG records, reads them back and can rewrite a whole file in timestamp order.
 * The coder's quality and lossless flag are saved in the header and taken from it again on
 * opening. DecodeRecord attaches the raw record to the image it fills, and sorting builds on this:
 * ReadFrame here feeds WriteFrame of a second sequence, which can store a baseline record without
 * encoding it again. The finished copy then takes the original's place by renaming, and the file
 * is reopened.
 */
#include "seqlib/compressed/SequencerDiskJPEG.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/File.h"
#include "seqlib/Codes.h"
#include "seqlib/compressed/JpegPlaceholder.h"

using namespace seqlib;

namespace {

using ClassLock = std::lock_guard<std::recursive_mutex>;

constexpr std::uint32_t kSettingsMarker = 0x80000000;
constexpr std::uint32_t kSettingsLossless = 0x40000000;
constexpr std::uint32_t kLengthWord = 4;

// An image that gives its buffers back when it goes.
struct ScratchImage {
    CQuorinImage image;
    ScratchImage() = default;
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;
    ~ScratchImage() { image.Release(true); }
};

std::wstring IndexFilePath(const std::wstring& path) {
    return path + L".idx";
}

std::wstring MetadataFilePath(const std::wstring& path) {
    return path + L".metadata";
}

// Called at whatever stage the copy stopped, so some of these files may not exist; the outcome of
// each deletion is ignored.
void DeleteSortedCopy(const std::wstring& sortedPath) {
    for (const std::wstring& file :
         {sortedPath, IndexFilePath(sortedPath), MetadataFilePath(sortedPath)}) {
        platform::DeleteWithIndexStream(file);
    }
}

}  // namespace

// --- Create, open, close ----------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::Create(std::wstring_view path, bool useIndexFile,
                                      std::int32_t quality, bool lossless, bool appendIndexCopy) {
    // Ends an earlier sequence but keeps the device loaded by SetDevice, which Close would give
    // back.
    CloseKeepingDevice();
    if (!CreateSequence(path, useIndexFile, appendIndexCopy)) return false;
    ClassLock lock(fileLock_);
    coder_.Configure(quality, lossless);
    StoreSettings();
    // The settings were put into the header after CreateSequence, so it is marked as changed.
    records_.MarkHeaderDirty();
    return true;
}

bool CQuorinSequencerDiskJPEG::Open(std::wstring_view path, bool allowRebuild, bool useIndexFile,
                                    bool* readOnly, bool appendIndexCopy) {
    CloseKeepingDevice();
    if (!OpenSequence(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy)) return false;
    ClassLock lock(fileLock_);
    TakeSettings();
    return true;
}

// The lossless flag comes from the compression code, not from the flag bit in jpegSettings; only
// the low byte, the quality, is read from there.
void CQuorinSequencerDiskJPEG::TakeSettings() {
    coder_.Configure(static_cast<std::int32_t>(header_.jpegSettings & 0xFF),
                     header_.compression == kCompressionLosslessJpeg);
}

void CQuorinSequencerDiskJPEG::StoreSettings() {
    header_.compression = coder_.Code();
    // Quality 90 (0x5A) with the lossless flag gives 0xC000005A, without it 0x8000005A. The
    // quality must fit the low byte, or it would spill into bits that TakeSettings masks off.
    header_.jpegSettings = static_cast<std::uint32_t>(coder_.Quality()) | kSettingsMarker |
                           (coder_.IsLossless() ? kSettingsLossless : 0);
}

// --- Writing ----------------------------------------------------------------------------------

std::int32_t CQuorinSequencerDiskJPEG::FormatError(const ImageInfo& info) const {
    return coder_.Takes(info) ? kErrSuccess : kErrFormatNotSupportedBySequence;
}

std::uint32_t CQuorinSequencerDiskJPEG::EncodeFrame(const CQuorinImage& image) {
    // As long as the sequence has no frames, the header follows the coder's current settings.
    if (header_.allocatedFrames == 0) StoreSettings();
    const std::size_t capacity = coder_.RecordCapacity(*image.GetImageInfo());
    // A capacity of 0 means the coder has no record for this image layout, which is reported as a
    // conversion error and not as lack of memory. The extra bytes are for the timestamp stored
    // with the record.
    std::uint8_t* buffer =
        capacity == 0 ? nullptr : records_.Buffer(capacity + FrameTimestamp::kStoredSize);
    if (buffer == nullptr) {
        SetError(capacity == 0 ? kErrUnsupportedConversion : kErrOutOfMemory);
        return 0;
    }
    const std::uint32_t length = coder_.Encode(image, buffer, records_.BufferCapacity());
    if (length == 0) SetError(kErrUnsupportedConversion);
    return length;
}

// --- Sorting ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::SortByTimestamp() {
    // Playback reads through the file that is replaced, and the queue's worker needs the lock
    // to store what it holds: both end before the lock is taken.
    StopPlayback();
    gpu_.Stop();
    // Sorting does not start once a queued frame has been lost.
    if (const std::int32_t lost = gpu_.AsyncError(); lost != kErrSuccess) return SetError(lost);
    ClassLock lock(fileLock_);
    if (!records_.IsOpen() || records_.IsReadOnly()) return SetError(kErrNoSequenceOrInvalidImage);
    // No frame or a single one is already in order, which counts as success.
    if (header_.allocatedFrames < 2) return SetError(kErrSuccess);
    const std::wstring path = records_.Path();
    // The copy lies beside the original, so the later rename stays within one folder.
    const std::wstring sortedPath = path + L" sorted";
    bool copied = false;
    {
        // The block ends the copy's life before its files are renamed. Close stands to the left of
        // && so that it runs after a failed copy too.
        CQuorinSequencerDiskJPEG sorted;
        copied = WriteSortedCopy(sorted, sortedPath);
        // The copy's header and index are written by its Close.
        copied = sorted.Close() && copied;
    }
    // Read now, because the records are closed before the file is opened again.
    const bool appendCopy = records_.AppendsIndexCopy();
    if (!copied) {
        LogPrintf(L"The frames could not be sorted; the sequence stays as it was\n");
        DeleteSortedCopy(sortedPath);
        return SetError(kErrImageNotWritten);
    }
    // The original must be closed before another file can take its name. Up to here it has not
    // been changed.
    if (!CloseKeepingDevice()) {
        DeleteSortedCopy(sortedPath);
        return SetError(kErrImageNotWritten);
    }
    const bool replaced = ReplaceBySortedCopy(path, sortedPath);
    bool readOnly = false;
    // Also after a failed replacement: the original, its index rebuilt when it is gone.
    if (!OpenSequence(path, true, true, &readOnly, appendCopy)) return false;
    // CloseKeepingDevice reset the coder, so quality and lossless flag are taken from the header
    // again.
    TakeSettings();
    // The sequence is open again in either case; the code tells whether the sorted order took
    // effect.
    return SetError(replaced ? kErrSuccess : kErrImageNotWritten);
}

bool CQuorinSequencerDiskJPEG::WriteSortedCopy(CQuorinSequencerDiskJPEG& sorted,
                                               const std::wstring& sortedPath) {
    std::vector<double> keys;
    keys.reserve(header_.allocatedFrames);
    // Frames count from 1 while keys count from 0: keys[0] belongs to frame 1.
    for (std::uint32_t frame = 1; frame <= header_.allocatedFrames; ++frame)
        keys.push_back(TimestampKey(records_.Entry(frame).timestamp));
    // A reference outside 1 to allocatedFrames names no frame and is not translated below.
    const std::int32_t reference = header_.referenceFrame;
    const bool hasReference =
        reference > 0 && static_cast<std::uint32_t>(reference) <= header_.allocatedFrames;
    // The index goes into a separate file, whatever the original uses, because ReplaceBySortedCopy
    // moves it by renaming that file.
    if (!sorted.Create(sortedPath, true, coder_.Quality(), coder_.IsLossless(), false)) {
        return false;
    }
    if (metadataFile_.IsOpen() && !sorted.AttachMetadataFile(metadataFile_.GetFixedRecordSize(),
                                                             metadataFile_.GetInfoSize())) {
        return false;
    }
    // Every field of this header goes with the copy but those that count its own frames.
    const SequenceHeader own = sorted.header_;
    // The whole header is taken over first and the copy's own values are put back after it; the
    // other order would lose them. It must happen before the first WriteFrame, which counts frames
    // in this header.
    sorted.header_ = header_;
    sorted.header_.allocatedFrames = 0;
    sorted.header_.appendedIndexOffset = own.appendedIndexOffset;
    sorted.header_.savedWriteIndex = own.savedWriteIndex;
    // The metadata flag tells whether the copy has such a file of its own; the other flags come
    // from this sequence.
    sorted.header_.flags = (header_.flags & ~kFlagMetadataFile) | (own.flags & kFlagMetadataFile);
    // Without this, PreEncodedRecord would ignore the record each image carries, and baseline
    // frames would be encoded a second time with further loss.
    sorted.storeUserData_ = true;
    ScratchImage scratch;
    std::uint32_t position = 0;
    for (const std::uint32_t frame : TimestampOrder(keys)) {
        ++position;
        // ReadFrame takes the class lock again, which works because it is recursive. One frame
        // that cannot be read or written gives up the whole copy, so none is silently left out.
        if (!ReadFrame(&scratch.image, frame) || !sorted.WriteFrame(&scratch.image)) {
            LogPrintf(L"Frame %u could not be copied in order\n", frame);
            return false;
        }
        if (hasReference && frame == static_cast<std::uint32_t>(reference)) {
            // The reference follows its frame to the new place: with the order 3, 1, 2 and
            // reference 1, the copy's reference becomes 2.
            sorted.header_.referenceFrame = static_cast<std::int32_t>(position);
        }
    }
    // Set again after the last write, so the copy ends with this sequence's rate whatever the
    // writes did to it.
    sorted.header_.frameRate = header_.frameRate;
    sorted.records_.MarkHeaderDirty();
    return true;
}

bool CQuorinSequencerDiskJPEG::ReplaceBySortedCopy(const std::wstring& path,
                                                   const std::wstring& sortedPath) {
    // The old index goes first: a crash before the new one is in place leaves a file whose
    // index the next Open rebuilds from its records, never a file with another's index.
    platform::DeleteFile(platform::IndexStreamPath(path));
    platform::DeleteFile(IndexFilePath(path));
    // The records move first, and a failure there skips the index. If only the index rename fails,
    // the sorted records are already in place and their index has to be rebuilt.
    if (!platform::RenameFile(sortedPath, path) ||
        !platform::RenameFile(IndexFilePath(sortedPath), IndexFilePath(path))) {
        LogPrintf(L"The sorted sequence could not replace the original\n");
        DeleteSortedCopy(sortedPath);
        return false;
    }
    // The metadata items follow their frames; a stale file must not stay behind.
    if (platform::FileExists(MetadataFilePath(sortedPath))) {
        // A failure here makes the whole replacement count as failed, although records and index
        // have already moved.
        return platform::RenameFile(MetadataFilePath(sortedPath), MetadataFilePath(path));
    }
    platform::DeleteFile(MetadataFilePath(path));
    return true;
}

// --- Reading ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    ClassLock lock(fileLock_);
    // A number past the end reads the last frame: 15 of 10 gives frame 10. The result is 0 for
    // frame 0 or an empty sequence, which the next line refuses.
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!records_.IsOpen() || clamped == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    StoredRecord record;
    const std::int32_t read = records_.ReadRecord(clamped, record);
    if (read != kErrSuccess) return SetError(read);
    // Checked before the block, since a cut record has no usable image data; cutLength is the size
    // the text asks the user to allocate.
    if (record.cutLength != 0) {
        // A record longer than the fixed frame size: the frame cannot be shown.
        if (!MakeJpegPlaceholder(*image, record.cutLength)) return SetError(kErrOutOfMemory);
    } else if (record.block.empty()) {
        LogPrintf(L"Frame %u was never written\n", clamped);
        return SetError(kErrInvalidIndex);
    } else if (!DecodeRecord(*image, record.block)) {
        return false;
    }
    ImageData& data = *image->GetImageData();
    // A placeholder gets the frame's timestamp and metadata as well.
    data.timestamp = record.timestamp;
    ReadMetadata(*image, clamped);
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskJPEG::DecodeRecord(CQuorinImage& image,
                                            std::span<const std::uint8_t> record) {
    ImageInfo read;
    const ImageInfo& stored = header_.imageInfo;
    // Only the size must match the header; the format is taken from the record and adjusted below.
    if (!coder_.ReadGeometry(record, read) || read.width != stored.width ||
        read.height != stored.height) {
        LogPrintf(L"A JPEG record of %zu bytes does not hold a frame of this sequence\n",
                  record.size());
        return SetError(kErrInvalidIndex);
    }
    // Grey frames keep their own format (a Bayer frame stays one); colour reads as BGR.
    if (read.imageFormat == kFormatMono && stored.imageFormat == kFormatMonoBayer) {
        read.imageFormat = kFormatMonoBayer;
    }
    // Widened before multiplying, so large sizes do not wrap at 32 bits. 1920 x 1080 at 24 bits
    // gives 6,220,800 bytes.
    const std::uint64_t bytes = std::uint64_t{read.width} * read.height * (read.bitDepth / 8);
    // Has to pass before the byte count is narrowed to 32 bits.
    if (!FrameFitsFile(bytes)) return false;
    read.imageSize = static_cast<std::uint32_t>(bytes);
    // An image that already has this layout and enough room keeps its buffer, so reading frame
    // after frame into it does not allocate each time.
    if (ImageInfo::Differs(*image.GetImageInfo(), read) || image.BufferCapacity() < bytes) {
        image.Release(false);
        *image.GetImageInfo() = read;
        if (!image.EnsureBuffer(static_cast<std::size_t>(bytes))) return SetError(kErrOutOfMemory);
    }
    *image.GetImageInfo() = read;
    ImageData& data = *image.GetImageData();
    // The decoded frame lies in plane0 alone; pointers left from a planar image must not survive.
    data.plane1 = data.plane2 = nullptr;
    if (const std::int32_t decoded = DecodeBlock(record, data.plane0, image.BufferCapacity());
        decoded != kErrSuccess) {
        LogPrintf(L"A JPEG record of %zu bytes could not be decoded\n", record.size());
        return SetError(decoded);
    }
    // The record stays with the frame, so that it can go into another JPEG sequence as it is.
    std::uint8_t* block = image.AllocateUserData(
        coder_.Code(), static_cast<std::int32_t>(record.size() - kLengthWord));
    if (block == nullptr) return SetError(kErrOutOfMemory);
    // The allocation was asked for the size without the length word, but the word is copied too: a
    // 1000-byte record asks for 996 and copies 1000. The block must therefore start at the length
    // word, where PreEncodedRecord later finds the size.
    std::memcpy(block, record.data(), record.size());
    return true;
}

// The coder gives only yes or no, so every decoding failure is reported with the same code.
std::int32_t CQuorinSequencerDiskJPEG::DecodeBlock(std::span<const std::uint8_t> block,
                                                   std::uint8_t* plane, std::size_t capacity) {
    return coder_.Decode(block, plane, capacity) ? kErrSuccess : kErrInvalidIndex;
}
