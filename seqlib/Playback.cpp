// The playback engine of every sequencer: a thread that reads frames through the sequencer's own
// ReadFrame into the back image, swaps it with the front image and hands that to the client
// through OnNewFrame. Two pacings: a fixed rate (forward or backward, skipping frames when the
// client is late) and the recorded timestamps (forward, with long gaps cut, a lag report and
// seek requests).
//
// The hard part is the lifetime of the thread. It is always joined: Stop, Close and the
// destructors wait for its end, also right after Play, so no callback runs after they return.
// A callback on the playback thread cannot wait for its own thread; there Stop only clears the
// flag. The thread holds playbackLock_ for its whole life and never takes stateLock_, which
// serialises start and stop. Callbacks receive a copy of the playing flag, so that a client
// clearing it never races with the threads that read it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/Text.h"
#include "seqlib/Sequencer.h"

using namespace seqlib;

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The playback thread's sequencer, null on every other thread.
thread_local const YSequencer* tPlaybackOwner = nullptr;

constexpr double kPausedPeriod = 0.1;          // seconds between looks at the rate at rate 0
constexpr std::int64_t kLongestWaitMs = 1000;  // no sleep or wait is longer
constexpr nanoseconds kReportInterval = std::chrono::seconds(1);  // skip and lag reports
constexpr double kLagThresholdMs = 99.0;

double PeriodOf(double rate) {
    return rate == 0.0 ? kPausedPeriod : 1.0 / std::fabs(rate);
}
// The rate a run plays at: a NaN rate pauses, as rate 0 does.
double PlayedRate(double stored) {
    return std::isnan(stored) ? 0.0 : stored;
}
// The whole periods by which `carry` exceeds one period, taken off `carry`: the frames the
// client is behind by. Counted by division, at most `limit`, and none at period 0 (an infinite
// rate), so that no rate makes the count run without end.
std::int64_t TakeFramesBehind(double& carry, double period, std::uint32_t limit) {
    if (!(carry > period) || !(period > 0.0)) return 0;
    const double behind = std::ceil(carry / period) - 1.0;
    carry -= behind * period;
    return static_cast<std::int64_t>(std::min(behind, static_cast<double>(limit)));
}
int DirectionOf(double rate) {
    return rate > 0.0 ? 1 : (rate < 0.0 ? -1 : 0);
}
double Seconds(nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}
double Milliseconds(nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}
// Clamped before the conversion: the wait before a frame of a tiny rate does not fit 64 bits.
milliseconds BoundedWait(double ms) {
    return milliseconds(
        static_cast<std::int64_t>(std::clamp(ms, 0.0, static_cast<double>(kLongestWaitMs))));
}

// The loop range of one run. With start <= end it covers start .. end; with start > end it
// wraps: start .. count and 1 .. end.
struct LoopRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    bool Active() const { return start != 0 && end != 0; }
    bool Wraps() const { return start > end; }
    bool Outside(std::uint32_t frame) const {
        return Wraps() ? (end < frame && frame < start) : (frame < start || frame > end);
    }
};

// What a fixed-rate step does after a frame was shown.
struct FixedRateStep {
    enum Kind { kRead, kEndOfSequence, kEndOfLoopRange } kind = kRead;
    std::uint32_t frame = 0;     // kRead: the frame to read; kEndOfSequence: the read index
                                 // during the notification
    std::uint32_t resumeAt = 0;  // the frame playback goes on at
};

// The next frame of a fixed-rate run from `readIndex`, `step` frames on (negative: backward).
// `lastRead` is the frame read by the run's previous step, so that a wrapping range notices a
// step that passed its end.
FixedRateStep PickFixedRateStep(std::uint32_t readIndex, std::int64_t step, std::uint32_t count,
                                const LoopRange& range, std::uint32_t lastRead) {
    const bool forward = step > 0;
    std::int64_t next = readIndex + step;
    if (next < 0) next = 0;
    const FixedRateStep endOfRange{FixedRateStep::kEndOfLoopRange, 0,
                                   forward ? range.start : range.end};
    if (range.Active() && range.Wraps()) {
        if (next == 0) next = count;
        if (next > count) next = 1;
        const auto frame = static_cast<std::uint32_t>(next);
        if (range.Outside(frame)) return endOfRange;
        if (forward && lastRead <= range.end && range.end < frame) return endOfRange;
        if (!forward && frame < range.start && range.start <= lastRead) return endOfRange;
        return {FixedRateStep::kRead, frame, 0};
    }
    if (range.Active()) {
        if (next == 0 || next > count || range.Outside(static_cast<std::uint32_t>(next))) {
            return endOfRange;
        }
        return {FixedRateStep::kRead, static_cast<std::uint32_t>(next), 0};
    }
    if (next == 0) return {FixedRateStep::kEndOfSequence, 1, count};
    if (next > count) return {FixedRateStep::kEndOfSequence, count, 1};
    return {FixedRateStep::kRead, static_cast<std::uint32_t>(next), 0};
}

