#include "seqlib/compressed/SequencerDiskJPEG.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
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
constexpr std::int32_t kUserDataJpeg = kCompressionJpeg;
constexpr std::uint32_t kLengthWord = 4;
// A frame is decoded only when its pixels are at most this many times the file: no JPEG record
// codes a frame more than a few hundred times smaller, so a larger geometry is a damaged file
// and must not size the image's buffer.
constexpr std::uint64_t kMaxExpansion = 1024;

// The layouts the processor encoder takes as they are.
bool IsEncodableFormat(const ImageInfo& info, bool lossless) {
    const bool grey = info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer;
    if (lossless) return grey && (info.bitDepth == 8 || info.bitDepth == 16);
    if (grey) return info.bitDepth == 8;
    if (info.imageFormat == kFormatBgr || info.imageFormat == kFormatRgb) {
        return info.bitDepth == 24;
    }
    return info.imageFormat == kFormatBgrx && info.bitDepth == 32;
}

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

void DeleteSortedCopy(const std::wstring& sortedPath) {
    for (const std::wstring& file :
         {sortedPath, IndexFilePath(sortedPath), MetadataFilePath(sortedPath)}) {
        platform::DeleteWithIndexStream(file);
    }
}

}  // namespace

CQuorinSequencerDiskJPEG::~CQuorinSequencerDiskJPEG() {
    Close();
}

// --- Create, open, close ----------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::Create(std::wstring_view path, bool useIndexFile,
                                      std::int32_t quality, bool lossless, bool appendIndexCopy) {
    Close();
    ClassLock lock(fileLock_);
    if (!CreateFiles(path, useIndexFile, appendIndexCopy)) return false;
    param_.quality = std::clamp(quality, 1, 100);
    param_.lossless = lossless;
    StoreSettings();
    records_.MarkHeaderDirty();
    return true;
}

bool CQuorinSequencerDiskJPEG::Open(std::wstring_view path, bool allowRebuild, bool useIndexFile,
                                    bool* readOnly, bool appendIndexCopy) {
    Close();
    ClassLock lock(fileLock_);
    if (!OpenFiles(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy)) return false;
    TakeSettings();
    return true;
}

void CQuorinSequencerDiskJPEG::TakeSettings() {
    param_.quality = std::clamp(static_cast<std::int32_t>(header_.jpegSettings & 0xFF), 1, 100);
    param_.lossless = header_.compression == kCompressionLosslessJpeg;
}

bool CQuorinSequencerDiskJPEG::Close() {
    // Playback reads through the file: it ends before the file goes.
    StopPlayback();
    ClassLock lock(fileLock_);
    encoder_.UnInitialize();
    encoderInfo_ = ImageInfo{};
    return CloseFiles();
}

void CQuorinSequencerDiskJPEG::StoreSettings() {
    header_.compression = param_.lossless ? kCompressionLosslessJpeg : kCompressionJpeg;
    header_.jpegSettings = static_cast<std::uint32_t>(param_.quality) | kSettingsMarker |
                           (param_.lossless ? kSettingsLossless : 0);
}

std::int32_t CQuorinSequencerDiskJPEG::GetCompressionType() {
    return param_.lossless ? kCompressionLosslessJpeg : kCompressionJpeg;
}

// --- Writing ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::WriteLocked(CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (!IsEncodableFormat(info, param_.lossless)) {
        return SetError(kErrFormatNotSupportedBySequence);
    }
    if (!CheckWritable(image)) return false;
    if (header_.allocatedFrames == 0) StoreSettings();
    if (!FitGeometry(info)) return false;
    const std::uint32_t length = PlaceRecord(image);
    return length != 0 && StoreRecord(image, length);
}

std::uint32_t CQuorinSequencerDiskJPEG::PlaceRecord(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    // A baseline record read from a JPEG sequence goes in as it is; a lossless sequence codes
    // every frame again so that it stays lossless.
    if (!storeUserData_ || data.userDataKind != kUserDataJpeg || param_.lossless) {
        return EncodeRecord(image);
    }
    const std::int32_t length = UserDataBlockSize(data.userData);
    const std::size_t known = image.UserDataCapacity();
    if (length < static_cast<std::int32_t>(kLengthWord) ||
        (known != 0 && static_cast<std::size_t>(length) > known)) {
        LogPrintf(L"A pre-encoded record of %d bytes is not a JPEG record\n", length);
        SetError(kErrNoSequenceOrInvalidImage);
        return 0;
    }
    // Copied, so that placing the timestamp never touches the caller's block.
    std::uint8_t* buffer = records_.Buffer(static_cast<std::size_t>(length));
    if (buffer == nullptr) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    std::memcpy(buffer, data.userData, static_cast<std::size_t>(length));
    return static_cast<std::uint32_t>(length);
}

