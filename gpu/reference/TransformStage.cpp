// The forward DCT of the kernels: an orthonormal 8-point DCT-II on the rows, then on the
// columns, in single precision, each output multiplied by its quantiser's reciprocal.
#include "gpu/reference/HostStages.h"

namespace gpu {
namespace {

// The square root of 2 times cos(k pi / 16) for k = 1, 2, 3, 5, 6, 7, and 1 / sqrt(8).
constexpr float kCa = 1.387039845322148f, kCb = 1.306562964876377f, kCc = 1.175875602419359f;
constexpr float kCd = 0.785694958387102f, kCe = 0.541196100146197f, kCf = 0.275899379282943f;
constexpr float kNorm = 0.3535533905932737f;

// In place over x[0], x[step], ..., x[7 step].
void Transform8(float* x, int step) {
    const float x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const float x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const float s07 = x0 + x7, s16 = x1 + x6, s25 = x2 + x5, s34 = x3 + x4;
    const float d07 = x0 - x7, d61 = x6 - x1, d25 = x2 - x5, d43 = x4 - x3;
    const float p = s07 + s34, q = s07 - s34, r = s16 + s25, t = s16 - s25;
    x[0] = kNorm * (p + r);
    x[2 * step] = kNorm * (kCb * q + kCe * t);
    x[4 * step] = kNorm * (p - r);
    x[6 * step] = kNorm * (kCe * q - kCb * t);
    x[step] = kNorm * (kCa * d07 - kCc * d61 + kCd * d25 - kCf * d43);
    x[3 * step] = kNorm * (kCc * d07 + kCf * d61 - kCa * d25 + kCd * d43);
    x[5 * step] = kNorm * (kCd * d07 + kCa * d61 + kCf * d25 - kCc * d43);
    x[7 * step] = kNorm * (kCf * d07 + kCd * d61 + kCc * d25 + kCa * d43);
}

// The nearest integer, halves upward: integer part of (v + 16384.5) minus 16384.
std::int32_t FloatToInt(float value) {
    return static_cast<std::int32_t>(value + 16384.5f) - 16384;
}

}  // namespace

std::vector<Block> TransformPlane(const Plane& plane, std::span<const float, 64> reciprocals) {
    const std::int32_t across = plane.width / 8;
    const std::int32_t down = plane.height / 8;
    std::vector<Block> blocks(std::size_t(across) * down);
    for (std::int32_t by = 0; by < down; ++by) {
        for (std::int32_t bx = 0; bx < across; ++bx) {
            float tile[64];
            for (int row = 0; row < 8; ++row) {
                for (int column = 0; column < 8; ++column) {
                    tile[8 * row + column] = plane.At(8 * bx + column, 8 * by + row);
                }
            }
            for (int row = 0; row < 8; ++row)
                Transform8(tile + 8 * row, 1);
            for (int column = 0; column < 8; ++column)
                Transform8(tile + column, 8);
            Block& block = blocks[std::size_t(by) * across + bx];
            for (int i = 0; i < 64; ++i)
                block[i] = FloatToInt(tile[i] * reciprocals[i]);
        }
    }
    return blocks;
}

}  // namespace gpu
