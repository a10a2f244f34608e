// EXIF tags collected for a JPEG export, turned into the payload of a JPEG APP1 segment: "Exif",
// two zero bytes, then a little-endian TIFF structure with IFD0 and, when they hold tags, an
// EXIF IFD and a GPS IFD. Entries are written in the order their tags were first set; values of
// more than 4 bytes follow their IFD's table, in entry order.
#pragma once

#include <cstdint>
#include <vector>

class CExif {
  public:
    // The largest payload an APP1 segment carries (its length field counts itself).
    static constexpr std::uint32_t kMaxPayload = 65533;

    CExif() = default;
    virtual ~CExif() = default;

    // Adds the tag to the list its id belongs to, or replaces the value of the entry with that
    // id in place. `value` holds count values of the TIFF type. False, with a debugger line, for
    // an id that no list takes, a missing value or a value that no payload can hold.
    bool SetTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count, const void* value);
    // False, with a debugger line, for an id that no list takes; true otherwise.
    bool RemoveTag(std::uint16_t tagId);
    // The payload as a new array that the caller deletes with delete[]. False when no tag is
    // set, when the payload would exceed kMaxPayload, or when memory runs out.
    bool BuildApp1(std::uint8_t*& payload, std::uint16_t& length) const;

  private:
    struct TagEntry {
        std::uint16_t id = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t value = 0;              // the value itself when it takes at most 4 bytes
        std::vector<std::uint8_t> data = {};  // the value when it takes more
    };
    using TagList = std::vector<TagEntry>;

    TagList* ListOf(std::uint16_t tagId);
    static std::uint64_t IfdBytes(const TagList& list);
    static std::uint8_t* WriteIfd(const TagList& list, const std::vector<TagEntry>& pointers,
                                  std::uint8_t* payloadStart, std::uint8_t* at);

    TagList ifd0_;
    TagList exif_;
    TagList gps_;
};
