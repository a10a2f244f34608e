// The asynchronous path: an encoder thread delivers frames through OnEncodedFrame while the
// caller goes on submitting frames and reading the index; every frame is stored in order with
// the timestamp and metadata of its own submission.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "video/tests/video_test_support.h"

namespace {

using namespace video_test;

constexpr unsigned kFrames = 300;
constexpr unsigned kGop = 5;

// Lengths run from 20 to 319 and differ between neighbours, so a payload stored under the wrong
// frame shows: frame 1 has 27 bytes, frame 43 has 20 + 301 % 300 = 21.
std::size_t LengthOf(unsigned frame) {
    return 20 + frame * 7 % 300;
}

// The encoder's side: frames numbered in submission order, delivered on its own thread.
class EncoderThread {
  public:
    explicit EncoderThread(DiskRecording& recording)
        : recording_(recording), thread_([this] { Run(); }) {}
    // Setting the flag under the mutex means the worker cannot miss it between testing its
    // condition and going to sleep. The join returns after the frames still pending have been
    // delivered.
    ~EncoderThread() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    void Encode(unsigned frame) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(frame);
        }
        ready_.notify_one();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            // The predicate covers spurious wake-ups and a notification sent before the worker
            // began to wait.
            ready_.wait(lock, [this] { return done_ || !pending_.empty(); });
            // An empty queue here means that done_ is set. Testing the queue rather than the flag
            // drains the remaining frames before the thread ends.
            if (pending_.empty()) return;
            const unsigned frame = pending_.front();
            pending_.pop_front();
            // Delivery runs without the mutex, so Encode can queue more frames meanwhile.
            lock.unlock();
            // Frames count from 1, so frames 1, 6, 11 and so on have offset 0 and are delivered as
            // key frames.
            const unsigned gopOffset = (frame - 1) % kGop;
            recording_.Deliver(gopOffset == 0, gopOffset == 0 ? frame : 0,
                               static_cast<std::uint16_t>(gopOffset),
                               Payload(LengthOf(frame), frame));
            lock.lock();
        }
    }

    DiskRecording& recording_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<unsigned> pending_;
    bool done_ = false;
    // Declared last because members are initialised in declaration order: the thread starts
    // running at once and uses the mutex, the condition and the queue above.
    std::thread thread_;
};

TEST(VideoAsyncTest, FramesFromTheEncoderThreadKeepTheirOwnTimestampsAndMetadata) {
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"async.seq");
    DiskRecording recording(path, true);
    YMetadataFile metadataFile;
    ASSERT_TRUE(metadataFile.Create(path + L".metadata", 0, 0));
    recording.Store().SetMetadataFile(&metadataFile);
    {
        // Leaving this scope joins the encoder thread, so the checks after it see the final state.
        EncoderThread encoder(recording);
        for (unsigned frame = 1; frame <= kFrames; ++frame) {
            // Submission comes first, so the stamp and metadata are queued before the encoder can
            // deliver the frame.
            ASSERT_TRUE(recording.Submit(StampOf(frame), MetadataOf(frame)));
            encoder.Encode(frame);
            std::lock_guard lock(recording.Core().Lock());  // a reader on the caller's thread
            // The count and its entry are read under one lock. The count depends on how far the
            // encoder has got and may still be 0.
            const std::uint32_t count = recording.Header().allocatedFrames;
            if (count > 0) {
                EXPECT_EQ(recording.Index().ReadIndexEntry(count, count).timestamp, StampOf(count));
            }
        }
    }
    ASSERT_EQ(recording.Stored(), static_cast<int>(kFrames));
    EXPECT_EQ(recording.NextFrame(), kFrames + 1);
    EXPECT_EQ(recording.Core().Queue().Size(), 0u);

    const std::vector<std::uint8_t> file = FileBytes(dir.Path() / "async.seq");
    const std::vector<std::uint8_t> index = FileBytes(dir.Path() / "async.seq.idx");
    ASSERT_EQ(index.size(), kFrames * 32);
    std::size_t at = 1024;
    for (unsigned frame = 1; frame <= kFrames; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const RecordOnDisk record = RecordAt(file, at);
        ASSERT_EQ(record.payload, Payload(LengthOf(frame), frame));
        EXPECT_EQ(record.timestamp, StampOf(frame));
        EXPECT_EQ(record.gopOffset, (frame - 1) % kGop);
        EXPECT_EQ(EntryAt(index, (frame - 1) * 32).offset, static_cast<std::int64_t>(at));
        FrameMetadata metadata;
        // The metadata file counts frames from 0, the loop from 1.
        ASSERT_TRUE(metadataFile.ReadFrame(static_cast<std::int32_t>(frame - 1), metadata));
        ASSERT_EQ(metadata.GetCount(), 1);
        const auto bytes = metadata.GetItem(0)->Bytes();
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), Payload(6, frame));
        // The size field covers the payload and 8 more bytes, and the whole record takes another
        // 8. Frame 1 with 27 bytes has size 35, so frame 2 starts at 1024 + 43 = 1067.
        at += record.size + 8;
    }
    metadataFile.Close();
}

}  // namespace
