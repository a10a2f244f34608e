/*
 * Converts the sequence header between its fields and its stored block, brings headers of old
 * versions up to date, and works out where raw frames and their timestamps lie. ReadHeaderBlock
 * only decodes; ValidateHeader then refuses or upgrades the result, and it should run before the
 * layout functions, which take version, headerSize and trueImageSize as they find them. Version
 * decides the layout: below 5 frames start at headerSize in 512-byte sectors, from 5 on at 8192 in
 * 8192-byte sectors. Nothing is kept between calls; all state is in the header and buffers passed
 * in.
 */
#include "seqlib/SequenceHeader.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/AlignedBuffer.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace {

// The stored layout: every field with its byte offset, in offset order. Encode and Decode both
// walk this one list, so the two directions cannot drift apart.
template <typename Header, typename Visit>
void ForEachField(Header& h, Visit&& visit) {
    // The offsets must rise, because MoveTo can only go forward, and each must leave room for the
    // field before it: description starts at 0x024 and holds 256 units of 2 bytes, so width
    // follows at 0x224. A member left out of this list would be neither cleared, stored nor read.
    visit(0x000, h.magic);
    visit(0x004, h.name);
    visit(0x01C, h.version);
    visit(0x020, h.headerSize);
    visit(0x024, h.description);
    visit(0x224, h.imageInfo.width);
    visit(0x228, h.imageInfo.height);
    visit(0x22C, h.imageInfo.bitDepth);
    visit(0x230, h.imageInfo.realBitDepth);
    visit(0x234, h.imageInfo.imageSize);
    visit(0x238, h.imageInfo.imageFormat);
    visit(0x23C, h.allocatedFrames);
    visit(0x240, h.origin);
    visit(0x244, h.trueImageSize);
    visit(0x248, h.frameRate);
    visit(0x250, h.descriptionFormat);
    visit(0x254, h.referenceFrame);
    visit(0x258, h.fixedFrameSize);
    visit(0x25C, h.flags);
    visit(0x260, h.bayerPattern);
    visit(0x264, h.userValue1);
    visit(0x268, h.extendedHeaderSize);
    visit(0x26C, h.compression);
    visit(0x270, h.referenceTimeSeconds);
    visit(0x274, h.referenceTimeMilliseconds);
    visit(0x276, h.referenceTimeMicroseconds);
    visit(0x278, h.gopLength);
    visit(0x27C, h.bitRate);
    visit(0x280, h.jpegSettings);
    visit(0x284, h.sourceImageFormat);
    visit(0x288, h.appendedIndexOffset);
    visit(0x290, h.loopStart);
    visit(0x294, h.sectorSize);
    visit(0x298, h.savedWriteIndex);
    visit(0x29C, h.preallocatedFrames);
    visit(0x2A0, h.userValue2);
    visit(0x2A4, h.userValue3);
}
// The last field ends at 0x2A8; the remaining 344 bytes are reserved and stored as zero.

// Moves `stream` (a ByteReader or ByteWriter) to a field's offset, past any gap before it.
template <typename Stream>
void MoveTo(Stream& stream, std::uint64_t offset) {
    // The subtraction is unsigned, so an offset below the current position would wrap to a huge
    // skip instead of going back.
    stream.Skip(offset - stream.Position());
}

template <typename T>
void WriteField(platform::ByteWriter& out, const T& value) {
    out.Write(value);
}
// Chosen over the general template for text fields, as it is the more specialised match. All N
// units are stored, zeros included, so the field has a fixed size and needs no length.
template <std::size_t N>
void WriteField(platform::ByteWriter& out, const char16_t (&units)[N]) {
    for (char16_t unit : units)
        out.U16(unit);
}
template <typename T>
void ReadField(platform::ByteReader& in, T& value) {
    // The member's declared type picks what is read, so changing a type in SequenceHeader also
    // changes the stored format.
    value = in.Read<T>();
}
template <std::size_t N>
void ReadField(platform::ByteReader& in, char16_t (&units)[N]) {
    for (char16_t& unit : units)
        unit = static_cast<char16_t>(in.U16());
}

