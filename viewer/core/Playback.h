// Playback commands 0 to 8 of the view and the library calls each one makes. The command number
// becomes the view's playback state; 8 is stopped.
#pragma once

#include <cstdint>
#include <optional>

namespace viewer {

inline constexpr std::int32_t kPlaybackByTimestamp = 0;
inline constexpr std::int32_t kPlaybackPause = 4;
inline constexpr std::int32_t kPlaybackStopped = 8;

enum class PlaybackCall { kPlayByTimestamp, kPlayAtRate, kStop };

struct PlaybackStep {
    PlaybackCall call;
    double rateFactor;  // of the recorded frame rate, for kPlayAtRate
};

// Nothing for a command equal to the current state or outside 0 to 8.
std::optional<PlaybackStep> PlaybackStepFor(std::int32_t command, std::int32_t state);

}  // namespace viewer
