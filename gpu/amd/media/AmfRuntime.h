// What the AMD media code uses of the Advanced Media Framework runtime, as an interface of our
// own: a factory, contexts bound to a Direct3D device, components created by name, host buffers
// and surfaces that carry properties, and the capability manager. Objects are shared: a
// component keeps a reference to each input it holds, and lets it go when it is done with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gpu::amf {

// Result codes of the runtime; any other value is a failure as well.
enum class Result : std::int32_t {
    Ok = 0,
    Fail = 1,
    Eof = 23,
    InputFull = 25,
    NoFreeSurfaces = 35,
};

enum class MemoryType : std::int32_t { Host = 1, Direct3D9 = 2 };
enum class SurfaceFormat : std::int32_t { NV12 = 1 };

struct Size {
    std::int32_t width;
    std::int32_t height;
    bool operator==(const Size&) const = default;
};

struct Rate {
    std::uint32_t numerator;
    std::uint32_t denominator;
    bool operator==(const Rate&) const = default;
};

class Buffer;
using PropertyValue = std::variant<std::int64_t, Size, Rate, std::shared_ptr<Buffer>>;

class Surface;

// A buffer or a surface.
class Data {
  public:
    virtual ~Data() = default;
    virtual Result SetProperty(std::string_view name, const PropertyValue& value) = 0;
    virtual Buffer* AsBuffer() { return nullptr; }
    virtual Surface* AsSurface() { return nullptr; }
};

class Buffer : public Data {
  public:
    virtual std::span<std::uint8_t> Bytes() = 0;
    Buffer* AsBuffer() override { return this; }
};

struct Plane {
    std::uint8_t* pixels = nullptr;
    std::int32_t pitch = 0;  // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// An NV12 surface: plane 0 luma, plane 1 interleaved chroma.
class Surface : public Data {
  public:
    virtual Plane PlaneAt(std::size_t index) = 0;
    Surface* AsSurface() override { return this; }
};

class Component {
  public:
    virtual ~Component() = default;
    virtual Result SetProperty(std::string_view name, const PropertyValue& value) = 0;
    virtual Result Init(SurfaceFormat format, std::int32_t width, std::int32_t height) = 0;
    virtual Result SubmitInput(std::shared_ptr<Data> input) = 0;
    // Ok with an empty `output` when nothing is ready yet; Eof once drained.
    virtual Result QueryOutput(std::shared_ptr<Data>& output) = 0;
    virtual Result Drain() = 0;
    virtual Result Terminate() = 0;
};

// Opaque device object handed from the display interfaces to the runtime.
class DisplayDevice {
  public:
    virtual ~DisplayDevice() = default;
};

class Context {
  public:
    virtual ~Context() = default;
    virtual Result InitDX9(DisplayDevice* device) = 0;
    virtual Result AllocSurface(MemoryType memory, SurfaceFormat format, std::int32_t width,
                                std::int32_t height, std::shared_ptr<Surface>& surface) = 0;
    virtual Result AllocBuffer(MemoryType memory, std::size_t size,
                               std::shared_ptr<Buffer>& buffer) = 0;
    virtual Result Terminate() = 0;
};

struct Range {
    std::int32_t min;
    std::int32_t max;
};

// What an encoder accepts as input, with the runtime's own descriptions of its pixel formats
// and memory types.
struct InputCaps {
    Range width;
    Range height;
    std::int32_t verticalAlignment;
    bool interlaced;
    std::vector<std::string> formats;
    std::vector<std::string> memoryTypes;
};

class EncoderCaps {
  public:
    virtual ~EncoderCaps() = default;
    // Ok with an empty `caps` when the encoder describes no input.
    virtual Result GetInputCaps(std::shared_ptr<const InputCaps>& caps) = 0;
};

class CapabilityManager {
  public:
    virtual ~CapabilityManager() = default;
    virtual Result InitDX9(DisplayDevice* device) = 0;
    virtual Result InitDX11(DisplayDevice* device, std::uint32_t featureLevel) = 0;
    virtual Result GetEncoderCaps(std::string_view componentId,
                                  std::shared_ptr<EncoderCaps>& caps) = 0;
};

// Direct3D 11 feature level 11.0, as the capability manager is initialised with it.
inline constexpr std::uint32_t kFeatureLevel11 = 0xB000;

class Factory {
  public:
    virtual ~Factory() = default;
    virtual void SetAssertsEnabled(bool enabled) = 0;
    virtual Result CreateContext(std::shared_ptr<Context>& context) = 0;
    virtual Result CreateComponent(Context& context, std::string_view componentId,
                                   std::shared_ptr<Component>& component) = 0;
    virtual Result CreateCapabilityManager(std::unique_ptr<CapabilityManager>& manager) = 0;
};

inline constexpr char kEncoderComponent[] = "AMFVideoEncoderVCE_AVC";
inline constexpr char kDecoderComponent[] = "AMFVideoDecoderUVD_H264_AVC";
inline constexpr char kStartTimeProperty[] = "StartTimeProperty";

// The pause between two submissions that the component refused as busy, or two polls that
// found no output; and how long a drain may take before the rest is given up.
inline constexpr std::chrono::milliseconds kRetryPause{1};
inline constexpr std::chrono::milliseconds kDrainWait{2000};

// The value of "StartTimeProperty": the high-resolution clock in nanoseconds.
std::int64_t StartTimeNow();

}  // namespace gpu::amf
