/*
 * Decides which converter method turns a source layout into a target layout, and whether the
 * source's buffer holds what that method reads. FindRow hands the source to the rule function of
 * the target, which yields a Row: the method, how its result counts, the bits per pixel, the
 * arrangement of the planes and, for some formats, a decoder. An empty result means that the
 * target can't be made from this source. PlanesOf works out the plane pointers, and SourceHolds
 * needs both the row and those planes. No pixel is converted here, and the tables are never
 * changed.
 */
#include "imaging/detail/ConversionRows.h"

#include "imaging/detail/SourceKinds.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace imaging::detail {

namespace {

using Converter = CIppImageConverter;

// The method's own result decides: false stays a failure. bits sizes the source buffer in
// SourceHolds, but only for single-plane rows.
constexpr Row Passed(Method m, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kPassed, 0, bits, planes};
}
// Counts as a success even when the method returns false. Use Passed or Failing where the method's
// result has to be heard.
constexpr Row Success(Method m, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kSuccess, 0, bits, planes};
}
// The one builder that fills the code slot, for rows where a failing method has a particular error
// to report.
constexpr Row Failing(Method m, std::int32_t code, unsigned bits, Planes planes = Planes::kOne) {
    return {m, Outcome::kCode, code, bits, planes};
}
// For data that a decoder must unpack first. m may be null, as in the JPEG rows, which name a
// decoder alone. The 0 bits make SourceHolds fall back on the image's own bit depth.
constexpr Row Decoded(Decoder decoder, Method m) {
    return {m, Outcome::kSuccess, 0, 0, Planes::kOne, decoder};
}
// Stands in as a method for a pair that is listed but can't be converted. With Passed, the caller
// gets a row whose call fails, which differs from finding no row.
bool Refuse(Converter&, const Job&) {
    return false;
}

using Rule = std::optional<Row>;
constexpr unsigned kSourceDepth = 0;  // the method reads the source's own bit depth

bool IsPlainMono(std::uint32_t f) {
    return f == kFormatMono || f == kFormatMonoBayer || IsTofFormat(f);
}

// The grey depth rule: 8-bit samples, or 16-bit samples with 9 to 16 significant bits.
Rule GreyRule(const ImageInfo& s, Method mono8, Method mono16) {
    // Both the storage depth and the significant bits are tested. A 16-bit source with 12
    // significant bits takes the mono16 row, and one with only 8 significant bits gets no row.
    if (Bits<8, 8>(s)) return Success(mono8, 8);
    if (Deep16(s)) return Success(mono16, 16);
    return std::nullopt;
}

// The camera-decoder rows, all converting the decoded 8-bit frame with `mono8`.
Rule CameraRule(std::uint32_t f, Method mono8) {
    switch (f) {
        case kFormatPhotonFocusDoubleRateMono:
            return Decoded(Decoder::kDoubleRate, mono8);
        case kFormatPhotonFocusDoubleRateBayer:
            return Decoded(Decoder::kDoubleRateColour, mono8);
        // Quad rate uses one decoder for grey and Bayer, while double rate has a separate decoder
        // for the Bayer variant.
        case kFormatPhotonFocusQuadRateMono:
        case kFormatPhotonFocusQuadRateBayer:
            return Decoded(Decoder::kQuadRate, mono8);
        default:
            // Empty tells the caller that this is no camera format, so it goes on with its next
            // rule.
            return std::nullopt;
    }
}

// The 16-bit and packed grey layouts, which every target but RGB24 and BGR48 takes: one method
// each, all with the same outcome but the GigE Vision one, whose result always passes.
struct GreyFamily {
    // All six members have the same type and are filled by position in the tables below, so a
    // changed order would compile and silently give a layout the wrong method.
    Method msb, swapped, packed, packed8448, packed8844, gvsp10;
    Outcome outcome;
};

