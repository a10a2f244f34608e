/*
 * Checks the codec's predictors band by band, over whole frames and through the factory that picks
 * one from a mode word. Predictions look two columns left and two rows up, so the first two rows
 * and columns of a band are special cases in most tests. Single bands go through Encoded and
 * Decoded, whole frames through RunBands, ForEachBand or DecodeFrame. Expected values are worked
 * out by hand, come from round trips, or, for the lossy modes, from a second implementation of the
 * encoder's loop. Each test builds its own predictors and fixed-seed data, so the tests can run in
 * any order.
 */
#include "rawcodec/detail/Predictor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rawcodec/tests/frames.h"

namespace bixor::testing {
namespace {

// Encodes the whole frame as a single band, so prediction does not restart partway down. The frame
// size must be a multiple of width, because the division drops a partial row.
std::vector<uint8_t> Encoded(Predictor& predictor, const std::vector<uint8_t>& frame,
                             int32_t width) {
    std::vector<uint8_t> residuals(frame.size());
    predictor.Encode(frame.data(), residuals.data(), width, int32_t(frame.size()) / width);
    return residuals;
}

// Inverse of Encoded, again as one band. In this unnamed namespace the name hides the struct
// Decoded of frames.h.
std::vector<uint8_t> Decoded(Predictor& predictor, const std::vector<uint8_t>& residuals,
                             int32_t width) {
    std::vector<uint8_t> frame(residuals.size());
    predictor.Decode(residuals.data(), frame.data(), width, int32_t(residuals.size()) / width);
    return frame;
}

// In a flat band the left, the up and the averaged prediction all equal the pixel, so a residual
// stays nonzero only where there is no neighbour: the 2 x 2 corner of each band. A band that
// predicted from the one above it would lose its corner and fail here.
TEST(PredictorTest, ConstantFrameLeavesOnlyTheBandCorners) {
    const uint32_t width = 6, height = 30;
    std::vector<uint8_t> frame(width * height, 0x9C);
    std::vector<uint8_t> residuals(frame.size());
    Flat2D predictor;
    RunBands({&predictor, &Predictor::Encode, frame.data(), residuals.data(), int32_t(width),
              int32_t(height)});
    // Bands of 2 rows start at 0, 2, ... 20; the twelfth starts at row 22.
    for (uint32_t r = 0; r < height; ++r) {
        // Row within its own band: row 21 gives 1, row 22 gives 0 and row 24 gives 2, which
        // already has a row to predict from.
        const uint32_t bandRow = r < 22 ? r % 2 : r - 22;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t expected = bandRow < 2 && x < 2 ? 0x9C : 0;
            EXPECT_EQ(residuals[r * width + x], expected) << r << "," << x;
        }
    }
}

TEST(PredictorTest, ResidualsOfEachPredictor) {
    // Width 4, rows 0 to 3: left is two columns back, up two rows back.
    const std::vector<uint8_t> frame = {10, 20, 30, 50,   //
                                        5,  6,  0,  255,  //
                                        40, 80, 50, 100,  //
                                        7,  8,  9,  10};
    // Residuals wrap modulo 256: in row 1, 0 - 5 is stored as 251 and 255 - 6 as 249.
    Flat1D flat1D;
    EXPECT_EQ(Encoded(flat1D, frame, 4),
              (std::vector<uint8_t>{10, 20, 20, 30, 5, 6, 251, 249, 40, 80, 10, 20, 7, 8, 2, 2}));
    // Rows 0 and 1 have no row two above, so they match the Flat1D result. The averages round
    // down: (0 + 7) / 2 is 3, which leaves 9 - 3 = 6.
    Flat2D flat2D;
    // Row 2: 40 - 10, 80 - 20, 50 - (30 + 40) / 2, 100 - (50 + 80) / 2.
    // Row 3: 7 - 5, 8 - 6, 9 - (0 + 7) / 2, 10 - (255 + 8) / 2.
    EXPECT_EQ(Encoded(flat2D, frame, 4),
              (std::vector<uint8_t>{10, 20, 20, 30, 5, 6, 251, 249, 30, 60, 15, 35, 2, 2, 6,
                                    uint8_t(10 - 131)}));
}

TEST(PredictorTest, LosslessPredictorsRoundTrip) {
    Flat1D flat1D;
    Flat2D flat2D;
    Predictor* predictors[] = {&flat1D, &flat2D};
    const struct {
        int32_t width, rows;
        int noise;
    } shapes[] = {{2, 2, 0}, {2, 9, 128}, {3, 5, 100}, {16, 16, 128}, {37, 7, 3}};
    for (Predictor* predictor : predictors) {
        for (const auto& shape : shapes) {
            const std::vector<uint8_t> frame =
                NoisyFrame(uint32_t(shape.width), uint32_t(shape.rows), 11, shape.noise);
            EXPECT_EQ(Decoded(*predictor, Encoded(*predictor, frame, shape.width), shape.width),
                      frame)
                << predictor->Name() << " " << shape.width << "x" << shape.rows;
        }
    }
}

// Any byte is a valid residual, so a noisy frame serves directly as decoder input.
TEST(PredictorTest, FrameDecodeMatchesBandByBandDecode) {
    // Widths around the 16-column blocks, heights with and without rows beyond the eleventh
    // band's, below the 24 rows that give twelve bands, and odd.
    Flat1D flat1D;
    Flat2D flat2D;
    Predictor* predictors[] = {&flat1D, &flat2D};
    const struct {
        int32_t width, height;
    } shapes[] = {{16, 24}, {18, 26}, {30, 100}, {48, 25}, {130, 60}, {64, 22}, {14, 48}};
    for (Predictor* predictor : predictors) {
        for (const auto& shape : shapes) {
            const std::vector<uint8_t> residuals =
                NoisyFrame(uint32_t(shape.width), uint32_t(shape.height), 5, 128);
            // The two buffers start with different fill values, so a pixel that neither decoder
            // writes shows up as a mismatch.
            std::vector<uint8_t> byBand(residuals.size()), whole(residuals.size(), 0xEE);
            ForEachBand(shape.height, [&](int32_t first, int32_t rows) {
                const size_t at = size_t(first) * size_t(shape.width);
                predictor->Decode(residuals.data() + at, byBand.data() + at, shape.width, rows);
            });
            predictor->DecodeFrame(ResidualRuns(residuals.data()), whole.data(), shape.width,
                                   shape.height);
            EXPECT_TRUE(whole == byBand)
                << predictor->Name() << " " << shape.width << "x" << shape.height;
        }
    }
}

// With no column two to the left, rows from the third on use the pixel above alone: 250 - 1 = 249,
// and 0 - 2 wraps to 254.
TEST(PredictorTest, WidthTwoUsesColumnsZeroAndOneAlone) {
    const std::vector<uint8_t> frame = {1, 2, 3, 4, 250, 0, 5, 9};
    Flat2D predictor;
    EXPECT_EQ(Encoded(predictor, frame, 2), (std::vector<uint8_t>{1, 2, 3, 4, 249, 254, 2, 5}));
}

// The lossy encoder's reconstruction, rebuilt independently: the closed loop on one band.
std::vector<uint8_t> ReferenceReconstruction(const std::vector<uint8_t>& frame, int32_t width,
                                             const QuantTable& q) {
    std::vector<uint8_t> rec(frame.size());
    const int32_t rows = int32_t(frame.size()) / width;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < width; ++x) {
            int prediction;
            if (r < 2) {
                prediction = x < 2 ? 0 : rec[r * width + x - 2];
            } else {
                // Neighbours are read from rec, not from frame, because the decoder has only
                // reconstructed pixels. This keeps quantization errors from adding up along a row
                // or column.
                const int up = rec[(r - 2) * width + x];
                prediction = x < 2 ? up : (up + rec[r * width + x - 2]) >> 1;
            }
            const int p = frame[r * width + x];
            // The difference lies in -255 to 255; the mask maps it to a table index of 0 to 511,
            // with -1 becoming 511.
            rec[r * width + x] = uint8_t(prediction + q[(p - prediction) & 0x1FF]);
        }
    }
    return rec;
}

