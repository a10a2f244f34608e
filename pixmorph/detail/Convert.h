// The one loop behind every conversion: for each row, a source layout unpacks (or hands out in
// place) grey values or BGR triples and a target layout packs them into the destination row,
// top-down or in reverse order; large frames are split into row bands on the shared pool. Colour
// sources write straight into targets of their own sample type and BGR order, so the common
// conversions are a single pass over the pixels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "pixmorph/detail/StreamedStores.h"
#include "platform/ThreadPool.h"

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

// Sources that can write target rows of kStride samples a pixel past the caches.
template <class Source, unsigned kStride>
concept HasStreamedRows = requires(const Source& s, typename Source::Value* out) {
    s.template WriteStreamed<kStride>(0u, std::size_t{0}, out);
};

// Converts rows [first, end) of a `height`-row conversion into `dst`; `row` is a buffer of
// RowBufferValues<Source>(width) values where the source needs one. With `stream`, sources
// that can write their rows past the caches do so.
template <class Target, class Source>
void ConvertRows(std::uint32_t width, std::uint32_t height, std::uint32_t first, std::uint32_t end,
                 const Source& source, const typename Target::Transform& map, bool flip,
                 bool stream, typename Target::Sample* out, typename Source::Value* row) {
    using V = typename Source::Value;
    using S = typename Target::Sample;
    const std::size_t w = width;
    const std::size_t pitch = w * Target::kSamplesPerPixel;
    constexpr bool kDirect = Source::kColour && Target::template kDirect<V>;
    for (std::uint32_t y = first; y < end; ++y) {
        S* const target = out + (flip ? height - 1 - y : y) * pitch;
        if constexpr (kDirect && HasStreamedRows<Source, Target::kSamplesPerPixel>) {
            if (stream) {
                source.template WriteStreamed<Target::kSamplesPerPixel>(y, w, target);
            } else {
                source.template Write<Target::kSamplesPerPixel>(y, w, target);
            }
        } else if constexpr (kDirect) {
            source.template Write<Target::kSamplesPerPixel>(y, w, target);
        } else {
            const V* in = row;
            if constexpr (HasInPlaceRows<Source>) {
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
}

// Values of the row buffer a conversion from Source into Target needs (0: none).
template <class Target, class Source>
std::size_t RowBufferValues(std::uint32_t width) {
    constexpr bool kDirect = Source::kColour && Target::template kDirect<typename Source::Value>;
    if constexpr (kDirect || HasInPlaceRows<Source>) return 0;
    return std::size_t{width} * (Source::kColour ? 3 : 1);
}

// Converts `height` rows of `width` pixels into `dst` (the target layout, rows packed without
// gaps), in row bands on the shared thread pool for large frames; `finish(first, last)` then
// runs on the destination rows of each band (first to last, in memory order) on the band's
// thread. Unless `finishReads` (finish reads the rows back), a frame of at least
// kStreamedOutputBytes is written past the caches where its source can. False when an argument
// is unusable or memory runs out; nothing is written for an unusable argument.
template <class Target, class Source, class Finish>
bool Convert(std::uint32_t width, std::uint32_t height, const Source& source, std::uint8_t* dst,
             bool flip, ScratchRow& scratch, bool finishReads, Finish finish) {
    using V = typename Source::Value;
    using S = typename Target::Sample;
    if (dst == nullptr || !IsAligned<S>(dst) || !source.Valid()) return false;
    const typename Target::Transform map(source.Bits());
    S* const out = reinterpret_cast<S*>(dst);
    const std::size_t rowValues = RowBufferValues<Target, Source>(width);
    V* const callerRow = rowValues == 0 ? nullptr : scratch.Get<V>(rowValues);
    if (rowValues != 0 && callerRow == nullptr) return false;
    const bool stream = HasStreamedRows<Source, Target::kSamplesPerPixel> && !finishReads &&
                        std::uint64_t{width} * height * Target::kSamplesPerPixel * sizeof(S) >=
                            kStreamedOutputBytes;
    return platform::ForEachRowBand(height, width, [&](std::size_t first, std::size_t end) {
        // The first band uses the caller's kept buffer, the others one of their own.
        ScratchRow own;
        V* row = first == 0 ? callerRow : rowValues == 0 ? nullptr : own.Get<V>(rowValues);
        if (rowValues != 0 && row == nullptr) return false;
        const auto begin = static_cast<std::uint32_t>(first);
        const auto stop = static_cast<std::uint32_t>(end);
        ConvertRows<Target>(width, height, begin, stop, source, map, flip, stream, out, row);
        if (stream) StreamedStoresDone();
        finish(flip ? height - stop : begin, flip ? height - begin : stop);
        return true;
    });
}

}  // namespace pixmorph::detail
