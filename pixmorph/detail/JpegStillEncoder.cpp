// JPEG files of the still-image export through the imaging library's own JPEG encoder.
#include <memory>
#include <new>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegEncoder.h"
#include "pixmorph/JpegRecord.h"
#include "pixmorph/detail/StillEncoders.h"

namespace pixmorph::detail {

bool EncodeJpeg(const Raster& raster, const std::string& path, int quality,
                const std::uint8_t* exif, std::uint16_t exifLength) {
    // Only 8-bit samples in one or three channels pass, so bitDepth below is either 8 or 24.
    if (raster.bytesPerSample != 1 || (raster.channels != 1 && raster.channels != 3)) return false;
    const std::uint32_t format = raster.channels == 1 ? FORMAT_MONO : FORMAT_BGR;
    const std::uint32_t bitDepth = 8 * raster.channels;
    CJPEGIppImageInitParam param;
    param.quality = quality;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    CIppJpegEncoder encoder;
    if (!encoder.Initialize(param, raster.width, raster.height, bitDepth, 8, format, kind, false, 0,
                            nullptr, nullptr)) {
        return false;
    }
    // Asks with the same size, format and depth that Encode gets below, plus the EXIF length, so
    // the buffer fits this image.
    const std::size_t capacity =
        CIppJpegEncoder::RecordCapacity(raster.width, raster.height, format, bitDepth, exifLength);
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[capacity]);
    // A new of zero bytes can still return a non-null pointer, so the capacity needs its own test.
    if (capacity == 0 || !record) return false;
    // The order of the && keeps a failed encode from reaching the file. WriteJpegRecord is given
    // the capacity of the whole buffer, not a stream length.
    return encoder.Encode(raster.width, raster.height, bitDepth, 8, format, nullptr, nullptr,
                          raster.pixels, record.get(), capacity, exif, exifLength) &&
           WriteJpegRecord(record.get(), capacity, path) == RecordWrite::Written;
}

}  // namespace pixmorph::detail
