/*
 * Formats a failed runtime status as one line of text and sends it to the debugger output,
 * returning a bool that lets callers wrap a runtime call and branch on success.
 */
#include "gpu/cuda/CudaError.h"

#include "platform/DebugOutput.h"

namespace cuda {

std::string CudaErrorLine(const char* source, int line, CudaStatus status) {
    return std::string("Cuda error in file '") + source + "' in line " + std::to_string(line) +
           " : " + Runtime().ErrorText(status) + ".\n";
}

bool ReportCudaError(const char* source, int line, CudaStatus status) {
    if (status == kCudaSuccess) return true;
    platform::DebugOutput(std::string_view(CudaErrorLine(source, line, status)));
    return false;
}

}  // namespace cuda
