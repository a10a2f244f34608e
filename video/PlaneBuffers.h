// The Y, U and V planes a frame is converted into before it is encoded. They are allocated at
// the first frame and grow, never shrink: Y to the pixel count, U and V each to half of it
// (room for 4:2:2 and 4:2:0 chroma), or none for a mono source.
#pragma once

#include <cstdint>
#include <vector>

class PlaneBuffers {
  public:
    // False when memory runs out.
    bool Ensure(std::uint64_t pixels, bool chroma);
    void Release();

    std::uint8_t* Y() { return y_.data(); }
    std::uint8_t* U() { return u_.empty() ? nullptr : u_.data(); }
    std::uint8_t* V() { return v_.empty() ? nullptr : v_.data(); }
    std::uint64_t YCapacity() const { return y_.size(); }
    std::uint64_t ChromaCapacity() const { return u_.size(); }

  private:
    std::vector<std::uint8_t> y_, u_, v_;
};
