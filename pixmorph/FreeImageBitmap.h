// FreeImage bitmaps as our BMP and JPEG writers fill them: 8 bits with a grey palette or 24
// bits B-G-R, rows stored bottom row first at the bitmap's own 4-byte-aligned pitch. A save is
// written with every write checked, so that a full disk is a failed save; FreeImage's messages
// reach the debug output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FIBITMAP;

namespace pixmorph {

// A new bitmap of 8 (grey palette: entry i holds i in blue, green and red) or 24 bits; null when
// FreeImage cannot allocate it.
FIBITMAP* AllocateBitmap(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel);
void UnloadBitmap(FIBITMAP*& bitmap);
// Copies the bitmap's height in packed rows of `rowBytes` (at most the pitch), top row first,
// into the bitmap.
void CopyTopDownRows(FIBITMAP* bitmap, const std::uint8_t* rows, std::size_t rowBytes);
// Save to the UTF-8 path (replacing a file there); false when FreeImage fails or any byte
// cannot be written. `flags` are FreeImage's JPEG save flags.
bool SaveBmp(FIBITMAP* bitmap, const std::string& path);
bool SaveJpeg(FIBITMAP* bitmap, const std::string& path, int flags);

}  // namespace pixmorph
