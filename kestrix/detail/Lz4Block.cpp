/*
 * Adapts liblz4's calls, which take int sizes and char pointers, to spans and 64-bit lengths. The
 * encoder allocates its state once for its effort and hands it to liblz4 at each call, while
 * decoding is stateless.
 */
#include "kestrix/detail/Lz4Block.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace kestrix::detail {
namespace {

static_assert(kMaxFrameSize <= LZ4_MAX_INPUT_SIZE);

// A plain cast of a size above INT_MAX could turn negative, so larger buffers are offered as
// INT_MAX bytes.
int Capacity(std::span<std::uint8_t> destination) {
    return int(std::min<std::uint64_t>(destination.size(), INT_MAX));
}

}  // namespace

std::uint64_t Lz4Bound(std::uint64_t length) {
    // For example, 1000 bytes give 1000 + 3 + 16 = 1019.
    return length + length / 255 + 16;
}

Lz4Encoder::Lz4Encoder(LzEffort effort) : effort_(effort) {
    const int stateSize = effort == LzEffort::Fast ? LZ4_sizeofState() : LZ4_sizeofStateHC();
    // Rounds up to whole units, which also gives the state the strictest fundamental alignment:
    // with 16-byte units, 100 bytes need (100 + 15) / 16 = 7.
    const std::size_t units =
        (std::size_t(stateSize) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    state_ = std::make_unique<std::max_align_t[]>(units);
}

Lz4Encoder::~Lz4Encoder() = default;

std::uint64_t Lz4Encoder::Encode(std::span<const std::uint8_t> source,
                                 std::span<std::uint8_t> destination) {
    if (source.size() > kMaxFrameSize) return 0;
    const auto* from = reinterpret_cast<const char*>(source.data());
    auto* to = reinterpret_cast<char*>(destination.data());
    const int length = int(source.size());
    const int written =
        effort_ == LzEffort::Fast
            ? LZ4_compress_fast_extState(state_.get(), from, to, length, Capacity(destination), 1)
            : LZ4_compress_HC_extStateHC(state_.get(), from, to, length, Capacity(destination),
                                         kStrongLzLevel);
    // Zero can stand for failure because even an empty source codes to one token byte.
    return written > 0 ? std::uint64_t(written) : 0;
}

bool Lz4Decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> destination) {
    if (coded.size() > INT_MAX || destination.size() > kMaxFrameSize) return false;
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(coded.data()),
                                            reinterpret_cast<char*>(destination.data()),
                                            int(coded.size()), int(destination.size()));
    // liblz4 returns a negative number for malformed input, but a valid block that gives fewer
    // bytes must be refused as well.
    return decoded >= 0 && std::uint64_t(decoded) == destination.size();
}

}  // namespace kestrix::detail
