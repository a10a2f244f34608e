/*
 * Chooses the backend for a new writer and keeps the process-wide test hook behind a mutex. Start
 * takes a copy of the hook, so replacing it later affects only writers started afterwards.
 */
#include "platform/AsyncWriter.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/AlignedBuffer.h"
#include "platform/detail/AsyncWriterBackends.h"

namespace platform {
namespace {

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so callers must hold HookMutex while they use it.
AsyncWriteHook& InstalledHook() {
    static AsyncWriteHook hook;
    return hook;
}

AsyncWriteHook CurrentHook() {
    std::lock_guard lock(HookMutex());
    return InstalledHook();
}

}  // namespace

AsyncWriteHook SetAsyncWriteHook(AsyncWriteHook hook) {
    std::lock_guard lock(HookMutex());
    return std::exchange(InstalledHook(), std::move(hook));
}

std::unique_ptr<AsyncWriter> AsyncWriter::Start(File& file, unsigned depth, AsyncWriterKind kind) {
    if (!file.IsOpen()) return nullptr;
    if (depth == 0) depth = 1;
    AsyncWriteHook hook = CurrentHook();
    if (kind == AsyncWriterKind::Uring || (kind == AsyncWriterKind::Auto && !hook)) {
        // The hook is not moved here because the thread writer below still needs it if this start
        // fails under Auto.
        std::unique_ptr<AsyncWriter> writer = detail::StartUringWriter(file, depth, hook);
        if (writer || kind == AsyncWriterKind::Uring) return writer;
    }
    return detail::StartThreadWriter(file, std::move(hook));
}

int AsyncWriter::CheckRequest(const File& file, const void* buffer, std::size_t size,
                              std::uint64_t offset) {
    if (!file.IsOpen()) return EBADF;
    if (buffer == nullptr) return EFAULT;
    if (size == 0) return EINVAL;
    // All three values must be multiples of 4096; an offset of 6144 leaves 2048 and is refused.
    if (file.IsUnbuffered() && (reinterpret_cast<std::uintptr_t>(buffer) % kSectorAlignment != 0 ||
                                size % kSectorAlignment != 0 || offset % kSectorAlignment != 0)) {
        return EINVAL;
    }
    return 0;
}

}  // namespace platform
