// The rules of every exported function of the GPU plug-ins: an undecorated C symbol, visible
// although the library hides everything else (tarnel_plugin_library), fixed-width arguments,
// pointer-sized user and context values, bool arguments as 32-bit integers, and no exception
// leaving the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "platform/DebugOutput.h"

#define TSL_EXPORT extern "C" __attribute__((visibility("default")))

namespace gpu {

// A caller's value handed back unchanged through callbacks: wide enough for a pointer.
using UserValue = std::uintptr_t;

// A bool argument counts by its low byte only, as a one-byte bool passed in a wider slot.
constexpr bool BoolArgument(std::int32_t value) {
    return (value & 0xFF) != 0;
}

// The debug line of an export that failed by an exception; it never throws itself.
inline void ReportExportException(const char* exportName, const char* what) noexcept {
    char line[256];
    std::snprintf(line, sizeof line, "%s: %s", exportName, what);
    try {
        platform::DebugOutput(std::string_view(line));
    } catch (...) {  // nothing more can be said
    }
}

// Runs the body of an export; an exception becomes `failure` and a debug line naming the
// export.
template <typename Result, typename Body>
Result GuardedExport(const char* exportName, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        ReportExportException(exportName, error.what());
    } catch (...) {
        ReportExportException(exportName, "unknown exception");
    }
    return failure;
}

}  // namespace gpu
