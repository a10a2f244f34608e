// Read-only data built into a module, found by number (the kernel source text of the GPU
// libraries). A module's table is generated at build time from files by the CMake function
// tarnel_embed_resources, which copies each file's bytes exactly (no terminating zero).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct Resource {
    std::int32_t id;
    std::span<const std::uint8_t> bytes;
};

// The error code of a lookup that finds nothing.
inline constexpr std::int32_t kResourceNotFound = 1814;

std::optional<std::span<const std::uint8_t>> FindResource(std::span<const Resource> table,
                                                          std::int32_t id);

// The resource, or the end of the process for a module without it: the debug line
// "FindResource failed with error 1814: ..." and exit(1814), of which the system keeps the low
// 8 bits as the status.
std::span<const std::uint8_t> LoadResourceOrExit(std::span<const Resource> table, std::int32_t id);

}  // namespace platform
