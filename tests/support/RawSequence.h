// Writes small raw sequences for the view's tests and benchmarks: 8-bit Bayer (or mono) frames
// whose pixels encode the frame number (or, textured, vary with the position), one timestamp per
// frame 25 ms apart, and optionally the marker flag.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "seqlib/Codes.h"
#include "seqlib/Image.h"
#include "seqlib/Sequence.h"
#include "seqlib/SequenceHeader.h"

namespace testing_support {

struct SequenceSpec {
    std::uint32_t frames = 10;
    std::uint32_t width = 64;
    std::uint32_t height = 32;
    bool bayer = true;
    std::int32_t bayerPattern = 2;
    double frameRate = 40.0;
    bool markers = false;
    std::int32_t firstSecond = 1555232707;
    bool textured = false;  // pixels that vary with the position, not FrameValue
};

// The grey value of every pixel of frame n (1-based).
inline std::uint8_t FrameValue(std::uint32_t frame) {
    return static_cast<std::uint8_t>(frame * 20);
}

// False when the sequence could not be written whole.
[[nodiscard]] inline bool WriteRawSequence(const std::wstring& path, const SequenceSpec& layout) {
    YSequence sequence;
    if (!sequence.Create(path.c_str(), kCompressionRaw, 0, 0, false)) return false;
    CQuorinImage frame;
    const auto writeFrame = [&](std::uint32_t n) {
        if (!frame.Allocate(layout.width, layout.height, 8, 8,
                            layout.bayer ? kFormatMonoBayer : kFormatMono)) {
            return false;
        }
        std::uint8_t* pixels = frame.GetImageData()->plane0;
        std::fill(pixels, pixels + layout.width * layout.height, FrameValue(n));
        for (std::uint32_t i = 0; layout.textured && i < layout.width * layout.height; ++i) {
            const std::uint32_t x = i % layout.width, y = i / layout.width;
            pixels[i] = static_cast<std::uint8_t>(x * 7 + y * 13 + (x * y) % 31 + n * 29);
        }
        YImage image(&frame);
        const std::uint32_t ms = (n - 1) * 25;
        image.SetTimestamp(layout.firstSecond + static_cast<std::int32_t>(ms / 1000),
                           static_cast<std::uint16_t>(ms % 1000), 0);
        return sequence.Write(image);
    };
    bool written = true;
    for (std::uint32_t n = 1; written && n <= layout.frames; ++n)
        written = writeFrame(n);
    frame.Release(true);
    sequence.SetFrameRate(layout.frameRate);
    if (layout.bayer) sequence.SetBayerPattern(layout.bayerPattern);
    if (layout.markers) sequence.SetFlags(sequence.GetFlags() | kFlagEventMarkers);
    return sequence.Close() && written;
}

}  // namespace testing_support
