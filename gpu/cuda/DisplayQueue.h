// The pictures the parser has handed over for display and not yet delivered, in display order,
// with one in-use flag per decode surface: a surface is not decoded into again while its
// picture waits here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace cuda {

struct DisplayRecord {
    std::int32_t pictureIndex = 0;
    std::int32_t progressive = 1;
    std::int32_t topFieldFirst = 0;
    std::int32_t repeatCount = 0;
    std::int64_t timestamp = 0;
};

class DisplayQueue {
  public:
    static constexpr std::size_t kCapacity = 20;

    // Marks the picture's surface in use and appends it; while the queue is full, waits in steps
    // of 1 ms until an entry frees. False, with nothing queued, when decoding ends meanwhile or
    // the index is not a surface of the queue.
    bool Enqueue(const DisplayRecord& record);
    // The oldest record, without waiting.
    std::optional<DisplayRecord> Dequeue();
    // Waits in steps of 1 ms while the surface is in use; false when decoding ends meanwhile.
    bool WaitUntilFree(std::int32_t pictureIndex);
    void Release(std::int32_t pictureIndex);
    void EndDecoding();

  private:
    static bool Valid(std::int32_t pictureIndex);
    // Runs `attempt` under the lock every 1 ms until it succeeds; false once decoding ended.
    template <typename Attempt>
    bool Retry(Attempt attempt);

    mutable std::mutex mutex_;
    std::array<DisplayRecord, kCapacity> records_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::array<bool, kCapacity> inUse_{};
    bool ended_ = false;
};

}  // namespace cuda
