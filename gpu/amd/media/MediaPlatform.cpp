#include "gpu/amd/media/MediaPlatform.h"

#include <atomic>
#include <chrono>

#include "platform/Clock.h"

namespace gpu {
namespace {

// This system has no media runtime and no Direct3D: every query finds nothing, so the AMD media
// exports report no support and give no handles. The operating-system version is 0.0, which
// selects no adapter path.
class NoMediaPlatform final : public MediaPlatform {
  public:
    std::unique_ptr<amf::Factory> LoadRuntime() override { return nullptr; }
    std::unique_ptr<Direct3D9Ex> CreateDirect3D9Ex() override { return nullptr; }
    std::unique_ptr<DxgiFactory> CreateDxgiFactory() override { return nullptr; }
    std::unique_ptr<amf::DisplayDevice> CreateDirect3D9Device(std::int32_t) override {
        return nullptr;
    }
    std::unique_ptr<amf::DisplayDevice> CreateDirect3D11Device(std::int32_t) override {
        return nullptr;
    }
    OsVersion GetOsVersion() override { return {}; }
};

NoMediaPlatform productionPlatform;
std::atomic<MediaPlatform*> installedPlatform{nullptr};

}  // namespace

MediaPlatform& CurrentMediaPlatform() {
    MediaPlatform* installed = installedPlatform.load();
    return installed != nullptr ? *installed : productionPlatform;
}

std::int64_t amf::StartTimeNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               platform::MonotonicClock::now().time_since_epoch())
        .count();
}

ScopedMediaPlatform::ScopedMediaPlatform(MediaPlatform& platform)
    : previous_(installedPlatform.exchange(&platform)) {}

ScopedMediaPlatform::~ScopedMediaPlatform() {
    installedPlatform.store(previous_);
}

}  // namespace gpu
