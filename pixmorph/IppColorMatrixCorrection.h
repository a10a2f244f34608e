// The imaging library's colour matrix: 12 coefficients m0..m11, a 3 x 4 matrix by rows applied
// to every pixel as
//   R' = m0 R + m1 G + m2 B + m3
//   G' = m4 R + m5 G + m6 B + m7
//   B' = m8 R + m9 G + m10 B + m11
// with the offsets in sample units, the results rounded and clamped to the sample range. The
// matrix starts as the identity. Pixels are B, G, R (the 32-bit form keeps its fourth byte),
// rows packed without gaps; the output may be the input.
#pragma once

#include <array>
#include <cstdint>

class CIppColorMatrixCorrection {
  public:
    using u32 = std::uint32_t;

    CIppColorMatrixCorrection() = default;

    void SetCorrectMatrix(double m0, double m1, double m2, double m3, double m4, double m5,
                          double m6, double m7, double m8, double m9, double m10, double m11);
    // Each non-null pointer receives its coefficient.
    void GetCorrectMatrix(double* m0, double* m1, double* m2, double* m3, double* m4, double* m5,
                          double* m6, double* m7, double* m8, double* m9, double* m10,
                          double* m11) const;

    // 8-bit samples, 3 or 4 bytes a pixel; 16-bit samples (0..65535), 6 bytes a pixel, with both
    // buffers 2-byte aligned. False, writing nothing, for a null or misaligned buffer.
    bool BGR24ColorCorrection(const std::uint8_t* input, u32 width, u32 height,
                              std::uint8_t* output) const;
    bool BGR32ColorCorrection(const std::uint8_t* input, u32 width, u32 height,
                              std::uint8_t* output) const;
    bool BGR48ColorCorrection(const std::uint8_t* input, u32 width, u32 height,
                              std::uint8_t* output) const;

  private:
    std::array<double, 12> matrix_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};
