/*
 * Runs one worker thread that reads a requested frame into a spare image, which the caller takes
 * by swapping pointers. A frame number moves from `requested_` through `reading_` to `ready_`, all
 * guarded by one mutex. The mutex is released during the read itself, so Request need not wait for
 * it.
 */
#include "viewer/core/ReadAhead.h"

namespace viewer {

FrameReadAhead::FrameReadAhead(YSequence& sequence)
    : sequence_(sequence), image_(YImage::CreateImage()) {}

FrameReadAhead::~FrameReadAhead() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    YImage::DeleteImage(image_);
}

void FrameReadAhead::Request(std::uint32_t frame) {
    {
        std::lock_guard lock(lock_);
        requested_ = frame;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

bool FrameReadAhead::Take(std::uint32_t frame, YImage*& image) {
    if (frame == 0) return false;
    std::unique_lock lock(lock_);
    // A frame neither pending nor being read ends the wait at once, so asking for some other frame
    // does not block.
    changed_.wait(lock, [&] { return requested_ != frame && reading_ != frame; });
    if (ready_ != frame) return false;
    std::swap(image, image_);
    ready_ = 0;
    return true;
}

void FrameReadAhead::Cancel() {
    std::unique_lock lock(lock_);
    // Cleared before the wait, so the worker finds nothing new to start when its current read
    // ends.
    requested_ = 0;
    changed_.wait(lock, [&] { return reading_ == 0; });
    ready_ = 0;
}

void FrameReadAhead::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || requested_ != 0; });
        if (stopping_) return;
        const std::uint32_t frame = requested_;
        reading_ = frame;
        requested_ = 0;
        ready_ = 0;
        lock.unlock();
        // Only this thread touches `image_` while `ready_` is 0.
        const bool read = sequence_.ReadFrame(*image_, frame);
        lock.lock();
        reading_ = 0;
        ready_ = read ? frame : 0;
        changed_.notify_all();
    }
}

}  // namespace viewer
