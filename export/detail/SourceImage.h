// What the writers read of a caller's image before they hand it on: whether it holds its
// pixels, and its LTC time code.
#pragma once

#include <cstdint>
#include <optional>

#include "seqlib/Image.h"

namespace exporter::detail {

// A buffer and a nonzero width and height.
bool HasPixels(const CQuorinImage& image);

// An image handed on as it is must hold its whole geometry (the converter checks the sources
// it reads itself).
bool HoldsGeometry(const CQuorinImage& image);

// The first LTC time-code item's code, when the image carries one that holds a whole word.
std::optional<std::uint32_t> LtcTimeCode(const CQuorinImage& image);

}  // namespace exporter::detail