template <typename T>
void ClearField(T& value) {
    value = T{};
}
// Arrays cannot be assigned as a whole, so text fields need this overload.
template <std::size_t N>
void ClearField(char16_t (&units)[N]) {
    std::fill(std::begin(units), std::end(units), u'\0');
}

// Cuts the text to N - 1 units, so the last unit stays zero and the field is terminated. "Tessal
// seq" has 10 units and fits in the 12 of name with two zeros behind it.
template <std::size_t N>
void CopyText(char16_t (&field)[N], std::u16string_view text) {
    ClearField(field);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

// Old combined codes of headers before version 4: image format and compression in one field.
struct OldCode {
    std::uint32_t code;
    std::uint32_t format;
    std::int32_t compression;
};
// Single codes that follow no family rule: 102 becomes format 100 with compression 1. Several
// codes may share a result (5000 and 5006 both give format 200, compression 8), so the old code
// cannot be recovered after an upgrade.
constexpr OldCode kOldCodes[] = {
    {102, 100, 1},  {103, 101, 1},  {217, 905, 1},  {218, 906, 1},  {104, 100, 2},  {105, 101, 2},
    {1003, 905, 2}, {1004, 906, 2}, {106, 100, 3},  {107, 101, 3},  {1103, 905, 3}, {1104, 906, 3},
    {108, 100, 4},  {109, 101, 4},  {1203, 905, 4}, {1204, 906, 4}, {2003, 905, 5}, {2004, 906, 5},
    {2104, 100, 5}, {2105, 101, 5}, {3003, 905, 6}, {3004, 906, 6}, {3106, 100, 6}, {3107, 101, 6},
    {4003, 905, 7}, {4004, 906, 7}, {4108, 100, 7}, {4109, 101, 7}, {5000, 200, 8}, {5001, 905, 8},
    {5002, 906, 8}, {5005, 100, 8}, {5006, 200, 8}, {5007, 500, 8}, {5009, 600, 8}, {5008, 5008, 8},
};
// Families of old codes base + h x 100 (h = 2 .. 9) that stand for format h x 100.
struct OldFamily {
    std::uint32_t base;
    std::int32_t compression;
};
// No code is both here and in kOldCodes: 3003 is a row above, while the family with base 3003
// starts at 3203. The order of the two searches therefore does not matter.
constexpr OldFamily kOldFamilies[] = {{1, 1},    {2, 2},    {3, 3},   {4, 4},
                                      {2002, 5}, {3003, 6}, {4004, 7}};

// Replaces a combined code by its plain format and its compression. The rows are tried first, then
// the families.
void SplitOldCode(ImageInfo& info, std::int32_t& compression) {
    const std::uint32_t code = info.imageFormat;
    // Whatever an old header held in this field is dropped. A code found in neither table keeps
    // its format and counts as compression 0.
    compression = 0;
    for (const OldCode& row : kOldCodes) {
        if (row.code == code) {
            info.imageFormat = row.format;
            compression = row.compression;
            return;
        }
    }
    for (const OldFamily& family : kOldFamilies) {
        for (std::uint32_t hundreds = 200; hundreds <= 900; hundreds += 100) {
            // Code 302 matches base 2 with hundreds 300, giving format 300 and compression 2; code
            // 2502 matches base 2002 and gives format 500 and compression 5.
            if (family.base + hundreds == code) {
                info.imageFormat = hundreds;
                compression = family.compression;
                return;
            }
        }
    }
}

// Frames of pixels hold what their geometry needs, and exactly that for whole-byte formats.
// Coded frames (and pre-encoded video) have sizes of their own.
bool GeometryFitsImageSize(const SequenceHeader& header) {
    const ImageInfo& info = header.imageInfo;
    if (IsCodedFormat(info.imageFormat) || (header.flags & kFlagPreEncodedVideo) != 0) return true;
    const std::uint64_t needed = seqlib::GeometryBytes(info);
    // A format without an exact size may have spare bytes: if the geometry needs 1000, an
    // imageSize of 1024 passes here, but a whole-byte format must say 1000.
    return HasExactImageSize(info.imageFormat) ? needed == info.imageSize
                                               : needed <= info.imageSize;
}

// Returns false in every case, so that a failed check can log and leave in one statement.
bool Refuse(const wchar_t* text) {
    LogText(text);
    return false;
}

}  // namespace

