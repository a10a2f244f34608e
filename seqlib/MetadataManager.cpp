/*
 * Keeps an in-memory copy of the metadata types stored in the registry and turns item values into
 * text. Loading rebuilds the whole copy from the registry subkeys; registering writes one record
 * there and then loads again, so the copy is never edited in place. Two constant tables supply the
 * records for the base and built-in types, which reach the registry only when a caller asks for
 * it. Formatting relies on the base table and on fixed formatters first, and on the loaded records
 * last. The second class is a thin owner that forwards to the first.
 */
#include "seqlib/MetadataManager.h"

#include <algorithm>
#include <cwctype>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "seqlib/Image.h"
#include "seqlib/detail/MetadataFormat.h"

namespace {

constexpr std::wstring_view kRootKey = L"Software\\Tessal\\Metadata";

// A constant form of MetadataTypeInfo without the descriptor size, which InfoOfRow works out when
// a row is registered.
struct TypeRow {
    std::int32_t id;
    const wchar_t* name;
    const wchar_t* description;
    std::int32_t baseFormat;
    std::int32_t sizeInBytes;
    const wchar_t* formatString;
};

// In the order they are registered.
constexpr TypeRow kBaseTypes[] = {
    {0, L"Boolean", L"Generic boolean value", kMetadataBoolean, 1, L"true;false"},
    {1, L"Byte", L"Generic byte", kMetadataByte, 1, L"%d"},
    {2, L"Short", L"Generic short", kMetadataShort, 2, L"%d"},
    {3, L"Unsigned Short", L"Generic unsigned short", kMetadataUnsignedShort, 2, L"%d"},
    {4, L"Integer", L"Generic integer", kMetadataInteger, 4, L"%d"},
    {5, L"Unsigned Integer", L"Generic unsigned integer", kMetadataUnsignedInteger, 4, L"%u"},
    {9, L"Integer (64-bit)", L"Generic 64 bits signed integer", kMetadataInteger64, 8, L"%I64d"},
    {10, L"Unsigned Integer (64-bit)", L"Generic 64 bits unsigned integer",
     kMetadataUnsignedInteger64, 8, L"%I64u"},
    {6, L"Double", L"Generic double", kMetadataDouble, 8, L"%f"},
    {7, L"String", L"Generic string", kMetadataString, 0, L"%s"},
    {8, L"Binary", L"Generic binary data", kMetadataBinary, 0, L""},
};

// Used only to fill the registry; FormatMetadata never looks here. Every format string is empty,
// so a record registered from these rows gives no text by itself: such ids depend on the
// formatters FormatMetadata tries before the registered types.
constexpr TypeRow kBuiltInTypes[] = {
    {33, L"Time (64-bit)", L"64-bit timestamp + ms & us", kMetadataBinary, 12, L""},
    {34, L"LTC Time", L"Time in LTC format", kMetadataUnsignedInteger, 8, L""},
    {35, L"GPS", L"GPS Coordinates", kMetadataBinary, 16, L""},
    {36, L"Extended GPS", L"GPS Coordinates, altitude, speed, bearing and time", kMetadataBinary,
     44, L""},
    {37, L"LiDAR", L"LiDAR readings", kMetadataBinary, 0, L""},
    {38, L"Kinect Skeleton Frame", L"Skeleton Frame Data", kMetadataBinary, 0, L""},
    {39, L"GRT Header", L"GRT Header readings", kMetadataBinary, 0, L""},
    {40, L"DMI", L"DMI mile post", kMetadataBinary, 0, L""},
    {41, L"Extended DMI", L"DMI front and back mile post", kMetadataBinary, 0, L""},
    {42, L"Input Line State", L"Input Line State", kMetadataBinary, 524, L""},
    {43, L"Camera Info", L"Camera Info", kMetadataBinary, 34, L""},
    {44, L"Image Statistics", L"Image Statistics", kMetadataBinary, 130, L""},
};

// Registry reads use buffers of these many bytes (UTF-16 with its NUL); a longer text reads as
// empty, as a value that does not fit its buffer.
constexpr std::size_t kNameBytes = 256;
constexpr std::size_t kDescriptionBytes = 512;
constexpr std::size_t kFormatStringBytes = 256;

// The cast maps negative custom ids to the upper half of the unsigned range, so every id takes
// exactly ten digits: 7 gives "0000000007" and -1 gives "4294967295".
std::wstring SubkeyName(std::int32_t id) {
    return platform::FormatBounded(16, L"%.10u", static_cast<unsigned>(id));
}

std::wstring TypeKey(std::int32_t id) {
    return std::wstring(kRootKey) + L"\\" + SubkeyName(id);
}

// The id of a subkey named in the ten-digit form; nothing for any other name.
std::optional<std::int32_t> IdOfSubkey(const std::wstring& name) {
    // The check also protects the conversion below: std::stoull throws on text without digits, and
    // ten digits always fit 64 bits.
    if (name.size() != 10 || !std::all_of(name.begin(), name.end(), ::iswdigit)) {
        return std::nullopt;
    }
    const std::uint64_t value = std::stoull(name);
    // Ten digits can exceed 32 bits: "4294967296" is rejected here, while "4294967295" passes and
    // becomes -1, the reverse of SubkeyName.
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A missing value and one too long both read as empty, so a damaged record still loads. With 256
// bytes, 127 UTF-16 units fit, since (127 + 1) * 2 = 256; with 128 the text is dropped, not
// shortened.
std::wstring ReadText(const platform::Registry& registry, const std::wstring& key,
                      std::wstring_view name, std::size_t bufferBytes) {
    std::optional<std::wstring> text = registry.GetString(key, name);
    if (!text) return {};
    // Without a NUL, find returns npos, the largest size, and the minimum keeps the full length.
    text->resize(std::min(text->size(), text->find(L'\0')));
    if ((platform::WideToUtf16(*text).size() + 1) * 2 > bufferBytes) return {};
    return *text;
}

MetadataTypeInfo InfoOfRow(const TypeRow& row) {
    MetadataTypeInfo info;
    info.id = row.id;
    info.name = row.name;
    info.description = row.description;
    info.baseFormat = row.baseFormat;
    info.sizeInBytes = row.sizeInBytes;
    info.formatString = row.formatString;
    // Must follow the three text assignments, because the size is computed from their lengths.
    info.descriptorSize = seqlib::ComputeDescriptorSize(info);
    return info;
}

// Searches by id because a row's position is not its id: id 9 sits at index 6.
const TypeRow* FindBaseRow(std::int32_t id) {
    for (const TypeRow& row : kBaseTypes) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

}  // namespace

namespace seqlib {

// Counts UTF-16 units, so the result does not depend on the width of wchar_t. For the Byte row,
// the texts have 4 + 12 + 2 = 18 units, giving 16 + 2 * 21 = 58.
std::int32_t ComputeDescriptorSize(const MetadataTypeInfo& info) {
    const std::size_t characters = platform::WideToUtf16(info.name).size() +
                                   platform::WideToUtf16(info.description).size() +
                                   platform::WideToUtf16(info.formatString).size();
    return static_cast<std::int32_t>(16 + 2 * (characters + 3));
}

}  // namespace seqlib

CQuorinMetadataManager::CQuorinMetadataManager() {
    // The result is dropped: after a failed load the object is usable but empty, and base values
    // still format from the constant table.
    LoadTypes();
}

CQuorinMetadataManager::~CQuorinMetadataManager() = default;

// Clearing the list first invalidates every pointer FindType or GetTypeAt handed out earlier.
bool CQuorinMetadataManager::LoadTypes() {
    types_.clear();
    platform::Registry registry = platform::Registry::CurrentUser();
    if (!registry.KeyExists(kRootKey) && !registry.CreateKey(kRootKey)) return false;
    // Windows enumerates subkeys by name; ten-digit names thus come in ascending id order.
    std::vector<std::wstring> names = registry.EnumerateSubkeys(kRootKey);
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names) {
        const std::optional<std::int32_t> id = IdOfSubkey(name);
        // Subkeys with other names are skipped without failing the load.
        if (!id) continue;
        const std::wstring key = TypeKey(*id);
        MetadataTypeInfo info;
        info.id = *id;
        info.name = ReadText(registry, key, L"Name", kNameBytes);
        info.description = ReadText(registry, key, L"Description", kDescriptionBytes);
        info.baseFormat = static_cast<std::int32_t>(registry.GetDword(key, L"Format").value_or(0));
        info.sizeInBytes =
            static_cast<std::int32_t>(registry.GetDword(key, L"SizeInBytes").value_or(0));
        info.formatString = ReadText(registry, key, L"FormatString", kFormatStringBytes);
        // The size is not stored in the registry, so it is derived from the texts as read; one
        // that ReadText dropped counts as empty.
        info.descriptorSize = seqlib::ComputeDescriptorSize(info);
        types_.push_back(std::move(info));
    }
    return true;
}

// The pointer refers into types_ and lasts only until the next load, which every registration
// triggers. Null means the id is not registered.
const MetadataTypeInfo* CQuorinMetadataManager::FindType(std::int32_t id) const {
    for (const MetadataTypeInfo& info : types_) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

// Takes a position in the loaded order, not an id; a registration can shift positions.
const MetadataTypeInfo* CQuorinMetadataManager::GetTypeAt(std::int32_t index) const {
    if (index < 0 || index >= GetTypeCount()) return nullptr;
    return &types_[static_cast<std::size_t>(index)];
}

std::int32_t CQuorinMetadataManager::GetTypeCount() const {
    return static_cast<std::int32_t>(types_.size());
}

bool CQuorinMetadataManager::RegisterType(const MetadataTypeInfo& info) {
    platform::Registry registry = platform::Registry::CurrentUser();
    // One change creates the subkey when it is missing and stores the five values together, so
    // that no reader finds a type half registered.
    const bool written = registry.SetValues(
        TypeKey(info.id), {{L"Name", std::wstring_view(info.name)},
                           {L"Description", std::wstring_view(info.description)},
                           {L"Format", static_cast<std::uint32_t>(info.baseFormat)},
                           {L"SizeInBytes", static_cast<std::uint32_t>(info.sizeInBytes)},
                           {L"FormatString", std::wstring_view(info.formatString)}});
    // Reloads even after a failed write, so the list reflects what the registry holds. `info` is
    // not read past this point, so it may itself be a record of this list.
    LoadTypes();
    return written;
}

bool CQuorinMetadataManager::RegisterBaseTypes() {
    bool all = true;
    // The call stands before `&& all`, so one failure does not stop the remaining rows from being
    // registered.
    for (const TypeRow& row : kBaseTypes)
        all = RegisterType(InfoOfRow(row)) && all;
    return all;
}

bool CQuorinMetadataManager::RegisterBuiltInTypes() {
    bool all = true;
    for (const TypeRow& row : kBuiltInTypes)
        all = RegisterType(InfoOfRow(row)) && all;
    return all;
}

// The order of the cases sets precedence: a registry record with a base type's id cannot change
// how that type prints.
void CQuorinMetadataManager::FormatMetadata(YMetadata& item) const {
    const std::int32_t type = item.Type();
    const seqlib::detail::ValueBytes value = item.Bytes();
    std::optional<std::wstring> text;
    if (const TypeRow* row = FindBaseRow(type)) {
        text = seqlib::detail::FormatBaseValue(row->baseFormat, row->formatString, value);
    } else if (type == YMetadataTessalGPSExtended::kType) {
        YMetadataTessalGPSExtended::FormatText(item);
        return;
    } else if (auto layout = seqlib::detail::FindLayoutFormatter(type)) {
        text = layout(value);
    } else if (const MetadataTypeInfo* info = FindType(type)) {
        // Registered types print through their own format string; none means no text.
        if (!info->formatString.empty()) {
            text = seqlib::detail::FormatBaseValue(info->baseFormat, info->formatString, value);
        }
    }
    if (text) item.SetText(text->c_str());
}

// Each instance owns its own loaded copy, so a type registered through one shows up in another
// existing instance only after that one registers something and thereby reloads. Construction
// registers nothing.
YMetadataManager::YMetadataManager() : impl_(std::make_unique<CQuorinMetadataManager>()) {}

YMetadataManager::~YMetadataManager() = default;

const MetadataTypeInfo* YMetadataManager::FindType(std::int32_t id) const {
    return impl_->FindType(id);
}

const MetadataTypeInfo* YMetadataManager::GetTypeAt(std::int32_t index) const {
    return impl_->GetTypeAt(index);
}

std::int32_t YMetadataManager::GetTypeCount() const {
    return impl_->GetTypeCount();
}

void YMetadataManager::FormatMetadata(YMetadata& item) const {
    impl_->FormatMetadata(item);
}

bool YMetadataManager::RegisterBaseTypes() {
    return impl_->RegisterBaseTypes();
}

bool YMetadataManager::RegisterBuiltInTypes() {
    return impl_->RegisterBuiltInTypes();
}

bool YMetadataManager::RegisterType(const MetadataTypeInfo& info) {
    return impl_->RegisterType(info);
}
