// The one way bytes from outside (files, records, registry values, codec streams) are parsed: a
// reader over a span with a position and a sticky failure flag.
//
//   platform::ByteReader record(bytes);
//   const std::uint32_t length = record.U32();
//   platform::ByteReader body = record.Sub(length);  // bounded to its `length` bytes
//   const double value = body.F64();
//   if (!record.Ok() || !body.Ok()) return Refuse();
//
// - Fields are little-endian (U16BE for the big-endian lengths of JPEG segments).
// - A read, Skip, Sub or Bytes that asks for more than Remaining() fails: it returns zeros (an
//   empty reader, an empty view), moves the position to the end and clears Ok() for good, so a
//   parser may read a whole record and check Ok() once at the end.
// - Sub(n) hands the next n bytes to the next stage as a reader of their own, which can never
//   read outside them, and moves this reader past them. A sub-reader of a failed reader fails.
//   A record of fixed size is read through Sub(size) first, so that one that does not fit
//   reads as zeros as a whole, never as some fields and then zeros (ByteWriter likewise).
// - Counts are 64-bit and compared with Remaining(), never added to the position first, so no
//   stored size can overflow a check.
// - No exceptions; every call is inline, for index entries and timestamps on hot paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "platform/Endian.h"

namespace platform {

class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    std::int16_t I16() { return Read<std::int16_t>(); }
    std::uint32_t U32() { return Read<std::uint32_t>(); }
    std::int32_t I32() { return Read<std::int32_t>(); }
    std::uint64_t U64() { return Read<std::uint64_t>(); }
    std::int64_t I64() { return Read<std::int64_t>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }
    std::uint16_t U16BE() {
        const std::uint16_t value = U16();
        return static_cast<std::uint16_t>(value << 8 | value >> 8);
    }

    // The named reads above, for code generic over the field type (field tables, templates).
    template <typename T>
    T Read() {
        static_assert(std::is_arithmetic_v<T>);
        if (sizeof(T) > Remaining()) [[unlikely]] {
            Fail();
            return T{};
        }
        const T value = LoadLE<T>(bytes_.data() + position_);
        position_ += sizeof(T);
        return value;
    }

    // The next `n` bytes as a view (they stay owned by the caller's buffer).
    std::span<const std::uint8_t> Bytes(std::uint64_t n) {
        if (n > Remaining()) [[unlikely]] {
            Fail();
            return {};
        }
        const std::span<const std::uint8_t> taken = bytes_.subspan(position_, n);
        position_ += n;
        return taken;
    }

    void Skip(std::uint64_t n) { Bytes(n); }

    ByteReader Sub(std::uint64_t n) {
        ByteReader sub(Bytes(n));
        sub.ok_ = ok_;
        return sub;
    }

    // UTF-16LE units up to a NUL (read, not returned) or until `maxUnits` units are read,
    // whichever comes first. Running out of bytes before either is a failure; the units read
    // until then are returned.
    std::u16string Utf16z(std::uint64_t maxUnits) {
        std::u16string units;
        while (units.size() < maxUnits) {
            const auto unit = static_cast<char16_t>(U16());
            if (!ok_ || unit == u'\0') break;
            units.push_back(unit);
        }
        return units;
    }

    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return bytes_.size() - position_; }
    std::uint64_t Size() const { return bytes_.size(); }
    bool Ok() const { return ok_; }

  private:
    void Fail() {
        ok_ = false;
        position_ = bytes_.size();
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    bool ok_ = true;
};

}  // namespace platform
