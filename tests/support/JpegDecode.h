// An independent TurboJPEG decode of a stream for the JPEG tests (link libturbojpeg).
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace jpeg_test {

struct Decoded {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<std::uint8_t> pixels;  // grey, or B-G-R
};

// Decodes with TurboJPEG directly; empty when it cannot.
inline std::optional<Decoded> DecodeStream(const std::uint8_t* stream, std::size_t length) {
    tjhandle handle = tjInitDecompress();
    Decoded decoded;
    int subsampling = 0;
    int colourspace = 0;
    bool ok = tjDecompressHeader3(handle, stream, length, &decoded.width, &decoded.height,
                                  &subsampling, &colourspace) == 0;
    if (ok) {
        decoded.grey = colourspace == TJCS_GRAY;
        decoded.pixels.resize(std::size_t(decoded.width) * decoded.height * (decoded.grey ? 1 : 3));
        ok = tjDecompress2(handle, stream, length, decoded.pixels.data(), decoded.width, 0,
                           decoded.height, decoded.grey ? TJPF_GRAY : TJPF_BGR, 0) == 0;
    }
    tjDestroy(handle);
    if (!ok) return std::nullopt;
    return decoded;
}

}  // namespace jpeg_test
