// The compressed-size log: while it is on, every record size is taken into a running minimum and
// maximum and one debug line gives both with the record's size and GOP offset.
#pragma once

#include <cstdint>
#include <limits>

class CompressedSizeLog {
  public:
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    void Record(std::uint32_t recordSize, std::uint32_t gopOffset);
    std::uint32_t Minimum() const { return minimum_; }
    std::uint32_t Maximum() const { return maximum_; }

  private:
    bool enabled_ = false;
    std::uint32_t minimum_ = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t maximum_ = 0;
};
