// The one line by which the library reports a failed runtime call.
#pragma once

#include <string>

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// "Cuda error in file '<source>' in line <line> : <runtime's text>.\n"
std::string CudaErrorLine(const char* source, int line, CudaStatus status);

// Writes the line to the debugger output when `status` is a failure; true on success.
bool ReportCudaError(const char* source, int line, CudaStatus status);

}  // namespace cuda
