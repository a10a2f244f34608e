/*
 * Collects metadata tags and serialises them as the payload of a JPEG APP1 segment holding a
 * little-endian TIFF structure. SetTag files each tag under one of three lists chosen by its id,
 * and BuildApp1 measures the lists, allocates one block and has WriteIfd fill it directory by
 * directory. Sizes and offsets are computed before anything is written, so IfdBytes and WriteIfd
 * must agree on the layout byte for byte. Tags can be set and removed in any order, and building
 * leaves the lists unchanged.
 */
#include "export/Exif.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "export/detail/DebugText.h"
#include "platform/Endian.h"

namespace {

using exporter::detail::DebugText;
using platform::StoreLE;

// This id and the next are in none of the id tables below, so SetTag refuses them; BuildApp1 makes
// these entries itself.
constexpr std::uint16_t kExifPointerTag = 34665;
constexpr std::uint16_t kGpsPointerTag = 34853;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::size_t kIdentifierBytes = 6;  // "Exif", 0, 0
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;

struct IdRange {
    std::uint16_t first;
    std::uint16_t last;
};

constexpr IdRange kIfd0Ids[] = {
    {254, 266}, {269, 274}, {277, 293},     {296, 297},     {301, 301}, {305, 306},
    {315, 325}, {332, 334}, {336, 342},     {512, 515},     {517, 521}, {529, 532},
    {769, 771}, {800, 800}, {33432, 33432}, {34675, 34675},
};
constexpr IdRange kExifIds[] = {
    {33434, 33434}, {33437, 33437}, {34850, 34850}, {34852, 34852}, {34855, 34856}, {36864, 36864},
    {36867, 36868}, {37121, 37122}, {37377, 37386}, {37396, 37396}, {37500, 37500}, {37510, 37510},
    {37520, 37522}, {40960, 40965}, {41483, 41484}, {41486, 41488}, {41492, 41493}, {41495, 41495},
    {41728, 41730}, {41985, 41996}, {42016, 42016},
};
constexpr IdRange kGpsIds[] = {{0, 30}};

template <std::size_t N>
bool InRanges(const IdRange (&ranges)[N], std::uint16_t id) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [id](const IdRange& r) { return id >= r.first && id <= r.last; });
}

std::uint32_t UnitBytes(std::uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
            return 2;
        case 4:  // LONG
        case 9:  // SLONG
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
            return 8;
        default:
            DebugText("Unknown tagType=%d\n", type);
            return 1;
    }
}

}  // namespace

// The three tables do not overlap, so an id has one possible list and the order of the tests does
// not matter. Null means that the id is not supported.
CExif::TagList* CExif::ListOf(std::uint16_t tagId) {
    if (InRanges(kGpsIds, tagId)) return &gps_;
    if (InRanges(kIfd0Ids, tagId)) return &ifd0_;
    if (InRanges(kExifIds, tagId)) return &exif_;
    return nullptr;
}

// Adds a tag, or replaces the one with the same id in its old position. The bytes of `value` are
// stored as given and later written unchanged under a little-endian header, so multi-byte values
// must already be little-endian.
bool CExif::SetTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count,
                   const void* value) {
    TagList* list = ListOf(tagId);
    // Computed in 64 bits: 0x20000000 rationals of 8 bytes would wrap to 0 in 32 bits and pass the
    // limit check.
    const std::uint64_t bytes = std::uint64_t{count} * UnitBytes(tagType);
    if (list == nullptr || (value == nullptr && bytes > 0) || bytes > kMaxPayload) {
        DebugText("Could not add tagID: %d", tagId);
        return false;
    }
    auto entry = std::find_if(list->begin(), list->end(),
                              [tagId](const TagEntry& e) { return e.id == tagId; });
    try {
        if (entry == list->end()) entry = list->insert(list->end(), TagEntry{.id = tagId});
        entry->type = tagType;
        entry->count = count;
        // Cleared first so that a value shorter than 4 bytes, such as a single SHORT, is followed
        // by zeros in its field.
        entry->value = 0;
        const auto* source = static_cast<const std::uint8_t*>(value);
        // Values of up to 4 bytes sit in the entry itself. An empty `data` is how WriteIfd
        // recognises them, so old long data has to be cleared here.
        if (bytes <= 4) {
            entry->data.clear();
            if (bytes > 0) std::memcpy(&entry->value, source, bytes);
        } else {
            entry->data.assign(source, source + bytes);
        }
    } catch (const std::bad_alloc&) {
        // Drops the half-updated entry, so a tag being replaced is lost as well. If the insertion
        // itself failed, `entry` is still the end and nothing is erased.
        if (entry != list->end()) list->erase(entry);
        DebugText("Could not add tagID: %d", tagId);
        return false;
    }
    return true;
}

// True means that the id is supported, even when no such tag was set.
bool CExif::RemoveTag(std::uint16_t tagId) {
    TagList* list = ListOf(tagId);
    if (list == nullptr) {
        DebugText("Could not remove tagID: %d", tagId);
        return false;
    }
    std::erase_if(*list, [tagId](const TagEntry& e) { return e.id == tagId; });
    return true;
}

