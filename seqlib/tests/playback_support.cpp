/*
 * Implements the recording client, the numbered test sequences and the fixture steps that the
 * playback tests are built on. Notifications arrive on the playback thread and are stored under a
 * mutex with their clock time; the test thread reads them back as copies and derives orders,
 * numbers and intervals from those. A test calls Prepare, adjusts the sequence or client, and then
 * runs PlayToStop.
 */
#include "seqlib/tests/playback_support.h"

#include <cmath>

namespace playback_testing {

std::size_t RecordingClient::Record(std::string what) {
    std::lock_guard lock(mutex_);
    // Must be decided before `what` is moved from below. A leading digit marks a frame; "end",
    // "range" and "stopped" do not count.
    const bool isFrame = !what.empty() && std::isdigit(static_cast<unsigned char>(what[0]));
    notifications_.push_back({std::move(what), clock_.Now()});
    if (isFrame) ++frames_;
    return frames_;
}

std::string RecordingClient::Order() const {
    std::string order;
    for (const Notification& n : Notifications())
        order += (order.empty() ? "" : " ") + n.what;
    return order;
}

std::vector<Notification> RecordingClient::Notifications() const {
    // Returns a copy, so callers can go through it without the lock while playback adds more.
    std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<nanoseconds> RecordingClient::FrameTimes() const {
    std::vector<nanoseconds> times;
    for (const Notification& n : Notifications()) {
        if (std::isdigit(static_cast<unsigned char>(n.what[0]))) times.push_back(n.at);
    }
    return times;
}

std::vector<int> RecordingClient::FrameNumbers() const {
    std::vector<int> numbers;
    for (const Notification& n : Notifications()) {
        if (std::isdigit(static_cast<unsigned char>(n.what[0])))
            numbers.push_back(std::stoi(n.what));
    }
    return numbers;
}

std::size_t RecordingClient::FrameCount() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::unique_ptr<CQuorinSequencerRAM> MakeSequence(const std::vector<std::int64_t>& timestampsMs) {
    auto sequence = std::make_unique<CQuorinSequencerRAM>();
    EXPECT_TRUE(sequence->Create());
    CQuorinImage image;
    EXPECT_TRUE(image.Allocate(8, 8, 8, 8, kFormatMono));
    for (std::size_t i = 0; i < timestampsMs.size(); ++i) {
        // The pixel holds 8 bits, so numbers are unique up to frame 255; frame 256 would read as
        // 0.
        image.GetImageData()->plane0[0] = static_cast<std::uint8_t>(i + 1);
        // An offset of 1040 ms gives 1001040, stored as 1001 s and 40 ms.
        const std::int64_t ms = 1'000'000 + timestampsMs[i];
        image.SetTimestamp(static_cast<std::int32_t>(ms / 1000),
                           static_cast<std::uint16_t>(ms % 1000), 0);
        EXPECT_TRUE(sequence->WriteFrame(&image));
    }
    image.Release(true);
    return sequence;
}

std::unique_ptr<CQuorinSequencerRAM> MakeSequence(std::size_t count) {
    std::vector<std::int64_t> timestamps;
    for (std::size_t i = 0; i < count; ++i)
        timestamps.push_back(static_cast<std::int64_t>(i) * 40);
    return MakeSequence(timestamps);
}

void PlaybackTest::Prepare(std::unique_ptr<CQuorinSequencerRAM> sequence,
                           std::size_t stopAfterFrames) {
    // The old sequence goes before the client is replaced, since its thread may still call that
    // client. The client is new each time, so `onFrame` has to be set after Prepare; the clock is
    // not set back.
    sequence_.reset();
    client_ = std::make_unique<RecordingClient>(clock_, stopAfterFrames);
    sequence_ = std::move(sequence);
    sequence_->SetPlaybackClock(&clock_);
    sequence_->SetCallbacks(client_.get(), 0, 0);
}

std::string PlaybackTest::PlayToStop(bool byTimestamp) {
    EXPECT_TRUE(byTimestamp ? sequence_->PlayByTimestamp() : sequence_->Play());
    // The stop event stays set once signalled, so each run needs its own Prepare; otherwise this
    // returns at once.
    EXPECT_TRUE(client_->WaitStopped());
    EXPECT_TRUE(sequence_->Stop());
    return client_->Order();
}

std::vector<std::int64_t> PlaybackTest::FrameIntervalsMs() const {
    const std::vector<nanoseconds> times = client_->FrameTimes();
    std::vector<std::int64_t> intervals;
    // Starts at the second frame: n frames give n - 1 intervals, and none or one gives an empty
    // list.
    for (std::size_t i = 1; i < times.size(); ++i) {
        intervals.push_back(std::llround(
            std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count()));
    }
    return intervals;
}

}  // namespace playback_testing
