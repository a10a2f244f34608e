#include "imaging/detail/ConversionRows.h"

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace imaging::detail {

namespace {

using Converter = CIppImageConverter;

// The call shapes of the imaging-library methods.
template <auto M>
bool Plain(const Job& j) {
    return (j.ipp->*M)(j.width, j.height, j.planes[0], j.dst, j.flip);
}
template <auto M>
bool Real(const Job& j) {
    return (j.ipp->*M)(j.width, j.height, j.real, j.planes[0], j.dst, j.flip);
}
template <auto M>
bool DepthReal(const Job& j) {
    return (j.ipp->*M)(j.width, j.height, j.depth, j.real, j.planes[0], j.dst, j.flip);
}
template <auto M, int kA, int kB, int kC>
bool ThreePlanes(const Job& j) {
    return (j.ipp->*M)(j.width, j.height, j.planes[kA], j.planes[kB], j.planes[kC], j.dst, j.flip);
}
template <auto M, int kA, int kB, int kC>
bool ThreePlanesReal(const Job& j) {
    return (j.ipp->*M)(j.width, j.height, j.real, j.planes[kA], j.planes[kB], j.planes[kC], j.dst,
                       j.flip);
}

Row Passed(Method m, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kPassed, 0, bits, planes};
}
Row Success(Method m, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kSuccess, 0, bits, planes};
}
Row Failing(Method m, std::int32_t code, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kCode, code, bits, planes};
}
Row Decoded(Decoder decoder, Method m) {
    return {m, Outcome::kSuccess, 0, 0, Planes::kOne, decoder};
}
bool Refuse(const Job&) {
    return false;
}

using Rule = std::optional<Row>;
constexpr unsigned kSourceDepth = 0;  // the method reads the source's own bit depth

bool IsPlainMono(std::uint32_t f) {
    return f == kFormatMono || f == kFormatMonoBayer || IsTofFormat(f);
}

// The grey depth rule: 8-bit samples, or 16-bit samples with 9 to 16 significant bits.
Rule GreyRule(const ImageInfo& s, Method mono8, Method mono16) {
    if (s.realBitDepth == 8 && s.bitDepth == 8) return Success(mono8, 8);
    if (s.realBitDepth > 8 && s.realBitDepth <= 16 && s.bitDepth == 16) return Success(mono16, 16);
    return std::nullopt;
}

// The camera-decoder rows, all converting the decoded 8-bit frame with `mono8`.
Rule CameraRule(std::uint32_t f, Method mono8) {
    switch (f) {
        case kFormatPhotonFocusDoubleRateMono:
            return Decoded(Decoder::kDoubleRate, mono8);
        case kFormatPhotonFocusDoubleRateBayer:
            return Decoded(Decoder::kDoubleRateColour, mono8);
        case kFormatPhotonFocusQuadRateMono:
        case kFormatPhotonFocusQuadRateBayer:
            return Decoded(Decoder::kQuadRate, mono8);
        default:
            return std::nullopt;
    }
}

// The 16-bit and packed grey layouts, which every target but RGB24 and BGR48 takes: one method
// each, all with the same outcome but the GigE Vision one, whose result always passes.
struct GreyFamily {
    Method msb, swapped, packed, packed8448, packed8844, gvsp10;
    Outcome outcome;
};

Rule GreyFamilyRow(std::uint32_t f, const GreyFamily& m) {
    switch (f) {
        case kFormatMonoLE:
        case kFormatMonoBayerLE:
            return Row{m.msb, m.outcome, 0, 16};
        case kFormatMonoBE:
        case kFormatMonoBayerBE:
            return Row{m.swapped, m.outcome, 0, 16};
        case kFormatMonoPixelPacked:
        case kFormatMonoBayerPixelPacked:
            return Row{m.packed, m.outcome, 0, kSourceDepth};
        case kFormatMonoPixelPacked8448:
        case kFormatMonoBayerPixelPacked8448:
            return Row{m.packed8448, m.outcome, 0, 12};
        case kFormatMonoPixelPackedMsb:
        case kFormatMonoBayerPixelPackedMsb:
            return Row{m.packed8844, m.outcome, 0, 12};
        case kFormatMonoGvsp10Packed:
        case kFormatMonoBayerGvsp10Packed:
            return Passed(m.gvsp10, 12);
        default:
            return std::nullopt;
    }
}

