// BMP files through FreeImage.
#include "pixmorph/FreeImageBitmap.h"
#include "pixmorph/detail/StillEncoders.h"

namespace pixmorph::detail {

bool EncodeBmp(const Raster& raster, const std::string& path) {
    if (raster.bytesPerSample != 1) return false;
    // Three 8-bit channels make a 24-bit bitmap; samples of another size were refused above.
    FIBITMAP* bitmap = AllocateBitmap(raster.width, raster.height, 8 * raster.channels);
    if (bitmap == nullptr) return false;
    CopyTopDownRows(bitmap, raster.pixels, raster.RowBytes());
    const bool saved = SaveBmp(bitmap, path);
    // Reached whether or not saving worked, so a failed write leaks no bitmap.
    UnloadBitmap(bitmap);
    return saved;
}

}  // namespace pixmorph::detail
