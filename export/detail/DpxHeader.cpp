/*
 * Fills a DPX file header in one fixed byte array, field by field at the offsets named here. Reset
 * lays down zeros and the values that stay the same for every file, so it has to run before the
 * setters, which overwrite single fields and would lose their work to a later Reset. Numbers go in
 * little-endian, and texts are cut to their field and padded with zeros. The Put helpers take
 * offsets as they are, so a new field must lie inside the header.
 */
#include "export/detail/DpxHeader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/Endian.h"

namespace exporter::detail {
namespace {

// File information header.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kImageOffsetAt = 4;
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kFileSizeAt = 16;
constexpr std::size_t kDittoKeyAt = 20;
constexpr std::size_t kGenericSizeAt = 24;
constexpr std::size_t kIndustrySizeAt = 28;
constexpr std::size_t kFileNameAt = 36;
constexpr std::size_t kCreationTimeAt = 136;
constexpr std::size_t kCreatorAt = 160;
constexpr std::size_t kCopyrightAt = 460;
constexpr std::size_t kEncryptionKeyAt = 660;
// Image information header.
constexpr std::size_t kElementCountAt = 770;
constexpr std::size_t kPixelsPerLineAt = 772;
constexpr std::size_t kLinesAt = 776;
constexpr std::size_t kElementsAt = 780;
constexpr std::size_t kElementSize = 72;
constexpr std::size_t kElementCount = 8;
// Offsets inside an image element.
constexpr std::size_t kHighCodeAt = 12;
constexpr std::size_t kHighQuantityAt = 16;
constexpr std::size_t kDescriptorAt = 20;
constexpr std::size_t kTransferAt = 21;
constexpr std::size_t kColorimetricAt = 22;
constexpr std::size_t kBitSizeAt = 23;
constexpr std::size_t kPackingAt = 24;
constexpr std::size_t kDataOffsetAt = 28;
// Orientation header.
constexpr std::size_t kSourceWidthAt = 1424;
constexpr std::size_t kSourceHeightAt = 1428;
constexpr std::size_t kSourceTimeAt = 1532;
constexpr std::size_t kInputDeviceAt = 1556;
constexpr std::size_t kAspectRatioAt = 1628;
// Television header.
constexpr std::size_t kTimeCodeAt = 1920;

constexpr std::size_t kVersionSize = 8;
constexpr std::size_t kFileNameSize = 100;
constexpr std::size_t kTimeSize = 24;
constexpr std::size_t kCreatorSize = 100;
constexpr std::size_t kCopyrightSize = 200;
constexpr std::size_t kDeviceTextSize = 32;

// Stored low byte first, the file begins with the letters XPDS, which tells a DPX reader that the
// numbers are little-endian.
constexpr std::uint32_t kMagic = 0x53445058;  // "SDPX", stored little-endian
constexpr std::uint32_t kGenericHeaderSize = 1664;
constexpr std::uint32_t kIndustryHeaderSize = 384;
// All bits set is how DPX marks a field as undefined; zero would read as a real value.
constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
constexpr std::uint32_t kHighCode = 1023;
constexpr float kHighQuantity = 2.047f;
constexpr std::uint8_t kLinearTransfer = 2;
constexpr std::uint8_t kColorimetric = 2;
constexpr std::uint8_t kDefaultBitSize = 8;
constexpr std::uint16_t kDefaultPacking = 1;

constexpr std::string_view kVersion = "V2.0";
constexpr std::string_view kCreator = "Tessal Image Exporter";
constexpr std::string_view kCopyright = "TESSAL INC";
constexpr std::string_view kInputDevice = "Tessal Sequence File";

// The elements lie back to back: index 0 starts at 780 and index 1 at 852.
constexpr std::size_t ElementAt(std::size_t index) {
    return kElementsAt + kElementSize * index;
}

}  // namespace

void DpxHeader::Reset(std::time_t now) {
    bytes_.fill(0);
    PutU32(kMagicAt, kMagic);
    PutU32(kImageOffsetAt, kDpxHeaderSize);
    PutText(kVersionAt, kVersionSize, kVersion);
    PutU32(kDittoKeyAt, 1);
    PutU32(kGenericSizeAt, kGenericHeaderSize);
    PutU32(kIndustrySizeAt, kIndustryHeaderSize);
    PutTime(kCreationTimeAt, now);
    PutText(kCreatorAt, kCreatorSize, kCreator);
    PutText(kCopyrightAt, kCopyrightSize, kCopyright);
    PutU32(kEncryptionKeyAt, kUndefined);
    // All eight elements get defaults, used or not; SetImage later fills in element 0 and sets the
    // count to 1.
    for (std::size_t index = 0; index < kElementCount; ++index) {
        const std::size_t element = ElementAt(index);
        PutU32(element + kHighCodeAt, kHighCode);
        PutFloat(element + kHighQuantityAt, kHighQuantity);
        bytes_[element + kTransferAt] = kLinearTransfer;
        bytes_[element + kColorimetricAt] = kColorimetric;
        bytes_[element + kBitSizeAt] = kDefaultBitSize;
        PutU16(element + kPackingAt, kDefaultPacking);
    }
    PutText(kInputDeviceAt, kDeviceTextSize, kInputDevice);
    PutU32(kAspectRatioAt, kUndefined);
    PutU32(kAspectRatioAt + 4, kUndefined);
}

void DpxHeader::SetFileName(std::string_view name) {
    // Either kind of slash ends the folder part: "out/a\b.dpx" leaves "b.dpx". A path ending in a
    // slash leaves an empty field.
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    PutText(kFileNameAt, kFileNameSize, name);
}

void DpxHeader::SetCreationTime(std::time_t time) {
    PutTime(kCreationTimeAt, time);
}

void DpxHeader::SetSourceTime(std::time_t time) {
    PutTime(kSourceTimeAt, time);
}

void DpxHeader::SetTimeCode(std::uint32_t timeCode) {
    PutU32(kTimeCodeAt, timeCode);
}

void DpxHeader::SetImage(const DpxImageLayout& layout) {
    // The pixel data follows the header directly, so kDpxHeaderSize is both the data offset and
    // the part added to the packed size here.
    PutU32(kFileSizeAt, kDpxHeaderSize + layout.packedImageSize);
    PutU16(kElementCountAt, 1);
    PutU32(kPixelsPerLineAt, layout.pixelsPerLine);
    PutU32(kLinesAt, layout.lines);
    const std::size_t element = ElementAt(0);
    bytes_[element + kDescriptorAt] = layout.descriptor;
    bytes_[element + kBitSizeAt] = layout.bitSize;
    PutU16(element + kPackingAt, layout.packing);
    PutU32(element + kDataOffsetAt, kDpxHeaderSize);
    PutU32(kSourceWidthAt, layout.sourceWidth);
    PutU32(kSourceHeightAt, layout.sourceHeight);
}

void DpxHeader::PutU16(std::size_t offset, std::uint16_t value) {
    platform::StoreLE(bytes_.data() + offset, value);
}

void DpxHeader::PutU32(std::size_t offset, std::uint32_t value) {
    platform::StoreLE(bytes_.data() + offset, value);
}

void DpxHeader::PutFloat(std::size_t offset, float value) {
    // The float's bit pattern goes through PutU32 so that it gets the same byte order as the
    // integers.
    PutU32(offset, std::bit_cast<std::uint32_t>(value));
}

void DpxHeader::PutText(std::size_t offset, std::size_t size, std::string_view text) {
    // One byte is kept for the terminator: a 120-byte name in the 100-byte field is cut to 99.
    std::size_t length = std::min(text.size(), size - 1);
    // A cut never splits a UTF-8 sequence: continuation bytes go with their lead byte.
    if (length < text.size()) {
        // text[length] is the first byte left out. If a 3-byte character starts at 98, byte 99 is
        // a continuation byte, length drops to 98 and the whole character goes.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(bytes_.data() + offset, text.data(), length);
    // Clearing the rest also removes what a longer text left from an earlier call.
    std::memset(bytes_.data() + offset + length, 0, size - length);
}

// "YYYY:MM:DD:hh:mm:ssZ" in UTC; an empty text for a time that cannot be broken down.
void DpxHeader::PutTime(std::size_t offset, std::time_t time) {
    std::tm parts{};
    char text[80] = {};  // room for any int; the field takes what fits
    if (gmtime_r(&time, &parts) != nullptr) {
        // tm_year counts from 1900 and tm_mon from 0. A four-digit year gives 20 characters,
        // within the 23 the field can hold.
        std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02dZ", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    PutText(offset, kTimeSize, text);
}

}  // namespace exporter::detail
