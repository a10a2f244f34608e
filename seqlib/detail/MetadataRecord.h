// The byte forms inside a metadata file: item records and custom-type descriptors. Everything
// read here comes from a file and is checked against the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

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

// The descriptor of a catalogue record, ComputeDescriptorSize(info) bytes long.
std::vector<std::uint8_t> EncodeDescriptor(const MetadataTypeInfo& info);

struct DecodedDescriptor {
    MetadataTypeInfo info;
    std::size_t size;  // bytes it occupies
};

// The descriptor at the start of `bytes` (which run to the end of the info area): its size (a
// stored 0 stands for the computed size) is at least 16 and inside `bytes`, and its three texts
// are NUL-terminated inside it. Nothing otherwise.
std::optional<DecodedDescriptor> DecodeDescriptor(std::span<const std::uint8_t> bytes);

}  // namespace seqlib::detail
