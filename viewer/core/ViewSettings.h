// The viewer's settings in the current user's profile: the four view settings and the main
// window's placement, all under one key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Registry.h"

namespace viewer {

inline constexpr wchar_t kProfileKey[] = L"Software\\Tessal\\Tarnel";

inline constexpr std::int32_t kBayerDisabled = -1;
inline constexpr std::int32_t kLastBayerPattern = 3;

struct ViewSettings {
    bool fitToWindow = true;
    bool loop = false;
    std::int32_t bayerPattern = 1;     // 0 GB-RG, 1 GR-BG, 2 BG-GR, 3 RG-GB, -1 disabled
    std::int32_t timestampFormat = 4;  // 0 to 14, -1 no text
    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

// Missing values and values outside their range take the defaults above.
ViewSettings LoadViewSettings(const platform::Registry& registry);
bool SaveViewSettings(platform::Registry& registry, const ViewSettings& settings);

// The window placement as stored: 44 bytes, eleven little-endian 32-bit fields.
struct WindowPlacement {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t showCommand = 1;
    std::array<std::int32_t, 2> minPosition{-1, -1};
    std::array<std::int32_t, 2> maxPosition{-1, -1};
    std::array<std::int32_t, 4> normal{};  // left, top, right, bottom
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

inline constexpr std::size_t kWindowPlacementSize = 44;
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMinimized = 2;
inline constexpr std::uint32_t kShowMaximized = 3;

std::vector<std::uint8_t> EncodePlacement(const WindowPlacement& placement);
// Empty unless the value is exactly 44 bytes.
std::optional<WindowPlacement> DecodePlacement(const std::vector<std::uint8_t>& bytes);

// A missing value, or one of another size, gives nothing.
std::optional<WindowPlacement> LoadWindowPlacement(const platform::Registry& registry);
// A minimised window is stored as shown normally, so that the program never starts minimised.
bool SaveWindowPlacement(platform::Registry& registry, WindowPlacement placement);

}  // namespace viewer
