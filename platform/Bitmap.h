// The drawing surface: a 32-bit memory bitmap that device contexts paint into and that the
// viewer program puts on the screen. Pixels are blue, green, red and an unused byte in memory
// order; rows run top-down, Pitch() bytes apart (in a bitmap it creates, a whole number of
// 64-byte lines, so every row starts aligned for vector code). A bitmap can also be a view of
// pixel memory owned elsewhere, such as a window's image, for drawing calls to paint straight
// into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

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
    // A moved-from bitmap is empty.
    Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
    Bitmap& operator=(Bitmap&& other) noexcept {
        pixels_ = std::move(other.pixels_);
        base_ = std::exchange(other.base_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        pitch_ = std::exchange(other.pitch_, 0);
        return *this;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Makes the bitmap width x height pixels, all zero (black). A zero width or height gives an
    // empty bitmap. False, with the bitmap left empty, for a negative or too large size or when
    // memory runs out.
    bool Create(std::int32_t width, std::int32_t height);
    // Makes the bitmap a view of width x height pixels at `pixels`, rows `pitch` bytes apart
    // (at least width x 4); the memory is neither cleared nor owned, and must outlive the view.
    // False, with the bitmap left empty, for a null pointer, a size Create refuses or a pitch
    // too small.
    bool Attach(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t pitch);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t Pitch() const { return pitch_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Row y (0 = top); y must lie inside the bitmap.
    std::uint8_t* Row(std::int32_t y) { return base_ + pitch_ * static_cast<std::size_t>(y); }
    const std::uint8_t* Row(std::int32_t y) const {
        return base_ + pitch_ * static_cast<std::size_t>(y);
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
        return SurfaceView{base_, static_cast<std::ptrdiff_t>(pitch_), width_, height_,
                           kBytesPerPixel};
    }

  private:
    void Clear();

    AlignedBuffer pixels_;          // what Create made; empty for a view
    std::uint8_t* base_ = nullptr;  // the first row: in pixels_ or in the viewed memory
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t pitch_ = 0;
};

}  // namespace platform
