// The library-wide list of AMD adapters that can encode H.264, with the largest picture each
// accepts, and the support test of one adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/amd/media/AmfRuntime.h"
#include "gpu/amd/media/MediaPlatform.h"

namespace gpu {

struct ATIEncoderDeviceInfo {
    std::string name;
    std::int32_t adapterIndex;
    std::int32_t maxWidth;
    std::int32_t maxHeight;
};

// How the adapters are found on an operating-system version.
enum class AdapterPath { None, Direct3D9, Dxgi };
AdapterPath SelectAdapterPath(OsVersion version);

// Writes the encoder's input capabilities to the console and gives the upper ends of its width
// and height ranges; false when the capabilities cannot be read.
bool QueryAtiEncoderCaps(amf::CapabilityManager& manager, std::int32_t* maxWidth,
                         std::int32_t* maxHeight);

// Appends the encoding AMD adapters to `devices`; adapters that fail are left out.
bool BuildAtiEncoderDeviceList(MediaPlatform& platform, std::vector<ATIEncoderDeviceInfo>& devices);

// The adapter number of a list position; -1 beyond the list.
std::int32_t AdapterAtPosition(const std::vector<ATIEncoderDeviceInfo>& devices,
                               std::int32_t position);

// The same on the library-wide list, built from the current platform on the first call.
std::int32_t AtiEncoderAdapterAt(std::int32_t position);

// True when the H.264 encoder component can be created on a Direct3D 9 device of the adapter.
bool AtiH264EncoderSupported(MediaPlatform& platform, std::int32_t adapter);

}  // namespace gpu
