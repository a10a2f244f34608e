/*
 * Manages the memory behind a frame: one block for the pixels with room for the timestamp, and a
 * separate optional block for user data. New pixel buffers come from ReplaceBuffer, which frees
 * the old one before it asks for the next. For both blocks the image records an address and a
 * size, and the size counts only while the current pointer still equals that address, because
 * GetImageData lets callers change the pointers. In planar formats planes 1 and 2 are positions
 * inside plane 0, so SetPlanarPlanes has to run again after the buffer is replaced.
 */
#include "seqlib/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/AlignedBuffer.h"
#include "platform/Clock.h"
#include "platform/Endian.h"
#include "seqlib/Codes.h"

namespace {

// Bytes behind the pixels of every buffer, room for the frame timestamp.
constexpr std::uint64_t kTimestampRoom = 8;
// A user-data block is its payload plus the blockSize word, the spare bytes and 8 bytes more.
constexpr std::int64_t kUserDataOverhead = 12;

std::uint32_t ComputeImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                               std::uint32_t imageFormat) {
    if (imageFormat == kFormatMono10Bit8Tap) {
        // 1.25 bytes per pixel whatever the bit depth, in double precision, kept on 32 bits.
        const double bytes = static_cast<double>(width) * static_cast<double>(height) * 1.25;
        // Converting a double beyond the 32-bit range is undefined in C++, so fmod brings it into
        // range first: 65536 x 65536 pixels give 5368709120 bytes, kept as 1073741824.
        return static_cast<std::uint32_t>(std::fmod(std::trunc(bytes), 4294967296.0));
    }
    // The product is in bits and wraps at 32 bits before the shift: 1920 x 1080 x 8 is 16588800
    // bits, 2073600 bytes.
    return (width * height * bitDepth) >> 3;
}

}  // namespace

namespace seqlib {

std::uint8_t* AllocateImageBlock(std::size_t bytes) noexcept {
    return static_cast<std::uint8_t*>(platform::AlignedAlloc(bytes));
}

void FreeImageBlock(void* block) noexcept {
    platform::AlignedFree(block);
}

std::uint64_t GeometryBytes(const ImageInfo& info) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    if (info.imageFormat == kFormatMono10Bit8Tap) {
        // x 1.25, truncated, is the pixels and a quarter of them.
        return pixels > kMost - pixels / 4 ? kMost : pixels + pixels / 4;
    }
    // Tested before multiplying, since an unsigned product wraps silently. A bit depth of 0 skips
    // the division and ends as 0 bytes.
    if (info.bitDepth != 0 && pixels > kMost / info.bitDepth) return kMost;
    return pixels * info.bitDepth / 8;
}

std::optional<PlanarOffsets> PlanarPlaneOffsets(std::uint32_t imageFormat, std::size_t imageSize) {
    if (imageFormat == kFormatBgrPlanar) return PlanarOffsets{imageSize / 3, 2 * (imageSize / 3)};
    if (imageFormat == kFormatYuv420Planar) {
        // With 600 bytes, U starts at 400 and V at 500.
        const std::size_t u = (4 * imageSize) / 6;
        return PlanarOffsets{u, u + imageSize / 6};
    }
    return std::nullopt;
}

std::int32_t UserDataBlockSize(const std::uint8_t* block) {
    return block == nullptr ? 0 : platform::LoadLE<std::int32_t>(block);
}

}  // namespace seqlib

using namespace seqlib;

bool CQuorinImage::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                            std::uint32_t realBitDepth, std::uint32_t imageFormat,
                            std::uint32_t extraBytes) {
    Release(true);
    info_ = {width,
             height,
             bitDepth,
             realBitDepth,
             ComputeImageSize(width, height, bitDepth, imageFormat),
             imageFormat};
    // 640 x 480 at 8 bits without extra bytes needs 307200 + 8 bytes, rounded up to 38 granules or
    // 311296 bytes. The sum is taken in 64 bits, so a large extraBytes cannot wrap it.
    if (!ReplaceBuffer(
            ImageBufferSize(std::uint64_t{info_.imageSize} + extraBytes + kTimestampRoom))) {
        info_ = {};
        return false;
    }
    const platform::WallTime now = platform::WallClockNow();
    SetTimestamp(now.seconds, now.milliseconds, 0);
    return true;
}

