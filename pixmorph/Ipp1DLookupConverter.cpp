/*
 * Maps grey or colour rows through a lookup curve into 8-bit or deeper grey or BGR pixels. The
 * public conversions differ only in the reader they wrap around the source and the target layout
 * they give to Run. PrepareTables folds the curve, the clip level and the pseudo-colour map into
 * one table per channel, indexed by source value, so that MapRow only has to look values up. It
 * must have succeeded for the same depth, colour and target before MapRow runs. Get1DLut reads the
 * curve directly, apart from those tables.
 */
#include "pixmorph/Ipp1DLookupConverter.h"

#include <algorithm>
#include <cmath>

#include "pixmorph/detail/LookupRun.h"

using namespace pixmorph::detail;
using pixmorph::Lut1DTable;
using Layout = CIppLookupConverter::Layout;

namespace {

using Mono8448 = MonoPairPacked<Pixel12Packed8448>;
using Mono8844 = MonoPairPacked<Pixel12Packed8844>;

// Blue, green, red of pseudo-colour map `mode` at x in 0..1; false for a mode without a map.
bool PseudoColour(int mode, double x, double bgr[3]) {
    // The ramps overlap so that neighbouring colours blend. Rainbow at x = 0.25 gives blue 1,
    // green 1, red 0, which is cyan; hot at x = 0.5 gives red 1, green 0.5, blue 0.
    const auto ramp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    if (mode == 0) {  // rainbow: blue, cyan, green, yellow, red
        bgr[0] = ramp(2.0 - 4.0 * x);
        bgr[1] = ramp(x < 0.5 ? 4.0 * x : 4.0 - 4.0 * x);
        bgr[2] = ramp(4.0 * x - 2.0);
        return true;
    }
    if (mode == 1) {  // hot: black, red, yellow, white
        bgr[2] = ramp(3.0 * x);
        bgr[1] = ramp(3.0 * x - 1.0);
        bgr[0] = ramp(3.0 * x - 2.0);
        return true;
    }
    // `bgr` is not written on this path, so a caller may read it only after true.
    return false;
}

// Brings a 16-bit value to 0..top, rounded to nearest: 32768 with top 255 gives 8388607 / 65535 =
// 128. The largest sum, 65535 * 65535 + 32767, still fits 32 bits; a top above 65535 could
// overflow.
std::uint32_t Scale(std::uint32_t v16, std::uint32_t top) {
    return (v16 * top + 32767) / 65535;
}

// The table needs top + 1 entries. A sample above top, such as 300 in a 16-bit word at 8 real
// bits, takes the last entry instead of reading past the end.
template <class V, class T>
void MapGrey(const V* in, std::size_t w, std::uint32_t top, const std::vector<T>& table, T* out) {
    for (std::size_t i = 0; i < w; ++i)
        out[i] = table[std::min<std::uint32_t>(in[i], top)];
}

// Grey into kStride samples a pixel (3 or 4, with an opaque fourth) through three tables.
template <unsigned kStride, class V, class T>
void MapGreyToColour(const V* in, std::size_t w, std::uint32_t top,
                     const std::array<std::vector<T>, 3>& tables, T* out) {
    for (std::size_t i = 0; i < w; ++i) {
        // One clamped value indexes all three tables; the pixel turns out coloured where their
        // entries differ, as with a pseudo-colour map.
        const std::uint32_t v = std::min<std::uint32_t>(in[i], top);
        PutBgr<kStride>(out, i, tables[0][v], tables[1][v], tables[2][v]);
    }
}

template <unsigned kStride, class V, class T>
void MapColour(const V* in, std::size_t w, std::uint32_t top,
               const std::array<std::vector<T>, 3>& tables, T* out) {
    // Sample size alone is not enough: at 6 bits the tables have 64 entries, and a byte of 200
    // must go through the clamp below.
    if (sizeof(V) == 1 && top >= 255) {
        // Every 8-bit value has its entry: no clamping.
        const T* blue = tables[0].data();
        const T* green = tables[1].data();
        const T* red = tables[2].data();
        for (std::size_t i = 0; i < w; ++i)
            PutBgr<kStride>(out, i, blue[in[3 * i]], green[in[3 * i + 1]], red[in[3 * i + 2]]);
        return;
    }
    // Input samples are interleaved blue, green, red, so pixel i starts at 3 * i whatever stride
    // the output has.
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint32_t b = std::min<std::uint32_t>(in[3 * i], top);
        const std::uint32_t g = std::min<std::uint32_t>(in[3 * i + 1], top);
        const std::uint32_t r = std::min<std::uint32_t>(in[3 * i + 2], top);
        PutBgr<kStride>(out, i, tables[0][b], tables[1][g], tables[2][r]);
    }
}

