// Natural-looking camera frames for codec tests and benchmarks: smooth shading, soft blobs,
// fine texture and hard-edged objects, each channel with its own gain, then shot noise growing
// with the signal and read noise. Samples are interleaved (B, G, R for three channels) and
// stored little-endian in `bytesPerSample` bytes, at most `maxValue`.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

struct SceneLayout {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;        // 1 or 3
    std::uint32_t bytesPerSample;  // 1 or 2
    std::uint32_t maxValue;        // 255, 4095, ...
};

// Every draw comes from one generator in a fixed sequence: blobs, boxes, then noise per sample.
// Adding or moving a draw therefore changes everything after it. maxValue and channels stay out of
// the seed, so frames of one size and seed share their blobs and boxes at any depth.
inline std::vector<std::uint8_t> SceneFrame(const SceneLayout& layout, std::uint32_t seed = 1) {
    std::mt19937 random(seed * 7919 + layout.width * 31 + layout.height);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double w = layout.width, h = layout.height;
    struct Blob {
        double x, y, radius, level;
    };
    std::vector<Blob> blobs(16);
    for (Blob& b : blobs) {
        // Values in braces are evaluated left to right, which fixes the order of the draws. The
        // radius is 3 to 15% of the width, and a negative level makes a dark blob.
        b = {uniform(random) * w, uniform(random) * h, (0.03 + 0.12 * uniform(random)) * w,
             uniform(random) * 0.3 - 0.15};
    }
    struct Box {
        double x0, y0, x1, y1, level;
    };
    std::vector<Box> boxes(10);
    for (Box& b : boxes) {
        const double x = uniform(random) * w, y = uniform(random) * h;
        b = {x, y, x + uniform(random) * w * 0.2, y + uniform(random) * h * 0.2,
             uniform(random) * 0.3 - 0.15};
    }
    const double gains[3] = {0.7, 1.0, 0.9};
    const double scale = layout.maxValue;
    // Noise is in sample steps: 1 at maxValue 255, about 4 at 4095.
    const double readNoise = std::max(1.0, scale / 1023.0);
    const double shotGain = 0.004 * scale / 255.0;
    std::vector<std::uint8_t> frame(std::size_t(layout.width) * layout.height * layout.channels *
                                    layout.bytesPerSample);
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            double v = 0.25 + 0.3 * x / w + 0.15 * y / h;
            for (const Blob& b : blobs) {
                const double dx = (x - b.x) / b.radius, dy = (y - b.y) / b.radius;
                const double d2 = dx * dx + dy * dy;
                // Beyond three radii a blob adds under 0.15 * exp(-9), less than a tenth of a step
                // at 4095, so the exponential is skipped.
                if (d2 < 9) v += b.level * std::exp(-d2);
            }
            for (const Box& b : boxes) {
                if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) v += b.level;
            }
            v += 0.02 * std::sin(x * 0.21) * std::sin(y * 0.17);
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                double s = v * scale * (layout.channels == 3 ? gains[c] : 1.0);
                // Variances add: at maxValue 255 a signal of 200 gives 1 + 0.004 * 200 = 1.8, a
                // deviation of about 1.3. The max keeps the root's argument positive when dark
                // shapes push s below zero.
                s += unit(random) * std::sqrt(readNoise * readNoise + shotGain * std::max(s, 0.0));
                const auto sample =
                    std::uint32_t(std::clamp<long>(std::lround(s), 0, long(layout.maxValue)));
                // Low byte first: 0x0ABC is stored as BC, 0A. maxValue must fit in bytesPerSample,
                // or the high bits are lost here.
                for (std::uint32_t k = 0; k < layout.bytesPerSample; ++k)
                    frame[at++] = std::uint8_t(sample >> (8 * k));
            }
        }
    }
    return frame;
}

}  // namespace testing_support
