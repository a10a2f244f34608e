/*
 * Codes a mono or Bayer frame losslessly into a block with its own header, and restores it. Encode
 * copies each colour plane into work_, runs Transform over it in place and has EncodeBand turn
 * each subband into Rice codes through a BitWriter; if a band fails, the samples are stored raw
 * instead. Decode checks the header, then goes back through DecodeBand, the inverse Transform and
 * StoreSample. Both sides must agree on plane order, band order, rounding and RiceState updates,
 * since the block records none of them. Initialize must succeed first, and work_ is shared, so one
 * object can't serve two calls at once.
 */
#include "pixmorph/IppWavletCompression.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace {

constexpr std::uint8_t kMagic0 = 'W';
constexpr std::uint8_t kMagic1 = 'V';
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kCodingStored = 0;
constexpr std::uint8_t kCodingWavelet = 1;
// At two bytes per sample, five levels give an escape width of 16 + 10 + 2 = 28 bits. That keeps
// every single Put, Get and shift by k within 32 bits, so raising this limit means checking those
// again.
constexpr std::uint32_t kMaxLevels = 5;
constexpr std::uint32_t kMaxUnary = 16;
// Halving the sum and count at this many values lets the mean follow local changes in a band. It
// is part of the block format: a different value makes the decoder choose other Rice parameters
// than the encoder did.
constexpr std::uint32_t kRescaleCount = 64;
// Frames up to this many bytes: the coefficient arithmetic and the block's u32 length hold.
constexpr std::uint64_t kMaxFrameBytes = 0x7FFF0000u;

// Sample (i, j) of a plane is the frame's pixel (x0 + i * step, y0 + j * step); width and height
// count the plane's own samples, not frame pixels.
struct Plane {
    std::uint32_t x0, y0, step, width, height;
};

// The planes of the frame: one for mono, the four colour planes of a Bayer mosaic.
std::vector<Plane> PlanesOf(std::uint32_t width, std::uint32_t height, bool bayer) {
    if (!bayer) return {{0, 0, 1, width, height}};
    std::vector<Plane> planes;
    for (std::uint32_t y0 = 0; y0 < 2; ++y0) {
        for (std::uint32_t x0 = 0; x0 < 2; ++x0) {
            // The rounding gives the odd row or column to the planes that start at 0. A 5 x 3
            // frame splits into 3 x 2, 2 x 2, 3 x 1 and 2 x 1, together 15 samples. A frame one
            // pixel wide or high leaves some planes empty, and Encode and Decode both skip those.
            planes.push_back({x0, y0, 2, (width - x0 + 1) / 2, (height - y0 + 1) / 2});
        }
    }
    return planes;
}

// Must match the count of lows in the lifting functions, or the bands would cut across the
// transformed data: 5 gives 3, 4 gives 2, and 1 stays 1.
std::uint32_t LowSize(std::uint32_t n) {
    return n >= 2 ? (n + 1) / 2 : n;
}

// One band: a rectangle of the transformed plane.
struct Band {
    // x1 and y1 lie just past the band, so a band with x0 == x1 or y0 == y1 is empty and adds no
    // bits to the stream.
    std::uint32_t x0, y0, x1, y1;
};

// Coarsest low band first, then per level from coarse to fine: low-high, high-low, high-high.
std::vector<Band> BandsOf(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    std::vector<std::uint32_t> w{width}, h{height};
    for (std::uint32_t l = 0; l < levels; ++l) {
        w.push_back(LowSize(w.back()));
        h.push_back(LowSize(h.back()));
    }
    // For a 5 x 4 plane and one level, w is {5, 3} and h is {4, 2}. The bands as x0, y0, x1, y1
    // are then {0, 0, 3, 2}, {3, 0, 5, 2}, {0, 2, 3, 4} and {3, 2, 5, 4}, which cover the plane
    // once without overlap.
    std::vector<Band> bands{{0, 0, w[levels], h[levels]}};
    for (std::uint32_t l = levels; l-- > 0;) {
        bands.push_back({w[l + 1], 0, w[l], h[l + 1]});
        bands.push_back({0, h[l + 1], w[l + 1], h[l]});
        bands.push_back({w[l + 1], h[l + 1], w[l], h[l]});
    }
    return bands;
}

