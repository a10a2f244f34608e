// The drawing surface: a 32-bit memory bitmap that device contexts paint into and that the
// viewer program puts on the screen. Pixels are blue, green, red and an unused byte in memory
// order; rows run top-down, Pitch() bytes apart (a whole number of 64-byte lines, so every row
// starts aligned for vector code).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AlignedBuffer.h"
#include "platform/Surface.h"

namespace platform {

// A pixel as the little-endian load of its four bytes B, G, R, x: 0x00RRGGBB.
constexpr std::uint32_t MakeBgrx(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(red) << 16;
}

class Bitmap {
  public:
    static constexpr std::int32_t kBytesPerPixel = 4;
    // Largest width or height accepted; larger requests fail instead of overflowing sizes.
    static constexpr std::int32_t kMaxDimension = 1 << 16;

    Bitmap() = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Makes the bitmap width x height pixels, all zero (black). A zero width or height gives an
    // empty bitmap. False, with the bitmap left empty, for a negative or too large size or when
    // memory runs out.
    bool Create(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t Pitch() const { return pitch_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Row y (0 = top); y must lie inside the bitmap.
    std::uint8_t* Row(std::int32_t y) {
        return pixels_.data() + pitch_ * static_cast<std::size_t>(y);
    }
    const std::uint8_t* Row(std::int32_t y) const {
        return pixels_.data() + pitch_ * static_cast<std::size_t>(y);
    }

    // One pixel (MakeBgrx form); the point must lie inside the bitmap.
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t bgrx);

    // Sets every pixel to one value.
    void Fill(std::uint32_t bgrx);
    // Sets every pixel outside the top-left width x height rectangle (clipped to the bitmap; a
    // negative size counts as 0) to one value: the part that a picture drawn there leaves bare.
    void FillOutside(std::int32_t width, std::int32_t height, std::uint32_t bgrx);

    // The pixels as drawing calls paint them (empty for an empty bitmap).
    SurfaceView View() {
        return SurfaceView{pixels_.data(), static_cast<std::ptrdiff_t>(pitch_), width_, height_,
                           kBytesPerPixel};
    }

  private:
    AlignedBuffer pixels_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t pitch_ = 0;
};

}  // namespace platform
