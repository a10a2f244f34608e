// BMP files through FreeImage.
#include <FreeImage.h>

#include <cstring>

#include "export/detail/FreeImageBitmap.h"
#include "export/detail/Raster.h"

namespace exporter::detail {

// Returns null when FreeImage cannot allocate. An 8-bit bitmap gets a grey palette in which index
// i shows level i, so index 128 is the grey 128, 128, 128; other depths come back as allocated.
FIBITMAP* AllocateBmpBitmap(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel) {
    FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(bitsPerPixel), 0, 0, 0);
    if (bitmap == nullptr || bitsPerPixel != 8) return bitmap;
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (unsigned i = 0; i < 256; ++i) {
        const auto level = static_cast<BYTE>(i);
        palette[i] = RGBQUAD{level, level, level, 0};
    }
    return bitmap;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void UnloadBitmap(FIBITMAP*& bitmap) {
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
    bitmap = nullptr;
}

void CopyTopDownRows(FIBITMAP* bitmap, const std::uint8_t* rows, std::size_t rowBytes) {
    // Stored rows run bottom-up: the image's last row goes first.
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y)),
                    rows + rowBytes * y, rowBytes);
}

bool SaveBmp(FIBITMAP* bitmap, const std::string& path) {
    return FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0) != 0;
}

bool EncodeBmp(const Raster& raster, const std::string& path) {
    if (raster.bytesPerSample != 1) return false;
    FIBITMAP* bitmap = AllocateBmpBitmap(raster.width, raster.height, 8 * raster.channels);
    if (bitmap == nullptr) return false;
    CopyTopDownRows(bitmap, raster.pixels, raster.RowBytes());
    // The result is kept until the bitmap is unloaded, so a failed save frees it too.
    const bool saved = SaveBmp(bitmap, path);
    UnloadBitmap(bitmap);
    return saved;
}

}  // namespace exporter::detail