// Exchanges the pixel buffers, user data, timestamps, metadata and ImageInfo of two images,
// keeping what each knows about its buffer's size.
void ExchangeImages(CQuorinImage& a, CQuorinImage& b) {
    const std::size_t capacityA = a.BufferCapacity();
    const std::size_t capacityB = b.BufferCapacity();
    ImageData dataA = std::move(*a.GetImageData());
    ImageData dataB = std::move(*b.GetImageData());
    std::swap(*a.GetImageInfo(), *b.GetImageInfo());
    a.SetImageData(std::move(dataB), capacityB);
    b.SetImageData(std::move(dataA), capacityA);
}

// Timestamps of timestamp playback: milliseconds resolution, milliseconds as signed 16 bits.
std::int64_t TimestampMs(const FrameTimestamp& timestamp) {
    return std::int64_t{timestamp.seconds} * 1000 +
           static_cast<std::int16_t>(timestamp.milliseconds);
}

}  // namespace

// --- Starting and stopping ------------------------------------------------------------------

bool YSequencer::Play() {
    return StartPlayback(false);
}

bool YSequencer::PlayByTimestamp() {
    return StartPlayback(true);
}

bool YSequencer::StartPlayback(bool byTimestamp) {
    TraceText(byTimestamp ? L"Timestamped Playback initialization"
                          : L"Fixed Rate Playback initialization");
    if (!IsOpen()) return SetError(kErrNoSequenceOrInvalidImage);
    const auto runningInMode = [&] { return playing_ && timestampMode_ == byTimestamp; };
    if (OnPlaybackThread()) {
        // A callback cannot wait for its own thread to end, so it cannot start another one.
        return SetError(runningInMode() ? kErrSuccess : kErrWrongMode);
    }
    {
        std::lock_guard lock(stateLock_);
        if (runningInMode()) return SetError(kErrSuccess);
        // Playback in the other mode, or a thread that a callback ended and that is not joined.
        StopPlayback();
        playing_ = true;
        timestampMode_ = byTimestamp;
        const std::uint32_t index = GetReadIndex();
        if (index == 0 || index > GetFrameCount()) SetReadIndex(1);
        try {
            playbackThread_ = std::thread(
                byTimestamp ? &TimestampPlaybackThread : &FixedRatePlaybackThread, this);
        } catch (const std::exception&) {  // no thread could be made
            playing_ = false;
            return SetError(kErrOutOfMemory);
        }
    }
    TraceText(L"Play initialized");
    return SetError(kErrSuccess);
}

bool YSequencer::Stop() {
    LogText(L"Stop");
    if (OnPlaybackThread()) {
        StopPlayback();
        return SetError(kErrSuccess);
    }
    std::lock_guard lock(stateLock_);
    // A thread left running is stopped even when the sequence lost its frames meanwhile.
    if (!IsOpen() && !playbackThread_.joinable()) return SetError(kErrNoSequenceOrInvalidImage);
    StopPlayback();
    return SetError(kErrSuccess);
}

void YSequencer::StopPlayback() {
    if (OnPlaybackThread()) {
        playing_ = false;
        return;
    }
    // Cleared under the lock, so that a Play running meanwhile cannot set the flag again
    // between the clear and the join.
    std::lock_guard lock(stateLock_);
    playing_ = false;
    if (!playbackThread_.joinable()) return;
    seekEvent_.Set();  // ends the run's wait at once
    playbackThread_.join();
}

bool YSequencer::OnPlaybackThread() const {
    return tPlaybackOwner == this;
}

void YSequencer::SetPlaybackClock(PlaybackClock* clock) {
    playbackClock_ = clock != nullptr ? clock : &RealTimePlaybackClock();
}

// --- Loop range and seeks ---------------------------------------------------------------------

void YSequencer::SetLoopRange(std::uint32_t start, std::uint32_t end) {
    const std::uint32_t count = GetFrameCount();
    if ((start == 0 && end == 0) || count == 0) {
        start = end = 0;
    } else {
        start = std::min(std::max(start, 1u), count);
        end = std::min(std::max(end, 1u), count);
    }
    loopRangeStart_ = start;
    loopRangeEnd_ = end;
}

void YSequencer::GetLoopRange(std::uint32_t& start, std::uint32_t& end) const {
    start = loopRangeStart_;
    end = loopRangeEnd_;
}