// --- Reversible 5/3 lifting ------------------------------------------------------------------
//
// Coefficients are 32-bit and wrap (arithmetic on their unsigned forms): samples of a frame
// never come near the limit, and damaged coefficients in a block stay defined. The samples are
// clamped when they are stored.

std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The predict step's value of a high coefficient from its two low neighbours.
std::int32_t Predict(std::int32_t left, std::int32_t right) {
    // The shift rounds towards minus infinity, for negative sums too. Forward and inverse call
    // this same function on the same neighbours, so the rounding cancels exactly and the transform
    // stays lossless.
    return Add(left, right) >> 1;
}

// The update step's value of a low coefficient from its two high neighbours.
std::int32_t Update(std::int32_t left, std::int32_t right) {
    return Add(Add(left, right), 2) >> 2;
}

// One row of `n` values, low half first afterwards.
void Forward1D(std::int32_t* x, std::uint32_t n, std::vector<std::int32_t>& t) {
    // A single value has no neighbour to predict from, so it stays as it is; the inverse makes the
    // same exception.
    if (n < 2) return;
    const std::uint32_t lows = (n + 1) / 2;
    const std::uint32_t highs = n / 2;
    t.resize(n);
    std::int32_t* s = t.data();
    std::int32_t* d = t.data() + lows;
    // Highs come first because the lows are updated from them. With an even n the last odd value
    // has no right neighbour, so its left one counts twice. For 10 12 14 13 10 the highs are 12 -
    // 12 = 0 and 13 - 12 = 1.
    for (std::uint32_t i = 0; i < highs; ++i)
        d[i] = Sub(x[2 * i + 1], Predict(x[2 * i], x[2 * i + 2 < n ? 2 * i + 2 : 2 * i]));
    // At both ends the nearest high stands in for a missing one. In the same example the lows
    // become 10 + 0, 14 + 0 and 10 + ((1 + 1 + 2) >> 2) = 11, so the row ends as 10 14 11 0 1.
    for (std::uint32_t i = 0; i < lows; ++i)
        s[i] = Add(x[2 * i], Update(d[i == 0 ? 0 : i - 1], d[std::min(i, highs - 1)]));
    std::copy_n(t.data(), n, x);
}

void Inverse1D(std::int32_t* x, std::uint32_t n, std::vector<std::int32_t>& t) {
    if (n < 2) return;
    const std::uint32_t lows = (n + 1) / 2;
    const std::uint32_t highs = n / 2;
    // The halves are read from a copy, since interleaving writes over values in x that are still
    // needed.
    t.assign(x, x + n);
    const std::int32_t* s = t.data();
    const std::int32_t* d = t.data() + lows;
    // The even values must be restored before the odd ones: the loop after this predicts from the
    // finished evens in x, the very values the forward step predicted from.
    for (std::uint32_t i = 0; i < lows; ++i)
        x[2 * i] = Sub(s[i], Update(d[i == 0 ? 0 : i - 1], d[std::min(i, highs - 1)]));
    for (std::uint32_t i = 0; i < highs; ++i)
        x[2 * i + 1] = Add(d[i], Predict(x[2 * i], x[2 * i + 2 < n ? 2 * i + 2 : 2 * i]));
}

