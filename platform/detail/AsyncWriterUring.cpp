// The io_uring writer. Each issued write is one record that rides in its submission's user
// data; a completion that wrote fewer bytes than asked (or was told to try again) is issued
// once more for the rest, so that a result always covers the whole write. One write is in the
// kernel at a time, the others wait in issue order: the kernel may otherwise end them in any
// order, and a later frame could reach the file before an earlier one. A write that lies inside
// a registered buffer goes as a fixed-buffer write: the kernel then skips pinning its pages
// each time, which lifts the rate by a fifth on large frames. Stop queues a no-op without a
// record, which wakes the reaper once nothing is left in flight.
//
// The submission side is guarded by submitMutex_ (callers and the reaper, which issues each
// next write); the completion side belongs to the one reaping thread.
#include <liburing.h>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/detail/AsyncWriterBackends.h"

namespace platform::detail {
namespace {

// Largest part of a write given to one submission (Linux writes at most 2 GiB at once).
constexpr std::size_t kMaxPart = std::size_t{1} << 30;
// The reaper looks at the stop flag at least this often, should the wake-up no-op be lost.
constexpr std::int64_t kStopCheckNanoseconds = 100'000'000;

class UringWriter final : public AsyncWriter {
  public:
    UringWriter(File& file, AsyncWriteHook hook) : file_(file), hook_(std::move(hook)) {}

    bool Init(unsigned depth) {
        ready_ = io_uring_queue_init(depth + 1, &ring_, 0) == 0;
        if (!ready_) return false;
        // Room for a buffer per write in flight; without it every write goes unregistered.
        registered_.reset(new (std::nothrow) Registered[depth]);
        if (registered_ != nullptr && io_uring_register_buffers_sparse(&ring_, depth) == 0) {
            registeredCount_ = depth;
        }
        return true;
    }

    ~UringWriter() override {
        if (!ready_) return;
        Stop();
        AsyncWriteResult ignored;
        while (WaitResult(ignored)) {
        }
        io_uring_queue_exit(&ring_);
    }

    AsyncWriterKind Kind() const override { return AsyncWriterKind::Uring; }

    bool Submit(const void* buffer, std::size_t size, std::uint64_t offset, std::uint64_t tag,
                int& error) override {
        error = CheckRequest(file_, buffer, size, offset);
        if (error != 0) return false;
        std::lock_guard lock(submitMutex_);
        if (stopped_) {
            error = ESHUTDOWN;
            return false;
        }
        auto* pending = new (std::nothrow)
            Pending{static_cast<const std::uint8_t*>(buffer), {offset, size, tag}, 0};
        if (pending == nullptr) {
            error = ENOMEM;
            return false;
        }
        if (active_ == nullptr && waiting_.empty() && failure_ == 0) {
            // Nothing ahead of it: issued at once, and refused here when the kernel says no.
            error = Issue(pending);
            if (error != 0) {
                delete pending;
                return false;
            }
            active_ = pending;
        } else {
            waiting_.push_back(pending);
            StartNext();
        }
        ++outstanding_;
        return true;
    }

    bool WaitResult(AsyncWriteResult& result) override {
        while (true) {
            {
                std::lock_guard lock(submitMutex_);
                if (!ended_.empty()) {
                    // Ended without reaching the kernel: behind a failure, or not issuable.
                    const std::unique_ptr<Pending> pending(ended_.front());
                    ended_.pop_front();
                    --outstanding_;
                    result = {pending->request.tag, pending->error};
                    return true;
                }
                if (stopSeen_ && outstanding_ == 0) return false;
            }
            io_uring_cqe* cqe = nullptr;
            const int waited = WaitCompletion(cqe);
            if (waited == -EINTR || waited == -ETIME) continue;
            if (waited < 0) return false;
            auto* pending = static_cast<Pending*>(io_uring_cqe_get_data(cqe));
            const int res = cqe->res;
            io_uring_cqe_seen(&ring_, cqe);
            {
                // The lock also orders the making of the record (under it, in Submit) before
                // its use here: the hand-over through the kernel is invisible to the race
                // detector.
                std::lock_guard lock(submitMutex_);
                if (pending == nullptr) {
                    stopSeen_ = true;
                    continue;
                }
                if (Advance(*pending, res)) continue;
                result = {pending->request.tag, pending->error};
            }
            // The next write waits for the hook too, so that a write it fails has nothing
            // behind it.
            if (result.error == 0 && hook_) result.error = hook_(pending->request);
            std::lock_guard lock(submitMutex_);
            if (failure_ == 0) failure_ = result.error;
            delete pending;
            active_ = nullptr;
            --outstanding_;
            StartNext();
            return true;
        }
    }

    void RegisterBuffer(unsigned index, const void* buffer, std::size_t size) override {
        std::lock_guard lock(submitMutex_);
        if (index >= registeredCount_) return;
        iovec vector{const_cast<void*>(buffer), buffer != nullptr ? size : 0};
        __u64 tag = 0;
        const bool pinned =
            io_uring_register_buffers_update_tag(&ring_, index, &vector, &tag, 1) == 1;
        registered_[index] = pinned && buffer != nullptr
                                 ? Registered{static_cast<const std::uint8_t*>(buffer), size}
                                 : Registered{};
    }

