// Arbitrary bytes as a lossless JPEG stream: the frame header is read and the stream decoded
// into a buffer of bounded size. A frame that decodes fits that buffer, and its header is the
// one the decoder reports.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pixmorph/LosslessJpeg.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::size_t kPixelCapacity = 512 * 512 * 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> pixels(kPixelCapacity);
    const std::span<const std::uint8_t> stream(data, size);
    const auto frame = pixmorph::ReadLosslessJpegFrame(stream);
    if (pixmorph::DecodeLosslessJpeg(stream, pixels.data(), pixels.size())) {
        Check(frame.has_value() && frame->ImageBytes() <= kPixelCapacity);
        Check(pixmorph::ClassifyJpeg(stream) == pixmorph::JpegKind::Lossless);
    }
    return 0;
}
