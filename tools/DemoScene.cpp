/*
 * Renders synthetic 8-bit Bayer frames: a ball bouncing in front of two drifting hill ranges while
 * the sun crosses the sky. RenderFrame works out the per-frame state and the ridge of each column
 * first, then paints each pixel back to front through Sky, Hills and Ball, and keeps only the
 * channel its Bayer site records. Colours are floats that may pass 1 on the way and are clamped
 * only in Sample. Nothing is kept between calls, so frames can be rendered in any order.
 * BounceFrames relies on the same bounce period as the ball's motion, so the two must change
 * together.
 */
#include "tools/DemoScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {
namespace {

struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour c, float f) {
    return {c.r * f, c.g * f, c.b * f};
}
Colour Add(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// Share of a pixel covered by a shape whose edge lies `inside` pixels away (positive inside),
// for smooth edges.
float Coverage(float inside) {
    // An edge through the pixel's centre gives 0.5, one 0.25 pixels away gives 0.75 or 0.25, and
    // from half a pixel on the result is 0 or 1.
    return std::clamp(inside + 0.5f, 0.0f, 1.0f);
}

constexpr float kPi = std::numbers::pi_v<float>;

// Everything of one frame that does not depend on the pixel.
struct FrameState {
    float width = 0, height = 0;
    float daylight = 0;  // 0 at sunrise and sunset, 1 at noon
    float light = 0;     // brightness of lit surfaces
    Colour zenith, horizon, sun;
    float sunX = 0, sunY = 0, sunRadius = 0;
    float ballX = 0, ballY = 0, ballRadius = 0, ballLift = 0;  // lift: 0 on the ground, 1 at top
    float groundY = 0;
    float farShift = 0, nearShift = 0;  // how far the two hill ranges have drifted, in pixels
};

// Two clocks drive the scene: index within count moves the sun and the light, while seconds moves
// the ball and the hills.
FrameState Frame(const SceneGeometry& geometry, std::uint32_t index, std::uint32_t count,
                 double seconds) {
    FrameState s;
    s.width = static_cast<float>(geometry.width);
    s.height = static_cast<float>(geometry.height);
    // The last frame reaches exactly 1. A single frame is set at noon, which also avoids dividing
    // by zero.
    const float t = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.5f;
    s.daylight = std::sin(kPi * t);
    s.light = 0.35f + 0.65f * s.daylight;
    s.zenith = Mix({0.10f, 0.12f, 0.35f}, {0.18f, 0.42f, 0.88f}, s.daylight);
    s.horizon = Mix({1.00f, 0.55f, 0.30f}, {0.75f, 0.87f, 1.00f}, s.daylight);
    s.sun = Mix({1.00f, 0.50f, 0.20f}, {1.00f, 0.96f, 0.78f}, s.daylight);

    const float horizonY = 0.62f * s.height;
    s.sunRadius = 0.045f * s.height;
    s.sunX = s.width * (0.08f + 0.84f * t);
    // y grows downwards: at height 1000 the sun goes from 620 at sunrise to 150 at noon and back.
    s.sunY = horizonY - (horizonY - 0.15f * s.height) * s.daylight;

    const float secondsF = static_cast<float>(seconds);
    s.groundY = 0.90f * s.height;
    s.ballRadius = 0.05f * s.height;
    // The absolute value turns the cosine into bounces: lift is 1 at time 0, 0 after half a period
    // and 1 again after a full one, with a sharp reversal at the ground.
    s.ballLift = std::abs(std::cos(kPi * secondsF / static_cast<float>(kBouncePeriodSeconds)));
    s.ballX = s.width * (0.5f + 0.35f * std::sin(2 * kPi * secondsF / 9.0f));
    // This is the ball's centre, so at lift 0 its lower edge just touches groundY. At height 1000
    // it moves between 850 and 500.
    s.ballY = s.groundY - s.ballRadius - 0.35f * s.height * s.ballLift;

    s.farShift = 0.02f * s.width * secondsF;
    // The near range drifts four times as fast as the far one, which gives the impression of
    // depth.
    s.nearShift = 0.08f * s.width * secondsF;
    return s;
}

// Top edge of a hill range at column x: two waves of the given periods (parts of the width).
float Ridge(const FrameState& s, float x, float base, float shift, float periodA, float periodB,
            float phase) {
    // The waves add at most 0.053 of the height either way. With the bases RenderFrame passes,
    // 0.60 and 0.75, the near ridge thus stays below the far one, as the skipping of the sky there
    // requires.
    const float u = x + shift;
    return s.height * (base + 0.035f * std::sin(2 * kPi * u / (periodA * s.width) + phase) +
                       0.018f * std::sin(2 * kPi * u / (periodB * s.width) + 1.3f * phase));
}

Colour Sky(const FrameState& s, float x, float y, float farRidge) {
    const float v = std::clamp(y / farRidge, 0.0f, 1.0f);
    // Squaring keeps the zenith colour longer: halfway down to the ridge only a quarter of the
    // horizon colour is mixed in.
    Colour c = Mix(s.zenith, s.horizon, v * v);
    const float dx = x - s.sunX, dy = y - s.sunY;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float glowReach = 4.0f * s.sunRadius;
    c = Add(c, Scale(s.sun, 0.45f * std::exp(-(distance * distance) / (glowReach * glowReach))));
    return Mix(c, s.sun, Coverage(s.sunRadius - distance));
}

Colour Hills(const FrameState& s, float y, float farRidge, float nearRidge, Colour behind) {
    const Colour far = Scale({0.32f, 0.50f, 0.48f}, s.light);
    Colour c = Mix(behind, far, Coverage(y - farRidge));
    // Nearer fields darken towards the bottom and show faint furrows.
    const float depth = std::max(0.0f, y - nearRidge) / std::max(1.0f, s.height - nearRidge);
    // One furrow spans about 7 rows (2 * pi / 0.9), with brightness between 0.84 and 1.
    const float furrows = 0.92f + 0.08f * std::sin(y * 0.9f);
    const Colour near = Scale({0.26f, 0.60f, 0.17f}, s.light * (1.0f - 0.4f * depth) * furrows);
    return Mix(c, near, Coverage(y - nearRidge));
}

Colour Ball(const FrameState& s, float x, float y, Colour behind) {
    // Its shadow: a soft ellipse on the ground that shrinks as the ball rises.
    const float shadowX = (x - s.ballX) / (s.ballRadius * (1.3f - 0.6f * s.ballLift));
    const float shadowY = (y - s.groundY) / (0.3f * s.ballRadius);
    const float shadow = std::max(0.0f, 1.0f - (shadowX * shadowX + shadowY * shadowY));
    // The factor 3 gives the shadow a flat core and a soft rim. It takes at most 45% of the light,
    // and fades out with the daylight.
    Colour c = Scale(behind, 1.0f - 0.45f * std::min(1.0f, 3.0f * shadow) * s.daylight);

    const float dx = (x - s.ballX) / s.ballRadius, dy = (y - s.ballY) / s.ballRadius;
    const float r2 = dx * dx + dy * dy;
    // The limit lies beyond 1 so that pixels just outside the ball still get their share of its
    // smoothed edge.
    if (r2 >= 1.2f) return c;
    // Lit from the upper left, with a highlight.
    const float nz = std::sqrt(std::max(0.0f, 1.0f - r2));
    // The light direction (-0.45, -0.55, 0.70) is almost of unit length, so lambert stays within
    // about 0 to 1. Negative y points up.
    const float lambert = std::max(0.0f, -0.45f * dx - 0.55f * dy + 0.70f * nz);
    const float highlight = std::pow(lambert, 24.0f);
    const Colour ball = Add(Scale({0.88f, 0.14f, 0.10f}, s.light * (0.35f + 0.75f * lambert)),
                            Scale({1, 1, 1}, 0.6f * highlight * s.light));
    return Mix(c, ball, Coverage(s.ballRadius * (1.0f - std::sqrt(r2))));
}

std::uint8_t Sample(Colour c, Channel channel) {
    const float value = channel == Channel::kRed ? c.r : channel == Channel::kGreen ? c.g : c.b;
    return static_cast<std::uint8_t>(std::lround(255.0f * std::clamp(value, 0.0f, 1.0f)));
}

}  // namespace

