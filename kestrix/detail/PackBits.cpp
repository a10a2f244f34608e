// The encoder looks for the next run of three equal bytes eight positions at a time: with x,
// y and z the words at p, p + 1 and p + 2, a zero byte of (x ^ y) | (y ^ z) marks a run start,
// and the lowest byte flagged by the classic zero-byte test is exact.
#include "kestrix/detail/PackBits.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/Endian.h"

namespace kestrix::detail {
namespace {

// Limits literal stretches and repeats alike, since a control byte can express at most 128 of
// either.
constexpr std::uint64_t kLongestRun = 128;

// The first position from `p` where three equal bytes start, or `end`.
const std::uint8_t* FindRun(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // The three overlapping words cover p to p + 9, so ten bytes must be readable.
    while (end - p >= 10) {
        const auto x = platform::LoadLE<std::uint64_t>(p);
        const auto y = platform::LoadLE<std::uint64_t>(p + 1);
        const auto z = platform::LoadLE<std::uint64_t>(p + 2);
        const std::uint64_t differ = (x ^ y) | (y ^ z);
        const std::uint64_t zeros = (differ - kOnes) & ~differ & kHighs;
        // The flag is the top bit of its byte: a run starting at p + 2 sets bit 23, and 23 / 8 =
        // 2.
        if (zeros != 0) return p + std::countr_zero(zeros) / 8;
        // All eight start positions were ruled out, including those whose run would end in the
        // next two bytes.
        p += 8;
    }
    for (; end - p >= 3; ++p) {
        if (p[0] == p[1] && p[1] == p[2]) return p;
    }
    return end;
}

// Output cursor that checks the room for a whole packet before writing its control byte, so it
// never passes the end of the buffer.
class RunWriter {
  public:
    explicit RunWriter(std::span<std::uint8_t> out)
        : next_(out.data()), end_(out.data() + out.size()) {}

    bool Literals(const std::uint8_t* from, const std::uint8_t* to) {
        while (from < to) {
            const auto length = std::uint64_t(std::min<std::ptrdiff_t>(to - from, kLongestRun));
            if (!Fits(length + 1)) return false;
            *next_++ = std::uint8_t(length - 1);
            std::memcpy(next_, from, length);
            next_ += length;
            from += length;
        }
        return true;
    }

    // The length must lie in 2..128 to give a valid control byte. The encoder passes 3..128, which
    // become 254 down to 129.
    bool Repeat(std::uint8_t value, std::uint64_t length) {
        if (!Fits(2)) return false;
        *next_++ = std::uint8_t(257 - length);
        *next_++ = value;
        return true;
    }

    const std::uint8_t* Position() const { return next_; }

  private:
    bool Fits(std::uint64_t bytes) const { return std::uint64_t(end_ - next_) >= bytes; }

    std::uint8_t* next_;
    std::uint8_t* end_;
};

}  // namespace

std::uint64_t PackBitsBound(std::uint64_t length) {
    return length + length / kLongestRun + 1;
}

std::uint64_t PackBitsEncode(std::span<const std::uint8_t> source,
                             std::span<std::uint8_t> destination) {
    RunWriter out(destination);
    const std::uint8_t* p = source.data();
    const std::uint8_t* const end = p + source.size();
    while (p < end) {
        const std::uint8_t* run = FindRun(p, end);
        // Writes nothing when the run starts right at p.
        if (!out.Literals(p, run)) return 0;
        if (run == end) break;
        // A longer run is split: 130 equal bytes give a repeat of 128, and the two left over go
        // back to FindRun, which takes them as literals unless a third follows.
        const std::uint8_t* stop = run + std::min<std::ptrdiff_t>(end - run, kLongestRun);
        p = run + 1;
        while (p < stop && *p == *run)
            ++p;
        if (!out.Repeat(*run, std::uint64_t(p - run))) return 0;
    }
    // An empty source skips the loop and gives 0, the same value as a failure, so the caller has
    // to tell the two apart.
    return std::uint64_t(out.Position() - destination.data());
}

bool PackBitsDecode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> destination) {
    platform::ByteReader in(coded);
    std::uint8_t* next = destination.data();
    std::uint64_t room = destination.size();
    // Control 128 matches neither branch below, so it uses up its own byte and yields nothing.
    while (in.Remaining() > 0) {
        const std::uint8_t control = in.U8();
        if (control < 128) {
            // The length is 1 to 128, so a control byte at the very end of the input fails the
            // check for missing bytes.
            const std::span<const std::uint8_t> literal = in.Bytes(control + 1u);
            if (!in.Ok() || literal.size() > room) return false;
            std::memcpy(next, literal.data(), literal.size());
            next += literal.size();
            room -= literal.size();
        } else if (control > 128) {
            const std::uint64_t length = 257u - control;
            const std::uint8_t value = in.U8();
            if (!in.Ok() || length > room) return false;
            std::memset(next, value, length);
            next += length;
            room -= length;
        }
    }
    // The branches stop output that is too long; this catches output that is too short.
    return room == 0;
}

}  // namespace kestrix::detail
