// A change runs as one transaction on the store file: under an exclusive lock on
// "<store>.lock" it reads the store, changes it and writes the new text to a temporary file in
// the same folder, flushes it and renames it over the store. The lock lives in its own file
// because the rename replaces the store's inode: a lock on the store itself would let a waiting
// writer go on with the contents it opened before. Reads take no lock: the rename replaces the
// store whole, so a reader finds one version or the next, never a half-written one. The parse
// of the version last read or written is kept while the store is still that very file. The
// format is described in detail/RegistryStore.cpp.
#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// What tells one version of a store file from another. Writers never change a store file in
// place (they rename a new one over it), and the cache below keeps the file it parsed open, so
// that no other file can take its inode number: while the name leads to the same inode with
// the same size and times, the file holds the text that was parsed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev),
          inode(info.st_ino),
          size(info.st_size),
          modified(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec),
          changed(info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec) {}
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The store last read or written, parsed, with its text. Catalogue loads query one store many
// times over: each query then costs a stat instead of a read and a parse.
class ParsedStoreCache {
  public:
    struct Entry {
        std::shared_ptr<const RegistryStore> store;
        std::shared_ptr<const std::string> text;
    };

    std::optional<Entry> Find(const std::string& file) {
        struct stat info;
        if (::stat(file.c_str(), &info) != 0) return std::nullopt;
        std::lock_guard guard(mutex_);
        if (!open_.valid() || file != file_ || !(FileIdentity(info) == identity_)) {
            return std::nullopt;
        }
        return entry_;
    }

    // `fd` is the file that holds `text`; kept open while the entry lives.
    Entry Put(const std::string& file, FileDescriptor fd, std::string text,
              std::shared_ptr<const RegistryStore> store) {
        Entry entry{std::move(store), std::make_shared<const std::string>(std::move(text))};
        struct stat info;
        if (::fstat(fd.get(), &info) != 0) return entry;
        std::lock_guard guard(mutex_);
        file_ = file;
        open_ = std::move(fd);
        identity_ = FileIdentity(info);
        entry_ = entry;
        return entry;
    }

  private:
    std::mutex mutex_;
    std::string file_;
    FileDescriptor open_;
    FileIdentity identity_{{}};
    Entry entry_;
};

ParsedStoreCache& Cache() {
    static ParsedStoreCache cache;
    return cache;
}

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

// The store and the file's bytes; a missing store is an empty one. Empty on a read error.
std::optional<ParsedStoreCache::Entry> LoadStore(const std::string& file) {
    if (std::optional<ParsedStoreCache::Entry> cached = Cache().Find(file)) return cached;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) return std::nullopt;
        return ParsedStoreCache::Entry{std::make_shared<const RegistryStore>(),
                                       std::make_shared<const std::string>()};
    }
    std::string text;
    if (!ReadAll(fd.get(), text)) return std::nullopt;
    auto store = std::make_shared<const RegistryStore>(RegistryStore::Parse(text));
    return Cache().Put(file, std::move(fd), std::move(text), std::move(store));
}

// Writes `text` as the new store file; the written file (open) on success.
std::optional<FileDescriptor> SaveStore(const std::string& file, std::string_view text) {
    std::string temporary = file + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0 ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return std::nullopt;
    }
    return fd;
}

// Runs `query` on the store as it is now; a store that cannot be read is an empty one.
template <typename Query>
auto Read(const std::string& file, Query query) {
    if (file.empty()) return query(RegistryStore());
    const std::optional<ParsedStoreCache::Entry> loaded = LoadStore(file);
    return loaded ? query(*loaded->store) : query(RegistryStore());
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
    const std::optional<ParsedStoreCache::Entry> loaded = LoadStore(file);
    if (!loaded) return false;
    auto store = std::make_shared<RegistryStore>(*loaded->store);
    if (!change(*store)) return false;
    std::string after = store->Serialize();
    if (after == *loaded->text) return true;
    std::optional<FileDescriptor> written = SaveStore(file, after);
    if (!written) return false;
    Cache().Put(file, std::move(*written), std::move(after), std::move(store));
    return true;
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

// The stored form of a value, under the spelling its name already has.
void Assign(RegistryValue& stored, const Registry::Value& value) {
    RegistryValue assigned{stored.name, RegistryType::Dword, 0, {}, {}};
    if (const auto* dword = std::get_if<std::uint32_t>(&value.data)) {
        assigned.dword = *dword;
    } else if (const auto* text = std::get_if<std::wstring_view>(&value.data)) {
        assigned.type = RegistryType::String;
        assigned.text = *text;
    } else {
        const auto& bytes = std::get<std::span<const std::uint8_t>>(value.data);
        assigned.type = RegistryType::Binary;
        assigned.bytes.assign(bytes.begin(), bytes.end());
    }
    stored = std::move(assigned);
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

Registry::DwordQuery Registry::QueryDword(std::wstring_view key, std::wstring_view name) const {
    return Read(file_, [&](const RegistryStore& store) {
        const RegistryKey* found = store.FindKey(RegistryStore::NormalizePath(key));
        const RegistryValue* value = found ? RegistryStore::FindValue(*found, name) : nullptr;
        if (value == nullptr) return DwordQuery{};
        if (value->type != RegistryType::Dword) return DwordQuery{DwordQuery::State::WrongType};
        return DwordQuery{DwordQuery::State::Present, value->dword};
    });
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
    return SetValues(key, {{name, value}});
}

bool Registry::SetString(std::wstring_view key, std::wstring_view name, std::wstring_view value) {
    return SetValues(key, {{name, value}});
}

bool Registry::SetBinary(std::wstring_view key, std::wstring_view name,
                         const std::vector<std::uint8_t>& value) {
    return SetValues(key, {{name, std::span<const std::uint8_t>(value)}});
}

bool Registry::SetValues(std::wstring_view key, std::initializer_list<Value> values) {
    return Modify(file_, [&](RegistryStore& store) {
        RegistryKey& stored = store.EnsureKey(RegistryStore::NormalizePath(key));
        for (const Value& value : values)
            Assign(RegistryStore::EnsureValue(stored, value.name), value);
        return true;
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
