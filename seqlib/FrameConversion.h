// The pixel-format conversions the JPEG sequencers need for frames whose layout the encoder does
// not take as it is. The converters live above the library (imaging/), so the program installs
// them here at start-up (RegisterVideoSequenceClasses does); without them such frames cannot be
// encoded.
#pragma once

#include "seqlib/Image.h"

namespace seqlib {

// The layouts a frame is converted to: grey and BGR, 8 bits a sample or 16.
enum class ConversionTarget { kMono8, kMono16, kBgr24, kBgr48 };

// Converts `source` into `destination` (rows top row first), which it sizes itself.
using FrameConversion = bool (*)(const CQuorinImage& source, CQuorinImage& destination,
                                 ConversionTarget target);

// Installs the conversion; null leaves none.
void InstallFrameConversion(FrameConversion conversion);

// Through the installed conversion; false without one.
bool ConvertFrame(const CQuorinImage& source, CQuorinImage& destination, ConversionTarget target);

}  // namespace seqlib
