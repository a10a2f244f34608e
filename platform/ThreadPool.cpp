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

constexpr unsigned kBandsPerThread = 8;

constexpr std::chrono::microseconds kLookBeforeSleeping{200};

// Looks (giving way to other threads) until `seen` or kLookBeforeSleeping has passed: pool work
// comes in quick turns, and a thread that looks takes its turn without waiting to be woken.
template <class Seen>
void LookBeforeSleeping(const Seen& seen) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
    while (!seen() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

}  // namespace

// A Run's bands. Threads take the next band from `next`; a worker joins (under the pool's
// lock, while the job is queued) before it takes any, and the caller returns only when every
// thread that joined has left, so no thread touches the job after that.
struct ThreadPool::Job {
    const BandWork* band;
    std::size_t count;
    std::size_t bands;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> users{1};  // the caller and the workers that joined
    std::atomic<bool> ok{true};

    bool Exhausted() const { return next.load(std::memory_order_relaxed) >= bands; }

    // Takes bands one after another until none is left.
    void TakeBands() {
        const BandScope scope;
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= bands) return;
            if (!CallBand(*band, count * i / bands, count * (i + 1) / bands)) {
                ok.store(false, std::memory_order_relaxed);
            }
        }
    }

    // Ends one thread's use of the job; true for the last thread.
    bool Leave() { return users.fetch_sub(1, std::memory_order_acq_rel) == 1; }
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
    Job job{&band, count, used};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(&job);
        queued_.store(jobs_.size(), std::memory_order_relaxed);
    }
    wake_.notify_all();
    job.TakeBands();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto queued = std::find(jobs_.begin(), jobs_.end(), &job);
        if (queued != jobs_.end()) {
            jobs_.erase(queued);
            queued_.store(jobs_.size(), std::memory_order_relaxed);
        }
    }
    if (!job.Leave()) {
        // The workers still on their last bands finish soon.
        const auto left = [&] { return job.users.load(std::memory_order_acquire) == 0; };
        LookBeforeSleeping(left);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, left);
    }
    return job.ok.load(std::memory_order_relaxed);
}

void ThreadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (jobs_.empty() && !stopping_) {
            // Frames come back to back.
            lock.unlock();
            LookBeforeSleeping([&] { return queued_.load(std::memory_order_relaxed) != 0; });
            lock.lock();
        }
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        Job& job = *jobs_.front();
        if (job.Exhausted()) {
            jobs_.pop_front();
            queued_.store(jobs_.size(), std::memory_order_relaxed);
            continue;
        }
        job.users.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        job.TakeBands();
        const bool last = job.Leave();
        lock.lock();
        if (last) finished_.notify_all();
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
