/*
 * Simulates the media runtime, Direct3D and DXGI in memory, steered by the adapter lists, switches
 * and scripts that a test sets. The factory and the contexts and capability managers it creates
 * share one FakeRuntimeState, where calls are recorded and created components stay listed, so a
 * test can inspect them after the code under test has let go. A device is just a reference to an
 * entry of an adapter list, and encoding ability is read from that entry. Components queue
 * submitted inputs and turn them into outputs when queried.
 */
#include "FakeMediaPlatform.h"

#include <cstring>

namespace gpu::fake {
namespace {

struct FakeDevice final : amf::DisplayDevice {
    explicit FakeDevice(const FakeAdapter& adapter) : adapter(adapter) {}
    // Refers into the platform's adapter list, so that list must neither shrink, grow nor die
    // while a device or a context initialised on it is in use.
    const FakeAdapter& adapter;
};

// The cast gives null for a null device as well as for one of another type, so both make InitDX9
// fail in its callers.
const FakeAdapter* AdapterOf(amf::DisplayDevice* device) {
    const auto* fake = dynamic_cast<FakeDevice*>(device);
    return fake != nullptr ? &fake->adapter : nullptr;
}

std::unique_ptr<amf::DisplayDevice> DeviceOn(const std::vector<FakeAdapter>& adapters,
                                             std::int32_t adapter) {
    // The sign is tested before the conversion to an unsigned type; adapter -1, the answer for a
    // position beyond the encoder list, gives no device.
    if (adapter < 0 || static_cast<std::size_t>(adapter) >= adapters.size()) return nullptr;
    return std::make_unique<FakeDevice>(adapters[static_cast<std::size_t>(adapter)]);
}

class FakeContext final : public amf::Context {
  public:
    explicit FakeContext(std::shared_ptr<FakeRuntimeState> state) : state_(std::move(state)) {}
    amf::Result InitDX9(amf::DisplayDevice* device) override {
        adapter = AdapterOf(device);
        return adapter != nullptr ? amf::Result::Ok : amf::Result::Fail;
    }
    amf::Result AllocSurface(amf::MemoryType, amf::SurfaceFormat, std::int32_t width,
                             std::int32_t height, std::shared_ptr<amf::Surface>& surface) override {
        std::lock_guard hold(state_->mutex);
        // A refused allocation is not counted, so surfacesAllocated holds successes only.
        if (state_->surfaceAllocationFails) return amf::Result::Fail;
        ++state_->surfacesAllocated;
        surface = std::make_shared<FakeSurface>(width, height, FakePitch(width));
        return amf::Result::Ok;
    }
    amf::Result AllocBuffer(amf::MemoryType, std::size_t size,
                            std::shared_ptr<amf::Buffer>& buffer) override {
        buffer = std::make_shared<FakeBuffer>(size);
        return amf::Result::Ok;
    }
    amf::Result Terminate() override {
        std::lock_guard hold(state_->mutex);
        ++state_->contextsTerminated;
        return amf::Result::Ok;
    }
    const FakeAdapter* adapter = nullptr;

  private:
    std::shared_ptr<FakeRuntimeState> state_;
};

class FakeEncoderCaps final : public amf::EncoderCaps {
  public:
    explicit FakeEncoderCaps(std::optional<amf::InputCaps> caps) : caps_(std::move(caps)) {}
    amf::Result GetInputCaps(std::shared_ptr<const amf::InputCaps>& caps) override {
        // Without capabilities the result is still Ok and `caps` stays as it was, so a caller has
        // to test the pointer besides the result.
        if (caps_) caps = std::make_shared<const amf::InputCaps>(*caps_);
        return amf::Result::Ok;
    }

  private:
    std::optional<amf::InputCaps> caps_;
};

class FakeCapabilityManager final : public amf::CapabilityManager {
  public:
    explicit FakeCapabilityManager(std::shared_ptr<FakeRuntimeState> state)
        : state_(std::move(state)) {}
    amf::Result InitDX9(amf::DisplayDevice* device) override {
        adapter_ = AdapterOf(device);
        return adapter_ != nullptr ? amf::Result::Ok : amf::Result::Fail;
    }
    amf::Result InitDX11(amf::DisplayDevice* device, std::uint32_t featureLevel) override {
        {
            std::lock_guard hold(state_->mutex);
            // The level is recorded before the device is looked at, so attempts that fail are
            // listed too, in the order they were made.
            state_->dx11FeatureLevels.push_back(featureLevel);
        }
        // Both kinds of device are a FakeDevice here, so the Direct3D 9 lookup serves for Direct3D
        // 11 as well.
        return InitDX9(device);
    }
    amf::Result GetEncoderCaps(std::string_view componentId,
                               std::shared_ptr<amf::EncoderCaps>& caps) override {
        if (adapter_ == nullptr || componentId != amf::kEncoderComponent || !adapter_->encodes) {
            return amf::Result::Fail;
        }
        caps = std::make_shared<FakeEncoderCaps>(adapter_->caps);
        return amf::Result::Ok;
    }

