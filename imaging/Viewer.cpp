/*
 * Draws an image by settling on a pixel pointer and a bitmap header that describes it, then
 * handing both to StretchDIBits. Each drawing call runs PrepareBitmap first, which either points
 * at the image's own buffer or has the image converted into the viewer's buffer. After that,
 * whole-image calls meet in DrawWhole, while DrawInRect goes through PaintInRect, which picks
 * between zooming, stretching, fitting and one-to-one drawing. The pointer and header belong to
 * the last prepared image, so they must be used while that image and its buffer still exist.
 * Outcomes are reported through SetError.
 */
#include "imaging/Viewer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Bitmap.h"
#include "platform/StretchAxis.h"
#include "seqlib/Codes.h"

namespace {

// Width, height and bit count are filled in later for each image. The colour table matters only to
// 8-bit pixels, where each value is an index: 128 becomes red, green and blue 128.
std::unique_ptr<platform::BITMAPINFO> MakeHeader() {
    auto header = std::make_unique<platform::BITMAPINFO>();
    header->bmiHeader =
        platform::BITMAPINFOHEADER{40, 0, 0, 1, 32, platform::BI_RGB, 0, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        header->bmiColors[i] = platform::RGBQUAD{v, v, v, 0};  // grey ramp
    }
    return header;
}

// Width or height of an inclusive rectangle edge pair; 0 when it is empty, inverted or too
// large for the signed 32-bit arithmetic of the drawing paths.
std::int32_t InclusiveExtent(std::int32_t low, std::int32_t high) {
    // Both edges belong to the rectangle, so 10 to 19 is 10 pixels and 10 to 9 is none. The
    // subtraction is done in 64 bits because opposite extremes would overflow 32.
    const std::int64_t extent = std::int64_t{high} - low + 1;
    return extent > 0 && extent <= platform::Bitmap::kMaxDimension
               ? static_cast<std::int32_t>(extent)
               : 0;
}

// The bit count the device context shows the image with as it is, or 0 when it must be
// converted. The stored bit depth decides, not the significant bits.
std::uint16_t DirectBitCount(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    // Bitmap rows are expected to start on 4-byte boundaries. A 24-bit row of 6 pixels has 18
    // bytes but would be read as 20, slanting the picture; with a width divisible by 4 the packed
    // row already fits.
    const bool widthAligned = info.width % 4 == 0;
    // Rows are read straight from the buffer, so it must hold them all.
    if (image.BufferCapacity() < std::size_t{info.width} * info.height * (info.bitDepth / 8)) {
        return 0;
    }
    // Bayer data is shown as plain grey, without interpolating colours.
    if ((info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer) &&
        info.bitDepth == 8 && widthAligned) {
        return 8;
    }
    if (info.imageFormat == kFormatBgr && info.bitDepth == 24 && widthAligned) return 24;
    // Rows of 4-byte pixels are aligned at any width, so the width is not tested.
    if (info.imageFormat == kFormatBgrx && info.bitDepth == 32) return 32;
    return 0;
}

}  // namespace

CQuorinViewer::CQuorinViewer() : header_(MakeHeader()) {}

CQuorinViewer::~CQuorinViewer() = default;

std::vector<std::uint32_t> CQuorinViewer::RowsDrawnStretched(int top, int height, int surfaceHeight,
                                                             std::uint32_t imageHeight) {
    // Capping before the cast keeps a huge unsigned height from turning negative.
    const auto rows = static_cast<std::int32_t>(
        std::min<std::uint32_t>(imageHeight, platform::Bitmap::kMaxDimension));
    return platform::StretchAxis(top, height, surfaceHeight, 0, rows, rows).Sampled();
}

void CQuorinViewer::GetZoom(int* x, int* y) const {
    // Either pointer may be null when the caller wants only the other value.
    if (x) *x = zoomX_;
    if (y) *y = zoomY_;
}

void CQuorinViewer::SetZoom(int x, int y) {
    const auto inRange = [](int v) { return v >= kMinZoom && v <= kMaxZoom; };
    // Both values are tested before either is stored, so the pair changes together: (200, 0)
    // leaves both as they were.
    if (!inRange(x) || !inRange(y)) return;
    zoomX_ = x;
    zoomY_ = y;
}

