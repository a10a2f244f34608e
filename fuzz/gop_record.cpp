// Arbitrary bytes as a GOP record: loaded into a read cache of a capacity and with a limit taken
// from the input, every frame handed out, and the record walked by the free functions. Counts,
// totals and frame sizes come from the input; none may cause an overrun or a walk outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "seqlib/Image.h"
#include "video/GopRecord.h"
#include "video/H264KeyFrame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::PrepareFuzzFolder("gop-record");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first three bytes choose the cache's capacity and the limit; the rest is the record.
    const std::int32_t capacity = data[0] % 40;
    const std::int32_t limit = (data[1] & 1) ? 0 : data[2] * 16;
    const std::span<const std::uint8_t> record(data + 3, size - 3);

    GopReadCache cache;
    cache.Allocate(capacity);
    cache.LoadRecord(1, record, limit);
    CQuorinImage image;
    for (std::int32_t frame = cache.GetFirstIndex(); frame < cache.GetNextIndex() && frame < 64;
         ++frame) {
        if (cache.GetFrame(frame, image) && image.GetImageData()->userData == nullptr) std::abort();
    }
    image.Release(true);

    std::uint32_t frameSize = 0;
    FrameTimestamp timestamp;
    for (std::int32_t n = 0; n < 64; ++n)
        LocateFrameInGopRecord(n, record, frameSize, timestamp);
    std::vector<std::uint32_t> sizes;
    std::vector<std::int32_t> seconds;
    std::vector<std::uint16_t> milliseconds, microseconds;
    const std::int32_t found = SplitGopRecord(record, sizes, seconds, milliseconds, microseconds);
    if (found < 0 || sizes.size() != static_cast<std::size_t>(found)) std::abort();

    H264NalStart nal;
    IsH264KeyFrame(record.data(), record.size(), nal);
    return 0;
}
