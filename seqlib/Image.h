// The image object that every frame travels in: its ImageInfo, its pixel buffer (up to three
// planes), an optional user-data block, the frame timestamp and an ordered list of metadata
// items. Also the metadata item classes and the parse of the extended-GPS item.
//
// Buffer rule: a pixel buffer that an image allocates is ImageBufferSize(imageSize + extra + 8)
// bytes, a multiple of 8192, 4096-aligned, so that a raw sequencer can put the frame timestamp
// right behind the pixels and write the buffer straight to an unbuffered file.
//
// No image operation sets an error code and none throws: when memory runs out the operation
// returns false (or null) and leaves the image consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seqlib/Timestamps.h"

// Describes the pixels. Two images are compatible only when all six fields are equal.
struct ImageInfo {
    std::uint32_t width = 0;         // pixels per line
    std::uint32_t height = 0;        // lines
    std::uint32_t bitDepth = 0;      // bits per pixel as stored
    std::uint32_t realBitDepth = 0;  // significant bits per sample
    std::uint32_t imageSize = 0;     // bytes of pixel data
    std::uint32_t imageFormat = 0;   // ImageFormat code (seqlib/Codes.h)

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
    static bool Differs(const ImageInfo& a, const ImageInfo& b) { return !(a == b); }
};
static_assert(sizeof(ImageInfo) == 24);

namespace seqlib {

inline constexpr std::size_t kImageBufferGranule = 8192;

// B(n): n rounded up to a whole multiple of 8192.
constexpr std::size_t ImageBufferSize(std::uint64_t bytes) {
    return static_cast<std::size_t>((bytes + kImageBufferGranule - 1) / kImageBufferGranule *
                                    kImageBufferGranule);
}

// Where the second and third planes of a planar format start inside one buffer of `imageSize`
// bytes: format 300 is three planes of imageSize / 3 bytes; format 630 is Y, then U at two
// thirds and V at five sixths. Nothing for the other formats.
struct PlanarOffsets {
    std::size_t plane1 = 0;
    std::size_t plane2 = 0;
};
std::optional<PlanarOffsets> PlanarPlaneOffsets(std::uint32_t imageFormat, std::size_t imageSize);

// The bytes of pixel data that the geometry needs by the image-size rule, without its 32-bit
// wrap: width x height x bitDepth / 8, or width x height x 1.25 for format 1005. Saturates at
// the largest 64-bit value.
std::uint64_t GeometryBytes(const ImageInfo& info);

// Every block an image owns (pixel buffer, user-data block) comes from AllocateImageBlock and
// goes back through FreeImageBlock; blocks handed to an image through SetImageData must come
// from here too. Blocks are 4096-aligned and not cleared; null when memory runs out.
std::uint8_t* AllocateImageBlock(std::size_t bytes) noexcept;
void FreeImageBlock(void* block) noexcept;

// A user-data block: i32 blockSize (payload length + 4), the payload, then the spare bytes that
// were asked for and 8 more. UserDataBlockSize reads blockSize; 0 for a null block.
std::int32_t UserDataBlockSize(const std::uint8_t* block);

}  // namespace seqlib

// One per-frame metadata item: a type code (negative codes are user types), the value's bytes
// in the layout of its type, and an optional display text.
class YMetadata {
  public:
    YMetadata() = default;
    virtual ~YMetadata() = default;
    YMetadata(YMetadata&&) noexcept = default;
    YMetadata& operator=(YMetadata&&) noexcept = default;
    YMetadata(const YMetadata&) = delete;  // copies go through CopyFrom, which cannot throw
    YMetadata& operator=(const YMetadata&) = delete;

    std::int32_t Type() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }

    std::int32_t Length() const { return static_cast<std::int32_t>(data_.size()); }
    const std::uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
    std::span<const std::uint8_t> Bytes() const { return data_; }
    // Replaces the value by a copy of `length` bytes. False, with an empty value, when memory
    // runs out or the length does not fit 32 bits.
    bool SetData(const void* bytes, std::size_t length);

    // The display text, null when there is none.
    const wchar_t* Text() const { return text_ ? text_->c_str() : nullptr; }
    // Replaces the text by a copy; null is ignored. False when memory runs out (text removed).
    bool SetText(const wchar_t* text);

    // Deep copy of type, value and text. False when memory runs out; the item is then empty.
    bool CopyFrom(const YMetadata& source);

  private:
    std::int32_t type_ = 0;
    std::vector<std::uint8_t> data_;
    std::optional<std::wstring> text_;
};