bool CQuorinViewer::PrepareBitmap(const CQuorinImage* image) {
    // This refusal and the size one below leave the previous header and pixel pointer in place, so
    // a caller must not draw after false.
    if (image == nullptr || image->GetImageData()->plane0 == nullptr) {
        return SetError(kErrNoImageData);
    }
    const ImageInfo& info = *image->GetImageInfo();
    // Within this limit the casts and the negated height below fit a signed 32-bit value.
    if (info.width > static_cast<std::uint32_t>(platform::Bitmap::kMaxDimension) ||
        info.height > static_cast<std::uint32_t>(platform::Bitmap::kMaxDimension)) {
        return SetError(kErrNoImageData);
    }
    platform::BITMAPINFOHEADER& header = header_->bmiHeader;
    header.biWidth = static_cast<std::int32_t>(info.width);
    header.biHeight = -static_cast<std::int32_t>(info.height);  // top-down rows
    // The direct case copies nothing: the pointer leads into the image's own buffer.
    if (const std::uint16_t bits = DirectBitCount(*image); bits != 0) {
        header.biBitCount = bits;
        pixelsToDraw_ = image->GetImageData()->plane0;
        return true;
    }
    return ConvertForDisplay(*image);
}

// Every format the device context cannot show, format 1001 included, becomes BGRx rows.
bool CQuorinViewer::ConvertForDisplay(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::size_t needed = std::size_t{info.width} * info.height * 4;
    // The byte count decides, not the shape: 640 x 480 and 480 x 640 both need 1,228,800 bytes and
    // share the buffer.
    if (needed != conversionBufferSize_) {
        // The old buffer goes first, so the two never exist together. The size is cleared with it,
        // so that after a failed allocation the next call tries again.
        conversionBuffer_.reset();
        conversionBufferSize_ = 0;
        // Zeroed, so that a conversion that fails shows black rather than stale memory.
        conversionBuffer_.reset(new (std::nothrow) std::uint8_t[needed]());
        if (!conversionBuffer_) {
            // The pointer may still lead to the buffer just released, so it is cleared.
            pixelsToDraw_ = nullptr;
            return SetError(kErrOutOfMemory);
        }
        conversionBufferSize_ = needed;
    }
    pixelsToDraw_ = conversionBuffer_.get();
    // The header must match the converted pixels, not the source format.
    header_->bmiHeader.biBitCount = 32;

    // A temporary image around the viewer's buffer; its destructor leaves the buffer alone.
    CQuorinImage target;
    ImageData planes;
    planes.plane0 = conversionBuffer_.get();
    target.SetImageInfo(info.width, info.height, 32, 8, static_cast<std::uint32_t>(needed),
                        kFormatBgrx);
    target.SetImageData(std::move(planes), needed);
    converter_.ConvertToBGRx(image, target);
    return true;
}

bool CQuorinViewer::Draw(HDC dc, const CQuorinImage* image, int x, int y) {
    if (!PrepareBitmap(image)) return false;
    const ImageInfo& info = *image->GetImageInfo();
    // Fractions are dropped: 333 pixels at 50 percent become 166.
    return DrawWhole(dc, image, x, y, Zoomed(zoomX_, info.width), Zoomed(zoomY_, info.height));
}

bool CQuorinViewer::DrawStretched(HDC dc, const CQuorinImage* image, int top, int left, int width,
                                  int height) {
    if (!PrepareBitmap(image)) return false;
    // DrawWhole takes x before y, so left and top change places here.
    return DrawWhole(dc, image, left, top, width, height);
}

bool CQuorinViewer::DrawWhole(HDC dc, const CQuorinImage* image, int x, int y, int width,
                              int height) {
    // Tested after the image has been prepared, so a missing image is reported ahead of a missing
    // context.
    if (dc == nullptr) return SetError(kErrGdiDrawFailed);
    const ImageInfo& info = *image->GetImageInfo();
    dc->StretchDIBits(x, y, width, height, 0, 0, static_cast<std::int32_t>(info.width),
                      static_cast<std::int32_t>(info.height), pixelsToDraw_, header_.get());
    return SetError(kErrSuccess);
}

bool CQuorinViewer::DrawInRect(HDC dc, const CQuorinImage* image, RECT source, RECT destination,
                               int zoomX, int zoomY, bool grow, bool shrink, bool keepAspect,
                               RECT* drawn, bool centre) {
    if (!PrepareBitmap(image)) return false;
    if (dc == nullptr) return SetError(kErrGdiDrawFailed);
    // An exception thrown while painting becomes an error code here instead of reaching the
    // caller; preparing the image lies outside this guard.
    try {
        return PaintInRect(dc, source, destination, zoomX, zoomY, grow, shrink, keepAspect, drawn,
                           centre);
    } catch (...) {
        return SetError(kErrGdiDrawFailed);
    }
}

