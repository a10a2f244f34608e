// Synthetic colour images for the demosaicer's tests and benchmark, their Bayer mosaics, and the
// comparison of a demosaiced result with the image it came from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bayer_test {

// Patterns by their codes, spelled as the colours of the top-left 2 x 2 cell, row by row.
inline const char* const kPatternNames[4] = {"GBRG", "GRBG", "BGGR", "RGGB"};

// Full-colour image with one 16-bit value per channel and pixel.
struct ColourImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint16_t> red, green, blue;

    ColourImage(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), red(w * h), green(w * h), blue(w * h) {}

    std::uint16_t Channel(char colour, std::size_t i) const {
        return colour == 'R' ? red[i] : colour == 'G' ? green[i] : blue[i];
    }
};

inline ColourImage FlatImage(std::uint32_t w, std::uint32_t h, std::uint16_t r, std::uint16_t g,
                             std::uint16_t b) {
    ColourImage image(w, h);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        image.red[i] = r;
        image.green[i] = g;
        image.blue[i] = b;
    }
    return image;
}

// A scene-like image: a brightness pattern shared by all channels (per 128 x 128 tile a zone
// plate of rising frequency inside a disc, hard-edged squares around it), times a colour that
// drifts slowly over the image, as light on surfaces does; `bits` significant bits.
inline ColourImage DetailedImage(std::uint32_t w, std::uint32_t h, unsigned bits) {
    ColourImage image(w, h);
    const double top = (1u << bits) - 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const double u = x % 128 - 63.5, v = y % 128 - 63.5;
            const double r2 = u * u + v * v;
            const bool lightSquare = ((x / 16) + (y / 16)) % 2 == 0;
            const double brightness = r2 < 45.0 * 45.0 ? 0.55 + 0.4 * std::cos(0.012 * r2)
                                      : lightSquare    ? 0.9
                                                       : 0.3;
            const double red = 0.6 + 0.35 * std::sin(x * 0.004);
            const double green = 0.75 + 0.2 * std::cos(y * 0.005);
            const double blue = 0.5 + 0.4 * std::sin((x + y) * 0.003);
            const std::size_t i = std::size_t{y} * w + x;
            image.red[i] = static_cast<std::uint16_t>(std::lround(brightness * red * top));
            image.green[i] = static_cast<std::uint16_t>(std::lround(brightness * green * top));
            image.blue[i] = static_cast<std::uint16_t>(std::lround(brightness * blue * top));
        }
    }
    return image;
}

namespace detail {

// A repeatable pseudo-random value in [0, 1) for integer coordinates.
inline double Hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Smooth noise of about 1/f spectrum, as natural textures have: octaves of interpolated random
// grids from `cell` pixels down to 2, each of half the size and 0.6 times the strength; about
// 0..1.
inline double Fractal(double x, double y, double cell, std::uint32_t seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (std::uint32_t octave = 0; cell >= 2; ++octave, cell /= 2, amplitude *= 0.6) {
        const double u = x / cell, v = y / cell;
        const double fu = std::floor(u), fv = std::floor(v);
        const auto ix = static_cast<std::int64_t>(fu), iy = static_cast<std::int64_t>(fv);
        const double tx = (u - fu) * (u - fu) * (3 - 2 * (u - fu));
        const double ty = (v - fv) * (v - fv) * (3 - 2 * (v - fv));
        const std::uint32_t s = seed + octave * 977;
        const double top = Hash(ix, iy, s) + (Hash(ix + 1, iy, s) - Hash(ix, iy, s)) * tx;
        const double bottom =
            Hash(ix, iy + 1, s) + (Hash(ix + 1, iy + 1, s) - Hash(ix, iy + 1, s)) * tx;
        sum += amplitude * (top + (bottom - top) * ty);
        weight += amplitude;
    }
    return sum / weight;
}

}  // namespace detail