bool CQuorinImage::Copy(const CQuorinImage& source) {
    if (&source == this) return true;
    const ImageInfo& sourceInfo = source.info_;
    const std::size_t bufferBytes =
        ImageBufferSize(std::uint64_t{sourceInfo.imageSize} + kTimestampRoom);
    bool haveBuffer = true;
    // Differing geometry goes through Release(true), which also frees a user-data block of
    // non-zero kind; CopyUserData then finds none to replace and carries nothing over.
    if (info_ != sourceInfo) {
        Release(true);
        info_ = sourceInfo;
        haveBuffer = ReplaceBuffer(bufferBytes);
    } else if (data_.plane0 == nullptr || BufferCapacity() < sourceInfo.imageSize) {
        haveBuffer = ReplaceBuffer(bufferBytes);
    }
    if (!haveBuffer) {
        Release(true);
        return false;
    }
    if (source.data_.plane0 != nullptr) {
        // Never read past what the source holds, whatever its ImageInfo claims.
        const std::size_t bytes =
            std::min<std::size_t>(sourceInfo.imageSize, source.BufferCapacity());
        std::memcpy(data_.plane0, source.data_.plane0, bytes);
    }
    // Has to follow any replacement above, which leaves planes 1 and 2 null.
    SetPlanarPlanes();
    data_.timestamp = source.data_.timestamp;
    CopyUserData(source, bufferBytes);
    // False at this point concerns the metadata alone: pixels and timestamp are already copied.
    return data_.metadata.Assign(source.data_.metadata);
}

void CQuorinImage::SetPlanarPlanes() {
    if (const auto offsets = PlanarPlaneOffsets(info_.imageFormat, info_.imageSize)) {
        data_.plane1 = data_.plane0 + offsets->plane1;
        data_.plane2 = data_.plane0 + offsets->plane2;
    }
}

// User data follows only into an image that already holds a block, and only when the source's
// block size is plausible for the frame and, where the source knows its block's size, fits it.
void CQuorinImage::CopyUserData(const CQuorinImage& source, std::size_t bufferBytes) {
    const ImageData& from = source.data_;
    if (from.userDataKind == 0 || from.userData == nullptr || data_.userData == nullptr) return;
    const std::int32_t blockSize = UserDataBlockSize(from.userData);
    if (blockSize <= 0 || static_cast<std::uint64_t>(blockSize) >= 2 * std::uint64_t{bufferBytes}) {
        return;
    }
    // blockSize is the payload + 4, so 8 more make the payload + 12 of a block without spare
    // bytes: a payload of 100 has blockSize 104 and 112 bytes are copied. Further spare bytes do
    // not follow.
    const std::size_t bytes = static_cast<std::size_t>(blockSize) + 8;
    const std::size_t sourceCapacity = source.UserDataCapacity();
    if (sourceCapacity != 0 && bytes > sourceCapacity) return;
    // Freed only after the source's block has passed the checks, so a rejected one leaves this
    // image's block in place.
    FreeUserData();
    data_.userData = AllocateImageBlock(bytes);
    if (data_.userData == nullptr) return;
    sizedUserData_ = data_.userData;
    sizedUserDataBytes_ = bytes;
    data_.userDataKind = from.userDataKind;
    std::memcpy(data_.userData, from.userData, bytes);
}

void CQuorinImage::Release(bool freeUserData) {
    if (freeUserData) FreeUserData();
    FreeBuffer();
    info_ = {};
    data_.metadata.Clear();
}

void CQuorinImage::FreeUserData() {
    if (data_.userDataKind == 0) return;
    FreeImageBlock(data_.userData);
    data_.userData = nullptr;
    data_.userDataKind = 0;
    // The address is forgotten with the block: the allocator may hand it out again, and a later
    // block adopted there would match a stale size.
    sizedUserData_ = nullptr;
    sizedUserDataBytes_ = 0;
}

