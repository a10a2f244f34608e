// The writer without io_uring: one thread takes the issued writes in order and runs them with
// pwrite (File::WriteAt); their results queue up for WaitResult. After a failed write the
// thread only reports the ones behind it as cancelled.
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/detail/AsyncWriterBackends.h"

namespace platform::detail {
namespace {

class ThreadWriter final : public AsyncWriter {
  public:
    ThreadWriter(File& file, AsyncWriteHook hook) : file_(file), hook_(std::move(hook)) {
        worker_ = std::thread([this] { Run(); });
    }

    ~ThreadWriter() override {
        Stop();
        worker_.join();
    }

    AsyncWriterKind Kind() const override { return AsyncWriterKind::Thread; }

    bool Submit(const void* buffer, std::size_t size, std::uint64_t offset, std::uint64_t tag,
                int& error) override {
        error = CheckRequest(file_, buffer, size, offset);
        std::lock_guard lock(mutex_);
        if (error == 0 && stopped_) error = ESHUTDOWN;
        if (error != 0) return false;
        queue_.push_back({static_cast<const std::uint8_t*>(buffer), {offset, size, tag}});
        ++outstanding_;
        queued_.notify_one();
        return true;
    }

    bool WaitResult(AsyncWriteResult& result) override {
        std::unique_lock lock(mutex_);
        reported_.wait(lock, [&] { return !results_.empty() || (stopped_ && outstanding_ == 0); });
        if (results_.empty()) return false;
        result = results_.front();
        results_.pop_front();
        --outstanding_;
        return true;
    }

    void Stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        queued_.notify_all();
        reported_.notify_all();
    }

  private:
    struct Pending {
        const std::uint8_t* buffer;
        AsyncWriteRequest request;
    };

    // Runs until Stop, and after it until every issued write has been done.
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            queued_.wait(lock, [&] { return !queue_.empty() || stopped_; });
            if (queue_.empty()) return;
            const Pending pending = queue_.front();
            queue_.pop_front();
            int error = ECANCELED;
            if (failure_ == 0) {
                lock.unlock();
                error = Write(pending);
                lock.lock();
                failure_ = error;
            }
            results_.push_back({pending.request.tag, error});
            reported_.notify_all();
        }
    }

    int Write(const Pending& pending) {
        if (hook_) {
            const int injected = hook_(pending.request);
            if (injected != 0) return injected;
        }
        const std::int64_t written =
            file_.WriteAt(pending.buffer, pending.request.size, pending.request.offset);
        // errno is this thread's own: the shared handle's LastError may be another thread's.
        return written == static_cast<std::int64_t>(pending.request.size) ? 0
               : errno != 0                                               ? errno
                                                                          : EIO;
    }

    File& file_;
    const AsyncWriteHook hook_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable reported_;
    std::deque<Pending> queue_;
    std::deque<AsyncWriteResult> results_;
    std::size_t outstanding_ = 0;  // issued, result not yet taken
    bool stopped_ = false;
    int failure_ = 0;  // errno of the write that failed; the worker's own
    std::thread worker_;
};

}  // namespace

std::unique_ptr<AsyncWriter> StartThreadWriter(File& file, AsyncWriteHook hook) {
    return std::make_unique<ThreadWriter>(file, std::move(hook));
}

}  // namespace platform::detail