// The same lifting down `n` rows of `count` values, `stride` apart: whole rows at a time, so
// that the vertical pass walks memory in order. The lifted rows go to `scratch` in their new
// order (low rows first) and come back with one copy.
void ForwardRows(std::int32_t* rows, std::uint32_t n, std::uint32_t count, std::size_t stride,
                 std::vector<std::int32_t>& scratch) {
    if (n < 2) return;
    const std::uint32_t lows = (n + 1) / 2;
    const std::uint32_t highs = n / 2;
    scratch.resize(std::size_t{n} * count);
    const auto row = [&](std::uint32_t r) { return rows + r * stride; };
    const auto low = [&](std::uint32_t i) { return scratch.data() + std::size_t{i} * count; };
    const auto high = [&](std::uint32_t i) { return low(lows + i); };
    for (std::uint32_t i = 0; i < highs; ++i) {
        std::int32_t* d = high(i);
        const std::int32_t* odd = row(2 * i + 1);
        const std::int32_t* a = row(2 * i);
        // On the last odd row of an even n there is no row below, so the row above is used twice,
        // the same edge rule as in Forward1D.
        const std::int32_t* b = row(2 * i + 2 < n ? 2 * i + 2 : 2 * i);
        for (std::uint32_t x = 0; x < count; ++x)
            d[x] = Sub(odd[x], Predict(a[x], b[x]));
    }
    for (std::uint32_t i = 0; i < lows; ++i) {
        std::int32_t* s = low(i);
        const std::int32_t* even = row(2 * i);
        const std::int32_t* left = high(i == 0 ? 0 : i - 1);
        const std::int32_t* here = high(std::min(i, highs - 1));
        for (std::uint32_t x = 0; x < count; ++x)
            s[x] = Add(even[x], Update(left[x], here[x]));
    }
    for (std::uint32_t r = 0; r < n; ++r)
        std::copy_n(low(r), count, row(r));
}

void InverseRows(std::int32_t* rows, std::uint32_t n, std::uint32_t count, std::size_t stride,
                 std::vector<std::int32_t>& scratch) {
    if (n < 2) return;
    const std::uint32_t lows = (n + 1) / 2;
    const std::uint32_t highs = n / 2;
    scratch.resize(std::size_t{n} * count);
    const auto row = [&](std::uint32_t r) { return rows + r * stride; };
    const auto low = [&](std::uint32_t i) { return scratch.data() + std::size_t{i} * count; };
    const auto high = [&](std::uint32_t i) { return low(lows + i); };
    // The whole area is copied out first, because the rows are then rebuilt in place in
    // interleaved order and would otherwise overwrite lows and highs not yet read.
    for (std::uint32_t r = 0; r < n; ++r)
        std::copy_n(row(r), count, low(r));
    for (std::uint32_t i = 0; i < lows; ++i) {
        std::int32_t* even = row(2 * i);
        const std::int32_t* s = low(i);
        const std::int32_t* left = high(i == 0 ? 0 : i - 1);
        const std::int32_t* here = high(std::min(i, highs - 1));
        for (std::uint32_t x = 0; x < count; ++x)
            even[x] = Sub(s[x], Update(left[x], here[x]));
    }
    // Runs after all even rows are back in place, as the prediction reads them from `rows` and not
    // from the scratch copy.
    for (std::uint32_t i = 0; i < highs; ++i) {
        std::int32_t* odd = row(2 * i + 1);
        const std::int32_t* d = high(i);
        const std::int32_t* a = row(2 * i);
        const std::int32_t* b = row(2 * i + 2 < n ? 2 * i + 2 : 2 * i);
        for (std::uint32_t x = 0; x < count; ++x)
            odd[x] = Add(d[x], Predict(a[x], b[x]));
    }
}

// Works in place on a packed plane. Level l touches only the top left w[l] x h[l] corner, the low
// band left by the level before it, while the row stride stays the full plane width.
void Transform(std::int32_t* plane, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
               bool inverse) {
    std::vector<std::int32_t> t;
    std::vector<std::int32_t> scratch;
    std::vector<std::uint32_t> w{width}, h{height};
    for (std::uint32_t l = 0; l < levels; ++l) {
        w.push_back(LowSize(w.back()));
        h.push_back(LowSize(h.back()));
    }
    // The forward pass does rows and then columns, the inverse columns and then rows. Because each
    // step rounds, the two directions don't commute, and undoing them in another order would not
    // give the samples back exactly.
    const auto level = [&](std::uint32_t l) {
        if (!inverse) {
            for (std::uint32_t y = 0; y < h[l]; ++y)
                Forward1D(plane + std::size_t{y} * width, w[l], t);
            ForwardRows(plane, h[l], w[l], width, scratch);
        } else {
            InverseRows(plane, h[l], w[l], width, scratch);
            for (std::uint32_t y = 0; y < h[l]; ++y)
                Inverse1D(plane + std::size_t{y} * width, w[l], t);
        }
    };
    if (!inverse) {
        for (std::uint32_t l = 0; l < levels; ++l)
            level(l);
    } else {
        // The coarsest level is undone first, since its result is the low band that the next finer
        // level needs.
        for (std::uint32_t l = levels; l-- > 0;)
            level(l);
    }
}

