// The process-wide list of CUDA devices: enumerated once (positions are the device indices of
// every call), each device initialised at most once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cuda {

std::int32_t DeviceCount();
// "%s(#%d)" of the name and index into `name` (nameBytes long, always terminated), and the
// compute capability; false, with nothing written, for an index outside the list.
bool DeviceInfo(std::int32_t index, char* name, std::size_t nameBytes, std::int32_t& major,
                std::int32_t& minor);
// Selects the device once; false for an index outside the list, a capability major below 1 or
// of 999 and above, or a failed selection.
bool InitialiseDevice(std::int32_t index);
// The index is in the list and the capability major is above 1.
bool DeviceCapable(std::int32_t index);
bool MultiProcessorCount(std::int32_t index, std::int32_t& count);
bool ValidDeviceIndex(std::int32_t index);

// Forgets the enumeration so that the next call enumerates again (a new runtime in a test).
void ResetDeviceList();

}  // namespace cuda