  private:
    std::shared_ptr<FakeRuntimeState> state_;
    const FakeAdapter* adapter_ = nullptr;
};

class FakeFactory final : public amf::Factory {
  public:
    explicit FakeFactory(std::shared_ptr<FakeRuntimeState> state) : state_(std::move(state)) {}
    void SetAssertsEnabled(bool enabled) override {
        std::lock_guard hold(state_->mutex);
        state_->assertsEnabled = enabled;
    }
    amf::Result CreateContext(std::shared_ptr<amf::Context>& context) override {
        if (state_->contextFails) return amf::Result::Fail;
        context = std::make_shared<FakeContext>(state_);
        return amf::Result::Ok;
    }
    amf::Result CreateComponent(amf::Context& context, std::string_view id,
                                std::shared_ptr<amf::Component>& component) override {
        const auto* fakeContext = dynamic_cast<FakeContext*>(&context);
        const bool decoder = id == amf::kDecoderComponent;
        const bool known = decoder || id == amf::kEncoderComponent;
        if (!known || state_->missingComponents.contains(std::string(id))) {
            return amf::Result::Fail;
        }
        // Only a context that was initialised on an adapter can rule out the encoder. With no
        // adapter the encoder is created, which lets a session open without a device.
        if (!decoder && fakeContext->adapter != nullptr && !fakeContext->adapter->encodes) {
            return amf::Result::Fail;
        }
        // The component takes its own copy of the script, so a change to the runtime's script
        // affects only components created later.
        auto created = std::make_shared<FakeComponent>(
            std::string(id), decoder, decoder ? state_->decoderScript : state_->encoderScript);
        {
            std::lock_guard hold(state_->mutex);
            state_->components.push_back(created);
        }
        component = created;
        return amf::Result::Ok;
    }
    amf::Result CreateCapabilityManager(std::unique_ptr<amf::CapabilityManager>& manager) override {
        if (state_->capabilityManagerFails) return amf::Result::Fail;
        manager = std::make_unique<FakeCapabilityManager>(state_);
        return amf::Result::Ok;
    }

  private:
    std::shared_ptr<FakeRuntimeState> state_;
};

class FakeDirect3D9Ex final : public Direct3D9Ex {
  public:
    explicit FakeDirect3D9Ex(const std::vector<FakeAdapter>& adapters) : adapters_(adapters) {}
    ModeProbe ProbeFirstMode(std::uint32_t adapter) override {
        // A number past the list answers Failed rather than NotAvailable, which keeps the end of
        // the list distinct from an adapter that merely lacks the mode.
        return adapter < adapters_.size() ? adapters_[adapter].probe : ModeProbe::Failed;
    }
    std::optional<AdapterIdentifier> Identifier(std::uint32_t adapter) override {
        if (adapter >= adapters_.size()) return std::nullopt;
        return AdapterIdentifier{adapters_[adapter].vendorId, adapters_[adapter].description};
    }
    std::optional<AdapterLuid> Luid(std::uint32_t adapter) override {
        if (adapter >= adapters_.size()) return std::nullopt;
        return adapters_[adapter].luid;
    }

  private:
    const std::vector<FakeAdapter>& adapters_;
};

class FakeDxgiFactory final : public DxgiFactory {
  public:
    explicit FakeDxgiFactory(const std::vector<FakeAdapter>& adapters) : adapters_(adapters) {}
    std::optional<DxgiAdapterDescription> Adapter(std::uint32_t index) override {
        if (index >= adapters_.size()) return std::nullopt;
        const std::string& text = adapters_[index].description;
        // Widens byte by byte, which is right for ASCII descriptions only.
        return DxgiAdapterDescription{adapters_[index].vendorId,
                                      std::wstring(text.begin(), text.end())};
    }