bool YSequencer::SeekToTime(std::int32_t seconds, std::int16_t milliseconds) {
    if (!playing_ || !timestampMode_) return SetError(kErrWrongMode);
    {
        std::lock_guard lock(seekLock_);
        seekSeconds_ = seconds;
        seekMilliseconds_ = static_cast<std::uint16_t>(milliseconds);
        seekFrame_ = 0;
        seekPending_ = true;
    }
    seekEvent_.Set();
    return SetError(kErrSuccess);
}

bool YSequencer::SeekToFrame(std::uint32_t frame) {
    if (!playing_ || !timestampMode_) return SetError(kErrWrongMode);
    {
        std::lock_guard lock(seekLock_);
        seekSeconds_ = 0;
        seekMilliseconds_ = 0;
        seekFrame_ = frame;
        seekPending_ = true;
    }
    seekEvent_.Set();
    return SetError(kErrSuccess);
}

bool YSequencer::TakeSeekRequest(std::uint32_t& frame, std::int64_t& shiftMs) {
    std::lock_guard lock(seekLock_);
    if (!seekPending_) return false;
    seekPending_ = false;
    frame = seekFrame_;
    shiftMs = std::int64_t{seekSeconds_} * 1000 + static_cast<std::int16_t>(seekMilliseconds_);
    return true;
}

// --- The playback thread ----------------------------------------------------------------------

void YSequencer::FixedRatePlaybackThread(YSequencer* sequencer) {
    sequencer->RunPlaybackThread(false);
}

void YSequencer::TimestampPlaybackThread(YSequencer* sequencer) {
    sequencer->RunPlaybackThread(true);
}

void YSequencer::RunPlaybackThread(bool byTimestamp) {
    tPlaybackOwner = this;
    std::lock_guard lock(playbackLock_);
    if (byTimestamp) {
        std::lock_guard seek(seekLock_);
        seekPending_ = false;
    }
    // Nothing may leave the thread: an exception would end the program.
    try {
        TraceText(L"Starting playback");
        while (playing_) {
            if (byTimestamp) {
                RunTimestampPlayback();
            } else {
                RunFixedRatePlayback();
            }
        }
    } catch (...) {
        // A client callback or an allocation failed: this playback ends, the thread still
        // reports its end.
        playing_ = false;
    }
    try {
        const Receiver receiver = CurrentReceiver();
        receiver.callbacks->OnPlaybackStopped(receiver.user1, receiver.user2);
        TraceText(L"Playback Stopped");
    } catch (...) {
        // The thread ends all the same; Stop and Close still find it joinable.
    }
    tPlaybackOwner = nullptr;
}

bool YSequencer::NotifyPlaying(PlayingNotification notification, YSequencerCallbacks& callbacks,
                               std::uintptr_t user1, std::uintptr_t user2) {
    bool stillPlaying = playing_;
    (callbacks.*notification)(&stillPlaying, user1, user2);
    if (!stillPlaying) playing_ = false;
    return playing_;
}

bool YSequencer::NotifyReceiver(PlayingNotification notification) {
    const Receiver receiver = CurrentReceiver();
    return NotifyPlaying(notification, *receiver.callbacks, receiver.user1, receiver.user2);
}

void YSequencer::HandOverFrame(std::uint32_t frame) {
    ExchangeImages(frontImage_, backImage_);
    SetReadIndex(frame);
    const Receiver receiver = CurrentReceiver();
    receiver.callbacks->OnNewFrame(&frameImage_, receiver.user1, receiver.user2);
    NotifyPlaying(&YSequencerCallbacks::OnAfterFrame, *receiver.callbacks, 0, 0);
}

