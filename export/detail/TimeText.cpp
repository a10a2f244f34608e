/*
 * Turns an image's timestamp, or its time code for format 3, into fixed-width page text. Formats 0
 * and 1 go through a UTC calendar split, format 2 prints the raw second count, and format 3 prints
 * masked hexadecimal digits. Each branch fills a local buffer whose length starts at -1, so an
 * unknown format or a failed conversion returns false before the caller's text is assigned.
 */
#include "export/detail/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "export/detail/ImageContents.h"

namespace exporter::detail {
namespace {

// Bits of a packed-decimal SMPTE time code that carry digits (hours, minutes, seconds, frames).
constexpr std::uint32_t kTimeCodeDigits = 0x3F7F7F3F;

// The time code of format 3: the LTC item's, else the first (up to) four bytes of the pixels.
std::uint32_t TimeCodeOf(const CQuorinImage& image) {
    if (const std::optional<std::uint32_t> code = LtcTimeCode(image)) return *code;
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    std::uint32_t code = 0;
    // The first byte lands in the low bits: 04 33 22 11 gives 0x11223304. A shorter buffer leaves
    // the upper bytes zero, and an empty one is not read.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, image.BufferCapacity()); ++i)
        code |= std::uint32_t{pixels[i]} << (8 * i);
    return code;
}

}  // namespace

bool FormatTimeText(TimeText& text, const CQuorinImage& image, std::int32_t format) {
    const FrameTimestamp& time = image.GetImageData()->timestamp;
    TimeText out{};
    // Wider values are cut at the text's capacity.
    int length = -1;
    if (format == 0 || format == 1) {
        const std::time_t seconds = time.seconds;
        std::tm utc{};
        if (gmtime_r(&seconds, &utc) == nullptr) return false;
        if (format == 0) {
            length = std::snprintf(out.data(), out.size(), "%.4d:%.2d:%.2d %.2d:%.2d:%.2d",
                                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                   utc.tm_min, utc.tm_sec);
        } else {
            length =
                std::snprintf(out.data(), out.size(), "%.2d%.2d%.2d %.2d%.2d%.2d%.3d%.3d",
                              (utc.tm_year + 1900) % 100, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                              utc.tm_min, utc.tm_sec, time.milliseconds, time.microseconds);
        }
    } else if (format == 2) {
        length = std::snprintf(out.data(), out.size(), "%.10d:%.3u%.3u  ", time.seconds,
                               unsigned{time.milliseconds}, unsigned{time.microseconds});
    } else if (format == 3) {
        char digits[9];
        // Packed decimal digits read correctly when printed as hexadecimal: 0x91A23344 is masked
        // to 0x11223304 and becomes "11:22:33-04" plus eight spaces.
        std::snprintf(digits, sizeof digits, "%8.8X", TimeCodeOf(image) & kTimeCodeDigits);
        length = std::snprintf(out.data(), out.size(), "%c%c:%c%c:%c%c-%c%c        ", digits[0],
                               digits[1], digits[2], digits[3], digits[4], digits[5], digits[6],
                               digits[7]);
    }
    if (length < 0) return false;
    text = out;
    return true;
}

}  // namespace exporter::detail
