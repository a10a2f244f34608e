/*
 * Moves the view settings and the window placement between their structs and registry values. The
 * view settings are separate DWORDs, checked one by one on loading, so one bad value does not
 * discard the others. The placement is a single binary value, which Fields and DecodePlacement lay
 * out in the same order. Loading falls back to defaults or an empty optional, while saving reports
 * failure through its bool result.
 */
#include "viewer/core/ViewSettings.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "viewer/core/TimestampText.h"

namespace viewer {
namespace {

constexpr wchar_t kFitName[] = L"FitToWindow";
constexpr wchar_t kLoopName[] = L"Loop";
constexpr wchar_t kBayerName[] = L"BayerPattern";
constexpr wchar_t kTimestampName[] = L"TimestampFormat";
constexpr wchar_t kPlacementName[] = L"WindowPlacement";

// The unsigned DWORD is read back as signed, so 0xFFFFFFFF becomes -1, which is how the disabled
// settings are stored. A value out of range is replaced by the fallback, not clamped.
std::int32_t ReadInteger(const platform::Registry& registry, const wchar_t* name,
                         std::int32_t fallback, std::int32_t lowest, std::int32_t highest) {
    const auto stored = registry.GetDword(kProfileKey, name);
    if (!stored) return fallback;
    const auto value = static_cast<std::int32_t>(*stored);
    return value >= lowest && value <= highest ? value : fallback;
}

// The placement's fields in their stored order.
constexpr std::size_t kFieldCount = kWindowPlacementSize / 4;

// The order here is the stored layout; DecodePlacement picks the fields by index, so both have to
// change together.
std::array<std::uint32_t, kFieldCount> Fields(const WindowPlacement& p) {
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return {p.length,
            p.flags,
            p.showCommand,
            u(p.minPosition[0]),
            u(p.minPosition[1]),
            u(p.maxPosition[0]),
            u(p.maxPosition[1]),
            u(p.normal[0]),
            u(p.normal[1]),
            u(p.normal[2]),
            u(p.normal[3])};
}

}  // namespace

ViewSettings LoadViewSettings(const platform::Registry& registry) {
    const ViewSettings defaults;
    ViewSettings settings;
    // Any DWORD but 0 counts as true, hence the full range. The fallbacks 1 and 0 repeat the
    // defaults in ViewSettings and have to be kept in step with them.
    settings.fitToWindow = ReadInteger(registry, kFitName, 1, INT32_MIN, INT32_MAX) != 0;
    settings.loop = ReadInteger(registry, kLoopName, 0, INT32_MIN, INT32_MAX) != 0;
    settings.bayerPattern =
        ReadInteger(registry, kBayerName, defaults.bayerPattern, kBayerDisabled, kLastBayerPattern);
    settings.timestampFormat = ReadInteger(registry, kTimestampName, defaults.timestampFormat,
                                           kTimestampDisabled, kTimestampFormatCount - 1);
    return settings;
}

bool SaveViewSettings(platform::Registry& registry, const ViewSettings& settings) {
    auto dword = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    bool ok = registry.SetDword(kProfileKey, kFitName, settings.fitToWindow ? 1 : 0);
    // "&& ok" stands last so that this write still takes place after an earlier one has failed;
    // put first, it would skip the call.
    ok = registry.SetDword(kProfileKey, kLoopName, settings.loop ? 1 : 0) && ok;
    ok = registry.SetDword(kProfileKey, kBayerName, dword(settings.bayerPattern)) && ok;
    ok = registry.SetDword(kProfileKey, kTimestampName, dword(settings.timestampFormat)) && ok;
    return ok;
}

std::vector<std::uint8_t> EncodePlacement(const WindowPlacement& placement) {
    // The buffer gets its full size beforehand, and the eleven 4-byte fields fill its 44 bytes
    // exactly.
    std::vector<std::uint8_t> bytes(kWindowPlacementSize);
    platform::ByteWriter out(bytes);
    for (std::uint32_t field : Fields(placement))
        out.U32(field);
    return bytes;
}

std::optional<WindowPlacement> DecodePlacement(const std::vector<std::uint8_t>& bytes) {
    // With the size checked here, the eleven reads below use up exactly the whole value. The
    // fields themselves are not checked, so length and showCommand come back as stored.
    if (bytes.size() != kWindowPlacementSize) return std::nullopt;
    platform::ByteReader in(bytes);
    std::array<std::uint32_t, kFieldCount> f{};
    for (std::uint32_t& field : f)
        field = in.U32();
    auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    WindowPlacement p;
    p.length = f[0];
    p.flags = f[1];
    p.showCommand = f[2];
    p.minPosition = {s(f[3]), s(f[4])};
    p.maxPosition = {s(f[5]), s(f[6])};
    p.normal = {s(f[7]), s(f[8]), s(f[9]), s(f[10])};
    return p;
}

std::optional<WindowPlacement> LoadWindowPlacement(const platform::Registry& registry) {
    const auto bytes = registry.GetBinary(kProfileKey, kPlacementName);
    if (!bytes) return std::nullopt;
    return DecodePlacement(*bytes);
}

bool SaveWindowPlacement(platform::Registry& registry, WindowPlacement placement) {
    // The placement is passed by value, so the caller's copy keeps its minimised state. Other show
    // commands, maximised included, are stored unchanged.
    if (placement.showCommand == kShowMinimized) placement.showCommand = kShowNormal;
    return registry.SetBinary(kProfileKey, kPlacementName, EncodePlacement(placement));
}

}  // namespace viewer
