// The settings that the 1D and 3D LUT managers share: automatic white balance measured over a
// region of an image, colour balance, and the slope, offset, power and saturation of the ASC
// colour decision list. Per channel (values scaled to 0..1) the managers build
//   x * white-balance gain * (1 + colour balance), clamped to 0..1, then
//   clamp(x * slope + offset) ^ power,
// and in 3D also the saturation (a value above 0; 1 keeps the colours, 0 counts as not set).
// Every setter that changes a value marks the settings changed (Changed()).
#pragma once

#include <array>
#include <cstdint>

#include "pixmorph/ImageFormat.h"

// How the white balance is measured.
enum COLOR_BALANCE_ALG : int {
    COLOR_BALANCE_GREY_WORLD = 0,   // the mean of each channel made equal to green's
    COLOR_BALANCE_WHITE_PATCH = 1,  // the brightest value of each channel made equal to green's
};

class CIppLutSettings {
  public:
    using u32 = std::uint32_t;

    // Fractions (percent / 100) for red, green and blue.
    void SetColorBalance(double red, double green, double blue);
    // Three values each for red, green and blue; null arrays are ignored.
    void SetASCColorMapParam(const double* slope, const double* offset, const double* power,
                             double saturation);
    // Whether the measured white balance enters the next build.
    void PrepareApply(bool whiteBalance);
    // The measured region in percent of the width and height (x0, y0 to x1, y1).
    void SetAutoWhiteBalanceROI(double x0, double y0, double x1, double y1);
    void SetAutoWhiteBalanceAlg(COLOR_BALANCE_ALG algorithm);
    // Measures the white-balance gains on an image of format 200 or 400 (24 or 48 bits) or 500
    // (32 bits), rows packed without gaps. False, gains unchanged, for another layout, a null
    // buffer or an empty region.
    bool CalculateColorBalance(const std::uint8_t* pixels, eIMAGEFORMAT format, u32 width,
                               u32 height, u32 bitDepth, u32 realBitDepth);

    // The gains of the last measurement (red, green, blue); 1, 1, 1 before any.
    const std::array<double, 3>& WhiteBalanceGains() const { return gains_; }

  protected:
    // Channel `rgb` (0 red, 1 green, 2 blue) of value x in 0..1 through the settings.
    double Adjust(int rgb, double x) const;
    double Saturation() const { return saturation_; }
    // True when nothing but the identity would be built.
    bool IsIdentity() const;
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }
    void ClearChanged() { changed_ = false; }

  private:
    template <class T>
    void Update(T& field, const T& value);

    std::array<double, 3> balance_{0, 0, 0};
    std::array<double, 3> slope_{1, 1, 1}, offset_{0, 0, 0}, power_{1, 1, 1};
    double saturation_ = 0.0;
    std::array<double, 3> gains_{1, 1, 1};
    bool whiteBalance_ = false;
    std::array<double, 4> roi_{0, 0, 100, 100};
    COLOR_BALANCE_ALG algorithm_ = COLOR_BALANCE_GREY_WORLD;
    bool changed_ = true;
};