Rule GreyFamilyRow(std::uint32_t f, const GreyFamily& m) {
    switch (f) {
        case kFormatMonoLE:
        case kFormatMonoBayerLE:
            // LE and BE sources both occupy 16 bits a pixel whatever their significant bits, but
            // need different methods because their bytes are swapped. Bayer variants use the grey
            // methods.
            return Row{m.msb, m.outcome, 0, 16};
        case kFormatMonoBE:
        case kFormatMonoBayerBE:
            return Row{m.swapped, m.outcome, 0, 16};
        case kFormatMonoPixelPacked:
        case kFormatMonoBayerPixelPacked:
            // The pixel size of this layout varies, so it is read from the image. At a depth of
            // 10, a row of 7 pixels needs (7 * 10 + 7) / 8 = 9 bytes.
            return Row{m.packed, m.outcome, 0, kSourceDepth};
        case kFormatMonoPixelPacked8448:
        case kFormatMonoBayerPixelPacked8448:
            // Fixed at 12 bits: a row of 5 pixels needs (60 + 7) / 8 = 8 bytes. The 8844 layout
            // has the same size with another order of the bits, hence its own method.
            return Row{m.packed8448, m.outcome, 0, 12};
        case kFormatMonoPixelPackedMsb:
        case kFormatMonoBayerPixelPackedMsb:
            return Row{m.packed8844, m.outcome, 0, 12};
        case kFormatMonoGvsp10Packed:
        case kFormatMonoBayerGvsp10Packed:
            // Ignores m.outcome, which matters for the Mono8 target: its other family rows count
            // as success, but this one keeps the method's result. The size is 12 bits a pixel, so
            // two pixels take 3 bytes.
            return Passed(m.gvsp10, 12);
        default:
            return std::nullopt;
    }
}

// The rows of ConvertToBGR24 and ConvertToBGRx beside the grey ones that other targets share,
// the two targets' rows side by side.
struct ColourRow {
    // The condition a source must meet: one or more formats, with a test of its bit depths where
    // the format alone isn't enough.
    SourceKind source;
    // An empty cell means that the row doesn't serve that target, and the search must go on to a
    // later row.
    Rule bgr24{}, bgrx{};
};

