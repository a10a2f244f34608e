// The bands are independent, so row r of every band is rebuilt at once: 16 columns of the row
// in each of the twelve bands are loaded and transposed, so that one vector holds one column
// across the bands (lanes 12 to 15 unused); the chain along the row (each pixel from the one
// two columns back) then runs on vectors, and the result is transposed back. The transposed
// vectors of the last two rows are kept, so the row above needs no second transpose.
#include "rawcodec/detail/BandRebuild.h"

#include <emmintrin.h>

#include <cstddef>
#include <memory>
#include <new>

#include "platform/TargetClones.h"
#include "rawcodec/detail/Predictor.h"

namespace bixor {
namespace {

using Vector = __m128i;
constexpr int kBands = 12;
constexpr int kBlock = 16;  // columns per vector step, and lanes per vector

// Row i of the 16 x 16 byte matrix becomes column i: four rounds of interleaving row i with
// row i + 8.
TARNEL_INLINE void Transpose(Vector* rows) {
    for (int round = 0; round < 4; ++round) {
        Vector mixed[kBlock];
        for (int i = 0; i < kBlock / 2; ++i) {
            mixed[2 * i] = _mm_unpacklo_epi8(rows[i], rows[i + kBlock / 2]);
            mixed[2 * i + 1] = _mm_unpackhi_epi8(rows[i], rows[i + kBlock / 2]);
        }
        for (int i = 0; i < kBlock; ++i)
            rows[i] = mixed[i];
    }
}

// (a + b) >> 1 per byte: the rounded-up mean less the bit it rounded.
TARNEL_INLINE Vector FloorMean(Vector a, Vector b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Columns [from, width) of one row; `up` is the row two above, used when `mean`.
TARNEL_INLINE void RebuildRowScalar(const uint8_t* res, uint8_t* out, const uint8_t* up,
                                    ptrdiff_t from, ptrdiff_t width, bool mean) {
    for (ptrdiff_t x = from; x < width; ++x) {
        if (x < 2) {
            out[x] = uint8_t(res[x] + (mean ? up[x] : 0));
        } else {
            out[x] = uint8_t(res[x] + (mean ? (up[x] + out[x - 2]) >> 1 : out[x - 2]));
        }
    }
}

// Row `row` of every band, from the bands' residual rows `residuals`; bands lie `bandBytes`
// apart. `columns` holds the rebuilt row two above as transposed vectors (one per column), and
// receives this row's in their place. Each block is loaded before it is stored, so a residual
// row may be the pixel row itself.
TARNEL_INLINE void RebuildRowOfEveryBand(const uint8_t* const* residuals, uint8_t* pixels,
                                         ptrdiff_t width, ptrdiff_t bandBytes, ptrdiff_t row,
                                         bool mean, Vector* columns) {
    const ptrdiff_t rowStart = row * width;
    Vector carry[2] = {_mm_setzero_si128(), _mm_setzero_si128()};  // columns x - 2, x - 1
    if (mean) carry[0] = columns[0], carry[1] = columns[1];        // columns 0 and 1: up alone
    ptrdiff_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        Vector column[kBlock];
        for (int b = 0; b < kBlock; ++b) {
            column[b] = b < kBands
                            ? _mm_loadu_si128(reinterpret_cast<const Vector*>(residuals[b] + x))
                            : _mm_setzero_si128();
        }
        Transpose(column);
        Vector* above = columns + x;
        for (int i = 0; i < kBlock; ++i) {
            const Vector left = i >= 2 ? column[i - 2] : carry[i];
            column[i] = _mm_add_epi8(column[i], mean ? FloorMean(above[i], left) : left);
            above[i] = column[i];
        }
        carry[0] = column[kBlock - 2];
        carry[1] = column[kBlock - 1];
        Transpose(column);
        for (int b = 0; b < kBands; ++b) {
            _mm_storeu_si128(reinterpret_cast<Vector*>(pixels + b * bandBytes + rowStart + x),
                             column[b]);
        }
    }
    for (int b = 0; b < kBands && x < width; ++b) {
        uint8_t* out = pixels + b * bandBytes + rowStart;
        RebuildRowScalar(residuals[b], out, out - 2 * width, x, width, mean);
    }
}

}  // namespace

// Built for the processor at hand (three-operand vector instructions, which spare the copies).
TARNEL_TARGET_CLONES("arch=x86-64-v3", "default")
bool RebuildBandsSideBySide(const ResidualRuns& residuals, uint8_t* pixels, int32_t width,
                            int32_t height, bool fromAbove) {
    const int32_t band = BandHeight(height);
    if (band < 2 || width < kBlock) return false;
    // Transposed rows of even and odd band rows, whole blocks only, one vector per column
    // (new[] aligns for vectors), then room to gather one row of each band.
    const ptrdiff_t blockColumns = width / kBlock * kBlock;
    const ptrdiff_t ringBytes = 2 * blockColumns * ptrdiff_t(sizeof(Vector));
    const std::unique_ptr<uint8_t[]> ring(new (std::nothrow)
                                              uint8_t[ringBytes + kBands * ptrdiff_t(width)]);
    if (!ring) return false;
    Vector* const rows = reinterpret_cast<Vector*>(ring.get());
    uint8_t* const spare = ring.get() + ringBytes;
    const ptrdiff_t bandBytes = ptrdiff_t(band) * width;
    const uint8_t* bandRows[kBands];
    for (int32_t r = 0; r < band; ++r) {
        for (int b = 0; b < kBands; ++b) {
            bandRows[b] = residuals.Span(b * bandBytes + ptrdiff_t(r) * width, width,
                                         spare + b * ptrdiff_t(width));
        }
        RebuildRowOfEveryBand(bandRows, pixels, width, bandBytes, r, fromAbove && r >= 2,
                              rows + (r % 2) * blockColumns);
    }
    // The last band's rows beyond the others' (its rows 0 and 1 are done, so these predict
    // from above).
    for (int32_t r = kBands * band; r < height; ++r) {
        const ptrdiff_t at = ptrdiff_t(r) * width;
        RebuildRowScalar(residuals.Span(at, width, spare), pixels + at, pixels + at - 2 * width, 0,
                         width, fromAbove);
    }
    return true;
}

}  // namespace bixor