TEST(PredictorTest, LossyDecodesToItsReconstructionWithinTheBound) {
    const struct {
        uint32_t mode;
        int bound;
    } levels[] = {{0x10102, 1}, {0x10202, 3}, {0x10302, 3}, {0x10402, 15}};
    for (const auto& level : levels) {
        const auto predictor = CreatePredictor(level.mode);
        // The cast to a reference throws if the mode gives some other predictor, which fails the
        // test.
        const auto& lossy = dynamic_cast<const LossyPredictor&>(*predictor);
        for (int noise : {2, 40, 128}) {
            const int32_t width = noise == 40 ? 21 : 20;  // odd sizes too
            const std::vector<uint8_t> frame =
                NoisyFrame(uint32_t(width), 15 - noise % 2, 5, noise);
            const std::vector<uint8_t> decoded =
                Decoded(*predictor, Encoded(*predictor, frame, width), width);
            // The reference borrows the predictor's own table, so this compares the prediction
            // loop, while the bound below limits what the table may do.
            EXPECT_EQ(decoded, ReferenceReconstruction(frame, width, lossy.Table()));
            int worst = 0;
            for (size_t i = 0; i < frame.size(); ++i) {
                // A plain difference, not one modulo 256, so a reconstruction that wrapped from
                // 255 to 0 would count as an error of 255.
                worst = std::max(worst, std::abs(int(decoded[i]) - int(frame[i])));
            }
            EXPECT_LE(worst, level.bound) << std::hex << level.mode << " noise " << noise;
        }
    }
}

