// The synthetic scene of the demo sequence: a day passing over rolling hills. The sun rises at
// the first frame, stands highest halfway and sets at the last, the sky and the light follow
// it, two ranges of hills drift past at different speeds and a red ball bounces in front. Each
// frame is rendered in colour and mosaicked into one 8-bit sample per pixel in a Bayer pattern,
// so that only a demosaicing viewer shows the colours.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace demo {

enum class Channel { kRed, kGreen, kBlue };

// The colour that a Bayer pattern (0 GB-RG, 1 GR-BG, 2 BG-GR, 3 RG-GB: the top-left 2 x 2 cell,
// first row then second row) samples at pixel (x, y).
Channel BayerChannel(std::int32_t pattern, std::uint32_t x, std::uint32_t y);

// The ball touches the ground once every this many seconds, half a period after the start.
inline constexpr double kBouncePeriodSeconds = 1.6;

struct SceneGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t bayerPattern = 0;
};

// Renders frame `index` (0-based) of `count`, shown `seconds` after the first, as width x height
// 8-bit Bayer samples into `samples` (at least width x height bytes).
void RenderFrame(const SceneGeometry& geometry, std::uint32_t index, std::uint32_t count,
                 double seconds, std::span<std::uint8_t> samples);

// The 0-based indexes of the frames at `framesPerSecond` at which the ball touches the ground.
std::vector<std::uint32_t> BounceFrames(std::uint32_t count, double framesPerSecond);

}  // namespace demo