  private:
    const std::vector<FakeAdapter>& adapters_;
};

constexpr std::uint64_t kDigestBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kDigestPrime = 0x100000001b3ULL;

// Reads `width` bytes of each row and skips the padding up to the pitch, so equal pictures give
// equal digests whatever their pitch. The multiplication after each byte makes the order of the
// bytes count.
void Digest(std::uint64_t& digest, const amf::Plane& plane) {
    for (std::int32_t row = 0; row < plane.height; ++row) {
        const std::uint8_t* bytes = plane.pixels + static_cast<std::ptrdiff_t>(row) * plane.pitch;
        for (std::int32_t column = 0; column < plane.width; ++column) {
            digest = (digest ^ bytes[column]) * kDigestPrime;
        }
    }
}

}  // namespace

void PropertyLog::Add(std::string_view name, const amf::PropertyValue& value) {
    std::lock_guard hold(mutex_);
    properties_.push_back({std::string(name), value});
}

std::vector<RecordedProperty> PropertyLog::All() const {
    std::lock_guard hold(mutex_);
    return properties_;
}

std::optional<amf::PropertyValue> PropertyLog::Last(std::string_view name) const {
    std::lock_guard hold(mutex_);
    // Searches from the newest entry, because a property set twice is logged twice and the later
    // value is the one in force.
    for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
        if (it->name == name) return it->value;
    }
    return std::nullopt;
}

amf::Result FakeBuffer::SetProperty(std::string_view name, const amf::PropertyValue& value) {
    properties.Add(name, value);
    return amf::Result::Ok;
}

FakeSurface::FakeSurface(std::int32_t width, std::int32_t height, std::int32_t pitch)
    : width_(width),
      height_(height),
      pitch_(pitch),
      pixels_(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height + height / 2)) {}

amf::Plane FakeSurface::PlaneAt(std::size_t index) {
    // Any index other than 0 gives the chroma plane, which starts `height` rows in. Its rows are
    // as many bytes wide as the luma rows, since NV12 interleaves the two chroma samples.
    if (index == 0) return {pixels_.data(), pitch_, width_, height_};
    return {pixels_.data() + static_cast<std::ptrdiff_t>(pitch_) * height_, pitch_, width_,
            height_ / 2};
}

amf::Result FakeSurface::SetProperty(std::string_view name, const amf::PropertyValue& value) {
    properties.Add(name, value);
    return amf::Result::Ok;
}

std::int32_t FakePitch(std::int32_t width) {
    // Rounds up to a multiple of 256: 1920 gives 2175 / 256 = 8, so 2048, while 256 stays 256. For
    // most widths the pitch thus differs from the width, and code that confuses the two shows up.
    return (width + 255) / 256 * 256;
}

std::uint64_t PictureDigest(amf::Surface& surface) {
    std::uint64_t digest = kDigestBasis;
    Digest(digest, surface.PlaneAt(0));
    Digest(digest, surface.PlaneAt(1));
    return digest;
}

FakeComponent::FakeComponent(std::string id, bool decoder, ComponentScript script)
    : id(std::move(id)), decoder_(decoder), script_(std::move(script)) {}

amf::Result FakeComponent::SetProperty(std::string_view name, const amf::PropertyValue& value) {
    properties.Add(name, value);
    return amf::Result::Ok;
}

amf::Result FakeComponent::Init(amf::SurfaceFormat, std::int32_t width, std::int32_t height) {
    std::lock_guard hold(mutex_);
    ++counts_.initCalls;
    // A scripted failure is counted but leaves the component uninitialised, so later submissions
    // are rejected.
    if (script_.initResult != amf::Result::Ok) return script_.initResult;
    initialised_ = true;
    width_ = width;
    height_ = height;
    return amf::Result::Ok;
}

// Scripted results are used up first, one for each call on an initialised component; after that
// the queue's capacity decides. A scripted Ok accepts the input even when the queue is full.
amf::Result FakeComponent::SubmitInput(std::shared_ptr<amf::Data> input) {
    std::lock_guard hold(mutex_);
    if (!initialised_) {
        ++counts_.rejected;
        return amf::Result::Fail;
    }
    if (!script_.submitResults.empty()) {
        const amf::Result scripted = script_.submitResults.front();
        script_.submitResults.pop_front();
        if (scripted != amf::Result::Ok) {
            const bool busy =
                scripted == amf::Result::InputFull || scripted == amf::Result::NoFreeSurfaces;
            if (busy) ++counts_.refusedBusy;
            return scripted;
        }
    } else if (held_.size() >= script_.capacity) {
        ++counts_.refusedBusy;
        return script_.fullResult;
    }
    ++counts_.accepted;
    const PropertyLog* log = nullptr;
    if (auto* surface = dynamic_cast<FakeSurface*>(input.get())) log = &surface->properties;
    if (auto* buffer = dynamic_cast<FakeBuffer*>(input.get())) log = &buffer->properties;
    const auto start = log != nullptr ? log->Last(amf::kStartTimeProperty) : std::nullopt;
    // Keeps one entry for each accepted input, with -1 when it has no start time or one that is
    // not a 64-bit integer.
    counts_.startTimes.push_back(start ? As<std::int64_t>(*start).value_or(-1) : -1);
    // Holding the input keeps its lease alive, so the pool's slot stays busy until the output is
    // made or the component is terminated.
    held_.push_back(std::move(input));
    return amf::Result::Ok;
}

