#include "platform/Bitmap.h"

#include <cstring>

namespace platform {

namespace {
constexpr std::size_t kRowAlignment = 64;
}  // namespace

bool Bitmap::Create(std::int32_t width, std::int32_t height) {
    pixels_.Resize(0);
    width_ = height_ = 0;
    pitch_ = 0;
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) return false;
    if (width == 0 || height == 0) return true;
    const std::size_t pitch =
        RoundUpToAlignment(static_cast<std::size_t>(width) * kBytesPerPixel, kRowAlignment);
    const std::size_t size = pitch * static_cast<std::size_t>(height);
    if (!pixels_.Resize(size)) return false;
    std::memset(pixels_.data(), 0, size);
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    return true;
}

std::uint32_t Bitmap::Pixel(std::int32_t x, std::int32_t y) const {
    std::uint32_t value;
    std::memcpy(&value, Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel, sizeof value);
    return value;
}

void Bitmap::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t bgrx) {
    std::memcpy(Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel, &bgrx, sizeof bgrx);
}

void Bitmap::Fill(std::uint32_t bgrx) {
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = Row(y);
        for (std::int32_t x = 0; x < width_; ++x) {
            std::memcpy(row + static_cast<std::size_t>(x) * kBytesPerPixel, &bgrx, sizeof bgrx);
        }
    }
}

}  // namespace platform
