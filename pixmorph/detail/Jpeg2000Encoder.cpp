// JPEG 2000 files through OpenJPEG: one component per channel, reversible 5/3 wavelet at
// quality 100, the irreversible 9/7 wavelet at the compression ratio 100 / quality below.
#include <openjpeg.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "pixmorph/detail/StillEncoders.h"
#include "platform/Endian.h"
#include "platform/LibraryMessage.h"

namespace pixmorph::detail {
namespace {

constexpr int kLosslessQuality = 100;
constexpr int kMaxResolutions = 6;

// OpenJPEG takes the component buffers over when it encodes, so the image is filled here and
// handed to it whole. Components run R, G, B.
opj_image_t* MakeImage(const Raster& raster) {
    opj_image_cmptparm_t parameters[3]{};
    const std::uint32_t channels = raster.channels;
    for (std::uint32_t c = 0; c < channels; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = raster.width;
        parameters[c].h = raster.height;
        parameters[c].prec = raster.significantBits;
        parameters[c].sgnd = 0;
    }
    const auto space = channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    opj_image_t* image = opj_image_create(channels, parameters, space);
    if (image == nullptr) return nullptr;
    image->x1 = raster.width;
    image->y1 = raster.height;
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        const std::uint8_t* row = raster.Row(y);
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            const std::size_t at = std::size_t{y} * raster.width + x;
            for (std::uint32_t c = 0; c < channels; ++c) {
                // Our colour samples run B, G, R.
                const std::size_t sample =
                    (std::size_t{x} * channels + (channels - 1 - c)) * raster.bytesPerSample;
                image->comps[c].data[at] = raster.bytesPerSample == 2
                                               ? platform::LoadLE<std::uint16_t>(row + sample)
                                               : row[sample];
            }
        }
    }
    return image;
}

// Every message of OpenJPEG, whatever its level, goes to the debug output: some failures (a
// stream that cannot be written) come as information only.
void ReportMessage(const char* message, void*) {
    platform::LibraryMessage("OpenJPEG", message);
}

void RouteMessages(opj_codec_t* codec) {
    opj_set_info_handler(codec, &ReportMessage, nullptr);
    opj_set_warning_handler(codec, &ReportMessage, nullptr);
    opj_set_error_handler(codec, &ReportMessage, nullptr);
}

void SetQuality(opj_cparameters_t& parameters, const Raster& raster, int quality) {
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    if (quality >= kLosslessQuality) {
        parameters.irreversible = 0;
        parameters.tcp_rates[0] = 0.0F;  // lossless
    } else {
        parameters.irreversible = 1;
        parameters.tcp_rates[0] = 100.0F / static_cast<float>(std::max(quality, 1));
    }
    // Every resolution level halves the image; the smallest must keep at least one pixel.
    const std::uint32_t side = std::min(raster.width, raster.height);
    parameters.numresolution =
        std::clamp(static_cast<int>(std::bit_width(side)), 1, kMaxResolutions);
}

}  // namespace

bool EncodeJpeg2000(const Raster& raster, const std::string& path, int quality,
                    bool codestreamOnly) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    SetQuality(parameters, raster, quality);

    opj_image_t* image = MakeImage(raster);
    if (image == nullptr) return false;
    opj_codec_t* codec = opj_create_compress(codestreamOnly ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (codec != nullptr) RouteMessages(codec);
    opj_stream_t* stream = nullptr;
    bool written = codec != nullptr && opj_setup_encoder(codec, &parameters, image);
    if (written) {
        stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
        written = stream != nullptr && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
    }
    if (stream != nullptr) opj_stream_destroy(stream);  // closes the file
    if (codec != nullptr) opj_destroy_codec(codec);
    opj_image_destroy(image);
    return written;
}

}  // namespace pixmorph::detail