// --- Adaptive Rice coding ------------------------------------------------------------------------

class BitWriter {
  public:
    BitWriter(std::uint8_t* out, std::uint8_t* end) : out_(out), end_(end) {}
    // `bits` (at most 32) low bits of `value`, lowest first.
    void Put(std::uint32_t value, std::uint32_t bits) {
        // `value` is not masked, so its bits above `bits` must be zero or they would spoil the
        // codes that follow. Fewer than 32 bits are pending on entry, so 32 more still fit the
        // accumulator.
        accumulator_ |= std::uint64_t{value} << count_;
        count_ += bits;
        if (count_ >= 32) EmitWord();
    }
    // Writes out the pending bits, at most 31, as whole bytes with zeros filling the last one: 10
    // pending bits become 2 bytes. With nothing pending it writes nothing.
    void Align() { Emit((count_ + 7) / 8); }
    bool Ok() const { return ok_; }
    std::uint8_t* Position() const { return out_; }

  private:
    void EmitWord() {
        // When the output is full the word is dropped, but the accumulator still moves on, so
        // count_ stays below 32 and later shifts stay valid. ok_ never returns to true, so callers
        // may test it late.
        if (end_ - out_ < 4) {
            ok_ = false;
        } else {
            const auto word = static_cast<std::uint32_t>(accumulator_);
            std::memcpy(out_, &word, 4);  // little-endian hosts only, as the rest of the library
            out_ += 4;
        }
        accumulator_ >>= 32;
        count_ -= 32;
    }
    void Emit(std::uint32_t bytes) {
        if (static_cast<std::size_t>(end_ - out_) < bytes) {
            ok_ = false;
        } else {
            for (std::uint32_t i = 0; i < bytes; ++i)
                *out_++ = static_cast<std::uint8_t>(accumulator_ >> 8 * i);
        }
        accumulator_ = bytes * 8 >= 64 ? 0 : accumulator_ >> bytes * 8;
        count_ = count_ > bytes * 8 ? count_ - bytes * 8 : 0;
    }
    std::uint8_t* out_;
    std::uint8_t* end_;
    std::uint64_t accumulator_ = 0;
    std::uint32_t count_ = 0;
    bool ok_ = true;
};

class BitReader {
  public:
    BitReader(const std::uint8_t* in, const std::uint8_t* end)
        : in_(in), end_(end), total_(static_cast<std::uint64_t>(end - in) * 8) {}
    std::uint32_t Get(std::uint32_t bits) {
        // One refill is enough for requests of up to 32 bits: it adds a whole word, or single
        // bytes when fewer than four are left.
        Fill(bits);
        const auto value =
            static_cast<std::uint32_t>(accumulator_ & ((std::uint64_t{1} << bits) - 1));
        Consume(bits);
        return value;
    }
    // Counts one bits up to `limit`, taking the zero that ends them when there is one.
    std::uint32_t Unary(std::uint32_t limit) {
        Fill(limit + 1);
        // The accumulator is zero above its bits, so a zero is always found.
        const auto ones = static_cast<std::uint32_t>(__builtin_ctzll(~accumulator_));
        // A run that reaches the limit has no closing zero in the stream. Only the `limit` ones
        // are taken, and the next bit already belongs to the escaped value.
        if (ones >= limit) {
            Consume(limit);
            return limit;
        }
        Consume(ones + 1);
        return ones;
    }
    // Skips the zero padding the writer put at the end of a band. Bits are loaded in whole bytes,
    // so the padding is already in the accumulator and count_ can't drop below zero.
    void Align() { Consume((8 - consumed_ % 8) % 8); }
    // False once more bits were taken than the block holds.
    bool Ok() const { return consumed_ <= total_; }
    std::uint64_t ConsumedBytes() const { return consumed_ / 8; }

