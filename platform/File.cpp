// Unbuffered handles use O_DIRECT, which wants the buffer, offset and size aligned to a sector.
// Aligned transfers go straight through; the others bounce through an aligned buffer, reading
// the partly covered sectors first on writes and cutting the padding off the end of the file
// again when a write extends it.
#include "platform/File.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/ThreadPool.h"
#include "platform/detail/NativePath.h"

namespace platform {
namespace {

constexpr std::uint64_t kAlign = kSectorAlignment;
// Largest single pread/pwrite request (sector-aligned) and largest bounce buffer.
constexpr std::size_t kMaxRequest = std::size_t{1} << 30;
constexpr std::size_t kBounceLimit = std::size_t{1} << 20;
// Largest write request into the page cache: the kernel allocates pages for larger requests at
// a higher cost (an 830 MB copy in 32 MiB writes took twice the CPU time of one in 1 MiB writes).
constexpr std::size_t kMaxBufferedRequest = std::size_t{1} << 20;

bool IsAligned(const void* buffer, std::size_t size, std::uint64_t offset) {
    return reinterpret_cast<std::uintptr_t>(buffer) % kAlign == 0 && size % kAlign == 0 &&
           offset % kAlign == 0;
}

// Reads until `size` bytes or the end of the file. Under O_DIRECT a count that is not a whole
// number of sectors can only mean the end of the file.
std::int64_t ReadLoop(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset,
                      bool direct) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t request = std::min(size - done, kMaxRequest);
        const ssize_t n = ::pread(fd, buffer + done, request, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (direct && done % kAlign != 0) break;
    }
    return static_cast<std::int64_t>(done);
}

// Reads from memory are copies, which one thread alone makes far below the memory's bandwidth:
// large ones are cut into pieces of kReadPiece bytes (a multiple of the sector) read in bands on
// the pixel pool, a piece counted as kReadPiece / 4 pixels. The bytes read end at the first
// piece that came back short.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;

std::int64_t ReadInPieces(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset,
                          bool direct) {
    const std::size_t pieces = (size + kReadPiece - 1) / kReadPiece;
    if (pieces < 2) return ReadLoop(fd, buffer, size, offset, direct);
    std::vector<std::int64_t> got(pieces);
    std::vector<int> errors(pieces);
    const auto length = [&](std::size_t piece) {
        return std::min(kReadPiece, size - piece * kReadPiece);
    };
    ForEachRowBand(pieces, kReadPiece / 4, [&](std::size_t first, std::size_t end) {
        for (std::size_t piece = first; piece < end; ++piece) {
            const std::size_t at = piece * kReadPiece;
            got[piece] = ReadLoop(fd, buffer + at, length(piece), offset + at, direct);
            errors[piece] = errno;
        }
        return true;
    });
    std::int64_t done = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        if (got[piece] < 0) {
            errno = errors[piece];
            return -1;
        }
        done += got[piece];
        if (static_cast<std::size_t>(got[piece]) < length(piece)) break;
    }
    return done;
}

std::int64_t WriteLoop(int fd, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset,
                       bool direct) {
    const std::size_t largest = direct ? kMaxRequest : kMaxBufferedRequest;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t request = std::min(size - done, largest);
        const ssize_t n = ::pwrite(fd, buffer + done, request, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// A transfer cut into pieces: when the caller's buffer and the file offset are misaligned by
// the same amount, the sector-aligned middle goes straight through and only the ends bounce.
struct Piece {
    std::size_t begin;
    std::size_t length;
    bool direct;
};

int SplitTransfer(const void* buffer, std::size_t size, std::uint64_t offset, Piece (&pieces)[3]) {
    const std::uint64_t bufferSkew = reinterpret_cast<std::uintptr_t>(buffer) % kAlign;
    if (bufferSkew != offset % kAlign) {
        pieces[0] = {0, size, false};
        return 1;
    }
    const std::size_t head = std::min<std::size_t>(size, (kAlign - bufferSkew) % kAlign);
    const std::size_t middle = (size - head) / kAlign * kAlign;
    int count = 0;
    if (head > 0) pieces[count++] = {0, head, false};
    if (middle > 0) pieces[count++] = {head, middle, true};
    if (head + middle < size) pieces[count++] = {head + middle, size - head - middle, false};
    return count;
}

std::size_t BounceSize(std::size_t size, std::uint64_t offset) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(RoundUpToAlignment(size + offset % kAlign), kBounceLimit));
}

}  // namespace

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      unbuffered_(std::exchange(other.unbuffered_, false)),
      inMemory_(std::exchange(other.inMemory_, false)),
      writable_(std::exchange(other.writable_, false)),
      lastError_(other.lastError_.exchange(0)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        unbuffered_ = std::exchange(other.unbuffered_, false);
        inMemory_ = std::exchange(other.inMemory_, false);
        writable_ = std::exchange(other.writable_, false);
        lastError_ = other.lastError_.exchange(0);
    }
    return *this;
}