// One source can meet two rows. For 24-bit BGR with 8 significant bits, the first BGR row fills
// only bgr24 and the next only bgrx, so the search has to look at the target's column and not stop
// at the first matching source. Rows with three planes give 0 bits, because SourceHolds sizes them
// by their Planes value. The numbers after a ThreePlanes method set the order in which planes are
// passed: 0, 2, 1 for planar YUV420 swaps the two chroma planes, and 2, 1, 0 reverses the colours
// for BGRx.
const ColourRow kColourRows[] = {
    // 8-bit samples in a 16-bit or packed grey layout go as 8-bit grey.
    {.source = {kFormatMonoLE, kFormatMonoBayerLE, Bits<8>},
     .bgr24 = Success(Plain<&Converter::Mono8ToBGR>, 8)},
    {.source = {kFormatMonoLE, kFormatMonoBayerLE, Bits<8, 8>},
     .bgrx = Success(Plain<&Converter::Mono8ToBGRx>, 8)},
    {.source = {kFormatMonoPixelPacked, kFormatMonoBayerPixelPacked, Bits<8, 8>},
     .bgr24 = Success(Plain<&Converter::Mono8ToBGR>, 8),
     .bgrx = Success(Plain<&Converter::Mono8ToBGRx>, 8)},
    {.source = {kFormatBgr, Bits<24, 8>}, .bgr24 = Success(Plain<&Converter::BGR24ToBGR24>, 24)},
    {.source = {kFormatBgr, Bits<24>}, .bgrx = Success(Plain<&Converter::BGR24ToBGRx>, 24)},
    {.source = {kFormatBgr, Bits<48>},
     .bgr24 = Success(Real<&Converter::BGR48ToBGR24>, 48),
     .bgrx = Success(Real<&Converter::BGR48ToBGRx>, 48)},
    {.source = {kFormatBgrPlanar, Bits<24>},
     .bgr24 = Success(ThreePlanes<&Converter::BGR24PToBGR24, 0, 1, 2>, 0, Planes::kThree8)},
    {.source = {kFormatBgrPlanar, Bits<24, 8>},
     .bgrx = Success(ThreePlanes<&Converter::BGR24PToBGRx, 2, 1, 0>, 0, Planes::kThree8)},
    {.source = {kFormatBgrPlanar, Bits<48>},
     .bgr24 = Success(ThreePlanesReal<&Converter::BGR48PToBGR24, 0, 1, 2>, 0, Planes::kThree16)},
    {.source = {kFormatBgrPlanar, Bits<48, 10>},
     .bgrx = Success(ThreePlanes<&Converter::BGR30PToBGRx, 2, 1, 0>, 0, Planes::kThree16)},
    {.source = {kFormatBgrPlanar, Bits<48, 12>},
     .bgrx = Success(ThreePlanes<&Converter::BGR36PToBGRx, 2, 1, 0>, 0, Planes::kThree16)},
    {.source = {kFormatBgrPlanar, Bits<48, 14>},
     .bgrx = Success(ThreePlanesReal<&Converter::BGR42PToBGRx, 2, 1, 0>, 0, Planes::kThree16)},
    {.source = {kFormatRgb, Bits<24>},
     .bgr24 = Success(Plain<&Converter::RGB24ToBGR24>, 24),
     .bgrx = Success(Real<&Converter::RGB24ToBGRx>, 24)},
    {.source = {kFormatRgb, Bits<48>},
     .bgr24 = Success(Real<&Converter::RGB48ToBGR24>, 48),
     .bgrx = Success(Real<&Converter::RGB48ToBGRx>, 48)},
    {.source = {kFormatBgrx, Bits<32, 8>},
     .bgr24 = Success(Plain<&Converter::BGRxToBGR24>, 32),
     .bgrx = Success(Plain<&Converter::BGRxToBGRx>, 32)},
    {.source = {kFormatBgrx, Bits<64>},
     .bgr24 = Success(Real<&Converter::BGR64ToBGR24>, 64),
     .bgrx = Success(Real<&Converter::BGR64ToBGRx>, 64)},
    {.source = {kFormatBgr10Packed},
     .bgr24 = Passed(Plain<&Converter::BGR10PixelPackedToBGR24>, 30),
     .bgrx = Passed(Plain<&Converter::BGR10PixelPackedToBGRx>, 30)},
    {.source = {kFormatGvspBgr10PackedV1},
     .bgr24 = Passed(Plain<&Converter::GVSPBGR10v1ToBGR24>, 32),
     .bgrx = Passed(Plain<&Converter::GVSPBGR10v1ToBGRx>, 32)},
    {.source = {kFormatGvspBgr10PackedV2},
     .bgr24 = Passed(Plain<&Converter::GVSPBGR10v2ToBGR24>, 32),
     .bgrx = Passed(Plain<&Converter::GVSPBGR10v2ToBGRx>, 32)},
    {.source = {kFormatYuv422_10BitPacked},
     .bgr24 = Success(Plain<&Converter::YUV422_10BitPPToBGR24>, 20),
     .bgrx = Success(Plain<&Converter::YUV422_10BitPPToBGRx>, 20)},
    {.source = {kFormatYuv420Planar},
     .bgr24 = Failing(ThreePlanes<&Converter::YUV420PlanarToBGR24, 0, 2, 1>,
                      kErrUnsupportedConversion, 0, Planes::kYuv420),
     .bgrx = Failing(ThreePlanes<&Converter::YUV420PlanarToBGRx, 0, 2, 1>,
                     kErrUnsupportedConversion, 0, Planes::kYuv420)},
    // The BGRx rows of the packed YUV layouts succeed whatever the method returns.
    {.source = {kFormatYuv422},
     .bgr24 = Failing(Plain<&Converter::YUV422ToBGR24>, kErrConversionYuv422, 16),
     .bgrx = Success(Plain<&Converter::YUV422ToBGRx>, 16)},
    {.source = {kFormatUvy422},
     .bgr24 = Failing(Plain<&Converter::UVY422ToBGR24>, kErrConversionUvy422, 16),
     .bgrx = Success(Plain<&Converter::UVY422ToBGRx>, 16)},
    {.source = {kFormatUvy411},
     .bgr24 = Failing(Plain<&Converter::UVY411ToBGR24>, kErrConversionUvy411, 12),
     .bgrx = Success(Plain<&Converter::UVY411ToBGRx>, 12)},
    {.source = {kFormatUvy444},
     .bgr24 = Failing(Plain<&Converter::UVY444ToBGR24>, kErrConversionUvy444, 24),
     .bgrx = Success(Plain<&Converter::UVY444ToBGRx>, 24)},
    {.source = {kFormatBgr555},
     .bgr24 = Passed(Plain<&Converter::BGR555PackedToBGR24>, 16),
     .bgrx = Passed(Plain<&Converter::BGR555PackedToBGRx>, 16)},
    {.source = {kFormatBgr565},
     .bgr24 = Passed(Plain<&Converter::BGR565PackedToBGR24>, 16),
     .bgrx = Passed(Plain<&Converter::BGR565PackedToBGRx>, 16)},
    {.source = {kFormatJpegEuresys},
     .bgr24 = Decoded(Decoder::kFrameGrabberJpeg, nullptr),
     .bgrx = Decoded(Decoder::kFrameGrabberJpeg, nullptr)},
    {.source = {kFormatJpegIsg1394},
     .bgr24 = Decoded(Decoder::kFreeImageJpeg, nullptr),
     .bgrx = Decoded(Decoder::kFreeImageJpeg, nullptr)},
};

