// The stage bodies that the OpenCL and CUDA kernels run (gpu/common/JpegDeviceStages.h),
// compiled for the host and run work-item by work-item in the chains of the GPU pipelines: the
// entropy-coded segment they give must be the host reference's, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gpu/common/JpegDeviceStages.h"
#include "gpu/common/JpegFrameGeometry.h"
#include "gpu/reference/PrefixScan.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/testing/CaseNames.h"

namespace gpu {
namespace {

using testing_support::PrintTo;
namespace dev = jpeg_device;

constexpr std::int32_t kWidth = 144;  // whole 16-pixel pairs of blocks, not whole 32-pixel tiles
// 130 is not a multiple of 8, so the picture ends partway through a row of blocks.
constexpr std::int32_t kHeight = 130;
constexpr std::int32_t kQuality = 85;

// A picture of smooth gradients with fine detail, in the kind's packed rows.
std::vector<std::uint8_t> Picture(InputKind kind) {
    // The seed is fixed and the standard defines this generator's output, so each run builds the
    // same picture.
    std::mt19937 random(7);
    const int perPixel = BytesPerPixel(kind);
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * perPixel);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const double x = double(i / perPixel % kWidth), y = double(i / perPixel / kWidth);
        const double smooth =
            128 + 90 * std::sin(0.05 * x + 0.9 * double(i % perPixel)) * std::cos(0.04 * y) +
            20 * std::sin(0.6 * (x + 2 * y));
        // The sum stays between 18 and 246 (128 give or take 110, plus 0 to 8), so the clamp
        // flattens no detail.
        bytes[i] = static_cast<std::uint8_t>(std::clamp(smooth + double(random() % 9), 0.0, 255.0));
    }
    return bytes;
}

// The buffers of one frame on the host, and the stage bodies run over their work-items in the
// order of the pipelines' launches.
class HostChain {
  public:
    // Copies the picture into zeroed buffers and converts it, so that Segment starts from filled
    // planes. channelSize_ is the largest of three sizes because one stride between channels
    // serves the pixels as well as both coefficient layouts.
    HostChain(InputKind kind, BayerPattern pattern, const ChannelLuts& luts,
              const ColourMatrix& matrix, std::span<const std::uint8_t> picture)
        : kind_(kind),
          f_(JpegFrameGeometryOf(kind, kWidth, kHeight)),
          channelSize_(static_cast<dev::uint>(
              std::max({8 * f_.LINE, 64 * f_.LINER, RoundUp(f_.W * f_.H32, 128)}))),
          image_(std::size_t(RoundUp(f_.W * f_.H32, 128)) * 3 + 4),
          plane_(3 * std::size_t(channelSize_)),
          coef_(3 * std::size_t(channelSize_)),
          words_(3 * std::size_t(channelSize_)),
          packed_(3 * std::size_t(channelSize_)),
          output_(3 * std::size_t(channelSize_)) {
        std::copy(picture.begin(), picture.end(), image_.begin());
        // The sizes are whole multiples of 256 because the chains scan counts rounded up to 256,
        // and Scan needs that many elements to exist.
        for (auto& bits : bits_)
            bits.assign(std::size_t(RoundUp(f_.NB32, 256)), 0);
        scanA_.assign(bits_[0].size(), 0);
        scanB_.assign(bits_[0].size(), 0);
        Convert(pattern, luts, matrix);
    }

    // Runs one chain and cuts its output to length. The offsets come from an exclusive scan, so
    // the last unit's offset plus its size is the whole length in bits: sizes 10, 7 and 12 give
    // offsets 0, 10 and 17, hence 29 bits and 4 bytes. Nothing clears output_ or overflow_ between
    // runs; the test takes one segment from each chain.
    std::vector<std::uint8_t> Segment(bool restart) {
        const std::int64_t units = restart ? RestartChain() : Chain();
        EXPECT_EQ(overflow_, 0);
        const std::int64_t bits = std::int64_t{offsets_[units - 1]} + sizes_[units - 1];
        std::vector<std::uint8_t> bytes(std::size_t((bits + 7) / 8));
        // A word holds its first byte lowest, so 0x44332211 gives 11, 22, 33, 44. The shifts make
        // this independent of the host's byte order.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(output_[i / 4] >> (8 * (i % 4)));
        return bytes;
    }

