// The colour sources of both look-up converters.
#include "pixmorph/IppLookupConverter.h"

#include "pixmorph/detail/LookupRun.h"

using namespace pixmorph::detail;
using Layout = CIppLookupConverter::Layout;

using Bgr10p = Bgr10<Bgr10BitStream>;
using GvspV1 = Bgr10<GvspBgr10V1>;
using GvspV2 = Bgr10<GvspBgr10V2>;

// The conversions do no checking themselves. Each wraps the source pointer in a reader type, fixes
// the target layout as a template argument and returns whatever Run reports. A new source format
// therefore needs its own reader and one such call per target.
bool CIppLookupConverter::BGR10PixelPackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgr10p{src}, dst, flip);
}
bool CIppLookupConverter::BGR10PixelPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr10p{src}, dst, flip);
}
// The 10-bit packings differ here just in the unpacker given to Bgr10. All take the same pointer
// type, so data of another packing is accepted without complaint and comes out in wrong colours.
bool CIppLookupConverter::GVSPBGR10v1ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, GvspV1{src}, dst, flip);
}
bool CIppLookupConverter::GVSPBGR10v1ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, GvspV1{src}, dst, flip);
}
bool CIppLookupConverter::GVSPBGR10v2ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, GvspV2{src}, dst, flip);
}
bool CIppLookupConverter::GVSPBGR10v2ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, GvspV2{src}, dst, flip);
}

// Equal layouts do not make this a plain copy: the pixels still go through Run.
bool CIppLookupConverter::BGR24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgr24{src}, dst, flip);
}
bool CIppLookupConverter::BGR24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr24{src}, dst, flip);
}
// The bit count travels with the pointer because the 16-bit container does not tell how many
// levels are in use: 10 significant bits give 1024 levels, 12 give 4096.
bool CIppLookupConverter::BGR48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgr48{src, real}, dst, flip);
}
bool CIppLookupConverter::BGR48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr48{src, real}, dst, flip);
}
// The destination needs 6 bytes a pixel here, so a row of 640 takes 3840 bytes against 1920 for
// BGR24 and 2560 for BGRx.
bool CIppLookupConverter::BGR48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR48>(w, h, Bgr48{src, real}, dst, flip);
}
// Red-first sources need just another reader; the output order stays blue first.
bool CIppLookupConverter::RGB24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Rgb24{src}, dst, flip);
}
bool CIppLookupConverter::RGB24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Rgb24{src}, dst, flip);
}
bool CIppLookupConverter::RGB48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppLookupConverter::RGB48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppLookupConverter::RGB48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR48>(w, h, Rgb48{src, real}, dst, flip);
}
bool CIppLookupConverter::BGRxToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgrx32{src}, dst, flip);
}
bool CIppLookupConverter::BGRxToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgrx32{src}, dst, flip);
}
bool CIppLookupConverter::BGR64ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr64{src, real}, dst, flip);
}
// The fourth sample has no place in the target: 8 bytes a pixel come in and 6 go out.
bool CIppLookupConverter::BGR64ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR48>(w, h, Bgr64{src, real}, dst, flip);
}
// The 16-bit packed formats take no bit count, as the format fixes it: five bits for each channel
// here, and six for green in the 565 layout.
bool CIppLookupConverter::BGR555PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgr555{src}, dst, flip);
}
bool CIppLookupConverter::BGR555PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr555{src}, dst, flip);
}
bool CIppLookupConverter::BGR565PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Bgr565{src}, dst, flip);
}
bool CIppLookupConverter::BGR565PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Bgr565{src}, dst, flip);
}

// The plane order of this helper is the one Planar takes, so a derived converter must reorder its
// own arguments before calling.
bool CIppLookupConverter::PlanarToBGR24(u32 w, u32 h, u32 real, Src blue, Src green, Src red,
                                        Dst dst, bool flip) {
    // The sample type is a template argument of the reader, so the run-time choice between 8 and
    // 16 bits has to be made before Run is called.
    if (real == 0)
        return Run<Layout::kBGR24>(w, h, Planar<std::uint8_t>{blue, green, red}, dst, flip);
    return Run<Layout::kBGR24>(w, h, Planar<std::uint16_t>{blue, green, red, real}, dst, flip);
}
// The planes arrive red first and are handed on blue first. They share one type, so a mix-up here
// would compile and exchange red and blue in the picture.
bool CIppLookupConverter::BGR24PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst,
                                       bool flip) {
    return Run<Layout::kBGRx>(w, h, Planar<std::uint8_t>{blue, green, red}, dst, flip);
}
// Zero bits does not select 8-bit planes here, unlike in PlanarToBGR24; the planes are read as
// 16-bit samples whatever the count.
bool CIppLookupConverter::BGR48PToBGRx(u32 w, u32 h, u32 real, Src red, Src green, Src blue,
                                       Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Planar<std::uint16_t>{blue, green, red, real}, dst, flip);
}

// A Row carries grey values or BGR triples, so the table works on colours already converted from
// YUV, not on luma and chroma.
bool CIppLookupConverter::YUV422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Yuv422{src}, dst, flip);
}
bool CIppLookupConverter::YUV422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Yuv422{src}, dst, flip);
}
bool CIppLookupConverter::YUV422_10BitPPToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Yuv422Packed10{src}, dst, flip);
}
bool CIppLookupConverter::YUV422_10BitPPToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Yuv422Packed10{src}, dst, flip);
}
// This has the same size as YUV422, 2 bytes a pixel, with chroma ahead of luma. A buffer of the
// other order cannot be detected.
bool CIppLookupConverter::UVY422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Uvy422{src}, dst, flip);
}
bool CIppLookupConverter::UVY422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Uvy422{src}, dst, flip);
}
// Four neighbouring pixels share one U and V pair, so 4 pixels take 6 bytes.
bool CIppLookupConverter::UVY411ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Uvy411{src}, dst, flip);
}
bool CIppLookupConverter::UVY411ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Uvy411{src}, dst, flip);
}
// Each pixel has its own U and V, 3 bytes in all, so no pixel depends on its neighbours.
bool CIppLookupConverter::UVY444ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGR24>(w, h, Uvy444{src}, dst, flip);
}
bool CIppLookupConverter::UVY444ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<Layout::kBGRx>(w, h, Uvy444{src}, dst, flip);
}
