#include "gpu/common/SliceRows.h"

#include "platform/Registry.h"

namespace gpu {

std::int32_t ReadSliceRows() {
    constexpr wchar_t kKey[] = L"Software\\Tessal";
    constexpr wchar_t kName[] = L"H264SliceRows";
    platform::Registry registry = platform::Registry::CurrentUser();
    const auto stored = registry.QueryDword(kKey, kName);
    if (stored.state == platform::Registry::DwordQuery::State::Present) {
        const std::uint32_t rows = (stored.value + 15u) >> 4;
        if (rows >= 16) return static_cast<std::int32_t>(rows);
    }
    registry.SetDword(kKey, kName, kDefaultSliceRows);  // a failed write leaves the default
    return kDefaultSliceRows;
}

}  // namespace gpu
