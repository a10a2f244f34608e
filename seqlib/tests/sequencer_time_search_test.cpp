#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "tests/support/FakeSequencer.h"

namespace {

FrameTimestamp FromMicroseconds(std::int64_t us) {
    FrameTimestamp t;
    t.seconds = static_cast<std::int32_t>(us / 1000000);
    t.milliseconds = static_cast<std::uint16_t>(us / 1000 % 1000);
    t.microseconds = static_cast<std::uint16_t>(us % 1000);
    return t;
}

// Frame timestamps of a sequence whose display order runs from `loopStart` and whose times
// rise along that order: times[k] belongs to the frame shown at position k + 1.
std::vector<FrameTimestamp> LoopRecorded(const std::vector<std::int64_t>& times,
                                         std::uint32_t loopStart) {
    const std::size_t count = times.size();
    const std::size_t first = (loopStart >= 2 && loopStart <= count) ? loopStart - 1 : 0;
    std::vector<FrameTimestamp> frames(count);
    for (std::size_t k = 0; k < count; ++k)
        frames[(first + k) % count] = FromMicroseconds(times[k]);
    return frames;
}

class SequencerTimeSearchTest : public ::testing::Test {
  protected:
    testing_support::TempRegistry registry_;
};

TEST_F(SequencerTimeSearchTest, DisplayOrderOfALoopRecordedSequence) {
    FakeSequencer s(std::vector<FrameTimestamp>(10));
    s.SetLoopStart(4);
    const std::uint32_t positionToFrame[] = {0, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3};
    const std::uint32_t frameToPosition[] = {0, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7};
    for (std::uint32_t i = 0; i <= 10; ++i) {
        EXPECT_EQ(s.GetFrameAtPosition(i), positionToFrame[i]) << i;
        EXPECT_EQ(s.GetDisplayPosition(i), frameToPosition[i]) << i;
    }
    EXPECT_EQ(s.GetFrameAtPosition(11), 0u);  // past the map
    EXPECT_EQ(s.GetDisplayPosition(0xFFFFFFFF), 0u);
    // A change of the loop start or of the frame count is seen at once.
    s.SetLoopStart(10);
    EXPECT_EQ(s.GetFrameAtPosition(1), 10u);
    EXPECT_EQ(s.GetFrameAtPosition(2), 1u);
    s.MutableHeader().allocatedFrames = 12;
    EXPECT_EQ(s.GetFrameAtPosition(3), 12u);
    EXPECT_EQ(s.GetFrameAtPosition(4), 1u);
    EXPECT_EQ(s.GetDisplayPosition(9), 12u);
}

TEST_F(SequencerTimeSearchTest, LoopStartOutsideTheSequenceMeansRecordingOrder) {
    // 0 and 1 name no loop; a loop start past the frame count (a damaged or shortened file)
    // is treated the same way instead of indexing past the order.
    for (const std::uint32_t loopStart : {0u, 1u, 11u, 15u, 0x80000000u, 0xFFFFFFFFu}) {
        FakeSequencer s(std::vector<FrameTimestamp>(10));
        s.SetLoopStart(loopStart);
        for (std::uint32_t i : {0u, 1u, 5u, 10u, 11u, 1000u}) {
            EXPECT_EQ(s.GetFrameAtPosition(i), i) << loopStart;
            EXPECT_EQ(s.GetDisplayPosition(i), i) << loopStart;
        }
        std::uint32_t frame = 0;
        EXPECT_TRUE(s.FindFrameAtTime(0, 0, 0, frame));
        EXPECT_GE(frame, 1u);
    }
}

struct SearchCase {
    bool nearest;
    std::uint32_t readIndex;
    std::int64_t at;  // microseconds
    std::uint32_t frame;
};

// Frames 1 .. 10 one second apart, starting at 100 s.
TEST_F(SequencerTimeSearchTest, Examples) {
    std::vector<FrameTimestamp> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(FromMicroseconds((100 + i) * 1000000ll));
    FakeSequencer s(frames);
    const SearchCase cases[] = {
        // Latest frame not after the time: between frames 5 and 6, from either side ...
        {false, 1, 104500000, 5},
        {false, 9, 104500000, 5},
        {false, 5, 104500000, 5},
        {false, 6, 104500000, 5},
        {false, 1, 104000000, 5},  // ... exactly at frame 5
        {false, 4, 104999999, 5},
        {false, 4, 105000000, 6},
        {false, 7, 99000000, 1},  // before the first frame
        {false, 1, 99000000, 1},
        {false, 3, 200000000, 10},  // after the last frame
        {false, 10, 200000000, 10},
        // Nearest frame: half-way between two frames gives the earlier one.
        {true, 1, 104500000, 5},
        {true, 9, 104500000, 5},
        {true, 1, 104500001, 6},
        {true, 9, 104499999, 5},
        {true, 3, 99000000, 1},
        {true, 2, 300000000, 10},
        {true, 4, 107000000, 8},
    };
    for (const SearchCase& c : cases) {
        s.SetReadIndex(c.readIndex);
        const FrameTimestamp t = FromMicroseconds(c.at);
        std::uint32_t frame = 0;
        ASSERT_TRUE(c.nearest
                        ? s.FindNearestFrame(t.seconds, t.milliseconds, t.microseconds, frame)
                        : s.FindFrameAtTime(t.seconds, t.milliseconds, t.microseconds, frame));
        EXPECT_EQ(s.GetLastErrorCode(), 0);
        EXPECT_EQ(frame, c.frame) << (c.nearest ? "nearest" : "at time") << " from " << c.readIndex
                                  << " at " << c.at;
    }
}

// Against a plain scan, on loop-recorded sequences of many lengths, from every read index.
TEST_F(SequencerTimeSearchTest, SearchesAgreeWithAScanInDisplayOrder) {
    std::mt19937 random(42);
    for (std::uint32_t count : {1u, 2u, 3u, 4u, 7u, 16u, 33u}) {
        std::vector<std::int64_t> times;
        std::int64_t now = 5000000;
        for (std::uint32_t k = 0; k < count; ++k) {
            now += 1 + random() % 3000000;
            times.push_back(now);
        }
        for (std::uint32_t loopStart : {0u, 2u, count, count / 2 + 1}) {
            FakeSequencer s(LoopRecorded(times, loopStart));
            s.SetLoopStart(loopStart);
            std::vector<std::int64_t> probes = {times.front() - 1, times.back() + 1};
            for (std::int64_t t : times)
                probes.insert(probes.end(), {t - 1, t, t + 1});
            for (std::size_t k = 0; k + 1 < times.size(); ++k) {
                probes.push_back((times[k] + times[k + 1]) / 2);
            }
            for (std::uint32_t readIndex = 1; readIndex <= count; ++readIndex) {
                for (const std::int64_t probe : probes) {
                    // Latest not after the probe (the first when before all) ...
                    std::size_t atTime = 0;
                    while (atTime + 1 < count && times[atTime + 1] <= probe)
                        ++atTime;
                    // ... and the nearest, the earlier on a tie.
                    std::size_t nearest = 0;
                    for (std::size_t k = 1; k < count; ++k) {
                        if (std::abs(times[k] - probe) < std::abs(times[nearest] - probe)) {
                            nearest = k;
                        }
                    }
                    s.SetReadIndex(readIndex);
                    const FrameTimestamp t = FromMicroseconds(probe);
                    std::uint32_t frame = 0;
                    s.FindFrameAtTime(t.seconds, t.milliseconds, t.microseconds, frame);
                    ASSERT_EQ(s.GetDisplayPosition(frame), atTime + 1)
                        << "count " << count << " loop " << loopStart << " from " << readIndex
                        << " probe " << probe;
                    s.FindNearestFrame(t.seconds, t.milliseconds, t.microseconds, frame);
                    ASSERT_EQ(s.GetDisplayPosition(frame), nearest + 1)
                        << "count " << count << " loop " << loopStart << " from " << readIndex
                        << " probe " << probe;
                }
            }
        }
    }
}

TEST_F(SequencerTimeSearchTest, SearchReadsLogarithmicallyManyTimestamps) {
    std::vector<FrameTimestamp> frames;
    for (int i = 0; i < 100000; ++i)
        frames.push_back(FromMicroseconds(i * 40000ll));
    FakeSequencer s(frames);
    s.SetLoopStart(1);
    s.SetReadIndex(1);
    std::uint32_t frame = 0;
    const FrameTimestamp t = FromMicroseconds(77777ll * 40000 + 1);
    s.FindFrameAtTime(t.seconds, t.milliseconds, t.microseconds, frame);
    EXPECT_EQ(frame, 77778u);
    EXPECT_LT(s.timestampReads, 40);
}

// Timestamps that do not rise, read indices outside the sequence, frame counts that the
// timestamps do not back: the searches still end, inside the sequence.
TEST_F(SequencerTimeSearchTest, SearchesEndOnAnyInput) {
    testing_support::DebugCapture quiet;  // reads past the timestamps log "Invalid index"
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t count = 1 + random() % 40;
        std::vector<FrameTimestamp> frames(count);
        for (auto& f : frames)
            f = FromMicroseconds(random() % 5000000);
        FakeSequencer s(frames);
        if (round % 3 == 0) s.MutableHeader().allocatedFrames = count + random() % 5;
        s.SetLoopStart(random() % (count + 3));
        s.SetReadIndex(random() % (count + 10));
        const FrameTimestamp t = FromMicroseconds(random() % 5000000);
        std::uint32_t frame = 0;
        ASSERT_TRUE(s.FindFrameAtTime(t.seconds, t.milliseconds, t.microseconds, frame));
        EXPECT_GE(frame, 1u);
        EXPECT_LE(frame, s.GetFrameCount());
        ASSERT_TRUE(s.FindNearestFrame(t.seconds, t.milliseconds, t.microseconds, frame));
        EXPECT_GE(frame, 1u);
        EXPECT_LE(frame, s.GetFrameCount());
    }
    FakeSequencer empty;
    std::uint32_t frame = 99;
    EXPECT_TRUE(empty.FindFrameAtTime(0, 0, 0, frame));
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(empty.GetLastErrorCode(), 0);
}

TEST_F(SequencerTimeSearchTest, NextFrameTimestampIsTheFrameAfterTheReadIndex) {
    FakeSequencer s({FromMicroseconds(1000), FromMicroseconds(2000), FromMicroseconds(3000)});
    s.SetReadIndex(2);
    std::int32_t seconds = -1;
    std::uint16_t ms = 9, us = 9;
    ASSERT_TRUE(s.GetNextFrameTimestamp(seconds, ms, us));
    EXPECT_EQ(ms, 3);
    s.SetReadIndex(3);
    EXPECT_FALSE(s.GetNextFrameTimestamp(seconds, ms, us));
    EXPECT_EQ(seconds, 0);
}

}  // namespace