  private:
    // Work-items run one after another in rising order, so an effect that depends on their running
    // at once cannot show here.
    template <class Body>
    static void ForEach(std::int64_t items, Body body) {
        for (int i = 0; i < items; ++i)
            body(i);
    }
    float* Plane() { return plane_.data(); }
    dev::uint Capacity() const { return 3 * channelSize_; }
    // Writes only the first n elements of out. Both vectors must hold at least n, as span's first
    // requires.
    void Scan(std::vector<std::int32_t>& out, const std::vector<std::int32_t>& in, std::int64_t n) {
        RunPrefixSumOnHost(std::span(out).first(std::size_t(n)),
                           std::span(in).first(std::size_t(n)));
    }
    static dev::HuffmanTables Tables(const HuffmanCodeTable& dc, const HuffmanCodeTable& ac) {
        return {dc.codes.data(), dc.sizes.data(), ac.codes.data(), ac.sizes.data()};
    }
    dev::HuffmanTables Luma() const {
        return Tables(HuffmanTables::Standard().lumaDc, HuffmanTables::Standard().lumaAc);
    }
    dev::HuffmanTables Chroma() const {
        return Tables(HuffmanTables::Standard().chromaDc, HuffmanTables::Standard().chromaAc);
    }

    // Fills plane_ from image_ with the stage body that fits the kind, the channels lying
    // channelSize_ elements apart. Mono falls to the default and leaves plane_ zero, since
    // Transform reads its bytes straight from image_.
    void Convert(BayerPattern pattern, const ChannelLuts& luts, const ColourMatrix& matrix) {
        const float invkw = 1.0f / float(f_.W);
        const std::uint8_t* src = image_.data();
        switch (kind_) {
            case InputKind::Bgr:
            case InputKind::Rgb:
            case InputKind::Uvy444: {
                const int order = kind_ == InputKind::Bgr   ? ORDER_BGR
                                  : kind_ == InputKind::Rgb ? ORDER_RGB
                                                            : ORDER_UVY;
                ForEach(RoundUp(f_.W * kHeight, 128), [&](int p) {
                    dev::ConvertPacked(order, p, int(f_.W), invkw, src, luts.red.data(),
                                       luts.green.data(), luts.blue.data(), Plane(), channelSize_,
                                       int(f_.W));
                });
                break;
            }
            case InputKind::Yuv422:
            case InputKind::Uvy422:
                // Each work-item converts two pixels, hence half the count.
                ForEach(f_.W * kHeight / 2, [&](int q) {
                    dev::ConvertPair(kind_ == InputKind::Uvy422, q, int(f_.W), invkw, src, Plane(),
                                     channelSize_, int(f_.W));
                });
                break;
            case InputKind::Bayer:
                ForEach(f_.W * kHeight, [&](int p) {
                    dev::Demosaic(int(pattern), int(p % f_.W), int(p / f_.W), int(f_.W / 4),
                                  kHeight, src, luts.red.data(), luts.green.data(),
                                  luts.blue.data(), matrix.data(), Plane(), channelSize_,
                                  int(f_.W));
                });
                break;
            default:
                break;
        }
    }

    // The restart flag picks the layout of the coefficients and must match the coder that reads
    // them: Chain passes f_.LINE to CodeLineBlock, RestartChain passes f_.LINER to CodeInterval.
    void Transform(int channels, bool restart) {
        const QuantTables tables = QuantTables::ForQuality(kQuality);
        for (int c = 0; c < channels; ++c) {
            const std::size_t channel = std::size_t(c) * channelSize_;
            const float* quant =
                c == 0 ? tables.lumaQuantRecip.data() : tables.chromaQuantRecip.data();
            // The stage body takes two possible sources, of which exactly one is non-null: the
            // picture bytes for mono, otherwise this channel's plane.
            const bool mono = kind_ == InputKind::Mono;
            ForEach(f_.W8 / 8 * (f_.H32 / 8), [&](int block) {
                dev::TransformBlock(
                    int(block % (f_.W8 / 8)), int(block / (f_.W8 / 8)),
                    mono ? nullptr : Plane() + channel, mono ? image_.data() : nullptr, int(f_.W),
                    int(f_.H), coef_.data() + channel, quant, restart ? STORE_STRIPES : STORE_LINE,
                    int(f_.W8 / 8), int(restart ? f_.LINER : f_.LINE));
            });
        }
    }

