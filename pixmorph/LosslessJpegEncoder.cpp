/*
 * Codes a frame of 8-bit or 16-bit samples as a one-component lossless JPEG in the caller's
 * buffer. EncodeLosslessJpeg checks the arguments and picks the sample type; Encode then walks the
 * same difference rows twice, first to count the categories the Huffman code is built from, then
 * to write each difference with that code. Precision and predictor are settled before the first
 * pass and must not change before the second, or a difference could land in a category that has no
 * code. A result of 0 bytes means refused arguments or too small a buffer.
 */
#include "pixmorph/LosslessJpeg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "pixmorph/detail/LosslessHuffman.h"
#include "pixmorph/detail/LosslessPrediction.h"
#include "pixmorph/detail/ScanBits.h"
#include "platform/ByteWriter.h"

namespace pixmorph {

namespace {

using detail::HuffmanCodes;
using detail::kCategories;

// Width, height and restart interval are all 16-bit fields in the stream, so this limit is used
// for the interval too.
constexpr std::uint32_t kMaxSide = 65535;
constexpr std::uint32_t kMinPrecision = 2;
constexpr std::uint32_t kMaxPrecision = 16;
// SOI, SOF3, DHT with all 17 categories, DRI and SOS; EOI.
constexpr std::size_t kHeadBytes = 2 + 13 + (2 + 19 + kCategories) + 6 + 10;
constexpr std::size_t kTailBytes = 2;
// A sample takes at most 16 code and 15 extra bits: 4 bytes, each of which may be stuffed.
constexpr std::size_t kWorstSampleBytes = 8;
// Per interval: the stuffed padding byte and the marker.
constexpr std::size_t kWorstRestartBytes = 4;

// Differences of one row from its predictions; the first sample's prediction is given.
template <int Predictor, typename Sample>
struct DifferenceRow {
    static void Run(const Sample* row, const Sample* above, std::uint32_t width,
                    std::int32_t firstPrediction, std::int16_t* out) {
        // Differences are kept modulo 65536: 65535 - 0 becomes -1, and a decoder adding -1 to 0
        // modulo 65536 gets 65535 back. The cast therefore loses nothing, even for 16-bit samples.
        out[0] = static_cast<std::int16_t>(row[0] - firstPrediction);
        for (std::uint32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::int16_t>(
                row[x] - detail::Predict<Predictor>(row[x - 1], above[x], above[x - 1]));
        }
    }
};

// The category is the bit length of the magnitude: 0 gives 0, -5 gives 3, and -32768 alone gives
// 16.
int Category(std::int16_t difference) {
    return std::bit_width(static_cast<std::uint32_t>(std::abs(std::int32_t{difference})));
}

// The code word with room for the extra bits, and the bits of both, per category.
struct SampleCodes {
    std::array<std::uint32_t, kCategories> word{};
    std::array<std::uint8_t, kCategories> bits{};
    std::array<std::uint32_t, kCategories> extraMask{};

    explicit SampleCodes(const HuffmanCodes& codes) {
        for (int category = 0; category < kCategories; ++category) {
            // Category 16 holds the single value -32768, so the code word says everything and no
            // extra bits follow.
            const int extraBits = category == 16 ? 0 : category;
            word[category] = std::uint32_t{codes.code[category]} << extraBits;
            bits[category] = static_cast<std::uint8_t>(codes.length[category] + extraBits);
            extraMask[category] = (1u << extraBits) - 1;
        }
    }

