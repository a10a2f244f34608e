/*
 * Finds the AMD adapters that can encode H.264 and tells which adapter stands at a given position
 * in that list. BuildAtiEncoderDeviceList loads the runtime, chooses Direct3D 9 or DXGI by the
 * system version, and passes the AMD adapters it finds to AddWhenCapable, which asks a capability
 * manager for the encoder's limits. AtiEncoderAdapterAt builds the shared list on its first call,
 * under listLock, and reuses it afterwards. AtiH264EncoderSupported does not use the list; it
 * tries to open an encoder session on the adapter instead.
 */
#include "gpu/amd/media/AtiEncoderDevices.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "gpu/amd/media/AmdAdapters.h"
#include "gpu/amd/media/ComponentSession.h"
#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace gpu {
namespace {

void PrintList(const char* title, const std::vector<std::string>& entries) {
    std::printf("\t\t\tTotal of %zu %s supported:\n", entries.size(), title);
    for (const std::string& entry : entries)
        std::printf("\t\t\t\t%s\n", entry.c_str());
}

void PrintInputCaps(const amf::InputCaps& caps) {
    std::printf("\t\t\tWidth: [%d-%d]\n", caps.width.min, caps.width.max);
    std::printf("\t\t\tHeight: [%d-%d]\n", caps.height.min, caps.height.max);
    std::printf("\t\t\tVertical alignment: %d lines.\n", caps.verticalAlignment);
    std::printf("\t\t\tInterlaced support: %s\n", caps.interlaced ? "yes" : "no");
    PrintList("pixel format(s)", caps.formats);
    PrintList("memory type(s)", caps.memoryTypes);
    // Flushed so that the report shows up at once even when stdout is buffered, as it is when
    // redirected to a file.
    std::fflush(stdout);
}

// Appends the adapter when the capability manager, initialised on its device, describes the
// encoder.
template <typename InitManager>
void AddWhenCapable(amf::Factory& factory, std::string name, std::int32_t adapter,
                    InitManager&& initManager, std::vector<ATIEncoderDeviceInfo>& devices) {
    // Each adapter gets a manager of its own, because the manager is initialised on one particular
    // device. Any failure from here on leaves the list unchanged and just skips the adapter.
    std::unique_ptr<amf::CapabilityManager> manager;
    if (factory.CreateCapabilityManager(manager) != amf::Result::Ok || !manager) return;
    if (!initManager(*manager)) return;
    ATIEncoderDeviceInfo info{std::move(name), adapter, 0, 0};
    if (QueryAtiEncoderCaps(*manager, &info.maxWidth, &info.maxHeight)) {
        devices.push_back(std::move(info));
    }
}

void AddDirect3D9Adapters(MediaPlatform& platform, amf::Factory& factory,
                          std::vector<ATIEncoderDeviceInfo>& devices) {
    const auto direct3d = platform.CreateDirect3D9Ex();
    if (!direct3d) return;
    // The loop keeps the returned list alive and nobody else uses it, so the descriptions can be
    // moved out.
    for (AmdAdapter& adapter : CollectAmdAdapters(*direct3d)) {
        const auto number = static_cast<std::int32_t>(adapter.index);
        // The manager exists only inside AddWhenCapable, so it is gone before this device is
        // released at the end of the iteration.
        const auto device = platform.CreateDirect3D9Device(number);
        AddWhenCapable(
            factory, std::move(adapter.description), number,
            [&](amf::CapabilityManager& m) { return m.InitDX9(device.get()) == amf::Result::Ok; },
            devices);
    }
}

void AddDxgiAdapters(MediaPlatform& platform, amf::Factory& factory,
                     std::vector<ATIEncoderDeviceInfo>& devices) {
    const auto dxgi = platform.CreateDxgiFactory();
    if (!dxgi) return;
    for (std::uint32_t i = 0; i < kAdapterWalkLimit; ++i) {
        const auto adapter = dxgi->Adapter(i);
        if (!adapter) break;
        // No duplicate test is made here, unlike in CollectAmdAdapters: Direct3D 9 numbers one
        // adapter per display output, while DXGI lists the adapters themselves.
        if (adapter->vendorId != kAmdVendorId) continue;
        const auto number = static_cast<std::int32_t>(i);
        const auto device = platform.CreateDirect3D11Device(number);
        // AddWhenCapable returns nothing, so a change in the list's size is what shows that the
        // adapter was accepted and should be logged.
        const std::size_t before = devices.size();
        AddWhenCapable(
            factory, platform::WideToUtf8(adapter->description), number,
            [&](amf::CapabilityManager& m) {
                return m.InitDX11(device.get(), amf::kFeatureLevel11) == amf::Result::Ok;
            },
            devices);
        if (devices.size() == before) continue;
        char line[128];
        std::snprintf(line, sizeof line,
                      "ATI encoder : device name %d max support resolution [MaxWith,MaxHeight]",
                      number);
        platform::DebugOutput(std::string_view(line));
    }
}

// Guards the list and the flag below, which AtiEncoderAdapterAt reads and fills.
std::mutex listLock;
std::vector<ATIEncoderDeviceInfo> atiEncoderDevices;
// A flag of its own is needed because an empty list is a valid result: without it, a machine with
// no capable adapter would be enumerated again on each call.
bool atiDevicesEnumerated = false;

}  // namespace

