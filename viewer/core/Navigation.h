// Where the frame and marker jumps of the view lead. Marker frame indexes compare as unsigned
// numbers; a marker at frame 0 is never a target. Nothing means the jump does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "viewer/core/EventMarkers.h"

namespace viewer {

// The frame GoToFrame reads for a requested number: 0 and below become 1 (the sequence clamps
// the upper end to its frame count).
std::uint32_t FrameToRead(std::int64_t requested);

// The number typed into the "Go to # Frame" dialog: an unsigned 32-bit decimal, blanks allowed
// around it; nothing for any other text.
std::optional<std::uint32_t> ParseFrameNumber(std::wstring_view text);

std::optional<std::uint32_t> FirstMarkerFrame(const CSequenceEventMarkers& markers);
std::optional<std::uint32_t> LastMarkerFrame(const CSequenceEventMarkers& markers);
std::optional<std::uint32_t> NextMarkerFrame(const CSequenceEventMarkers& markers,
                                             std::uint32_t readIndex);
std::optional<std::uint32_t> PreviousMarkerFrame(const CSequenceEventMarkers& markers,
                                                 std::uint32_t readIndex);
// The marker at 0-based list position `position`.
std::optional<std::uint32_t> MarkerFrameAt(const CSequenceEventMarkers& markers,
                                           std::int64_t position);

}  // namespace viewer