// What ConvertToBGR24 and ConvertToBGRx take from the grey rules that other targets share.
struct ColourTarget {
    // mono8 also converts the frames that the camera decoders deliver, so it serves more than the
    // plain grey formats.
    Method mono8, mono16;
    GreyFamily grey;
    // Pointer to the member of ColourRow that belongs to this target. It lets both targets share
    // one table and one search.
    Rule ColourRow::*column;
};

// Filled by position: the two plain grey methods, the grey family in the order of its members,
// then the table column. Column and methods must name the same target.
const ColourTarget kBgr24Target{
    Plain<&Converter::Mono8ToBGR>,
    Real<&Converter::Mono16ToBGR>,
    {Real<&Converter::Mono16MSBToBGR24>, Real<&Converter::Mono16MSBSwapToBGR24>,
     DepthReal<&Converter::Mono16PixelPackedToBGR24>,
     DepthReal<&Converter::Mono16PixelPacked8448ToBGR24>,
     DepthReal<&Converter::Mono16PixelPacked8844ToBGR24>,
     Plain<&Converter::MonoGVSP_PIX_10BitPackedToBGR24>, Outcome::kPassed},
    &ColourRow::bgr24};
const ColourTarget kBgrxTarget{
    Plain<&Converter::Mono8ToBGRx>,
    Real<&Converter::Mono16ToBGRx>,
    {Real<&Converter::Mono16MSBToBGRx>, Real<&Converter::Mono16MSBSwapToBGRx>,
     DepthReal<&Converter::Mono16PixelPackedToBGRx>,
     DepthReal<&Converter::Mono16PixelPacked8448ToBGRx>,
     DepthReal<&Converter::Mono16PixelPacked8844ToBGRx>,
     Plain<&Converter::MonoGVSP_PIX_10BitPackedToBGRx>, Outcome::kPassed},
    &ColourRow::bgrx};

Rule ColourTargetRow(const ImageInfo& s, const ColourTarget& target) {
    const std::uint32_t f = s.imageFormat;
    // Returns at once even when the rule is empty, so plain grey of an unsupported depth never
    // reaches the tables below.
    if (IsPlainMono(f)) return GreyRule(s, target.mono8, target.mono16);
    if (auto camera = CameraRule(f, target.mono8)) return camera;
    // Must come before the grey family. MonoLE with 8-bit samples has a row in the table; the
    // family would take the same source as 16 bits a pixel.
    if (auto row = FirstFilled(kColourRows, target.column, s)) return row;
    return GreyFamilyRow(f, target.grey);
}