std::size_t CQuorinImage::UserDataCapacity() const {
    return data_.userData != nullptr && data_.userData == sizedUserData_ ? sizedUserDataBytes_ : 0;
}

std::uint8_t* CQuorinImage::AllocateUserData(std::int32_t kind, std::int32_t length,
                                             std::int32_t extraBytes) {
    FreeUserData();
    // The stored word is length + 4 and must fit 32 bits. The old block is already gone when a
    // length is rejected here.
    if (length < 0 || extraBytes < 0 || length > std::numeric_limits<std::int32_t>::max() - 4) {
        return nullptr;
    }
    const std::int64_t bytes = std::int64_t{length} + extraBytes + kUserDataOverhead;
    std::uint8_t* block = AllocateImageBlock(static_cast<std::size_t>(bytes));
    if (block == nullptr) return nullptr;
    platform::StoreLE<std::int32_t>(block, length + 4);
    data_.userData = block;
    sizedUserData_ = block;
    sizedUserDataBytes_ = static_cast<std::size_t>(bytes);
    data_.userDataKind = kind;
    return block;
}

void CQuorinImage::SetImageInfo(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                                std::uint32_t realBitDepth, std::uint32_t imageSize,
                                std::uint32_t imageFormat) {
    info_ = {width, height, bitDepth, realBitDepth, imageSize, imageFormat};
}

// The pointers held so far are overwritten, not freed, so a caller done with the old blocks
// releases them first. Without a capacity, a plane0 that is already the measured buffer keeps its
// recorded size.
void CQuorinImage::SetImageData(ImageData data, std::optional<std::size_t> capacity) {
    if (capacity) {
        sizedBuffer_ = data.plane0;
        sizedCapacity_ = *capacity;
    } else if (data.plane0 != sizedBuffer_) {
        sizedBuffer_ = nullptr;
        sizedCapacity_ = 0;
    }
    data_.plane0 = data.plane0;
    data_.plane1 = data.plane1;
    data_.plane2 = data.plane2;
    data_.userData = data.userData;
    data_.userDataKind = data.userData == nullptr ? 0 : data.userDataKind;
    data_.timestamp = data.timestamp;
    data_.flag = data.flag;
    data_.metadata = std::move(data.metadata);
}

std::size_t CQuorinImage::BufferCapacity() const {
    if (data_.plane0 == nullptr) return 0;
    // For a buffer of unknown size imageSize is the only figure there is, so SetImageInfo changes
    // this answer.
    return data_.plane0 == sizedBuffer_ ? sizedCapacity_ : info_.imageSize;
}

bool CQuorinImage::EnsureBuffer(std::size_t bytes) {
    if (data_.plane0 != nullptr && BufferCapacity() >= bytes) return true;
    // A request for 0 bytes counts as 1 and still gets 8192, so success means that plane0 is not
    // null.
    return ReplaceBuffer(ImageBufferSize(std::max<std::size_t>(bytes, 1)));
}

// The old pixels are lost even when the allocation fails, but old and new buffers are never held
// together.
bool CQuorinImage::ReplaceBuffer(std::size_t bytes) {
    FreeBuffer();
    data_.plane0 = AllocateImageBlock(bytes);
    if (data_.plane0 == nullptr) return false;
    sizedBuffer_ = data_.plane0;
    sizedCapacity_ = bytes;
    return true;
}

void CQuorinImage::FreeBuffer() {
    FreeImageBlock(data_.plane0);
    data_.plane0 = data_.plane1 = data_.plane2 = nullptr;
    sizedBuffer_ = nullptr;
    sizedCapacity_ = 0;
}

void CQuorinImage::SetTimestamp(std::int32_t seconds, std::uint16_t milliseconds,
                                std::uint16_t microseconds) {
    data_.timestamp = {seconds, milliseconds, microseconds};
}
