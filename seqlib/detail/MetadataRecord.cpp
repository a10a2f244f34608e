/*
 * Turns a frame's metadata items into a byte record of fixed length and back, and custom-type
 * descriptors likewise. The writers put the size first and stay inside the bytes they are given;
 * the readers take sizes, counts and texts through a ByteReader and look at Ok() before a result
 * is used. Types gathered while a record is written tell the caller which descriptors the items
 * refer to.
 */
#include "seqlib/detail/MetadataRecord.h"

#include <limits>

#include "platform/Text.h"

namespace seqlib::detail {
namespace {

// Texts run to their NUL, which must lie inside the descriptor.
constexpr std::uint64_t kAnyLength = std::numeric_limits<std::uint64_t>::max();

}  // namespace

bool SerialiseRecord(const FrameMetadata& metadata, std::int64_t recordLength,
                     std::vector<std::uint8_t>& record, std::set<std::int32_t>& customTypes,
                     bool& leftOut) {
    leftOut = false;
    if (recordLength < kRecordHeadSize || recordLength > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    record.assign(static_cast<std::size_t>(recordLength), 0);
    platform::ByteWriter out(record);
    // The head is set aside first and filled last, because the used size and the item count are
    // known only after the walk.
    platform::ByteWriter head = out.Sub(kRecordHeadSize);
    std::int32_t stored = 0;
    for (std::int32_t i = 0; i < metadata.GetCount(); ++i) {
        const YMetadata& item = *metadata.GetItem(i);
        // This stands before the fit check, so that an item left out below still reports its type.
        if (item.Type() < 0) customTypes.insert(item.Type());
        // An item needs its data plus 8 bytes: with 24 bytes left, 16 data bytes fit and 17 do
        // not. A smaller item later on may still fit.
        if (item.Bytes().size() + kItemHeadSize > out.Remaining()) {
            leftOut = true;
            continue;
        }
        out.I32(item.Type());
        out.I32(item.Length());
        out.Bytes(item.Bytes());
        ++stored;
    }
    // The stored size ends at the last item, so the zero padding up to recordLength is not
    // counted.
    head.I32(static_cast<std::int32_t>(out.Position()));
    head.I32(stored);
    return true;
}

bool AppendRecordItems(std::span<const std::uint8_t> record, FrameMetadata& metadata) {
    platform::ByteReader in(record);
    in.Skip(4);  // the record's size, which the caller has checked
    const std::int32_t count = in.I32();
    // The count comes from the file, so the bytes left bound the loop as well; a negative count
    // reads nothing.
    for (std::int32_t i = 0; i < count && in.Remaining() >= kItemHeadSize; ++i) {
        const std::int32_t type = in.I32();
        const std::int32_t length = in.I32();
        // A negative length becomes one that no record can hold, so the read fails and the loop
        // stops.
        const std::span<const std::uint8_t> data = in.Bytes(length < 0 ? kAnyLength : length);
        // A truncated item ends the walk without an error; the items before it stay in metadata.
        if (!in.Ok()) break;
        auto item = std::make_unique<YMetadata>();
        item->SetType(type);
        if (!item->SetData(data.data(), data.size())) return false;
        metadata.AddItem(std::move(item));
    }
    return true;
}

bool WriteDescriptor(const MetadataTypeInfo& info, platform::ByteWriter& area) {
    const std::int32_t size = ComputeDescriptorSize(info);
    if (size < kDescriptorHeadSize || static_cast<std::uint64_t>(size) > area.Remaining()) {
        return false;
    }
    platform::ByteWriter out = area.Sub(static_cast<std::uint64_t>(size));
    out.I32(size);
    out.I32(info.id);
    out.I32(info.baseFormat);
    out.I32(info.sizeInBytes);
    for (const std::wstring* text : {&info.name, &info.description, &info.formatString})
        out.Utf16z(platform::WideToUtf16(*text));
    return out.Ok();
}

std::optional<MetadataTypeInfo> ReadDescriptor(platform::ByteReader& area) {
    const std::int32_t stored = area.I32();
    if (!area.Ok() || (stored != 0 && stored < kDescriptorHeadSize)) return std::nullopt;
    // The fields behind the size word: a stored size bounds them, a stored 0 lets them run to
    // where their last text ends.
    platform::ByteReader sized;
    // The stored size includes its own word, already read: a stored 40 leaves 36 bytes for the
    // fields.
    if (stored != 0) sized = area.Sub(static_cast<std::uint64_t>(stored) - 4);
    platform::ByteReader& in = stored != 0 ? sized : area;
    MetadataTypeInfo info;
    info.id = in.I32();
    info.baseFormat = in.I32();
    info.sizeInBytes = in.I32();
    for (std::wstring* text : {&info.name, &info.description, &info.formatString})
        *text = platform::Utf16ToWide(in.Utf16z(kAnyLength));
    if (!in.Ok()) return std::nullopt;
    // Computed from the fields, so a stored 0 still yields a real size.
    info.descriptorSize = ComputeDescriptorSize(info);
    return info;
}

}  // namespace seqlib::detail
