// The per-format calls of the look-up-table conversions: for a source's format and depths and a
// target, the call of the 1D converter and of the 3D converter (null where the 3D converter has
// none), with what the call reads from the source.
#pragma once

#include <optional>

#include "imaging/detail/CallShapes.h"
#include "imaging/detail/ConversionRows.h"
#include "pixmorph/Ipp1DLookupConverter.h"
#include "pixmorph/Ipp3DLookupConverter.h"
#include "seqlib/Image.h"

namespace imaging::detail {

enum class LutTarget { kBGR24, kBGRx, kBGR48, kMono16, kMono8 };

struct LutCall {
    bool (*oneD)(CIpp1DLookupConverter&, const Job&) = nullptr;
    bool (*threeD)(CIpp3DLookupConverter&, const Job&) = nullptr;
    unsigned bitsPerPixel = 0;  // what a source pixel takes in plane 0; 0: its bit depth
    Planes planes = Planes::kOne;
};

// The call for a source, or nothing (15).
std::optional<LutCall> FindLutCall(LutTarget target, const ImageInfo& source);

}  // namespace imaging::detail