    void Put(std::int16_t difference, detail::ScanBitWriter& writer) const {
        const int category = Category(difference);
        // Negative differences are sent as difference - 1 in the category's bits.
        const std::int32_t extra = difference + (difference >> 15);
        // For -5 the category is 3 and extra is -6, whose low three bits are 010; +5 sends 101.
        // Without the mask, the sign bits of a negative value would overwrite the code word above
        // them.
        writer.Put(word[category] | (static_cast<std::uint32_t>(extra) & extraMask[category]),
                   bits[category]);
    }
};

// Walks the frame row by row, handing each row's differences to `use`, with the first-row
// rule at the frame's start and at every restart interval.
template <typename Sample, typename Use>
void ForEachDifferenceRow(const Sample* samples, const LosslessJpegFrame& frame,
                          const LosslessJpegOptions& options, std::vector<std::int16_t>& scratch,
                          Use&& use) {
    const auto& rows = detail::PredictorTable<DifferenceRow, Sample>::kRows;
    const std::uint32_t width = frame.width;
    const std::int32_t first = detail::FirstPrediction(frame.precision);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const Sample* row = samples + std::size_t{y} * width;
        const bool startsInterval =
            y == 0 || (options.restartRows != 0 && y % options.restartRows == 0);
        if (startsInterval) {
            // An interval must decode without the row before it, so its first row uses predictor
            // 1, the left neighbour. The row stands in for the one above because DifferenceRow
            // reads `above` for every predictor, and row 0 has nothing above it.
            rows[1](row, row, width, first, scratch.data());
        } else {
            const Sample* above = row - width;
            // Other rows have no left neighbour at x = 0 and predict that sample from the one
            // above it.
            rows[options.predictor](row, above, width, above[0], scratch.data());
        }
        // The span views `scratch`, which the next row overwrites, so `use` must finish with it
        // before returning.
        use(y, startsInterval, std::span<const std::int16_t>(scratch.data(), width));
    }
}

void WriteHead(platform::ByteWriter& out, const LosslessJpegFrame& frame,
               const LosslessJpegOptions& options, const detail::HuffmanDefinition& definition) {
    out.U16BE(0xFFD8);
    out.U16BE(0xFFC3);
    // A segment length counts its own two bytes but not the marker: 2 + 6 for the frame fields + 3
    // for the one component.
    out.U16BE(11);
    out.U8(static_cast<std::uint8_t>(frame.precision));
    out.U16BE(static_cast<std::uint16_t>(frame.height));
    out.U16BE(static_cast<std::uint16_t>(frame.width));
    out.U8(1);     // components
    out.U8(1);     // component id
    out.U8(0x11);  // sampling 1 x 1
    out.U8(0);     // quantisation table

    out.U16BE(0xFFC4);
    // 2 length bytes, 1 for class and id and 16 code-length counts make 19; entry 0 of `counts` is
    // not sent.
    out.U16BE(static_cast<std::uint16_t>(19 + definition.symbols.size()));
    out.U8(0x00);  // class 0, id 0
    out.Bytes(std::span(definition.counts).subspan(1));
    out.Bytes(definition.symbols);

    if (options.restartRows != 0) {
        out.U16BE(0xFFDD);
        out.U16BE(4);
        // The interval is counted in samples. EncodeLosslessJpeg has refused products above 65535,
        // so the cast does not cut it.
        out.U16BE(static_cast<std::uint16_t>(options.restartRows * frame.width));
    }

    out.U16BE(0xFFDA);
    out.U16BE(8);
    out.U8(1);     // components
    out.U8(1);     // component id
    out.U8(0x00);  // tables
    out.U8(static_cast<std::uint8_t>(options.predictor));
    out.U8(0);  // end of selection: unused
    out.U8(0);  // successive approximation and point transform
}

// The OR of all samples has the same bit length as the largest one, so no comparison is needed: 5
// | 8 is 13, 4 bits just like 8.
template <typename Sample>
std::uint32_t WidestSampleBits(const Sample* samples, std::uint64_t count) {
    Sample bits = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        bits = static_cast<Sample>(bits | samples[i]);
    return static_cast<std::uint32_t>(std::bit_width(bits));
}

// Bits of differences with these category counts: each category's extra bits, and the
// entropy of the categories that their code approaches.
double CodedBits(const std::array<std::uint64_t, kCategories>& counts) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts)
        total += count;
    double bits = 0;
    for (int category = 0; category < kCategories; ++category) {
        const auto count = static_cast<double>(counts[static_cast<std::size_t>(category)]);
        // An unused category costs nothing, and log2(0) would turn the sum into NaN.
        if (count == 0) continue;
        // With 4 differences in category 0 and 4 in category 2, each code costs about 1 bit: 4 *
        // (0 + 1) + 4 * (2 + 1) = 16 bits.
        bits += count * ((category == 16 ? 0 : category) - std::log2(count / double(total)));
    }
    return bits;
}

// The predictor whose differences over every kRowStep-th row would take the fewest bits.
template <typename Sample>
int ChoosePredictor(const Sample* samples, const LosslessJpegFrame& frame,
                    std::vector<std::int16_t>& scratch) {
    constexpr std::uint32_t kRowStep = 16;
    const auto& rows = detail::PredictorTable<DifferenceRow, Sample>::kRows;
    int chosen = 1;
    double least = std::numeric_limits<double>::infinity();
    for (int predictor = 1; predictor <= detail::kPredictors; ++predictor) {
        std::array<std::uint64_t, kCategories> counts{};
        // Sampling takes rows 1, 17, 33 and so on, starting at 1 because a row above is needed. A
        // frame of one row gives no counts, every predictor scores 0, and predictor 1 stays
        // chosen.
        for (std::uint32_t y = 1; y < frame.height; y += kRowStep) {
            const Sample* row = samples + std::size_t{y} * frame.width;
            const Sample* above = row - frame.width;
            rows[predictor](row, above, frame.width, above[0], scratch.data());
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                ++counts[static_cast<std::size_t>(Category(scratch[x]))];
            }
        }
        // The strict comparison leaves a tie with the lower predictor number.
        if (const double bits = CodedBits(counts); bits < least) {
            least = bits;
            chosen = predictor;
        }
    }
    return chosen;
}