    void Stop() override {
        std::lock_guard lock(submitMutex_);
        if (stopped_) return;
        stopped_ = true;
        io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
        if (sqe != nullptr) {
            io_uring_prep_nop(sqe);
            io_uring_sqe_set_data(sqe, nullptr);
            if (io_uring_submit(&ring_) >= 0) return;
        }
        // Without the wake-up no-op the reaper sees the stop at its next timed check.
        stopSeen_ = true;
    }

  private:
    struct Pending {
        const std::uint8_t* buffer;
        AsyncWriteRequest request;
        std::size_t done;
        int error = 0;
    };

    struct Registered {
        const std::uint8_t* buffer = nullptr;
        std::size_t size = 0;
    };

    // The registered buffer that holds all of [buffer, buffer + size), or -1. Under
    // submitMutex_.
    int RegisteredIndexOf(const void* buffer, std::size_t size) const {
        const auto* begin = static_cast<const std::uint8_t*>(buffer);
        for (unsigned index = 0; index < registeredCount_; ++index) {
            const Registered& entry = registered_[index];
            if (entry.buffer == nullptr || begin < entry.buffer) continue;
            const auto start = static_cast<std::size_t>(begin - entry.buffer);
            if (start <= entry.size && size <= entry.size - start) return static_cast<int>(index);
        }
        return -1;
    }

    // A timed wait needs the kernel's extended wait arguments: without them liburing would
    // queue a timeout submission from this thread, racing the submitters.
    int WaitCompletion(io_uring_cqe*& cqe) {
        if ((ring_.features & IORING_FEAT_EXT_ARG) == 0) return io_uring_wait_cqe(&ring_, &cqe);
        __kernel_timespec timeout{0, kStopCheckNanoseconds};
        return io_uring_wait_cqe_timeout(&ring_, &cqe, &timeout);
    }

    // Issues the oldest waiting write once none is in the kernel; the writes behind a failure
    // end at once, cancelled. Under submitMutex_.
    void StartNext() {
        while (active_ == nullptr && !waiting_.empty()) {
            Pending* next = waiting_.front();
            waiting_.pop_front();
            next->error = failure_ != 0 ? ECANCELED : Issue(next);
            if (next->error == 0) {
                active_ = next;
                return;
            }
            failure_ = next->error;
            ended_.push_back(next);
        }
    }

    // Queues the next part of `pending`; 0 or the errno value of the failure. Under
    // submitMutex_.
    int Issue(Pending* pending) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
        if (sqe == nullptr) {
            io_uring_submit(&ring_);
            sqe = io_uring_get_sqe(&ring_);
            if (sqe == nullptr) return EBUSY;
        }
        const std::size_t part = std::min(pending->request.size - pending->done, kMaxPart);
        const std::uint8_t* from = pending->buffer + pending->done;
        const std::uint64_t at = pending->request.offset + pending->done;
        const int fixedIndex = RegisteredIndexOf(from, part);
        if (fixedIndex >= 0) {
            io_uring_prep_write_fixed(sqe, file_.Descriptor(), from, static_cast<unsigned>(part),
                                      at, fixedIndex);
        } else {
            io_uring_prep_write(sqe, file_.Descriptor(), from, static_cast<unsigned>(part), at);
        }
        io_uring_sqe_set_data(sqe, pending);
        const int submitted = io_uring_submit(&ring_);
        return submitted < 0 ? -submitted : 0;
    }

    // Takes one completion of `pending`: true when a further part was issued, false when the
    // write has ended (pending->error tells how). Under submitMutex_.
    bool Advance(Pending& pending, int res) {
        if (res == -EAGAIN || res == -EINTR) {
            res = 0;
        } else if (res < 0) {
            pending.error = -res;
            return false;
        } else if (res == 0) {
            pending.error = ENOSPC;  // a regular file takes no more bytes: the disk is full
            return false;
        }
        pending.done += static_cast<std::size_t>(res);
        if (pending.done >= pending.request.size) return false;
        pending.error = Issue(&pending);
        return pending.error == 0;
    }

    File& file_;
    const AsyncWriteHook hook_;
    io_uring ring_{};
    bool ready_ = false;
    std::unique_ptr<Registered[]> registered_;  // under submitMutex_
    unsigned registeredCount_ = 0;              // 0 when the kernel registers no buffers
    std::mutex submitMutex_;
    // Under submitMutex_: the write in the kernel, those waiting behind it, those ended without
    // reaching it (their results not yet taken), and the errno of the first failure.
    Pending* active_ = nullptr;
    std::deque<Pending*> waiting_;
    std::deque<Pending*> ended_;
    int failure_ = 0;
    std::size_t outstanding_ = 0;  // issued, result not yet taken; under submitMutex_
    bool stopped_ = false;         // under submitMutex_
    bool stopSeen_ = false;        // under submitMutex_
};

}  // namespace

std::unique_ptr<AsyncWriter> StartUringWriter(File& file, unsigned depth, AsyncWriteHook hook) {
    auto writer = std::make_unique<UringWriter>(file, std::move(hook));
    if (!writer->Init(depth)) return nullptr;
    return writer;
}

}  // namespace platform::detail
