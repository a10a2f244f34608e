#include "viewer/core/CommandLine.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "platform/Text.h"

namespace viewer {
namespace {

// A decimal integer with leading blanks and a sign, up to the first other character; empty
// when no digit follows. Values beyond 32 bits saturate.
std::optional<std::int32_t> ParseNumber(const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    if (at >= text.size() || !std::iswdigit(text[at])) return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size() && std::iswdigit(text[at]); ++at) {
        value = std::min<std::int64_t>(value * 10 + (text[at] - L'0'),
                                       std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<WindowRect> ParsePlacement(const std::vector<std::wstring>& arguments,
                                         std::size_t first) {
    if (arguments.size() - first < 4) return std::nullopt;
    std::int32_t values[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const auto value = ParseNumber(arguments[first + k]);
        if (!value) return std::nullopt;
        values[k] = *value;
    }
    return WindowRect{values[0], values[1], values[2], values[3]};
}

std::wstring AbsolutePath(std::wstring path, const std::filesystem::path& currentFolder) {
    std::erase(path, L'"');
    std::filesystem::path narrow(platform::WideToUtf8(path));
    if (narrow.is_absolute()) return path;
    return platform::Utf8ToWide((currentFolder / narrow).lexically_normal().string());
}

}  // namespace

StartupPlan WalkCommandLine(const std::vector<std::wstring>& arguments,
                            const std::filesystem::path& currentFolder,
                            const FileExists& fileExists) {
    StartupPlan plan;
    for (std::size_t i = 0; i < arguments.size();) {
        plan.debugLines.push_back(arguments[i]);
        if (arguments[i] == L"-pos") {
            if (const auto placement = ParsePlacement(arguments, i + 1)) {
                plan.debugLines.push_back(L"Set initial window position");
                plan.placements.push_back(*placement);
                i += 5;
                continue;
            }
            ++i;
            continue;
        }
        std::wstring path = AbsolutePath(arguments[i], currentFolder);
        if (fileExists(path)) {
            plan.sequence = std::move(path);
            return plan;
        }
        ++i;
    }
    return plan;
}

}  // namespace viewer
