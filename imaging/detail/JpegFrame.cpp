#include "imaging/detail/JpegFrame.h"

#include <FreeImage.h>

#include <cstring>
#include <limits>
#include <memory>

namespace imaging::detail {

namespace {

constexpr FREE_IMAGE_FORMAT kJpeg = FIF_JPEG;
static_assert(kJpeg == 2, "the JPEG format identifier of FreeImage");

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Bitmap Decode(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0 || length > std::numeric_limits<DWORD>::max()) return {};
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(length));
    if (stream == nullptr) return {};
    Bitmap bitmap(FreeImage_LoadFromMemory(kJpeg, stream, 0));
    FreeImage_CloseMemory(stream);
    if (bitmap && FreeImage_GetBPP(bitmap.get()) != 24) {
        bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
    }
    return bitmap;
}

}  // namespace

void DecodeJpegFrame(const std::uint8_t* data, std::size_t length, std::uint32_t width,
                     std::uint32_t height, bool bgrx, bool flip, std::uint8_t* destination) {
    const Bitmap bitmap = Decode(data, length);
    if (!bitmap || FreeImage_GetWidth(bitmap.get()) != width ||
        FreeImage_GetHeight(bitmap.get()) != height) {
        return;
    }
    const std::size_t pixelBytes = bgrx ? 4 : 3;
    for (std::uint32_t r = 0; r < height; ++r) {
        const BYTE* in = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(r));
        std::uint8_t* out =
            destination + std::size_t{flip ? height - 1 - r : r} * width * pixelBytes;
        if (!bgrx) {
            std::memcpy(out, in, std::size_t{width} * 3);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            out[4 * x] = in[3 * x + FI_RGBA_BLUE];
            out[4 * x + 1] = in[3 * x + FI_RGBA_GREEN];
            out[4 * x + 2] = in[3 * x + FI_RGBA_RED];
            out[4 * x + 3] = 0xFF;
        }
    }
}

}  // namespace imaging::detail
