// Little-endian loads and stores of fixed-width values at a pointer, unchecked. Outside bytes are
// parsed through ByteReader (and records built through ByteWriter), which use these after their
// bounds check; the direct calls are for bit readers and writers that check their bounds once
// per refill, and for tests that read stored bytes on their own. memcpy keeps them free of
// alignment and aliasing traps.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

static_assert(std::endian::native == std::endian::little, "stored records are little-endian");

template <typename T>
T LoadLE(const void* source) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, source, sizeof(T));
    return value;
}

template <typename T>
void StoreLE(void* destination, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(destination, &value, sizeof(T));
}

}  // namespace platform
