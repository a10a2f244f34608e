// The encoder's input surfaces: a picture is written only into a surface that the encoder no
// longer reads. Each submission hands the encoder a lease on its surface; the surface is free
// again when the encoder lets go of the lease.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gpu/amd/media/AmfRuntime.h"

namespace gpu {

class InputSurfacePool {
  public:
    // Surfaces of one size from the context; false when one cannot be had or their luma rows
    // differ in pitch.
    bool Allocate(amf::Context& context, std::size_t count, std::int32_t width,
                  std::int32_t height);
    std::int32_t Pitch() const { return pitch_; }

    // A free surface, waiting up to `timeout` for the encoder to let one go; empty when none
    // came free.
    std::optional<std::size_t> Acquire(std::chrono::milliseconds timeout);
    amf::Surface& SurfaceAt(std::size_t slot) { return *surfaces_[slot]; }
    // The lease to submit; the slot is free again once every copy of it is gone.
    std::shared_ptr<amf::Data> Lease(std::size_t slot);
    // Gives back an acquired slot that is not submitted.
    void Return(std::size_t slot);
    void Clear() { surfaces_.clear(); }

  private:
    struct Slots {
        std::mutex mutex;
        std::condition_variable released;
        std::vector<bool> busy;
        void Free(std::size_t slot);
    };
    std::vector<std::shared_ptr<amf::Surface>> surfaces_;
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    std::int32_t pitch_ = 0;
};

}  // namespace gpu
