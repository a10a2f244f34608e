/*
 * Maps a playback command to the library call and rate factor that carry it out, by way of a
 * constant table.
 */
#include "viewer/core/Playback.h"

#include <array>

namespace viewer {
namespace {

// The command is the index, so the order is fixed: command 2 gives factor -0.5, command 4 gives
// 0.0.
constexpr std::array<PlaybackStep, 9> kSteps{{
    {PlaybackCall::kPlayByTimestamp, 0.0},
    {PlaybackCall::kPlayAtRate, -1.0},
    {PlaybackCall::kPlayAtRate, -0.5},
    {PlaybackCall::kPlayAtRate, -0.25},
    {PlaybackCall::kPlayAtRate, 0.0},
    {PlaybackCall::kPlayAtRate, 0.25},
    {PlaybackCall::kPlayAtRate, 0.5},
    {PlaybackCall::kPlayAtRate, 1.0},
    {PlaybackCall::kStop, 0.0},
}};

}  // namespace

std::optional<PlaybackStep> PlaybackStepFor(std::int32_t command, std::int32_t state) {
    if (command == state || command < 0 || command >= static_cast<std::int32_t>(kSteps.size())) {
        return std::nullopt;
    }
    return kSteps[static_cast<std::size_t>(command)];
}

}  // namespace viewer