// Counts a 2-byte entry count, 12 bytes per entry, a 4-byte next-IFD offset and the long values.
// One tag with 20 bytes of text gives 2 + 12 + 4 + 20 = 38. Pointer entries are not included;
// BuildApp1 adds them.
std::uint64_t CExif::IfdBytes(const TagList& list) {
    std::uint64_t bytes = 2 + kEntryBytes * list.size() + 4;
    for (const TagEntry& entry : list)
        bytes += entry.data.size();
    return bytes;
}

// Writes one IFD at `at` (its table, the pointer entries, a zero next-IFD offset, then the long
// values) and returns the first byte after it. Offsets count from the TIFF header.
std::uint8_t* CExif::WriteIfd(const TagList& list, const std::vector<TagEntry>& pointers,
                              std::uint8_t* payloadStart, std::uint8_t* at) {
    const std::uint8_t* tiffHeader = payloadStart + kIdentifierBytes;
    const std::size_t entries = list.size() + pointers.size();
    StoreLE<std::uint16_t>(at, static_cast<std::uint16_t>(entries));
    std::uint8_t* entry = at + 2;
    // Long values start right after the table and its 4-byte next-IFD offset. `entry` and `data`
    // then advance separately, one through the table and the other through the values.
    std::uint8_t* data = entry + kEntryBytes * entries + 4;
    auto writeEntry = [&](const TagEntry& tag) {
        StoreLE<std::uint16_t>(entry, tag.id);
        StoreLE<std::uint16_t>(entry + 2, tag.type);
        StoreLE<std::uint32_t>(entry + 4, tag.count);
        if (tag.data.empty()) {
            std::memcpy(entry + 8, &tag.value, 4);
        } else {
            StoreLE<std::uint32_t>(entry + 8, static_cast<std::uint32_t>(data - tiffHeader));
            std::memcpy(data, tag.data.data(), tag.data.size());
            data += tag.data.size();
        }
        entry += kEntryBytes;
    };
    for (const TagEntry& tag : list)
        writeEntry(tag);
    for (const TagEntry& tag : pointers)
        writeEntry(tag);
    StoreLE<std::uint32_t>(entry, 0);
    return data;
}

// Both outputs are reset first, so a false return leaves a null payload and length 0. On success
// the caller owns the block and must free it with delete[].
bool CExif::BuildApp1(std::uint8_t*& payload, std::uint16_t& length) const {
    payload = nullptr;
    length = 0;
    const bool hasExif = !exif_.empty();
    const bool hasGps = !gps_.empty();
    if (ifd0_.empty() && !hasExif && !hasGps) return false;

    // IFD0 is written even when it has no tags of its own, because it carries the pointers to the
    // other two. With GPS tags alone it takes 6 + 12 = 18 bytes.
    const std::uint64_t ifd0Bytes =
        IfdBytes(ifd0_) + kEntryBytes * (std::size_t{hasExif} + std::size_t{hasGps});
    const std::uint64_t exifBytes = hasExif ? IfdBytes(exif_) : 0;
    const std::uint64_t gpsBytes = hasGps ? IfdBytes(gps_) : 0;
    const std::uint64_t total =
        kIdentifierBytes + kTiffHeaderBytes + ifd0Bytes + exifBytes + gpsBytes;
    // This limit also has to keep the total within 16 bits, as it is narrowed to the segment
    // length at the end.
    if (total > kMaxPayload) return false;

    auto* bytes = new (std::nothrow) std::uint8_t[total]();
    if (bytes == nullptr) return false;
    // Copies the 6-byte identifier and the "II" that marks the TIFF data as little-endian.
    std::memcpy(bytes, "Exif\0\0II", 8);
    StoreLE<std::uint16_t>(bytes + 8, 42);
    StoreLE<std::uint32_t>(bytes + 10, kTiffHeaderBytes);

    // Offsets leave out the identifier. If IFD0 takes 50 bytes, the Exif directory starts at 8 +
    // 50 = 58; if that takes 18, the GPS directory starts at 76.
    const std::uint32_t exifOffset = static_cast<std::uint32_t>(kTiffHeaderBytes + ifd0Bytes);
    const std::uint32_t gpsOffset = static_cast<std::uint32_t>(exifOffset + exifBytes);
    std::vector<TagEntry> pointers;
    if (hasExif)
        pointers.push_back(
            {.id = kExifPointerTag, .type = kTypeLong, .count = 1, .value = exifOffset});
    if (hasGps)
        pointers.push_back(
            {.id = kGpsPointerTag, .type = kTypeLong, .count = 1, .value = gpsOffset});

    std::uint8_t* at =
        WriteIfd(ifd0_, pointers, bytes, bytes + kIdentifierBytes + kTiffHeaderBytes);
    // The directories must follow in this order without gaps, since the pointer entries already
    // hold their offsets.
    if (hasExif) at = WriteIfd(exif_, {}, bytes, at);
    if (hasGps) WriteIfd(gps_, {}, bytes, at);

    payload = bytes;
    length = static_cast<std::uint16_t>(total);
    return true;
}
