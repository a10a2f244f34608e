// The grey sources of CIppImageConverter.
#include "pixmorph/IppImageConverter.h"

#include "pixmorph/detail/ConverterRun.h"

using namespace pixmorph::detail;

// Grey sources go through the same Run and the same colour targets as the RGB ones, so a grey
// unpacker has to satisfy what those targets expect of a colour source.
bool CIppImageConverter::Mono8ToBGR(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono8{src}, dst, flip);
}
bool CIppImageConverter::Mono8ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono8{src}, dst, flip);
}
// Not a plain copy, although both sides hold one byte a pixel: rows may be reversed by flip, and
// the colour map applies to 8-bit targets while it is enabled.
bool CIppImageConverter::Mono8ToMono8(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono8{src}, dst, flip);
}
// No depth is needed, as a Mono8 sample always has eight significant bits.
bool CIppImageConverter::Mono8ToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono8{src}, dst, flip);
}

// `real` gives the full scale of the bottom-aligned samples. At 12 bits, 4095 is white; read as a
// 16-bit value it would be only about 6% of the range, so a wrong depth yields a dark picture
// rather than an error.
bool CIppImageConverter::Mono16ToBGR(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono16{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono16{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16ToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono16{src, real}, dst, flip);
}
// Source and target layouts match, yet the depth is still handed over, so a value out of range is
// refused here as in the other Mono16 methods.
bool CIppImageConverter::Mono16ToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono16>(w, h, Mono16{src, real}, dst, flip);
}
// Moves the significant bits from the bottom of the word to the top: with `real` 12, a sample
// 0x0ABC ends with 0xABC in its upper twelve bits.
bool CIppImageConverter::Mono16ToMono16MSB(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono16{src, real}, dst, flip);
}

// The false argument selects samples in little-endian order; the Swap methods pass true. Here
// `real` counts bits from the top of the word, so 0xABC0 at 12 bits stands for the value 0xABC.
bool CIppImageConverter::Mono16MSBToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16MSBToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16MSBToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
// The opposite of Mono16ToMono16MSB: the value is brought down to the bottom of the word, so
// 0xABC0 at 12 bits is the sample 0xABC.
bool CIppImageConverter::Mono16MSBToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono16>(w, h, Mono16Msb<false>{src, real}, dst, flip);
}
// Both sides are top-aligned, so the true depth does not matter and the caller is not asked for
// it. Passing 16 declares the whole word significant, which lets 0xABC0 through without knowing
// that only twelve bits carry data.
bool CIppImageConverter::Mono16MSBToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono16Msb<false>{src, 16}, dst, flip);
}

// The bytes AB C0 in memory mean 0xABC0 here; the non-swapping unpacker would take them for
// 0xC0AB. Byte order has to be settled before the depth is applied, since the significant bits are
// at the top only in the correctly ordered word.
bool CIppImageConverter::Mono16MSBSwapToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16MSBSwapToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16MSBSwapToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
bool CIppImageConverter::Mono16MSBSwapToMono16(u32 w, u32 h, u32 real, Src src, Dst dst,
                                               bool flip) {
    return Run<ToMono16>(w, h, Mono16Msb<true>{src, real}, dst, flip);
}
// The depth of 16 again keeps the whole word, but this is no copy: the source is big-endian and
// the target little-endian, so the bytes AB C0 are written as C0 AB.
bool CIppImageConverter::Mono16MSBSwapToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono16Msb<true>{src, 16}, dst, flip);
}

// `depth` sets how far apart pixels lie in the bit stream and `real` how many of those bits count.
// They are neighbouring arguments of one type, so exchanging them compiles. As every source row
// starts on a byte, 5 pixels of 12 bits take 60 bits and the row occupies 8 bytes, with 4 bits
// unused.
bool CIppImageConverter::Mono16PixelPackedToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                  Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPackedToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                 Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPackedToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                  Dst dst, bool flip) {
    return Run<ToMono8>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
// The output uses two bytes a pixel whatever the packing, so the destination is larger than a
// 12-bit source: 4 pixels grow from 6 bytes to 8.
bool CIppImageConverter::Mono16PixelPackedToMono16(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                   Dst dst, bool flip) {
    return Run<ToMono16>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPackedToMono16MSB(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, MonoBitPacked{src, depth, real}, dst, flip);
}

using Mono8448 = MonoPairPacked<Pixel12Packed8448>;
using Mono8844 = MonoPairPacked<Pixel12Packed8844>;
using MonoGvsp10 = MonoPairPacked<Gvsp10Packed>;

// The 8448 and 8844 families take identical arguments and differ only in the unpacker type, that
// is, in which bits of the packed bytes belong to which pixel. Choosing the wrong family raises no
// error but gives wrong grey values.
bool CIppImageConverter::Mono16PixelPacked8448ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8448ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                     Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8448ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8448ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                       Dst dst, bool flip) {
    return Run<ToMono16>(w, h, Mono8448{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8448ToMono16MSB(u32 w, u32 h, u32 depth, u32 real,
                                                          Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono8448{src, depth, real}, dst, flip);
}

// Keep this group in step with the 8448 one: the same five targets, with only the alias changed.
bool CIppImageConverter::Mono16PixelPacked8844ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8844ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                     Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8844ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                      Dst dst, bool flip) {
    return Run<ToMono8>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8844ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src,
                                                       Dst dst, bool flip) {
    return Run<ToMono16>(w, h, Mono8844{src, depth, real}, dst, flip);
}
bool CIppImageConverter::Mono16PixelPacked8844ToMono16MSB(u32 w, u32 h, u32 depth, u32 real,
                                                          Src src, Dst dst, bool flip) {
    return Run<ToMono16MSB>(w, h, Mono8844{src, depth, real}, dst, flip);
}

// Built on the same pair unpacker template as the 12-bit families, but depth and significant bits
// are left to their defaults because this layout fixes them; hence the shorter parameter list.
bool CIppImageConverter::MonoGVSP_PIX_10BitPackedToBGR24(u32 w, u32 h, Src src, Dst dst,
                                                         bool flip) {
    return Run<ToBGR24>(w, h, MonoGvsp10{src}, dst, flip);
}
bool CIppImageConverter::MonoGVSP_PIX_10BitPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, MonoGvsp10{src}, dst, flip);
}
bool CIppImageConverter::MonoGVSP_PIX_10BitPackedToMono8(u32 w, u32 h, Src src, Dst dst,
                                                         bool flip) {
    return Run<ToMono8>(w, h, MonoGvsp10{src}, dst, flip);
}
bool CIppImageConverter::MonoGVSP_PIX_10BitPackedToMono16(u32 w, u32 h, Src src, Dst dst,
                                                          bool flip) {
    return Run<ToMono16>(w, h, MonoGvsp10{src}, dst, flip);
}
// The ten significant bits end up at the top of each 16-bit word, whereas the Mono16 form leaves
// them at the bottom, so a reader of the output must know which of the two was called.
bool CIppImageConverter::MonoGVSP_PIX_10BitPackedToMono16MSB(u32 w, u32 h, Src src, Dst dst,
                                                             bool flip) {
    return Run<ToMono16MSB>(w, h, MonoGvsp10{src}, dst, flip);
}
