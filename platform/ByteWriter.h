// The twin of ByteReader for building stored records in a buffer: the same field calls, a
// position and a sticky failure flag.
//
//   platform::ByteWriter record(buffer);
//   platform::ByteWriter head = record.Sub(8);  // filled in once the items are written
//   for (...) { record.I32(type); record.I32(length); record.Bytes(data); }
//   head.I32(static_cast<std::int32_t>(record.Position()));
//   if (!record.Ok()) return false;
//
// A write, Skip or Sub that does not fit in Remaining() writes nothing, moves the position to
// the end and clears Ok() for good. Skip leaves the bytes it passes as they are (callers that
// need zeros start from a zeroed buffer). Every call is inline.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/Endian.h"

namespace platform {

class ByteWriter {
  public:
    ByteWriter() = default;
    explicit ByteWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    void U8(std::uint8_t value) { Write(value); }
    void U16(std::uint16_t value) { Write(value); }
    void I16(std::int16_t value) { Write(value); }
    void U32(std::uint32_t value) { Write(value); }
    void I32(std::int32_t value) { Write(value); }
    void U64(std::uint64_t value) { Write(value); }
    void I64(std::int64_t value) { Write(value); }
    void F32(float value) { Write(value); }
    void F64(double value) { Write(value); }
    void U16BE(std::uint16_t value) { U16(static_cast<std::uint16_t>(value << 8 | value >> 8)); }

    // The named writes above, for code generic over the field type.
    template <typename T>
    void Write(T value) {
        static_assert(std::is_arithmetic_v<T>);
        if (std::span<std::uint8_t> at = Take(sizeof(T)); !at.empty()) StoreLE(at.data(), value);
    }

    void Bytes(std::span<const std::uint8_t> bytes) {
        const std::span<std::uint8_t> at = Take(bytes.size());
        if (!at.empty()) std::memcpy(at.data(), bytes.data(), bytes.size());
    }

    void Skip(std::uint64_t n) { Take(n); }

    // The next `n` bytes as a writer of their own, for a field filled in later; this writer
    // moves past them.
    ByteWriter Sub(std::uint64_t n) {
        ByteWriter sub(Take(n));
        sub.ok_ = ok_;
        return sub;
    }

    // The units, then a NUL unit.
    void Utf16z(std::u16string_view text) {
        for (char16_t unit : text)
            U16(unit);
        U16(0);
    }

    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return bytes_.size() - position_; }
    std::uint64_t Size() const { return bytes_.size(); }
    bool Ok() const { return ok_; }

  private:
    std::span<std::uint8_t> Take(std::uint64_t n) {
        if (n > Remaining()) [[unlikely]] {
            ok_ = false;
            position_ = bytes_.size();
            return {};
        }
        const std::span<std::uint8_t> taken = bytes_.subspan(position_, n);
        position_ += n;
        return taken;
    }

    std::span<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    bool ok_ = true;
};

}  // namespace platform