// An item of the camera-information type, as the image exporter handles it.
class YMetadataTessalCameraInfo : public YMetadata {
  public:
    static constexpr std::int32_t kType = 43;
};

namespace seqlib {

// The fields of an extended-GPS record (the value of a type-36 item), little-endian:
//   [i16 version, only when the record is not exactly 44 bytes long]
//   f64 latitude (negative = south), longitude (negative = west), altitude, speed, bearing,
//   i32 seconds since 1970 UTC, u16 milliseconds (versions 2-4), u16 microseconds (3-4),
//   f64 pitch, roll (4).
// A record needs 44 bytes for version 0 (46 when it carries the version field) and 46, 48, 50
// and 66 bytes for versions 1 to 4.
// Fields that a version lacks are 0.
struct GpsExtendedRecord {
    std::int16_t version = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double speed = 0.0;
    double bearing = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
    std::int32_t seconds = 0;
    std::int16_t milliseconds = 0;
    std::int16_t microseconds = 0;
    std::uint32_t validFields = 0;  // 63 for versions 0-3, 255 for version 4
};

// Empty for an unknown version or a record shorter than its version needs.
std::optional<GpsExtendedRecord> ParseGpsExtendedRecord(std::span<const std::uint8_t> data);

}  // namespace seqlib

class YMetadataTessalGPSExtended : public YMetadata, public seqlib::GpsExtendedRecord {
  public:
    static constexpr std::int32_t kType = 36;

    // A copy of `item` with its record parsed into the fields. False when the record cannot be
    // parsed (fields then 0) or memory runs out.
    bool FillFrom(const YMetadata& item);

    // Sets the item's text to the display text of its record (degrees, minutes and seconds of
    // latitude and longitude, altitude, speed, bearing, local date and time), or to "Unknown GPS
    // data version" when the record cannot be parsed.
    static void FormatText(YMetadata& item);
};

// The ordered metadata items of a frame. Copies are deep.
class MetadataList {
  public:
    MetadataList() = default;
    MetadataList(const MetadataList& other) { Assign(other); }
    MetadataList& operator=(const MetadataList& other) {
        Assign(other);
        return *this;
    }
    MetadataList(MetadataList&&) noexcept = default;
    MetadataList& operator=(MetadataList&&) noexcept = default;
    ~MetadataList() = default;

    // Makes this list a deep copy of `other` (itself: nothing changes). False, with an empty
    // list, when memory runs out.
    bool Assign(const MetadataList& other);
    void Clear() { items_.clear(); }
    // Appends a deep copy of `item`; false when memory runs out.
    bool Append(const YMetadata& item);

    int Count() const { return static_cast<int>(items_.size()); }
    // The item at a 0-based position; null out of range.
    YMetadata* At(int index) const;
    // The occurrence-th (0-based) item of `type`, from the head; null when there is none.
    YMetadata* Find(std::int32_t type, int occurrence) const;
    int CountOfType(std::int32_t type) const;

  private:
    std::vector<std::unique_ptr<YMetadata>> items_;
};

// The data block of an image. The image that holds it owns what the pointers point at.
struct ImageData {
    std::uint8_t* plane0 = nullptr;    // the pixel buffer; the first plane of a planar format
    std::uint8_t* plane1 = nullptr;    // second plane (formats 300, 630), else null
    std::uint8_t* plane2 = nullptr;    // third plane (formats 300, 630), else null
    std::uint8_t* userData = nullptr;  // user-data block, null when there is none
    std::int32_t userDataKind = 0;     // the caller's code for the block; 0 = no user data
    FrameTimestamp timestamp;
    std::uint8_t flag = 1;  // 1 when constructed
    MetadataList metadata;
};

class CQuorinImage {
  public:
    CQuorinImage() = default;
    // Deletes the metadata items only: whoever owns the image calls Release first to free the
    // pixel buffer and the user data (temporary images around foreign buffers rely on this).
    virtual ~CQuorinImage() = default;
    CQuorinImage(const CQuorinImage&) = delete;
    CQuorinImage& operator=(const CQuorinImage&) = delete;

