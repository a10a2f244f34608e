/*
 * Keeps one process-wide maximum frame size behind a mutex and hands out copies of it. Values from
 * a caller and from the registry go through the same filter, which ignores small sides and caps
 * large ones, so both sources obey one range. Until a caller has set a counted value, every pool
 * sizing reads the registry again and may change the maximum.
 */
#include "gpu/cuda/FrameSize.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace cuda {
namespace {

constexpr std::wstring_view kSettingsKey = L"Software\\Tessal";

struct FrameSizeState {
    std::mutex lock;
    FrameSize maximum{kDefaultMaxFrameWidth, kDefaultMaxFrameHeight};
    bool setByCaller = false;
};

FrameSizeState& State() {
    // Built on first use, and by one thread only, so code that runs during static initialisation
    // finds it ready.
    static FrameSizeState state;
    return state;
}

// A value counts above 2048; a larger one than the cap is taken as the cap.
void Apply(std::int64_t value, std::int32_t& side) {
    // Returning without a write keeps the side's earlier value: 2048 leaves a side of 8192 as it
    // is, 2049 replaces it, and 20000 ends as 16384.
    if (value <= kMinCountedFrameSide) return;
    if (value > kMaxFrameSide) {
        platform::DebugOutput("***CUDA buffer size " + std::to_string(value) + " capped at " +
                              std::to_string(kMaxFrameSide) + "***");
    }
    // The minimum is taken in 64 bits before narrowing, so a value beyond the 32-bit range cannot
    // turn negative.
    side = static_cast<std::int32_t>(std::min<std::int64_t>(value, kMaxFrameSide));
}

void ReadSide(platform::Registry& registry, std::wstring_view name, std::int32_t& side) {
    const auto query = registry.QueryDword(kSettingsKey, name);
    if (query.state == platform::Registry::DwordQuery::State::Present) {
        Apply(query.value, side);
    } else {
        registry.SetDword(kSettingsKey, name, static_cast<std::uint32_t>(side));
    }
}

}  // namespace

FrameSize MaxFrameSize() {
    FrameSizeState& state = State();
    std::lock_guard guard(state.lock);
    return state.maximum;
}

void SetBufferSize(std::int32_t width, std::int32_t height) {
    FrameSizeState& state = State();
    std::lock_guard guard(state.lock);
    Apply(width, state.maximum.width);
    Apply(height, state.maximum.height);
    // One counted side is enough: (4096, 0) leaves the height alone, yet stops the registry reads
    // for both sides.
    if (width > kMinCountedFrameSide || height > kMinCountedFrameSide) state.setByCaller = true;
}

FrameSize ReadFrameSizeForPool() {
    FrameSizeState& state = State();
    std::lock_guard guard(state.lock);
    // The lock stays held over the registry reads, so a concurrent SetBufferSize cannot be
    // overwritten by a registry value.
    if (!state.setByCaller) {
        platform::Registry registry = platform::Registry::CurrentUser();
        ReadSide(registry, L"GPUJpegWidth", state.maximum.width);
        ReadSide(registry, L"GPUJpegHeight", state.maximum.height);
    }
    char line[96];
    std::snprintf(line, sizeof line, "***CUDA allocate buffer size  : width %d and height %d***",
                  state.maximum.width, state.maximum.height);
    platform::DebugOutput(std::string_view(line));
    return state.maximum;
}

void ResetFrameSizeForTesting() {
    FrameSizeState& state = State();
    std::lock_guard guard(state.lock);
    state.maximum = FrameSize{kDefaultMaxFrameWidth, kDefaultMaxFrameHeight};
    state.setByCaller = false;
}

}  // namespace cuda