bool File::Fail() {
    lastError_ = errno;
    return false;
}

bool File::Open(std::wstring_view path, FileAccess access, FileCreation creation, bool unbuffered) {
    Close();
    const std::optional<std::string> native = detail::NativePath(path);
    if (!native) return Fail();
    int flags = O_CLOEXEC | (access == FileAccess::Read ? O_RDONLY : O_RDWR);
    if (creation == FileCreation::CreateAlways) flags |= O_CREAT | O_TRUNC;
    if (creation == FileCreation::OpenAlways) flags |= O_CREAT;
    int fd = -1;
    if (unbuffered) {
        fd = ::open(native->c_str(), flags | O_DIRECT, 0666);
        unbuffered_ = fd >= 0;
    }
    // EINVAL is how a file system says it does not do O_DIRECT.
    if (fd < 0 && (!unbuffered || errno == EINVAL)) fd = ::open(native->c_str(), flags, 0666);
    if (fd < 0) {
        unbuffered_ = false;
        return Fail();
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) errno = EISDIR;
        const int error = errno;
        ::close(fd);
        unbuffered_ = false;
        errno = error;
        return Fail();
    }
    struct statfs system;
    inMemory_ = ::fstatfs(fd, &system) == 0 &&
                (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
    fd_ = fd;
    writable_ = access == FileAccess::ReadWrite;
    lastError_ = 0;
    return true;
}

void File::Close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0) lastError_ = errno;
    fd_ = -1;
    unbuffered_ = false;
    inMemory_ = false;
    writable_ = false;
}

bool File::CheckTransfer(const void* buffer, std::size_t size, std::uint64_t offset) {
    constexpr std::uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
    if (fd_ < 0) {
        errno = EBADF;
    } else if (buffer == nullptr && size > 0) {
        errno = EFAULT;
    } else if (offset > kMaxOffset || size > kMaxOffset - offset) {
        errno = EFBIG;
    } else {
        return true;
    }
    return Fail();
}

std::int64_t File::Finish(std::int64_t result) {
    if (result < 0) {
        lastError_ = errno;
        return -1;
    }
    lastError_ = 0;
    return result;
}

std::int64_t File::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
    if (!CheckTransfer(buffer, size, offset)) return -1;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (!unbuffered_ || IsAligned(buffer, size, offset)) {
        if (unbuffered_ && !inMemory_) return Finish(ReadLoop(fd_, bytes, size, offset, true));
        return Finish(ReadInPieces(fd_, bytes, size, offset, unbuffered_));
    }
    Piece pieces[3];
    const int count = SplitTransfer(buffer, size, offset, pieces);
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        const std::int64_t n =
            piece.direct
                ? ReadLoop(fd_, bytes + piece.begin, piece.length, offset + piece.begin, true)
                : BounceRead(bytes + piece.begin, piece.length, offset + piece.begin);
        if (n < 0) return Finish(-1);
        total += n;
        if (static_cast<std::size_t>(n) < piece.length) break;
    }
    return Finish(total);
}

std::int64_t File::WriteAt(const void* buffer, std::size_t size, std::uint64_t offset) {
    if (!CheckTransfer(buffer, size, offset)) return -1;
    if (!writable_) {
        errno = EBADF;
        return Finish(-1);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (!unbuffered_ || IsAligned(buffer, size, offset)) {
        return Finish(WriteLoop(fd_, bytes, size, offset, unbuffered_));
    }
    Piece pieces[3];
    const int count = SplitTransfer(buffer, size, offset, pieces);
    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        const std::int64_t n =
            piece.direct
                ? WriteLoop(fd_, bytes + piece.begin, piece.length, offset + piece.begin, true)
                : BounceWrite(bytes + piece.begin, piece.length, offset + piece.begin);
        if (n < 0) return Finish(-1);
    }
    return Finish(static_cast<std::int64_t>(size));
}

