/*
 * Finds shared libraries by a plain name, opens them and remembers the outcome for the process.
 * Load looks in a cache guarded by a mutex and, on a miss, turns the name into a file name and
 * tries the added folders, the program's folder and finally the loader's own search. Adding a
 * folder takes the same lock and drops the remembered failures, so it affects later calls to Load
 * but not libraries already open.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

namespace {

struct LibraryCache {
    std::mutex mutex;
    std::vector<std::filesystem::path> testFolders;
    // The transparent comparison lets Load look up a string_view without building a string.
    std::map<std::string, std::unique_ptr<DynamicLibrary>, std::less<>> loaded;  // null: not found
};

LibraryCache& Cache() {
    static LibraryCache cache;
    return cache;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

// The dynamic loader's own search takes LD_LIBRARY_PATH, where an empty or relative entry
// means a folder relative to the current directory; such a path disables that search.
bool LoaderSearchIsSafe() {
    const char* value = std::getenv("LD_LIBRARY_PATH");
    if (value == nullptr) return true;
    const std::string_view paths(value);
    std::size_t start = 0;
    // The bound is inclusive so that an empty entry after a trailing colon is seen: "/a:" has
    // length 3, and the second round starts at 3 with an empty entry.
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(':', start), paths.size());
        const std::string_view entry = paths.substr(start, end - start);
        if (entry.empty() || entry.front() != '/') return false;
        start = end + 1;
    }
    return true;
}

void* Open(const std::string& fileName, const std::vector<std::filesystem::path>& testFolders) {
    std::vector<std::filesystem::path> folders = testFolders;
    // An empty folder must stay out of the list: joined with the file name it would leave a bare
    // name, which dlopen hands to the loader's search before LoaderSearchIsSafe has been asked.
    if (auto own = ProgramFolder(); !own.empty()) folders.push_back(own);
    for (const auto& folder : folders) {
        if (void* handle = dlopen((folder / fileName).c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return handle;
        }
    }
    return LoaderSearchIsSafe() ? dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

}  // namespace

std::string DynamicLibrary::FileName(std::string_view name) {
    // Only the last extension goes: "a.b.dll" gives "liba.b.so". Without a dot, rfind returns npos
    // and substr keeps the whole name.
    const std::size_t dot = name.rfind('.');
    return "lib" + std::string(name.substr(0, dot)) + ".so";
}

const DynamicLibrary* DynamicLibrary::Load(std::string_view name) {
    // A slash could lead out of the searched folders, so such names are refused and not cached.
    if (name.empty() || name.find('/') != std::string_view::npos) return nullptr;
    LibraryCache& cache = Cache();
    // Held while the library opens, so threads asking for the same name at once share one attempt.
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.loaded.find(name); found != cache.loaded.end()) {
        return found->second.get();
    }
    void* handle = Open(FileName(name), cache.testFolders);
    // Creates a null entry first; if the open failed it stays null and records the failure.
    auto& entry = cache.loaded[std::string(name)];
    if (handle != nullptr) entry = std::make_unique<DynamicLibrary>(handle);
    return entry.get();
}

void* DynamicLibrary::Symbol(const char* symbol) const {
    return dlsym(handle_, symbol);
}

void AddLibrarySearchFolder(const std::filesystem::path& folder) {
    LibraryCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.testFolders.push_back(folder);
    // Only null entries go, so pointers that Load has handed out remain valid.
    std::erase_if(cache.loaded, [](const auto& entry) { return entry.second == nullptr; });
}

}  // namespace platform
