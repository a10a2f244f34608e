// A camera's frame for the disk benchmarks: a natural-looking scene, mosaicked (RGGB) with
// sensor noise, made once per frame size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "seqlib/Codes.h"
#include "seqlib/Image.h"
#include "tests/support/BayerImages.h"

namespace bench_support {

inline void FillCameraFrame(CQuorinImage& image, std::uint32_t width, std::uint32_t height,
                            std::uint32_t bitDepth) {
    static std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>,
                    std::vector<std::uint8_t>>
        scenes;
    constexpr int kRggb = 3;
    std::vector<std::uint8_t>& pixels = scenes[{width, height, bitDepth}];
    if (pixels.empty()) {
        pixels = bayer_test::Mosaic(bayer_test::NaturalScene(width, height, bitDepth), kRggb,
                                    bitDepth > 8 ? 2 : 1);
    }
    image.Allocate(width, height, bitDepth, bitDepth, kFormatMono);
    std::memcpy(image.GetImageData()->plane0, pixels.data(),
                std::min<std::size_t>(pixels.size(), image.GetImageInfo()->imageSize));
}

}  // namespace bench_support
