// The colour processing's tables as the sequence library hands them to a GPU JPEG encoder. The
// colour processing lives above the library (imaging/), so the program installs the call that
// reads its tables here at start-up (RegisterVideoSequenceClasses does); without it a device
// encoder gets no look-up table and the identity colour matrix.
#pragma once

#include "pixmorph/JpegEncoder.h"

class YImageColorProcessing;

namespace seqlib {

// Gives `encoder` the 1D look-up table of the processing's LUT stage (only with `withLut`) and
// its colour matrix when that stage is on; a null processing gives neither.
using GpuColorTables = void (*)(CIppJpegEncoder& encoder, const YImageColorProcessing* processing,
                                bool withLut);

// Installs the call; null leaves none.
void InstallGpuColorTables(GpuColorTables tables);

// Through the installed call; without one, no look-up table and the identity matrix.
void SendGpuColorTables(CIppJpegEncoder& encoder, const YImageColorProcessing* processing,
                        bool withLut);

}  // namespace seqlib
