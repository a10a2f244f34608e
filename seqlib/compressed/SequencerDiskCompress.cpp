#include "seqlib/compressed/SequencerDiskCompress.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/File.h"
#include "seqlib/Codes.h"

using namespace seqlib;

namespace {

using ClassLock = std::lock_guard<std::recursive_mutex>;

// A frame is read only when its geometry is at most this many times the file: none of the
// codings makes a frame more than 256 times smaller (LZ spends a byte per 255 bytes of a match),
// so a larger geometry is a damaged header, and must not size the image's buffer.
constexpr std::uint64_t kMaxExpansion = 1024;

}  // namespace

CQuorinSequencerDiskCompress::~CQuorinSequencerDiskCompress() {
    Close();
}

// --- Create, open, close ----------------------------------------------------------------------

bool CQuorinSequencerDiskCompress::Create(std::wstring_view path, bool useIndexFile,
                                          std::int32_t code, bool appendIndexCopy) {
    Close();
    ClassLock lock(fileLock_);
    if (!CreateFiles(path, useIndexFile, appendIndexCopy)) return false;
    header_.compression = code;
    return true;
}

bool CQuorinSequencerDiskCompress::Open(std::wstring_view path, bool allowRebuild,
                                        bool useIndexFile, bool* readOnly, bool appendIndexCopy) {
    Close();
    ClassLock lock(fileLock_);
    return OpenFiles(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy);
}

bool CQuorinSequencerDiskCompress::Close() {
    // Playback reads through the file: it ends before the file goes.
    StopPlayback();
    ClassLock lock(fileLock_);
    return CloseFiles();
}

// --- Writing ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskCompress::PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) {
    if (!codecs_.IsReadyFor(header_.compression, rawSize) &&
        codecs_.Setup(header_.compression, rawSize) == 0) {
        return SetError(failureCode);
    }
    return true;
}

bool CQuorinSequencerDiskCompress::WriteLocked(CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (!IsLosslessFormat(info.imageFormat)) return SetError(kErrFeatureUnsupported);
    if (!CheckWritable(image)) return false;
    if (header_.allocatedFrames == 0 && !IsLosslessCode(header_.compression)) {
        return SetError(kErrRewriteUnsupported);
    }
    if (!FitGeometry(info)) return false;
    // Also when appending to an opened sequence that no read has set the codec up for; the
    // record buffer then holds the largest block the codec can give and its timestamp.
    if (!PrepareCodec(info.imageSize, kErrFeatureUnsupported)) return false;
    std::uint8_t* block =
        records_.Buffer(std::size_t{codecs_.Bound()} + FrameTimestamp::kStoredSize);
    if (block == nullptr) return SetError(kErrOutOfMemory);
    const std::uint32_t length =
        codecs_.Encode(image.GetImageData()->plane0, block, records_.BufferCapacity());
    if (length == 0) return SetError(kErrImageNotWritten);
    return StoreRecord(image, length);
}

// --- Reading ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskCompress::PrepareImage(CQuorinImage& image) {
    const ImageInfo& info = header_.imageInfo;
    const std::uint64_t rawSize = std::uint64_t{info.width} * info.height * info.bitDepth / 8;
    const std::optional<std::uint64_t> fileSize = records_.FileSize();
    if (!fileSize || rawSize == 0 || rawSize > *fileSize * kMaxExpansion) {
        LogPrintf(L"A frame of %llu bytes cannot come from this file\n",
                  static_cast<unsigned long long>(rawSize));
        return SetError(kErrInvalidIndex);
    }
    if (ImageInfo::Differs(*image.GetImageInfo(), info) ||
        !codecs_.IsReadyFor(header_.compression, rawSize)) {
        image.Release(true);
        *image.GetImageInfo() = info;
        header_.trueImageSize = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(header_.trueImageSize, rawSize + FrameTimestamp::kStoredSize));
        if (!PrepareCodec(rawSize, kErrInvalidIndex)) return false;
    }
    if (!image.EnsureBuffer(static_cast<std::size_t>(rawSize) + FrameTimestamp::kStoredSize)) {
        return SetError(kErrOutOfMemory);
    }
    ImageData& data = *image.GetImageData();
    data.plane1 = data.plane2 = nullptr;
    return true;
}

bool CQuorinSequencerDiskCompress::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    ClassLock lock(fileLock_);
    const std::uint32_t clamped = std::min(frame, header_.allocatedFrames);
    if (!records_.IsOpen() || clamped == 0 || image == nullptr) return SetError(kErrInvalidIndex);
    if (!PrepareImage(*image)) return false;

    StoredRecord record;
    const std::int32_t read = records_.ReadRecord(clamped, record);
    if (read != kErrSuccess) return SetError(read);
    ImageData& data = *image->GetImageData();
    const std::size_t capacity = image->BufferCapacity();
    bool decoded = true;
    if (record.block.empty()) {
        std::memset(data.plane0, 0, capacity);  // a frame cut to F, or never written
    } else {
        decoded = codecs_.Decode(record.block.data(), record.block.size(), data.plane0, capacity);
    }
    *image->GetImageInfo() = header_.imageInfo;
    data.timestamp = record.timestamp;
    ReadMetadata(*image, clamped);
    if (!decoded) {
        LogPrintf(L"Frame %u could not be decoded\n", clamped);
        return SetError(kErrInvalidIndex);
    }
    return SetError(kErrSuccess);
}
