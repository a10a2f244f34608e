#include "imaging/detail/LutDispatch.h"

#include "imaging/detail/SourceKinds.h"
#include "seqlib/Codes.h"

namespace imaging::detail {

namespace {

using C1 = CIpp1DLookupConverter;
using C3 = CIpp3DLookupConverter;
using Shared = CIppLookupConverter;  // the colour methods both converters have

// A method of the 1D converter only.
constexpr LutCall OneD(bool (*call)(C1&, const Job&), unsigned bitsPerPixel) {
    return {call, nullptr, bitsPerPixel, Planes::kOne};
}
// A method that both converters share, called on each.
template <bool (*kCall)(Shared&, const Job&)>
constexpr LutCall Both(unsigned bitsPerPixel, Planes planes = Planes::kOne) {
    return {[](C1& c, const Job& j) { return kCall(c, j); },
            [](C3& c, const Job& j) { return kCall(c, j); }, bitsPerPixel, planes};
}
// A method of each converter's own, whose planes come in an order of its own.
constexpr LutCall Split(bool (*oneD)(C1&, const Job&), bool (*threeD)(C3&, const Job&),
                        Planes planes) {
    return {oneD, threeD, 0, planes};
}

bool Over32Bits(const ImageInfo& source) {
    return source.bitDepth > 32;
}

struct LutRow {
    SourceKind source;
    std::optional<LutCall> bgr24{}, bgrx{}, bgr48{}, mono16{}, mono8{};  // empty: no call
};

constexpr LutCall kMono8ToBGR = OneD(Plain<&C1::Mono8ToBGR>, 8);
constexpr LutCall kMono8ToBGRx = OneD(Plain<&C1::Mono8ToBGRx>, 8);
// Mono16 takes every layout without a row of its own as 16-bit samples as they are.
constexpr LutCall kMono16AsItIs = OneD(Real<&C1::Mono16ToMono16>, 16);

const LutRow kRows[] = {
    // Grey layouts.
    {.source = {kFormatMono, kFormatMonoBayer, Bits<8, 8>},
     .bgr24 = kMono8ToBGR,
     .bgrx = kMono8ToBGRx,
     .mono8 = OneD(Plain<&C1::Mono8ToMono8>, 8)},
    {.source = {kFormatMono, kFormatMonoBayer, Deep16},
     .bgr24 = OneD(Real<&C1::Mono16ToBGR>, 16),
     .bgrx = OneD(Real<&C1::Mono16ToBGRx>, 16),
     .mono8 = OneD(Real<&C1::Mono16ToMono8>, 16)},
    {.source = {kFormatMonoBayerLE, Bits<8>}, .bgr24 = kMono8ToBGR},
    {.source = {kFormatMonoLE, kFormatMonoBayerLE, Bits<8, 8>}, .bgrx = kMono8ToBGRx},
    {.source = {kFormatMonoLE, kFormatMonoBayerLE},
     .bgr24 = OneD(Real<&C1::Mono16MSBToBGR24>, 16),
     .bgrx = OneD(Real<&C1::Mono16MSBToBGRx>, 16),
     .mono16 = OneD(Real<&C1::Mono16MSBToMono16>, 16),
     .mono8 = OneD(Real<&C1::Mono16MSBToMono8>, 16)},
    // The big-endian Bayer layout has no call into BGR24.
    {.source = {kFormatMonoBE}, .bgr24 = OneD(Real<&C1::Mono16MSBSwapToBGR24>, 16)},
    {.source = {kFormatMonoBE, kFormatMonoBayerBE},
     .bgrx = OneD(Depth<&C1::Mono16MSBSwapToBGRx>, 16),
     .mono16 = OneD(Real<&C1::Mono16MSBSwapToMono16>, 16),
     .mono8 = OneD(Real<&C1::Mono16MSBSwapToMono8>, 16)},
    {.source = {kFormatMonoPixelPacked, kFormatMonoBayerPixelPacked, Bits<8, 8>},
     .bgr24 = kMono8ToBGR,
     .bgrx = kMono8ToBGRx},
    {.source = {kFormatMonoPixelPacked, kFormatMonoBayerPixelPacked},
     .bgr24 = OneD(DepthReal<&C1::Mono16PixelPackedToBGR24>, 0),
     .bgrx = OneD(DepthReal<&C1::Mono16PixelPackedToBGRx>, 0),
     .mono16 = OneD(DepthReal<&C1::Mono16PixelPackedToMono16>, 0),
     .mono8 = OneD(DepthReal<&C1::Mono16PixelPackedToMono8>, 0)},
    {.source = {kFormatMonoPixelPacked8448, kFormatMonoBayerPixelPacked8448},
     .bgr24 = OneD(DepthReal<&C1::Mono16PixelPacked8448ToBGR24>, 12),
     .bgrx = OneD(DepthReal<&C1::Mono16PixelPacked8448ToBGRx>, 12),
     .mono16 = OneD(DepthReal<&C1::Mono16PixelPacked8448ToMono16>, 12),
     .mono8 = OneD(DepthReal<&C1::Mono16PixelPacked8448ToMono8>, 12)},
    {.source = {kFormatMonoPixelPackedMsb, kFormatMonoBayerPixelPackedMsb},
     .bgr24 = OneD(DepthReal<&C1::Mono16PixelPacked8844ToBGR24>, 12),
     .bgrx = OneD(DepthReal<&C1::Mono16PixelPacked8844ToBGRx>, 12),
     .mono16 = OneD(DepthReal<&C1::Mono16PixelPacked8844ToMono16>, 12),
     .mono8 = OneD(DepthReal<&C1::Mono16PixelPacked8844ToMono8>, 12)},

    // Colour layouts.
    {.source = {kFormatBgr10Packed},
     .bgr24 = Both<Plain<&Shared::BGR10PixelPackedToBGR24>>(30),
     .bgrx = Both<Plain<&Shared::BGR10PixelPackedToBGRx>>(30)},
    {.source = {kFormatGvspBgr10PackedV1},
     .bgr24 = Both<Plain<&Shared::GVSPBGR10v1ToBGR24>>(32),
     .bgrx = Both<Plain<&Shared::GVSPBGR10v1ToBGRx>>(32)},
    {.source = {kFormatGvspBgr10PackedV2},
     .bgr24 = Both<Plain<&Shared::GVSPBGR10v2ToBGR24>>(32),
     .bgrx = Both<Plain<&Shared::GVSPBGR10v2ToBGRx>>(32)},
    {.source = {kFormatBgr, Bits<24, 8>}, .bgr24 = Both<Plain<&Shared::BGR24ToBGR24>>(24)},
    {.source = {kFormatBgr, Bits<24>}, .bgrx = Both<Plain<&Shared::BGR24ToBGRx>>(24)},
    {.source = {kFormatBgr, Bits<48>},
     .bgr24 = Both<Real<&Shared::BGR48ToBGR24>>(48),
     .bgrx = Both<Real<&Shared::BGR48ToBGRx>>(48),
     .bgr48 = Both<Real<&Shared::BGR48ToBGR48>>(48)},
    {.source = {kFormatBgrPlanar, Bits<24>},
     .bgr24 = Split(ThreePlanes<&C1::BGR24PToBGR24, 2, 0, 1>,
                    ThreePlanes<&C3::BGR24PToBGR24, 0, 2, 1>, Planes::kThree8)},
    {.source = {kFormatBgrPlanar, Bits<24, 8>},
     .bgrx = Both<ThreePlanes<&Shared::BGR24PToBGRx, 2, 1, 0>>(0, Planes::kThree8)},
    {.source = {kFormatBgrPlanar, Bits<48>},
     .bgr24 = Split(ThreePlanesReal<&C1::BGR48PToBGR24, 2, 1, 0>,
                    ThreePlanesReal<&C3::BGR48PToBGR24, 0, 1, 2>, Planes::kThree16)},
    {.source = {kFormatBgrPlanar, Bits<48, 10, 12, 14>},
     .bgrx = Both<ThreePlanesReal<&Shared::BGR48PToBGRx, 2, 1, 0>>(0, Planes::kThree16)},
    {.source = {kFormatRgb, Bits<24>},
     .bgr24 = Both<Plain<&Shared::RGB24ToBGR24>>(24),
     .bgrx = Both<Plain<&Shared::RGB24ToBGRx>>(24)},
    {.source = {kFormatRgb, Bits<48>},
     .bgr24 = Both<Real<&Shared::RGB48ToBGR24>>(48),
     .bgrx = Both<Real<&Shared::RGB48ToBGRx>>(48),
     .bgr48 = Both<Real<&Shared::RGB48ToBGR48>>(48)},
    {.source = {kFormatBgrx, Bits<32, 8>},
     .bgr24 = Both<Plain<&Shared::BGRxToBGR24>>(32),
     .bgrx = Both<Plain<&Shared::BGRxToBGRx>>(32)},
    {.source = {kFormatBgrx, Over32Bits}, .bgrx = Both<Real<&Shared::BGR64ToBGRx>>(64)},
    {.source = {kFormatBgrx, Bits<64>}, .bgr48 = Both<Real<&Shared::BGR64ToBGR48>>(64)},
    {.source = {kFormatYuv422},
     .bgr24 = Both<Plain<&Shared::YUV422ToBGR24>>(16),
     .bgrx = Both<Plain<&Shared::YUV422ToBGRx>>(16)},
    {.source = {kFormatYuv422_10BitPacked},
     .bgr24 = Both<Plain<&Shared::YUV422_10BitPPToBGR24>>(20),
     .bgrx = Both<Plain<&Shared::YUV422_10BitPPToBGRx>>(20)},
    {.source = {kFormatUvy422},
     .bgr24 = Both<Plain<&Shared::UVY422ToBGR24>>(16),
     .bgrx = Both<Plain<&Shared::UVY422ToBGRx>>(16)},
    {.source = {kFormatUvy411},
     .bgr24 = Both<Plain<&Shared::UVY411ToBGR24>>(12),
     .bgrx = Both<Plain<&Shared::UVY411ToBGRx>>(12)},
    {.source = {kFormatUvy444},
     .bgr24 = Both<Plain<&Shared::UVY444ToBGR24>>(24),
     .bgrx = Both<Plain<&Shared::UVY444ToBGRx>>(24)},
    {.source = {kFormatBgr555},
     .bgr24 = Both<Plain<&Shared::BGR555PackedToBGR24>>(16),
     .bgrx = Both<Plain<&Shared::BGR555PackedToBGRx>>(16)},
    {.source = {kFormatBgr565},
     .bgr24 = Both<Plain<&Shared::BGR565PackedToBGR24>>(16),
     .bgrx = Both<Plain<&Shared::BGR565PackedToBGRx>>(16)},
};

std::optional<LutCall> LutRow::*ColumnOf(LutTarget target) {
    switch (target) {
        case LutTarget::kBGR24:
            return &LutRow::bgr24;
        case LutTarget::kBGRx:
            return &LutRow::bgrx;
        case LutTarget::kBGR48:
            return &LutRow::bgr48;
        case LutTarget::kMono16:
            return &LutRow::mono16;
        case LutTarget::kMono8:
            break;
    }
    return &LutRow::mono8;
}

}  // namespace

std::optional<LutCall> FindLutCall(LutTarget target, const ImageInfo& source) {
    if (auto call = FirstFilled(kRows, ColumnOf(target), source)) return call;
    if (target == LutTarget::kMono16) return kMono16AsItIs;
    return std::nullopt;
}

}  // namespace imaging::detail
