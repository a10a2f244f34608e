// Each call runs as one transaction on the store file: it takes a lock on "<store>.lock"
// (shared to read, exclusive to change), reads and parses the whole store, and a change writes
// the new text to a temporary file in the same folder, flushes it and renames it over the
// store. The lock lives in its own file because the rename replaces the store's inode: a lock
// on the store itself would let a waiting writer go on with the contents it opened before.
// Readers never see a half-written store; the format is described in detail/RegistryStore.cpp.
#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/detail/RegistryStore.h"

namespace platform {
namespace {

using detail::RegistryKey;
using detail::RegistryStore;
using detail::RegistryType;
using detail::RegistryValue;

// A store larger than this is not a registry we wrote; it reads as empty.
constexpr off_t kMaxStoreBytes = 64 << 20;

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    passwd entry;
    passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr) {
        return result->pw_dir;
    }
    return {};
}

std::string DefaultStoreFile() {
    if (const char* file = std::getenv("TESSAL_REGISTRY"); file != nullptr && *file != '\0') {
        return file;
    }
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/tessal/registry";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config/tessal/registry";
}

std::string FolderOf(const std::string& file) {
    const std::size_t cut = file.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : file.substr(0, cut);
}

// mkdir -p for the store's folder.
bool CreateFolders(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !CreateFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

bool LockFile(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool ReadAll(int fd, std::string& text) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return false;
    if (info.st_size > kMaxStoreBytes) return true;
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return true;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A missing store is an empty one. `text` receives the file's bytes.
bool LoadStore(const std::string& file, RegistryStore& store, std::string& text) {
    text.clear();
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) return false;
        store = RegistryStore();
        return true;
    }
    if (!ReadAll(fd.get(), text)) return false;
    store = RegistryStore::Parse(text);
    return true;
}

bool SaveStore(const std::string& file, std::string_view text) {
    std::string temporary = file + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return false;
    if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0 ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

// Reads the store under a shared lock. A store whose folder or lock cannot be made (a
// read-only place) is still read: the rename keeps every version of it whole.
template <typename Query>
auto Read(const std::string& file, Query query) {
    RegistryStore store;
    if (file.empty()) return query(std::as_const(store));
    FileDescriptor lock(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.valid()) LockFile(lock.get(), LOCK_SH);
    std::string text;
    if (!LoadStore(file, store, text)) store = RegistryStore();
    return query(std::as_const(store));
}

// Reads, changes and writes back the store under an exclusive lock. `change` returns false,
// with errno set, to fail the call without writing. A change that leaves the store as it was
// (a key that exists already, a value set to what it holds) writes nothing.
template <typename Change>
bool Modify(const std::string& file, Change change) {
    if (file.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!CreateFolders(FolderOf(file))) return false;
    FileDescriptor lock(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || !LockFile(lock.get(), LOCK_EX)) return false;
    RegistryStore store;
    std::string before;
    if (!LoadStore(file, store, before)) return false;
    if (!change(store)) return false;
    const std::string after = store.Serialize();
    if (after == before) return true;
    return SaveStore(file, after);
}

// The field `member` of the value, when it exists with the type asked for.
template <typename T>
std::optional<T> GetValue(const std::string& file, std::wstring_view key, std::wstring_view name,
                          RegistryType type, T RegistryValue::*member) {
    return Read(file, [&](const RegistryStore& store) -> std::optional<T> {
        const RegistryKey* found = store.FindKey(RegistryStore::NormalizePath(key));
        const RegistryValue* value = found ? RegistryStore::FindValue(*found, name) : nullptr;
        if (value == nullptr || value->type != type) return std::nullopt;
        return value->*member;
    });
}

template <typename Assign>
bool SetValue(const std::string& file, std::wstring_view key, std::wstring_view name,
              Assign assign) {
    return Modify(file, [&](RegistryStore& store) {
        assign(
            RegistryStore::EnsureValue(store.EnsureKey(RegistryStore::NormalizePath(key)), name));
        return true;
    });
}

}  // namespace

Registry Registry::CurrentUser() {
    return Registry(DefaultStoreFile());
}

bool Registry::KeyExists(std::wstring_view key) const {
    return Read(file_, [&](const RegistryStore& store) {
        const std::wstring path = RegistryStore::NormalizePath(key);
        return path.empty() || store.FindKey(path) != nullptr;
    });
}

bool Registry::CreateKey(std::wstring_view key) {
    const std::wstring path = RegistryStore::NormalizePath(key);
    return Modify(file_, [&](RegistryStore& store) {
        if (store.FindKey(path) != nullptr) return true;
        store.EnsureKey(path);
        return true;
    });
}

bool Registry::DeleteKey(std::wstring_view key) {
    const std::wstring path = RegistryStore::NormalizePath(key);
    return Modify(file_, [&](RegistryStore& store) {
        if (store.DeleteKey(path)) return true;
        errno = path.empty() ? EINVAL : ENOENT;
        return false;
    });
}

bool Registry::DeleteValue(std::wstring_view key, std::wstring_view name) {
    const std::wstring path = RegistryStore::NormalizePath(key);
    return Modify(file_, [&](RegistryStore& store) {
        if (store.FindKey(path) != nullptr &&
            RegistryStore::DeleteValue(store.EnsureKey(path), name)) {
            return true;
        }
        errno = ENOENT;
        return false;
    });
}

std::optional<std::uint32_t> Registry::GetDword(std::wstring_view key,
                                                std::wstring_view name) const {
    return GetValue(file_, key, name, RegistryType::Dword, &RegistryValue::dword);
}

std::optional<std::wstring> Registry::GetString(std::wstring_view key,
                                                std::wstring_view name) const {
    return GetValue(file_, key, name, RegistryType::String, &RegistryValue::text);
}

std::optional<std::vector<std::uint8_t>> Registry::GetBinary(std::wstring_view key,
                                                             std::wstring_view name) const {
    return GetValue(file_, key, name, RegistryType::Binary, &RegistryValue::bytes);
}

bool Registry::SetDword(std::wstring_view key, std::wstring_view name, std::uint32_t value) {
    return SetValue(file_, key, name, [&](RegistryValue& stored) {
        stored = RegistryValue{stored.name, RegistryType::Dword, value, {}, {}};
    });
}

bool Registry::SetString(std::wstring_view key, std::wstring_view name, std::wstring_view value) {
    return SetValue(file_, key, name, [&](RegistryValue& stored) {
        stored = RegistryValue{stored.name, RegistryType::String, 0, std::wstring(value), {}};
    });
}

bool Registry::SetBinary(std::wstring_view key, std::wstring_view name,
                         const std::vector<std::uint8_t>& value) {
    return SetValue(file_, key, name, [&](RegistryValue& stored) {
        stored = RegistryValue{stored.name, RegistryType::Binary, 0, {}, value};
    });
}

std::vector<std::wstring> Registry::EnumerateSubkeys(std::wstring_view key) const {
    return Read(file_, [&](const RegistryStore& store) {
        return store.Subkeys(RegistryStore::NormalizePath(key));
    });
}

std::vector<std::wstring> Registry::EnumerateValues(std::wstring_view key) const {
    return Read(file_, [&](const RegistryStore& store) {
        std::vector<std::wstring> names;
        if (const RegistryKey* found = store.FindKey(RegistryStore::NormalizePath(key))) {
            for (const RegistryValue& value : found->values)
                names.push_back(value.name);
        }
        return names;
    });
}

}  // namespace platform
