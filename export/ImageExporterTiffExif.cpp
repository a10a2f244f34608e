// The EXIF directory and GeoTIFF keys of a TIFF page, written with the TIFF EXIF setting once
// the page's directory is in the file: the time texts, the exposure, aperture and focal length
// of the image's camera information (or the aperture and focal length of the settings), and the
// UTM position of its extended-GPS item. The page's directory then points at the EXIF directory
// and carries the keys; it is rewritten at the end of the file, as it has grown.
#include <geotiff/geotiffio.h>
#include <geotiff/geovalues.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "export/ImageExporter.h"
#include "export/detail/DebugText.h"
#include "export/detail/ImageContents.h"
#include "export/detail/TiffFile.h"
#include "export/detail/TimeText.h"
#include "platform/Text.h"

using exporter::detail::DebugText;

namespace {

constexpr char kExifVersion[] = "0220";
constexpr char kCitation[] = "Palun GeoTiff";
constexpr double kMicrosecondsPerSecond = 1000000.0;
constexpr int kUtmNorthBase = 32600;  // WGS 84 / UTM zone N: 32600 + zone
constexpr int kUtmSouthBase = 32700;  // WGS 84 / UTM zone S: 32700 + zone

// A number from a settings text ("2.8"), read the same whatever the locale; 0 when the text
// does not start with one.
double TextNumber(const std::wstring& text) {
    const std::string bytes = platform::WideToUtf8(text);
    const std::size_t start = bytes.find_first_not_of(" \t");
    if (start == std::string::npos) return 0.0;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(bytes.data() + start, bytes.data() + bytes.size(), value);
    return error == std::errc() ? value : 0.0;
}

// A rational EXIF entry; a value that is not a finite number has no rational form and is left
// out.
void SetRational(TIFF* tiff, ttag_t tag, double value) {
    if (std::isfinite(value)) TIFFSetField(tiff, tag, value);
}

}  // namespace

bool CQuorinImageExporter::WriteTiffExif(const CQuorinImage& image) {
    TIFF* tiff = tiff_->Handle();
    if (TIFFCreateEXIFDirectory(tiff) != 0) return false;
    TIFFSetField(tiff, EXIFTAG_EXIFVERSION, kExifVersion);
    exporter::detail::TimeText text;
    if (exporter::detail::FormatTimeText(text, image, timestampFormat_))
        TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, text.data());
    char subSeconds[8];
    std::snprintf(subSeconds, sizeof subSeconds, "%03d",
                  int{image.GetImageData()->timestamp.milliseconds});
    TIFFSetField(tiff, EXIFTAG_SUBSECTIME, subSeconds);
    TIFFSetField(tiff, EXIFTAG_SUBSECTIMEORIGINAL, subSeconds);
    const bool anyMetadata = image.GetMetadataCount() > 0;
    if (anyMetadata)
        SetTiffCameraEntries(image);
    else
        DebugText("No available metadata");

    std::uint64_t exifOffset = 0;
    if (!TIFFWriteCustomDirectory(tiff, &exifOffset)) return false;
    if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(tiff_->Pages() - 1))) return false;
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    if (anyMetadata && !WriteGeoTiffKeys(image)) return false;
    return TIFFRewriteDirectory(tiff) != 0;
}

void CQuorinImageExporter::SetTiffCameraEntries(const CQuorinImage& image) {
    TIFF* tiff = tiff_->Handle();
    double aperture = 0.0;
    double focalLength = 0.0;
    if (const auto camera = exporter::detail::LastCameraInfo(image)) {
        const double exposure = camera->exposure / kMicrosecondsPerSecond;
        SetRational(tiff, EXIFTAG_SHUTTERSPEEDVALUE, exposure);
        SetRational(tiff, EXIFTAG_EXPOSURETIME, exposure);
        aperture = camera->aperture;
        focalLength = camera->focalLength;
    } else {
        DebugText("No camera info metadata");
    }
    if (aperture == 0.0) aperture = TextNumber(settings_.exifAperture);
    if (aperture != 0.0) {
        SetRational(tiff, EXIFTAG_APERTUREVALUE, aperture);
        SetRational(tiff, EXIFTAG_FNUMBER, aperture);
    }
    if (focalLength == 0.0) focalLength = TextNumber(settings_.exifFocalLength);
    if (focalLength != 0.0) SetRational(tiff, EXIFTAG_FOCALLENGTH, focalLength);
}

bool CQuorinImageExporter::WriteGeoTiffKeys(const CQuorinImage& image) {
    const auto gps = exporter::detail::LastGpsRecord(image);
    if (!gps) {
        DebugText("No GPS extended metadata");
        return true;
    }
    // A position off the globe (or not a number) has no UTM zone.
    if (!(std::fabs(gps->latitude) <= 90.0 && std::fabs(gps->longitude) <= 180.0)) {
        DebugText("GPS position out of range");
        return true;
    }
    GTIF* keys = GTIFNew(tiff_->Handle());
    if (keys == nullptr) DebugText("Failed to create GTIF");
    gps_.ToUtm(gps->latitude, gps->longitude);
    DebugText("Easting = %f, Northing = %f, UTMZone = %d", gps_.GetEasting(), gps_.GetNorthing(),
              gps_.GetZone());
    if (keys == nullptr) return true;
    const int projection = (gps->latitude >= 0.0 ? kUtmNorthBase : kUtmSouthBase) + gps_.GetZone();
    GTIFKeySet(keys, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(keys, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(keys, GTCitationGeoKey, TYPE_ASCII, 0, kCitation);
    GTIFKeySet(keys, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
    GTIFKeySet(keys, ProjCenterEastingGeoKey, TYPE_DOUBLE, 1, gps_.GetEasting());
    GTIFKeySet(keys, ProjCenterNorthingGeoKey, TYPE_DOUBLE, 1, gps_.GetNorthing());
    GTIFKeySet(keys, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, projection);
    const bool written = GTIFWriteKeys(keys) != 0;
    GTIFFree(keys);
    return written;
}
