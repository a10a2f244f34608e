// How StretchDIBits maps one axis of its destination rectangle to the source bitmap, by nearest
// neighbour. Callers that prepare only the source rows a stretch reads ask it the same rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

// The part of one axis of a destination rectangle that gets drawn: offsets [first, end) from
// the rectangle's start that lie inside the surface and whose source position lies inside the
// source image.
class StretchAxis {
  public:
    StretchAxis(std::int32_t start, std::int32_t size, std::int32_t surfaceSize,
                std::int32_t source, std::int32_t sourceSize, std::int32_t imageSize)
        : source_(source), size_(size), sourceSize_(sourceSize) {
        first_ = std::max<std::int64_t>(0, -static_cast<std::int64_t>(start));
        end_ = std::min<std::int64_t>(size, static_cast<std::int64_t>(surfaceSize) - start);
        // Source positions grow with the offset, so the valid offsets form one run.
        while (first_ < end_ && SourceOf(first_) < 0)
            ++first_;
        while (end_ > first_ && SourceOf(end_ - 1) >= imageSize)
            --end_;
    }

    std::int64_t SourceOf(std::int64_t offset) const {
        return source_ + offset * sourceSize_ / size_;
    }
    std::int32_t First() const { return static_cast<std::int32_t>(first_); }
    std::int32_t Count() const {
        return static_cast<std::int32_t>(std::max<std::int64_t>(end_ - first_, 0));
    }
    bool Unscaled() const { return size_ == sourceSize_; }

    // The source positions of the drawn offsets, ascending, each once.
    std::vector<std::uint32_t> Sampled() const {
        std::vector<std::uint32_t> positions;
        for (std::int64_t offset = first_; offset < end_; ++offset) {
            const auto position = static_cast<std::uint32_t>(SourceOf(offset));
            if (positions.empty() || positions.back() != position) positions.push_back(position);
        }
        return positions;
    }

  private:
    std::int64_t source_;
    std::int64_t size_;
    std::int64_t sourceSize_;
    std::int64_t first_;
    std::int64_t end_;
};

}  // namespace platform
