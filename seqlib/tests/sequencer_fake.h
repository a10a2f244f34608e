// A minimal sequencer over a list of timestamps, for the tests of the base class: it counts the
// reads and flushes that the base operations cause.
#pragma once

#include <vector>

#include "seqlib/Sequencer.h"

// Answers the sequencer calls from a vector of timestamps and from the fields of the base class,
// and stores no pixels. The constructor sets header_.allocatedFrames from the vector, but
// GetFrameTimestamp checks against the vector itself, so a test that changes the header through
// MutableHeader can claim more frames than have timestamps. Frame numbers start at 1.
class FakeSequencer : public YSequencer {
  public:
    explicit FakeSequencer(std::vector<FrameTimestamp> timestamps = {})
        : timestamps_(std::move(timestamps)) {
        // Counts the member, since the parameter was moved from in the initializer list.
        header_.allocatedFrames = static_cast<std::uint32_t>(timestamps_.size());
        readIndex_ = 1;
    }

    bool IsOpen() override { return !timestamps_.empty(); }
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return 0; }
    bool CanRewrite() override { return true; }
    bool ReadCurrentFrame(CQuorinImage*) override { return true; }
    bool ReadFrame(CQuorinImage*, std::uint32_t) override { return true; }
    // Only raises the notification: no frame is added and the write index stays put.
    bool WriteFrame(CQuorinImage*) override {
        NotifyFrameWritten();
        return true;
    }
    bool Close() override { return true; }
    void Flush() override { ++flushes; }
    void Truncate(std::uint32_t) override {}
    // Stored without clamping, so a test can place the read index outside the sequence.
    void SetReadIndex(std::uint32_t index) override { readIndex_ = index; }
    std::uint32_t GetReadIndex() override { return readIndex_; }
    void SetWriteIndex(std::uint32_t index) override { writeIndex_ = index; }
    std::uint32_t GetWriteIndex() override { return writeIndex_; }
    void SetFrameRate(double rate) override { header_.frameRate = rate; }
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override {
        // Counted before the range check, so failed reads count too.
        ++timestampReads;
        seconds = 0;
        milliseconds = 0;
        microseconds = 0;
        // Frame 0 has to be refused here, as frame - 1 would wrap around; the outputs are already
        // zero on this path.
        if (frame == 0 || frame > timestamps_.size()) return SetError(kErrInvalidIndex);
        seconds = timestamps_[frame - 1].seconds;
        milliseconds = timestamps_[frame - 1].milliseconds;
        microseconds = timestamps_[frame - 1].microseconds;
        return SetError(kErrSuccess);
    }

    SequenceHeader& MutableHeader() { return header_; }
    bool LogCompressSizeSetting() const { return logCompressSize_; }

    int flushes = 0;
    int timestampReads = 0;

  private:
    std::vector<FrameTimestamp> timestamps_;
};
