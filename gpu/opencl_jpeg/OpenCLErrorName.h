// The text of an OpenCL error code, for the messages of failed device calls.
#pragma once

#include <cstdint>

namespace gpu {

// "Unknown" for every code that is not an OpenCL 1.2 error code.
const char* OpenCLErrorName(std::int32_t code);

// The debug line "Function <function> failed([<code>]<text>)".
void ReportOpenCLFailure(const char* function, std::int32_t code);

}  // namespace gpu
