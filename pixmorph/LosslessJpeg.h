// Lossless JPEG (ITU-T T.81, lossless process with Huffman coding) of one grey component:
// samples of 2 to 8 bits are held in one byte, of 9 to 16 bits in two (native order, at an
// even address), rows packed, top row first.
//
// The stream the encoder writes (segment lengths and fields big-endian, lengths counting
// themselves):
//   FF D8  SOI
//   FF C3  SOF3, length 11: precision P (2-16), height and width (1-65535), one component
//          (id 1, sampling 1 x 1, quantisation table 0)
//   FF C4  DHT, length 19 + n: class 0, id 0, the number of codes of each length 1-16, then
//          the n difference categories (0-16) in code order. The code is built for the frame's
//          own categories and limited to 16 bits, with no code of all 1 bits.
//   FF DD  DRI, length 4, the restart interval in samples (a whole number of rows); only when
//          restarts are asked for
//   FF DA  SOS, length 8: one component (id 1, table 0), the predictor (1-7), 0, and a point
//          transform of 0
//          the coded differences: per sample the category's code, then its extra bits
//          (category 16 has none); every FF byte followed by 00; each interval padded to a
//          byte with 1 bits and, between intervals, the marker FF D0 + (interval number mod 8)
//   FF D9  EOI
// The first sample of the frame and of every interval is predicted as 2^(P-1), the rest of
// that row from the left, the first sample of later rows from above.
//
// The decoder reads any such stream of one component with P 2-16: other tables (several in
// one DHT, any of the four ids), restart intervals of whole rows, APPn, COM and DQT segments
// and fill bytes before markers. Everything else (another frame type, a point transform,
// several components, a height left to a DNL marker) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pixmorph {

struct LosslessJpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Significant bits of a sample, 2-16. The encoder takes it as the least: a frame with
    // wider samples is written with the precision of its widest.
    std::uint32_t precision = 8;

    // 1 for a precision up to 8, else 2.
    std::uint32_t BytesPerSample() const { return precision <= 8 ? 1 : 2; }
    std::uint64_t ImageBytes() const { return std::uint64_t{width} * height * BytesPerSample(); }
};

struct LosslessJpegOptions {
    // 1-7, or 0: the one whose differences over a sample of the frame's rows are smallest.
    int predictor = 0;
    std::uint32_t restartRows = 0;  // rows per restart interval; 0 for none
};

// The longest stream the encoder can write for this frame; 0 when the geometry cannot be
// coded (a side of 0 or above 65535, a precision outside 2-16).
std::size_t LosslessJpegBound(const LosslessJpegFrame& frame);

// Encodes `samples` (frame.ImageBytes() bytes) into `out`. Returns the stream length, or 0
// (with nothing promised in `out`) when the stream does not fit or the frame or options cannot
// be coded.
std::size_t EncodeLosslessJpeg(const std::uint8_t* samples, const LosslessJpegFrame& frame,
                               const LosslessJpegOptions& options, std::span<std::uint8_t> out);

enum class JpegKind { Lossless, Other, Unreadable };

// Whether the stream's first frame header is that of a lossless frame (SOF3), of another
// kind, or cannot be reached.
JpegKind ClassifyJpeg(std::span<const std::uint8_t> stream);

// The frame of a lossless stream that the decoder takes; empty (with a debug line) otherwise.
std::optional<LosslessJpegFrame> ReadLosslessJpegFrame(std::span<const std::uint8_t> stream);

// Decodes the stream into `pixels` (`capacity` bytes). False, with a debug line, when the
// stream is damaged or not one the decoder takes, or its image does not fit; the pixels may
// then be partly written.
bool DecodeLosslessJpeg(std::span<const std::uint8_t> stream, std::uint8_t* pixels,
                        std::size_t capacity);

}  // namespace pixmorph
