// PNG files through libpng: grey or RGB, 8 or 16 bits a sample, with an sBIT chunk giving the
// significant bits of 16-bit samples.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "pixmorph/detail/StillEncoders.h"
#include "platform/LibraryMessage.h"

namespace pixmorph::detail {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng's error function must not return: it goes back to the setjmp of WriteRows.
[[noreturn]] void ReportError(png_structp png, png_const_charp message) {
    platform::LibraryMessage("libpng", message);
    png_longjmp(png, 1);
}

void ReportWarning(png_structp, png_const_charp message) {
    platform::LibraryMessage("libpng", message);
}

// libpng reports failures by longjmp: nothing with a destructor may live inside this frame.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Raster& raster) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    const int colour = raster.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const int depth = static_cast<int>(8 * raster.bytesPerSample);
    png_set_IHDR(png, info, raster.width, raster.height, depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (raster.bytesPerSample == 2 && raster.significantBits < 16) {
        png_color_8 bits{};
        const auto significant = static_cast<png_byte>(raster.significantBits);
        bits.red = bits.green = bits.blue = bits.gray = significant;
        png_set_sBIT(png, info, &bits);
    }
    png_write_info(png, info);
    if (raster.channels == 3) png_set_bgr(png);
    if (raster.bytesPerSample == 2) png_set_swap(png);  // our samples are little-endian
    for (std::uint32_t y = 0; y < raster.height; ++y)
        png_write_row(png, const_cast<png_bytep>(raster.Row(y)));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool EncodePng(const Raster& raster, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &ReportError, &ReportWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info != nullptr && WriteRows(png, info, file.get(), raster);
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

}  // namespace pixmorph::detail
