// The imaging library's overlay merge: lays a drawn surface over an image. The surface is the
// image's size, 24 bits a pixel (B, G, R), its rows stored bottom-up and padded to a multiple
// of 4 bytes; the image is a buffer of its layout, rows packed without gaps (a row of a packed
// layout starts on a byte).
//
// Within `rect` (clamped to the image; left and top inclusive, right and bottom exclusive)
// each surface pixel that is not the key colour is brought to the image's layout and applied
// at `opacity` percent (clamped to 0..100): out = (s w + d (256 - w) + 128) / 256 with
// w = opacity * 256 / 100 rounded, so that 100 replaces the pixel and 0 changes nothing.
// Key-coloured pixels leave the image as it is. Colour reaches grey as 0.299 R + 0.587 G +
// 0.114 B, YUV as studio-range BT.601 (each pixel's Y; a group's U and V move toward the
// merged pixels' mean chroma by their share of the group), and deeper samples scaled so that
// 255 becomes the top of their significant bits.
//
// Layouts: Mono8 one byte; Mono16 16-bit samples, `realBits` significant at the bottom;
// MonoPixelPacked `bitDepth` bits a pixel in an LSB-first bit stream, `realBits` significant;
// MonoPixelPacked8448 and 8844 two 12-bit pixels in three bytes (pixmorph/detail/MonoSources.h);
// BGR24, RGB24; BGR48, RGB48 16-bit samples with `realBits`; Planar24 three planes blue,
// green, red; BGRx B, G, R and a fourth byte left as it is; YUV422 Y0 U Y1 V; UVY422 U Y0 V
// Y1; UVY411 U Y0 Y1 V Y2 Y3; UVY444 U Y V; BGR555 and BGR565 16-bit words, blue at the
// bottom (the top bit of 555 kept).
//
// Each operation is false, changing nothing, for a null buffer, a zero size or significant
// bits outside 1..16 (1..bitDepth for the bit stream); otherwise true.
#pragma once

#include <cstdint>

#include "platform/GdiObjects.h"
#include "platform/Geometry.h"

class CIppImageOverlay {
  public:
    using u32 = std::uint32_t;
    using RECT = platform::RECT;
    using COLORREF = platform::COLORREF;
    using Image = std::uint8_t*;
    using Surface = const std::uint8_t*;

    bool WriteOnMono8(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                      int opacity);
    bool WriteOnMono16(Image image, Surface surface, u32 width, u32 height, u32 realBits, RECT rect,
                       COLORREF key, int opacity);
    bool WriteOnMonoPixelPacked(Image image, Surface surface, u32 width, u32 height, u32 bitDepth,
                                u32 realBits, RECT rect, COLORREF key, int opacity);
    bool WriteOnMonoPixelPacked8448(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                    COLORREF key, int opacity);
    bool WriteOnMonoPixelPacked8844(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                    COLORREF key, int opacity);
    bool WriteOnBGR24(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                      int opacity);
    bool WriteOnBGR48(Image image, Surface surface, u32 width, u32 height, u32 realBits, RECT rect,
                      COLORREF key, int opacity);
    bool WriteOnPlanar24(Image blue, Image green, Image red, Surface surface, u32 width, u32 height,
                         RECT rect, COLORREF key, int opacity);
    bool WriteOnRGB24(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                      int opacity);
    bool WriteOnRGB48(Image image, Surface surface, u32 width, u32 height, u32 realBits, RECT rect,
                      COLORREF key, int opacity);
    bool WriteOnBGRx(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                     int opacity);
    bool WriteOnYUV422(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
    bool WriteOnUVY422(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
    bool WriteOnUVY411(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
    bool WriteOnUVY444(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
    bool WriteOnBGR555(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
    bool WriteOnBGR565(Image image, Surface surface, u32 width, u32 height, RECT rect, COLORREF key,
                       int opacity);
};
