/*
 * Holds the colour settings that a look-up table is built from and computes one channel's value
 * from them. Setters that alter what Adjust reads go through Update, which raises changed_ when a
 * value really differs. CalculateColorBalance measures an image within the region and by the
 * algorithm set beforehand, and stores gains that take effect while white balance is on.
 */
#include "pixmorph/IppLutSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kMinGain = 0.25, kMaxGain = 4.0;
constexpr std::uint32_t kSampleGrid = 256;  // at most this many samples a row and column

}  // namespace

template <class T>
void CIppLutSettings::Update(T& field, const T& value) {
    if (field == value) return;
    field = value;
    changed_ = true;
}

void CIppLutSettings::SetColorBalance(double red, double green, double blue) {
    Update(balance_, {red, green, blue});
}

void CIppLutSettings::SetASCColorMapParam(const double* slope, const double* offset,
                                          const double* power, double saturation) {
    // A null array leaves that group of three as it was.
    const auto take = [this](std::array<double, 3>& field, const double* values) {
        if (values) Update(field, {values[0], values[1], values[2]});
    };
    take(slope_, slope);
    take(offset_, offset);
    take(power_, power);
    Update(saturation_, saturation);
}

void CIppLutSettings::PrepareApply(bool whiteBalance) {
    Update(whiteBalance_, whiteBalance);
}

void CIppLutSettings::SetAutoWhiteBalanceROI(double x0, double y0, double x1, double y1) {
    // The region is in percent of the image and matters to the next measurement alone, so changed_
    // stays as it is; the algorithm below is treated alike.
    roi_ = {x0, y0, x1, y1};
}

void CIppLutSettings::SetAutoWhiteBalanceAlg(COLOR_BALANCE_ALG algorithm) {
    algorithm_ = algorithm;
}

bool CIppLutSettings::CalculateColorBalance(const std::uint8_t* pixels, eIMAGEFORMAT format,
                                            u32 width, u32 height, u32 bitDepth,
                                            u32 /*realBitDepth*/) {
    if (pixels == nullptr) return false;
    const bool rgbOrder = format == FORMAT_RGB;
    u32 samples;  // per pixel
    bool wide = false;
    if ((format == FORMAT_BGR || format == FORMAT_RGB) && (bitDepth == 24 || bitDepth == 48)) {
        samples = 3;
        wide = bitDepth == 48;
    } else if (format == FORMAT_BGRX && bitDepth == 32) {
        samples = 4;
    } else {
        return false;
    }
    const auto edge = [](double percent, u32 size) {
        // Percentages become pixel positions, the end being exclusive: 25 to 75 of 640 gives 160
        // to 479.
        return static_cast<u32>(std::clamp(percent, 0.0, 100.0) * size / 100.0);
    };
    const u32 x0 = edge(roi_[0], width), x1 = edge(roi_[2], width);
    const u32 y0 = edge(roi_[1], height), y1 = edge(roi_[3], height);
    if (x1 <= x0 || y1 <= y0) return false;
    // Spans below 512 are read in full; 1024 pixels give a step of 4 and 256 samples.
    const u32 stepX = std::max<u32>(1, (x1 - x0) / kSampleGrid);
    const u32 stepY = std::max<u32>(1, (y1 - y0) / kSampleGrid);
    const std::size_t rowSamples = std::size_t{width} * samples;
    std::array<double, 3> sum{0, 0, 0}, peak{0, 0, 0};  // blue, green, red
    for (u32 y = y0; y < y1; y += stepY) {
        for (u32 x = x0; x < x1; x += stepX) {
            const std::size_t at = rowSamples * y + std::size_t{x} * samples;
            for (int c = 0; c < 3; ++c) {
                double v;
                if (wide) {
                    std::uint16_t s;
                    // Copied bytewise, as the buffer need not be aligned for 16-bit access.
                    std::memcpy(&s, pixels + 2 * (at + c), 2);
                    v = s;
                } else {
                    v = pixels[at + c];
                }
                sum[c] += v;
                peak[c] = std::max(peak[c], v);
            }
        }
    }
    // Sums serve as well as averages, because the sample count cancels out in the ratio to green.
    const std::array<double, 3>& measure = algorithm_ == COLOR_BALANCE_WHITE_PATCH ? peak : sum;
    const int blue = rgbOrder ? 2 : 0, red = rgbOrder ? 0 : 2;
    const auto gain = [&](double channel) {
        // With green at 100, a channel at 50 gets gain 2, one at 10 is held to 4, and an empty one
        // keeps 1.
        return channel > 0 ? std::clamp(measure[1] / channel, kMinGain, kMaxGain) : 1.0;
    };
    const std::array<double, 3> gains{gain(measure[red]), 1.0, gain(measure[blue])};
    if (whiteBalance_) {
        Update(gains_, gains);
    } else {
        // Unused gains need no rebuild; switching white balance on later raises changed_ through
        // PrepareApply.
        gains_ = gains;
    }
    return true;
}

// With white balance off, x 0.5, balance 0.2, slope 1, offset 0.1 and power 2 give 0.6, then 0.7,
// then 0.49. A power of zero or less is skipped.
double CIppLutSettings::Adjust(int rgb, double x) const {
    const double gain = (whiteBalance_ ? gains_[rgb] : 1.0) * (1.0 + balance_[rgb]);
    const double balanced = std::clamp(x * gain, 0.0, 1.0);
    const double graded = std::clamp(balanced * slope_[rgb] + offset_[rgb], 0.0, 1.0);
    return power_[rgb] > 0 && power_[rgb] != 1.0 ? std::pow(graded, power_[rgb]) : graded;
}

// The comparison is exact, and gains count just while white balance is on.
bool CIppLutSettings::IsIdentity() const {
    const auto all = [](const std::array<double, 3>& a, double v) {
        return a[0] == v && a[1] == v && a[2] == v;
    };
    return all(balance_, 0) && all(slope_, 1) && all(offset_, 0) && all(power_, 1) &&
           (!whiteBalance_ || all(gains_, 1));
}
