/*
 * Finds embedded data by scanning the caller's table in order; the exiting form relies on the
 * optional-returning one.
 */
#include "platform/Resource.h"

#include <cstdio>
#include <cstdlib>

#include "platform/DebugOutput.h"

namespace platform {

std::optional<std::span<const std::uint8_t>> FindResource(std::span<const Resource> table,
                                                          std::int32_t id) {
    for (const Resource& resource : table) {
        // The first entry with a matching id wins, and one with empty bytes still counts as found.
        if (resource.id == id) return resource.bytes;
    }
    return std::nullopt;
}

std::span<const std::uint8_t> LoadResourceOrExit(std::span<const Resource> table, std::int32_t id) {
    if (std::optional<std::span<const std::uint8_t>> found = FindResource(table, id)) {
        return *found;
    }
    char line[128];
    std::snprintf(line, sizeof line, "%s failed with error %d: %s", "FindResource",
                  kResourceNotFound, "The resource is not in the module.");
    DebugOutput(std::string_view(line));
    // 1814 is 7 * 256 + 22, so a parent process sees status 22.
    std::exit(kResourceNotFound);
}

}  // namespace platform
