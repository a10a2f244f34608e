// Arbitrary bytes as a stored frame block for each coding of the frame coders. The first byte
// picks the coding (low two bits, 1-3) and the LZ effort (bit 7); the rest is the block, whose
// own frame-size field sets the codec up (so the deeper checks are reached), into a frame
// buffer of exactly that size. A refused block must leave the frame zero; a decoded frame
// must survive a round trip unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kestrix/LosslessBlock.h"

namespace {

constexpr std::uint32_t kMaxFrameBytes = 1 << 18;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int coding = data[0] & 3;
    const auto effort = data[0] & 0x80 ? kestrix::LzEffort::Strong : kestrix::LzEffort::Fast;
    // An exact-size copy, so reads past the block are seen too.
    const std::vector<std::uint8_t> block(data + 1, data + size);
    std::uint32_t frameSize = 0;
    if (block.size() >= kestrix::kBlockHeaderSize) std::memcpy(&frameSize, block.data() + 5, 4);
    if (frameSize > kMaxFrameBytes) frameSize %= kMaxFrameBytes;

    kestrix::LosslessBlockCodec codec(effort);
    const std::uint32_t bound = codec.Setup(coding, frameSize);
    std::vector<std::uint8_t> frame(frameSize, 0xEE);
    const bool decoded = codec.Decode(block, frame);
    if (bound == 0) {
        Check(!decoded);
        return 0;
    }
    if (!decoded) {
        Check(std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0; }));
        return 0;
    }
    std::vector<std::uint8_t> again(bound);
    const std::uint32_t length = codec.Encode(frame.data(), again);
    Check(length >= kestrix::kBlockHeaderSize && length <= bound);
    std::vector<std::uint8_t> back(frameSize);
    Check(codec.Decode(std::span(again).first(length), back) && back == frame);
    return 0;
}
