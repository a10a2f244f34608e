/*
 * Opens the objects in order of dependence, factory, context, device and then component, and
 * terminates the component before the context it was created on.
 */
#include "gpu/amd/media/ComponentSession.h"

namespace gpu {

bool ComponentSession::Open(MediaPlatform& platform, std::int32_t adapter,
                            std::string_view componentId) {
    factory = platform.LoadRuntime();
    if (!factory || factory->CreateContext(context) != amf::Result::Ok || !context) return false;
    device = platform.CreateDirect3D9Device(adapter);
    // A missing device does not fail Open; only onDevice tells the caller of it.
    onDevice = device && context->InitDX9(device.get()) == amf::Result::Ok;
    return factory->CreateComponent(*context, componentId, component) == amf::Result::Ok &&
           component;
}

void ComponentSession::Close() {
    if (component) component->Terminate();
    component.reset();
    if (context) context->Terminate();
    context.reset();
}

}  // namespace gpu
