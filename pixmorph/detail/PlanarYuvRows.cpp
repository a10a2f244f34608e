#include "pixmorph/detail/PlanarYuvRows.h"

#include "pixmorph/detail/VectorClones.h"

namespace pixmorph::detail {

namespace {

template <unsigned kStride, bool kRgb>
PIXMORPH_INLINE void RgbRow(const std::uint8_t* px, std::size_t w, std::uint8_t* luma,
                            std::uint8_t* u, std::uint8_t* v) {
    constexpr unsigned kB = kRgb ? 2 : 0, kR = kRgb ? 0 : 2;
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint8_t* p = px + kStride * i;
        luma[i] =
            static_cast<std::uint8_t>(16 + ((66 * p[kR] + 129 * p[1] + 25 * p[kB] + 128) >> 8));
    }
    for (std::size_t i = 0; i < w / 2; ++i) {
        const std::uint8_t* p = px + 2 * kStride * i;
        const int b = p[kB] + p[kStride + kB];
        const int g = p[1] + p[kStride + 1];
        const int r = p[kR] + p[kStride + kR];
        u[i] = static_cast<std::uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 256) >> 9));
        v[i] = static_cast<std::uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 256) >> 9));
    }
}

template <unsigned kLuma, unsigned kU, unsigned kV>
PIXMORPH_INLINE void Yuv422Row(const std::uint8_t* row, std::size_t w, std::uint8_t* luma,
                               std::uint8_t* u, std::uint8_t* v) {
    for (std::size_t i = 0; i < w / 2; ++i) {
        const std::uint8_t* p = row + 4 * i;
        luma[2 * i] = p[kLuma];
        luma[2 * i + 1] = p[kLuma + 2];
        u[i] = p[kU];
        v[i] = p[kV];
    }
}

}  // namespace

PIXMORPH_VECTOR_CLONES void Bgr24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma,
                                          std::uint8_t* u, std::uint8_t* v) {
    RgbRow<3, false>(px, w, luma, u, v);
}

PIXMORPH_VECTOR_CLONES void Rgb24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma,
                                          std::uint8_t* u, std::uint8_t* v) {
    RgbRow<3, true>(px, w, luma, u, v);
}

PIXMORPH_VECTOR_CLONES void BgrxRowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma,
                                         std::uint8_t* u, std::uint8_t* v) {
    RgbRow<4, false>(px, w, luma, u, v);
}

PIXMORPH_VECTOR_CLONES void Yuv422RowToPlanes(const std::uint8_t* row, std::size_t w,
                                              bool chromaFirst, std::uint8_t* luma, std::uint8_t* u,
                                              std::uint8_t* v) {
    if (chromaFirst) {
        Yuv422Row<1, 0, 2>(row, w, luma, u, v);
    } else {
        Yuv422Row<0, 1, 3>(row, w, luma, u, v);
    }
}

PIXMORPH_VECTOR_CLONES void AverageRows(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                        std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((a[i] + b[i] + 1) >> 1);
}

}  // namespace pixmorph::detail