bool IsMonoLe(std::uint32_t f) {
    return f == kFormatMonoLE || f == kFormatMonoBayerLE;
}
bool IsMonoPixelPacked(std::uint32_t f) {
    return f == kFormatMonoPixelPacked || f == kFormatMonoBayerPixelPacked;
}

// The rows that ConvertToBGR24 and ConvertToBGRx share apart from their methods.
struct ColourFamily {
    Method mono8, mono16;
    GreyFamily grey;
    Method bgr10Packed, gvspV1, gvspV2, yuv422_10, yuv420, uvy422, uvy411, uvy444, bgr555, bgr565;
};

Rule SharedColourRow(const ImageInfo& s, const ColourFamily& m) {
    const std::uint32_t f = s.imageFormat;
    if (IsPlainMono(f)) return GreyRule(s, m.mono8, m.mono16);
    if (auto camera = CameraRule(f, m.mono8)) return camera;
    if (auto grey = GreyFamilyRow(f, m.grey)) return grey;
    switch (f) {
        case kFormatBgr10Packed:
            return Passed(m.bgr10Packed, 30);
        case kFormatGvspBgr10PackedV1:
            return Passed(m.gvspV1, 32);
        case kFormatGvspBgr10PackedV2:
            return Passed(m.gvspV2, 32);
        case kFormatYuv422_10BitPacked:
            return Success(m.yuv422_10, 20);
        case kFormatYuv420Planar:
            return Failing(m.yuv420, kErrUnsupportedConversion, 0, Planes::kYuv420);
        case kFormatUvy422:
            return Failing(m.uvy422, kErrConversionUvy422, 16);
        case kFormatUvy411:
            return Failing(m.uvy411, kErrConversionUvy411, 12);
        case kFormatUvy444:
            return Failing(m.uvy444, kErrConversionUvy444, 24);
        case kFormatBgr555:
            return Passed(m.bgr555, 16);
        case kFormatBgr565:
            return Passed(m.bgr565, 16);
        case kFormatJpegEuresys:
            return Decoded(Decoder::kFrameGrabberJpeg, nullptr);
        case kFormatJpegIsg1394:
            return Decoded(Decoder::kFreeImageJpeg, nullptr);
        default:
            return std::nullopt;
    }
}

Rule Bgr24Row(const ImageInfo& s) {
    static const ColourFamily kMethods{
        Plain<&Converter::Mono8ToBGR>,
        Real<&Converter::Mono16ToBGR>,
        {Real<&Converter::Mono16MSBToBGR24>, Real<&Converter::Mono16MSBSwapToBGR24>,
         DepthReal<&Converter::Mono16PixelPackedToBGR24>,
         DepthReal<&Converter::Mono16PixelPacked8448ToBGR24>,
         DepthReal<&Converter::Mono16PixelPacked8844ToBGR24>,
         Plain<&Converter::MonoGVSP_PIX_10BitPackedToBGR24>, Outcome::kPassed},
        Plain<&Converter::BGR10PixelPackedToBGR24>,
        Plain<&Converter::GVSPBGR10v1ToBGR24>,
        Plain<&Converter::GVSPBGR10v2ToBGR24>,
        Plain<&Converter::YUV422_10BitPPToBGR24>,
        ThreePlanes<&Converter::YUV420PlanarToBGR24, 0, 2, 1>,
        Plain<&Converter::UVY422ToBGR24>,
        Plain<&Converter::UVY411ToBGR24>,
        Plain<&Converter::UVY444ToBGR24>,
        Plain<&Converter::BGR555PackedToBGR24>,
        Plain<&Converter::BGR565PackedToBGR24>};
    const std::uint32_t f = s.imageFormat, d = s.bitDepth, r = s.realBitDepth;
    if ((IsMonoLe(f) && d == 8) || (IsMonoPixelPacked(f) && r == 8 && d == 8)) {
        return Success(kMethods.mono8, 8);
    }
    switch (f) {
        case kFormatBgr:
            if (r == 8 && d == 24) return Success(Plain<&Converter::BGR24ToBGR24>, 24);
            if (d == 48) return Success(Real<&Converter::BGR48ToBGR24>, 48);
            return std::nullopt;
        case kFormatBgrPlanar:
            if (d == 24)
                return Success(ThreePlanes<&Converter::BGR24PToBGR24, 0, 1, 2>, 0, Planes::kThree8);
            if (d == 48) {
                return Success(ThreePlanesReal<&Converter::BGR48PToBGR24, 0, 1, 2>, 0,
                               Planes::kThree16);
            }
            return std::nullopt;
        case kFormatRgb:
            if (d == 24) return Success(Plain<&Converter::RGB24ToBGR24>, 24);
            if (d == 48) return Success(Real<&Converter::RGB48ToBGR24>, 48);
            return std::nullopt;
        case kFormatBgrx:
            if (r == 8 && d == 32) return Success(Plain<&Converter::BGRxToBGR24>, 32);
            if (d == 64) return Success(Real<&Converter::BGR64ToBGR24>, 64);
            return std::nullopt;
        case kFormatYuv422:
            return Failing(Plain<&Converter::YUV422ToBGR24>, kErrConversionYuv422, 16);
        default:
            return SharedColourRow(s, kMethods);
    }
}

