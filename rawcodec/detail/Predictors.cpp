// Row kernels of the three predictors. Notation: p is the pixel at (r, x) of a band, left the
// byte at (r, x - 2), up the byte at (r - 2, x). Encoding reads source pixels only, so its
// loops carry no dependency and vectorise; decoding is BandDecoder's.
#include "rawcodec/detail/Predictor.h"

#include "platform/TargetClones.h"
#include "rawcodec/detail/BandRebuild.h"

#include <cstddef>
#include <cstring>

namespace bixor {
namespace {

using Byte = uint8_t;

// (up + left) >> 1 without leaving 8 bits (the common bits plus half the others), so that the
// row loops vectorise on bytes.
TARNEL_INLINE Byte Mean(Byte up, Byte left) {
    return Byte((up & left) + ((up ^ left) >> 1));
}

const Byte* Row(const Byte* base, int32_t width, int32_t row) {
    return base + static_cast<ptrdiff_t>(row) * width;
}
Byte* Row(Byte* base, int32_t width, int32_t row) {
    return base + static_cast<ptrdiff_t>(row) * width;
}

// The row encoders are built for the processor at hand (wider vectors).
TARNEL_TARGET_CLONES("arch=x86-64-v3", "default")
void EncodeLeftRow(const Byte* __restrict src, Byte* __restrict dst, int32_t width) {
    dst[0] = src[0];
    dst[1] = src[1];
    for (int32_t x = 2; x < width; ++x)
        dst[x] = Byte(src[x] - src[x - 2]);
}

TARNEL_TARGET_CLONES("arch=x86-64-v3", "default")
void EncodeMeanRow(const Byte* __restrict src, const Byte* __restrict up, Byte* __restrict dst,
                   int32_t width) {
    dst[0] = Byte(src[0] - up[0]);
    dst[1] = Byte(src[1] - up[1]);
    for (int32_t x = 2; x < width; ++x)
        dst[x] = Byte(src[x] - Mean(up[x], src[x - 2]));
}

// One row of the closed loop: its source and residual rows, its reconstructed row and the
// reconstructed row above (null in band rows 0 and 1).
struct LossyRow {
    const Byte* src;
    const Byte* recUp;
    Byte* rec;
    Byte* dst;
};

// Codes column x of a row from its prediction; returns the reconstructed value.
inline unsigned CodeLossy(const LossyRow& row, int32_t x, unsigned prediction, const int8_t* q) {
    const int8_t residual = q[(int(row.src[x]) - int(prediction)) & 0x1FF];
    row.dst[x] = Byte(residual);
    return row.rec[x] = Byte(prediction + unsigned(residual));
}

// Rows a and b of the closed loop together (four independent chains), the left neighbours
// carried in registers. Without a row above, columns 0 and 1 are predicted as 0.
template <bool Above>
void EncodeLossyPair(const LossyRow& a, const LossyRow& b, int32_t width, const int8_t* q) {
    auto predict = [](const LossyRow& row, int32_t x, unsigned left) {
        return Above ? Mean(row.recUp[x], left) : left;
    };
    unsigned a0 = CodeLossy(a, 0, Above ? a.recUp[0] : 0u, q);
    unsigned a1 = CodeLossy(a, 1, Above ? a.recUp[1] : 0u, q);
    unsigned b0 = CodeLossy(b, 0, Above ? b.recUp[0] : 0u, q);
    unsigned b1 = CodeLossy(b, 1, Above ? b.recUp[1] : 0u, q);
    int32_t x = 2;
    for (; x + 1 < width; x += 2) {
        a0 = CodeLossy(a, x, predict(a, x, a0), q);
        b0 = CodeLossy(b, x, predict(b, x, b0), q);
        a1 = CodeLossy(a, x + 1, predict(a, x + 1, a1), q);
        b1 = CodeLossy(b, x + 1, predict(b, x + 1, b1), q);
    }
    if (x < width) {  // an odd last column continues the even columns' chain
        CodeLossy(a, x, predict(a, x, a0), q);
        CodeLossy(b, x, predict(b, x, b0), q);
    }
}

}  // namespace

void Flat1D::Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) {
        EncodeLeftRow(Row(source, width, r), Row(destination, width, r), width);
    }
}

void Flat2D::Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) {
        const Byte* src = Row(source, width, r);
        Byte* dst = Row(destination, width, r);
        if (r < 2) {
            EncodeLeftRow(src, dst, width);
        } else {
            EncodeMeanRow(src, Row(source, width, r - 2), dst, width);
        }
    }
}

void Flat2DLossy::Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) {
    // Band row r is reconstructed into ring row r mod 4, so that a row pair and the two rows
    // above it never share a ring row.
    const auto ring = std::make_unique<Byte[]>(4 * static_cast<size_t>(width));
    auto row = [&](int32_t r) {
        return LossyRow{Row(source, width, r),
                        r >= 2 ? Row(ring.get(), width, (r - 2) % 4) : nullptr,
                        Row(ring.get(), width, r % 4), Row(destination, width, r)};
    };
    for (int32_t r = 0; r < rows; r += 2) {
        // A last odd row is paired with itself (coded twice alike).
        const LossyRow a = row(r), b = row(r + 1 < rows ? r + 1 : r);
        if (r >= 2) {
            EncodeLossyPair<true>(a, b, width, q_.data());
        } else {
            EncodeLossyPair<false>(a, b, width, q_.data());
        }
    }
}

void Predictor::DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                            int32_t height) {
    // Room to gather a band that a run's edge cuts; the last band is the largest.
    std::unique_ptr<uint8_t[]> spare;
    if (!residuals.Whole()) {
        spare =
            std::make_unique<uint8_t[]>(size_t(height - 11 * BandHeight(height)) * size_t(width));
    }
    ForEachBand(height, [&](int32_t first, int32_t rows) {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(first) * width;
        Decode(residuals.Span(offset, ptrdiff_t(rows) * width, spare.get()), destination + offset,
               width, rows);
    });
}

void Flat1D::DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                         int32_t height) {
    if (!RebuildBandsSideBySide(residuals, destination, width, height, false)) {
        Predictor::DecodeFrame(residuals, destination, width, height);
    }
}

void Flat2D::DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                         int32_t height) {
    if (!RebuildBandsSideBySide(residuals, destination, width, height, true)) {
        Predictor::DecodeFrame(residuals, destination, width, height);
    }
}

std::unique_ptr<Predictor> CreatePredictor(uint32_t mode) {
    static constexpr LevelFiller kFillers[] = {OddLevels, Step3Levels, Step4Levels,
                                               TriangularLevels};
    const uint32_t lossyLevel = (mode >> 8) & 0xFF;
    if (lossyLevel >= 1 && lossyLevel <= 4) {
        return std::make_unique<Flat2DLossy>(kFillers[lossyLevel - 1]);
    }
    switch (mode & 0xFF) {
        case 1:
            return std::make_unique<Flat1D>();
        case 2:
            return std::make_unique<Flat2D>();
        default:
            return nullptr;
    }
}

int32_t BandHeight(int32_t height) {
    return (height / 12) & ~1;
}

void RunBands(const BandJob& job) {
    if (job.operation == &Predictor::Decode) {
        job.predictor->DecodeFrame(ResidualRuns(job.source), job.destination, job.width,
                                   job.height);
        return;
    }
    ForEachBand(job.height, [&](int32_t first, int32_t rows) {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(first) * job.width;
        (job.predictor->*job.operation)(job.source + offset, job.destination + offset, job.width,
                                        rows);
    });
}

}  // namespace bixor
