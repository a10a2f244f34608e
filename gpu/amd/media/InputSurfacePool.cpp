/*
 * Tracks by slot number which surfaces are in use. Acquire marks a slot busy, and the slot then
 * ends either in Return or in the deleter of a lease, both of which call Free. The flags, mutex
 * and condition live in a shared Slots object, so a lease dropped after the pool is gone can still
 * free its slot.
 */
#include "gpu/amd/media/InputSurfacePool.h"

#include <algorithm>

namespace gpu {

bool InputSurfacePool::Allocate(amf::Context& context, std::size_t count, std::int32_t width,
                                std::int32_t height) {
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<amf::Surface> surface;
        if (context.AllocSurface(amf::MemoryType::Direct3D9, amf::SurfaceFormat::NV12, width,
                                 height, surface) != amf::Result::Ok ||
            !surface) {
            return false;
        }
        const std::int32_t pitch = surface->PlaneAt(0).pitch;
        if (i == 0) pitch_ = pitch;
        if (pitch != pitch_ || pitch < width) return false;  // the caller is told one pitch
        surfaces_.push_back(std::move(surface));
    }
    std::lock_guard hold(slots_->mutex);
    // The flags are sized last, so in a fresh pool a failed Allocate leaves no slot to acquire.
    slots_->busy.assign(surfaces_.size(), false);
    return true;
}

std::optional<std::size_t> InputSurfacePool::Acquire(std::chrono::milliseconds timeout) {
    std::unique_lock hold(slots_->mutex);
    auto& busy = slots_->busy;
    const auto free = [&] { return std::find(busy.begin(), busy.end(), false); };
    // The search runs again under the mutex at each wake-up, since another waiter may have taken
    // the slot.
    if (!slots_->released.wait_for(hold, timeout, [&] { return free() != busy.end(); })) {
        return std::nullopt;
    }
    const auto slot = static_cast<std::size_t>(free() - busy.begin());
    busy[slot] = true;
    return slot;
}

std::shared_ptr<amf::Data> InputSurfacePool::Lease(std::size_t slot) {
    // The lease keeps its surface alive, so an encoder may hold it past the pool.
    return std::shared_ptr<amf::Data>(
        surfaces_[slot].get(),
        [slots = slots_, keep = surfaces_[slot], slot](amf::Data*) { slots->Free(slot); });
}

void InputSurfacePool::Return(std::size_t slot) {
    slots_->Free(slot);
}

void InputSurfacePool::Slots::Free(std::size_t slot) {
    {
        std::lock_guard hold(mutex);
        busy[slot] = false;
    }
    // Notifying after the unlock lets a woken waiter take the mutex at once.
    released.notify_all();
}

}  // namespace gpu
