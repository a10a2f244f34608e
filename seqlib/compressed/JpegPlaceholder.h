// The image a JPEG sequence reads for a record that was cut to the fixed frame size: 400 x 200
// Mono8, black, with "Image is truncated." at (0, 0), "Fixed image size too small." at (0, 40)
// and "Allocate at least N bytes." at (0, 80) in white 16-pixel text.
#pragma once

#include <cstdint>

#include "seqlib/Image.h"

namespace seqlib {

// Makes `image` the placeholder for a record of `recordLength` bytes; false when memory runs
// out.
bool MakeJpegPlaceholder(CQuorinImage& image, std::uint32_t recordLength);

}  // namespace seqlib