template <class V>
void MapTyped(const V* in, std::size_t w, bool colour, std::uint32_t top, Layout target,
              const std::array<std::vector<std::uint8_t>, 3>& to8,
              const std::array<std::vector<std::uint16_t>, 3>& deep, std::uint8_t* out) {
    // The same buffer seen as 16-bit samples. Only the two deep layouts write through it, and for
    // them `out` must be aligned for 16-bit access.
    auto* wide = reinterpret_cast<std::uint16_t*>(out);
    switch (target) {
        // Grey targets use the middle table and ignore `colour`, because PrepareTables refuses
        // colour rows for them.
        case Layout::kMono8:
            return MapGrey(in, w, top, to8[1], out);
        case Layout::kMono16:
            return MapGrey(in, w, top, deep[1], wide);
        case Layout::kBGR24:
            return colour ? MapColour<3>(in, w, top, to8, out)
                          : MapGreyToColour<3>(in, w, top, to8, out);
        case Layout::kBGRx:
            return colour ? MapColour<4>(in, w, top, to8, out)
                          : MapGreyToColour<4>(in, w, top, to8, out);
        case Layout::kBGR48:
            return colour ? MapColour<3>(in, w, top, deep, wide)
                          : MapGreyToColour<3>(in, w, top, deep, wide);
    }
}

}  // namespace

bool CIpp1DLookupConverter::PrepareTables(unsigned bits, bool colour, Layout target) {
    if (bits < 1 || bits > 16) return false;
    // Nothing here weighs three samples into one, so colour input has no way into a grey target.
    if (colour && (target == Layout::kMono8 || target == Layout::kMono16)) return false;
    // The pseudo-colour map applies only to grey input with a colour target. The flag is part of
    // the cache key because the same depth needs other entries in that case.
    const bool greyToColour = !colour && target != Layout::kMono8 && target != Layout::kMono16;
    DepthTables& t = tables_;
    // Building comes before the key test, so that the version compared belongs to a filled curve
    // and `table` below points at its data.
    if (manager_.GetLut().values.empty()) manager_.Build();
    // The target's sample size is not in the key, since the 8-bit and deep tables are filled
    // together: going from kBGR24 to kBGR48 reuses them, while a new clip level or curve version
    // forces a refill.
    if (t.bits == bits && t.greyToColour == greyToColour && t.version == manager_.Version() &&
        t.clipLevel == clipLevel_ && t.pseudoColorMode == pseudoColorMode_) {
        return true;
    }
    const std::uint32_t top = (1u << bits) - 1;
    const std::uint16_t* table = manager_.GetLut().values.data();
    for (int c = 0; c < 3; ++c) {
        t.to8[c].resize(top + 1);
        t.deep[c].resize(top + 1);
    }
    for (std::uint32_t v = 0; v <= top; ++v) {
        // The clip level becomes the new white. At 8 bits with level 100, value 50 becomes 50 *
        // 255 / 100 = 127, and 100 or more becomes 255. A zero or negative level leaves the value
        // alone. The product is at most 65535 * 65535, which fits 32 bits.
        const std::uint32_t stretched =
            clipLevel_ > 0
                ? std::min<std::uint32_t>(v, static_cast<std::uint32_t>(clipLevel_)) * top /
                      std::min<std::uint32_t>(static_cast<std::uint32_t>(clipLevel_), 1u << 16)
                : v;
        // Spreads 0..top over the whole curve: 0 reads the first entry and top the last, at any
        // depth.
        const std::uint32_t index =
            std::min<std::uint32_t>(stretched, top) * (Lut1DTable::kEntries - 1) / top;
        double bgr[3];
        // The curve lies as three runs of kEntries: blue, green, red. The green run supplies the
        // brightness that picks the pseudo-colour; for a mode without a map the curve's own three
        // values are used.
        const bool pseudo =
            greyToColour &&
            PseudoColour(pseudoColorMode_, table[Lut1DTable::kEntries + index] / 65535.0, bgr);
        for (int c = 0; c < 3; ++c) {
            // Pseudo-colours are raised to the curve's 16-bit range, so that one Scale step serves
            // both sources.
            const std::uint32_t out =
                pseudo ? static_cast<std::uint32_t>(std::lround(bgr[c] * 65535.0))
                       : table[c * Lut1DTable::kEntries + index];
            t.to8[c][v] = static_cast<std::uint8_t>(Scale(out, 255));
            // Deep entries keep the source depth: 12-bit input yields 0..4095, not 0..65535.
            t.deep[c][v] = static_cast<std::uint16_t>(Scale(out, top));
        }
    }
    // The key is stored once the tables are full. A new setting that changes the entries must be
    // added both here and to the test above, or old tables would be reused.
    t.bits = bits;
    t.greyToColour = greyToColour;
    t.version = manager_.Version();
    t.clipLevel = clipLevel_;
    t.pseudoColorMode = pseudoColorMode_;
    return true;
}

