// Helpers of the disk sequencer and facade tests: images with recognisable pixels, and the bytes
// of sequence files as they lie on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"
#include "seqlib/SequenceHeader.h"

namespace seqlib::disk_test {

// Pixel i of frame `seed` holds (i * 7 + seed) & 0xFF, so frames and positions differ.
inline std::uint8_t PixelByte(std::size_t i, std::uint32_t seed) {
    return static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
}

inline void FillPixels(std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    for (std::size_t i = 0; i < size; ++i)
        data[i] = PixelByte(i, seed);
}

inline bool HasPixels(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != PixelByte(i, seed)) return false;
    }
    return true;
}

// Allocates `image` for the geometry and fills it as frame `seed`, stamped seed seconds and
// seed milliseconds.
inline void MakeFrame(CQuorinImage& image, std::uint32_t width, std::uint32_t height,
                      std::uint32_t bitDepth, std::uint32_t format, std::uint32_t seed) {
    ASSERT_TRUE(image.Allocate(width, height, bitDepth, bitDepth > 16 ? 8 : bitDepth, format));
    FillPixels(image.GetImageData()->plane0, image.GetImageInfo()->imageSize, seed);
    image.SetTimestamp(static_cast<std::int32_t>(1000 + seed), static_cast<std::uint16_t>(seed),
                       static_cast<std::uint16_t>(seed * 2));
}

inline FrameTimestamp StampOf(std::uint32_t seed) {
    return FrameTimestamp{static_cast<std::int32_t>(1000 + seed), static_cast<std::uint16_t>(seed),
                          static_cast<std::uint16_t>(seed * 2)};
}

inline std::filesystem::path NativePath(const std::wstring& path) {
    return std::filesystem::path(platform::WideToUtf8(path));
}

inline std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::uint64_t FileLength(const std::wstring& path) {
    return std::filesystem::file_size(NativePath(path));
}

// Bytes of disk space the file holds (reserved space included).
inline std::uint64_t AllocatedBytes(const std::wstring& path) {
    struct stat info {};
    EXPECT_EQ(::stat(NativePath(path).c_str(), &info), 0);
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

inline bool Exists(const std::wstring& path) {
    return std::filesystem::exists(NativePath(path));
}

inline SequenceHeader HeaderOnDisk(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return SequenceHeader::Decode(bytes);
}

// Replaces the first 1024 bytes of the file by `header`.
inline void PatchHeader(const std::wstring& path, const SequenceHeader& header) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(std::max<std::size_t>(bytes.size(), kSequenceHeaderSize));
    header.Encode(std::span<std::uint8_t, kSequenceHeaderSize>(bytes.data(), kSequenceHeaderSize));
    WriteBytes(path, bytes);
}

// A raw sequence file of `frames` 8-bit frames of `width` x `height`, laid out by hand for the
// header's version (frame N holds pixels of seed N and the timestamp of seed N).
inline void WriteRawFile(const std::wstring& path, SequenceHeader header, std::uint32_t frames) {
    const std::uint32_t size = header.imageInfo.imageSize;
    std::vector<std::uint8_t> bytes(FirstFrameOffset(header) +
                                    std::uint64_t{frames} * header.trueImageSize);
    header.Encode(std::span<std::uint8_t, kSequenceHeaderSize>(bytes.data(), kSequenceHeaderSize));
    for (std::uint32_t n = 1; n <= frames; ++n) {
        std::uint8_t* frame = bytes.data() + RawFrameOffset(header, n);
        FillPixels(frame, size, n);
        const FrameTimestamp stamp = StampOf(n);
        std::memcpy(frame + size, &stamp, sizeof stamp);
    }
    WriteBytes(path, bytes);
}

// The header of a raw mono-8 sequence of `width` x `height` in the given version.
inline SequenceHeader RawHeader(std::uint32_t width, std::uint32_t height, std::int32_t version,
                                std::uint32_t frames) {
    SequenceHeader header;
    header.version = version;
    header.imageInfo = ImageInfo{width, height, 8, 8, width * height, kFormatMono};
    header.trueImageSize = *TrueImageSizeFor(width * height, SectorSizeOf(header));
    header.allocatedFrames = frames;
    return header;
}

}  // namespace seqlib::disk_test
