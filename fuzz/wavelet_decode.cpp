// Arbitrary bytes given to the wavelet decoder as a block. The first byte chooses the geometry
// it is set up for (format, depth, levels, width and height); the rest is the block. Nothing
// may read or write outside the block or the frame, or fail to end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixmorph/IppWavletCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    constexpr std::uint32_t kFormats[] = {100, 101, 112, 113};
    const std::uint32_t format = kFormats[data[0] & 3];
    const std::uint32_t bitDepth = format >= 112 ? 16 : 8;
    const std::int32_t levels = (data[0] >> 2) % 6;
    const std::uint32_t width = 1 + (data[1] & 0x3F);
    const std::uint32_t height = 1 + ((data[0] >> 5) * 9 + (data[1] >> 6));
    CIppWavletCompression codec;
    if (!codec.Initialize(format, width, height, bitDepth, bitDepth, levels, 1, 1, levels)) {
        return 0;
    }
    std::vector<std::uint8_t> frame(codec.FrameBytes());
    codec.Decode(data + 2, size - 2, nullptr, nullptr, frame.data(), frame.size());
    return 0;
}
