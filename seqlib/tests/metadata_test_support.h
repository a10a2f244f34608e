// Helpers shared by the metadata tests: little-endian value bytes and items built from them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/Image.h"

namespace metadata_test {

// Builds a value's bytes field by field, little-endian.
class Bytes {
  public:
    template <typename T>
    Bytes& Put(T value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
        return *this;
    }
    Bytes& I16(std::int16_t v) { return Put(v); }
    Bytes& U16(std::uint16_t v) { return Put(v); }
    Bytes& I32(std::int32_t v) { return Put(v); }
    Bytes& U32(std::uint32_t v) { return Put(v); }
    Bytes& I64(std::int64_t v) { return Put(v); }
    Bytes& U64(std::uint64_t v) { return Put(v); }
    Bytes& F32(float v) { return Put(v); }
    Bytes& F64(double v) { return Put(v); }
    Bytes& U8(std::uint8_t v) { return Put(v); }
    // UTF-16LE units of `text` (BMP only), then `nul` NUL units.
    Bytes& Utf16(const std::wstring& text, int nul = 1) {
        for (wchar_t c : text)
            U16(static_cast<std::uint16_t>(c));
        for (int i = 0; i < nul; ++i)
            U16(0);
        return *this;
    }
    Bytes& Zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    const std::vector<std::uint8_t>& Get() const { return bytes_; }
    operator const std::vector<std::uint8_t>&() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

inline std::unique_ptr<YMetadata> MakeItem(std::int32_t type,
                                           const std::vector<std::uint8_t>& value) {
    auto item = std::make_unique<YMetadata>();
    item->SetType(type);
    item->SetData(value.data(), value.size());
    return item;
}

}  // namespace metadata_test