Rule BgrxRow(const ImageInfo& s) {
    static const ColourFamily kMethods{
        Plain<&Converter::Mono8ToBGRx>,
        Real<&Converter::Mono16ToBGRx>,
        {Real<&Converter::Mono16MSBToBGRx>, Real<&Converter::Mono16MSBSwapToBGRx>,
         DepthReal<&Converter::Mono16PixelPackedToBGRx>,
         DepthReal<&Converter::Mono16PixelPacked8448ToBGRx>,
         DepthReal<&Converter::Mono16PixelPacked8844ToBGRx>,
         Plain<&Converter::MonoGVSP_PIX_10BitPackedToBGRx>, Outcome::kPassed},
        Plain<&Converter::BGR10PixelPackedToBGRx>,
        Plain<&Converter::GVSPBGR10v1ToBGRx>,
        Plain<&Converter::GVSPBGR10v2ToBGRx>,
        Plain<&Converter::YUV422_10BitPPToBGRx>,
        ThreePlanes<&Converter::YUV420PlanarToBGRx, 0, 2, 1>,
        Plain<&Converter::UVY422ToBGRx>,
        Plain<&Converter::UVY411ToBGRx>,
        Plain<&Converter::UVY444ToBGRx>,
        Plain<&Converter::BGR555PackedToBGRx>,
        Plain<&Converter::BGR565PackedToBGRx>};
    const std::uint32_t f = s.imageFormat, d = s.bitDepth, r = s.realBitDepth;
    if ((IsMonoLe(f) || IsMonoPixelPacked(f)) && r == 8 && d == 8) {
        return Success(kMethods.mono8, 8);
    }
    switch (f) {
        case kFormatBgr:
            if (d == 24) return Success(Plain<&Converter::BGR24ToBGRx>, 24);
            if (d == 48) return Success(Real<&Converter::BGR48ToBGRx>, 48);
            return std::nullopt;
        case kFormatBgrPlanar:
            if (r == 8 && d == 24) {
                return Success(ThreePlanes<&Converter::BGR24PToBGRx, 2, 1, 0>, 0, Planes::kThree8);
            }
            if (d != 48) return std::nullopt;
            if (r == 10)
                return Success(ThreePlanes<&Converter::BGR30PToBGRx, 2, 1, 0>, 0, Planes::kThree16);
            if (r == 12)
                return Success(ThreePlanes<&Converter::BGR36PToBGRx, 2, 1, 0>, 0, Planes::kThree16);
            if (r == 14) {
                return Success(ThreePlanesReal<&Converter::BGR42PToBGRx, 2, 1, 0>, 0,
                               Planes::kThree16);
            }
            return std::nullopt;
        case kFormatRgb:
            if (d == 24) return Success(Real<&Converter::RGB24ToBGRx>, 24);
            if (d == 48) return Success(Real<&Converter::RGB48ToBGRx>, 48);
            return std::nullopt;
        case kFormatBgrx:
            if (r == 8 && d == 32) return Success(Plain<&Converter::BGRxToBGRx>, 32);
            if (d == 64) return Success(Real<&Converter::BGR64ToBGRx>, 64);
            return std::nullopt;
        // The BGRx rows of the packed YUV layouts succeed whatever the method returns.
        case kFormatYuv422:
            return Success(Plain<&Converter::YUV422ToBGRx>, 16);
        case kFormatUvy422:
            return Success(kMethods.uvy422, 16);
        case kFormatUvy411:
            return Success(kMethods.uvy411, 12);
        case kFormatUvy444:
            return Success(kMethods.uvy444, 24);
        default:
            return SharedColourRow(s, kMethods);
    }
}

