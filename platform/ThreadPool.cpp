#include "platform/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Set on a pool's workers and on a caller while it runs bands: bands asked for from there run
// on that thread, so a band never waits for a worker that may be waiting for it.
thread_local bool insideBand = false;

class BandScope {
  public:
    BandScope() : previous_(insideBand) { insideBand = true; }
    ~BandScope() { insideBand = previous_; }
    BandScope(const BandScope&) = delete;
    BandScope& operator=(const BandScope&) = delete;

  private:
    bool previous_;
};

bool CallBand(const BandWork& band, std::size_t begin, std::size_t end) {
    try {
        return band(begin, end);
    } catch (...) {
        return false;  // pixel work reports failure through its result, never by throwing
    }
}

std::atomic<unsigned> threadLimit{0};

constexpr unsigned kBandsPerThread = 3;

constexpr std::chrono::microseconds kLookBeforeSleeping{200};

}  // namespace

struct ThreadPool::Job {
    const BandWork* band;
    std::size_t remaining;
    bool ok = true;
};

ThreadPool::ThreadPool(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i)
        workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

bool ThreadPool::Run(std::size_t count, unsigned bands, const BandWork& band) {
    if (count == 0) return true;
    const std::size_t used = std::min<std::size_t>(count, std::max(bands, 1u));
    if (used == 1 || Threads() == 1 || insideBand) return CallBand(band, 0, count);
    const auto bandStart = [&](std::size_t i) { return count * i / used; };
    Job job{&band, used};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 1; i < used; ++i)
            tasks_.push_back({&job, bandStart(i), bandStart(i + 1)});
        queued_.store(tasks_.size(), std::memory_order_relaxed);
    }
    wake_.notify_all();
    const bool ok = Perform({&job, 0, bandStart(1)});
    std::unique_lock<std::mutex> lock(mutex_);
    Finish(job, ok);
    // Bands of this job that no worker has taken yet are run here rather than waited for.
    for (;;) {
        const auto own = std::find_if(tasks_.begin(), tasks_.end(),
                                      [&](const Task& task) { return task.job == &job; });
        if (own == tasks_.end()) break;
        const Task task = *own;
        tasks_.erase(own);
        queued_.store(tasks_.size(), std::memory_order_relaxed);
        lock.unlock();
        const bool taskOk = Perform(task);
        lock.lock();
        Finish(job, taskOk);
    }
    finished_.wait(lock, [&] { return job.remaining == 0; });
    return job.ok;
}

bool ThreadPool::Perform(const Task& task) {
    const BandScope scope;
    return CallBand(*task.job->band, task.begin, task.end);
}

void ThreadPool::Finish(Job& job, bool ok) {
    job.ok = job.ok && ok;
    if (--job.remaining == 0) finished_.notify_all();
}

void ThreadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (tasks_.empty() && !stopping_) {
            // Frames come back to back: a worker that looks for a while before it sleeps starts
            // on the next one without waiting to be woken.
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
            while (queued_.load(std::memory_order_relaxed) == 0 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, nothing left
        const Task task = tasks_.front();
        tasks_.pop_front();
        queued_.store(tasks_.size(), std::memory_order_relaxed);
        lock.unlock();
        const bool ok = Perform(task);
        lock.lock();
        Finish(*task.job, ok);
    }
}

unsigned ThreadsFromSetting(const char* setting, unsigned cores) {
    cores = std::max(cores, 1u);
    if (setting == nullptr || *setting == '\0') return cores;
    unsigned value = 0;
    const char* end = setting + std::strlen(setting);
    const auto [rest, error] = std::from_chars(setting, end, value);
    if (error != std::errc{} || rest != end || value == 0) {
        DebugOutput(L"TARNEL_PIXEL_THREADS is not a thread count: " + Utf8ToWide(setting) + L"\n");
        return cores;
    }
    return std::min(value, cores);
}

ThreadPool& PixelPool() {
    static ThreadPool pool(ThreadsFromSetting(std::getenv("TARNEL_PIXEL_THREADS"),
                                              std::thread::hardware_concurrency()));
    return pool;
}

void SetPixelThreadLimit(unsigned threads) {
    threadLimit.store(threads);
}

unsigned PixelThreads() {
    const unsigned size = PixelPool().Threads();
    const unsigned limit = threadLimit.load();
    return limit == 0 ? size : std::min(limit, size);
}

bool RunRowBands(std::size_t rows, std::uint64_t pixelsPerRow, const BandWork& band) {
    const std::uint64_t pixels = rows * pixelsPerRow;
    if (pixels < kParallelPixels) return CallBand(band, 0, rows);
    const unsigned threads = PixelThreads();
    if (threads == 1) return CallBand(band, 0, rows);
    // Bands are taken by whichever thread is free: several per thread even out threads that
    // the machine's other work slows down.
    const std::uint64_t bySize = pixels / (kParallelPixels / 2);
    const auto bands = static_cast<unsigned>(
        std::min<std::uint64_t>(std::uint64_t{threads} * kBandsPerThread, bySize));
    return PixelPool().Run(rows, bands, band);
}

}  // namespace platform