std::uint32_t CQuorinSequencerDiskJPEG::EncodeRecord(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (std::memcmp(&encoderInfo_, &info, sizeof info) != 0) {
        JPEG_ENCODER kind = JPEG_ENCODER_CPU;
        encoderInfo_ = ImageInfo{};
        if (!encoder_.Initialize(param_, info.width, info.height, info.bitDepth, info.realBitDepth,
                                 info.imageFormat, kind, false, 0, nullptr, nullptr)) {
            SetError(kErrUnsupportedConversion);
            return 0;
        }
        encoderInfo_ = info;
    }
    const auto capacity = param_.lossless
                              ? CIppJpegEncoder::LosslessRecordCapacity(
                                    info.width, info.height, info.imageFormat, info.bitDepth, 0)
                              : CIppJpegEncoder::RecordCapacity(info.width, info.height,
                                                                info.imageFormat, info.bitDepth, 0);
    std::uint8_t* buffer =
        capacity == 0 ? nullptr : records_.Buffer(capacity + FrameTimestamp::kStoredSize);
    if (buffer == nullptr) {
        SetError(capacity == 0 ? kErrUnsupportedConversion : kErrOutOfMemory);
        return 0;
    }
    const ImageData& data = *image.GetImageData();
    if (!encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                         info.imageFormat, data.plane2, data.plane1, data.plane0, buffer,
                         records_.BufferCapacity(), nullptr, 0)) {
        SetError(kErrUnsupportedConversion);
        return 0;
    }
    return platform::ByteReader(std::span<const std::uint8_t>(buffer, kLengthWord)).U32();
}

// --- Sorting ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::SortByTimestamp() {
    ClassLock lock(fileLock_);
    if (!records_.IsOpen() || records_.IsReadOnly()) return SetError(kErrNoSequenceOrInvalidImage);
    if (header_.allocatedFrames < 2) return SetError(kErrSuccess);
    const std::wstring path = records_.Path();
    const std::wstring sortedPath = path + L" sorted";
    bool copied = false;
    {
        CQuorinSequencerDiskJPEG sorted;
        copied = WriteSortedCopy(sorted, sortedPath);
        // The copy's header and index are written by its Close.
        copied = sorted.Close() && copied;
    }
    const bool appendCopy = appendIndexCopy_;
    if (!copied) {
        LogPrintf(L"The frames could not be sorted; the sequence stays as it was\n");
        DeleteSortedCopy(sortedPath);
        return SetError(kErrImageNotWritten);
    }
    if (!CloseFiles()) {
        DeleteSortedCopy(sortedPath);
        return SetError(kErrImageNotWritten);
    }
    const bool replaced = ReplaceBySortedCopy(path, sortedPath);
    bool readOnly = false;
    // Also after a failed replacement: the original, its index rebuilt when it is gone.
    if (!OpenFiles(path, true, true, &readOnly, appendCopy)) return false;
    TakeSettings();
    return SetError(replaced ? kErrSuccess : kErrImageNotWritten);
}

