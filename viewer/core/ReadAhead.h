// One frame read ahead of the shown one: while the window composes the frame it shows, a thread
// of the view's own reads the frame a step further on in the same direction, so that the next
// step finds it read. A frame is handed over only when it is the one asked for and its read
// succeeded; anything else (a jump, a turn, a failed read) is read by the caller as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"

namespace viewer {

class FrameReadAhead {
  public:
    explicit FrameReadAhead(YSequence& sequence);
    // Waits for a read under way and joins the thread.
    ~FrameReadAhead();
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // Reads `frame` (1-based) on the read-ahead thread, after the read under way; it replaces
    // a frame asked for whose read has not begun.
    void Request(std::uint32_t frame);
    // When `frame` was asked for: waits for its read and, when it succeeded, swaps the image
    // holding it with `image` and is true. False, `image` untouched, otherwise.
    bool Take(std::uint32_t frame, YImage*& image);
    // Forgets what was asked for and read, after the read under way (before the sequence is
    // closed or replaced).
    void Cancel();

  private:
    void Run();

    YSequence& sequence_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint32_t requested_ = 0;  // the frame to read next; 0: none
    std::uint32_t reading_ = 0;    // the frame being read; 0: none
    std::uint32_t ready_ = 0;      // the frame `image_` holds, read without fault; 0: none
    bool stopping_ = false;
    YImage* image_;
    std::thread thread_;  // started by the first request
};

}  // namespace viewer
