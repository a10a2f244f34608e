/*
 * Paints horizontal runs of one colour into tightly packed image rows. SetColour converts the
 * colour once into the bytes a layout needs, and Span then only copies them, so the colour must be
 * set before the runs that use it. The YUV layouts share one template that writes luma per pixel
 * and chroma per group. Span checks neither the buffer nor the coordinates, so Usable must hold
 * and runs must be clipped first.
 */
#include "pixmorph/detail/OverlayWriters.h"

#include <algorithm>
#include <cstring>

#include "pixmorph/detail/OverlayColour.h"
#include "pixmorph/detail/PackedBits.h"
#include "pixmorph/detail/YuvSources.h"
#include "platform/Surface.h"

namespace pixmorph::detail {

namespace {

constexpr unsigned BitsPerPixel(DirectLayout layout) {
    switch (layout) {
        case DirectLayout::kMono8:
            return 8;
        case DirectLayout::kBgrx32:
            return 32;
        case DirectLayout::kYuv422:
        case DirectLayout::kUvy422:
            return 16;
        default:
            return 24;
    }
}

// Y of every pixel of the run, U and V of every group it touches (`yuv` holds Y, U, V).
template <class Layout>
void WriteYuvRun(std::uint8_t* row, std::size_t rowBytes, std::int32_t x0, std::int32_t x1,
                 const std::uint8_t* yuv) {
    // A width that is no multiple of the group cuts the last group short: 3 pixels of Y0 U Y1 V
    // make a 6-byte row, so the second V, at byte 7, is dropped instead of landing in the next
    // row.
    const auto put = [row, rowBytes](std::size_t at, std::uint8_t v) {
        if (at < rowBytes) row[at] = v;
    };
    for (std::int32_t x = x0; x < x1; ++x) {
        const std::size_t group = static_cast<std::size_t>(x) / Layout::kPixels;
        put(group * Layout::kBytes + Layout::kY[x % Layout::kPixels], yuv[0]);
    }
    // x1 is exclusive and the run must not be empty, since x1 = 0 would wrap to a huge group
    // index.
    const std::size_t last = static_cast<std::size_t>(x1 - 1) / Layout::kPixels;
    for (std::size_t group = static_cast<std::size_t>(x0) / Layout::kPixels; group <= last;
         ++group) {
        put(group * Layout::kBytes + Layout::kU, yuv[1]);
        put(group * Layout::kBytes + Layout::kV, yuv[2]);
    }
}

}  // namespace

DirectWriter::DirectWriter(DirectLayout layout, std::uint8_t* image, std::uint32_t width,
                           std::uint32_t height)
    : layout_(layout),
      image_(image),
      clip_{static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX)),
            static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX))},
      rowBytes_(PackedRowBytes(width, BitsPerPixel(layout))) {
    // The clamping above only keeps the casts in range; an empty clip then makes Usable refuse the
    // image instead of painting a cropped part.
    if (width > INT32_MAX || height > INT32_MAX) clip_ = {0, 0};
}

bool DirectWriter::Usable() const {
    return image_ != nullptr && clip_.width > 0 && clip_.height > 0;
}

void DirectWriter::SetColour(platform::COLORREF colour) {
    const std::uint8_t r = platform::RedOf(colour), g = platform::GreenOf(colour),
                       b = platform::BlueOf(colour);
    switch (layout_) {
        case DirectLayout::kMono8:
            unit_[0] = GreyOf(b, g, r);
            break;
        case DirectLayout::kRgb24:
            unit_[0] = r, unit_[1] = g, unit_[2] = b;
            break;
        case DirectLayout::kBgr24:
        case DirectLayout::kBgrx32:
            unit_[0] = b, unit_[1] = g, unit_[2] = r;
            break;
        // The order is Y, U, V for every YUV layout; WriteYuvRun finds the byte positions.
        default: {
            const Yuv yuv = YuvOf(b, g, r);
            unit_[0] = yuv.y, unit_[1] = yuv.u, unit_[2] = yuv.v;
        }
    }
}

void DirectWriter::Span(std::int32_t y, std::int32_t x0, std::int32_t x1) {
    std::uint8_t* row = image_ + rowBytes_ * static_cast<std::size_t>(y);
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    switch (layout_) {
        case DirectLayout::kMono8:
            std::memset(row + x0, unit_[0], count);
            return;
        case DirectLayout::kBgr24:
        case DirectLayout::kRgb24:
            platform::RepeatUnit(row + 3 * static_cast<std::size_t>(x0), count, unit_, 3);
            return;
        case DirectLayout::kBgrx32:
            // Filling whole 4-byte units would overwrite the fourth byte, so each pixel is copied
            // separately.
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(row + 4 * (static_cast<std::size_t>(x0) + i), unit_, 3);
            return;
        case DirectLayout::kYuv422:
            return WriteYuvRun<Yuyv>(row, rowBytes_, x0, x1, unit_);
        case DirectLayout::kUvy422:
            return WriteYuvRun<Uyvy>(row, rowBytes_, x0, x1, unit_);
        case DirectLayout::kUyv444:
            return WriteYuvRun<Uyv>(row, rowBytes_, x0, x1, unit_);
    }
}

}  // namespace pixmorph::detail