  private:
    // Past the block the bits read as zeros; Ok() then tells.
    void Fill(std::uint32_t bits) {
        if (count_ >= bits) return;
        if (end_ - in_ >= 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, in_, 4);  // little-endian hosts only, as the rest of the library
            in_ += 4;
            accumulator_ |= std::uint64_t{word} << count_;
            count_ += 32;
            return;
        }
        while (count_ < bits) {
            // Zeros instead of a failure keep the decoding loops free of a test per value.
            // consumed_ goes on counting past total_, which is how the overrun is noticed.
            const std::uint64_t byte = in_ != end_ ? *in_++ : 0;
            accumulator_ |= byte << count_;
            count_ += 8;
        }
    }
    void Consume(std::uint32_t bits) {
        accumulator_ >>= bits;
        count_ -= bits;
        consumed_ += bits;
    }
    const std::uint8_t* in_;
    const std::uint8_t* end_;
    std::uint64_t total_;
    std::uint64_t consumed_ = 0;
    std::uint64_t accumulator_ = 0;
    std::uint32_t count_ = 0;
};

// The running mean of a band's values, which picks the Rice parameter.
class RiceState {
  public:
    explicit RiceState(std::uint32_t maxK) : maxK_(maxK) {}
    // The smallest k (at most maxK) with count << k >= sum: the bit widths of the two give it
    // to within one.
    std::uint32_t K() const {
        // OR-ing in 1 gives zero a width of 1, because __builtin_clzll is undefined for 0 and sum_
        // can fall to 0 in a flat band.
        const auto width = [](std::uint64_t v) {
            return 64 - static_cast<std::uint32_t>(__builtin_clzll(v | 1));
        };
        const std::uint32_t sumBits = width(sum_);
        const std::uint32_t countBits = width(count_);
        // With this k, count_ << k is as wide in bits as sum_, so at most one more step is needed.
        // For sum 20 and count 3 the widths are 5 and 2, so k = 3, and 3 << 3 = 24 already reaches
        // 20. For count 2, k is 3 as well, but 16 < 20 raises it to 4.
        std::uint32_t k = sumBits > countBits ? sumBits - countBits : 0;
        if ((std::uint64_t{count_} << k) < sum_) ++k;
        return std::min(k, maxK_);
    }
    void Update(std::uint32_t value) {
        sum_ += value;
        // The count first gets to 64 after 63 values and drops to 32, so from then on the halving
        // comes every 32 values.
        if (++count_ == kRescaleCount) {
            sum_ >>= 1;
            count_ >>= 1;
        }
    }

  private:
    std::uint32_t maxK_;
    // The starting mean of 4 makes the first value of each band use k = 2, before anything has
    // been measured.
    std::uint64_t sum_ = 4;
    std::uint32_t count_ = 1;
};

// Folds the sign into the lowest bit so that small magnitudes give small codes: 0, -1, 1, -2
// become 0, 1, 2, 3. The right shift yields all ones for a negative v and zero otherwise.
std::uint32_t Zigzag(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}

std::int32_t Unzigzag(std::uint32_t u) {
    return static_cast<std::int32_t>(u >> 1) ^ -static_cast<std::int32_t>(u & 1);
}

// Wide enough for a zigzagged coefficient that has grown by two bits per level over the sample
// size: 8-bit samples and 3 levels give 16 bits. Encoder and decoder must derive it from the same
// two numbers.
std::uint32_t EscapeBits(std::uint32_t bytesPerSample, std::uint32_t levels) {
    return bytesPerSample * 8 + 2 * levels + 2;
}

