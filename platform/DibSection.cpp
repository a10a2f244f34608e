/*
 * Turns a bitmap header into pixel memory and presents that memory as a surface whose first row is
 * the top one, whichever way the rows are stored.
 */
#include "platform/DibSection.h"

namespace platform {

bool DibSection::Create(const BITMAPINFOHEADER& header) {
    Release();
    const bool knownDepth = header.biBitCount == 24 || header.biBitCount == 32;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart.
    const std::int64_t height =
        header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
    if (header.biCompression != BI_RGB || header.biPlanes != 1 || !knownDepth ||
        header.biWidth <= 0 || header.biWidth > Bitmap::kMaxDimension || height == 0 ||
        height > Bitmap::kMaxDimension) {
        return false;
    }
    const std::size_t stride = RowStride(header.biWidth, header.biBitCount);
    // The fields are set only after this succeeds, so a failure leaves the section as Release made
    // it: empty.
    if (!memory_.Resize(stride * static_cast<std::size_t>(height))) return false;
    width_ = header.biWidth;
    height_ = static_cast<std::int32_t>(height);
    bytesPerPixel_ = header.biBitCount / 8;
    stride_ = stride;
    bottomUp_ = header.biHeight > 0;
    return true;
}

void DibSection::Release() {
    memory_.Resize(0);
    width_ = height_ = bytesPerPixel_ = 0;
    stride_ = 0;
    bottomUp_ = false;
}

SurfaceView DibSection::View() const {
    if (Empty()) return SurfaceView{};
    const auto step = static_cast<std::ptrdiff_t>(stride_);
    // Three bottom-up rows of 16 bytes give a top row at byte 32 and a step of -16.
    std::uint8_t* top = bottomUp_ ? Bits() + step * (height_ - 1) : Bits();
    return SurfaceView{top, bottomUp_ ? -step : step, width_, height_, bytesPerPixel_};
}

}  // namespace platform
