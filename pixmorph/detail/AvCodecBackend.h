// The video backend on libavcodec: libx264 (H.264) and libx265 (HEVC) through their wrappers and
// the native MPEG-4 part 2 encoder; the native h264, hevc and mpeg4 decoders. One table row per
// codec holds its settings.
#pragma once

#include "pixmorph/VideoCodecBackend.h"

namespace pixmorph::detail {

VideoCodecBackend& AvCodecBackend();

// Writes one line to the debug output.
void VideoDebugLine(const char* text);

}  // namespace pixmorph::detail
