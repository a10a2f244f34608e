// The one loop behind every conversion: for each row, a source layout unpacks (or hands out in
// place) grey values or BGR triples and a target layout packs them into the destination row,
// top-down or in reverse order. Colour sources write straight into targets of their own sample
// type and BGR order, so the common conversions are a single pass over the pixels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace pixmorph::detail {

static_assert(std::endian::native == std::endian::little,
              "row layouts assume a little-endian host");

template <class T>
bool IsAligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

template <class T>
const T* RowAt(const std::uint8_t* plane, std::size_t rowSamples, std::uint32_t y) {
    return reinterpret_cast<const T*>(plane) + rowSamples * y;
}

// A row buffer that grows on demand and is kept between conversions.
class ScratchRow {
  public:
    // Room for `count` values of T, or null when memory runs out.
    template <class T>
    T* Get(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes > capacity_) {
            buffer_.reset(new (std::nothrow) std::uint8_t[bytes]);
            capacity_ = buffer_ ? bytes : 0;
        }
        return reinterpret_cast<T*>(buffer_.get());
    }

  private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
};

template <class Source>
concept HasInPlaceRows = requires(const Source& s) {
    s.InPlaceRow(0u, std::size_t{0});
};

// Converts `height` rows of `width` pixels into `dst` (the target layout, rows packed without
// gaps). False when an argument is unusable; then nothing is written.
template <class Target, class Source>
bool Convert(std::uint32_t width, std::uint32_t height, const Source& source, std::uint8_t* dst,
             bool flip, ScratchRow& scratch) {
    using V = typename Source::Value;
    using S = typename Target::Sample;
    if (dst == nullptr || !IsAligned<S>(dst) || !source.Valid()) return false;
    const typename Target::Transform map(source.Bits());
    const std::size_t w = width;
    const std::size_t pitch = w * Target::kSamplesPerPixel;
    S* const out = reinterpret_cast<S*>(dst);
    constexpr bool kDirect = Source::kColour && Target::template kDirect<V>;
    constexpr bool kInPlace = HasInPlaceRows<Source>;
    V* row = nullptr;
    if constexpr (!kDirect && !kInPlace) {
        row = scratch.Get<V>(w * (Source::kColour ? 3 : 1));
        if (row == nullptr) return false;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        S* const target = out + (flip ? height - 1 - y : y) * pitch;
        if constexpr (kDirect) {
            source.template Write<Target::kSamplesPerPixel>(y, w, target);
        } else {
            const V* in = row;
            if constexpr (kInPlace) {
                in = source.InPlaceRow(y, w);
            } else if constexpr (Source::kColour) {
                source.template Write<3>(y, w, row);
            } else {
                source.Write(y, w, row);
            }
            if constexpr (Source::kColour) {
                Target::FromBgr(in, w, map, target);
            } else {
                Target::FromGrey(in, w, map, target);
            }
        }
    }
    return true;
}

}  // namespace pixmorph::detail
