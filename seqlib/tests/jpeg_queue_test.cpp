// The JPEG compression queue: pairing of streams with queued frames, the records it builds,
// its refusals, and its Stop rules. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <stdexcept>

#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/tests/jpeg_queue_support.h"

namespace {

using jpeg_queue_test::NumberedImage;
using jpeg_queue_test::RecordingClient;

// A stream whose three pieces carry `number` so that the record shows where it came from.
struct Stream {
    // The pieces are kept apart because OnEncodedData takes them as three separate buffers; the
    // record joins them as head, body, tail.
    std::vector<std::uint8_t> head, body, tail;
};
// NumberedStream(5) gives FF D8 05, ten bytes of 05, then 05 FF D9: 16 bytes between JPEG's start
// and end markers. It is no decodable image, which is enough here because the tests compare bytes.
// The number is one byte, so values above 255 would repeat.
Stream NumberedStream(std::uint8_t number, std::size_t bodyBytes = 10) {
    return {
        {0xFF, 0xD8, number}, std::vector<std::uint8_t>(bodyBytes, number), {number, 0xFF, 0xD9}};
}
// OnEncodedData takes the body first, then head and tail, which is not the order they have in the
// record. Swapping arguments here would still compile, as the three pairs have the same types.
void Deliver(CJpegAsyncCompressManager& manager, const Stream& s) {
    manager.OnEncodedData(s.body.data(), std::int32_t(s.body.size()), s.head.data(),
                          std::int32_t(s.head.size()), s.tail.data(), std::int32_t(s.tail.size()));
}
// The length word counts itself: for the default stream it is 4 + 3 + 10 + 3 = 20, stored
// little-endian ahead of the pieces.
std::vector<std::uint8_t> ExpectedRecord(const Stream& s) {
    const std::size_t length = 4 + s.head.size() + s.body.size() + s.tail.size();
    std::vector<std::uint8_t> record(length);
    platform::StoreLE<std::uint32_t>(record.data(), std::uint32_t(length));
    auto at = std::copy(s.head.begin(), s.head.end(), record.begin() + 4);
    at = std::copy(s.body.begin(), s.body.end(), at);
    std::copy(s.tail.begin(), s.tail.end(), at);
    return record;
}

// Delivers streams on a thread of its own, in the order they were handed in, as an encoder.
class EncoderThread {
  public:
    // The thread starts inside the initializer list and uses the other members at once, which
    // works because thread_ is declared last and so is built after them.
    explicit EncoderThread(CJpegAsyncCompressManager& manager)
        : manager_(manager), thread_([this] { Run(); }) {}
    // Setting done_ under the lock keeps Run from missing it between testing its condition and
    // going to sleep. The join then waits until the streams still listed have been delivered.
    ~EncoderThread() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Hand(Stream stream) {
        {
            std::lock_guard lock(mutex_);
            streams_.push_back(std::move(stream));
        }
        changed_.notify_all();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return done_ || !streams_.empty(); });
            // An empty list after the wait means done_ is set. Testing the list and not done_ lets
            // streams handed in before the destructor go out first.
            if (streams_.empty()) return;
            Stream stream = std::move(streams_.front());
            streams_.pop_front();
            // The lock is released around the delivery because Hand is called from inside the
            // manager's Queue. Holding mutex_ while calling into the manager could leave the two
            // threads waiting for each other.
            lock.unlock();
            Deliver(manager_, stream);
            lock.lock();
        }
    }
    CJpegAsyncCompressManager& manager_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Stream> streams_;
    bool done_ = false;
    // Has to stay the last member, since Run uses the ones above from its first step.
    std::thread thread_;
};

class JpegQueue : public testing::Test {
  protected:
    RecordingClient client_;
    CJpegAsyncCompressManager manager_;  // after the client: stopped before it goes
};

// The image is valid throughout, so the two refusals come from the manager not running. The zero
// prepare count shows that a refusal happens before the client is asked.
TEST_F(JpegQueue, RefusesBeforeStartAndAfterStopWithoutCallingTheClient) {
    const auto image = NumberedImage(1);
    EXPECT_FALSE(manager_.IsRunning());
    EXPECT_FALSE(manager_.Queue(image.get(), nullptr, 0));
    ASSERT_TRUE(manager_.Start(0, &client_));
    EXPECT_TRUE(manager_.IsRunning());
    EXPECT_TRUE(manager_.Stop());
    EXPECT_FALSE(manager_.IsRunning());
    EXPECT_FALSE(manager_.Queue(image.get(), nullptr, 0));
    Deliver(manager_, NumberedStream(1));  // late output is dropped
    EXPECT_EQ(client_.Prepared(), 0);
    EXPECT_TRUE(client_.WrittenFrames().empty());
}