bool CQuorinViewer::PaintInRect(HDC dc, const RECT& source, const RECT& destination, int zoomX,
                                int zoomY, bool grow, bool shrink, bool keepAspect, RECT* drawn,
                                bool centre) {
    const std::int32_t sw = InclusiveExtent(source.left, source.right);
    const std::int32_t sh = InclusiveExtent(source.top, source.bottom);
    const std::int32_t dw = InclusiveExtent(destination.left, destination.right);
    const std::int32_t dh = InclusiveExtent(destination.top, destination.bottom);
    // Every later division by a source size relies on this check. The drawn rectangle is not
    // written on this path.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return SetError(kErrGdiDrawFailed);

    std::int32_t left = destination.left;
    std::int32_t top = destination.top;
    // Moves the drawing position so that a w x h picture sits in the middle of the destination.
    const auto centreOn = [&](std::int32_t w, std::int32_t h) {
        // Changes left and top, so it must run before both the drawing and the report. A side that
        // is not smaller than the destination stays at its edge.
        if (!centre) return;
        if (w < dw) left += (dw - w) / 2;
        if (h < dh) top += (dh - h) / 2;
    };
    const auto report = [&](RECT r) {
        if (drawn) *drawn = r;
    };
    const platform::BITMAPINFO* header = header_.get();

    // Growing needs both sides smaller, shrinking needs just one side larger. For a destination of
    // 200 x 100, a 100 x 50 source grows, while a 100 x 120 source is left alone by grow and
    // scaled by shrink.
    const bool scale = (grow && sw < dw && sh < dh) || (shrink && (sw > dw || sh > dh));
    // The zoom pair counts only when neither grow nor shrink is asked for, and keepAspect has no
    // say in this branch.
    if (!scale && !grow && !shrink && (zoomX != 100 || zoomY != 100)) {
        // Zoom path: the source part scaled into a memory bitmap, then its visible part copied.
        const std::int64_t zw = std::int64_t{sw} * zoomX / 100;
        const std::int64_t zh = std::int64_t{sh} * zoomY / 100;
        platform::Bitmap zoomed;
        // This pair comes from the caller rather than from SetZoom, so its range does not apply
        // here; the 64-bit sizes are compared before they are narrowed.
        if (zw > platform::Bitmap::kMaxDimension || zh > platform::Bitmap::kMaxDimension ||
            !zoomed.Create(static_cast<std::int32_t>(zw), static_cast<std::int32_t>(zh))) {
            return SetError(kErrGdiDrawFailed);
        }
        const auto w32 = static_cast<std::int32_t>(zw), h32 = static_cast<std::int32_t>(zh);
        // Declared after the bitmap and therefore destroyed before it, so the context never
        // outlives what it draws on.
        platform::DeviceContext memory(&zoomed);
        memory.StretchDIBits(0, 0, w32, h32, source.left, source.top, sw, sh, pixelsToDraw_,
                             header);
        const std::int32_t w = std::min(w32, dw), h = std::min(h32, dh);
        centreOn(w, h);
        dc->BitBlt(left, top, w, h, memory, 0, 0);
        // Gives the full zoomed size even when less was copied: 400 x 300 in a 200 x 100
        // destination is still reported as 400 x 300.
        report({left, top, left + w32, top + h32});
    } else if (!keepAspect) {
        // Without keepAspect the source fills the destination even when no scaling was called for,
        // and centring has no effect.
        dc->StretchDIBits(destination.left, destination.top, dw, dh, source.left, source.top, sw,
                          sh, pixelsToDraw_, header);
        report(destination);
    } else if (scale) {
        // Fit keeping the aspect: the tighter of the two limits decides.
        std::int32_t w, h;
        // Compares dh / sh with dw / sw by cross-multiplying, which avoids rounding. A 400 x 200
        // source in 200 x 200 gives 80000 against 40000, so the width decides and the result is
        // 200 x 100.
        if (std::int64_t{dh} * sw < std::int64_t{dw} * sh) {
            w = static_cast<std::int32_t>(std::int64_t{dh} * sw / sh);
            h = dh;
        } else {
            w = dw;
            h = static_cast<std::int32_t>(std::int64_t{dw} * sh / sw);
        }
        centreOn(w, h);
        dc->StretchDIBits(left, top, w, h, source.left, source.top, sw, sh, pixelsToDraw_, header);
        report({left, top, left + w, top + h});
    } else {
        // One to one, cropped to the destination; the report keeps the whole source size.
        const std::int32_t w = std::min(sw, dw), h = std::min(sh, dh);
        centreOn(w, h);
        dc->StretchDIBits(left, top, w, h, source.left, source.top, w, h, pixelsToDraw_, header);
        report({left, top, left + sw, top + sh});
    }
    return SetError(kErrSuccess);
}