void CIpp1DLookupConverter::MapRow(const Row& row, Layout target, std::uint8_t* out) const {
    // The limit comes from the tables rather than the row, so the clamp matches their length.
    const std::uint32_t top = (1u << tables_.bits) - 1;
    // `wide` gives the type behind the untyped pointer: 16-bit samples if set, bytes if not.
    if (row.wide) {
        MapTyped(static_cast<const std::uint16_t*>(row.values), row.width, row.colour, top, target,
                 tables_.to8, tables_.deep, out);
    } else {
        MapTyped(static_cast<const std::uint8_t*>(row.values), row.width, row.colour, top, target,
                 tables_.to8, tables_.deep, out);
    }
}

// Each output must have room for 2^bits entries, 256 at 8 bits. Clip level and pseudo-colour are
// not applied, so the result can differ from what MapRow produces.
bool CIpp1DLookupConverter::Get1DLut(int bits, bool rgbOrder, std::uint16_t* first,
                                     std::uint16_t* second, std::uint16_t* third) const {
    if (bits < 1 || bits > 16 || !first || !second || !third) return false;
    const std::vector<std::uint16_t>& values = manager_.GetLut().values;
    const std::uint32_t top = (1u << bits) - 1;
    std::uint16_t* outputs[3] = {first, second, third};
    // Swapping the pointers hands the red run to `first` and the blue run to `third`; green stays
    // in the middle.
    if (rgbOrder) std::swap(outputs[0], outputs[2]);
    for (int c = 0; c < 3; ++c) {
        for (std::uint32_t v = 0; v <= top; ++v) {
            const std::uint32_t index = v * (Lut1DTable::kEntries - 1) / top;
            // Being const, this method does not build a missing curve as PrepareTables does; the
            // index then serves as the entry, which gives a straight line.
            const std::uint32_t entry =
                values.empty() ? index : values[c * Lut1DTable::kEntries + index];
            outputs[c][v] = static_cast<std::uint16_t>(Scale(entry, top));
        }
    }
    return true;
}

// Here and below, the target layout is a template argument and the reader type tells how the
// source is packed; the result is whatever Run returns.
bool CIpp1DLookupConverter::Mono8ToBGR(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono8{src}, dst, flip);
}
bool CIpp1DLookupConverter::Mono8ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono8{src}, dst, flip);
}
bool CIpp1DLookupConverter::Mono8ToMono8(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, Mono8{src}, dst, flip);
}
// Sources in 16-bit words also pass their real depth, as the word size alone does not tell how
// many bits count.
bool CIpp1DLookupConverter::Mono16ToBGR(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono16{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono16{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16ToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kMono16>(w, h, Mono16{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16ToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, Mono16{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kMono16>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
// The reader is the one of the four methods above with its template flag set; nothing else
// differs.
bool CIpp1DLookupConverter::Mono16MSBSwapToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst,
                                                 bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
// `depth` fills the place that `real` has in the three sibling methods.
bool CIpp1DLookupConverter::Mono16MSBSwapToBGRx(u32 w, u32 h, u32 depth, Src src, Dst dst,
                                                bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono16Msb<true>{src, depth}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBSwapToMono16(u32 w, u32 h, u32 real, Src src, Dst dst,
                                                  bool flip) {
    return Run<Layout::kMono16>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16MSBSwapToMono8(u32 w, u32 h, u32 real, Src src, Dst dst,
                                                 bool flip) {
    return Run<Layout::kMono8>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
// Packed readers take the depth first and the real depth second. Both are u32, so exchanging them
// would compile without complaint.
bool CIpp1DLookupConverter::Mono16PixelPackedToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                     Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPackedToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                    Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPackedToMono16(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<Layout::kMono16>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPackedToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                     Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
// Mono8448 and, further down, Mono8844 are the same pair reader over different packed pixel types,
// so the alias must match the method name.
bool CIpp1DLookupConverter::Mono16PixelPacked8448ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                         Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8448ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                        Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8448ToMono16(u32 w, u32 h, u32 depth, u32 real,
                                                          Src src, Dst dst, bool flip) {
    return Run<Layout::kMono16>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8448ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                         Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8844ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                         Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8844ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                        Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8844ToMono16(u32 w, u32 h, u32 depth, u32 real,
                                                          Src src, Dst dst, bool flip) {
    return Run<Layout::kMono16>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIpp1DLookupConverter::Mono16PixelPacked8844ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                         Dst dst, bool flip) {
    return Run<Layout::kMono8>(w, h, Mono8844{src, depth, real}, dst, flip);
}
