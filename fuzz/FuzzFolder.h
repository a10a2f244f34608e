// The start-up that every fuzz target shares: the library's debug lines silenced, and a working
// folder of its own, memory-backed where the system has one (/dev/shm) so that no input waits
// for a disk. The folder holds the settings store (TESSAL_REGISTRY) that sequencers read. It
// goes when the process ends; one left behind by a process that was killed is removed by the
// next run of the same target.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/DebugOutput.h"
#include "platform/File.h"

namespace fuzz_support {

inline std::filesystem::path& WorkFolder() {
    static std::filesystem::path folder;
    return folder;
}

// Makes the folder of `target` for this process; aborts when it cannot be had.
inline std::string PrepareFuzzFolder(const std::string& target) {
    platform::SetDebugSink([](std::wstring_view) {});
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
    const std::string prefix = "tarnel-fuzz-" + target + "-";
    for (std::filesystem::directory_iterator entry(base, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long owner = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
    }
    WorkFolder() = base / (prefix + std::to_string(::getpid()));
    if (!std::filesystem::create_directories(WorkFolder(), error)) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(WorkFolder(), ignored);
    });
    setenv("TESSAL_REGISTRY", (WorkFolder() / "registry").c_str(), 1);
    return WorkFolder().string();
}

// Writes the input as the whole file at `path` and returns the file open for reading and
// writing; aborts when it cannot.
inline platform::File WriteInputFile(const std::wstring& path, const std::uint8_t* data,
                                     std::size_t size) {
    platform::File file;
    if (!file.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways) ||
        !file.WriteExactAt(data, size, 0)) {
        std::abort();
    }
    return file;
}

}  // namespace fuzz_support