template <typename Sample>
std::size_t Encode(const Sample* samples, LosslessJpegFrame frame, LosslessJpegOptions options,
                   std::span<std::uint8_t> out) {
    // Samples wider than the stated precision raise it: a 4095 in a 10-bit frame makes it 12. This
    // comes before any differencing because the first prediction of each interval depends on the
    // precision, and the header must carry the same value.
    frame.precision = std::max(
        frame.precision, WidestSampleBits(samples, std::uint64_t{frame.width} * frame.height));
    std::vector<std::int16_t> scratch(frame.width);
    if (options.predictor == 0) options.predictor = ChoosePredictor(samples, frame, scratch);

    // Pass 1: the categories' counts.
    std::array<std::uint64_t, kCategories> counts{};
    ForEachDifferenceRow(samples, frame, options, scratch,
                         [&](std::uint32_t, bool, std::span<const std::int16_t> differences) {
                             for (const std::int16_t difference : differences) {
                                 ++counts[static_cast<std::size_t>(Category(difference))];
                             }
                         });

    // The code is fitted to the exact counts of pass 1, so pass 2 must see the same frame and
    // options.
    const detail::HuffmanDefinition definition = detail::BuildHuffmanDefinition(counts);
    platform::ByteWriter head(out);
    WriteHead(head, frame, options, definition);
    // This check must precede the subspan below, whose offset has to lie within `out`.
    if (!head.Ok()) return 0;

    // Pass 2: the coded differences.
    const SampleCodes codes(detail::CanonicalCodes(definition));
    detail::ScanBitWriter writer(out.subspan(head.Position()));
    std::uint32_t interval = 0;
    ForEachDifferenceRow(
        samples, frame, options, scratch,
        [&](std::uint32_t y, bool startsInterval, std::span<const std::int16_t> differences) {
            // A marker goes between intervals, so none precedes row 0. It must start on a byte
            // boundary, and its number cycles through 0 to 7: the ninth marker is 0xD0 again.
            if (startsInterval && y != 0) {
                writer.FlushToByte();
                writer.PutRaw(0xFF);
                writer.PutRaw(static_cast<std::uint8_t>(0xD0 + interval++ % 8));
            }
            for (const std::int16_t difference : differences) {
                codes.Put(difference, writer);
            }
        });
    writer.FlushToByte();
    writer.PutRaw(0xFF);
    writer.PutRaw(0xD9);
    // Overflow is checked once at the end, since a stream cut anywhere is useless.
    if (writer.Overflowed()) return 0;
    // Measured from the start of `out`, so the head is included.
    return static_cast<std::size_t>(writer.Position() - out.data());
}

bool Codable(const LosslessJpegFrame& frame) {
    return frame.width >= 1 && frame.width <= kMaxSide && frame.height >= 1 &&
           frame.height <= kMaxSide && frame.precision >= kMinPrecision &&
           frame.precision <= kMaxPrecision;
}

}  // namespace

std::size_t LosslessJpegBound(const LosslessJpegFrame& frame) {
    if (!Codable(frame)) return 0;
    const std::uint64_t samples = std::uint64_t{frame.width} * frame.height;
    // The options are not known here, so a restart is allowed for at every row. A 100 x 50 frame
    // gives 69 + 40000 + 200 + 2 = 40271 bytes.
    return kHeadBytes + samples * kWorstSampleBytes + frame.height * kWorstRestartBytes +
           kTailBytes;
}

std::size_t EncodeLosslessJpeg(const std::uint8_t* samples, const LosslessJpegFrame& frame,
                               const LosslessJpegOptions& options, std::span<std::uint8_t> out) {
    // Predictor 0 asks for an automatic choice and restartRows 0 for no restarts. The 64-bit
    // product cannot wrap past the limit: at width 1000, 65 rows pass and 66 are refused.
    if (samples == nullptr || !Codable(frame) || options.predictor < 0 ||
        options.predictor > detail::kPredictors ||
        std::uint64_t{options.restartRows} * frame.width > kMaxSide) {
        return 0;
    }
    if (frame.BytesPerSample() == 1) return Encode(samples, frame, options, out);
    // Reading 16-bit samples through a misaligned pointer is undefined, so an odd address is
    // refused.
    if (reinterpret_cast<std::uintptr_t>(samples) % alignof(std::uint16_t) != 0) return 0;
    return Encode(reinterpret_cast<const std::uint16_t*>(samples), frame, options, out);
}

}  // namespace pixmorph