// Version 5.1 gives None, 6.1 gives Direct3D9 and 6.2 gives Dxgi; above major 5 only the minor
// number is compared.
AdapterPath SelectAdapterPath(OsVersion version) {
    if (version.major <= 5) return AdapterPath::None;
    return version.minor < 2 ? AdapterPath::Direct3D9 : AdapterPath::Dxgi;
}

// The two limits are written only on the way to returning true, so after a failure the caller's
// values are unchanged.
bool QueryAtiEncoderCaps(amf::CapabilityManager& manager, std::int32_t* maxWidth,
                         std::int32_t* maxHeight) {
    std::shared_ptr<amf::EncoderCaps> encoderCaps;
    if (manager.GetEncoderCaps(amf::kEncoderComponent, encoderCaps) != amf::Result::Ok ||
        !encoderCaps) {
        return false;
    }
    std::shared_ptr<const amf::InputCaps> input;
    if (encoderCaps->GetInputCaps(input) != amf::Result::Ok) return false;
    if (!input) {
        std::printf("ERROR: ioCaps == NULL\n");
        std::fflush(stdout);
        return false;  // nothing to take the limits from
    }
    PrintInputCaps(*input);
    *maxWidth = input->width.max;
    *maxHeight = input->height.max;
    return true;
}

// Every path returns true: a missing runtime just adds no entries. Entries are appended, and what
// `devices` already holds is kept.
bool BuildAtiEncoderDeviceList(MediaPlatform& platform,
                               std::vector<ATIEncoderDeviceInfo>& devices) {
    const auto factory = platform.LoadRuntime();
    if (!factory) return true;
    factory->SetAssertsEnabled(false);
    // This manager only tests that one can be created at all, before any adapter is walked; it is
    // not used for the queries.
    std::unique_ptr<amf::CapabilityManager> probe;
    if (factory->CreateCapabilityManager(probe) != amf::Result::Ok || !probe) return true;
    switch (SelectAdapterPath(platform.GetOsVersion())) {
        case AdapterPath::Direct3D9:
            AddDirect3D9Adapters(platform, *factory, devices);
            break;
        case AdapterPath::Dxgi:
            AddDxgiAdapters(platform, *factory, devices);
            break;
        case AdapterPath::None:
            break;
    }
    return true;
}

// With entries for adapters 0 and 2, position 1 gives 2, and position 2 or any negative position
// gives -1.
std::int32_t AdapterAtPosition(const std::vector<ATIEncoderDeviceInfo>& devices,
                               std::int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= devices.size()) return -1;
    return devices[static_cast<std::size_t>(position)].adapterIndex;
}

std::int32_t AtiEncoderAdapterAt(std::int32_t position) {
    std::lock_guard hold(listLock);  // decoders may be created on several threads at once
    if (!atiDevicesEnumerated) {
        // The enumeration runs with the lock held, so other callers wait for the complete list
        // instead of seeing part of it. Adapters added later are not noticed.
        BuildAtiEncoderDeviceList(CurrentMediaPlatform(), atiEncoderDevices);
        atiDevicesEnumerated = true;
    }
    return AdapterAtPosition(atiEncoderDevices, position);
}

// An opened session is not enough: onDevice must be set too, and it is read only after Open
// succeeds. The session is closed in either case.
bool AtiH264EncoderSupported(MediaPlatform& platform, std::int32_t adapter) {
    ComponentSession session;
    const bool supported =
        session.Open(platform, adapter, amf::kEncoderComponent) && session.onDevice;
    session.Close();
    return supported;
}

}  // namespace gpu
