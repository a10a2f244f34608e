// Rebuilds the pixels of all twelve bands of a frame side by side, for the predictors that
// decode from the left neighbour (band rows 0 and 1, or every row without prediction from
// above) and from the mean of up and left (later rows).
#pragma once

#include <cstdint>

#include "rawcodec/detail/ResidualRuns.h"

namespace bixor {

// Decodes the frame's residuals into pixels as the band-by-band rebuild does (in place when the
// pixels are the residuals' rest). Returns false, doing nothing, for frames too small to gain
// (narrower than 16 columns or under 24 rows).
bool RebuildBandsSideBySide(const ResidualRuns& residuals, uint8_t* pixels, int32_t width,
                            int32_t height, bool fromAbove);

}  // namespace bixor
