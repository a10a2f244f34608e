// Everything the AMD media code asks of the machine: the media runtime, Direct3D 9Ex adapter
// enumeration, DXGI adapters, Direct3D devices on an adapter and the operating-system version.
// The production implementation is the one of this system (Linux: no runtime, no adapters);
// tests install a fake in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gpu/amd/media/AmfRuntime.h"

namespace gpu {

struct AdapterLuid {
    std::uint32_t low = 0;
    std::int32_t high = 0;
    bool operator==(const AdapterLuid&) const = default;
};

// The answer to asking for the first X8R8G8B8 display mode of an adapter.
enum class ModeProbe { Found, NotAvailable, Failed };

struct AdapterIdentifier {
    std::uint32_t vendorId = 0;
    std::string description;
};

// A Direct3D 9Ex object, enumerating adapters by number.
class Direct3D9Ex {
  public:
    virtual ~Direct3D9Ex() = default;
    virtual ModeProbe ProbeFirstMode(std::uint32_t adapter) = 0;
    virtual std::optional<AdapterIdentifier> Identifier(std::uint32_t adapter) = 0;
    virtual std::optional<AdapterLuid> Luid(std::uint32_t adapter) = 0;
};

struct DxgiAdapterDescription {
    std::uint32_t vendorId = 0;
    std::wstring description;
};

class DxgiFactory {
  public:
    virtual ~DxgiFactory() = default;
    // Empty past the last adapter.
    virtual std::optional<DxgiAdapterDescription> Adapter(std::uint32_t index) = 0;
};

struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

class MediaPlatform {
  public:
    virtual ~MediaPlatform() = default;
    // Null when no media runtime is installed.
    virtual std::unique_ptr<amf::Factory> LoadRuntime() = 0;
    virtual std::unique_ptr<Direct3D9Ex> CreateDirect3D9Ex() = 0;
    virtual std::unique_ptr<DxgiFactory> CreateDxgiFactory() = 0;
    // A Direct3D 9Ex device on the adapter, or a plain Direct3D 9 device when that fails.
    virtual std::unique_ptr<amf::DisplayDevice> CreateDirect3D9Device(std::int32_t adapter) = 0;
    virtual std::unique_ptr<amf::DisplayDevice> CreateDirect3D11Device(std::int32_t adapter) = 0;
    virtual OsVersion GetOsVersion() = 0;
};

// The platform in use: the production one unless a test installed another.
MediaPlatform& CurrentMediaPlatform();

// Installs `platform` in place of the production one while it lives (tests).
class ScopedMediaPlatform {
  public:
    explicit ScopedMediaPlatform(MediaPlatform& platform);
    ~ScopedMediaPlatform();
    ScopedMediaPlatform(const ScopedMediaPlatform&) = delete;
    ScopedMediaPlatform& operator=(const ScopedMediaPlatform&) = delete;

  private:
    MediaPlatform* previous_;
};

}  // namespace gpu