    // Blocks, MCU totals, packing and assembly; the number of MCUs.
    std::int64_t Chain() {
        const bool is422 = IsYuv422(kind_);
        const int channels = kind_ == InputKind::Mono ? 1 : is422 ? 2 : 3;
        Transform(channels, false);
        dev::uint* words = words_.data();
        for (int c = 0; c < channels; ++c) {
            ForEach(RoundUp(f_.NB32, 32), [&](int b) {
                dev::CodeLineBlock(b, is422 && c == 1 ? 2 : 1, int(f_.LINE),
                                   int(RoundUp(f_.NB, 32)), int(f_.NB), c == 0 ? Luma() : Chroma(),
                                   coef_.data(), words, bits_[c].data(), channelSize_, c);
            });
        }
        const std::int64_t blocks = RoundUp(f_.NB, 32);
        const int mcus = int(is422 ? f_.NB / 2 : blocks);
        // This is a copy because PackMcu still gets the per-block counts of bits_[0] through
        // source after totals has been turned into MCU counts. For mono a block is an MCU, so the
        // copy serves unchanged.
        std::vector<std::int32_t> totals = bits_[0];
        if (kind_ != InputKind::Mono) {
            ForEach(is422 ? f_.NB / 2 : f_.NB, [&](int m) {
                if (is422) {
                    dev::TotalSample422(m, bits_[0].data(), bits_[1].data(), totals.data());
                } else {
                    dev::TotalSample444(m, bits_[0].data(), bits_[1].data(), bits_[2].data(),
                                        totals.data());
                }
            });
        }
        // Gives PackMcu the offset of each MCU's bits. The second scan overwrites scanB_, so
        // packing must be finished for all MCUs before it.
        Scan(scanB_, totals, RoundUp(RoundUp(mcus, 32), 256));
        const int layout = kind_ == InputKind::Mono ? LAYOUT_MONO : is422 ? LAYOUT_422 : LAYOUT_444;
        const dev::McuSource source = {layout,         words,           channelSize_,
                                       int(blocks),    bits_[0].data(), bits_[1].data(),
                                       bits_[2].data()};
        dev::uint* packed = packed_.data();
        ForEach(f_.NB, [&](int m) {
            dev::PackMcu(m, &source, mcus, scanB_.data(), packed, mcus, scanA_.data(), Capacity(),
                         &overflow_);
        });
        // Packing leaves its own sizes in scanA_, so the offsets are worked out again from those
        // before assembly; the earlier ones belong to the unpacked words.
        Scan(scanB_, scanA_, RoundUp(mcus, 32));
        ForEach(f_.NB, [&](int u) {
            dev::AssembleUnit(u, mcus, packed, output_.data(), scanA_.data(), scanB_.data(),
                              Capacity(), &overflow_);
        });
        offsets_ = scanB_;
        sizes_ = scanA_;
        // mcus is rounded up for mono and 4:4:4, so this count is returned instead and Segment
        // ends at the last real MCU.
        return f_.NMCU;
    }

    // Restart intervals and assembly; the number of intervals.
    std::int64_t RestartChain() {
        const bool is422 = IsYuv422(kind_);
        Transform(kind_ == InputKind::Mono ? 1 : is422 ? 2 : 3, true);
        const int layout = kind_ == InputKind::Mono ? LAYOUT_MONO : is422 ? LAYOUT_422 : LAYOUT_444;
        dev::uint* words = words_.data();
        ForEach(RoundUp(f_.NI, 32), [&](int k) {
            dev::CodeInterval(k, layout, int(f_.LINER), int(f_.NB), int(f_.NI), Luma(), Chroma(),
                              coef_.data(), words, bits_[0].data(), channelSize_, int(f_.NI),
                              Capacity(), &overflow_);
        });
        // One scan is enough here, because the intervals are assembled straight from words_ with
        // no packing step to change their sizes.
        Scan(scanA_, bits_[0], RoundUp(f_.NI, 256));
        ForEach(f_.NI, [&](int u) {
            dev::AssembleUnit(u, int(f_.NI), words, output_.data(), bits_[0].data(), scanA_.data(),
                              Capacity(), &overflow_);
        });
        // The buffers' roles differ from Chain, where scanB_ holds the offsets and scanA_ the
        // sizes; these copies give Segment one place to look.
        offsets_ = scanA_;
        sizes_ = bits_[0];
        return f_.NI;
    }

