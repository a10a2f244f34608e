// Predictors: every pixel of an 8-bit frame becomes a residual byte, the pixel minus a
// prediction from same-colour neighbours already coded (two columns left, two rows up), in
// 8-bit wrap-around arithmetic. One predictor therefore serves mono frames and every Bayer
// pattern. Source and destination are buffers of packed rows, `width` bytes each, distinct for
// encoding; a decoding may also run in place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rawcodec/detail/BandDecoder.h"
#include "rawcodec/detail/ResidualRuns.h"

namespace bixor {

class Predictor {
  public:
    virtual ~Predictor() = default;
    virtual const char* Name() const = 0;
    virtual int32_t TypeId() const = 0;
    // Pixels of one band to residuals.
    virtual void Encode(const uint8_t* source, uint8_t* destination, int32_t width,
                        int32_t rows) = 0;
    // Residuals of one band back to pixels.
    virtual void Decode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) {
        DecoderFor(source, destination, width, rows).Finish();
    }
    // Decode of every band of a frame of `height` rows.
    virtual void DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                             int32_t height);
    // The same decoding, done step by step.
    virtual BandDecoder DecoderFor(const uint8_t* source, uint8_t* destination, int32_t width,
                                   int32_t rows) const = 0;
};

// Left neighbour only.
class Flat1D : public Predictor {
  public:
    const char* Name() const override { return "Flat_1D"; }
    int32_t TypeId() const override { return 1; }
    void Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) override;
    BandDecoder DecoderFor(const uint8_t* source, uint8_t* destination, int32_t width,
                           int32_t rows) const override {
        return BandDecoder(source, destination, width, rows, false);
    }
    void DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                     int32_t height) override;
};

// Mean of the upper and left neighbours; the first two rows of a band as Flat1D.
class Flat2D : public Predictor {
  public:
    const char* Name() const override { return "Flat_2D"; }
    int32_t TypeId() const override { return 2; }
    void Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) override;
    BandDecoder DecoderFor(const uint8_t* source, uint8_t* destination, int32_t width,
                           int32_t rows) const override {
        return BandDecoder(source, destination, width, rows, true);
    }
    void DecodeFrame(const ResidualRuns& residuals, uint8_t* destination, int32_t width,
                     int32_t height) override;
};

// Quantisation table: index (pixel - prediction) & 0x1FF, value the residual that is coded.
using QuantTable = std::array<int8_t, 512>;
// Writes one level set into a zeroed table (Q[v] = v, Q[256 - v] = -v for every level v).
using LevelFiller = void (*)(QuantTable& table);

void OddLevels(QuantTable& table);         // 1, 3, 5, ... 127
void Step3Levels(QuantTable& table);       // 1, 3, 6, 9, ... 126
void Step4Levels(QuantTable& table);       // 1, 3, 6, 10, 14, ... 126
void TriangularLevels(QuantTable& table);  // 1, 3, 6, 10, 15, ... 120

// Completes a filled table: every entry still 0 takes its lower neighbour's value, and the
// upper half mirrors the lower with the sign changed.
void BuildQuantTable(QuantTable& table);

// The filler's levels, completed.
QuantTable MakeQuantTable(LevelFiller filler);

class LossyPredictor {
  public:
    explicit LossyPredictor(LevelFiller filler) : q_(MakeQuantTable(filler)) {}
    virtual ~LossyPredictor() = default;
    const QuantTable& Table() const { return q_; }

  protected:
    QuantTable q_;
};

// Flat2D run in a closed loop on reconstructed values with quantised residuals. Its streams
// decode with Flat2D::Decode, which rebuilds exactly the encoder's reconstructed values.
class Flat2DLossy : public Flat2D, public LossyPredictor {
  public:
    explicit Flat2DLossy(LevelFiller filler) : LossyPredictor(filler) {}
    const char* Name() const override { return "Flat_2D_Lossy"; }
    int32_t TypeId() const override { return 0x20002; }
    void Encode(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows) override;
};

// Predictor named by a mode word: lossy byte (byte 1) 1 to 4 gives Flat2DLossy at that level,
// otherwise predictor byte (byte 0) 1 gives Flat1D and 2 Flat2D; anything else null.
std::unique_ptr<Predictor> CreatePredictor(uint32_t mode);

struct BandJob {
    Predictor* predictor;
    void (Predictor::*operation)(const uint8_t*, uint8_t*, int32_t, int32_t);
    const uint8_t* source;
    uint8_t* destination;
    int32_t width;
    int32_t height;
};

// A frame rebuilt after its entropy decoding: `predictor` decodes `height` rows of `width`
// bytes in `pixels` in place; `scratch`, as large, is the entropy decoder's until then.
struct FrameRebuild {
    Predictor* predictor;
    uint8_t* pixels;
    uint8_t* scratch;
    int32_t width;
    int32_t height;
};

// Rows of the first eleven bands: height / 12 made even. The twelfth takes the rest.
int32_t BandHeight(int32_t height);

// Calls fn(first row, rows) for each non-empty band, top to bottom.
template <typename Fn>
void ForEachBand(int32_t height, Fn&& fn) {
    const int32_t band = BandHeight(height);
    for (int32_t i = 0; i < 12; ++i) {
        const int32_t first = i * band;
        const int32_t rows = i < 11 ? band : height - first;
        if (rows > 0) fn(first, rows);
    }
}

// Runs the job's operation on each of the twelve bands separately (a decode through the
// predictor's DecodeFrame).
void RunBands(const BandJob& job);

}  // namespace bixor
