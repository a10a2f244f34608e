// The time text of an exported TIFF page (its DateTime and DateTimeOriginal entries), chosen by
// the exporter's timestamp format:
//   0  "YYYY:MM:DD hh:mm:ss" (UTC)
//   1  "YYMMDD hhmmssmmmuuu" (UTC, then milliseconds and microseconds)
//   2  "ssssssssss:mmmuuu  " (seconds since 1970, milliseconds, microseconds)
//   3  "hh:mm:ss-ff        " (the SMPTE time code of the image's LTC item, else of the first
//      four bytes of its pixels)
// Every text is 19 characters; values wider than their fields are cut at 19, never overrun.
#pragma once

#include <array>
#include <cstdint>

#include "seqlib/Image.h"

namespace exporter::detail {

inline constexpr std::size_t kTimeTextCapacity = 20;  // 19 characters and the terminator
using TimeText = std::array<char, kTimeTextCapacity>;

// False, with `text` left as it is, for a format other than 0-3.
bool FormatTimeText(TimeText& text, const CQuorinImage& image, std::int32_t format);

}  // namespace exporter::detail
