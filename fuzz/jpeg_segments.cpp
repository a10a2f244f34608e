// Arbitrary bytes as a JPEG record of a compressed sequence (i32 length word, then the stream)
// and as a bare stream whose segments are walked to the start of the scan. A scan start lies
// inside the stream on an SOS marker; decoding refuses a record whose length word leaves the
// record or whose image does not fit the buffer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pixmorph/JpegDecoder.h"
#include "pixmorph/detail/JpegSegments.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::uint32_t kPixelCapacity = 256 * 256 * 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto scan = pixmorph::detail::FindScanStart(data, size)) {
        Check(scan->marker + 4 <= scan->data && scan->data <= size);
        Check(data[scan->marker] == 0xFF && data[scan->marker + 1] == 0xDA);
    }
    static std::vector<std::uint8_t> pixels(kPixelCapacity);
    static CIppJpegDecoder decoder;
    decoder.DecodeJpegData(data, static_cast<std::uint32_t>(size), pixels.data(), kPixelCapacity);
    return 0;
}
