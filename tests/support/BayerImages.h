// Synthetic colour images for the demosaicer's tests and benchmark, their Bayer mosaics, and the
// comparison of a demosaiced result with the image it came from.
#pragma once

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