// Covers fewer sources than BGR24: camera decoders, planar colour and the packed grey family have
// no row here. The YUV rows pass on the method's result without an error code of their own.
Rule Rgb24Row(const ImageInfo& s) {
    const std::uint32_t f = s.imageFormat, d = s.bitDepth, r = s.realBitDepth;
    // Grey gives the same bytes in either order.
    if (IsPlainMono(f))
        return GreyRule(s, Plain<&Converter::Mono8ToBGR>, Real<&Converter::Mono16ToBGR>);
    switch (f) {
        case kFormatBgr:
            // Only 8 significant bits in 24 qualify. Any other 24-bit BGR source falls through to
            // the empty result.
            if (r == 8 && d == 24) return Passed(Plain<&Converter::BGR24ToRGB24>, 24);
            // Listed but refused: the caller finds a row, and its call returns false.
            if (d == 48) return Passed(Refuse, 48);
            return std::nullopt;
        case kFormatYuv422:
            return Passed(Plain<&Converter::YUV422ToRGB24>, 16);
        case kFormatUvy422:
            return Passed(Plain<&Converter::UVY422ToRGB24>, 16);
        case kFormatUvy411:
            // 4:1:1 sampling stores four pixels in 6 bytes, which is 12 bits a pixel; 4:2:2 needs
            // 16 and 4:4:4 needs 24.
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

// Takes colour sources only, and mostly those with more than 8 bits a channel. 24-bit BGR is the
// 8-bit exception, so grey sources get no row.
Rule Bgr48Row(const ImageInfo& s) {
    const std::uint32_t d = s.bitDepth, r = s.realBitDepth;
    switch (s.imageFormat) {
        case kFormatBgr10Packed:
            // The packed layout counts 30 bits a pixel, so 7 pixels need (210 + 7) / 8 = 27 bytes,
            // while the GigE Vision one below fills 32 bits for each pixel.
            return Passed(Plain<&Converter::BGR10PixelPackedToBGR48>, 30);
        case kFormatGvspBgr10PackedV2:
            return Passed(Plain<&Converter::GVSPBGR10v2ToBGR48>, 32);
        case kFormatBgr:
            if (r == 8 && d == 24) return Passed(Plain<&Converter::BGR24ToBGR48>, 24);
            // This row succeeds whatever the method returns; the 48-bit RGB and 64-bit rows below
            // keep the method's result.
            if (d == 48) return Success(Real<&Converter::BGR48ToBGR48>, 48);
            return std::nullopt;
        case kFormatRgb:
            if (d == 48) return Passed(Real<&Converter::RGB48ToBGR48>, 48);
            return std::nullopt;
        case kFormatBgrx:
            if (d == 64) return Passed(Real<&Converter::BGR64ToBGR48>, 64);
            return std::nullopt;
        case kFormatYuv422_10BitPacked:
            // 20 bits a pixel means 5 bytes for two pixels, and an odd width is rounded up to a
            // whole byte in SourceHolds.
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
            // The list matters even for sources with 16-bit storage, which Mono16Row would
            // otherwise accept by their depth alone.
            return true;
        default:
            return false;
    }
}

// The grey family goes first because it includes 16-bit layouts, such as byte-swapped ones, that
// need their own method. The general 16-bit rule at the end would read them as ordinary samples.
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
    // Real passes the significant bits along with the data, so the method is told how much of each
    // 16-bit sample is used.
    return Passed(Real<&Converter::Mono16ToMono16>, 16);
}

Rule Mono16MsbRow(const ImageInfo& s) {
    // Differs from the other families in its first two methods: they are called through Plain and
    // get no significant bits.
    static const GreyFamily kMethods{Plain<&Converter::Mono16MSBToMono16MSB>,
                                     Plain<&Converter::Mono16MSBSwapToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPackedToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPacked8448ToMono16MSB>,
                                     DepthReal<&Converter::Mono16PixelPacked8844ToMono16MSB>,
                                     Plain<&Converter::MonoGVSP_PIX_10BitPackedToMono16MSB>,
                                     Outcome::kPassed};
    // Tests the two formats by name and not with IsPlainMono, so the time-of-flight formats aren't
    // included in this branch.
    if (s.imageFormat == kFormatMono || s.imageFormat == kFormatMonoBayer) {
        // Goes by storage depth alone. A 16-bit source with 8 significant bits gets a row here,
        // although GreyRule would turn it away.
        if (s.bitDepth == 8) return Passed(Plain<&Converter::Mono8ToMono16MSB>, 8);
        if (s.bitDepth == 16) return Passed(Real<&Converter::Mono16ToMono16MSB>, 16);
        return std::nullopt;
    }
    return GreyFamilyRow(s.imageFormat, kMethods);
}

Rule Mono8Row(const ImageInfo& s) {
    // The only family with outcome kSuccess: its rows count as success whatever the method
    // returns, apart from the GigE Vision row.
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
    // The decoded camera frame is already 8-bit grey, so the same method serves it as serves an
    // 8-bit source.
    if (auto camera = CameraRule(f, Plain<&Converter::Mono8ToMono8>)) return camera;
    return GreyFamilyRow(f, kMethods);
}

// Whether `bytes` from `plane` lie inside the source's buffer.
bool PlaneFits(const CQuorinImage& source, const std::uint8_t* plane, std::uint64_t bytes) {
    const std::uint8_t* base = source.GetImageData()->plane0;
    // A plane that is null or starts before plane 0 can't be measured from the buffer's start.
    // This also refuses an image whose plane 0 is null, since the planes are tested for null
    // first.
    if (plane == nullptr || plane < base) return false;
    // The offset counts as well as the size. In a 36-byte buffer, 6 bytes at offset 30 end at 36
    // and just fit; at offset 31 they don't.
    return static_cast<std::uint64_t>(plane - base) + bytes <= source.BufferCapacity();
}

}  // namespace