    InputKind kind_;
    JpegFrameGeometry f_;
    // Declared ahead of the buffers because members are initialised in declaration order and the
    // buffer sizes are computed from it.
    dev::uint channelSize_;
    std::vector<std::uint8_t> image_;
    // The kernels share buffers between stages; here each kind of content has its own.
    std::vector<float> plane_;
    std::vector<std::int32_t> coef_;
    std::vector<dev::uint> words_, packed_, output_;
    std::array<std::vector<std::int32_t>, 3> bits_;
    std::vector<std::int32_t> scanA_, scanB_, offsets_, sizes_;
    // The coding, packing and assembly stages get its address, and Segment checks it once after
    // the chain has run.
    std::int32_t overflow_ = 0;
};

// The bytes between the end of the SOS segment and the EOI.
std::vector<std::uint8_t> CodedSegment(const std::vector<std::uint8_t>& stream) {
    // Starts after the two bytes of SOI. A segment's length counts its own two bytes but not the
    // marker, so the next segment is 2 + length further on: a DRI of length 4 takes 6 bytes. The
    // walk ends at SOS and so does not enter the coded data, which is not made of such segments.
    for (std::size_t i = 2; i + 3 < stream.size();) {
        const std::size_t length = std::size_t(stream[i + 2]) << 8 | stream[i + 3];
        if (stream[i + 1] == 0xDA) {
            return {stream.begin() + std::ptrdiff_t(i + 2 + length), stream.end() - 2};
        }
        i += 2 + length;
    }
    return {};
}

// Every case sets bayerCode, but it matters only where format and colour together make a Bayer
// kind.
struct StageCase {
    const char* name;
    std::int32_t format;
    bool colour;
    std::int32_t bayerCode;  // the caller's code
    bool restart;
};

class DeviceStagesTest : public testing::TestWithParam<StageCase> {};

// Encodes a picture with the reference, runs the same picture, tables, matrix and quality through
// HostChain, and compares the coded segments alone, so the stream header plays no part in the
// result.
TEST_P(DeviceStagesTest, GiveTheReferenceSegment) {
    const StageCase& c = GetParam();
    ReferenceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.formatCode = c.format;
    settings.colour = c.colour;
    settings.bayerCode = c.bayerCode;
    settings.restartMarkers = c.restart;
    // Tables and matrix that move every channel, so a swapped table or row shows.
    for (int i = 0; i < kLutEntries; ++i) {
        settings.luts.red[i] = std::min(255, i + 9);
        settings.luts.green[i] = i * 3 / 4;
        settings.luts.blue[i] = 255 - i;
    }
    settings.matrix = {0.9f, 0.1f, 0.0f, 4.0f, 0.05f, 0.8f, 0.1f, -3.0f, 0.0f, 0.2f, 0.7f, 10.0f};
    const auto reference = ReferenceEncoder::Create(settings);
    ASSERT_TRUE(reference.has_value());
    const std::vector<std::uint8_t> picture = Picture(reference->Kind());
    const std::vector<std::uint8_t> expected = CodedSegment(reference->Encode(picture, kQuality));
    // A refused encode and a stream without an SOS segment both arrive here as an empty vector.
    ASSERT_FALSE(expected.empty());

    HostChain chain(reference->Kind(), BayerPatternOf(c.bayerCode), settings.luts, settings.matrix,
                    picture);
    const std::vector<std::uint8_t> segment = chain.Segment(c.restart);
    // This check has to be fatal: the mismatch below walks expected over the length of segment and
    // would read past its end if it were shorter.
    ASSERT_EQ(segment.size(), expected.size());
    const auto [got, want] = std::mismatch(segment.begin(), segment.end(), expected.begin());
    EXPECT_EQ(got, segment.end()) << "first difference at " << got - segment.begin();
}

// Five cases run Chain and four run RestartChain; Rgb is among the latter although its name does
// not say so.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceStagesTest,
                         testing::Values(StageCase{"Mono", 100, false, 2, false},
                                         StageCase{"MonoRestart", 100, false, 2, true},
                                         StageCase{"Bgr", 200, false, 2, false},
                                         StageCase{"Rgb", 400, false, 2, true},
                                         StageCase{"BayerGbrg", 101, true, 0, false},
                                         StageCase{"BayerRggbRestart", 101, true, 3, true},
                                         StageCase{"Uvy444", 900, false, 2, false},
                                         StageCase{"Yuv422", 600, false, 2, false},
                                         StageCase{"Uvy422Restart", 700, false, 2, true}),
                         testing_support::CaseName());

}  // namespace
}  // namespace gpu
