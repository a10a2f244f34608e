// The dispatch tables of the pixel-format converter: for a target layout and a source's format
// and bit depths, the imaging-library method that converts it, how its outcome becomes the
// result, and what the source must hold.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/detail/CallShapes.h"
#include "pixmorph/IppImageConverter.h"
#include "seqlib/Image.h"

namespace imaging::detail {

enum class TargetLayout { kBGR24, kBGRx, kRGB24, kBGR48, kMono16, kMono16MSB, kMono8 };

using Method = bool (*)(CIppImageConverter& converter, const Job& job);

// How the method's boolean becomes the conversion's result.
enum class Outcome {
    kPassed,   // returned as it is, no error code recorded
    kSuccess,  // kErrSuccess and true, whatever the method returned
    kCode,     // kErrSuccess and true on success, the row's code and false on failure
};

// Rows whose source is first decoded by a camera library or FreeImage.
enum class Decoder {
    kNone,
    kFrameGrabberJpeg,
    kFreeImageJpeg,
    kDoubleRate,
    kDoubleRateColour,
    kQuadRate
};

// What the method reads: rows of `bitsPerPixel` bits (0: the source's bit depth) in plane 0,
// three planes of w x h samples, or YUV 4:2:0 planes.
enum class Planes { kOne, kThree8, kThree16, kYuv420 };

struct Row {
    Method method = nullptr;
    Outcome outcome = Outcome::kPassed;
    std::int32_t code = 0;
    unsigned bitsPerPixel = 0;
    Planes planes = Planes::kOne;
    Decoder decoder = Decoder::kNone;
};

// The row for a source, or nothing when no row takes it (kErrUnsupportedConversion).
std::optional<Row> FindRow(TargetLayout target, const ImageInfo& source);

// The source's planes; the planar formats (300, 630) without plane pointers get the image's
// standard plane offsets in plane 0.
SourcePlanes PlanesOf(const CQuorinImage& source);

// Whether the source's buffer holds everything the row's method reads from `planes`.
bool SourceHolds(const Row& row, const CQuorinImage& source, const SourcePlanes& planes);

// What a conversion writes into the destination's ImageInfo.
struct TargetSpec {
    TargetLayout layout;
    std::uint32_t bytesPerPixel, bitDepth;
    std::uint32_t realBitDepth;  // 0: the source's
    std::uint32_t format;
    std::int32_t exceptionCode;  // recorded when the conversion throws; 0: out of memory
};

}  // namespace imaging::detail
