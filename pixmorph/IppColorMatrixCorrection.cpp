/*
 * Applies a 3 x 4 colour matrix to packed B, G, R frames of 8-bit or 16-bit samples. The public
 * corrections differ only in the sample type and pixel stride they hand to one shared template,
 * which checks the buffers, narrows the stored coefficients to float and works through the frame
 * in row bands. The coefficients are the object's only state, so a matrix set earlier holds for
 * later calls until it is replaced.
 */
#include "pixmorph/IppColorMatrixCorrection.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "pixmorph/detail/Convert.h"
#include "platform/ThreadPool.h"

namespace {

// Rounds to the nearest sample value within the range of T; NaN becomes 0.
template <class T>
T Saturate(float value) {
    // Both 255 and 65535 are exact in float, so the upper clamp lands on the true top value.
    constexpr float kTop = std::numeric_limits<T>::max();
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. For 8 bits, 254.6 becomes 255.1, is clamped to 255 and stays 255; -3 becomes 0.
    // fmax returns its other operand for NaN, hence the 0.
    return static_cast<T>(std::fmin(std::fmax(value + 0.5f, 0.0f), kTop));
}

// Applies the matrix to pixels of kStride samples of type T (B, G, R first).
template <class T, unsigned kStride>
bool Apply(const std::array<double, 12>& matrix, const std::uint8_t* input, std::uint32_t width,
           std::uint32_t height, std::uint8_t* output) {
    using pixmorph::detail::IsAligned;
    if (input == nullptr || output == nullptr || !IsAligned<T>(input) || !IsAligned<T>(output)) {
        return false;
    }
    float m[12];
    for (std::size_t i = 0; i < 12; ++i)
        m[i] = static_cast<float>(matrix[i]);
    const T* in = reinterpret_cast<const T*>(input);
    T* out = reinterpret_cast<T*>(output);
    const std::size_t rowPixels = width;
    // Each pixel depends on itself alone, so bands can be processed in any order.
    return platform::ForEachRowBand(height, width, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first * rowPixels; i < end * rowPixels; ++i) {
            // All three samples are read before any is written, so the output may be the input.
            const float b = in[kStride * i];
            const float g = in[kStride * i + 1];
            const float r = in[kStride * i + 2];
            // Pixels are stored blue first but the matrix rows run R, G, B, so the last row feeds
            // the first sample. An identity matrix with m3 = 10 turns the stored 5, 6, 7 into 5,
            // 6, 17.
            out[kStride * i] = Saturate<T>(m[8] * r + m[9] * g + m[10] * b + m[11]);
            out[kStride * i + 1] = Saturate<T>(m[4] * r + m[5] * g + m[6] * b + m[7]);
            out[kStride * i + 2] = Saturate<T>(m[0] * r + m[1] * g + m[2] * b + m[3]);
            if constexpr (kStride == 4) out[kStride * i + 3] = in[kStride * i + 3];
        }
        return true;
    });
}

}  // namespace

void CIppColorMatrixCorrection::SetCorrectMatrix(double m0, double m1, double m2, double m3,
                                                 double m4, double m5, double m6, double m7,
                                                 double m8, double m9, double m10, double m11) {
    matrix_ = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11};
}

void CIppColorMatrixCorrection::GetCorrectMatrix(double* m0, double* m1, double* m2, double* m3,
                                                 double* m4, double* m5, double* m6, double* m7,
                                                 double* m8, double* m9, double* m10,
                                                 double* m11) const {
    double* const targets[12] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11};
    for (std::size_t i = 0; i < 12; ++i) {
        if (targets[i] != nullptr) *targets[i] = matrix_[i];
    }
}

bool CIppColorMatrixCorrection::BGR24ColorCorrection(const std::uint8_t* input, u32 width,
                                                     u32 height, std::uint8_t* output) const {
    return Apply<std::uint8_t, 3>(matrix_, input, width, height, output);
}

bool CIppColorMatrixCorrection::BGR32ColorCorrection(const std::uint8_t* input, u32 width,
                                                     u32 height, std::uint8_t* output) const {
    return Apply<std::uint8_t, 4>(matrix_, input, width, height, output);
}

bool CIppColorMatrixCorrection::BGR48ColorCorrection(const std::uint8_t* input, u32 width,
                                                     u32 height, std::uint8_t* output) const {
    // Results clamp at 65535 whatever the frame's significant bits: a gain of 2 takes a 12-bit
    // 4000 to 8000.
    return Apply<std::uint16_t, 3>(matrix_, input, width, height, output);
}
