#include "gpu/common/SliceRows.h"

#include "platform/Registry.h"

namespace gpu {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tessal";
constexpr wchar_t kSliceRowsName[] = L"H264SliceRows";
constexpr std::uint32_t kSmallestRows = 16;

}  // namespace

std::int32_t ReadSliceRows() {
    auto registry = platform::Registry::CurrentUser();
    registry.CreateKey(kSettingsKey);
    const auto query = registry.QueryDword(kSettingsKey, kSliceRowsName);
    if (query.state == platform::Registry::DwordQuery::State::Present) {
        const std::uint32_t rows = (query.value + 15U) >> 4;
        if (rows >= kSmallestRows) return static_cast<std::int32_t>(rows);
    }
    // Stored as the value that reads back as these rows; a failed write keeps them all the same.
    registry.SetDword(kSettingsKey, kSliceRowsName,
                      static_cast<std::uint32_t>(kDefaultSliceRows) << 4);
    return kDefaultSliceRows;
}

}  // namespace gpu
