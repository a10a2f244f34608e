// Asynchronous positioned writes to a File: a write is issued and returns at once; its result
// comes back later through WaitResult, on whichever thread reaps them. io_uring does the work
// where the kernel offers it; elsewhere a writer thread runs pwrite behind the same interface.
//
// One thread reaps results (WaitResult); any number of threads may issue writes (Submit).
// A buffer belongs to the writer from Submit until its result has been taken.
//
// Writes run one after another in the order they were issued, and their results come back in
// that order: a write starts only once the one before it has ended, so a file that grows by
// them never has a gap below its end, whenever the process dies. Once a write has failed, none
// issued after it is tried: each ends with ECANCELED, so that nothing lands behind the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/File.h"

namespace platform {

enum class AsyncWriterKind {
    Auto,    // io_uring when io_uring_queue_init succeeds (and no test hook), else the thread
    Uring,   // io_uring only (Start fails without it)
    Thread,  // a writer thread with pwrite
};

struct AsyncWriteRequest {
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::uint64_t tag = 0;  // the caller's value, handed back with the result
};

struct AsyncWriteResult {
    std::uint64_t tag = 0;
    int error = 0;  // 0 when every byte reached the file, else the errno value of the failure
};

class AsyncWriter {
  public:
    // A writer for `file`, which must stay open while the writer lives. `depth` sizes the
    // queue for the writes expected in flight at once (more are accepted). Null when the kind
    // asked for cannot be had.
    static std::unique_ptr<AsyncWriter> Start(File& file, unsigned depth,
                                              AsyncWriterKind kind = AsyncWriterKind::Auto);

    // Stops and waits until every write issued has ended, so that no buffer is still in use.
    virtual ~AsyncWriter() = default;
    AsyncWriter(const AsyncWriter&) = delete;
    AsyncWriter& operator=(const AsyncWriter&) = delete;

    virtual AsyncWriterKind Kind() const = 0;

    // Issues the write of `size` bytes from `buffer` at `offset` and returns at once. On an
    // unbuffered file the buffer address, size and offset must be whole sectors
    // (kSectorAlignment). False, with the errno value in `error`, when the write could not be
    // issued; no result comes for it then.
    virtual bool Submit(const void* buffer, std::size_t size, std::uint64_t offset,
                        std::uint64_t tag, int& error) = 0;

    // Lets the writer keep `size` bytes at `buffer` pinned as its buffer number `index` (below
    // the depth it was started with), so that the writes that lie inside it skip pinning their
    // pages on each write (io_uring's registered buffers; the writer thread ignores it). The
    // buffer must live until it is registered again under the same number (a null buffer
    // forgets it) or the writer goes. A buffer the kernel will not pin is written as before.
    virtual void RegisterBuffer(unsigned index, const void* buffer, std::size_t size) {
        (void)index, (void)buffer, (void)size;
    }

    // Waits for the result of the next write, in the order issued. False once Stop has been
    // called and every write issued has been reported.
    virtual bool WaitResult(AsyncWriteResult& result) = 0;

    // Refuses further writes (ESHUTDOWN); the writes in flight still end and report.
    virtual void Stop() = 0;

  protected:
    AsyncWriter() = default;
    // 0 when `file` can take the write as asked, else the errno value that refuses it.
    static int CheckRequest(const File& file, const void* buffer, std::size_t size,
                            std::uint64_t offset);
};

// Test hook: called for each write on the writing side, off the caller's thread, before its
// result is reported. It may block (a slow disk) and may return an errno value, which fails
// the write; 0 lets the write go on. A writer takes the hook that is installed when it starts.
// With a hook, Auto starts the writer thread, where the hook runs before the bytes are written
// (a failed write then writes nothing); an io_uring writer runs it when the kernel has done the
// write. Returns the hook it replaces; an empty hook removes it.
using AsyncWriteHook = std::function<int(const AsyncWriteRequest& request)>;
AsyncWriteHook SetAsyncWriteHook(AsyncWriteHook hook);

}  // namespace platform
