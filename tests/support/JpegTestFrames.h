// Frames for the JPEG tests of several folders: smooth gradients, and the error between two
// frames.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpeg_test {

// A frame of smooth gradients, `channels` bytes a pixel (B, G, R[, x] order for colour);
// `seed` shifts the pattern so that frames can be told apart.
inline std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t channels, std::uint32_t seed = 0) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * channels];
            for (std::uint32_t c = 0; c < channels; ++c) {
                const std::uint32_t ramp = c % 3 == 0   ? x * 200 / width
                                           : c % 3 == 1 ? y * 200 / height
                                                        : (x + y) * 100 / (width + height);
                p[c] = static_cast<std::uint8_t>(ramp + 20 + seed * 7 % 30);
            }
        }
    }
    return pixels;
}

// Mean absolute difference over the bytes of two equally long frames.
inline double MeanAbsError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

}  // namespace jpeg_test