// A natural-looking outdoor scene: a sky brightening towards a horizon of hills whose outline
// and ground are fractal textures (grass and earth), a row of tree-like shapes and stones with
// hard edges and textured surfaces, lit from one side; `bits` significant bits. Sensor noise
// (shot noise growing with the signal plus a read-noise floor, as a camera's) is added when
// `noisy`.
inline ColourImage NaturalScene(std::uint32_t w, std::uint32_t h, unsigned bits,
                                bool noisy = true) {
    ColourImage image(w, h);
    const double top = (1u << bits) - 1;
    const double scale = std::max(w, h) / 1024.0;  // features grow with the frame
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto uniform = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const double fx = x / scale, fy = y / scale;
            const double horizon = h / scale * (0.42 + 0.12 * detail::Fractal(fx, 0, 400, 11));
            double r, g, b;
            if (fy < horizon) {
                const double t = fy / horizon;
                const double cloud = std::max(0.0, detail::Fractal(fx, fy * 2.5, 300, 5) - 0.55);
                r = 0.35 + 0.35 * t + 1.4 * cloud;
                g = 0.5 + 0.3 * t + 1.4 * cloud;
                b = 0.85 + 0.1 * t + 1.2 * cloud;
            } else {
                const double texture = detail::Fractal(fx, fy, 160, 23);
                const double grass = detail::Fractal(fx, fy, 40, 31);
                const double depth = (fy - horizon) / (h / scale - horizon + 1);
                r = (0.25 + 0.35 * texture) * (0.6 + 0.4 * depth);
                g = (0.35 + 0.35 * grass) * (0.6 + 0.4 * depth);
                b = (0.12 + 0.15 * texture) * (0.6 + 0.4 * depth);
                // Stones in the foreground: grey, hard-edged, speckled.
                const double stone =
                    std::hypot(std::fmod(fx + 37, 260.0) - 130, (std::fmod(fy, 170.0) - 85) * 1.6);
                if (depth > 0.35 && stone < 48) {
                    const double speckle = detail::Fractal(fx, fy, 4, 53);
                    const double shade = 0.45 + 0.35 * speckle + 0.2 * (stone < 30);
                    r = g = b = shade;
                    b *= 0.92;
                }
            }
            // Trees along the horizon: dark crowns with a lit side and leaf texture.
            const double column = std::fmod(fx, 180.0) - 90, crownY = horizon - 10;
            const double crown = std::hypot(column, (fy - crownY) * 1.3);
            const double radius = 55 + 25 * detail::Fractal(fx, fy, 20, 41);
            if (crown < radius && fy < horizon + 40) {
                const double leaves = detail::Fractal(fx, fy, 8, 43);
                const double lit = 0.6 + 0.4 * (-column / radius);
                r = 0.1 * lit + 0.1 * leaves;
                g = (0.25 + 0.25 * leaves) * lit;
                b = 0.08 * lit;
            }
            const double channels[3] = {r, g, b};
            std::uint16_t* targets[3] = {&image.red[std::size_t{y} * w + x],
                                         &image.green[std::size_t{y} * w + x],
                                         &image.blue[std::size_t{y} * w + x]};
            for (int c = 0; c < 3; ++c) {
                double value = std::clamp(channels[c], 0.0, 1.0) * top;
                if (noisy) {
                    // Sum of four uniforms: near-normal with variance 1/3, scaled to sigma.
                    const double normal =
                        (uniform() + uniform() + uniform() + uniform() - 2) * std::sqrt(3.0);
                    const double sigma = std::sqrt(0.25 * value * top / 255 + top * top * 4e-6);
                    value += normal * sigma * 0.5;
                }
                *targets[c] = static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, top)));
            }
        }
    }
    return image;
}

// The raw frame a sensor with `pattern` would record: 1 or 2 bytes a sample.
inline std::vector<std::uint8_t> Mosaic(const ColourImage& image, int pattern,
                                        unsigned sampleBytes) {
    const char* cell = kPatternNames[pattern];
    std::vector<std::uint8_t> raw(std::size_t{image.width} * image.height * sampleBytes);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t{y} * image.width + x;
            const std::uint16_t v = image.Channel(cell[(y % 2) * 2 + x % 2], i);
            if (sampleBytes == 1) {
                raw[i] = static_cast<std::uint8_t>(v);
            } else {
                std::memcpy(&raw[2 * i], &v, 2);
            }
        }
    }
    return raw;
}

// A demosaiced BGR result: `stride` samples a pixel, 1 or 2 bytes a sample.
struct BgrResult {
    const std::uint8_t* pixels;
    unsigned stride;
    unsigned sampleBytes;

    std::uint16_t Sample(std::size_t pixel, unsigned channel) const {
        const std::size_t i = pixel * stride + channel;
        if (sampleBytes == 1) return pixels[i];
        std::uint16_t v;
        std::memcpy(&v, pixels + 2 * i, 2);
        return v;
    }
};

// Largest difference of any channel over the pixels at least `margin` from every edge;
// `scaleShift` moves the reference to the result's range.
inline int MaxDifference(const ColourImage& image, const BgrResult& result, unsigned scaleShift,
                         std::uint32_t margin = 0) {
    int worst = 0;
    for (std::uint32_t y = margin; y + margin < image.height; ++y) {
        for (std::uint32_t x = margin; x + margin < image.width; ++x) {
            const std::size_t i = std::size_t{y} * image.width + x;
            const int reference[3] = {image.blue[i] >> scaleShift, image.green[i] >> scaleShift,
                                      image.red[i] >> scaleShift};
            for (unsigned c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(result.Sample(i, c) - reference[c]));
            }
        }
    }
    return worst;
}

// Peak signal-to-noise ratio in dB of an 8-bit BGR result against the image (8-bit values).
inline double Psnr(const ColourImage& image, const BgrResult& result) {
    double squares = 0;
    const std::size_t pixels = std::size_t{image.width} * image.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const int reference[3] = {image.blue[i], image.green[i], image.red[i]};
        for (unsigned c = 0; c < 3; ++c) {
            const double d = result.Sample(i, c) - reference[c];
            squares += d * d;
        }
    }
    const double mse = squares / (3.0 * pixels);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace bayer_test
