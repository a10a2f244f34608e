// A sequencer without pixels, for the base class's operations and searches: its frames exist
// only as timestamps, from a list or from a function of the frame number. It counts the
// timestamp reads and flushes that the base operations cause.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "seqlib/Sequencer.h"

class FakeSequencer : public YSequencer {
  public:
    // The timestamp of frame n (1-based), or none when the frame has none.
    using TimestampSource = std::function<std::optional<FrameTimestamp>(std::uint32_t frame)>;

    // Frame n has timestamps[n - 1]; the header counts them.
    explicit FakeSequencer(std::vector<FrameTimestamp> timestamps = {}) {
        header_.allocatedFrames = static_cast<std::uint32_t>(timestamps.size());
        readIndex_ = 1;
        timestampOf_ = [list = std::move(timestamps)](std::uint32_t frame) {
            return frame == 0 || frame > list.size() ? std::nullopt
                                                     : std::optional(list[frame - 1]);
        };
    }

    // Starts over with `header` (its frame count, loop start and rate), the read index and the
    // timestamps of `source`.
    void Load(const SequenceHeader& header, std::uint32_t readIndex, TimestampSource source) {
        header_ = header;
        readIndex_ = readIndex;
        timestampOf_ = std::move(source);
        flushes = 0;
        timestampReads = 0;
    }

    bool IsOpen() override { return header_.allocatedFrames != 0; }
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return 0; }
    bool CanRewrite() override { return true; }
    bool ReadCurrentFrame(CQuorinImage*) override { return true; }
    bool ReadFrame(CQuorinImage*, std::uint32_t) override { return true; }
    bool WriteFrame(CQuorinImage*) override {
        NotifyFrameWritten();
        return true;
    }
    bool Close() override { return true; }
    void Flush() override { ++flushes; }
    void Truncate(std::uint32_t) override {}
    void SetReadIndex(std::uint32_t index) override { readIndex_ = index; }
    std::uint32_t GetReadIndex() override { return readIndex_; }
    void SetWriteIndex(std::uint32_t index) override { writeIndex_ = index; }
    std::uint32_t GetWriteIndex() override { return writeIndex_; }
    void SetFrameRate(double rate) override { header_.frameRate = rate; }
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override {
        ++timestampReads;
        const std::optional<FrameTimestamp> timestamp = timestampOf_(frame);
        seconds = timestamp ? timestamp->seconds : 0;
        milliseconds = timestamp ? timestamp->milliseconds : 0;
        microseconds = timestamp ? timestamp->microseconds : 0;
        return SetError(timestamp ? kErrSuccess : kErrInvalidIndex);
    }

    SequenceHeader& MutableHeader() { return header_; }
    bool LogCompressSizeSetting() const { return logCompressSize_; }

    int flushes = 0;
    int timestampReads = 0;

  private:
    TimestampSource timestampOf_;
};