std::shared_ptr<amf::Data> FakeComponent::Finish(std::shared_ptr<amf::Data> input) {
    // Numbers the outputs from 0 and wraps after 255.
    const auto sequence = static_cast<std::uint8_t>(counts_.outputs++);
    if (decoder_) {
        auto picture = std::make_shared<FakeSurface>(width_, height_, FakePitch(width_));
        const amf::Plane y = picture->PlaneAt(0);
        const amf::Plane uv = picture->PlaneAt(1);
        // Each decoded picture is flat and tells its place in the sequence: the third has 2 in
        // every luma byte and 253 in every chroma byte, padding included.
        std::memset(y.pixels, sequence, static_cast<std::size_t>(y.pitch) * y.height);
        std::memset(uv.pixels, 255 - sequence, static_cast<std::size_t>(uv.pitch) * uv.height);
        return picture;
    }
    if (script_.outputsSurfaces) return std::make_shared<FakeSurface>(16, 16, 256);
    // The digest is taken when the output is made, not at submission, so a picture overwritten
    // while the encoder still holds it gives a different digest.
    const std::uint64_t digest = PictureDigest(*input->AsSurface());
    auto coded = std::make_shared<FakeBuffer>(sizeof digest);
    std::memcpy(coded->Bytes().data(), &digest, sizeof digest);
    return coded;
}

amf::Result FakeComponent::QueryOutput(std::shared_ptr<amf::Data>& output) {
    // Declared before the lock, so it is destroyed after the unlock. Dropping the last reference
    // can run a lease's deleter, which takes the pool's mutex and wakes its waiters.
    std::shared_ptr<amf::Data> finished;  // let go of outside the lock
    std::lock_guard hold(mutex_);
    ++counts_.queries;
    const bool draining = counts_.drained;
    // After Drain, the end is reported only once the queue is empty, so the inputs still held come
    // out first.
    if (script_.endAtOnce || (draining && held_.empty())) {
        ++counts_.endsReported;
        return amf::Result::Eof;
    }
    const bool full = held_.size() >= script_.capacity;
    // With latency 2 the first output appears once three inputs are held. A full queue gives one
    // up regardless, since a latency at or above the capacity would otherwise block for good, and
    // draining releases one for each query. In other cases the result is Ok with `output`
    // untouched.
    if (held_.size() > script_.latency || full || (draining && !held_.empty())) {
        finished = std::move(held_.front());
        held_.pop_front();
        output = Finish(finished);
    }
    return amf::Result::Ok;
}

amf::Result FakeComponent::Drain() {
    std::lock_guard hold(mutex_);
    counts_.drained = true;
    return amf::Result::Ok;
}

amf::Result FakeComponent::Terminate() {
    std::lock_guard hold(mutex_);
    // Inputs not yet turned into outputs are dropped, which lets go of their leases.
    held_.clear();
    counts_.terminated = true;
    return amf::Result::Ok;
}

// Returns a copy taken under the lock, so a test can read consistent counts while another thread
// works the component.
FakeComponent::Counts FakeComponent::Snapshot() const {
    std::lock_guard hold(mutex_);
    return counts_;
}

std::shared_ptr<FakeComponent> FakeRuntimeState::LastComponent() {
    std::lock_guard hold(mutex);
    return components.empty() ? nullptr : components.back();
}

std::unique_ptr<amf::Factory> FakeMediaPlatform::LoadRuntime() {
    if (!runtimeInstalled) return nullptr;
    // Factories from repeated loads share the same state, so the records of several sessions add
    // up in one place.
    return std::make_unique<FakeFactory>(runtime);
}

std::unique_ptr<Direct3D9Ex> FakeMediaPlatform::CreateDirect3D9Ex() {
    if (!direct3dAvailable) return nullptr;
    return std::make_unique<FakeDirect3D9Ex>(direct3d9Adapters);
}

std::unique_ptr<DxgiFactory> FakeMediaPlatform::CreateDxgiFactory() {
    if (!direct3dAvailable) return nullptr;
    return std::make_unique<FakeDxgiFactory>(dxgiAdapters);
}

std::unique_ptr<amf::DisplayDevice> FakeMediaPlatform::CreateDirect3D9Device(std::int32_t adapter) {
    return DeviceOn(direct3d9Adapters, adapter);
}

std::unique_ptr<amf::DisplayDevice> FakeMediaPlatform::CreateDirect3D11Device(
    std::int32_t adapter) {
    return DeviceOn(dxgiAdapters, adapter);
}

}  // namespace gpu::fake
