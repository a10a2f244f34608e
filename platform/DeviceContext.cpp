#include "platform/DeviceContext.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/DibSection.h"
#include "platform/StretchAxis.h"
#include "platform/ThreadPool.h"

namespace platform {

namespace {

// The source bitmap of a StretchDIBits call, checked and with its colour table in pixel form.
struct SourceImage {
    const std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t palette[256] = {};
};

bool ReadSourceImage(const BITMAPINFO& info, const void* bits, SourceImage& image) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    const bool knownDepth =
        header.biBitCount == 8 || header.biBitCount == 24 || header.biBitCount == 32;
    if (header.biCompression != BI_RGB || header.biPlanes != 1 || !knownDepth ||
        header.biWidth <= 0 || header.biHeight >= 0 || header.biHeight == INT32_MIN) {
        return false;
    }
    image.bits = static_cast<const std::uint8_t*>(bits);
    image.width = header.biWidth;
    image.height = -header.biHeight;
    image.bitCount = header.biBitCount;
    image.stride = (static_cast<std::size_t>(image.width) * header.biBitCount + 31) / 32 * 4;
    if (image.bitCount == 8) {
        const std::uint32_t used = header.biClrUsed == 0 ? 256 : std::min(header.biClrUsed, 256u);
        for (std::uint32_t i = 0; i < used; ++i) {
            const RGBQUAD& entry = info.bmiColors[i];
            image.palette[i] = MakeBgrx(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
        }
    }
    return true;
}

template <int BitCount>
std::uint32_t LoadPixel(const std::uint8_t* row, std::int32_t x, const std::uint32_t* palette) {
    if constexpr (BitCount == 8) {
        return palette[row[x]];
    } else if constexpr (BitCount == 24) {
        const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 3;
        return MakeBgrx(pixel[2], pixel[1], pixel[0]);
    } else {
        std::uint32_t value;
        std::memcpy(&value, row + static_cast<std::size_t>(x) * 4, sizeof value);
        return value;
    }
}

inline void StorePixel(std::uint8_t* row, std::int32_t x, std::uint32_t bgrx) {
    std::memcpy(row + static_cast<std::size_t>(x) * 4, &bgrx, sizeof bgrx);
}

// `count` pixels, the i-th from source column `column(i)` (growing with i) of a row of
// `width` pixels. A 24-bit pixel followed by another in the row is loaded as four bytes, the
// fourth masked off; the row's last pixel byte by byte, so that nothing behind it is read.
template <int BitCount, class Column>
void LoadRow(const std::uint8_t* source, std::int32_t width, std::int32_t count, Column column,
             std::uint8_t* target, const std::uint32_t* palette) {
    std::int32_t i = 0;
    if constexpr (BitCount == 24 && std::endian::native == std::endian::little) {
        for (; i < count && column(i) + 1 < width; ++i) {
            std::uint32_t value;
            std::memcpy(&value, source + static_cast<std::size_t>(column(i)) * 3, sizeof value);
            StorePixel(target, i, value & 0x00FFFFFF);
        }
    }
    for (; i < count; ++i)
        StorePixel(target, i, LoadPixel<BitCount>(source, column(i), palette));
}

// `count` pixels from source column `first` on, one to one.
template <int BitCount>
void CopyRow(const std::uint8_t* source, std::int32_t width, std::int32_t first, std::int32_t count,
             std::uint8_t* target, const std::uint32_t* palette) {
    if constexpr (BitCount == 32) {
        std::memcpy(target, source + static_cast<std::size_t>(first) * 4,
                    static_cast<std::size_t>(count) * 4);
    } else {
        LoadRow<BitCount>(
            source, width, count, [first](std::int32_t i) { return first + i; }, target, palette);
    }
}

// One pixel per entry of `columns` (source column numbers).
template <int BitCount>
void StretchRow(const std::uint8_t* source, std::int32_t width, const std::int32_t* columns,
                std::int32_t count, std::uint8_t* target, const std::uint32_t* palette) {
    LoadRow<BitCount>(
        source, width, count, [columns](std::int32_t i) { return columns[i]; }, target, palette);
}

// Where one StretchDIBits call draws: the source, the destination's origin and the maps.
struct DrawPlan {
    const SourceImage& image;
    const StretchAxis& rows;
    Bitmap& surface;
    std::int32_t y;
    std::int32_t count;                          // pixels drawn in each row
    std::int32_t firstColumn;                    // source column of the first, when unscaled
    const std::vector<std::int32_t>& columnMap;  // source columns, when scaled
    std::size_t targetOffset;  // bytes from a surface row's start to the first pixel
};

// Draws rows [first, end) of the rows to draw; a row enlarged vertically repeats the one drawn
// just before it within the same call.
template <int BitCount>
void DrawRows(const DrawPlan& plan, std::size_t first, std::size_t end) {
    const std::uint8_t* previousTarget = nullptr;
    std::int64_t previousSource = -1;
    const std::size_t rowBytes = static_cast<std::size_t>(plan.count) * 4;
    for (std::size_t row = first; row < end; ++row) {
        const auto i = plan.rows.First() + static_cast<std::int32_t>(row);
        const std::int64_t sourceRow = plan.rows.SourceOf(i);
        std::uint8_t* target = plan.surface.Row(plan.y + i) + plan.targetOffset;
        if (sourceRow == previousSource) {
            std::memcpy(target, previousTarget, rowBytes);
            continue;
        }
        const std::uint8_t* source =
            plan.image.bits + plan.image.stride * static_cast<std::size_t>(sourceRow);
        if (plan.columnMap.empty()) {
            CopyRow<BitCount>(source, plan.image.width, plan.firstColumn, plan.count, target,
                              plan.image.palette);
        } else {
            StretchRow<BitCount>(source, plan.image.width, plan.columnMap.data(), plan.count,
                                 target, plan.image.palette);
        }
        previousSource = sourceRow;
        previousTarget = target;
    }
}

template <int BitCount>
void DrawImage(const SourceImage& image, const StretchAxis& columns, const StretchAxis& rows,
               Bitmap& surface, std::int32_t x, std::int32_t y) {
    const std::int32_t count = columns.Count();
    std::vector<std::int32_t> columnMap;
    if (!columns.Unscaled()) {
        columnMap.resize(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            columnMap[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(columns.SourceOf(columns.First() + i));
        }
    }
    const DrawPlan plan{image,     rows,
                        surface,   y,
                        count,     static_cast<std::int32_t>(columns.SourceOf(columns.First())),
                        columnMap, static_cast<std::size_t>(x + columns.First()) * 4};
    // In row bands on the shared pool for large destinations.
    ForEachRowBand(static_cast<std::size_t>(rows.Count()), static_cast<std::uint64_t>(count),
                   [&](std::size_t first, std::size_t end) {
                       DrawRows<BitCount>(plan, first, end);
                       return true;
                   });
}

// Clips one axis of a copy between two surfaces: moves the start points and shortens the size
// so that both runs lie inside their surfaces; the size is 0 or less when nothing is left.
void ClipCopyAxis(std::int64_t& target, std::int64_t& source, std::int64_t& size,
                  std::int64_t targetSize, std::int64_t sourceSize) {
    const std::int64_t skip = std::max({std::int64_t{0}, -target, -source});
    target += skip;
    source += skip;
    size -= skip;
    size = std::min({size, targetSize - target, sourceSize - source});
}

}  // namespace

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) {
    Bitmap* previous = bitmap_;
    bitmap_ = bitmap;
    if (bitmap != nullptr) section_ = nullptr;
    return previous;
}

DibSection* DeviceContext::SelectDibSection(DibSection* section) {
    DibSection* previous = section_;
    section_ = section;
    if (section != nullptr) bitmap_ = nullptr;
    return previous;
}

SurfaceView DeviceContext::Surface() const {
    if (bitmap_ != nullptr) return bitmap_->View();
    if (section_ != nullptr) return section_->View();
    return SurfaceView{};
}

bool DeviceContext::StretchDIBits(std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, std::int32_t sourceX, std::int32_t sourceY,
                                  std::int32_t sourceWidth, std::int32_t sourceHeight,
                                  const void* bits, const BITMAPINFO* info) {
    if (bitmap_ == nullptr || bits == nullptr || info == nullptr || width <= 0 || height <= 0 ||
        sourceWidth <= 0 || sourceHeight <= 0) {
        return false;
    }
    SourceImage image;
    if (!ReadSourceImage(*info, bits, image)) return false;
    const StretchAxis columns(x, width, bitmap_->Width(), sourceX, sourceWidth, image.width);
    const StretchAxis rows(y, height, bitmap_->Height(), sourceY, sourceHeight, image.height);
    if (columns.Count() == 0 || rows.Count() == 0) return true;
    switch (image.bitCount) {
        case 8:
            DrawImage<8>(image, columns, rows, *bitmap_, x, y);
            break;
        case 24:
            DrawImage<24>(image, columns, rows, *bitmap_, x, y);
            break;
        default:
            DrawImage<32>(image, columns, rows, *bitmap_, x, y);
            break;
    }
    return true;
}

bool DeviceContext::BitBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           const DeviceContext& source, std::int32_t sourceX,
                           std::int32_t sourceY) {
    Bitmap* from = source.bitmap_;
    if (bitmap_ == nullptr || from == nullptr || width < 0 || height < 0) return false;
    std::int64_t targetX = x, targetY = y, fromX = sourceX, fromY = sourceY;
    std::int64_t copyWidth = width, copyHeight = height;
    ClipCopyAxis(targetX, fromX, copyWidth, bitmap_->Width(), from->Width());
    ClipCopyAxis(targetY, fromY, copyHeight, bitmap_->Height(), from->Height());
    if (copyWidth <= 0 || copyHeight <= 0) return true;
    const std::size_t bytes = static_cast<std::size_t>(copyWidth) * Bitmap::kBytesPerPixel;
    // Within one bitmap a copy downwards runs bottom-up so that no source row is overwritten
    // before it is read; memmove handles overlap inside a row.
    const bool bottomUp = from == bitmap_ && targetY > fromY;
    for (std::int64_t i = 0; i < copyHeight; ++i) {
        const std::int64_t row = bottomUp ? copyHeight - 1 - i : i;
        std::memmove(bitmap_->Row(static_cast<std::int32_t>(targetY + row)) + targetX * 4,
                     from->Row(static_cast<std::int32_t>(fromY + row)) + fromX * 4, bytes);
    }
    return true;
}

}  // namespace platform
