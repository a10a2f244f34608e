// What a GPU JPEG encoder takes from a colour processing: the 1D look-up table of its LUT stage
// and its colour matrix. The JPEG exporter and the JPEG sequencers give them to their encoder
// when it is set up on a device.
#pragma once

#include "pixmorph/JpegEncoder.h"

class YImageColorProcessing;

// Gives `encoder` the 1D look-up table manager of the processing's LUT stage (null without a
// processing, without `withLut`, or when the stage holds no 1D table) and its 3 x 4 colour
// matrix when the matrix stage is on (else the identity).
void ProgramGpuColorTables(CIppJpegEncoder& encoder, const YImageColorProcessing* processing,
                           bool withLut);