Rule Rgb24Row(const ImageInfo& s) {
    const std::uint32_t f = s.imageFormat, d = s.bitDepth, r = s.realBitDepth;
    // Grey gives the same bytes in either order.
    if (IsPlainMono(f))
        return GreyRule(s, Plain<&Converter::Mono8ToBGR>, Real<&Converter::Mono16ToBGR>);
    switch (f) {
        case kFormatBgr:
            if (r == 8 && d == 24) return Passed(Plain<&Converter::BGR24ToRGB24>, 24);
            if (d == 48) return Passed(Refuse, 48);
            return std::nullopt;
        case kFormatYuv422:
            return Passed(Plain<&Converter::YUV422ToRGB24>, 16);
        case kFormatUvy422:
            return Passed(Plain<&Converter::UVY422ToRGB24>, 16);
        case kFormatUvy411:
            return Passed(Plain<&Converter::UVY411ToRGB24>, 12);
        case kFormatUvy444:
            return Passed(Plain<&Converter::UVY444ToRGB24>, 24);
        case kFormatBgr555:
            return Passed(Plain<&Converter::BGR555PackedToRGB24>, 16);
        case kFormatBgr565:
            return Passed(Plain<&Converter::BGR565PackedToRGB24>, 16);
        default:
            return std::nullopt;
    }
}

Rule Bgr48Row(const ImageInfo& s) {
    const std::uint32_t d = s.bitDepth, r = s.realBitDepth;
    switch (s.imageFormat) {
        case kFormatBgr10Packed:
            return Passed(Plain<&Converter::BGR10PixelPackedToBGR48>, 30);
        case kFormatGvspBgr10PackedV2:
            return Passed(Plain<&Converter::GVSPBGR10v2ToBGR48>, 32);
        case kFormatBgr:
            if (r == 8 && d == 24) return Passed(Plain<&Converter::BGR24ToBGR48>, 24);
            if (d == 48) return Success(Real<&Converter::BGR48ToBGR48>, 48);
            return std::nullopt;
        case kFormatRgb:
            if (d == 48) return Passed(Real<&Converter::RGB48ToBGR48>, 48);
            return std::nullopt;
        case kFormatBgrx:
            if (d == 64) return Passed(Real<&Converter::BGR64ToBGR48>, 64);
            return std::nullopt;
        case kFormatYuv422_10BitPacked:
            return Success(Plain<&Converter::YUV422_10BitPPToBGR48>, 20);
        default:
            return std::nullopt;
    }
}

// Formats named in the mono tables whose pixel layout can't be known: no row.
bool IsUnknownMonoLayout(std::uint32_t f) {
    switch (f) {
        case kFormatMonoPcoPacked:
        case kFormatMonoBayerPcoPacked:
        case kFormatMono10Bit8Tap:
        case kFormatMonoBitflow10Packed:
        case kFormatMonoBayerBitflow10Packed:
        case kFormatPolarizedPpm:
        case kFormatPolarizedPpb:
        case kFormatPolarizedAdi:
            return true;
        default:
            return false;
    }
}

Rule Mono16Row(const ImageInfo& s) {
    static const GreyFamily kMethods{Real<&Converter::Mono16MSBToMono16>,
                                     Real<&Converter::Mono16MSBSwapToMono16>,
                                     DepthReal<&Converter::Mono16PixelPackedToMono16>,
                                     DepthReal<&Converter::Mono16PixelPacked8448ToMono16>,
                                     DepthReal<&Converter::Mono16PixelPacked8844ToMono16>,
                                     Plain<&Converter::MonoGVSP_PIX_10BitPackedToMono16>,
                                     Outcome::kPassed};
    if (auto grey = GreyFamilyRow(s.imageFormat, kMethods)) return grey;
    // Everything else is taken as 16-bit grey, which a source of another depth is not.
    if (IsUnknownMonoLayout(s.imageFormat) || s.bitDepth != 16) return std::nullopt;
    return Passed(Real<&Converter::Mono16ToMono16>, 16);
}

