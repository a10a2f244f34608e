// The YUV sources of CIppImageConverter.
#include "pixmorph/IppImageConverter.h"

#include "pixmorph/detail/ConverterRun.h"

using namespace pixmorph::detail;

// The source type tells how samples are read and the template argument tells how pixels are
// written, so a conversion is just a pairing of the two. No argument is tested here; the result is
// what Run returns.
bool CIppImageConverter::YUV422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Yuv422{src}, dst, flip);
}
bool CIppImageConverter::YUV422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Yuv422{src}, dst, flip);
}
bool CIppImageConverter::YUV422ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Yuv422{src}, dst, flip);
}
bool CIppImageConverter::YUV422_10BitPPToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Yuv422Packed10{src}, dst, flip);
}
bool CIppImageConverter::YUV422_10BitPPToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Yuv422Packed10{src}, dst, flip);
}
// This target has three 16-bit samples a pixel, so dst needs six bytes for each one: a row of 640
// pixels fills 3840 bytes, twice what the BGR24 method needs for the same source.
bool CIppImageConverter::YUV422_10BitPPToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR48>(w, h, Yuv422Packed10{src}, dst, flip);
}
// The V plane comes before the U plane in the parameters, while the reader takes luma, U, V. Both
// planes have the same type, so a mistaken order compiles and exchanges the two colour
// differences.
bool CIppImageConverter::YUV420PlanarToBGR24(u32 w, u32 h, Src luma, Src v, Src u, Dst dst,
                                             bool flip) {
    return Run<ToBGR24>(w, h, Yuv420Planar{luma, u, v}, dst, flip);
}
bool CIppImageConverter::YUV420PlanarToBGRx(u32 w, u32 h, Src luma, Src v, Src u, Dst dst,
                                            bool flip) {
    return Run<ToBGRx>(w, h, Yuv420Planar{luma, u, v}, dst, flip);
}
// Only the reader differs from the YUV422 methods, since chroma comes first in each group here.
bool CIppImageConverter::UVY422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Uvy422{src}, dst, flip);
}
bool CIppImageConverter::UVY422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Uvy422{src}, dst, flip);
}
bool CIppImageConverter::UVY422ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Uvy422{src}, dst, flip);
}
bool CIppImageConverter::UVY411ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Uvy411{src}, dst, flip);
}
bool CIppImageConverter::UVY411ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Uvy411{src}, dst, flip);
}
bool CIppImageConverter::UVY411ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Uvy411{src}, dst, flip);
}
bool CIppImageConverter::UVY444ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGR24>(w, h, Uvy444{src}, dst, flip);
}
bool CIppImageConverter::UVY444ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToBGRx>(w, h, Uvy444{src}, dst, flip);
}
bool CIppImageConverter::UVY444ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip) {
    return Run<ToRGB24>(w, h, Uvy444{src}, dst, flip);
}
