// The io_uring writer. Each issued write is one record that rides in its submission's user
// data; a completion that wrote fewer bytes than asked (or was told to try again) is issued
// once more for the rest, so that a result always covers the whole write. At most
// kMaxInKernel writes are with the kernel at once; the others wait in our queue and go as those
// end: the disk writes fewer large writes at once faster than many (the O_DIRECT rate falls
// by a third from one to sixteen 2 MB writes in flight), and a waiting write is issued as soon
// as its predecessor's completion is reaped, so the disk never idles. Stop queues a no-op
// without a record, which wakes the reaper once nothing is left in flight.
//
// The submission side is guarded by submitMutex_ (callers and the reaper's reissues); the
// completion side belongs to the one reaping thread.
#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/detail/AsyncWriterBackends.h"

namespace platform::detail {
namespace {

// Largest part of a write given to one submission (Linux writes at most 2 GiB at once).
constexpr std::size_t kMaxPart = std::size_t{1} << 30;
// The reaper looks at the stop flag at least this often, should the wake-up no-op be lost.
constexpr std::int64_t kStopCheckNanoseconds = 100'000'000;
// Writes with the kernel at once; one more keeps the next write ready while one completes.
constexpr std::size_t kMaxInKernel = 2;

class UringWriter final : public AsyncWriter {
  public:
    UringWriter(File& file, AsyncWriteHook hook) : file_(file), hook_(std::move(hook)) {}

    bool Init(unsigned depth) {
        ready_ = io_uring_queue_init(depth + 1, &ring_, 0) == 0;
        return ready_;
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
        auto* pending = new (std::nothrow)
            Pending{static_cast<const std::uint8_t*>(buffer), {offset, size, tag}, 0};
        if (pending == nullptr) {
            error = ENOMEM;
            return false;
        }
        if (stopped_) {
            error = ESHUTDOWN;
        } else if (inKernel_ >= kMaxInKernel) {
            waiting_.Push(pending);
        } else {
            error = Issue(pending);
            if (error == 0) ++inKernel_;
        }
        if (error != 0) {
            delete pending;
            return false;
        }
        ++outstanding_;
        return true;
    }

    bool WaitResult(AsyncWriteResult& result) override {
        while (true) {
            {
                std::lock_guard lock(submitMutex_);
                if (Pending* failed = failedToIssue_.Pop()) {
                    // A queued write whose issue failed ends here, without a completion.
                    result = {failed->request.tag, failed->error};
                    delete failed;
                    --outstanding_;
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
            AsyncWriteRequest request;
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
                request = pending->request;
                delete pending;
                --outstanding_;
                --inKernel_;
                IssueQueued();
            }
            if (result.error == 0 && hook_) result.error = hook_(request);
            return true;
        }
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
        Pending* next = nullptr;  // in a PendingQueue
    };

    // A first-in first-out list linked through the records themselves, so that queueing a
    // write never allocates (and never fails).
    class PendingQueue {
      public:
        void Push(Pending* pending) {
            pending->next = nullptr;
            (tail_ != nullptr ? tail_->next : head_) = pending;
            tail_ = pending;
        }
        // The oldest record, or null.
        Pending* Pop() {
            Pending* pending = head_;
            if (pending == nullptr) return nullptr;
            head_ = pending->next;
            if (head_ == nullptr) tail_ = nullptr;
            return pending;
        }

      private:
        Pending* head_ = nullptr;
        Pending* tail_ = nullptr;
    };

    // A timed wait needs the kernel's extended wait arguments: without them liburing would
    // queue a timeout submission from this thread, racing the submitters.
    int WaitCompletion(io_uring_cqe*& cqe) {
        if ((ring_.features & IORING_FEAT_EXT_ARG) == 0) return io_uring_wait_cqe(&ring_, &cqe);
        __kernel_timespec timeout{0, kStopCheckNanoseconds};
        return io_uring_wait_cqe_timeout(&ring_, &cqe, &timeout);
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
        io_uring_prep_write(sqe, file_.Descriptor(), pending->buffer + pending->done,
                            static_cast<unsigned>(part), pending->request.offset + pending->done);
        io_uring_sqe_set_data(sqe, pending);
        const int submitted = io_uring_submit(&ring_);
        return submitted < 0 ? -submitted : 0;
    }

    // Gives the kernel queued writes while it has room; a write that cannot be issued is
    // reported by the next WaitResult. Under submitMutex_.
    void IssueQueued() {
        while (inKernel_ < kMaxInKernel) {
            Pending* pending = waiting_.Pop();
            if (pending == nullptr) return;
            pending->error = Issue(pending);
            if (pending->error == 0) {
                ++inKernel_;
            } else {
                failedToIssue_.Push(pending);
            }
        }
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
    std::mutex submitMutex_;
    std::size_t outstanding_ = 0;  // accepted, result not yet taken; under submitMutex_
    std::size_t inKernel_ = 0;     // issued to the kernel, not yet ended; under submitMutex_
    PendingQueue waiting_;         // accepted, not yet issued; under submitMutex_
    PendingQueue failedToIssue_;   // taken from waiting_, refused by the kernel; under submitMutex_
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
