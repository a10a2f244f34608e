// The strip writers of the TIFF pages: one strip per row, samples as the file keeps them (grey,
// or R, G, B interleaved). A writer first makes sure that it has a layout for the image and that
// the image's buffer holds every row it reads; only then does it begin the page (the caller
// opens the file and sets the page tags), set the sample tags and write the strips. So an image
// that no layout takes fails without touching the file.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>

#include "pixmorph/IppImageConverter.h"
#include "seqlib/Image.h"

namespace exporter::detail {

// Begins the page and returns its file; null when the file cannot be opened.
using BeginPage = std::function<TIFF*()>;

// Grey pages of 8- or 16-bit samples. With `msb` the real bits of 16-bit samples move to the top
// and FillOrder is 1; without, the samples stay as they are and FillOrder is 2.
bool WriteMonoStrips(const BeginPage& begin, const CQuorinImage& image, bool msb);

// RGB pages from packed colour: BGR and RGB of 8 bits, BGR of 9-20 and RGB of 9-16 real bits in
// 16-bit samples (moved to the top), BGRx, and the 8-bit YUV 4:2:2 and UVY 4:2:2, 4:1:1 and
// 4:4:4 formats (converted to RGB first). `writerRealBitDepth` is the real bit depth of the image
// handed to the TIFF writer before any conversion: it sets the shift of 16-bit BGR samples
// (6 for 20-bit YUV sources).
bool WriteColorStrips(const BeginPage& begin, const CQuorinImage& image,
                      std::uint32_t writerRealBitDepth, CIppImageConverter& converter);

// RGB pages from planar BGR: planes B, G, R of 8-bit samples (real bit depth 8) or of 16-bit
// samples whose real bits move to the top.
bool WritePlanarStrips(const BeginPage& begin, const CQuorinImage& image,
                       std::uint32_t writerRealBitDepth);

}  // namespace exporter::detail