    // Releases the image, then allocates a buffer for the given geometry (imageSize = width x
    // height x bitDepth / 8 on 32 bits; 1.25 bytes per pixel for format 1005) and stamps it with
    // the current time. False when memory runs out (the image is then released).
    bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                  std::uint32_t realBitDepth, std::uint32_t imageFormat,
                  std::uint32_t extraBytes = 0);

    // Deep copy of `source`: pixels, planes, timestamp, user data (only into an image that
    // already holds a block), metadata. The buffer is reused when the ImageInfo is equal and
    // the buffer is large enough, so copying frame after frame allocates nothing. False when
    // memory runs out: without a buffer the image is then released.
    bool Copy(const CQuorinImage& source);

    // Frees the pixel buffer (and the user data when asked), zeroes the ImageInfo and deletes
    // the metadata items; the timestamp and the flag stay.
    void Release(bool freeUserData);

    void FreeUserData();
    // Bytes of the user-data block when this image allocated it (AllocateUserData, Copy); 0
    // without a block or for one whose size the image does not know (adopted or swapped in).
    std::size_t UserDataCapacity() const;
    // A new user-data block for `length` payload bytes and `extraBytes` spare ones (the old
    // block freed first); the payload is not cleared. Null when memory runs out or a length is
    // negative or too large.
    std::uint8_t* AllocateUserData(std::int32_t kind, std::int32_t length,
                                   std::int32_t extraBytes = 0);

    // Sets the six fields; allocates nothing.
    void SetImageInfo(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                      std::uint32_t realBitDepth, std::uint32_t imageSize,
                      std::uint32_t imageFormat);

    // Adopts the planes, user data, timestamp and flag of `data` as they are (the image owns
    // them from now on, see AllocateImageBlock) and takes its metadata list. The buffer counts
    // as holding exactly imageSize bytes unless `capacity` says more.
    void SetImageData(ImageData data, std::optional<std::size_t> capacity = std::nullopt);

    ImageInfo* GetImageInfo() { return &info_; }
    const ImageInfo* GetImageInfo() const { return &info_; }
    ImageData* GetImageData() { return &data_; }
    const ImageData* GetImageData() const { return &data_; }

    // Points planes 1 and 2 into plane 0 at PlanarPlaneOffsets for the planar formats; the
    // other formats keep their plane pointers.
    void SetPlanarPlanes();

    // Bytes that plane0 may hold: 0 without a buffer.
    std::size_t BufferCapacity() const;
    // Makes sure plane0 holds at least `bytes` bytes for the current ImageInfo. A new buffer
    // (ImageBufferSize(bytes), contents not kept) replaces one that is too small; planes 1 and 2
    // are then null. False when memory runs out: the image then has no buffer.
    bool EnsureBuffer(std::size_t bytes);

    void SetTimestamp(std::int32_t seconds, std::uint16_t milliseconds, std::uint16_t microseconds);

    bool AddMetadata(const YMetadata& item) { return data_.metadata.Append(item); }
    YMetadata* GetMetadata(int index) const { return data_.metadata.At(index); }
    int GetMetadataCount() const { return data_.metadata.Count(); }
    YMetadata* FindMetadata(std::int32_t type, int occurrence) const {
        return data_.metadata.Find(type, occurrence);
    }
    int GetMetadataCountOfType(std::int32_t type) const { return data_.metadata.CountOfType(type); }
    void ClearMetadata() { data_.metadata.Clear(); }

  private:
    bool ReplaceBuffer(std::size_t bytes);
    void FreeBuffer();
    void CopyUserData(const CQuorinImage& source, std::size_t bufferBytes);

    ImageInfo info_;
    ImageData data_;
    // The buffer whose size is known (allocated here or adopted with a capacity) and that size.
    const std::uint8_t* sizedBuffer_ = nullptr;
    std::size_t sizedCapacity_ = 0;
    // Likewise for the user-data block.
    const std::uint8_t* sizedUserData_ = nullptr;
    std::size_t sizedUserDataBytes_ = 0;
};
