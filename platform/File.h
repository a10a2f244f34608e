// Files on POSIX with the behaviour the sequencers expect of Windows file handles: 64-bit
// positioned reads and writes, explicit open modes, preallocation, and an unbuffered (O_DIRECT)
// mode that still accepts any buffer, offset and size.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileAccess { Read, ReadWrite };

enum class FileCreation {
    OpenExisting,  // fails when the file does not exist
    CreateAlways,  // creates the file, or empties an existing one
    OpenAlways,    // opens the file, creating it when it does not exist
};

class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` (wide text, converted to UTF-8 here). With `unbuffered`, the file is opened
    // with O_DIRECT; where the file system refuses it, the handle falls back to buffered I/O
    // (IsUnbuffered() then reports false). Any open handle is closed first. A folder does not
    // open (EISDIR).
    bool Open(std::wstring_view path, FileAccess access, FileCreation creation,
              bool unbuffered = false);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsUnbuffered() const { return unbuffered_; }

    // errno of the last failed call of this handle, 0 after a success. Threads may share a
    // handle for positioned transfers; each call then records its own outcome here.
    int LastError() const { return lastError_.load(std::memory_order_relaxed); }

    // Reads up to `size` bytes at `offset`; returns the number read (fewer only at the end of the
    // file) or -1 on failure. Large reads from memory (the page cache or a file system in
    // memory) run in pieces on the pixel pool.
    std::int64_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset);
    // Writes all `size` bytes at `offset`; returns the number written or -1 on failure. On an
    // unbuffered handle, unaligned writes rewrite whole sectors: writes that share a sector must
    // not run at the same time.
    std::int64_t WriteAt(const void* buffer, std::size_t size, std::uint64_t offset);
    // True only when exactly `size` bytes were transferred.
    bool ReadExactAt(void* buffer, std::size_t size, std::uint64_t offset) {
        return ReadAt(buffer, size, offset) == static_cast<std::int64_t>(size);
    }
    bool WriteExactAt(const void* buffer, std::size_t size, std::uint64_t offset) {
        return WriteAt(buffer, size, offset) == static_cast<std::int64_t>(size);
    }
    // The `N` bytes at `offset` (a small record to parse); nothing unless all of them were read.
    template <std::size_t N>
    std::optional<std::array<std::uint8_t, N>> ReadArrayAt(std::uint64_t offset) {
        std::array<std::uint8_t, N> bytes;
        if (!ReadExactAt(bytes.data(), N, offset)) return std::nullopt;
        return bytes;
    }

    std::optional<std::uint64_t> Size();
    // Cuts or extends the file to `length` bytes (extension reads as zeros). Disk space reserved
    // past the new end (Preallocate) is given back.
    bool SetLength(std::uint64_t length);
    // Reserves disk space for the first `length` bytes without changing the file's length, which
    // still grows only as bytes are written: a crash leaves no unwritten bytes inside the file.
    // False when the file system cannot reserve all of it; the file is then as it was (space
    // that was reserved in part is given back).
    bool Preallocate(std::uint64_t length);
    bool Flush();

    int Descriptor() const { return fd_; }

  private:
    bool Fail();
    // Checks the handle and the range of a transfer; sets LastError() when it fails.
    bool CheckTransfer(const void* buffer, std::size_t size, std::uint64_t offset);
    // Records the outcome of a transfer (-1 takes errno).
    std::int64_t Finish(std::int64_t result);
    std::int64_t BounceRead(void* buffer, std::size_t size, std::uint64_t offset);
    std::int64_t BounceWrite(const void* buffer, std::size_t size, std::uint64_t offset);

    int fd_ = -1;
    bool unbuffered_ = false;
    bool inMemory_ = false;  // on a file system held in memory (tmpfs, ramfs)
    bool writable_ = false;
    std::atomic<int> lastError_ = 0;
};

// Whole-file operations on wide paths. Each returns false (errno set) on failure.
bool DeleteFile(std::wstring_view path);
bool RenameFile(std::wstring_view from, std::wstring_view to);  // replaces an existing target
bool FileExists(std::wstring_view path);                        // a regular file
bool IsFolder(std::wstring_view path);
bool CreateFolder(std::wstring_view path);  // one level; an existing folder counts as success

// The index stream "%s:index" of a sequence lives in a sibling file literally named
// "<path>:index". Deleting or renaming a sequence takes that sibling along.
std::wstring IndexStreamPath(std::wstring_view path);
bool DeleteWithIndexStream(std::wstring_view path);
bool RenameWithIndexStream(std::wstring_view from, std::wstring_view to);

}  // namespace platform
