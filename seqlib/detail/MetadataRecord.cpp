#include "seqlib/detail/MetadataRecord.h"

#include <cstring>
#include <limits>

#include "platform/Endian.h"
#include "platform/Text.h"

namespace seqlib::detail {
namespace {

using platform::LoadLE;
using platform::StoreLE;

// Appends `text` as NUL-terminated UTF-16LE.
void AppendUtf16(std::vector<std::uint8_t>& out, const std::wstring& text) {
    for (char16_t unit : platform::WideToUtf16(text)) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// Reads a NUL-terminated UTF-16LE text at `offset` that ends before `limit`; advances `offset`
// past its NUL. Nothing when there is no NUL before the limit.
std::optional<std::wstring> TakeUtf16(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                      std::size_t limit) {
    std::u16string units;
    for (std::size_t at = offset; at + 2 <= limit; at += 2) {
        const auto unit = LoadLE<std::uint16_t>(&bytes[at]);
        if (unit == 0) {
            offset = at + 2;
            return platform::Utf16ToWide(units);
        }
        units.push_back(static_cast<char16_t>(unit));
    }
    return std::nullopt;
}

}  // namespace

bool SerialiseRecord(const FrameMetadata& metadata, std::int64_t recordLength,
                     std::vector<std::uint8_t>& record, std::set<std::int32_t>& customTypes,
                     bool& leftOut) {
    leftOut = false;
    if (recordLength < kRecordHeadSize || recordLength > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    record.assign(static_cast<std::size_t>(recordLength), 0);
    std::size_t used = kRecordHeadSize;
    std::int32_t stored = 0;
    for (std::int32_t i = 0; i < metadata.GetCount(); ++i) {
        const YMetadata& item = *metadata.GetItem(i);
        if (item.Type() < 0) customTypes.insert(item.Type());
        const std::size_t length = static_cast<std::size_t>(item.Length());
        if (length + kItemHeadSize > record.size() - used) {
            leftOut = true;
            continue;
        }
        StoreLE<std::int32_t>(&record[used], item.Type());
        StoreLE<std::int32_t>(&record[used + 4], item.Length());
        if (length > 0) std::memcpy(&record[used + kItemHeadSize], item.Data(), length);
        used += kItemHeadSize + length;
        ++stored;
    }
    StoreLE<std::int32_t>(&record[0], static_cast<std::int32_t>(used));
    StoreLE<std::int32_t>(&record[4], stored);
    return true;
}

bool AppendRecordItems(std::span<const std::uint8_t> record, FrameMetadata& metadata) {
    if (record.size() < kRecordHeadSize) return true;
    const std::int32_t count = LoadLE<std::int32_t>(&record[4]);
    std::size_t offset = kRecordHeadSize;
    for (std::int32_t i = 0; i < count && record.size() - offset >= kItemHeadSize; ++i) {
        const std::int32_t type = LoadLE<std::int32_t>(&record[offset]);
        const std::int32_t length = LoadLE<std::int32_t>(&record[offset + 4]);
        offset += kItemHeadSize;
        if (length < 0 || static_cast<std::size_t>(length) > record.size() - offset) break;
        auto item = std::make_unique<YMetadata>();
        item->SetType(type);
        if (!item->SetData(&record[offset], static_cast<std::size_t>(length))) return false;
        metadata.AddItem(std::move(item));
        offset += static_cast<std::size_t>(length);
    }
    return true;
}

std::vector<std::uint8_t> EncodeDescriptor(const MetadataTypeInfo& info) {
    std::vector<std::uint8_t> out(kDescriptorHeadSize);
    StoreLE<std::int32_t>(&out[0], ComputeDescriptorSize(info));
    StoreLE<std::int32_t>(&out[4], info.id);
    StoreLE<std::int32_t>(&out[8], info.baseFormat);
    StoreLE<std::int32_t>(&out[12], info.sizeInBytes);
    AppendUtf16(out, info.name);
    AppendUtf16(out, info.description);
    AppendUtf16(out, info.formatString);
    return out;
}

std::optional<DecodedDescriptor> DecodeDescriptor(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kDescriptorHeadSize) return std::nullopt;
    const std::int32_t stored = LoadLE<std::int32_t>(&bytes[0]);
    if (stored != 0 && (stored < kDescriptorHeadSize || std::size_t(stored) > bytes.size())) {
        return std::nullopt;
    }
    const std::size_t limit = stored == 0 ? bytes.size() : static_cast<std::size_t>(stored);
    DecodedDescriptor decoded{};
    decoded.info.id = LoadLE<std::int32_t>(&bytes[4]);
    decoded.info.baseFormat = LoadLE<std::int32_t>(&bytes[8]);
    decoded.info.sizeInBytes = LoadLE<std::int32_t>(&bytes[12]);
    std::size_t offset = kDescriptorHeadSize;
    std::optional<std::wstring> name = TakeUtf16(bytes, offset, limit);
    std::optional<std::wstring> description = name ? TakeUtf16(bytes, offset, limit) : std::nullopt;
    std::optional<std::wstring> format =
        description ? TakeUtf16(bytes, offset, limit) : std::nullopt;
    if (!format) return std::nullopt;
    decoded.info.name = std::move(*name);
    decoded.info.description = std::move(*description);
    decoded.info.formatString = std::move(*format);
    decoded.info.descriptorSize = ComputeDescriptorSize(decoded.info);
    // The texts end at `offset`, so a stored 0 stands for exactly that size.
    decoded.size = stored == 0 ? offset : static_cast<std::size_t>(stored);
    return decoded;
}

}  // namespace seqlib::detail
