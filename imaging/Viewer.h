// The on-screen viewer: draws one image into a device context at its own size times a zoom pair,
// stretched to a given size, or into a destination rectangle with fit, centre, shrink-only,
// grow-only and zoom options. Formats the device context shows as they are (8-bit grey with a
// width that is a multiple of 4, 24-bit BGR likewise, 32-bit BGRx) are drawn from the image's
// own buffer; every other format is converted to BGRx into a buffer kept from frame to frame.
// No reference to the image is kept between calls. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/GdiTypes.h"
#include "imaging/ImageConverter.h"
#include "platform/DeviceContext.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

class CQuorinViewer : public YErrorDetect {
  public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 1000;

    CQuorinViewer();
    ~CQuorinViewer() override;
    CQuorinViewer(const CQuorinViewer&) = delete;
    CQuorinViewer& operator=(const CQuorinViewer&) = delete;

    // The extent of `extent` pixels drawn at `zoom` percent, as Draw draws it.
    static int Zoomed(int zoom, std::int64_t extent) {
        return static_cast<int>(zoom * static_cast<double>(extent) / 100);
    }

    // The image rows DrawStretched reads when it draws an image `imageHeight` rows high into
    // `height` rows from `top` on of a surface `surfaceHeight` rows high: ascending, each once.
    static std::vector<std::uint32_t> RowsDrawnStretched(int top, int height, int surfaceHeight,
                                                         std::uint32_t imageHeight);

    void GetZoom(int* x, int* y) const;
    // Both values must lie in 1..1000 (percent); otherwise nothing changes.
    void SetZoom(int x, int y);

    // The whole image with its top-left corner at (x, y), scaled by the zoom pair.
    bool Draw(HDC dc, const CQuorinImage* image, int x, int y);
    // The whole image into width x height at (left, top); note the argument order.
    bool DrawStretched(HDC dc, const CQuorinImage* image, int top, int left, int width, int height);
    // The source part (inclusive rectangle) into the destination (inclusive rectangle): zoomed,
    // stretched, fitted keeping the aspect, or one to one, optionally centred. `drawn` (may be
    // null) receives the rectangle the whole drawn image occupies. An empty or inverted
    // rectangle is refused with kErrGdiDrawFailed.
    bool DrawInRect(HDC dc, const CQuorinImage* image, RECT source, RECT destination, int zoomX,
                    int zoomY, bool grow, bool shrink, bool keepAspect, RECT* drawn, bool centre);

    // Chooses the pixels to hand to the device context and describes them in the bitmap header;
    // converts when the format cannot be shown as it is. False (kErrNoImageData) without a pixel
    // buffer.
    bool PrepareBitmap(const CQuorinImage* image);

    // What the last PrepareBitmap chose (for tests and the paint code).
    const platform::BITMAPINFO& BitmapHeader() const { return *header_; }
    const std::uint8_t* PixelsToDraw() const { return pixelsToDraw_; }
    const std::uint8_t* ConversionBuffer() const { return conversionBuffer_.get(); }

  private:
    bool DrawWhole(HDC dc, const CQuorinImage* image, int x, int y, int width, int height);
    bool PaintInRect(HDC dc, const RECT& source, const RECT& destination, int zoomX, int zoomY,
                     bool grow, bool shrink, bool keepAspect, RECT* drawn, bool centre);
    bool ConvertForDisplay(const CQuorinImage& image);

    std::unique_ptr<platform::BITMAPINFO> header_;
    std::unique_ptr<std::uint8_t[]> conversionBuffer_;
    std::size_t conversionBufferSize_ = 0;
    CQuorinImageConverter converter_;
    int zoomX_ = 100;
    int zoomY_ = 100;
    const std::uint8_t* pixelsToDraw_ = nullptr;
};
