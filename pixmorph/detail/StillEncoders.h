// What the file encoders of the still-image export receive: one image in one of the export
// layouts (pixmorph/ImageExport.h), and the encoder of each format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pixmorph::detail {

struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 1;         // 1 grey, 3 B-G-R
    std::uint32_t bytesPerSample = 1;   // 1, or 2 for little-endian u16 samples
    std::uint32_t significantBits = 8;  // at the bottom of each sample
    const std::uint8_t* pixels = nullptr;

    std::size_t RowBytes() const { return std::size_t{width} * channels * bytesPerSample; }
    const std::uint8_t* Row(std::uint32_t y) const { return pixels + RowBytes() * y; }
};

struct DngSettings {
    int cfaPattern = -1;  // 0 GB-RG, 1 GR-BG, 2 BG-GR, 3 RG-GB; else linear data
    std::string cameraModel;
    std::optional<std::int64_t> seconds;   // frame time, UTC
    std::optional<std::uint32_t> ltcCode;  // SMPTE time code
};

// Each writes the whole file at the UTF-8 path and returns false when the file cannot be
// written or the library fails; the library's messages go to the debug output.
bool EncodeBmp(const Raster& raster, const std::string& path);
bool EncodePng(const Raster& raster, const std::string& path);
bool EncodeJpeg(const Raster& raster, const std::string& path, int quality,
                const std::uint8_t* exif, std::uint16_t exifLength);
bool EncodeJpeg2000(const Raster& raster, const std::string& path, int quality,
                    bool codestreamOnly);
bool EncodeJpegXr(const Raster& raster, const std::string& path, int quality);
bool EncodeDng(const Raster& raster, const std::string& path, const DngSettings& settings);

}  // namespace pixmorph::detail
