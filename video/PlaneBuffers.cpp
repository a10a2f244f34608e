/*
 * Sizes the three planes for a frame and reports failed allocation as false instead of throwing.
 */
#include "video/PlaneBuffers.h"

#include <new>

namespace {

void Grow(std::vector<std::uint8_t>& plane, std::uint64_t size) {
    if (size > plane.size()) plane.resize(static_cast<std::size_t>(size));
}

}  // namespace

bool PlaneBuffers::Ensure(std::uint64_t pixels, bool chroma) {
    // Beyond this limit `resize` throws `length_error`, which the handler below does not catch.
    if (pixels > y_.max_size()) return false;
    try {
        Grow(y_, pixels);
        if (chroma) {
            Grow(u_, pixels / 2);
            Grow(v_, pixels / 2);
        } else {
            // Swapping frees the memory, and the empty vectors make U() and V() return null.
            std::vector<std::uint8_t>().swap(u_);
            std::vector<std::uint8_t>().swap(v_);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void PlaneBuffers::Release() {
    std::vector<std::uint8_t>().swap(y_);
    std::vector<std::uint8_t>().swap(u_);
    std::vector<std::uint8_t>().swap(v_);
}
