// DNG files through libtiff: an uncompressed raw image in IFD0. A mono frame with a colour
// filter pattern is written as a CFA image, other mono frames as one linear grey channel, colour
// frames as linear RGB. The frame's UTC time goes into DateTime and its SMPTE time code, when
// it has one, into TimeCodes.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "pixmorph/TiffMessages.h"
#include "pixmorph/detail/StillEncoders.h"

namespace pixmorph::detail {
namespace {

constexpr ttag_t kTimeCodesTag = 51043;  // DNG 1.4, not in libtiff's table
constexpr std::uint16_t kPhotometricLinearRaw = 34892;
constexpr std::uint16_t kIlluminantD65 = 21;

const TIFFFieldInfo kTimeCodesField = {kTimeCodesTag, 8, 8, TIFF_BYTE,
                                       FIELD_CUSTOM,  1, 0, const_cast<char*>("TimeCodes")};

// CFAPattern entries (0 red, 1 green, 2 blue) of the four Bayer codes, row by row.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kCfaPatterns = {{
    {1, 2, 0, 1},  // GB-RG
    {1, 0, 2, 1},  // GR-BG
    {2, 1, 1, 0},  // BG-GR
    {0, 1, 1, 2},  // RG-GB
}};

// XYZ (D65) to linear sRGB: the camera space of the frames written here.
constexpr float kColorMatrix[9] = {3.2406F, -1.5372F, -0.4986F, -0.9689F, 1.8758F,
                                   0.0415F, 0.0557F,  -0.2040F, 1.0570F};

void SetColourTags(TIFF* tiff) {
    static const float neutral[3] = {1.0F, 1.0F, 1.0F};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, kColorMatrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
}

void SetTimeTags(TIFF* tiff, const DngSettings& settings) {
    if (settings.seconds) {
        const std::time_t seconds = static_cast<std::time_t>(*settings.seconds);
        std::tm utc{};
        if (gmtime_r(&seconds, &utc) != nullptr) {
            char text[32];
            std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d",
                          (utc.tm_year + 1900) % 10000, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                          utc.tm_min, utc.tm_sec);
            TIFFSetField(tiff, TIFFTAG_DATETIME, text);
        }
    }
    if (settings.ltcCode) {
        // Frames, seconds, minutes, hours (the code's bytes from the low one), then user bits.
        std::uint8_t code[8] = {};
        for (int i = 0; i < 4; ++i)
            code[i] = static_cast<std::uint8_t>(*settings.ltcCode >> (8 * i));
        TIFFSetField(tiff, kTimeCodesTag, code);
    }
}

void SetImageTags(TIFF* tiff, const Raster& raster, const DngSettings& settings) {
    static const std::uint8_t version[4] = {1, 4, 0, 0};
    static const std::uint8_t backwardVersion[4] = {1, 1, 0, 0};
    const bool cfa = raster.channels == 1 && settings.cfaPattern >= 0 &&
                     settings.cfaPattern < static_cast<int>(kCfaPatterns.size());
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, raster.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, raster.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8 * raster.bytesPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, raster.channels);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, cfa ? PHOTOMETRIC_CFA : kPhotometricLinearRaw);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backwardVersion);
    const std::string model = settings.cameraModel.empty() ? "Tessal" : settings.cameraModel;
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, model.c_str());
    const std::uint32_t whiteLevel = (std::uint32_t{1} << raster.significantBits) - 1;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &whiteLevel);
    if (cfa) {
        static const std::uint16_t repeat[2] = {2, 2};
        static const std::uint8_t planeColours[3] = {0, 1, 2};
        TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
        TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4,
                     kCfaPatterns[static_cast<std::size_t>(settings.cfaPattern)].data());
        TIFFSetField(tiff, TIFFTAG_CFAPLANECOLOR, 3, planeColours);
        TIFFSetField(tiff, TIFFTAG_CFALAYOUT, 1);
    }
    if (cfa || raster.channels == 3) SetColourTags(tiff);
    SetTimeTags(tiff, settings);
}

// Colour rows go out as R, G, B: our B, G, R samples are swapped in a row copy.
bool WriteRows(TIFF* tiff, const Raster& raster) {
    std::vector<std::uint8_t> row(raster.RowBytes());
    const std::size_t sample = raster.bytesPerSample;
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        const std::uint8_t* source = raster.Row(y);
        std::copy(source, source + row.size(), row.begin());
        if (raster.channels == 3)
            for (std::size_t at = 0; at < row.size(); at += 3 * sample)
                std::swap_ranges(row.begin() + static_cast<std::ptrdiff_t>(at),
                                 row.begin() + static_cast<std::ptrdiff_t>(at + sample),
                                 row.begin() + static_cast<std::ptrdiff_t>(at + 2 * sample));
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) return false;
    }
    return true;
}

}  // namespace

bool EncodeDng(const Raster& raster, const std::string& path, const DngSettings& settings) {
    InstallTiffMessageHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return false;
    TIFFMergeFieldInfo(tiff, &kTimeCodesField, 1);
    SetImageTags(tiff, raster, settings);
    const bool written = WriteRows(tiff, raster) && TIFFWriteDirectory(tiff) != 0;
    TIFFClose(tiff);
    return written;
}

}  // namespace pixmorph::detail
