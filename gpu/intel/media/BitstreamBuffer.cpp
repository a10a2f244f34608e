/*
 * Maintains a byte store and an mfxBitstream record that points into it. Append moves the unread
 * bytes to the front, adds the chunk and then rewrites the record, since growing changes the
 * address. The start code helpers tell it how many old bytes to drop at the seam. When it returns
 * false, store and record are unchanged.
 */
#include "gpu/intel/media/BitstreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gpu::intel {

namespace {

constexpr std::uint8_t kLongStartCode[] = {0, 0, 0, 1};

// Compares with the tail of the long code, so length 3 tests for 00 00 01.
bool Matches(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) {
    return std::equal(bytes.begin() + offset, bytes.begin() + offset + length,
                      std::end(kLongStartCode) - length);
}

}  // namespace

std::size_t LeadingStartCode(std::span<const std::uint8_t> bytes) {
    // The long form is tested first because it ends with the short one.
    if (bytes.size() >= 4 && Matches(bytes, 0, 4)) return 4;
    if (bytes.size() >= 3 && Matches(bytes, 0, 3)) return 3;
    return 0;
}

std::size_t TrailingStartCode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 4 && Matches(bytes, bytes.size() - 4, 4)) return 4;
    if (bytes.size() >= 3 && Matches(bytes, bytes.size() - 3, 3)) return 3;
    return 0;
}

BitstreamBuffer::BitstreamBuffer(std::size_t capacity) : storage_(capacity) {
    bitstream_.Data = storage_.data();
    bitstream_.MaxLength = static_cast<mfxU32>(storage_.size());
}

bool BitstreamBuffer::Append(std::span<const std::uint8_t> chunk) {
    std::size_t remaining = bitstream_.DataLength;
    if (LeadingStartCode(chunk) != 0) remaining -= TrailingStartCode(Buffered());
    const std::uint64_t needed = std::uint64_t{remaining} + chunk.size();
    // The record's lengths are 32 bits wide.
    if (needed > 0xFFFFFFFFu) return false;
    if (needed > storage_.size()) {
        try {
            const std::uint64_t grown = std::max<std::uint64_t>(needed, 2 * storage_.size());
            // Built aside, so a failed allocation loses nothing.
            std::vector<std::uint8_t> larger(std::min<std::uint64_t>(grown, 0xFFFFFFFFu));
            std::memcpy(larger.data(), Buffered().data(), remaining);
            storage_.swap(larger);
        } catch (const std::bad_alloc&) {
            return false;
        }
    } else if (remaining > 0) {
        // Source and target can overlap, which rules out memcpy.
        std::memmove(storage_.data(), Buffered().data(), remaining);
    }
    if (!chunk.empty()) std::memcpy(storage_.data() + remaining, chunk.data(), chunk.size());
    bitstream_.Data = storage_.data();
    bitstream_.MaxLength = static_cast<mfxU32>(storage_.size());
    bitstream_.DataOffset = 0;
    bitstream_.DataLength = static_cast<mfxU32>(needed);
    return true;
}

}  // namespace gpu::intel