// Codes one band; false when a value does not fit the escape width or the output is full.
bool EncodeBand(const std::int32_t* plane, std::uint32_t width, const Band& band,
                std::uint32_t escapeBits, BitWriter& writer) {
    // A local copy, which the compiler keeps in registers: the writer's stores of bytes could
    // otherwise alias its own state.
    BitWriter bits = writer;
    // Each return has to pass through here, or the caller's writer would miss the bits and the
    // failure flag gathered in the local copy.
    const auto done = [&](bool ok) {
        writer = bits;
        return ok;
    };
    RiceState state(escapeBits);
    for (std::uint32_t y = band.y0; y < band.y1; ++y) {
        const std::int32_t* row = plane + std::size_t{y} * width;
        // Every value of the row must fit the escape width: one check per row.
        std::uint32_t all = 0;
        for (std::uint32_t x = band.x0; x < band.x1; ++x)
            all |= Zigzag(row[x]);
        // OR-ing the values keeps each bit that any of them has set, so this one test covers the
        // row. A failure here makes Encode store the whole frame raw.
        if (all >> escapeBits != 0) return done(false);
        for (std::uint32_t x = band.x0; x < band.x1; ++x) {
            const std::uint32_t u = Zigzag(row[x]);
            const std::uint32_t k = state.K();
            const std::uint32_t q = u >> k;
            // The whole code goes out in one Put when it fits 32 bits. For u = 13 and k = 2, q is
            // 3 and the code is 7 | 1 << 4 = 23 in 6 bits, sent lowest first as 1 1 1 0 1 0.
            // Longer codes are split in two below, with the same bits in the same order.
            if (q < kMaxUnary && q + 1 + k <= 32) {
                // q ones, the zero, then the k low bits
                const std::uint64_t code =
                    ((std::uint64_t{1} << q) - 1) | std::uint64_t{u & ((1u << k) - 1)} << (q + 1);
                bits.Put(static_cast<std::uint32_t>(code), q + 1 + k);
            } else if (q < kMaxUnary) {
                bits.Put((1u << q) - 1, q + 1);
                bits.Put(u & ((1u << k) - 1), k);
            } else {
                // Sixteen ones with no closing zero mark an escape. It bounds the cost of an
                // outlier that arrives while the running mean is still small.
                bits.Put((1u << kMaxUnary) - 1, kMaxUnary);
                bits.Put(u, escapeBits);
            }
            state.Update(u);
        }
        // The writer stops at its end by itself, so testing once per row costs no more than some
        // wasted work on a frame that won't fit.
        if (!bits.Ok()) return done(false);
    }
    bits.Align();
    return done(bits.Ok());
}

bool DecodeBand(std::int32_t* plane, std::uint32_t width, const Band& band,
                std::uint32_t escapeBits, BitReader& reader) {
    // A local copy for the same reason as the writer's: stores of coefficients could otherwise
    // alias the reader's state.
    BitReader bits = reader;
    const auto done = [&](bool ok) {
        reader = bits;
        return ok;
    };
    RiceState state(escapeBits);
    for (std::uint32_t y = band.y0; y < band.y1; ++y) {
        std::int32_t* row = plane + std::size_t{y} * width;
        for (std::uint32_t x = band.x0; x < band.x1; ++x) {
            // k must be taken before the value is read and the state updated after it, exactly as
            // in EncodeBand; otherwise the two sides drift apart from the next value on.
            const std::uint32_t k = state.K();
            const std::uint32_t q = bits.Unary(kMaxUnary);
            std::uint32_t u = 0;
            if (q < kMaxUnary) {
                // Puts the quotient back above the k low bits: q = 3, k = 2 and low bits 1 give 12
                // | 1 = 13.
                u = (q << k) | (k > 0 ? bits.Get(k) : 0);
            } else {
                u = bits.Get(escapeBits);
            }
            row[x] = Unzigzag(u);
            state.Update(u);
        }
        // Damaged data can run at most to the end of the current row before this stops it. Writes
        // stay inside the band whatever the bits say, because only the loops choose the position.
        if (!bits.Ok()) return done(false);
    }
    bits.Align();
    return done(bits.Ok());
}

std::int32_t SampleAt(const std::uint8_t* frame, std::size_t index, std::uint32_t bytes) {
    // Two-byte samples are put together from single bytes, low byte first, so the frame needs no
    // 16-bit alignment.
    return bytes == 1 ? frame[index] : frame[2 * index] | frame[2 * index + 1] << 8;
}

