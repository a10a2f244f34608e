// The formats of the still-image export, one row each: the record kind that selects it, how
// deep its samples go, which records it takes and its encoder. CIppImageExport looks every
// record up here; a new format is one row and its encoder.
#pragma once

#include <string>

#include "pixmorph/ImageExport.h"
#include "pixmorph/detail/StillEncoders.h"

namespace pixmorph::detail {

// One image as an encoder receives it, with the export's record (of the row's class) and the
// caller's image parameters (may be null).
struct StillImage {
    const Raster& raster;
    const std::string& path;  // UTF-8
    const CIppImageInitParam& record;
    const CIppImageParam* param;
};

struct StillFormat {
    int kind;  // IppImageFormatType
    // 9-16 significant bits are kept in 16-bit samples; otherwise every sample is 8 bits.
    bool keepsDeepSamples;
    // The record is of this format's class, with its settings in range.
    bool (*accepts)(const CIppImageInitParam& record);
    bool (*encode)(const StillImage& image);
};

// The row of the record's kind; null for a null record or a kind that no row has.
const StillFormat* FindStillFormat(const CIppImageInitParam* record);

}  // namespace pixmorph::detail