// In these cases a second-lowest byte of 1 to 4 gives the lossy predictor whatever the lowest byte
// is; with 0 or 5 the lowest byte decides, and 0 or 3 there gives none.
TEST(PredictorTest, ModeWordSelectsThePredictor) {
    const struct {
        uint32_t mode;
        const char* name;  // null: no predictor
        int32_t typeId;
    } cases[] = {
        {0x10001, "Flat_1D", 1},
        {0x10002, "Flat_2D", 2},
        {0x10003, nullptr, 0},
        {0x10000, nullptr, 0},
        {0x10102, "Flat_2D_Lossy", 0x20002},
        {0x10401, "Flat_2D_Lossy", 0x20002},
        {0x10203, "Flat_2D_Lossy", 0x20002},
        {0x10503, nullptr, 0},
        {0x10502, "Flat_2D", 2},
    };
    for (const auto& c : cases) {
        const auto predictor = CreatePredictor(c.mode);
        if (c.name == nullptr) {
            EXPECT_EQ(predictor, nullptr) << std::hex << c.mode;
            continue;
        }
        ASSERT_NE(predictor, nullptr) << std::hex << c.mode;
        EXPECT_EQ(std::string(predictor->Name()), c.name);
        EXPECT_EQ(predictor->TypeId(), c.typeId);
    }
    // Modes 0x10202 and 0x10302 share the bound 3 in the lossy test, so comparing the table itself
    // is what ties this mode to Step3Levels.
    const auto level2 = CreatePredictor(0x10202);
    EXPECT_EQ(dynamic_cast<const LossyPredictor&>(*level2).Table(), MakeQuantTable(Step3Levels));
}

// Records the bands it is given as (first row, rows).
class BandRecorder : public Predictor {
  public:
    const char* Name() const override { return "recorder"; }
    int32_t TypeId() const override { return 0; }
    void Encode(const uint8_t* source, uint8_t*, int32_t width, int32_t rows) override {
        bands.push_back({int32_t(source - base) / width, rows});
    }
    void Decode(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
    BandDecoder DecoderFor(const uint8_t*, uint8_t*, int32_t, int32_t) const override { return {}; }
    const uint8_t* base = nullptr;
    std::vector<std::pair<int32_t, int32_t>> bands;
};

// Eleven equal bands of an even number of rows come first and the twelfth takes the rest: 1000 /
// 12 is 83, lowered to 82, and 1000 - 11 * 82 leaves 98. Under 24 rows the band size is 0 and one
// band holds the frame.
TEST(PredictorTest, BandsSplitTheFrame) {
    const struct {
        int32_t height, band, last;
    } cases[] = {{2, 0, 2},    {4, 0, 4},     {22, 0, 22},    {24, 2, 2},    {30, 2, 8},
                 {100, 8, 12}, {480, 40, 40}, {1000, 82, 98}, {1080, 90, 90}};
    std::vector<uint8_t> frame(4 * 1080);
    for (const auto& c : cases) {
        BandRecorder recorder;
        recorder.base = frame.data();
        // The recorder writes no residuals, so one buffer can be both source and destination.
        RunBands({&recorder, &Predictor::Encode, frame.data(), frame.data(), 4, c.height});
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (int32_t i = 0; i < 11 && c.band > 0; ++i)
            expected.push_back({i * c.band, c.band});
        expected.push_back({11 * c.band, c.last});
        // Compares order as well as extent, so the bands must arrive from top to bottom.
        EXPECT_EQ(recorder.bands, expected) << c.height;
    }
}

}  // namespace
}  // namespace bixor::testing
