// JPEG XR files through jxrlib: 8- or 16-bit grey, 24-bit BGR or 48-bit RGB. Quality 100 is
// lossless (quantiser index 1); each step below it raises the quantiser index by one.
//
// jxrlib's headers define min and max as macros and declare Windows types, so every standard
// header comes first and jxrlib stays in this file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixmorph/detail/StillEncoders.h"

#include <JXRGlue.h>
#undef min
#undef max

namespace pixmorph::detail {
namespace {

constexpr int kLosslessQuality = 100;

struct Factories {
    PKFactory* files = nullptr;
    PKCodecFactory* codecs = nullptr;
    Factories() {
        if (Failed(PKCreateFactory(&files, PK_SDK_VERSION))) files = nullptr;
        if (Failed(PKCreateCodecFactory(&codecs, WMP_SDK_VERSION))) codecs = nullptr;
    }
    ~Factories() {
        if (codecs != nullptr) codecs->Release(&codecs);
        if (files != nullptr) files->Release(&files);
    }
    Factories(const Factories&) = delete;
    Factories& operator=(const Factories&) = delete;
};

CWMIStrCodecParam CodecParameters(const Raster& raster, int quality) {
    CWMIStrCodecParam parameters{};
    const int clamped = std::clamp(quality, 1, kLosslessQuality);
    parameters.uiDefaultQPIndex = static_cast<U8>(1 + kLosslessQuality - clamped);
    parameters.cfColorFormat = raster.channels == 3 ? YUV_444 : Y_ONLY;
    parameters.bdBitDepth = BD_LONG;
    parameters.olOverlap = OL_ONE;
    parameters.bfBitstreamFormat = FREQUENCY;
    parameters.sbSubband = SB_ALL;
    parameters.cChannel = raster.channels;
    return parameters;
}

const PKPixelFormatGUID& PixelFormat(const Raster& raster) {
    if (raster.channels == 3)
        return raster.bytesPerSample == 2 ? GUID_PKPixelFormat48bppRGB : GUID_PKPixelFormat24bppBGR;
    return raster.bytesPerSample == 2 ? GUID_PKPixelFormat16bppGray : GUID_PKPixelFormat8bppGray;
}

// jxrlib takes 48-bit colour as R, G, B: our B, G, R samples are swapped into a copy.
std::vector<std::uint8_t> RgbOrderCopy(const Raster& raster) {
    std::vector<std::uint8_t> copy(raster.pixels,
                                   raster.pixels + raster.RowBytes() * raster.height);
    for (std::size_t at = 0; at + 6 <= copy.size(); at += 6) {
        std::swap(copy[at], copy[at + 4]);
        std::swap(copy[at + 1], copy[at + 5]);
    }
    return copy;
}

}  // namespace

bool EncodeJpegXr(const Raster& raster, const std::string& path, int quality) {
    Factories factories;
    if (factories.files == nullptr || factories.codecs == nullptr) return false;
    std::vector<std::uint8_t> swapped;
    if (raster.channels == 3 && raster.bytesPerSample == 2) swapped = RgbOrderCopy(raster);
    U8* pixels = swapped.empty() ? const_cast<U8*>(raster.pixels) : swapped.data();

    PKImageEncode* encoder = nullptr;
    if (Failed(factories.codecs->CreateCodec(&IID_PKImageWmpEncode,
                                             reinterpret_cast<void**>(&encoder))))
        return false;
    WMPStream* stream = nullptr;
    CWMIStrCodecParam parameters = CodecParameters(raster, quality);
    bool written = !Failed(factories.files->CreateStreamFromFilename(&stream, path.c_str(), "wb"));
    if (written && Failed(encoder->Initialize(encoder, stream, &parameters, sizeof parameters))) {
        stream->Close(&stream);  // the encoder took no ownership
        written = false;
    }
    // From here on the encoder owns the stream and closes it on release.
    written = written && !Failed(encoder->SetPixelFormat(encoder, PixelFormat(raster))) &&
              !Failed(encoder->SetSize(encoder, static_cast<I32>(raster.width),
                                       static_cast<I32>(raster.height))) &&
              !Failed(encoder->SetResolution(encoder, 96.0F, 96.0F)) &&
              !Failed(encoder->WritePixels(encoder, raster.height, pixels,
                                           static_cast<U32>(raster.RowBytes())));
    encoder->Release(&encoder);
    return written;
}

}  // namespace pixmorph::detail
