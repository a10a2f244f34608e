// A pool of worker threads for pixel work: a frame's rows are split into contiguous bands, the
// calling thread and the workers take the bands in turn, and the call returns when every band
// is done. Each band writes only its own rows, so the result is the same whatever the
// number of bands.
//
// One pool is shared by every library (PixelPool). It has one thread per core, or as many as the
// environment variable TARNEL_PIXEL_THREADS allows (1 keeps all pixel work on the calling
// thread). Frames below kParallelPixels pixels stay on the calling thread, where waking workers
// would cost more than it gains. A band that itself asks for bands runs them on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

// A non-owning reference to `bool band(std::size_t begin, std::size_t end)`.
class BandWork {
  public:
    template <class F>
    explicit BandWork(F& band)
        : object_(&band), call_([](void* object, std::size_t begin, std::size_t end) {
              return static_cast<bool>((*static_cast<F*>(object))(begin, end));
          }) {}
    bool operator()(std::size_t begin, std::size_t end) const { return call_(object_, begin, end); }

  private:
    void* object_;
    bool (*call_)(void*, std::size_t, std::size_t);
};

class ThreadPool {
  public:
    // `threads` counts the calling thread: threads - 1 workers are started (none for 0 or 1).
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The most bands that run at once: the workers and the calling thread.
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Splits [0, count) into `bands` contiguous bands of nearly equal size (at most count) and
    // calls `band` once for each, on the calling thread and the workers, each taking the next
    // band left (without a lock, so that many small bands cost little). True when every call
    // returned true.
    bool Run(std::size_t count, unsigned bands, const BandWork& band);

  private:
    struct Job;

    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;        // a job was queued, or the pool stops
    std::condition_variable finished_;    // the last thread left a job
    std::deque<Job*> jobs_;               // jobs that may still have bands to take
    std::atomic<std::size_t> queued_{0};  // jobs_.size(), for workers looking without the lock
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The pool's size for a TARNEL_PIXEL_THREADS value (null or empty: unset) on `cores` cores: the
// value when it is a whole number from 1 to cores, cores when unset, above cores, or not a
// number (with a debug line).
unsigned ThreadsFromSetting(const char* setting, unsigned cores);

// The pool shared by the libraries, started on first use.
ThreadPool& PixelPool();

// Frames of fewer pixels than this are worked on by the calling thread alone.
inline constexpr std::uint64_t kParallelPixels = 128 * 1024;

// Lowers (or restores, up to the pool's size) the threads ForEachRowBand uses from now on; 0
// restores the pool's size. For comparisons of one thread with many.
void SetPixelThreadLimit(unsigned threads);
unsigned PixelThreads();

// Calls `band(begin, end)` over row bands of [0, rows) on the shared pool: one band on the
// calling thread when rows x pixelsPerRow is below kParallelPixels or one thread is allowed,
// else eight bands per thread (bands of at least kParallelPixels / 2 pixels). True when every
// band returned true.
bool RunRowBands(std::size_t rows, std::uint64_t pixelsPerRow, const BandWork& band);

template <class F>
bool ForEachRowBand(std::size_t rows, std::uint64_t pixelsPerRow, F&& band) {
    std::remove_reference_t<F>& callable = band;
    return RunRowBands(rows, pixelsPerRow, BandWork(callable));
}

}  // namespace platform
