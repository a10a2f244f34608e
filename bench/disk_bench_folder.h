// The start-up shared by the benchmarks that write files: their folder on a real disk, the
// settings store kept away from the user's, and the library's debug lines silenced.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/DebugOutput.h"

namespace bench_support {

// $TARNEL_TEST_TMP/<name> (a real disk in the build tree), else <name> in the current folder;
// created, and holding the settings store (TESSAL_REGISTRY) that the sequencers read.
inline std::filesystem::path PrepareDiskBenchFolder(const char* name) {
    const char* base = std::getenv("TARNEL_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : ".") / name;
    std::filesystem::create_directories(folder);
    setenv("TESSAL_REGISTRY", (folder / "registry").c_str(), 1);
    platform::SetDebugSink([](std::wstring_view) {});
    return folder;
}

}  // namespace bench_support
