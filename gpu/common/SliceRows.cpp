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
    // 16 x 320 reads back as 320 rows; a failed write leaves the default all the same.
    registry.SetDword(kKey, kName, kDefaultSliceRows * 16);
    return kDefaultSliceRows;
}

}  // namespace gpu
