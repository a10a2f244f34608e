// A media platform for the tests: a scripted media runtime (contexts, components that hold
// their inputs for a while and answer busy when full, host buffers and NV12 surfaces that
// record their properties, a capability manager) and scripted display adapters.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gpu/amd/media/AmfRuntime.h"
#include "gpu/amd/media/MediaPlatform.h"

namespace gpu::fake {

struct RecordedProperty {
    std::string name;
    amf::PropertyValue value;
};

// Properties set on an object, in order; safe to read while other threads set more.
class PropertyLog {
  public:
    void Add(std::string_view name, const amf::PropertyValue& value);
    std::vector<RecordedProperty> All() const;
    std::optional<amf::PropertyValue> Last(std::string_view name) const;

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedProperty> properties_;
};

class FakeBuffer final : public amf::Buffer {
  public:
    explicit FakeBuffer(std::size_t size) : bytes_(size) {}
    std::span<std::uint8_t> Bytes() override { return bytes_; }
    amf::Result SetProperty(std::string_view name, const amf::PropertyValue& value) override;
    PropertyLog properties;

  private:
    std::vector<std::uint8_t> bytes_;
};

class FakeSurface final : public amf::Surface {
  public:
    FakeSurface(std::int32_t width, std::int32_t height, std::int32_t pitch);
    amf::Plane PlaneAt(std::size_t index) override;
    amf::Result SetProperty(std::string_view name, const amf::PropertyValue& value) override;
    PropertyLog properties;

  private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pitch_;
    std::vector<std::uint8_t> pixels_;
};

// The pitch the fake gives a surface of a width: rows rounded up to 256 bytes.
std::int32_t FakePitch(std::int32_t width);

// A digest of the NV12 picture in a surface (width bytes of each row, at its pitch): what the
// fake encoder writes as the coded bytes of a picture.
std::uint64_t PictureDigest(amf::Surface& surface);

struct ComponentScript {
    amf::Result initResult = amf::Result::Ok;
    // Answers to the first submissions, before the capacity rule applies.
    std::deque<amf::Result> submitResults;
    std::size_t capacity = 4;  // inputs held at most; one more is answered `fullResult`
    amf::Result fullResult = amf::Result::InputFull;
    // An input is finished only while more than this are held, or the component is full.
    std::size_t latency = 0;
    bool endAtOnce = false;        // the stream ends before any input
    bool outputsSurfaces = false;  // an encoder whose outputs carry no buffer
};

class FakeComponent final : public amf::Component {
  public:
    FakeComponent(std::string id, bool decoder, ComponentScript script);
    amf::Result SetProperty(std::string_view name, const amf::PropertyValue& value) override;
    amf::Result Init(amf::SurfaceFormat format, std::int32_t width, std::int32_t height) override;
    amf::Result SubmitInput(std::shared_ptr<amf::Data> input) override;
    amf::Result QueryOutput(std::shared_ptr<amf::Data>& output) override;
    amf::Result Drain() override;
    amf::Result Terminate() override;

    const std::string id;
    PropertyLog properties;

    struct Counts {
        int initCalls = 0;
        int accepted = 0;
        int refusedBusy = 0;
        int rejected = 0;
        int queries = 0;
        int outputs = 0;
        int endsReported = 0;
        bool drained = false;
        bool terminated = false;
        std::vector<std::int64_t> startTimes;  // of the accepted inputs
    };
    Counts Snapshot() const;

  private:
    std::shared_ptr<amf::Data> Finish(std::shared_ptr<amf::Data> input);

    const bool decoder_;
    ComponentScript script_;
    mutable std::mutex mutex_;
    Counts counts_;
    bool initialised_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::deque<std::shared_ptr<amf::Data>> held_;
};

struct FakeAdapter {
    std::uint32_t vendorId = 0x1002;
    AdapterLuid luid;
    std::string description;
    ModeProbe probe = ModeProbe::Found;
    // What the capability manager on this adapter says of the encoder; empty: no input caps.
    std::optional<amf::InputCaps> caps =
        amf::InputCaps{{64, 4096}, {64, 2160}, 2, false, {"NV12"}, {"DX9"}};
    bool encodes = true;  // the encoder component can be created on it
};

// What the fake runtime did and will do; shared by every factory the platform hands out.
struct FakeRuntimeState {
    bool contextFails = false;
    bool capabilityManagerFails = false;
    bool surfaceAllocationFails = false;
    std::set<std::string> missingComponents;
    ComponentScript encoderScript;
    ComponentScript decoderScript;

    std::mutex mutex;
    std::vector<std::shared_ptr<FakeComponent>> components;
    std::vector<std::uint32_t> dx11FeatureLevels;
    int contextsTerminated = 0;
    int surfacesAllocated = 0;
    bool assertsEnabled = true;

    std::shared_ptr<FakeComponent> LastComponent();
};

class FakeMediaPlatform final : public MediaPlatform {
  public:
    bool runtimeInstalled = true;
    bool direct3dAvailable = true;
    std::vector<FakeAdapter> direct3d9Adapters;
    std::vector<FakeAdapter> dxgiAdapters;
    OsVersion osVersion{6, 1};
    std::shared_ptr<FakeRuntimeState> runtime = std::make_shared<FakeRuntimeState>();

    std::unique_ptr<amf::Factory> LoadRuntime() override;
    std::unique_ptr<Direct3D9Ex> CreateDirect3D9Ex() override;
    std::unique_ptr<DxgiFactory> CreateDxgiFactory() override;
    std::unique_ptr<amf::DisplayDevice> CreateDirect3D9Device(std::int32_t adapter) override;
    std::unique_ptr<amf::DisplayDevice> CreateDirect3D11Device(std::int32_t adapter) override;
    OsVersion GetOsVersion() override { return osVersion; }
};

// The value of a recorded property as one type; empty when it holds another.
template <typename Value>
std::optional<Value> As(const amf::PropertyValue& value) {
    if (const Value* held = std::get_if<Value>(&value)) return *held;
    return std::nullopt;
}

}  // namespace gpu::fake
