// Frames of format 1002: a JPEG stream 4 bytes into the frame, decoded with FreeImage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

// Decodes `length` bytes of JPEG into `destination` (width x height pixels of 3 bytes, or of 4
// with `bgrx`). FreeImage's rows run bottom-up: bitmap row r goes to destination row r, or to
// height - 1 - r with `flip`. Data that is not a JPEG of exactly this size leaves the
// destination unchanged.
void DecodeJpegFrame(const std::uint8_t* data, std::size_t length, std::uint32_t width,
                     std::uint32_t height, bool bgrx, bool flip, std::uint8_t* destination);

}  // namespace imaging::detail