TEST_F(JpegQueue, WritesStreamsFromAnEncoderThreadInQueueOrderAsRecords) {
    ASSERT_TRUE(manager_.Start(0, &client_));
    EncoderThread encoder(manager_);
    // Each stream goes to the encoder while its frame is being prepared, as a GPU encoder's
    // would: the item must already be listed then.
    client_.onPrepare = [&](const CQuorinImage* source, CompressQueueItem*) {
        // The stream may come back on the encoder's thread before PrepareFrame has returned, so
        // pairing has to work while Queue is still under way.
        encoder.Hand(NumberedStream(std::uint8_t(source->GetImageData()->timestamp.seconds)));
        return true;
    };
    // 200 stays below 256, so the one-byte stream numbers are distinct and a record paired with
    // the wrong frame shows up.
    constexpr int kFrames = 200;
    for (int i = 1; i <= kFrames; ++i) {
        const std::string name = "frame" + std::to_string(i);
        // The length includes the terminating NUL: "frame7" is passed as 7 bytes. The comparison
        // below therefore expects a NUL at the end of the user data.
        ASSERT_TRUE(
            manager_.Queue(NumberedImage(i).get(), name.c_str(), std::int32_t(name.size() + 1)));
    }
    ASSERT_TRUE(client_.WaitForWritten(kFrames));
    manager_.Stop();
    const auto written = client_.WrittenFrames();
    ASSERT_EQ(written.size(), std::size_t{kFrames});
    for (int i = 1; i <= kFrames; ++i) {
        const auto& w = written[i - 1];
        EXPECT_EQ(w.number, i);
        EXPECT_EQ(w.record, ExpectedRecord(NumberedStream(std::uint8_t(i)))) << i;
        EXPECT_EQ(w.userData, "frame" + std::to_string(i) + std::string(1, '\0'));
    }
}

TEST_F(JpegQueue, GivesEachRecordRoomForTheMinimumAndTheMargin) {
    // 100 body bytes with a minimum of 4000: the block must hold 4000 + 128 bytes.
    client_.touchBytes = 4000 + CJpegAsyncCompressManager::kRecordMargin;
    // The record needs just 4 + 3 + 100 + 3 = 110 bytes, so the minimum decides the block size.
    // The client reads touchBytes from the block, and a shorter block would be read past its end,
    // which a memory checker reports.
    ASSERT_TRUE(manager_.Start(4000, &client_));
    ASSERT_TRUE(manager_.Queue(NumberedImage(1).get(), nullptr, 0));
    const Stream stream = NumberedStream(1, 100);
    Deliver(manager_, stream);
    ASSERT_TRUE(client_.WaitForWritten(1));
    const auto written = client_.WrittenFrames();
    // The length word counts the 110 bytes in use, not the 4128 the block has room for.
    EXPECT_EQ(platform::LoadLE<std::uint32_t>(written[0].record.data()),
              100 + stream.head.size() + stream.tail.size() + 4);
    EXPECT_TRUE(written[0].userData.empty());
}

TEST_F(JpegQueue, ARefusedPrepareLeavesTheListsAsTheyWere) {
    ASSERT_TRUE(manager_.Start(0, &client_));
    client_.onPrepare = [](const CQuorinImage* source, CompressQueueItem*) {
        return source->GetImageData()->timestamp.seconds != 2;
    };
    EXPECT_TRUE(manager_.Queue(NumberedImage(1).get(), nullptr, 0));
    EXPECT_FALSE(manager_.Queue(NumberedImage(2).get(), nullptr, 0));
    // Frame 2 must be off the pending list again. If it stayed, the stream of frame 3 would be
    // paired with it.
    EXPECT_EQ(manager_.PendingCount(), 1u);
    EXPECT_TRUE(manager_.Queue(NumberedImage(3).get(), nullptr, 0));
    Deliver(manager_, NumberedStream(1));
    Deliver(manager_, NumberedStream(3));
    ASSERT_TRUE(client_.WaitForWritten(2));
    const auto written = client_.WrittenFrames();
    EXPECT_EQ(written[0].number, 1);
    EXPECT_EQ(written[0].record, ExpectedRecord(NumberedStream(1)));
    EXPECT_EQ(written[1].number, 3);
    EXPECT_EQ(written[1].record, ExpectedRecord(NumberedStream(3)));
}

