// Any image a video sequencer accepts, as the three planes its encoder takes: Y of width x
// height bytes, U and V of (width/2) x (height/2) for 4:2:0 or (width/2) x height for 4:2:2.
// Colour formats go through the imaging library's planar YUV conversions; mono formats are
// brought to 8 bits in Y through the converter and leave U and V alone (they may be null).
// False for a format without a path (planar YUV 4:2:0 itself, among others), for BGR, planar
// BGR, RGB and BGRx of other than 8 significant bits, for a pixel buffer smaller than the
// geometry needs and when the conversion fails.
#pragma once

#include <cstdint>

#include "imaging/ImageConverter.h"
#include "seqlib/Image.h"

bool ConvertImageToYUV420P(CQuorinImageConverter& converter, const CQuorinImage& image,
                           std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);
bool ConvertImageToYUV422P(CQuorinImageConverter& converter, const CQuorinImage& image,
                           std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);