Rule Mono16MsbRow(const ImageInfo& s) {
    static const GreyFamily kMethods{Plain<&Converter::Mono16MSBToMono16MSB>,
                                     Plain<&Converter::Mono16MSBSwapToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPackedToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPacked8448ToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPacked8844ToMono16MSB>,
                                     Plain<&Converter::MonoGVSP_PIX_10BitPackedToMono16MSB>,
                                     Outcome::kPassed};
    if (s.imageFormat == kFormatMono || s.imageFormat == kFormatMonoBayer) {
        if (s.bitDepth == 8) return Passed(Plain<&Converter::Mono8ToMono16MSB>, 8);
        if (s.bitDepth == 16) return Passed(Real<&Converter::Mono16ToMono16MSB>, 16);
        return std::nullopt;
    }
    return GreyFamilyRow(s.imageFormat, kMethods);
}

Rule Mono8Row(const ImageInfo& s) {
    static const GreyFamily kMethods{Real<&Converter::Mono16MSBToMono8>,
                                     Real<&Converter::Mono16MSBSwapToMono8>,
                                     DepthReal<&Converter::Mono16PixelPackedToMono8>,
                                     DepthReal<&Converter::Mono16PixelPacked8448ToMono8>,
                                     DepthReal<&Converter::Mono16PixelPacked8844ToMono8>,
                                     Plain<&Converter::MonoGVSP_PIX_10BitPackedToMono8>,
                                     Outcome::kSuccess};
    const std::uint32_t f = s.imageFormat;
    if (IsPlainMono(f))
        return GreyRule(s, Plain<&Converter::Mono8ToMono8>, Real<&Converter::Mono16ToMono8>);
    if (auto camera = CameraRule(f, Plain<&Converter::Mono8ToMono8>)) return camera;
    return GreyFamilyRow(f, kMethods);
}

// Whether `bytes` from `plane` lie inside the source's buffer.
bool PlaneFits(const CQuorinImage& source, const std::uint8_t* plane, std::uint64_t bytes) {
    const std::uint8_t* base = source.GetImageData()->plane0;
    if (plane == nullptr || plane < base) return false;
    return static_cast<std::uint64_t>(plane - base) + bytes <= source.BufferCapacity();
}

}  // namespace

SourcePlanes PlanesOf(const CQuorinImage& source) {
    const ImageData& data = *source.GetImageData();
    SourcePlanes planes{data.plane0, data.plane1, data.plane2};
    if (data.plane0 == nullptr || (data.plane1 != nullptr && data.plane2 != nullptr)) return planes;
    const ImageInfo& info = *source.GetImageInfo();
    if (const auto offsets = seqlib::PlanarPlaneOffsets(info.imageFormat, info.imageSize)) {
        planes[1] = data.plane0 + offsets->plane1;
        planes[2] = data.plane0 + offsets->plane2;
    }
    return planes;
}

bool SourceHolds(const Row& row, const CQuorinImage& source, const SourcePlanes& planes) {
    const ImageInfo& info = *source.GetImageInfo();
    const std::uint64_t w = info.width, h = info.height;
    switch (row.planes) {
        case Planes::kOne: {
            const std::uint64_t bits = row.bitsPerPixel ? row.bitsPerPixel : info.bitDepth;
            return PlaneFits(source, planes[0], (w * bits + 7) / 8 * h);
        }
        case Planes::kThree8:
        case Planes::kThree16: {
            const std::uint64_t bytes = w * h * (row.planes == Planes::kThree8 ? 1 : 2);
            return PlaneFits(source, planes[0], bytes) && PlaneFits(source, planes[1], bytes) &&
                   PlaneFits(source, planes[2], bytes);
        }
        case Planes::kYuv420: {
            // The image keeps U and V at w/2 x h/2 samples, so only even sizes have a layout.
            const std::uint64_t chroma = w / 2 * (h / 2);
            return w % 2 == 0 && h % 2 == 0 && PlaneFits(source, planes[0], w * h) &&
                   PlaneFits(source, planes[1], chroma) && PlaneFits(source, planes[2], chroma);
        }
    }
    return false;
}

std::optional<Row> FindRow(TargetLayout target, const ImageInfo& source) {
    switch (target) {
        case TargetLayout::kBGR24:
            return Bgr24Row(source);
        case TargetLayout::kBGRx:
            return BgrxRow(source);
        case TargetLayout::kRGB24:
            return Rgb24Row(source);
        case TargetLayout::kBGR48:
            return Bgr48Row(source);
        case TargetLayout::kMono16:
            return Mono16Row(source);
        case TargetLayout::kMono16MSB:
            return Mono16MsbRow(source);
        case TargetLayout::kMono8:
            return Mono8Row(source);
    }
    return std::nullopt;
}

}  // namespace imaging::detail
