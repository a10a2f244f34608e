// The bits of a JPEG scan, first bit highest: a writer that stuffs a 00 behind every FF byte
// and never writes past its buffer, and a reader that takes the stuffing out, stops at the next
// marker and tells whether a scan needed more bits than it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace pixmorph::detail {

// Whether any of the 8 bytes of `word` is FF.
constexpr bool HasFfByte(std::uint64_t word) {
    const std::uint64_t inverted = ~word;
    return ((inverted - 0x0101010101010101ull) & word & 0x8080808080808080ull) != 0;
}

class ScanBitWriter {
  public:
    explicit ScanBitWriter(std::span<std::uint8_t> out)
        : at_(out.data()), end_(out.data() + out.size()) {}

    // Appends the low `length` bits of `value` (length at most 31, higher bits of value 0).
    void Put(std::uint32_t value, int length) {
        pending_ = pending_ << length | value;
        bits_ += length;
        if (bits_ >= 32) {
            bits_ -= 32;
            PutWord(static_cast<std::uint32_t>(pending_ >> bits_));
        }
    }

    // Pads the last byte with 1 bits and writes out what is pending.
    void FlushToByte() {
        const int pad = (8 - bits_ % 8) % 8;
        Put((1u << pad) - 1, pad);
        while (bits_ > 0) {
            bits_ -= 8;
            PutStuffed(static_cast<std::uint8_t>(pending_ >> bits_));
        }
    }

    // A marker or other bytes between entropy-coded pieces (after FlushToByte).
    void PutRaw(std::uint8_t byte) {
        if (at_ == end_) {
            overflow_ = true;
            return;
        }
        *at_++ = byte;
    }

    std::uint8_t* Position() const { return at_; }
    bool Overflowed() const { return overflow_; }

  private:
    void PutWord(std::uint32_t word) {
        if (end_ - at_ >= 8 && !HasFfByte(word)) {
            const std::uint8_t bytes[4] = {
                static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
            std::memcpy(at_, bytes, 4);
            at_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            PutStuffed(static_cast<std::uint8_t>(word >> shift));
        }
    }

    void PutStuffed(std::uint8_t byte) {
        PutRaw(byte);
        if (byte == 0xFF) PutRaw(0x00);
    }

    std::uint8_t* at_;
    std::uint8_t* end_;
    std::uint64_t pending_ = 0;
    int bits_ = 0;
    bool overflow_ = false;
};

class ScanBitReader {
  public:
    // Reads the entropy-coded bytes from `at` up to the first marker or `end`.
    ScanBitReader(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

    // Makes at least 32 bits available (zeros once the coded bytes run out).
    void Fill() {
        if (bits_ >= 32) return;
        if (!atMarker_ && end_ - at_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at_, 8);
            word = __builtin_bswap64(word);
            if (!HasFfByte(word)) {
                const int bytes = (63 - bits_) >> 3;
                cache_ |= word >> (64 - 8 * bytes) << (64 - bits_ - 8 * bytes);
                bits_ += 8 * bytes;
                at_ += bytes;
                return;
            }
        }
        while (bits_ <= 56)
            AddByte(NextByte());
    }

    std::uint64_t Peek() const { return cache_; }
    void Skip(int bits) {
        cache_ <<= bits;
        bits_ -= bits;
    }
    std::uint32_t Take(int bits) {
        const auto value = static_cast<std::uint32_t>(cache_ >> (64 - bits));
        Skip(bits);
        return value;
    }

    // Whether more bits were taken than the coded bytes held.
    bool Overran() const { return padBytes_ * 8 > static_cast<std::uint64_t>(bits_); }

    // Where reading stopped: at the marker that ends the coded bytes, or before bytes not yet
    // taken into the cache.
    const std::uint8_t* Position() const { return at_; }

  private:
    std::uint8_t NextByte() {
        if (atMarker_ || at_ == end_) {
            atMarker_ = true;
            ++padBytes_;
            return 0;
        }
        const std::uint8_t byte = *at_;
        if (byte != 0xFF) {
            ++at_;
            return byte;
        }
        if (end_ - at_ >= 2 && at_[1] == 0x00) {
            at_ += 2;
            return 0xFF;
        }
        atMarker_ = true;  // a marker, fill bytes before one, or a lone FF at the end
        ++padBytes_;
        return 0;
    }

    void AddByte(std::uint8_t byte) {
        cache_ |= std::uint64_t{byte} << (56 - bits_);
        bits_ += 8;
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    std::uint64_t cache_ = 0;
    int bits_ = 0;
    std::uint64_t padBytes_ = 0;
    bool atMarker_ = false;
};

}  // namespace pixmorph::detail
