// The 2048-byte header of a DPX file (version "V2.0"), kept as the bytes it is written as: every
// number little-endian at its fixed offset, texts NUL-terminated in fixed fields. A reset header
// holds every default; the per-file fields are then set before each file is written. Bytes that
// no field sets stay zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace exporter::detail {

inline constexpr std::size_t kDpxHeaderSize = 2048;

// Image element descriptors of the one element a file holds.
inline constexpr std::uint8_t kDpxLuminance = 6;
inline constexpr std::uint8_t kDpxRgb = 50;

// What the first image element and the image information say about the pixels of one file.
struct DpxImageLayout {
    std::uint32_t pixelsPerLine = 0;
    std::uint32_t lines = 0;
    std::uint32_t sourceWidth = 0;  // the orientation header's source sizes
    std::uint32_t sourceHeight = 0;
    std::uint8_t descriptor = 0;
    std::uint8_t bitSize = 0;
    std::uint16_t packing = 0;
    std::uint32_t packedImageSize = 0;  // bytes after the header
};

class DpxHeader {
  public:
    // Every field at its default; the creation time is `now` (UTC).
    void Reset(std::time_t now);

    // The part of `name` after its last '/' or '\', cut to fit its field (whole characters).
    void SetFileName(std::string_view name);
    void SetCreationTime(std::time_t time);
    void SetSourceTime(std::time_t time);
    void SetTimeCode(std::uint32_t timeCode);
    // One image element described by `layout`, its data right after the header.
    void SetImage(const DpxImageLayout& layout);

    std::span<const std::uint8_t, kDpxHeaderSize> Bytes() const { return bytes_; }

  private:
    void PutU16(std::size_t offset, std::uint16_t value);
    void PutU32(std::size_t offset, std::uint32_t value);
    void PutFloat(std::size_t offset, float value);
    // `text` cut to leave room for its terminator; the rest of the field zero-filled.
    void PutText(std::size_t offset, std::size_t size, std::string_view text);
    void PutTime(std::size_t offset, std::time_t time);

    std::array<std::uint8_t, kDpxHeaderSize> bytes_{};
};

}  // namespace exporter::detail
