// Images and file helpers shared by the exporter's tests.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Text.h"
#include "seqlib/Image.h"

namespace export_test {

struct ImageReleaser {
    void operator()(CQuorinImage* image) const {
        image->Release(true);
        delete image;
    }
};
using ImagePtr = std::unique_ptr<CQuorinImage, ImageReleaser>;

// An image of the given layout filled with a fixed pattern: 8-bit samples run through all byte
// values; 16-bit samples (bitDepth 16 or 48) keep `realBitDepth` significant bits.
inline ImagePtr MakeImage(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                          std::uint32_t realBitDepth, std::uint32_t format) {
    ImagePtr image(new CQuorinImage);
    if (!image->Allocate(width, height, bitDepth, realBitDepth, format)) return nullptr;
    std::uint8_t* pixels = image->GetImageData()->plane0;
    const std::uint32_t size = image->GetImageInfo()->imageSize;
    if (realBitDepth > 8) {
        const std::uint32_t mask = (1u << realBitDepth) - 1;
        for (std::uint32_t i = 0; i + 1 < size; i += 2) {
            const std::uint32_t value = (i * 2654435761u >> 7) & mask;
            pixels[i] = static_cast<std::uint8_t>(value);
            pixels[i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    } else {
        for (std::uint32_t i = 0; i < size; ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    }
    image->SetTimestamp(1700000000, 250, 0);  // 2023-11-14 22:13:20 UTC
    return image;
}

inline std::string Utf8(const std::wstring& path) {
    return platform::WideToUtf8(path);
}

// Every file the process writes stops growing at `bytes`, as on a full disk; writes past it
// fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace export_test
