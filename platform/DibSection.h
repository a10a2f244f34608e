// A device-independent section: the pixel memory that a BITMAPINFOHEADER describes, 24 bits
// (B, G, R) or 32 bits (B, G, R, x) a pixel, each row padded to a multiple of 4 bytes. A
// positive height stores the rows bottom-up (the first row in memory is the bottom one), a
// negative height top-down. The memory is not cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AlignedBuffer.h"
#include "platform/DeviceContext.h"
#include "platform/Surface.h"

namespace platform {

class DibSection {
  public:
    DibSection() = default;
    DibSection(DibSection&&) noexcept = default;
    DibSection& operator=(DibSection&&) noexcept = default;
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    // Allocates the section for `header` (BI_RGB, one plane, 24 or 32 bits, width and height
    // neither 0 nor beyond Bitmap::kMaxDimension). False, with the section empty, for any other
    // header or when memory runs out.
    bool Create(const BITMAPINFOHEADER& header);
    void Release();

    bool Empty() const { return width_ == 0; }
    // The first byte of pixel memory; null when empty.
    std::uint8_t* Bits() const { return memory_.data(); }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t BytesPerPixel() const { return bytesPerPixel_; }
    // Bytes from one row in memory to the next.
    std::size_t Stride() const { return stride_; }
    bool BottomUp() const { return bottomUp_; }

    SurfaceView View() const;

    // Bytes of a row of `width` pixels of `bitCount` bits, padded to a multiple of 4.
    static constexpr std::size_t RowStride(std::int32_t width, std::int32_t bitCount) {
        return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
    }

  private:
    AlignedBuffer memory_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bytesPerPixel_ = 0;
    std::size_t stride_ = 0;
    bool bottomUp_ = false;
};

}  // namespace platform