// Gives the three plane pointers of an image, working out the second and third when the image
// itself doesn't hold both. The pointers lead into the image's buffer and are valid no longer than
// that.
SourcePlanes PlanesOf(const CQuorinImage& source) {
    const ImageData& data = *source.GetImageData();
    SourcePlanes planes{data.plane0, data.plane1, data.plane2};
    // Without plane 0 there is nothing to add an offset to, and with both other planes set nothing
    // is left to work out.
    if (data.plane0 == nullptr || (data.plane1 != nullptr && data.plane2 != nullptr)) return planes;
    const ImageInfo& info = *source.GetImageInfo();
    // Formats without plane offsets skip this step and may keep null planes, which PlaneFits
    // refuses if a row needs them.
    if (const auto offsets = seqlib::PlanarPlaneOffsets(info.imageFormat, info.imageSize)) {
        // Both pointers are replaced even if one was set, so the pair comes from one layout.
        planes[1] = data.plane0 + offsets->plane1;
        planes[2] = data.plane0 + offsets->plane2;
    }
    return planes;
}

// Tells whether the buffer holds all the bytes that the row's method reads. planes must belong to
// the same source, because PlaneFits measures them from that image's plane 0.
bool SourceHolds(const Row& row, const CQuorinImage& source, const SourcePlanes& planes) {
    const ImageInfo& info = *source.GetImageInfo();
    // Widened before multiplying: 65536 x 65536 pixels would wrap to 0 in 32-bit arithmetic.
    const std::uint64_t w = info.width, h = info.height;
    switch (row.planes) {
        case Planes::kOne: {
            // 0 stands for the image's own depth, as kSourceDepth and the decoder rows use it.
            const std::uint64_t bits = row.bitsPerPixel ? row.bitsPerPixel : info.bitDepth;
            // Each row is rounded up to whole bytes before multiplying by the height. At 12 bits,
            // 5 x 4 pixels need 8 * 4 = 32 bytes; rounding only the total would give 30.
            return PlaneFits(source, planes[0], (w * bits + 7) / 8 * h);
        }
        case Planes::kThree8:
        case Planes::kThree16: {
            // Bytes of one plane, not of all three: 4 x 3 pixels need 12 bytes a plane with 8-bit
            // samples and 24 with 16-bit ones.
            const std::uint64_t bytes = w * h * (row.planes == Planes::kThree8 ? 1 : 2);
            return PlaneFits(source, planes[0], bytes) && PlaneFits(source, planes[1], bytes) &&
                   PlaneFits(source, planes[2], bytes);
        }
        case Planes::kYuv420: {
            // The image keeps U and V at w/2 x h/2 samples, so only even sizes have a layout.
            const std::uint64_t chroma = w / 2 * (h / 2);
            // A 6 x 4 image needs 24 bytes of luma and 3 * 2 = 6 bytes for each chroma plane. The
            // test for even sizes matters because w / 2 would drop the last column of an odd width
            // without notice.
            return w % 2 == 0 && h % 2 == 0 && PlaneFits(source, planes[0], w * h) &&
                   PlaneFits(source, planes[1], chroma) && PlaneFits(source, planes[2], chroma);
        }
    }
    // Reached only for a Planes value that no case covers; such a row is refused.
    return false;
}

// Entry point of the tables. It looks only at the image's description, so a row says nothing yet
// about the buffer; that is left to SourceHolds. A new target needs a case here and a rule
// function.
std::optional<Row> FindRow(TargetLayout target, const ImageInfo& source) {
    switch (target) {
        case TargetLayout::kBGR24:
            return ColourTargetRow(source, kBgr24Target);
        case TargetLayout::kBGRx:
            return ColourTargetRow(source, kBgrxTarget);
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
    // A target without a case gets the same empty answer as a source that the target's rules don't
    // accept.
    return std::nullopt;
}

}  // namespace imaging::detail
