// The conversions of CIppImageConverter to planar YUV.
#include "pixmorph/IppImageConverter.h"
#include "pixmorph/detail/PlanarYuvRows.h"

using namespace pixmorph::detail;

namespace {

// These are compile-time template arguments, so the chroma mode is fixed in each instantiation and
// not tested per image. In 4:2:0 a chroma plane has half the rows of the luma plane, in 4:2:2 it
// has all of them. A 640x480 image therefore has 240 chroma rows in the first case and 480 in the
// second.
constexpr ChromaRows k420 = ChromaRows::k420;
constexpr ChromaRows k422 = ChromaRows::k422;

}  // namespace

// The source pointer is wrapped in a row reader for its pixel layout, and ToPlanarYuv does the
// rest. Sizes, planes and flip go through unchanged and nothing is tested here, so the result is
// exactly what the template returns. A new source layout needs a reader and a pair of methods such
// as this one and the next.
bool CIppImageConverter::BGR24PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k420>(w, h, Bgr24Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::BGR24PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k422>(w, h, Bgr24Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::RGB24PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k420>(w, h, Rgb24Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::RGB24PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k422>(w, h, Rgb24Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::BGR32PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k420>(w, h, Bgrx32Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::BGR32PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                              bool flip) {
    return ToPlanarYuv<k422>(w, h, Bgrx32Rows{src}, y, u, v, flip);
}
// The second pair of braces is needed because the pointer sits in an aggregate nested in the
// reader, not directly in it as with the 24-bit readers.
bool CIppImageConverter::BGR555PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                               bool flip) {
    return ToPlanarYuv<k420>(w, h, Bgr555Rows{{src}}, y, u, v, flip);
}
bool CIppImageConverter::BGR555PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                               bool flip) {
    return ToPlanarYuv<k422>(w, h, Bgr555Rows{{src}}, y, u, v, flip);
}
bool CIppImageConverter::BGR565PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                               bool flip) {
    return ToPlanarYuv<k420>(w, h, Bgr565Rows{{src}}, y, u, v, flip);
}
bool CIppImageConverter::BGR565PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v,
                                               bool flip) {
    return ToPlanarYuv<k422>(w, h, Bgr565Rows{{src}}, y, u, v, flip);
}
// YUV422 and UVY422 hold the same samples in a different byte order, so only the reader type
// separates these two methods from the UVY422 pair below.
bool CIppImageConverter::YUV422ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k420>(w, h, Yuv422Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::YUV422ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k422>(w, h, Yuv422Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::UVY422ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k420>(w, h, Uvy422Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::UVY422ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k422>(w, h, Uvy422Rows{src}, y, u, v, flip);
}
// Despite the YUV in the name, the source is read with Uvy411Rows, and the YUV444 pair below
// likewise uses Uvy444Rows. Callers must supply the byte order of the reader, not the one the
// method name suggests.
bool CIppImageConverter::YUV411ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k420>(w, h, Uvy411Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::YUV411ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k422>(w, h, Uvy411Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::YUV444ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k420>(w, h, Uvy444Rows{src}, y, u, v, flip);
}
bool CIppImageConverter::YUV444ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k422>(w, h, Uvy444Rows{src}, y, u, v, flip);
}
// The parameters come as blue, red, green, but the reader is filled as blue, green, red. All three
// have the same type, so the compiler accepts a swapped pair silently and the picture merely gets
// wrong colours. Keep the reordering in both planar methods.
bool CIppImageConverter::BGRPlannarToYUV420P(u32 w, u32 h, Src blue, Src red, Src green, Dst y,
                                             Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k420>(w, h, PlanarBgrRows{{blue, green, red}}, y, u, v, flip);
}
bool CIppImageConverter::BGRPlannarToYUV422P(u32 w, u32 h, Src blue, Src red, Src green, Dst y,
                                             Dst u, Dst v, bool flip) {
    return ToPlanarYuv<k422>(w, h, PlanarBgrRows{{blue, green, red}}, y, u, v, flip);
}
