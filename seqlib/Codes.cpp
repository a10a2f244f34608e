#include "seqlib/Codes.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"
#include "seqlib/ErrorDetect.h"

namespace {

struct CompressionEntry {
    std::int32_t code;
    const wchar_t* name;
};

constexpr std::array kCompressions{
    CompressionEntry{kCompressionRaw, L"None (Raw image)"},
    CompressionEntry{kCompressionJpeg, L"JPEG"},
    CompressionEntry{kCompressionRle, L"RLE"},
    CompressionEntry{kCompressionHuffman, L"Huffman"},
    CompressionEntry{kCompressionLz, L"LZ"},
    CompressionEntry{kCompressionRleFast, L"RLE (Fast)"},
    CompressionEntry{kCompressionHuffmanFast, L"Huffman (Fast)"},
    CompressionEntry{kCompressionLzFast, L"LZ (Fast)"},
    CompressionEntry{kCompressionH264, L"H264"},
    CompressionEntry{kCompressionWavelet, L"Wavelet"},
    CompressionEntry{kCompressionH264NameOnly, L"H264"},
    CompressionEntry{kCompressionLosslessJpeg, L"Lossless JPEG"},
    CompressionEntry{kCompressionBixor, L"Bixor"},
    CompressionEntry{kCompressionH264Loop, L"H264 Loop"},
    CompressionEntry{kCompressionH264LoopNameOnly, L"H264 Loop"},
    CompressionEntry{kCompressionHevc, L"HEVC"},
    CompressionEntry{kCompressionMpeg4, L"MPEG4"},
};

// kCoded: the frame holds coded data (JPEG, a camera's modulated lines), not pixels laid out by
// the geometry. kExact: whole-byte pixels, so the image size is exactly what the geometry needs.
enum FormatTraits : unsigned {
    kPlain = 0,
    kMono = 1,
    kBayer = 2,
    kTof = 4,
    kCoded = 8,
    kExact = 16,
};

struct FormatEntry {
    std::uint32_t code;
    const wchar_t* name;
    unsigned traits;
};

constexpr unsigned kMonoBayer = kMono | kBayer;

constexpr std::array kFormats{
    FormatEntry{kFormatUnknown, L"Format Unknown", kPlain},
    FormatEntry{kFormatMono, L"Monochrome image", kMono | kExact},
    FormatEntry{kFormatMonoBayer, L"Raw Bayer image", kMonoBayer | kExact},
    FormatEntry{kFormatMonoLE, L"Monochrome(LE) image", kMono},
    FormatEntry{kFormatMonoBayerLE, L"Raw Bayer(LE) image", kMonoBayer},
    FormatEntry{kFormatMonoBE, L"Monochrome(BE) image", kMono},
    FormatEntry{kFormatMonoBayerBE, L"Raw Bayer(BE) image", kMonoBayer},
    FormatEntry{kFormatBgr10Packed, L"BGR 10 bits Pixel Packed", kPlain},
    FormatEntry{kFormatBgr10PackedPhoenix, L"BGR 10 bits Pixel Packed", kPlain},
    FormatEntry{kFormatRgb10PackedPhoenix, L"RGB 10 bits Pixel Packed", kPlain},
    FormatEntry{kFormatBgr10Packed120, L"BGR 10 bits Pixel Packed", kPlain},
    FormatEntry{kFormatMonoPixelPacked, L"Monochrome Pixel Packed image", kMono},
    FormatEntry{kFormatMonoBayerPixelPacked, L"Mono Bayer Pixel Packed image", kMonoBayer},
    FormatEntry{kFormatMonoPixelPacked8448, L"Monochrome Pixel Packed image", kMono},
    FormatEntry{kFormatMonoBayerPixelPacked8448, L"Mono Bayer Pixel Packed image", kMonoBayer},
    FormatEntry{kFormatGvspBgr10PackedV1, L"GVSP BGR 10 bits Pixel Packed V1", kPlain},
    FormatEntry{kFormatGvspBgr10PackedV2, L"GVSP BGR 10 bits Pixel Packed V2", kPlain},
    FormatEntry{kFormatMonoPixelPackedMsb, L"Monochrome Pixel Packed MSB image", kMono},
    FormatEntry{kFormatMonoBayerPixelPackedMsb, L"Mono Bayer Pixel Packed MSB image", kMonoBayer},
    FormatEntry{kFormatBgr, L"BGR packed image", kExact},
    FormatEntry{kFormatBgrPlanar, L"BGR planar image", kExact},
    FormatEntry{kFormatRgb, L"RGB packed image", kExact},
    FormatEntry{kFormatBgrx, L"BGRx packed image", kExact},
    FormatEntry{kFormatYuv422, L"YUV422 packed image", kPlain},
    FormatEntry{kFormatYuv422_20Bit, L"YCrCb422 packed 20bit image", kPlain},
    FormatEntry{kFormatYuv422_10BitPacked, L"YUV422 10bit Pixel Packed", kPlain},
    FormatEntry{kFormatYuv420Planar, L"YUV420 planar image", kPlain},
    FormatEntry{kFormatUvy422, L"UVY422 packed image", kPlain},
    FormatEntry{kFormatUvy411, L"UVY411 packed image", kPlain},
    FormatEntry{kFormatUvy444, L"UVY444 packed image", kPlain},
    FormatEntry{kFormatBgr555, L"BGR555 packed image", kPlain},
    FormatEntry{kFormatBgr565, L"BGR565 packed image", kPlain},
    FormatEntry{kFormatMonoPcoPacked, L"Monochrome PCO Pixel Packed", kMono},
    FormatEntry{kFormatMonoBayerPcoPacked, L"Raw Bayer PCO Pixel Packed", kMonoBayer},
    FormatEntry{kFormatJpegEuresys, L"JPEG (Euresys)", kCoded},
    FormatEntry{kFormatJpegIsg1394, L"JPEG (ISG1394)", kCoded},
    FormatEntry{kFormatPhotonFocusDoubleRateMono, L"Photon Focus Double Rate Mono", kMono | kCoded},
    FormatEntry{kFormatMono10Bit8Tap, L"Mono 10 bit 8 tap", kMono},
    FormatEntry{kFormatMonoGvsp10Packed, L"Monochrome Pixel Packed image", kMono},
    FormatEntry{kFormatPhotonFocusDoubleRateBayer, L"Photon Focus Double Rate Bayer",
                kMonoBayer | kCoded},
    FormatEntry{kFormatGrtDualImage, L"GreatRiverTech Dual image", kPlain},
    FormatEntry{kFormatMonoBayerGvsp10Packed, L"Mono Bayer Pixel Packed image", kMonoBayer},
    FormatEntry{kFormatPhotonFocusQuadRateMono, L"Photon Focus Quad Rate Mono", kMono | kCoded},
    FormatEntry{kFormatPhotonFocusQuadRateBayer, L"Photon Focus Quad Rate Bayer",
                kMonoBayer | kCoded},
    FormatEntry{kFormatMonoBitflow10Packed, L"Monochrome Pixel Packed image", kMono},
    FormatEntry{kFormatMonoBayerBitflow10Packed, L"Mono Bayer Pixel Packed image", kMonoBayer},
    FormatEntry{kFormatPolarizedPpm, L"Polarized PPM image", kPlain},
    FormatEntry{kFormatPolarizedPpb, L"Polarized PPB image", kPlain},
    FormatEntry{kFormatPolarizedAdi, L"Polarized ADI image", kPlain},
    FormatEntry{kFormatPolarizedAdc, L"Polarized ADC image", kPlain},
    FormatEntry{kFormatTofIntensity, L"ToF intensity only", kTof},
    FormatEntry{kFormatTofRangeInt16, L"ToF intensity with range int16", kTof},
    FormatEntry{kFormatTofRangeFloat32, L"ToF intensity with range float32", kTof},
    FormatEntry{kFormatTofRangeInt16Confidence,
                L"ToF intensity with range int16 & Confidence int16", kTof},
    FormatEntry{kFormatTofRangeFloat32Confidence,
                L"ToF intensity with range float32 & Confidence int16", kTof},
};

template <typename Table, typename Code>
auto Find(const Table& table, Code code) {
    const auto entry = std::ranges::find(table, code, &Table::value_type::code);
    return entry == table.end() ? nullptr : &*entry;
}

bool HasTrait(std::uint32_t format, unsigned trait) {
    const FormatEntry* entry = Find(kFormats, format);
    return entry != nullptr && (entry->traits & trait) != 0;
}

}  // namespace

const wchar_t* CompressionName(std::int32_t code) {
    if (const CompressionEntry* entry = Find(kCompressions, code)) return entry->name;
    LogText(platform::FormatBounded(kLogLineCapacity, L"Unknown compression ID #%d", code));
    return L"Unknown compression";
}

const wchar_t* ImageFormatName(std::uint32_t format) {
    if (const FormatEntry* entry = Find(kFormats, format)) return entry->name;
    LogText(platform::FormatBounded(kLogLineCapacity, L"Unsupported format is #%d",
                                    static_cast<int>(format)));
    return L"Unsupported format";
}

bool IsMonoFormat(std::uint32_t format) {
    return HasTrait(format, kMono);
}

bool IsBayerFormat(std::uint32_t format) {
    return HasTrait(format, kBayer);
}

bool IsTofFormat(std::uint32_t format) {
    return HasTrait(format, kTof);
}

bool IsCodedFormat(std::uint32_t format) {
    return HasTrait(format, kCoded);
}

bool HasExactImageSize(std::uint32_t format) {
    return HasTrait(format, kExact);
}
