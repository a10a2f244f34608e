#include "pixmorph/FreeImageBitmap.h"

#include <FreeImage.h>

#include <cstring>
#include <mutex>

#include "pixmorph/detail/WholeFile.h"
#include "platform/LibraryMessage.h"

namespace pixmorph {
namespace {

void DLL_CALLCONV ReportMessage(FREE_IMAGE_FORMAT, const char* message) {
    platform::LibraryMessage("FreeImage", message != nullptr ? message : "");
}

// FreeImage keeps one message function for the process.
void RouteMessages() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(&ReportMessage); });
}

// The file is encoded in memory and written here: FreeImage's own file saving does not look at
// the results of its writes, so a full disk would pass for a saved file.
bool Save(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const std::string& path, int flags) {
    RouteMessages();
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (memory == nullptr) return false;
    BYTE* bytes = nullptr;
    DWORD size = 0;
    const bool written = FreeImage_SaveToMemory(format, bitmap, memory, flags) != 0 &&
                         FreeImage_AcquireMemory(memory, &bytes, &size) != 0 &&
                         detail::WriteWholeFile(path, bytes, size);
    FreeImage_CloseMemory(memory);
    return written;
}

}  // namespace

FIBITMAP* AllocateBitmap(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel) {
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
    return Save(FIF_BMP, bitmap, path, 0);
}

bool SaveJpeg(FIBITMAP* bitmap, const std::string& path, int flags) {
    return Save(FIF_JPEG, bitmap, path, flags);
}

}  // namespace pixmorph