void SequenceHeader::SetDefaults() {
    // Clearing comes first, since it also wipes the fields set below. The constructor relies on it
    // to give the listed members a value.
    ForEachField(*this, [](std::size_t, auto& field) { ClearField(field); });
    magic = seqlib::kSequenceMagic;
    CopyText(name, u"Tessal seq");
    version = seqlib::kSequenceVersion;
    headerSize = static_cast<std::int32_t>(seqlib::kSequenceHeaderSize);
    CopyText(description, u"No Description");
    frameRate = 30.0;
    gopLength = 30;
    bitRate = 5000000;
    // ValidateHeader gives the same value to headers it upgrades from before version 4.
    jpegSettings = 0x80000000u;
    // Stored for readers of the file; the layout functions here take the sector from version
    // through SectorSizeOf, not from this field.
    sectorSize = static_cast<std::int32_t>(seqlib::kLargeSectorSize);
    userValue2 = -1;
    userValue3 = -1;
}

void SequenceHeader::Encode(std::span<std::uint8_t, seqlib::kSequenceHeaderSize> bytes) const {
    // The caller's buffer may hold old data, and the fields do not cover the reserved tail, so
    // everything is zeroed before they are written.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    platform::ByteWriter out(bytes);
    ForEachField(*this, [&](std::uint64_t offset, const auto& field) {
        MoveTo(out, offset);
        WriteField(out, field);
    });
}

// Checks nothing: an empty buffer gives a header of zeros, which ValidateHeader then refuses for
// its magic number. With 600 bytes (0x258), the fields from fixedFrameSize on are zero.
SequenceHeader SequenceHeader::Decode(std::span<const std::uint8_t> bytes) {
    // A short buffer reads as if zeros followed it, also inside a field it cuts.
    std::array<std::uint8_t, seqlib::kSequenceHeaderSize> block{};
    // Bytes beyond 1024 are ignored, so a whole 8192-byte sector may be passed in.
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    platform::ByteReader in(block);
    // The defaults set by the constructor are all overwritten below, so a short file yields zeros
    // and not default values.
    SequenceHeader header;
    ForEachField(header, [&](std::uint64_t offset, auto& field) {
        MoveTo(in, offset);
        ReadField(in, field);
    });
    return header;
}

bool ValidateHeader(SequenceHeader& header, bool& changed) {
    // Set before the first check, so that a refusal at any point returns with it false.
    changed = false;
    if (header.magic != seqlib::kSequenceMagic) return Refuse(L"Invalid Magic Number");
    // With this check passed, FirstFrameOffset gives 1024 for versions below 5.
    if (header.headerSize != static_cast<std::int32_t>(seqlib::kSequenceHeaderSize)) {
        return Refuse(L"Invalid Sequence Header Size");
    }
    // Written so that a NaN rate is refused as well.
    if (!(header.frameRate >= 0.0)) return Refuse(L"Invalid Sequence Frame Rate");
    const ImageInfo& read = header.imageInfo;
    if (read.width == 0) return Refuse(L"Invalid Sequence Width");
    if (read.height == 0) return Refuse(L"Invalid Sequence Height");
    if (read.bitDepth == 0 || read.realBitDepth == 0) return Refuse(L"Invalid Sequence Bit Depth");
    if (read.imageSize == 0) return Refuse(L"Invalid Sequence Image Size");
    // Versions start at 1; only 1 to 3 are old enough to upgrade.
    if (header.version < 1) return Refuse(L"Invalid Sequence Version");

    // Brought up to date in a copy: a header refused below is left as it was read.
    SequenceHeader current = header;
    bool altered = false;
    ImageInfo& info = current.imageInfo;
    // The upgrade stops at 4 on purpose of layout: version 5 would move the first frame from 1024
    // to 8192 and change the sector size, while the frames in the file stay where they are.
    if (current.version < 4) {
        current.version = 4;
        current.jpegSettings = 0x80000000u;
        // Must precede the depth rewrite, which tests plain formats. Code 602 first becomes format
        // 600 with compression 2; if its depths are 24 and 8, both then become 16.
        SplitOldCode(info, current.compression);
        altered = true;
    }
    if ((info.imageFormat == 600 || info.imageFormat == 700) && info.bitDepth == 24 &&
        info.realBitDepth == 8) {
        info.bitDepth = 16;
        info.realBitDepth = 16;
        altered = true;
    }
    // Runs after both changes, because the size needed depends on the final format and depth; an
    // old combined code would be judged as the wrong format.
    if (!GeometryFitsImageSize(current)) return Refuse(L"Invalid Sequence Image Size");
    header = current;
    changed = altered;
    return true;
}

