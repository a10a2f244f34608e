// A runtime component on a Direct3D 9 device of an adapter: the factory, the device, the context
// initialised on it and the component, held together and released together.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gpu/amd/media/AmfRuntime.h"
#include "gpu/amd/media/MediaPlatform.h"

namespace gpu {

struct ComponentSession {
    // False when there is no runtime, or the context or the component cannot be created.
    bool Open(MediaPlatform& platform, std::int32_t adapter, std::string_view componentId);
    // Terminates the component and the context.
    void Close();

    std::unique_ptr<amf::Factory> factory;
    std::unique_ptr<amf::DisplayDevice> device;
    std::shared_ptr<amf::Context> context;
    std::shared_ptr<amf::Component> component;
    bool onDevice = false;  // the context was initialised on the adapter's device
};

}  // namespace gpu
