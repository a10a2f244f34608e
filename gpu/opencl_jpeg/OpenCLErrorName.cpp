/*
 * Turns OpenCL status codes into text by table lookup and writes the debug line of a failed call.
 * The codes form two separate blocks, so each has its own table, and a code outside both gives
 * "Unknown". The returned texts are constants, which the caller must not free.
 */
#include "gpu/opencl_jpeg/OpenCLErrorName.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/DebugOutput.h"

namespace gpu {
namespace {

// Codes 0 to -12 and -30 to -62, each at its negated position in its block.
constexpr std::array<const char*, 13> kRuntimeErrors = {
    "Success!",
    "Device not found.",
    "Device not available",
    "Compiler not available",
    "Memory object allocation failure",
    "Out of resources",
    "Out of host memory",
    "Profiling information not available",
    "Memory copy overlap",
    "Image format mismatch",
    "Image format not supported",
    "Program build failure",
    "Map failure",
};
constexpr std::int32_t kFirstInvalidCode = 30;
constexpr std::array<const char*, 33> kInvalidErrors = {
    "Invalid value",
    "Invalid device type",
    "Invalid platform",
    "Invalid device",
    "Invalid context",
    "Invalid queue properties",
    "Invalid command queue",
    "Invalid host pointer",
    "Invalid memory object",
    "Invalid image format descriptor",
    "Invalid image size",
    "Invalid sampler",
    "Invalid binary",
    "Invalid build options",
    "Invalid program",
    "Invalid program executable",
    "Invalid kernel name",
    "Invalid kernel definition",
    "Invalid kernel",
    "Invalid argument index",
    "Invalid argument value",
    "Invalid argument size",
    "Invalid kernel arguments",
    "Invalid work dimension",
    "Invalid work group size",
    "Invalid work item size",
    "Invalid global offset",
    "Invalid event wait list",
    "Invalid event",
    "Invalid operation",
    "Invalid OpenGL object",
    "Invalid buffer size",
    "Invalid mip-map level",
};

}  // namespace

const char* OpenCLErrorName(std::int32_t code) {
    if (code > 0) return "Unknown";
    // Negating in 64 bits keeps the lowest 32-bit code from overflowing. Code -5 becomes position
    // 5, "Out of resources".
    const std::int64_t position = -static_cast<std::int64_t>(code);
    if (position < static_cast<std::int64_t>(kRuntimeErrors.size())) {
        return kRuntimeErrors[static_cast<std::size_t>(position)];
    }
    // Code -46 has position 46 and index 46 - 30 = 16, "Invalid kernel name". Code -20 gives -10,
    // lies between the blocks and falls through to "Unknown".
    const std::int64_t invalid = position - kFirstInvalidCode;
    if (invalid >= 0 && invalid < static_cast<std::int64_t>(kInvalidErrors.size())) {
        return kInvalidErrors[static_cast<std::size_t>(invalid)];
    }
    return "Unknown";
}

void ReportOpenCLFailure(const char* function, std::int32_t code) {
    char line[256];
    // A long function name is cut so that the line keeps to 255 characters and its terminator; the
    // code and text at the end are lost first.
    std::snprintf(line, sizeof line, "Function %s failed([%d]%s)", function, code,
                  OpenCLErrorName(code));
    platform::DebugOutput(std::string_view(line));
}

}  // namespace gpu