namespace seqlib {

std::size_t HeaderBlockSize(const SequenceHeader& header) {
    return header.version >= 5 ? kLargeSectorSize : kSequenceHeaderSize;
}

bool ReadHeaderBlock(platform::File& file, std::size_t blockSize, SequenceHeader& header) {
    // At least 1024 bytes are allocated even for a smaller blockSize, but only blockSize bytes are
    // requested from the file.
    platform::AlignedBuffer block(std::max(blockSize, kSequenceHeaderSize));
    // A buffer that came back empty is treated like a failed read, so both end in the same log
    // line with `header` unchanged.
    const std::int64_t got = block.empty() ? -1 : file.ReadAt(block.data(), blockSize, 0);
    if (got < 0) {
        LogText(L"Unable to open sequence's header.");
        return false;
    }
    header = SequenceHeader::Decode({block.data(), static_cast<std::size_t>(got)});
    return true;
}

bool WriteHeaderBlock(platform::File& file, const SequenceHeader& header, std::size_t blockSize) {
    platform::AlignedBuffer block(std::max(blockSize, kSequenceHeaderSize));
    if (block.empty()) return false;
    // The whole block goes to the file, so the bytes behind the header must be set too: 7168 zeros
    // for an 8192-byte block.
    std::fill_n(block.data(), block.size(), std::uint8_t{0});
    header.Encode(std::span<std::uint8_t, kSequenceHeaderSize>(block.data(), kSequenceHeaderSize));
    return file.WriteExactAt(block.data(), block.size(), 0);
}

std::uint32_t SectorSizeOf(const SequenceHeader& header) {
    return header.version < 5 ? kSmallSectorSize : kLargeSectorSize;
}

std::uint64_t FirstFrameOffset(const SequenceHeader& header) {
    if (header.version >= 5) return kLargeSectorSize;
    // Going through 32 unsigned bits prevents sign extension: a headerSize of -1 gives 4294967295,
    // not the largest 64-bit value.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(header.headerSize));
}

// With 512-byte sectors, an image of 504 bytes plus its 8-byte timestamp fills exactly 512, while
// 505 bytes need 1024.
std::optional<std::uint32_t> TrueImageSizeFor(std::uint32_t imageSize, std::uint32_t sectorSize) {
    if (sectorSize == 0) return std::nullopt;
    // The sum is made in 64 bits; in 32 bits an image size near the maximum would wrap to a tiny
    // stride.
    const std::uint64_t size = platform::RoundUpToAlignment(
        std::uint64_t{imageSize} + FrameTimestamp::kStoredSize, sectorSize);
    if (size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(size);
}

// Accepts strides wider than needed: for 1000 image bytes and 512-byte sectors, 1024 and 1536 both
// pass. HasWriterFrameStride accepts only 1024.
bool HasValidRawFrameStride(const SequenceHeader& header) {
    const std::uint64_t stride = header.trueImageSize;
    return stride != 0 && stride % SectorSizeOf(header) == 0 &&
           stride >= std::uint64_t{header.imageInfo.imageSize} + FrameTimestamp::kStoredSize;
}

bool HasWriterFrameStride(const SequenceHeader& header) {
    // An empty result equals no number, so an image too large for a 32-bit stride gives false.
    return TrueImageSizeFor(header.imageInfo.imageSize, SectorSizeOf(header)) ==
           header.trueImageSize;
}

std::uint64_t RawFrameOffset(const SequenceHeader& header, std::uint32_t frame) {
    // Frame 0 is treated as frame 1 rather than wrapping. In a version 5 file with stride 16384,
    // frame 3 starts at 8192 + 2 x 16384 = 40960.
    const std::uint64_t before = frame == 0 ? 0 : frame - 1;
    return FirstFrameOffset(header) + before * header.trueImageSize;
}

// Counts full strides only. A file of 40000 bytes with stride 16384 has 31808 bytes behind the
// first 8192, which makes 1 frame.
std::uint32_t RawFrameCountInFile(const SequenceHeader& header, std::uint64_t fileSize) {
    if (fileSize <= kLargeSectorSize || header.trueImageSize == 0) return 0;
    const std::uint64_t frames = (fileSize - kLargeSectorSize) / header.trueImageSize;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

// Also counts a last frame whose padding is cut off. For 40000 bytes, first frame at 8192, stride
// 16384 and 10000 record bytes: (31808 - 10000) / 16384 + 1 = 2, where RawFrameCountInFile gives
// 1.
std::uint32_t RawFramesStartedInFile(const SequenceHeader& header, std::uint64_t fileSize,
                                     std::uint64_t recordBytes) {
    const std::uint64_t first = FirstFrameOffset(header);
    // The comparison with `first` has to come before the subtraction, which is unsigned and would
    // wrap for a shorter file.
    if (header.trueImageSize == 0 || fileSize < first || fileSize - first < recordBytes) return 0;
    const std::uint64_t frames = (fileSize - first - recordBytes) / header.trueImageSize + 1;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

FrameTimestamp ReadFrameTimestamp(std::span<const std::uint8_t> record, std::uint64_t dataLength) {
    platform::ByteReader stored(record);
    // `dataLength` counts from the start of the record, not of the file.
    stored.Skip(dataLength);
    return FrameTimestamp::Read(stored);
}

void WriteFrameTimestamp(std::span<std::uint8_t> record, std::uint64_t dataLength,
                         const FrameTimestamp& timestamp) {
    platform::ByteWriter stored(record);
    stored.Skip(dataLength);
    timestamp.Write(stored);
}

// Two parts of 100 and 300 bytes give dataLength 4 + 8 + 400 = 412; with the timestamp that is
// 420, so 512 bytes are transferred with 512-byte sectors. A count of 0 is accepted and gives
// dataLength 4.
std::optional<PartedFrameLayout> ReadPartedFrameLayout(std::span<const std::uint8_t> head,
                                                       std::uint32_t sectorSize,
                                                       std::uint64_t frameLimit) {
    platform::ByteReader in(head);
    const std::int32_t count = in.I32();
    // The count is checked against the bytes at hand before anything is reserved, so a damaged one
    // cannot cause a huge allocation. Dividing Remaining by 4 avoids multiplying the count.
    if (!in.Ok() || sectorSize == 0 || count < 0 ||
        in.Remaining() / 4 < static_cast<std::uint64_t>(count)) {
        return std::nullopt;
    }
    PartedFrameLayout layout;
    layout.partSizes.reserve(static_cast<std::size_t>(count));
    layout.dataLength = 4 + 4 * std::uint64_t(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t size = in.I32();
        if (size < 0) return std::nullopt;
        layout.partSizes.push_back(static_cast<std::uint32_t>(size));
        // Summed in 64 bits, since a few sizes near the 31-bit limit would overflow 32.
        layout.dataLength += static_cast<std::uint64_t>(size);
    }
    layout.transferLength =
        platform::RoundUpToAlignment(layout.dataLength + FrameTimestamp::kStoredSize, sectorSize);
    // The rounded length is compared, because it includes the timestamp and the fill up to the
    // sector.
    if (layout.transferLength > frameLimit) return std::nullopt;
    return layout;
}

}  // namespace seqlib
