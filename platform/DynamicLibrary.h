// Shared libraries loaded by name at run time (camera vendors' decoders). A name such as
// "pfDoubleRate.DLL" means the file libpfDoubleRate.so, searched in the program's own folder and
// then in the system's library paths; never in the current directory. Every outcome is
// remembered for the process: a library loads once and stays loaded, and a library that could
// not be found is not searched for again.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
  public:
    // The loaded library, or null when it can't be found or loaded. Safe from any thread.
    static const DynamicLibrary* Load(std::string_view name);

    // The address of an exported symbol, or null.
    void* Symbol(const char* symbol) const;

    // The file name searched for `name`: "lib" + the name without its extension + ".so".
    static std::string FileName(std::string_view name);

    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  private:
    void* handle_;
};

// Test hook: searches `folder` (an absolute path) before the others and forgets every library
// that could not be found, so that the next Load looks again.
void AddLibrarySearchFolder(const std::filesystem::path& folder);

}  // namespace platform
