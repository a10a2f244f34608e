// The demo sequence that the run script opens in the viewer: an 8-bit Bayer sequence (raw,
// JPEG-coded or H.264-encoded, its index in "%s:index") of the demo scene (tools/DemoScene.h) with
// a timestamp per frame at a steady frame rate, a description, the Bayer pattern in the header, and
// an event-marker file beside it.
#pragma once

#include <cstdint>
#include <string>

#include "seqlib/Timestamps.h"

namespace demo {

inline constexpr std::uint32_t kMaxFrames = 3000;  // about 0.9 GB at the default size
inline constexpr std::int32_t kJpegQuality = 90;

struct DemoSettings {
    std::uint32_t frames = 300;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::int32_t bayerPattern = 3;  // RG-GB
    double framesPerSecond = 25.0;
    std::int32_t startSeconds = 1782019800;  // 2026-06-21 05:30:00 UTC, the first frame
    // 0 writes the raw Bayer frames; 1 JPEG-codes them at kJpegQuality; 8 encodes them as H.264
    // (width and height multiples of 32).
    std::int32_t compression = 0;
};

// The timestamp of frame `index` (0-based).
FrameTimestamp DemoFrameTime(const DemoSettings& settings, std::uint32_t index);

// Where the viewer looks for the markers of `sequencePath`: the same folder, the file name with
// every ".seq" replaced by ".xml". Empty when the file name does not end in ".seq" (the marker
// file would then take the sequence's own name).
std::wstring MarkerFileFor(const std::wstring& sequencePath);

// Writes the sequence to `path` (folders made as needed, an existing file replaced) and its
// marker file beside it, both written aside and moved into place whole, so that a failed or
// interrupted run leaves no half-written demo. False, with the reason in `error`, when the
// settings are out of range or a file cannot be written.
bool WriteDemoSequence(const std::wstring& path, const DemoSettings& settings, std::wstring& error);

}  // namespace demo
