// The imaging library's format enumeration carries the system's image-format codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "pixmorph/ImageFormat.h"
#include "seqlib/Codes.h"

namespace {

// Ties formats of the imaging library to the system codes for the same layouts. The compiler
// compares the two numbers of a pair, and a test then looks up the name of the system code, so
// both checks walk the same table. Names differ between the two sides, as with
// FORMAT_MONO_PIXEL_PACKED_8844 and kFormatMonoPixelPackedMsb, so the value is what counts. A
// format added to either enumeration is covered only once its pair stands here.
constexpr std::pair<eIMAGEFORMAT, ImageFormat> kSameCode[] = {
    {FORMAT_UNKNOWN, kFormatUnknown},
    {FORMAT_MONO, kFormatMono},
    {FORMAT_MONO_BAYER, kFormatMonoBayer},
    {FORMAT_MONO_LE, kFormatMonoLE},
    {FORMAT_MONO_BAYER_LE, kFormatMonoBayerLE},
    {FORMAT_MONO_BE, kFormatMonoBE},
    {FORMAT_MONO_BAYER_BE, kFormatMonoBayerBE},
    {FORMAT_BGR10_PIXEL_PACKED, kFormatBgr10Packed},
    {FORMAT_BGR10_PIXEL_PACKED_PHOENIX, kFormatBgr10PackedPhoenix},
    {FORMAT_RGB10_PIXEL_PACKED_PHOENIX, kFormatRgb10PackedPhoenix},
    {FORMAT_BGR10_PIXEL_PACKED_120, kFormatBgr10Packed120},
    {FORMAT_MONO_PIXEL_PACKED, kFormatMonoPixelPacked},
    {FORMAT_MONO_BAYER_PIXEL_PACKED, kFormatMonoBayerPixelPacked},
    {FORMAT_MONO_PIXEL_PACKED_8448, kFormatMonoPixelPacked8448},
    {FORMAT_MONO_BAYER_PIXEL_PACKED_8448, kFormatMonoBayerPixelPacked8448},
    {FORMAT_GVSP_BGR10_V1, kFormatGvspBgr10PackedV1},
    {FORMAT_GVSP_BGR10_V2, kFormatGvspBgr10PackedV2},
    {FORMAT_MONO_PIXEL_PACKED_8844, kFormatMonoPixelPackedMsb},
    {FORMAT_MONO_BAYER_PIXEL_PACKED_8844, kFormatMonoBayerPixelPackedMsb},
    {FORMAT_BGR, kFormatBgr},
    {FORMAT_BGR_PLANAR, kFormatBgrPlanar},
    {FORMAT_RGB, kFormatRgb},
    {FORMAT_BGRX, kFormatBgrx},
    {FORMAT_YUV422, kFormatYuv422},
    {FORMAT_YUV422_20BIT, kFormatYuv422_20Bit},
    {FORMAT_YUV422_10BIT_PIXEL_PACKED, kFormatYuv422_10BitPacked},
    {FORMAT_YUV420_PLANAR, kFormatYuv420Planar},
    {FORMAT_UVY422, kFormatUvy422},
    {FORMAT_UVY411, kFormatUvy411},
    {FORMAT_UVY444, kFormatUvy444},
    {FORMAT_BGR555, kFormatBgr555},
    {FORMAT_BGR565, kFormatBgr565},
    {FORMAT_MONO_PCO_PIXEL_PACKED, kFormatMonoPcoPacked},
    {FORMAT_MONO_BAYER_PCO_PIXEL_PACKED, kFormatMonoBayerPcoPacked},
    {FORMAT_JPEG_EURESYS, kFormatJpegEuresys},
    {FORMAT_JPEG_ISG, kFormatJpegIsg1394},
    {FORMAT_DOUBLE_RATE_MONO, kFormatPhotonFocusDoubleRateMono},
    {FORMAT_MONO10_8TAP, kFormatMono10Bit8Tap},
    {FORMAT_GVSP_MONO10_PACKED, kFormatMonoGvsp10Packed},
    {FORMAT_DOUBLE_RATE_BAYER, kFormatPhotonFocusDoubleRateBayer},
    {FORMAT_GRT_DUAL_IMAGE, kFormatGrtDualImage},
    {FORMAT_GVSP_MONO_BAYER10_PACKED, kFormatMonoBayerGvsp10Packed},
    {FORMAT_QUAD_RATE_MONO, kFormatPhotonFocusQuadRateMono},
    {FORMAT_QUAD_RATE_BAYER, kFormatPhotonFocusQuadRateBayer},
    {FORMAT_BITFLOW_MONO10_PACKED, kFormatMonoBitflow10Packed},
    {FORMAT_BITFLOW_MONO_BAYER10_PACKED, kFormatMonoBayerBitflow10Packed},
    {FORMAT_POLARIZED_PPM, kFormatPolarizedPpm},
    {FORMAT_POLARIZED_PPB, kFormatPolarizedPpb},
    {FORMAT_POLARIZED_ADI, kFormatPolarizedAdi},
    {FORMAT_POLARIZED_ADC, kFormatPolarizedAdc},
    {FORMAT_TOF_INTENSITY, kFormatTofIntensity},
    {FORMAT_TOF_RANGE_INT16, kFormatTofRangeInt16},
    {FORMAT_TOF_RANGE_FLOAT32, kFormatTofRangeFloat32},
    {FORMAT_TOF_RANGE_INT16_CONFIDENCE, kFormatTofRangeInt16Confidence},
    {FORMAT_TOF_RANGE_FLOAT32_CONFIDENCE, kFormatTofRangeFloat32Confidence},
};

// A mismatch stops the build before a test can run, which needs the table to be constexpr. The
// assertion covers the whole table at once and does not tell which pair differs.
static_assert(std::ranges::all_of(kSameCode, [](const auto& p) {
    // The enumerations are unrelated types, so both sides are cast to one integer type first.
    return static_cast<std::uint32_t>(p.first) == static_cast<std::uint32_t>(p.second);
}));

TEST(ImageFormatCodes, EveryNamedFormatHasItsLibraryValue) {
    for (const auto& [library, system] : kSameCode) {
        // Compares the characters, not the pointers. kFormatUnknown is in the table too, so it
        // needs a name other than this text. EXPECT lets the loop go on after a failure, so one
        // run reports all codes without a name, each with its library value.
        EXPECT_STRNE(ImageFormatName(system), L"Unsupported format") << library;
    }
}

}  // namespace
