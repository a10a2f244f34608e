// Writers of the direct overlay operations: each paints runs of one colour into an image
// buffer of one pixel layout, rows packed without gaps. Runs come from the rasteriser clipped
// to the image; the YUV layouts also set the chroma of every pixel group a run touches, and
// no layout writes a byte past the end of a row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/GdiObjects.h"
#include "platform/Raster.h"

namespace pixmorph::detail {

enum class DirectLayout {
    kMono8,   // one grey byte
    kBgr24,   // B, G, R
    kRgb24,   // R, G, B
    kBgrx32,  // B, G, R and a fourth byte left as it is
    kYuv422,  // Y0 U Y1 V
    kUvy422,  // U Y0 V Y1
    kUyv444,  // U Y V
};

class DirectWriter final : public platform::raster::SpanSink {
  public:
    DirectWriter(DirectLayout layout, std::uint8_t* image, std::uint32_t width,
                 std::uint32_t height);

    // False for a null buffer or a size the rasteriser cannot clip to (0, or beyond 2^31 - 1).
    bool Usable() const;
    platform::raster::Clip Clip() const { return clip_; }
    void SetColour(platform::COLORREF colour);
    void Span(std::int32_t y, std::int32_t x0, std::int32_t x1) override;

  private:
    DirectLayout layout_;
    std::uint8_t* image_;
    platform::raster::Clip clip_;
    std::size_t rowBytes_;
    std::uint8_t unit_[3] = {};  // the colour as the layout stores one pixel
};

}  // namespace pixmorph::detail