std::int64_t File::BounceRead(void* buffer, std::size_t size, std::uint64_t offset) {
    AlignedBuffer bounce;
    if (!bounce.Resize(BounceSize(size, offset))) {
        errno = ENOMEM;
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t position = offset + done;
        const std::uint64_t start = position / kAlign * kAlign;
        const auto head = static_cast<std::size_t>(position - start);
        const auto span = static_cast<std::size_t>(
            std::min<std::uint64_t>(RoundUpToAlignment(head + size - done), bounce.size()));
        const std::int64_t got = ReadLoop(fd_, bounce.data(), span, start, true);
        if (got < 0) return -1;
        const std::size_t available =
            static_cast<std::size_t>(got) > head ? static_cast<std::size_t>(got) - head : 0;
        const std::size_t n = std::min(available, size - done);
        std::memcpy(out + done, bounce.data() + head, n);
        done += n;
        if (static_cast<std::size_t>(got) < span) break;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::BounceWrite(const void* buffer, std::size_t size, std::uint64_t offset) {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return -1;
    auto fileSize = static_cast<std::uint64_t>(info.st_size);
    AlignedBuffer bounce;
    if (!bounce.Resize(BounceSize(size, offset))) {
        errno = ENOMEM;
        return -1;
    }
    // A sector the write covers only in part keeps the file's bytes around it (zeros past the end).
    const auto loadSector = [&](std::uint8_t* sector, std::uint64_t at) {
        const std::int64_t got = ReadLoop(fd_, sector, kAlign, at, true);
        if (got < 0) return false;
        std::memset(sector + got, 0, kAlign - static_cast<std::size_t>(got));
        return true;
    };
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t position = offset + done;
        const std::uint64_t start = position / kAlign * kAlign;
        const auto head = static_cast<std::size_t>(position - start);
        const std::size_t n = std::min(size - done, bounce.size() - head);
        const std::uint64_t end = position + n;
        const std::uint64_t spanEnd = RoundUpToAlignment(end);
        const auto span = static_cast<std::size_t>(spanEnd - start);
        if (head != 0 && !loadSector(bounce.data(), start)) return -1;
        const bool lastSectorPartial = end % kAlign != 0 && (head == 0 || span > kAlign);
        if (lastSectorPartial && !loadSector(bounce.data() + span - kAlign, spanEnd - kAlign)) {
            return -1;
        }
        std::memcpy(bounce.data() + head, in + done, n);
        if (WriteLoop(fd_, bounce.data(), span, start, true) < 0) return -1;
        if (spanEnd > fileSize) {
            fileSize = std::max(fileSize, end);
            if (::ftruncate(fd_, static_cast<off_t>(fileSize)) != 0) return -1;
        }
        done += n;
    }
    return static_cast<std::int64_t>(done);
}

std::optional<std::uint64_t> File::Size() {
    struct stat info;
    if (fd_ < 0) {
        errno = EBADF;
    } else if (::fstat(fd_, &info) == 0) {
        lastError_ = 0;
        return static_cast<std::uint64_t>(info.st_size);
    }
    Fail();
    return std::nullopt;
}

bool File::SetLength(std::uint64_t length) {
    if (!CheckTransfer(this, 0, length)) return false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return Fail();
    lastError_ = 0;
    return true;
}

bool File::Preallocate(std::uint64_t length) {
    if (!CheckTransfer(this, 0, length)) return false;
    const std::optional<std::uint64_t> size = Size();
    if (!size) return false;
    if (length <= *size) return true;
    int result;
    do {
        result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(*size),
                             static_cast<off_t>(length - *size));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    // A file system that ran out of space keeps the blocks it got; cutting the file at its own
    // length gives them back (blocks past the end go even when the length stays the same).
    const int error = errno;
    [[maybe_unused]] const int released = ::ftruncate(fd_, static_cast<off_t>(*size));
    errno = error;
    return Fail();
}

bool File::Flush() {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail();
    }
    if (::fsync(fd_) != 0) return Fail();
    lastError_ = 0;
    return true;
}

}  // namespace platform