bool CQuorinSequencerDiskJPEG::WriteSortedCopy(CQuorinSequencerDiskJPEG& sorted,
                                               const std::wstring& sortedPath) {
    std::vector<double> keys;
    keys.reserve(header_.allocatedFrames);
    for (std::uint32_t frame = 1; frame <= header_.allocatedFrames; ++frame)
        keys.push_back(TimestampKey(records_.Entry(frame).timestamp));
    const std::int32_t reference = header_.referenceFrame;
    const bool hasReference =
        reference > 0 && static_cast<std::uint32_t>(reference) <= header_.allocatedFrames;
    if (!sorted.Create(sortedPath, true, param_.quality, param_.lossless, false)) return false;
    if (metadataFile_.IsOpen() && !sorted.AttachMetadataFile(metadataFile_.GetFixedRecordSize(),
                                                             metadataFile_.GetInfoSize())) {
        return false;
    }
    // Every field of this header goes with the copy but those that count its own frames.
    const SequenceHeader own = sorted.header_;
    sorted.header_ = header_;
    sorted.header_.allocatedFrames = 0;
    sorted.header_.appendedIndexOffset = own.appendedIndexOffset;
    sorted.header_.savedWriteIndex = own.savedWriteIndex;
    sorted.header_.flags = (header_.flags & ~kFlagMetadataFile) | (own.flags & kFlagMetadataFile);
    sorted.storeUserData_ = true;
    ScratchImage scratch;
    std::uint32_t position = 0;
    for (const std::uint32_t frame : TimestampOrder(keys)) {
        ++position;
        if (!ReadFrame(&scratch.image, frame) || !sorted.WriteFrame(&scratch.image)) {
            LogPrintf(L"Frame %u could not be copied in order\n", frame);
            return false;
        }
        if (hasReference && frame == static_cast<std::uint32_t>(reference)) {
            sorted.header_.referenceFrame = static_cast<std::int32_t>(position);
        }
    }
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
    if (!platform::RenameFile(sortedPath, path) ||
        !platform::RenameFile(IndexFilePath(sortedPath), IndexFilePath(path))) {
        LogPrintf(L"The sorted sequence could not replace the original\n");
        DeleteSortedCopy(sortedPath);
        return false;
    }
    // The metadata items follow their frames; a stale file must not stay behind.
    if (platform::FileExists(MetadataFilePath(sortedPath))) {
        return platform::RenameFile(MetadataFilePath(sortedPath), MetadataFilePath(path));
    }
    platform::DeleteFile(MetadataFilePath(path));
    return true;
}

// --- Reading ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskJPEG::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    ClassLock lock(fileLock_);
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!records_.IsOpen() || clamped == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    StoredRecord record;
    const std::int32_t read = records_.ReadRecord(clamped, record);
    if (read != kErrSuccess) return SetError(read);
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
    data.timestamp = record.timestamp;
    ReadMetadata(*image, clamped);
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskJPEG::DecodeRecord(CQuorinImage& image,
                                            std::span<const std::uint8_t> record) {
    std::uint32_t width = 0, height = 0, bitDepth = 0, realBitDepth = 0, format = 0;
    const ImageInfo& stored = header_.imageInfo;
    if (!decoder_.ReceiveVideoInfo(record.data() + kLengthWord,
                                   static_cast<std::uint32_t>(record.size() - kLengthWord), width,
                                   height, bitDepth, realBitDepth, format) ||
        width != stored.width || height != stored.height) {
        LogPrintf(L"A JPEG record of %zu bytes does not hold a frame of this sequence\n",
                  record.size());
        return SetError(kErrInvalidIndex);
    }
    // Grey frames keep their own format (a Bayer frame stays one); colour reads as BGR.
    if (format == kFormatMono)
        format = stored.imageFormat == kFormatMonoBayer ? stored.imageFormat : format;
    const std::uint64_t bytes = std::uint64_t{width} * height * (bitDepth / 8);
    const std::optional<std::uint64_t> fileSize = records_.FileSize();
    if (!fileSize || bytes == 0 || bytes > *fileSize * kMaxExpansion) {
        LogPrintf(L"A frame of %llu bytes cannot come from this file\n",
                  static_cast<unsigned long long>(bytes));
        return SetError(kErrInvalidIndex);
    }
    ImageInfo& info = *image.GetImageInfo();
    if (info.width != width || info.height != height || info.bitDepth != bitDepth ||
        info.imageFormat != format || image.BufferCapacity() < bytes) {
        image.Release(false);
        image.SetImageInfo(width, height, bitDepth, realBitDepth, static_cast<std::uint32_t>(bytes),
                           format);
        if (!image.EnsureBuffer(static_cast<std::size_t>(bytes))) return SetError(kErrOutOfMemory);
    }
    image.SetImageInfo(width, height, bitDepth, realBitDepth, static_cast<std::uint32_t>(bytes),
                       format);
    ImageData& data = *image.GetImageData();
    data.plane1 = data.plane2 = nullptr;
    if (!decoder_.DecodeJpegData(record.data(), static_cast<std::uint32_t>(record.size()),
                                 data.plane0, static_cast<std::uint32_t>(image.BufferCapacity()))) {
        LogPrintf(L"A JPEG record of %zu bytes could not be decoded\n", record.size());
        return SetError(kErrInvalidIndex);
    }
    // The record stays with the frame, so that it can go into another JPEG sequence as it is.
    std::uint8_t* block =
        image.AllocateUserData(param_.lossless ? kCompressionLosslessJpeg : kUserDataJpeg,
                               static_cast<std::int32_t>(record.size() - kLengthWord));
    if (block == nullptr) return SetError(kErrOutOfMemory);
    std::memcpy(block, record.data(), record.size());
    return true;
}
