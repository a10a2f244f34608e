// The byte forms inside a metadata file: item records and custom-type descriptors. Everything
// read here comes from a file and is checked against the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/MetadataManager.h"

namespace seqlib::detail {

inline constexpr std::int32_t kRecordHeadSize = 8;       // i32 size, i32 item count
inline constexpr std::int32_t kItemHeadSize = 8;         // i32 type, i32 length
inline constexpr std::int32_t kDescriptorHeadSize = 16;  // i32 size, id, base format, value size

// Serialises `metadata` into a record of `recordLength` bytes (zero padding after the items).
// Items that do not fit are left out (`leftOut` is set) and the walk goes on; the negative item
// types are added to `customTypes`, stored or not. False, with nothing made, when the length
// is below 8.
bool SerialiseRecord(const FrameMetadata& metadata, std::int64_t recordLength,
                     std::vector<std::uint8_t>& record, std::set<std::int32_t>& customTypes,
                     bool& leftOut);

// Appends to `metadata` a new item (no text) for each stored item of `record` (its head
// included) that lies inside it. False when memory runs out.
bool AppendRecordItems(std::span<const std::uint8_t> record, FrameMetadata& metadata);

// Writes the descriptor of a catalogue record (ComputeDescriptorSize(info) bytes) at the info
// area's position. False, with nothing written and the area as it was, when it does not fit in
// what is left of the area.
bool WriteDescriptor(const MetadataTypeInfo& info, platform::ByteWriter& area);

// Reads the descriptor at the info area's position and moves the area past it: its size (a
// stored 0 stands for the size of its fields) is at least 16 and inside the area, and its three
// texts are NUL-terminated inside it. Nothing otherwise (the area is then failed).
std::optional<MetadataTypeInfo> ReadDescriptor(platform::ByteReader& area);

}  // namespace seqlib::detail
