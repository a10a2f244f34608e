// FreeImage bitmaps as the BMP writers fill them: 8 bits with a grey palette or 24 bits B-G-R,
// rows stored bottom row first at the bitmap's own 4-byte-aligned pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FIBITMAP;

namespace exporter::detail {

// A new bitmap of 8 (grey palette: entry i holds i in blue, green and red) or 24 bits; null when
// FreeImage cannot allocate it.
FIBITMAP* AllocateBmpBitmap(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel);
void UnloadBitmap(FIBITMAP*& bitmap);
// Copies the bitmap's height in packed rows of `rowBytes` (at most the pitch), top row first,
// into the bitmap.
void CopyTopDownRows(FIBITMAP* bitmap, const std::uint8_t* rows, std::size_t rowBytes);
// Saves as BMP to the UTF-8 path.
bool SaveBmp(FIBITMAP* bitmap, const std::string& path);

}  // namespace exporter::detail