void StoreSample(std::uint8_t* frame, std::size_t index, std::uint32_t bytes, std::int32_t value) {
    const std::int32_t top = bytes == 1 ? 0xFF : 0xFFFF;
    // An intact block gives values already in range. The clamp matters for damaged coefficients
    // that still decode, which would otherwise wrap to unrelated sample values.
    const auto sample = static_cast<std::uint32_t>(std::clamp(value, 0, top));
    if (bytes == 1) {
        frame[index] = static_cast<std::uint8_t>(sample);
    } else {
        frame[2 * index] = static_cast<std::uint8_t>(sample);
        frame[2 * index + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
}

}  // namespace

bool CIppWavletCompression::Initialize(std::uint32_t format, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t bitDepth,
                                       std::uint32_t realBitDepth, std::int32_t levels,
                                       std::uint32_t /*parameter*/, std::uint32_t /*tiling*/,
                                       std::int32_t /*levelsAgain*/) {
    // Cleared first, so a failed call leaves the codec not set up, even if an earlier call had
    // succeeded, and Encode and Decode refuse to run.
    width_ = 0;
    const bool mono8 = (format == 100 || format == 101) && bitDepth == 8;
    const bool mono16 = (format == 112 || format == 113) && bitDepth == 16;
    const std::uint64_t bytes = std::uint64_t{width} * height * (bitDepth / 8);
    // realBitDepth is only checked here: it may be smaller than bitDepth, but it is not kept and
    // does not affect the coding.
    if ((!mono8 && !mono16) || width == 0 || height == 0 || bytes > kMaxFrameBytes ||
        realBitDepth > bitDepth || levels < 0 || static_cast<std::uint32_t>(levels) > kMaxLevels) {
        return false;
    }
    try {
        // Sized for the whole frame, which is the single mono plane; the Bayer planes are smaller
        // and take turns in the same buffer.
        work_.resize(std::size_t{width} * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width_ = width;
    height_ = height;
    bytesPerSample_ = bitDepth / 8;
    levels_ = static_cast<std::uint32_t>(levels);
    bayer_ = format == 101 || format == 113;
    return true;
}

std::size_t CIppWavletCompression::FrameBytes() const {
    return std::size_t{width_} * height_ * bytesPerSample_;
}

bool CIppWavletCompression::Encode(const std::uint8_t* /*plane2*/, const std::uint8_t* /*plane1*/,
                                   const std::uint8_t* plane0, std::uint8_t* block,
                                   std::size_t capacity) {
    // The full MaxBlockSize is required up front because the raw fallback may need all of it, and
    // this isn't known until coding has been tried.
    if (!IsInitialized() || plane0 == nullptr || block == nullptr || capacity < MaxBlockSize()) {
        return false;
    }
    const std::uint32_t escapeBits = EscapeBits(bytesPerSample_, levels_);
    // The coded samples may not grow beyond the stored ones.
    BitWriter bits(block + kBlockHeaderSize, block + kBlockHeaderSize + FrameBytes());
    bool coded = true;
    for (const Plane& plane : PlanesOf(width_, height_, bayer_)) {
        if (plane.width == 0 || plane.height == 0) continue;
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            std::int32_t* coefficients = work_.data() + std::size_t{y} * plane.width;
            // Index of the plane row's first sample in the frame. In a Bayer frame 6 pixels wide,
            // row 1 of the plane at (1, 1) starts at (1 + 2) * 6 + 1 = 19 and goes on with 21 and
            // 23.
            std::size_t at = std::size_t{plane.y0 + y * plane.step} * width_ + plane.x0;
            for (std::uint32_t x = 0; x < plane.width; ++x, at += plane.step)
                coefficients[x] = SampleAt(plane0, at, bytesPerSample_);
        }
        Transform(work_.data(), plane.width, plane.height, levels_, false);
        for (const Band& band : BandsOf(plane.width, plane.height, levels_)) {
            if (!EncodeBand(work_.data(), plane.width, band, escapeBits, bits)) coded = false;
            if (!coded) break;
        }
        if (!coded) break;
    }
    std::size_t length = kBlockHeaderSize;
    if (coded) {
        // EncodeBand aligns after each band, so the position is the exact end of the data with no
        // bits pending.
        length = static_cast<std::size_t>(bits.Position() - block);
    } else {
        // Overwrites whatever the abandoned coding left behind the header.
        std::memcpy(block + kBlockHeaderSize, plane0, FrameBytes());
        length += FrameBytes();
    }
    // The header comes last because the length and the coding are known only now. The order and
    // sizes of the fields must match the reads in Decode.
    platform::ByteWriter header(std::span(block, kBlockHeaderSize));
    header.U32(static_cast<std::uint32_t>(length));
    header.U8(kMagic0);
    header.U8(kMagic1);
    header.U8(kVersion);
    header.U8(coded ? kCodingWavelet : kCodingStored);
    header.U8(static_cast<std::uint8_t>(bytesPerSample_));
    header.U8(static_cast<std::uint8_t>(levels_));
    header.U8(bayer_ ? 1 : 0);
    header.U8(0);
    header.U32(width_);
    header.U32(height_);
    return true;
}

bool CIppWavletCompression::Decode(const std::uint8_t* block, std::size_t size,
                                   std::uint8_t* /*plane2*/, std::uint8_t* /*plane1*/,
                                   std::uint8_t* plane0, std::size_t capacity) {
    if (!IsInitialized() || block == nullptr || plane0 == nullptr || capacity < FrameBytes()) {
        return false;
    }
    // The span covers no more than the bytes the caller has, so a block shorter than a header
    // fails the Ok() test below.
    platform::ByteReader header(std::span(block, std::min<std::size_t>(size, kBlockHeaderSize)));
    const std::uint32_t length = header.U32();
    const std::uint8_t magic0 = header.U8();
    const std::uint8_t magic1 = header.U8();
    const std::uint8_t version = header.U8();
    const std::uint8_t coding = header.U8();
    const std::uint8_t bytesPerSample = header.U8();
    const std::uint8_t levels = header.U8();
    const std::uint8_t bayer = header.U8();
    header.Skip(1);
    const std::uint32_t width = header.U32();
    const std::uint32_t height = header.U32();
    // Holding length between the header size and `size` keeps the data's end pointer, block +
    // length, inside the caller's buffer. The geometry must equal the set-up one, as work_ and
    // plane0 are sized by that.
    if (!header.Ok() || length < kBlockHeaderSize || length > size || magic0 != kMagic0 ||
        magic1 != kMagic1 || version != kVersion || bytesPerSample != bytesPerSample_ ||
        levels > kMaxLevels || bayer != (bayer_ ? 1 : 0) || width != width_ || height != height_) {
        return false;
    }
    if (coding == kCodingStored) {
        if (length != kBlockHeaderSize + FrameBytes()) return false;
        std::memcpy(plane0, block + kBlockHeaderSize, FrameBytes());
        return true;
    }
    if (coding != kCodingWavelet) return false;
    // Uses the level count from the block, not levels_, so a block coded with another number of
    // levels still decodes.
    const std::uint32_t escapeBits = EscapeBits(bytesPerSample_, levels);
    BitReader bits(block + kBlockHeaderSize, block + length);
    for (const Plane& plane : PlanesOf(width_, height_, bayer_)) {
        if (plane.width == 0 || plane.height == 0) continue;
        for (const Band& band : BandsOf(plane.width, plane.height, levels)) {
            // A failure here can come after earlier Bayer planes were already stored, so plane0
            // may be partly overwritten when Decode returns false.
            if (!DecodeBand(work_.data(), plane.width, band, escapeBits, bits)) return false;
        }
        Transform(work_.data(), plane.width, plane.height, levels, true);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            const std::int32_t* coefficients = work_.data() + std::size_t{y} * plane.width;
            std::size_t at = std::size_t{plane.y0 + y * plane.step} * width_ + plane.x0;
            for (std::uint32_t x = 0; x < plane.width; ++x, at += plane.step)
                StoreSample(plane0, at, bytesPerSample_, coefficients[x]);
        }
    }
    // The bands must use up the data exactly; leftover bytes count as damage too. By this point
    // the samples are already in plane0, so callers must go by the result and not by the buffer.
    return bits.Ok() && bits.ConsumedBytes() == length - kBlockHeaderSize;
}
