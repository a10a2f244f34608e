// The 1024-byte header at offset 0 of every sequence file, and the layout rules of raw frames
// that follow from it. The header is kept in memory as plain fields and converted to and from
// its little-endian bytes field by field (one table in the .cpp drives both directions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "seqlib/Image.h"

namespace platform {
class File;
}

namespace seqlib {

inline constexpr std::uint32_t kSequenceMagic = 0xFEED;
inline constexpr std::int32_t kSequenceVersion = 5;
inline constexpr std::size_t kSequenceHeaderSize = 1024;
inline constexpr std::size_t kHeaderNameUnits = 12;
inline constexpr std::size_t kDescriptionUnits = 256;
// Sector of version 5 files (and the block the header is written in); older files use 512.
inline constexpr std::uint32_t kLargeSectorSize = 8192;
inline constexpr std::uint32_t kSmallSectorSize = 512;

}  // namespace seqlib

// Bits of SequenceHeader::flags.
enum HeaderFlags : std::uint32_t {
    kFlagEventMarkers = 0x01,
    kFlagReferenceTime = 0x02,
    kFlagStored04 = 0x04,
    kFlagPreEncodedVideo = 0x08,
    kFlagMetadataFile = 0x10,
    kFlagHeaderMode1 = 0x40,
    kFlagStored80 = 0x80,
    kFlagHeaderMode2 = 0x100,
    kFlagHeaderMode3 = 0x200,
    kFlagHeaderMode4 = 0x400,
};

struct SequenceHeader {
    std::uint32_t magic;
    char16_t name[seqlib::kHeaderNameUnits];
    std::int32_t version;
    std::int32_t headerSize;
    char16_t description[seqlib::kDescriptionUnits];
    ImageInfo imageInfo;
    std::uint32_t allocatedFrames;
    std::uint32_t origin;
    std::uint32_t trueImageSize;
    double frameRate;
    std::int32_t descriptionFormat;
    std::int32_t referenceFrame;
    std::int32_t fixedFrameSize;
    std::uint32_t flags;
    std::int32_t bayerPattern;
    std::int32_t userValue1;
    std::int32_t extendedHeaderSize;
    std::int32_t compression;
    std::int32_t referenceTimeSeconds;
    std::uint16_t referenceTimeMilliseconds;
    std::uint16_t referenceTimeMicroseconds;
    std::int32_t gopLength;
    std::int32_t bitRate;
    std::uint32_t jpegSettings;
    std::int32_t sourceImageFormat;
    std::uint64_t appendedIndexOffset;
    std::int32_t loopStart;
    std::int32_t sectorSize;
    std::int32_t savedWriteIndex;
    std::int32_t preallocatedFrames;
    std::int32_t userValue2;
    std::int32_t userValue3;

    SequenceHeader() { SetDefaults(); }

    // Every field at its default: "Tessal seq", version 5, "No Description", 30 fps, ...
    void SetDefaults();

    // The 1024 stored bytes (reserved bytes zero).
    void Encode(std::span<std::uint8_t, seqlib::kSequenceHeaderSize> bytes) const;
    // Fields from stored bytes; bytes missing at the end of a short buffer read as zero.
    static SequenceHeader Decode(std::span<const std::uint8_t> bytes);
};

// Checks a header read from a file and brings old ones up to date (version 1 to 3 upgrade, the
// 600/700 depth rewrite). Besides the fields' own checks, a version below 1 is refused, and so
// is a geometry that needs more bytes than the image size, or other than it for a whole-byte
// format (coded frames excepted). Logs the first failed check and returns false with the header
// as it was; `changed` is set when the header was altered in memory.
bool ValidateHeader(SequenceHeader& header, bool& changed);

namespace seqlib {

// --- Reading and writing the header block -----------------------------------------------------

// Bytes the raw sequencers transfer for the header: one 8192-byte sector from version 5 on,
// else the 1024 header bytes.
std::size_t HeaderBlockSize(const SequenceHeader& header);
// Reads up to `blockSize` bytes at offset 0 and decodes the first 1024 (a short read is not an
// error by itself; validation decides). False, with the log line "Unable to open sequence's
// header.", when the read fails.
bool ReadHeaderBlock(platform::File& file, std::size_t blockSize, SequenceHeader& header);
// Writes the header at offset 0 as a block of `blockSize` bytes (1024 header bytes, then zeros).
bool WriteHeaderBlock(platform::File& file, const SequenceHeader& header, std::size_t blockSize);

// --- Raw frame layout -------------------------------------------------------------------------

// 512 below version 5, else 8192.
std::uint32_t SectorSizeOf(const SequenceHeader& header);
// 8192 from version 5 on, else headerSize.
std::uint64_t FirstFrameOffset(const SequenceHeader& header);
// image size + 8 rounded up to a multiple of the sector; empty when it does not fit 32 bits.
std::optional<std::uint32_t> TrueImageSizeFor(std::uint32_t imageSize, std::uint32_t sectorSize);
// True when trueImageSize can hold a frame of imageInfo.imageSize bytes and its timestamp and
// is a whole number of sectors; the raw readers refuse any other header.
bool HasValidRawFrameStride(const SequenceHeader& header);
// True when trueImageSize is the stride the raw writers lay frames out with
// (TrueImageSizeFor the image size and the header's sector). Frames are appended only to such a
// sequence: a wider stride read from a damaged file would size every write by it.
bool HasWriterFrameStride(const SequenceHeader& header);
// Offset of frame N (1-based) of a raw sequence, in 64 bits.
std::uint64_t RawFrameOffset(const SequenceHeader& header, std::uint32_t frame);
// Frames that a raw file of `fileSize` bytes holds: (size - 8192) / trueImageSize, 0 for a
// file of 8192 bytes or less or without a frame stride; capped at the largest u32.
std::uint32_t RawFrameCountInFile(const SequenceHeader& header, std::uint64_t fileSize);
// Frames N = 1, 2, ... whose first `recordBytes` bytes lie inside a raw file of `fileSize`
// bytes (a frame may end inside the padding of its stride); capped at the largest u32.
std::uint32_t RawFramesStartedInFile(const SequenceHeader& header, std::uint64_t fileSize,
                                     std::uint64_t recordBytes);
// The timestamp that a raw frame record stores right behind its first `dataLength` bytes (the
// image, or the parts of a format-1001 frame); zeros when the record does not hold it.
FrameTimestamp ReadFrameTimestamp(std::span<const std::uint8_t> record, std::uint64_t dataLength);
// Stores `timestamp` there; nothing when the record has no room for it.
void WriteFrameTimestamp(std::span<std::uint8_t> record, std::uint64_t dataLength,
                         const FrameTimestamp& timestamp);

// --- Frames of image format 1001 (frame-grabber JPEG data in parts) ---------------------------

inline constexpr std::uint32_t kPartedJpegFormat = 1001;

struct PartedFrameLayout {
    std::vector<std::uint32_t> partSizes;
    std::uint64_t dataLength = 0;  // 4 + 4 x parts + sum of the part sizes: the timestamp's offset
    std::uint64_t transferLength = 0;  // dataLength + 8 rounded up to the sector
};

// The layout of a format-1001 frame from its first bytes (the part count and the size list
// must lie inside `head`). Empty for a negative count or size, a size list that does not fit
// in `head`, or a frame whose transfer length exceeds `frameLimit` (trueImageSize).
std::optional<PartedFrameLayout> ReadPartedFrameLayout(std::span<const std::uint8_t> head,
                                                       std::uint32_t sectorSize,
                                                       std::uint64_t frameLimit);

}  // namespace seqlib
