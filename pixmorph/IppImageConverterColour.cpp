// The RGB sources of CIppImageConverter.
#include "pixmorph/IppImageConverter.h"

#include "pixmorph/detail/ConverterRun.h"

using namespace pixmorph::detail;

using Bgr10p = Bgr10<Bgr10BitStream>;
using GvspV1 = Bgr10<GvspBgr10V1>;
using GvspV2 = Bgr10<GvspBgr10V2>;

// The source struct decides how bits are read and the template argument decides how pixels are
// written; Run joins the two. A method must therefore get both right, since any mismatch with its
// name still compiles. No depth is passed because the packed layout fixes it at ten bits a colour.
bool CIppImageConverter::BGR10PixelPackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr10p{src}, dst, flip);
}
bool CIppImageConverter::BGR10PixelPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr10p{src}, dst, flip);
}
bool CIppImageConverter::BGR10PixelPackedToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Bgr10p{src}, dst, flip);
}
// The v1 and v2 methods differ only in the unpacker behind the alias. Both accept a plain byte
// pointer, so nothing here detects a frame of the other layout; the caller has to choose by the
// frame's format.
bool CIppImageConverter::GVSPBGR10v1ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, GvspV1{src}, dst, flip);
}
bool CIppImageConverter::GVSPBGR10v1ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, GvspV1{src}, dst, flip);
}
bool CIppImageConverter::GVSPBGR10v2ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, GvspV2{src}, dst, flip);
}
bool CIppImageConverter::GVSPBGR10v2ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, GvspV2{src}, dst, flip);
}
bool CIppImageConverter::GVSPBGR10v2ToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, GvspV2{src}, dst, flip);
}

// Equal source and target layouts still go through Run rather than a block copy, because flip can
// reverse the rows and an enabled colour map alters 8-bit targets.
bool CIppImageConverter::BGR24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr24{src}, dst, flip);
}
bool CIppImageConverter::BGR24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr24{src}, dst, flip);
}
// The channel order changes through the target here, whereas RGB24ToBGR24 changes it through the
// source. Either way the stored bytes 10, 20, 30 come out as 30, 20, 10 when no colour map is
// enabled.
bool CIppImageConverter::BGR24ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Bgr24{src}, dst, flip);
}
bool CIppImageConverter::BGR24ToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Bgr24{src}, dst, flip);
}
// The depth travels with the pointer because a 16-bit word alone does not tell its full scale:
// 1023 is the brightest value at 10 bits but a dark one at 16. It is not checked in this method;
// the refusal of a bad depth comes back as the result of Run.
bool CIppImageConverter::BGR48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr48{src, real}, dst, flip);
}
bool CIppImageConverter::BGR48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr48{src, real}, dst, flip);
}
bool CIppImageConverter::BGR48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Bgr48{src, real}, dst, flip);
}
bool CIppImageConverter::RGB24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Rgb24{src}, dst, flip);
}
// The samples are 8-bit by definition, so the depth argument is ignored and no value of it can
// make the call fail.
bool CIppImageConverter::RGB24ToBGRx(u32 w, u32 h, u32 /*real*/, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Rgb24{src}, dst, flip);
}
bool CIppImageConverter::RGB48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppImageConverter::RGB48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppImageConverter::RGB48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppImageConverter::BGRxToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgrx32{src}, dst, flip);
}
// The fourth byte is not carried over from the source: the target layout sets it to 0xFF.
bool CIppImageConverter::BGRxToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgrx32{src}, dst, flip);
}
bool CIppImageConverter::BGR64ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr64{src, real}, dst, flip);
}
bool CIppImageConverter::BGR64ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr64{src, real}, dst, flip);
}
bool CIppImageConverter::BGR64ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Bgr64{src, real}, dst, flip);
}
bool CIppImageConverter::BGR555PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr555{src}, dst, flip);
}
bool CIppImageConverter::BGR555PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr555{src}, dst, flip);
}
bool CIppImageConverter::BGR555PackedToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Bgr555{src}, dst, flip);
}
bool CIppImageConverter::BGR565PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Bgr565{src}, dst, flip);
}
bool CIppImageConverter::BGR565PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Bgr565{src}, dst, flip);
}
bool CIppImageConverter::BGR565PackedToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Bgr565{src}, dst, flip);
}

// Planes arrive here as blue, green, red, while the planar methods that produce BGRx take red,
// green, blue. All three have the same pointer type, so a call copied from one group to the other
// compiles and swaps red with blue.
bool CIppImageConverter::BGR24PToBGR24(u32 w, u32 h, Src blue, Src green, Src red, Dst dst,
                                       bool flip) {
    return Run<ToBGR24>(w, h, Planar<std::uint8_t>{blue, green, red}, dst, flip);
}
bool CIppImageConverter::BGR48PToBGR24(u32 w, u32 h, int real, Src blue, Src green, Src red,
                                       Dst dst, bool flip) {
    // For example, -1 wraps to 4294967295, far above the 16 bits a sample can hold.
    const auto bits = static_cast<unsigned>(real);  // a negative depth becomes invalid
    return Run<ToBGR24>(w, h, Planar<std::uint16_t>{blue, green, red, bits}, dst, flip);
}
bool CIppImageConverter::BGR24PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst,
                                      bool flip) {
    // The struct is filled blue, green, red whatever the parameter order, so the reversal of the
    // arguments happens on this line and must be kept.
    return Run<ToBGRx>(w, h, Planar<std::uint8_t>{blue, green, red}, dst, flip);
}
bool CIppImageConverter::BGR30PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst,
                                      bool flip) {
    // The depth is fixed at 10, so a full-scale sample is 1023; planes of another depth need the
    // method that takes `real`.
    return Run<ToBGRx>(w, h, Planar<std::uint16_t>{blue, green, red, 10}, dst, flip);
}
bool CIppImageConverter::BGR36PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst,
                                      bool flip) {
    // Same as the 10-bit form but with full scale at 4095.
    return Run<ToBGRx>(w, h, Planar<std::uint16_t>{blue, green, red, 12}, dst, flip);
}
// Despite the number in its name, this method assumes no depth: the caller's `real` sets the full
// scale of all three planes.
bool CIppImageConverter::BGR42PToBGRx(u32 w, u32 h, u32 real, Src red, Src green, Src blue, Dst dst,
                                      bool flip) {
    return Run<ToBGRx>(w, h, Planar<std::uint16_t>{blue, green, red, real}, dst, flip);
}