void YSequencer::RunFixedRatePlayback() {
    PlaybackClock& clock = *playbackClock_;
    lagging_ = false;
    nanoseconds logMark = clock.Now();
    std::int32_t skipped = 0;

    LoopRange range;
    GetLoopRange(range.start, range.end);
    if (range.Active() && range.Outside(GetReadIndex())) SetReadIndex(range.start);

    std::uint32_t current = GetReadIndex();
    ReadFrame(&backImage_, current);
    double lastRate = PlayedRate(playbackRate_);
    int direction = DirectionOf(lastRate);
    double period = PeriodOf(lastRate);
    double carry = 0.0;
    nanoseconds last = clock.Now();
    // The frame read when the run started counts as the last one read, so that the first step
    // of a run inside a wrapping range is judged from where the run stands.
    std::uint32_t lastRead = current;

    while (playing_) {
        const nanoseconds now = clock.Now();
        const double elapsed = Seconds(now - last);
        if (elapsed < period) {
            // 0.9 of the remaining time plus 1 ms, so the frame is not shown late. The wait is
            // on the seek event, which nothing but Stop sets in this mode, so a stop ends it.
            clock.WaitForEvent(seekEvent_, BoundedWait((period - elapsed) * 900.0 + 1.0));
            continue;
        }
        if (lastRate != 0.0) {
            HandOverFrame(current);
            if (!playing_) return;
        }

        const double rate = PlayedRate(playbackRate_);
        std::int64_t late = 0;
        if (rate == lastRate) {
            carry += elapsed - period;
            late = TakeFramesBehind(carry, period, GetFrameCount());
            skipped = static_cast<std::int32_t>(
                std::min<std::int64_t>(skipped + late, std::numeric_limits<std::int32_t>::max()));
        } else {
            direction = DirectionOf(rate);
            lastRate = rate;
            period = PeriodOf(rate);
            carry = 0.0;
        }

        if (now - logMark > kReportInterval) {
            logMark = now;
            if (skipped != 0) {
                LogText(platform::FormatBounded(kLogLineCapacity, L"Playback skipped %d frames.",
                                                skipped));
                skipped = 0;
            }
        }

        if (lastRate != 0.0) {
            const std::int64_t step =
                direction * (std::int64_t{std::max(skipCount_.load(), 0)} + late + 1);
            const FixedRateStep next =
                PickFixedRateStep(GetReadIndex(), step, GetFrameCount(), range, lastRead);
            switch (next.kind) {
                case FixedRateStep::kEndOfSequence:
                    SetReadIndex(next.frame);
                    if (NotifyReceiver(&YSequencerCallbacks::OnEndOfSequence)) {
                        SetReadIndex(next.resumeAt);
                    }
                    return;
                case FixedRateStep::kEndOfLoopRange:
                    if (NotifyReceiver(&YSequencerCallbacks::OnEndOfLoopRange)) {
                        SetReadIndex(next.resumeAt);
                    }
                    return;
                case FixedRateStep::kRead:
                    ReadFrame(&backImage_, next.frame);
                    lastRead = current = next.frame;
                    break;
            }
        }
        last = now;
    }
}

void YSequencer::RunTimestampPlayback() {
    PlaybackClock& clock = *playbackClock_;
    lagging_ = false;
    LoopRange range;
    GetLoopRange(range.start, range.end);
    if (range.Active() && range.Outside(GetReadIndex())) SetReadIndex(range.start);
    bool resync = false;

    ReadCurrentFrame(&backImage_);
    std::uint32_t current = GetReadIndex();
    std::int64_t referenceMs = TimestampMs(backImage_.GetImageData()->timestamp);
    double due = 0.0;  // ms after base at which the back image is shown
    nanoseconds base = clock.Now();
    nanoseconds lagMark = base;

    while (playing_) {
        std::uint32_t seekFrame = 0;
        std::int64_t shiftMs = 0;
        if (TakeSeekRequest(seekFrame, shiftMs)) {
            if (seekFrame != 0) {
                SetReadIndex(seekFrame);
                return;
            }
            base += milliseconds(shiftMs);
        }

        const nanoseconds now = clock.Now();
        const double elapsed = Milliseconds(now - base);
        if (elapsed < due) {
            clock.WaitForEvent(seekEvent_, BoundedWait((due - elapsed) * 0.9));
            continue;
        }

        if (now - lagMark > kReportInterval) {
            const double behind = elapsed - due;
            lagging_ = behind > kLagThresholdMs;
            if (lagging_) {
                LogText(platform::FormatBounded(kLogLineCapacity,
                                                L"Playback is lagging behind by %.0f ms", behind));
            }
            lagMark = now;
        }

        HandOverFrame(current);
        if (!playing_) return;

        std::uint32_t next = GetReadIndex() + 1;
        if (range.Active()) {
            if (range.Wraps() && next > GetFrameCount()) next = 1;
            if (range.Outside(next)) {
                if (NotifyReceiver(&YSequencerCallbacks::OnEndOfLoopRange)) {
                    SetReadIndex(range.start);
                }
                return;
            }
        } else if (next > GetFrameCount()) {
            if (NotifyReceiver(&YSequencerCallbacks::OnEndOfSequence)) {
                SetReadIndex(1);
            }
            return;
        }

        ReadFrame(&backImage_, next);
        current = next;
        const std::int64_t frameMs = TimestampMs(backImage_.GetImageData()->timestamp);
        // Time that runs backward starts a new reference at this frame.
        if (frameMs < referenceMs) resync = true;
        if (resync) {
            base = clock.Now();
            referenceMs = frameMs;
        }
        due = static_cast<double>(frameMs - referenceMs);
        // A long gap is cut, and the frame after it gets a new reference.
        const std::int32_t maxGap = maxTimestampGap_;
        resync = static_cast<std::int64_t>(due - elapsed) > maxGap;
        if (resync) due = elapsed + maxGap;
    }
}
