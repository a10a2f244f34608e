/*
 * A ring of records and an in-use flag per surface, all under one mutex, join the thread that
 * decodes to the one that takes pictures. Dequeue leaves the flag raised, so the taker must call
 * Release afterwards or WaitUntilFree goes on waiting. EndDecoding fails both waits, yet records
 * already queued can still be dequeued.
 */
#include "gpu/cuda/DisplayQueue.h"

#include <chrono>
#include <thread>

namespace cuda {
namespace {

constexpr auto kPause = std::chrono::milliseconds(1);

}  // namespace

bool DisplayQueue::Valid(std::int32_t pictureIndex) {
    return pictureIndex >= 0 && static_cast<std::size_t>(pictureIndex) < kCapacity;
}

template <typename Attempt>
bool DisplayQueue::Retry(Attempt attempt) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return false;
            if (attempt()) return true;
        }
        // Sleeps with the mutex released; otherwise Dequeue, Release and EndDecoding could not
        // change what the attempt tests.
        std::this_thread::sleep_for(kPause);
    }
}

bool DisplayQueue::Enqueue(const DisplayRecord& record) {
    if (!Valid(record.pictureIndex)) return false;
    return Retry([&] {
        if (count_ == kCapacity) return false;
        inUse_[static_cast<std::size_t>(record.pictureIndex)] = true;
        // With head_ 18 and count_ 3 the slot is 21 % 20 = 1.
        records_[(head_ + count_) % kCapacity] = record;
        ++count_;
        return true;
    });
}

std::optional<DisplayRecord> DisplayQueue::Dequeue() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    const DisplayRecord record = records_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return record;
}

bool DisplayQueue::WaitUntilFree(std::int32_t pictureIndex) {
    if (!Valid(pictureIndex)) return false;
    return Retry([&] { return !inUse_[static_cast<std::size_t>(pictureIndex)]; });
}

void DisplayQueue::Release(std::int32_t pictureIndex) {
    if (!Valid(pictureIndex)) return;
    std::lock_guard lock(mutex_);
    inUse_[static_cast<std::size_t>(pictureIndex)] = false;
}

void DisplayQueue::EndDecoding() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

}  // namespace cuda