// Gives the top-left cell, row by row, as GB/RG for pattern 0, GR/BG for 1, BG/GR for 2 and RG/GB
// for 3. Any other value acts like 2.
Channel BayerChannel(std::int32_t pattern, std::uint32_t x, std::uint32_t y) {
    // Green sits on one diagonal of the cell; the patterns differ in where red goes.
    const bool greenSite = ((x + y) % 2 == 0) == (pattern == 0 || pattern == 1);
    if (greenSite) return Channel::kGreen;
    const bool redOnEvenRows = pattern == 1 || pattern == 3;
    return ((y % 2 == 0) == redOnEvenRows) ? Channel::kRed : Channel::kBlue;
}

// samples must hold at least width * height bytes, as rows are written without padding and the
// size is not checked.
void RenderFrame(const SceneGeometry& geometry, std::uint32_t index, std::uint32_t count,
                 double seconds, std::span<std::uint8_t> samples) {
    const FrameState s = Frame(geometry, index, count, seconds);
    std::vector<float> farRidge(geometry.width), nearRidge(geometry.width);
    for (std::uint32_t x = 0; x < geometry.width; ++x) {
        const float fx = static_cast<float>(x);
        farRidge[x] = Ridge(s, fx, 0.60f, s.farShift, 0.90f, 0.37f, 0.0f);
        nearRidge[x] = Ridge(s, fx, 0.75f, s.nearShift, 0.60f, 0.23f, 0.7f);
    }
    for (std::uint32_t y = 0; y < geometry.height; ++y) {
        std::uint8_t* row = samples.data() + static_cast<std::size_t>(y) * geometry.width;
        const float fy = static_cast<float>(y) + 0.5f;
        for (std::uint32_t x = 0; x < geometry.width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f;
            // Half a pixel below the near ridge the hill covers everything behind it, so the
            // costly sky is left out from one pixel below, where black cannot show through.
            Colour c = fy < nearRidge[x] + 1 ? Sky(s, fx, fy, farRidge[x]) : Colour{};
            c = Hills(s, fy, farRidge[x], nearRidge[x], c);
            c = Ball(s, fx, fy, c);
            row[x] = Sample(c, BayerChannel(geometry.bayerPattern, x, y));
        }
    }
}

// Lists, in ascending order, the 0-based frames nearest to each ground contact, assuming that
// frame n is shown at n / framesPerSecond.
std::vector<std::uint32_t> BounceFrames(std::uint32_t count, double framesPerSecond) {
    std::vector<std::uint32_t> frames;
    // Written as a negation so that NaN also gives an empty list; the loop below would never end
    // on it.
    if (!(framesPerSecond > 0)) return frames;
    for (int bounce = 0;; ++bounce) {
        // Contacts fall at odd half periods, where the ball's lift is 0. If a period lasts 50
        // frames, a count of 100 gives 25 and 75, and 125 ends the loop.
        const double frame = std::round((bounce + 0.5) * kBouncePeriodSeconds * framesPerSecond);
        if (frame >= count) break;
        frames.push_back(static_cast<std::uint32_t>(frame));
    }
    return frames;
}

}  // namespace demo
