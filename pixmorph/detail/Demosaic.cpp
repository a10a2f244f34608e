// Demosaicing, row by row, in row bands on the shared thread pool for large frames.
//
// Full-size interpolation reads a window of five input rows around each output row. Wide frames
// are worked on in vertical strips, each from top to bottom, so that the window stays in the
// first-level cache; a strip's window holds its own columns and the two beyond each side. Every
// row of the window is split into its even and its odd columns ("halves"), with the columns one
// and two beyond each frame edge mirrored in. In a half, the neighbours of a site that a 5 x 5
// kernel needs sit at fixed offsets, and every site of one half has the same colour within the row,
// so each kernel becomes a plain loop of adds over contiguous arrays that the compiler
// vectorises. Each output row is two such loops (the colour sites and the green sites of the
// row), then the two site kinds are interleaved into red, green and blue rows and packed.
//
// Kernel terms, at a site with value C: H1 and V1 the sums of the two horizontal and the two
// vertical neighbours at distance 1, H2 and V2 the same at distance 2, D1 the sum of the four
// diagonal neighbours. The gradient-corrected kernel (the bilinear estimate corrected by a
// weighted Laplacian of the site's own colour) gives, in sixteenths:
//   green at a red or blue site        8C + 4(H1 + V1) - 2(H2 + V2)
//   blue at red, red at blue           12C + 4 D1 - 3(H2 + V2)
//   at green, the colour of its row    10C + 8 H1 - 2 D1 - 2 H2 + V2
//   at green, the colour of its column 10C + 8 V1 - 2 D1 - 2 V2 + H2
// Each weight set sums to 16, so a flat area gives back its own value exactly.
//
// Precision: for the 8-bit targets 16-bit samples are first brought to 10 significant bits
// (more are reduced, fewer scaled up; 8-bit samples stay as they are), so that every sum above
// fits 16-bit lanes (28 x 1023 + 8 < 32768) and the vector loops handle twice the pixels per
// instruction; the two bits kept beyond the output's eight keep the result within one level of
// a full-precision one. The 48-bit target works on all 16 bits in 32-bit lanes.
//
// The row loop is compiled three times (AVX-512, AVX2 and the baseline instruction set) and the
// processor's own is picked when the program loads; its helpers are inlined into each copy.
#include "pixmorph/detail/Demosaic.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "pixmorph/detail/DemosaicPack.h"
#include "pixmorph/detail/StreamedStores.h"
#include "pixmorph/detail/Targets.h"
#include "pixmorph/detail/VectorClones.h"
#include "platform/ThreadPool.h"

// The loop's arrays never overlap (gcc otherwise gives up on the many alias checks; clang
// checks at run time and must not be forced, as sanitizer builds cannot vectorise).
#if defined(__GNUC__) && !defined(__clang__)
#define PIXMORPH_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define PIXMORPH_INDEPENDENT_ITERATIONS
#endif