TEST_F(JpegQueue, AFullQueueRefusesTheFrameWithoutPreparingIt) {
    ASSERT_TRUE(manager_.Start(0, &client_));
    const auto image = NumberedImage(1);
    // The queue still accepts a frame when kMaxPending are waiting and refuses when there are
    // more, so kMaxPending + 1 fit.
    const std::size_t limit = CJpegAsyncCompressManager::kMaxPending + 1;
    for (std::size_t i = 0; i < limit; ++i)
        ASSERT_TRUE(manager_.Queue(image.get(), nullptr, 0));
    EXPECT_EQ(manager_.PendingCount(), limit);
    EXPECT_FALSE(manager_.Queue(image.get(), nullptr, 0));
    // The count stays at the limit because the refused frame did not reach PrepareFrame; an
    // encoder would otherwise produce a stream with no frame to go with it.
    EXPECT_EQ(client_.Prepared(), int(limit));
    EXPECT_EQ(manager_.PendingCount(), limit);
    // Room again once a stream is back.
    Deliver(manager_, NumberedStream(1));
    EXPECT_TRUE(manager_.Queue(image.get(), nullptr, 0));
}

TEST_F(JpegQueue, OutputWithoutAPendingFrameChangesNothing) {
    ASSERT_TRUE(manager_.Start(0, &client_));
    // No frame is waiting, so this stream has to be dropped. If it were kept, frame 1 would be
    // written with the bytes of stream 9.
    Deliver(manager_, NumberedStream(9));
    ASSERT_TRUE(manager_.Queue(NumberedImage(1).get(), nullptr, 0));
    Deliver(manager_, NumberedStream(1));
    ASSERT_TRUE(client_.WaitForWritten(1));
    manager_.Stop();
    const auto written = client_.WrittenFrames();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].record, ExpectedRecord(NumberedStream(1)));
}

TEST_F(JpegQueue, StopWritesFinishedFramesAndDropsPendingOnes) {
    // A slow client: the finished frames are still written before Stop returns.
    client_.onWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    ASSERT_TRUE(manager_.Start(0, &client_));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(manager_.Queue(NumberedImage(i).get(), "x", 2));
    for (int i = 1; i <= 5; ++i)
        Deliver(manager_, NumberedStream(std::uint8_t(i)));
    // Pending means without a stream: 8 queued less 5 delivered gives 3, however many of the five
    // the slow client has written by now.
    EXPECT_EQ(manager_.PendingCount(), 3u);
    EXPECT_TRUE(manager_.Stop());
    EXPECT_EQ(manager_.PendingCount(), 0u);
    const auto written = client_.WrittenFrames();
    ASSERT_EQ(written.size(), 5u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(written[i - 1].number, i);

    // A new run starts clean: nothing of the old one is paired or written.
    ASSERT_TRUE(manager_.Start(0, &client_));
    ASSERT_TRUE(manager_.Queue(NumberedImage(20).get(), nullptr, 0));
    Deliver(manager_, NumberedStream(20));
    manager_.Stop();
    const auto again = client_.WrittenFrames();
    // The client keeps its list over both runs: five records from the first plus one from the
    // second. A leftover of frames 6 to 8 would raise the count or take stream 20.
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[5].number, 20);
    EXPECT_EQ(again[5].record, ExpectedRecord(NumberedStream(20)));
}

TEST_F(JpegQueue, AThrowingWriteIsLoggedAndTheNextFrameStillWritten) {
    testing_support::DebugCapture debug;
    // Atomic because onWrite runs on the manager's worker thread and not on the test's.
    std::atomic<int> calls{0};
    client_.onWrite = [&] {
        if (calls++ == 0) throw std::runtime_error("disk gone");
    };
    ASSERT_TRUE(manager_.Start(0, &client_));
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(manager_.Queue(NumberedImage(i).get(), nullptr, 0));
    for (int i = 1; i <= 2; ++i)
        Deliver(manager_, NumberedStream(std::uint8_t(i)));
    // onWrite throws before WriteFrame stores anything, so frame 1 leaves no entry and one written
    // frame is the most to wait for.
    ASSERT_TRUE(client_.WaitForWritten(1));
    manager_.Stop();
    const auto written = client_.WrittenFrames();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].number, 2);
    // One failure gives exactly one message, and the second frame adds none.
    EXPECT_EQ(debug.Joined(), L"****CJpegAsyncCompressManager::Process(): Failed*****\r\n");
}

TEST_F(JpegQueue, DestroyingARunningManagerStopsIt) {
    // Held by pointer, so that the test can destroy it while client_ is still there to take the
    // last record.
    auto manager = std::make_unique<CJpegAsyncCompressManager>();
    ASSERT_TRUE(manager->Start(0, &client_));
    ASSERT_TRUE(manager->Queue(NumberedImage(1).get(), nullptr, 0));
    ASSERT_TRUE(manager->Queue(NumberedImage(2).get(), nullptr, 0));
    Deliver(*manager, NumberedStream(1));
    manager.reset();  // joins the worker; the pending frame is freed unwritten
    const auto written = client_.WrittenFrames();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].number, 1);
}

}  // namespace
