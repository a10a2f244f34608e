/*
 * Keeps a pixel surface that lies either in its own zeroed, row-aligned buffer or in memory
 * attached by the caller. Create and Attach both clear the bitmap first, so a refused call leaves
 * it empty. Pixel access and filling go through the row addresses and work alike on both kinds.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/ThreadPool.h"

namespace platform {

namespace {
constexpr std::size_t kRowAlignment = 64;

bool SizeAccepted(std::int32_t width, std::int32_t height) {
    return width >= 0 && height >= 0 && width <= Bitmap::kMaxDimension &&
           height <= Bitmap::kMaxDimension;
}
}  // namespace

void Bitmap::Clear() {
    pixels_.Resize(0);
    base_ = nullptr;
    width_ = height_ = 0;
    pitch_ = 0;
}

bool Bitmap::Create(std::int32_t width, std::int32_t height) {
    Clear();
    if (!SizeAccepted(width, height)) return false;
    // A zero side counts as success but leaves the bitmap empty, with both dimensions 0.
    if (width == 0 || height == 0) return true;
    // At 4 bytes per pixel, a width of 100 needs 400 bytes and gets a pitch of 448.
    const std::size_t pitch =
        RoundUpToAlignment(static_cast<std::size_t>(width) * kBytesPerPixel, kRowAlignment);
    const std::size_t size = pitch * static_cast<std::size_t>(height);
    if (!pixels_.Resize(size)) return false;
    // Resize leaves the contents undefined; this clears the row padding too.
    std::memset(pixels_.data(), 0, size);
    base_ = pixels_.data();
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    return true;
}

bool Bitmap::Attach(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                    std::size_t pitch) {
    Clear();
    if (pixels == nullptr || !SizeAccepted(width, height) ||
        pitch < static_cast<std::size_t>(width) * kBytesPerPixel) {
        return false;
    }
    if (width == 0 || height == 0) return true;
    // Only the address is kept, and pixels_ stays empty, so the caller must keep the memory alive
    // while the bitmap uses it.
    base_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    return true;
}

std::uint32_t Bitmap::Pixel(std::int32_t x, std::int32_t y) const {
    std::uint32_t value;
    // memcpy allows rows at any address, as attached memory may be unaligned. The coordinates are
    // not checked and must lie inside the bitmap.
    std::memcpy(&value, Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel, sizeof value);
    return value;
}

void Bitmap::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t bgrx) {
    std::memcpy(Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel, &bgrx, sizeof bgrx);
}

void Bitmap::Fill(std::uint32_t bgrx) {
    FillOutside(0, 0, bgrx);
}

void Bitmap::FillOutside(std::int32_t width, std::int32_t height, std::uint32_t bgrx) {
    if (Empty()) return;
    const std::int32_t covered = std::clamp(width, 0, width_);
    const std::int32_t coveredRows = covered == 0 ? 0 : std::clamp(height, 0, height_);
    // On a 100x50 surface with 60x20 covered, 5000 - 1200 = 3800 pixels are bare, which gives an
    // average of 76 per row as the work estimate.
    const std::uint64_t barePixels = std::uint64_t(width_) * std::uint64_t(height_) -
                                     std::uint64_t(covered) * std::uint64_t(coveredRows);
    // In row bands on the shared pool for large surfaces. In each band the first bare span of
    // each kind (beside the rectangle, or a whole row) is filled pixel by pixel, the later ones
    // are copies of it.
    ForEachRowBand(
        static_cast<std::size_t>(height_), barePixels / std::uint64_t(height_),
        [&](std::size_t begin, std::size_t end) {
            // The models are local to the band, so a band copies only from spans it has written
            // itself and needs no locking.
            const std::uint8_t* besideModel = nullptr;
            const std::uint8_t* rowModel = nullptr;
            for (auto y = static_cast<std::int32_t>(begin); y < static_cast<std::int32_t>(end);
                 ++y) {
                // In that example rows 0 to 19 start at pixel 60 and later rows at 0. A rectangle
                // of full width leaves zero bytes beside it, and nothing is written there.
                const std::int32_t first = y < coveredRows ? covered : 0;
                std::uint8_t* span = Row(y) + static_cast<std::size_t>(first) * kBytesPerPixel;
                const std::size_t bytes = static_cast<std::size_t>(width_ - first) * kBytesPerPixel;
                // The two kinds differ in length, so each needs its own model; copying a whole row
                // from a shorter span would read past the filled part.
                const std::uint8_t*& model = first == 0 ? rowModel : besideModel;
                if (model != nullptr) {
                    std::memcpy(span, model, bytes);
                    continue;
                }
                for (std::size_t offset = 0; offset < bytes; offset += kBytesPerPixel)
                    std::memcpy(span + offset, &bgrx, sizeof bgrx);
                model = span;
            }
            return true;
        });
}

}  // namespace platform