namespace pixmorph::detail {

namespace {

constexpr BayerColour kR = BayerColour::Red;
constexpr BayerColour kG = BayerColour::Green;
constexpr BayerColour kB = BayerColour::Blue;

constexpr BayerColour kSites[4][2][2] = {
    {{kG, kB}, {kR, kG}},  // 0 GB-RG
    {{kG, kR}, {kB, kG}},  // 1 GR-BG
    {{kB, kG}, {kG, kR}},  // 2 BG-GR
    {{kR, kG}, {kG, kB}},  // 3 RG-GB
};

// Significant bits the narrow (8-bit target) path works with.
constexpr unsigned kNarrowBits = 10;

// Pairs of columns of a strip: a multiple of the packer's group of 32 pixels for which the
// window's five rows and the interpolated values fit well inside the first-level cache.
constexpr std::size_t kStripPairs = 1024;

// Brings a position up to two beyond either end of 0..size-1 (size >= 2) back by mirroring
// about the edge sample; mirroring keeps the parity, so a site keeps its colour.
std::int64_t Mirror(std::int64_t i, std::int64_t size) {
    while (i < 0 || i >= size)
        i = i < 0 ? -i : 2 * (size - 1) - i;
    return i;
}

template <class T>
std::unique_ptr<T[]> Allocate(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// A length of at least `count` values of T that is an odd number of 64-byte lines, for arrays
// laid one after another: then wide rows do not put them at the same offset within 4 KiB
// pages, where the processor stalls loads behind unrelated stores.
template <class T>
constexpr std::size_t Spread(std::size_t count) {
    const std::size_t lines = (count * sizeof(T) + 63) / 64;
    return (lines | 1) * 64 / sizeof(T);
}

template <DemosaicTarget>
struct Layout;
template <>
struct Layout<DemosaicTarget::BGR24> {
    using Sample = std::uint8_t;
    using Work = std::int16_t;
    static constexpr unsigned kStride = 3;
};
template <>
struct Layout<DemosaicTarget::BGRx> {
    using Sample = std::uint8_t;
    using Work = std::int16_t;
    static constexpr unsigned kStride = 4;
};
template <>
struct Layout<DemosaicTarget::BGR48> {
    using Sample = std::uint16_t;
    using Work = std::int32_t;
    static constexpr unsigned kStride = 3;
};

// The kernels, in sixteenths. W is the lane type: every result is known to fit it, so
// narrowing each one keeps the loops in W-wide lanes.
struct GradientCorrected {
    template <class W>
    static W GreenAtColour(W c, W h1, W v1, W h2, W v2) {
        return static_cast<W>(8 * c + 4 * (h1 + v1) - 2 * (h2 + v2));
    }
    template <class W>
    static W OppositeAtColour(W c, W d1, W h2, W v2) {
        return static_cast<W>(12 * c + 4 * d1 - 3 * (h2 + v2));
    }
    // `along1` the neighbours at distance 1 in the direction of the wanted colour, `along2`
    // the distance-2 pair in that direction, `across2` the distance-2 pair across it.
    template <class W>
    static W ColourAtGreen(W c, W along1, W d1, W along2, W across2) {
        return static_cast<W>(10 * c + 8 * along1 - 2 * d1 - 2 * along2 + across2);
    }
};

struct Bilinear {
    template <class W>
    static W GreenAtColour(W, W h1, W v1, W, W) {
        return static_cast<W>(4 * (h1 + v1));
    }
    template <class W>
    static W OppositeAtColour(W, W d1, W, W) {
        return static_cast<W>(4 * d1);
    }
    template <class W>
    static W ColourAtGreen(W, W along1, W, W, W) {
        return static_cast<W>(8 * along1);
    }
};

// Five consecutive rows of a vertical strip of the frame around an output row, mirrored at the
// top and bottom, each split into halves of working samples. The strip holds `pairs` pairs of
// columns from pair `firstPair` on: entry j of half p of a row holds column
// 2(firstPair + j - 1) + p, for j = 0 to pairs + 1; columns outside the frame are mirrored in.
template <class S, class W>
class RowWindow {
  public:
    // Room for strips of up to kStripPairs pairs. Working samples have `workingBits`
    // significant bits (the frame's shifted up or down).
    RowWindow(const RawFrame& frame, unsigned workingBits)
        : frame_(frame),
          maximum_(static_cast<S>((1u << frame.bits) - 1)),
          widen_(workingBits > frame.bits ? workingBits - frame.bits : 0),
          reduce_(frame.bits > workingBits ? frame.bits - workingBits : 0) {
        storage_ = Allocate<W>(kHalfLength * 2 * kRows);
    }

    bool Valid() const { return storage_ != nullptr; }

    // Starts on the strip of `pairs` pairs (at most the room) from pair `firstPair`.
    void SetStrip(std::size_t firstPair, std::size_t pairs) {
        firstPair_ = firstPair;
        pairs_ = pairs;
        std::fill(std::begin(loaded_), std::end(loaded_), -1);
    }

    // Makes rows y - 2 to y + 2 available.
    PIXMORPH_INLINE void MoveTo(std::int64_t y) {
        for (int d = 0; d < kRows; ++d) {
            const std::int64_t row = Mirror(y + d - 2, frame_.height);
            const int slot = static_cast<int>(row % kRows);
            if (loaded_[slot] != row) Load(slot, row);
            window_[d] = slot;
        }
    }

    // Half `parity` of row y + dy (dy from -2 to 2) as last moved to.
    const W* Half(int dy, unsigned parity) const {
        return storage_.get() +
               (static_cast<std::size_t>(window_[dy + 2]) * 2 + parity) * kHalfLength;
    }

  private:
    static constexpr int kRows = 5;
    // A fixed length, so that the loops reach both halves of a row, and the rows one after
    // another, from one pointer at fixed offsets: fewer registers than arrays.
    static constexpr std::size_t kHalfLength = Spread<W>(kStripPairs + 2);

    PIXMORPH_INLINE W Working(S value) const {
        if constexpr (sizeof(S) == 1) {
            return value;  // 8-bit samples are used as they are
        } else {
            return static_cast<W>((std::min(value, maximum_) << widen_) >> reduce_);
        }
    }

    PIXMORPH_INLINE void Load(int slot, std::int64_t row) {
        const auto width = static_cast<std::int64_t>(frame_.width);
        const S* __restrict in =
            reinterpret_cast<const S*>(frame_.pixels) + width * static_cast<std::size_t>(row);
        W* __restrict even = storage_.get() + static_cast<std::size_t>(slot) * 2 * kHalfLength;
        W* __restrict odd = even + kHalfLength;
        // Entry k holds columns x and x + 1 with x = start + 2k.
        const std::int64_t start = 2 * (static_cast<std::int64_t>(firstPair_) - 1);
        const auto entries = static_cast<std::int64_t>(pairs_ + 2);
        const auto mirrored = [&](std::int64_t k) {
            even[k] = Working(in[Mirror(start + 2 * k, width)]);
            odd[k] = Working(in[Mirror(start + 2 * k + 1, width)]);
        };
        // Entries whose two columns both lie inside the frame: from `inside` to `outside`.
        const std::int64_t inside = start < 0 ? 1 : 0;
        const std::int64_t outside = std::clamp<std::int64_t>((width - start) / 2, inside, entries);
        for (std::int64_t k = 0; k < inside; ++k)
            mirrored(k);
        const S* __restrict from = in + start;
        for (std::int64_t k = inside; k < outside; ++k) {
            even[k] = Working(from[2 * k]);
            odd[k] = Working(from[2 * k + 1]);
        }
        for (std::int64_t k = outside; k < entries; ++k)
            mirrored(k);
        loaded_[slot] = row;
    }

    const RawFrame& frame_;
    std::size_t firstPair_ = 0;
    std::size_t pairs_ = 0;
    S maximum_;
    unsigned widen_;
    unsigned reduce_;
    std::unique_ptr<W[]> storage_;
    std::int64_t loaded_[kRows] = {-1, -1, -1, -1, -1};
    int window_[kRows] = {};
};

// The neighbourhood of one kind of site in a row: for entry k, `centre[k]` is the site,
// `centre[k - 1]` and `centre[k + 1]` its neighbours at distance 2 in the row, `beside[k]` and
// `beside[k + 1]` those at distance 1; `up1`/`down1` and `up2`/`down2` the same half one and two
// rows away, `upBeside`/`downBeside` the other half one row away.
template <class W>
struct SiteRows {
    const W* centre;
    const W* beside;
    const W* up1;
    const W* down1;
    const W* up2;
    const W* down2;
    const W* upBeside;
    const W* downBeside;
};

template <class S, class W>
PIXMORPH_INLINE SiteRows<W> SitesOfParity(const RowWindow<S, W>& window, unsigned parity) {
    const unsigned other = 1 - parity;
    // The other half's entry k + parity is column 2k + parity - 1.
    return {window.Half(0, parity) + 1,      window.Half(0, other) + parity,
            window.Half(-1, parity) + 1,     window.Half(1, parity) + 1,
            window.Half(-2, parity) + 1,     window.Half(2, parity) + 1,
            window.Half(-1, other) + parity, window.Half(1, other) + parity};
}

// Interpolated values of one kind of site, at the target's scale but not yet clamped to its
// range: its own, and the two colours it lacks (colour sites: green, then the opposite colour;
// green sites: the colour of its row, then the colour of its column).
template <class W>
struct SiteValues {
    W* own;
    W* first;
    W* second;
};

// The kernel terms of one site.
template <class W>
struct SiteTerms {
    W c, h1, v1, h2, v2, d1;
};

template <class W>
PIXMORPH_INLINE SiteTerms<W> TermsAt(const SiteRows<W>& n, std::size_t k) {
    const auto sum = [](W a, W b) { return static_cast<W>(a + b); };
    // d1 is summed by columns, so that a column's vertical pair is shared with the other kind
    // of site's v1.
    return {n.centre[k],
            sum(n.beside[k], n.beside[k + 1]),
            sum(n.up1[k], n.down1[k]),
            sum(n.centre[k - 1], n.centre[k + 1]),
            sum(n.up2[k], n.down2[k]),
            sum(sum(n.upBeside[k], n.downBeside[k]), sum(n.upBeside[k + 1], n.downBeside[k + 1]))};
}

// kDown: right shift from working samples to the target's scale.
template <class Kernel, bool kGreenSites, unsigned kDown, class W>
PIXMORPH_INLINE void InterpolateSite(const SiteTerms<W>& t, std::size_t k,
                                     const SiteValues<W>& out) {
    const auto finish = [](W sixteenths) {
        const W rounded = static_cast<W>(sixteenths + 8);
        return static_cast<W>(rounded >> (4 + kDown));
    };
    // Unshifted, a site's own value is read from the window itself.
    if constexpr (kDown != 0) out.own[k] = static_cast<W>(t.c >> kDown);
    if constexpr (kGreenSites) {
        out.first[k] = finish(Kernel::ColourAtGreen(t.c, t.h1, t.d1, t.h2, t.v2));
        out.second[k] = finish(Kernel::ColourAtGreen(t.c, t.v1, t.d1, t.v2, t.h2));
    } else {
        out.first[k] = finish(Kernel::GreenAtColour(t.c, t.h1, t.v1, t.h2, t.v2));
        out.second[k] = finish(Kernel::OppositeAtColour(t.c, t.d1, t.h2, t.v2));
    }
}

// Both kinds of site of a row in one loop: the colour sites' neighbours in the row and in the
// rows one away are the green sites' own and neighbours, so with the parity known at compile
// time the two share their loads and vertical sums.
template <class Kernel, unsigned kColourParity, unsigned kDown, class S, class W>
PIXMORPH_INLINE void InterpolateRow(const RowWindow<S, W>& window, std::size_t count,
                                    const SiteValues<W>& colourOut, const SiteValues<W>& greenOut) {
    const SiteRows<W> colour = SitesOfParity(window, kColourParity);
    const SiteRows<W> green = SitesOfParity(window, 1 - kColourParity);
    PIXMORPH_INDEPENDENT_ITERATIONS
    for (std::size_t k = 0; k < count; ++k) {
        const SiteTerms<W> colourTerms = TermsAt(colour, k);
        const SiteTerms<W> greenTerms = TermsAt(green, k);
        InterpolateSite<Kernel, false, kDown>(colourTerms, k, colourOut);
        InterpolateSite<Kernel, true, kDown>(greenTerms, k, greenOut);
    }
}

// The red, green and blue of one kind of site: `own` its own values, `values` the others.
template <class W>
SiteChannels<W> ChannelsOf(const W* own, const SiteValues<W>& values, bool greenSites,
                           bool redRow) {
    if (greenSites) {
        return {redRow ? values.second : values.first, own, redRow ? values.first : values.second};
    }
    return {redRow ? values.second : own, values.first, redRow ? own : values.second};
}

// One full row of target samples from the values of its even and its odd sites, clamped to
// 0..top.
template <class W, class T>
PIXMORPH_INLINE void Interleave(const W* __restrict even, const W* __restrict odd,
                                std::size_t pairs, W top, T* __restrict row) {
    for (std::size_t k = 0; k < pairs; ++k) {
        row[2 * k] = static_cast<T>(std::clamp(even[k], W{0}, top));
        row[2 * k + 1] = static_cast<T>(std::clamp(odd[k], W{0}, top));
    }
}

template <unsigned kStride, class T>
PIXMORPH_INLINE void Pack(const T* __restrict blue, const T* __restrict green,
                          const T* __restrict red, std::size_t width, T* __restrict out) {
    for (std::size_t x = 0; x < width; ++x) {
        out[kStride * x] = blue[x];
        out[kStride * x + 1] = green[x];
        out[kStride * x + 2] = red[x];
        if constexpr (kStride == 4) out[kStride * x + 3] = kOpaque<T>;
    }
}

// Output rows [first, end) of `rows` of the frame.
template <class Kernel, class S, DemosaicTarget kTarget>
PIXMORPH_VECTOR_CLONES bool Interpolate(const RawFrame& frame, std::uint8_t* outPixels,
                                        const OutputRows& rows, std::size_t first,
                                        std::size_t end) {
    using L = Layout<kTarget>;
    using W = typename L::Work;
    using T = typename L::Sample;
    constexpr bool kNarrow = std::is_same_v<W, std::int16_t>;
    // 8-bit samples are worked on as they are; 16-bit ones at kNarrowBits for the 8-bit targets.
    const unsigned workingBits = !kNarrow ? frame.bits : sizeof(S) == 1 ? 8 : kNarrowBits;
    constexpr unsigned kDown = kNarrow && sizeof(S) == 2 ? kNarrowBits - 8 : 0;
    // The band is worked on in vertical strips of kStripPairs pairs of columns, top to bottom
    // in each, so that the five rows of the window and the interpolated values stay in the
    // first-level cache whatever the frame's width.
    const std::size_t pairs = (std::size_t{frame.width} + 1) / 2;
    const std::size_t stripPairs = std::min(pairs, kStripPairs);
    RowWindow<S, W> window(frame, workingBits);
    // A fixed length, as for the window's halves.
    constexpr std::size_t siteLength = Spread<W>(kStripPairs);
    const std::size_t rowLength = Spread<T>(2 * stripPairs);
    auto values = Allocate<W>(siteLength * 6);
    auto channels = Allocate<T>(rowLength * 3);
    if (!window.Valid() || values == nullptr || channels == nullptr) return false;
    const auto site = [&](std::size_t i) { return values.get() + siteLength * i; };
    const SiteValues<W> colourSites{site(0), site(1), site(2)};
    const SiteValues<W> greenSites{site(3), site(4), site(5)};
    T* const red = channels.get();
    T* const green = channels.get() + rowLength;
    T* const blue = channels.get() + 2 * rowLength;
    const auto top = static_cast<W>((1u << (workingBits - kDown)) - 1);
    const bool shuffle = kNarrow && CanPackSitesAvx2();
    const bool stream =
        std::uint64_t{frame.width} * rows.Count() * L::kStride >= kStreamedOutputBytes;
    const std::size_t width = frame.width;
    const std::size_t pitch = width * L::kStride;
    for (std::size_t firstPair = 0; firstPair < pairs; firstPair += stripPairs) {
        const std::size_t count = std::min(stripPairs, pairs - firstPair);
        const std::size_t stripWidth = std::min(2 * count, width - 2 * firstPair);
        window.SetStrip(firstPair, count);
        T* const stripOut = reinterpret_cast<T*>(outPixels) + 2 * firstPair * L::kStride;
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t y = rows[i];
            T* const out = stripOut + pitch * y;
            window.MoveTo(y);
            const unsigned rowParity = y & 1;
            const unsigned colourParity = BayerSite(frame.pattern, rowParity, 0) == kG ? 1 : 0;
            const unsigned greenParity = 1 - colourParity;
            const bool redRow = BayerSite(frame.pattern, rowParity, colourParity) == kR;
            if (colourParity == 0) {
                InterpolateRow<Kernel, 0, kDown>(window, count, colourSites, greenSites);
            } else {
                InterpolateRow<Kernel, 1, kDown>(window, count, colourSites, greenSites);
            }
            const W* colourOwn = kDown == 0 ? window.Half(0, colourParity) + 1 : colourSites.own;
            const W* greenOwn = kDown == 0 ? window.Half(0, greenParity) + 1 : greenSites.own;
            const SiteChannels<W> colour = ChannelsOf(colourOwn, colourSites, false, redRow);
            const SiteChannels<W> greenSite = ChannelsOf(greenOwn, greenSites, true, redRow);
            const SiteChannels<W>& even = colourParity == 0 ? colour : greenSite;
            const SiteChannels<W>& odd = colourParity == 0 ? greenSite : colour;
            std::size_t done = 0;
            if constexpr (kNarrow) {
                if (shuffle) done = PackSitesAvx2(even, odd, stripWidth, L::kStride, stream, out);
            }
            if (done == stripWidth) continue;
            const std::size_t from = done / 2;  // `done` is even
            Interleave(even.red + from, odd.red + from, count - from, top, red);
            Interleave(even.green + from, odd.green + from, count - from, top, green);
            Interleave(even.blue + from, odd.blue + from, count - from, top, blue);
            Pack<L::kStride>(blue, green, red, stripWidth - done, out + done * L::kStride);
        }
    }
    if (shuffle && stream) StreamedStoresDone();
    return true;
}

// Output rows [first, end) of `rows` of the reduced frame.
template <class S, DemosaicTarget kTarget>
bool Bin(const RawFrame& frame, unsigned factor, std::uint8_t* outPixels, const OutputRows& rows,
         std::size_t first, std::size_t end) {
    using L = Layout<kTarget>;
    using T = typename L::Sample;
    const std::size_t outWidth = frame.width / factor;
    auto sums = Allocate<std::uint32_t>(outWidth * 3);
    if (sums == nullptr) return false;
    const unsigned shift = factor == 2 ? 1 : factor == 4 ? 2 : 3;
    // Samples of each colour in a block, in B, G, R order.
    const std::uint32_t counts[3] = {factor * factor / 4, factor * factor / 2, factor * factor / 4};
    const std::uint32_t maximum = (1u << frame.bits) - 1;
    const unsigned up = sizeof(T) == 1 && frame.bits < 8 ? 8 - frame.bits : 0;
    const unsigned down = sizeof(T) == 1 && frame.bits > 8 ? frame.bits - 8 : 0;
    const S* in = reinterpret_cast<const S*>(frame.pixels);
    for (std::size_t i = first; i < end; ++i) {
        const std::uint32_t oy = rows[i];
        T* const out = reinterpret_cast<T*>(outPixels) + outWidth * L::kStride * oy;
        std::fill_n(sums.get(), outWidth * 3, 0u);
        for (std::uint32_t y = oy * factor; y < (oy + 1) * factor; ++y) {
            const S* row = in + static_cast<std::size_t>(frame.width) * y;
            std::size_t channel[2];
            for (unsigned p = 0; p < 2; ++p) {
                const BayerColour site = BayerSite(frame.pattern, y & 1, p);
                channel[p] = site == kB ? 0 : site == kG ? 1 : 2;
            }
            for (std::size_t x = 0; x < outWidth * factor; ++x) {
                sums[3 * (x >> shift) + channel[x & 1]] += std::min<std::uint32_t>(row[x], maximum);
            }
        }
        for (std::size_t ox = 0; ox < outWidth; ++ox) {
            T bgr[3];
            for (unsigned c = 0; c < 3; ++c) {
                const std::uint32_t mean = (sums[3 * ox + c] + counts[c] / 2) / counts[c];
                bgr[c] = static_cast<T>((mean << up) >> down);
            }
            PutBgr<L::kStride>(out, ox, bgr[0], bgr[1], bgr[2]);
        }
    }
    return true;
}

// Calls `run` with the sample type and the target as template arguments, over bands of the
// output `rows`, each made from `rowPixels` input pixels, on the shared pool.
template <class Run>
bool Dispatch(const RawFrame& frame, DemosaicTarget target, const OutputRows& rows,
              std::uint64_t rowPixels, Run run) {
    const auto withTarget = [&]<class S>() {
        const auto inBands = [&]<DemosaicTarget kTarget>() {
            return platform::ForEachRowBand(
                rows.Count(), rowPixels, [&](std::size_t first, std::size_t end) {
                    return run.template operator()<S, kTarget>(first, end);
                });
        };
        switch (target) {
            case DemosaicTarget::BGR24:
                return inBands.template operator()<DemosaicTarget::BGR24>();
            case DemosaicTarget::BGRx:
                return inBands.template operator()<DemosaicTarget::BGRx>();
            case DemosaicTarget::BGR48:
                return inBands.template operator()<DemosaicTarget::BGR48>();
        }
        return false;
    };
    return frame.sampleBytes == 1 ? withTarget.template operator()<std::uint8_t>()
                                  : withTarget.template operator()<std::uint16_t>();
}

}  // namespace

BayerColour BayerSite(int pattern, unsigned rowParity, unsigned columnParity) {
    return kSites[pattern][rowParity & 1][columnParity & 1];
}

bool Demosaic(const RawFrame& frame, DemosaicKernel kernel, DemosaicTarget target,
              std::uint8_t* out, std::span<const std::uint32_t> rows) {
    const OutputRows written(rows, frame.height);
    return Dispatch(frame, target, written, frame.width,
                    [&]<class S, DemosaicTarget kTarget>(std::size_t first, std::size_t end) {
                        return kernel == DemosaicKernel::Bilinear
                                   ? Interpolate<Bilinear, S, kTarget>(frame, out, written, first,
                                                                       end)
                                   : Interpolate<GradientCorrected, S, kTarget>(frame, out, written,
                                                                                first, end);
                    });
}

bool DemosaicBinned(const RawFrame& frame, unsigned factor, DemosaicTarget target,
                    std::uint8_t* out, std::span<const std::uint32_t> rows) {
    const OutputRows written(rows, frame.height / factor);
    return Dispatch(frame, target, written, frame.width * factor,
                    [&]<class S, DemosaicTarget kTarget>(std::size_t first, std::size_t end) {
                        return Bin<S, kTarget>(frame, factor, out, written, first, end);
                    });
}

}  // namespace pixmorph::detail
