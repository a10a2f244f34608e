// What the export writers read from an image besides its description: pixels that lie inside
// its buffer, and the metadata items they take values from. Items shorter than the fields read
// from them count as absent.
#pragma once

#include <cstdint>
#include <optional>

#include "seqlib/Image.h"

namespace exporter::detail {

// A first plane and a non-empty geometry.
bool HasPixels(const CQuorinImage& image);

// Whether `bytes` bytes from `plane` lie inside the image's buffer (plane 0's block).
bool HoldsBytes(const CQuorinImage& image, const std::uint8_t* plane, std::uint64_t bytes);

// Whether the image's size field and buffer both cover the rows its geometry describes.
bool HoldsGeometry(const CQuorinImage& image);

// The first word of the image's first LTC time-code item (type 34).
std::optional<std::uint32_t> LtcTimeCode(const CQuorinImage& image);

// The fields of a camera-information item (type 43) that the writers use.
struct CameraInfo {
    double aperture = 0.0;         // f-number
    std::int16_t focalLength = 0;  // millimetres
    double exposure = 0.0;         // microseconds
};
// The last camera-information item of the image (the one furthest down its list).
std::optional<CameraInfo> LastCameraInfo(const CQuorinImage& image);

// The last extended-GPS item (type 36) whose record parses.
std::optional<seqlib::GpsExtendedRecord> LastGpsRecord(const CQuorinImage& image);

}  // namespace exporter::detail
