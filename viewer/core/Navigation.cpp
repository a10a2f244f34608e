/*
 * Turns requested numbers, typed text and marker positions into frames to go to. The four marker
 * searches share one scan, Pick, and differ only in the frames they admit and the end they prefer.
 * Nothing here changes the marker list or moves the view: the caller gets a frame, or an empty
 * optional when there is no target.
 */
#include "viewer/core/Navigation.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace viewer {
namespace {

// The first marker target that `better` prefers over every other candidate accepted by `keep`.
template <typename Keep, typename Better>
std::optional<std::uint32_t> Pick(const CSequenceEventMarkers& markers, Keep keep, Better better) {
    // The scan does not rely on the list being sorted. With markers at 0, 5, 9 and 12 and read
    // index 5, NextMarkerFrame admits 9 and 12 and keeps 9.
    std::optional<std::uint32_t> best;
    for (const EventMarker& marker : markers.Markers()) {
        const std::uint32_t frame = marker.frameIndex;
        if (frame == 0 || !keep(frame)) continue;
        if (!best || better(frame, *best)) best = frame;
    }
    return best;
}

constexpr auto kAny = [](std::uint32_t) { return true; };
constexpr auto kSmaller = [](std::uint32_t a, std::uint32_t b) { return a < b; };
constexpr auto kLarger = [](std::uint32_t a, std::uint32_t b) { return a > b; };

}  // namespace

std::uint32_t FrameToRead(std::int64_t requested) {
    // The clamp works on 64 bits before narrowing, so -3 becomes 1 instead of wrapping to a huge
    // frame number.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(requested, 1, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::uint32_t> ParseFrameNumber(std::wstring_view text) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        // Checked after each digit, so `value` fits 32 bits before the next multiplication and the
        // 64-bit sum cannot overflow; 4294967296 is refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> FirstMarkerFrame(const CSequenceEventMarkers& markers) {
    return Pick(markers, kAny, kSmaller);
}

std::optional<std::uint32_t> LastMarkerFrame(const CSequenceEventMarkers& markers) {
    return Pick(markers, kAny, kLarger);
}

std::optional<std::uint32_t> NextMarkerFrame(const CSequenceEventMarkers& markers,
                                             std::uint32_t readIndex) {
    return Pick(
        markers, [readIndex](std::uint32_t f) { return f > readIndex; }, kSmaller);
}

std::optional<std::uint32_t> PreviousMarkerFrame(const CSequenceEventMarkers& markers,
                                                 std::uint32_t readIndex) {
    return Pick(
        markers, [readIndex](std::uint32_t f) { return f < readIndex; }, kLarger);
}

std::optional<std::uint32_t> MarkerFrameAt(const CSequenceEventMarkers& markers,
                                           std::int64_t position) {
    const auto& list = markers.Markers();
    // Checked first because std::next must not step past the end of the list.
    if (position < 0 || position >= static_cast<std::int64_t>(list.size())) return std::nullopt;
    const std::uint32_t frame = std::next(list.begin(), position)->frameIndex;
    if (frame == 0) return std::nullopt;
    return frame;
}

}  // namespace viewer
