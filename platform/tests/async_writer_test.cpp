/*
 * Runs the same checks against both writer backends, io_uring and the writer thread, through a
 * parametrised fixture that owns a temporary file. A typical test opens the file, starts a writer,
 * submits blocks with a tag and an offset, takes the results with WaitResult and reads the file
 * back to compare bytes. Submit reports refusals through its error argument, whereas an accepted
 * write reports through its result. Tests that need a write to stay in flight install a hook that
 * waits on an event; the hook is set before the writer starts and outlives it.
 */
#include "platform/AsyncWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/Event.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

using testing_support::PrintTo;

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 64 * 1024;

// Installs a write hook for the life of the object.
class ScopedWriteHook {
  public:
    explicit ScopedWriteHook(AsyncWriteHook hook) : previous_(SetAsyncWriteHook(std::move(hook))) {}
    ~ScopedWriteHook() { SetAsyncWriteHook(std::move(previous_)); }

  private:
    AsyncWriteHook previous_;
};

// One backend as a test parameter; CaseName and PrintTo use name, so the tests' names end in Uring
// or Thread.
struct Backend {
    const char* name;
    AsyncWriterKind kind;
};

class AsyncWriterTest : public ::testing::TestWithParam<Backend> {
  protected:
    void OpenFile(FileAccess access, bool unbuffered = true) {
        if (access == FileAccess::Read) {
            // The read-only open below takes an existing file only, so an empty one is created
            // first.
            ASSERT_TRUE(file_.Open(path_, FileAccess::ReadWrite, FileCreation::CreateAlways));
        }
        ASSERT_TRUE(file_.Open(
            path_, access,
            access == FileAccess::Read ? FileCreation::OpenExisting : FileCreation::CreateAlways,
            unbuffered));
    }

    // Null only where the kernel has no io_uring (the test is then skipped).
    std::unique_ptr<AsyncWriter> Start() {
        std::unique_ptr<AsyncWriter> writer = AsyncWriter::Start(file_, 4, GetParam().kind);
        // Only io_uring may be absent, so a null thread writer is a failure. EXPECT is used
        // because ASSERT does not compile in a function that returns a value.
        if (GetParam().kind == AsyncWriterKind::Thread) {
            EXPECT_NE(writer, nullptr);
        }
        if (writer) {
            EXPECT_EQ(writer->Kind(), GetParam().kind);
        }
        return writer;
    }

    // A block whose every byte tells its index.
    static AlignedBuffer Block(std::size_t index) {
        AlignedBuffer block(kBlock);
        // Counting from 1 keeps block 0 apart from the zeros that a hole in the file reads as.
        std::memset(block.data(), static_cast<int>(index + 1), kBlock);
        return block;
    }

    // Order matters: path_ is built from dir_, and file_, destroyed first, goes before its folder
    // is removed.
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"async.bin");
    File file_;
};

TEST_P(AsyncWriterTest, EveryWriteReportsOnceInIssueOrderAndLandsInPlace) {
    OpenFile(FileAccess::ReadWrite);
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    constexpr std::size_t kCount = 24;
    std::vector<AlignedBuffer> blocks;
    for (std::size_t i = 0; i < kCount; ++i)
        blocks.push_back(Block(i));

    // Results are reaped on their own thread while the writes are issued, from the last block
    // of the file to the first; they come back in that order.
    auto reaped = std::async(std::launch::async, [&] {
        std::vector<std::uint64_t> tags;
        AsyncWriteResult result;
        // A false WaitResult ends the loop early, and the short tag list then fails the comparison
        // with issued.
        for (std::size_t n = 0; n < kCount && writer->WaitResult(result); ++n) {
            EXPECT_EQ(result.error, 0);
            tags.push_back(result.tag);
        }
        return tags;
    });
    std::vector<std::uint64_t> issued;
    // The decrement sits in the condition so that the unsigned i runs from 23 down to 0 without
    // wrapping. As offsets fall while issue order advances, results sorted by file position would
    // not pass.
    for (std::size_t i = kCount; i-- > 0;) {
        int error = -1;
        ASSERT_TRUE(writer->Submit(blocks[i].data(), kBlock, i * kBlock, i, error));
        EXPECT_EQ(error, 0);
        issued.push_back(i);
    }
    EXPECT_EQ(reaped.get(), issued);
    writer->Stop();
    AsyncWriteResult none;
    EXPECT_FALSE(writer->WaitResult(none));

    AlignedBuffer back(kBlock);
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(file_.ReadExactAt(back.data(), kBlock, i * kBlock));
        EXPECT_EQ(std::memcmp(back.data(), blocks[i].data(), kBlock), 0) << "block " << i;
    }
}

// Writes inside, beside, across and after registered buffers all take their own bytes.
TEST_P(AsyncWriterTest, RegisteredBuffersWriteTheBytesAsked) {
    OpenFile(FileAccess::ReadWrite);
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    constexpr std::size_t kParts = 4;
    AlignedBuffer memory(kParts * kBlock);
    for (std::size_t part = 0; part < kParts; ++part)
        std::memset(memory.data() + part * kBlock, static_cast<int>(part + 1), kBlock);
    // Blocks 0 and 2 of memory are registered, 1 and 3 are not, so a write can lie inside, outside
    // or across the edge of a registered range.
    writer->RegisterBuffer(0, memory.data(), kBlock);
    writer->RegisterBuffer(1, memory.data() + 2 * kBlock, kBlock);
    struct Write {
        std::size_t from;  // byte in memory
        std::size_t size;
    };
    const Write writes[] = {
        {0, kBlock},                      // all of registered buffer 0
        {kBlock, kBlock},                 // right behind it, unregistered
        {2 * kBlock, kBlock / 2},         // the first half of registered buffer 1
        {3 * kBlock, kBlock},             // past every registered buffer
        {kBlock / 2, kBlock},             // half in registered buffer 0, half behind it
        {2 * kBlock + 4096, kBlock / 2},  // inside registered buffer 1
    };
    // Each write is submitted and awaited alone, so they can all share tag 0. They lie end to end
    // in the file, at 0, 64, 128, 160, 224 and 288 KiB.
    const auto writeAll = [&] {
        std::uint64_t at = 0;
        for (const Write& write : writes) {
            int error = -1;
            ASSERT_TRUE(writer->Submit(memory.data() + write.from, write.size, at, 0, error));
            AsyncWriteResult result;
            ASSERT_TRUE(writer->WaitResult(result));
            EXPECT_EQ(result.error, 0);
            AlignedBuffer back(write.size);
            ASSERT_TRUE(file_.ReadExactAt(back.data(), write.size, at));
            EXPECT_EQ(std::memcmp(back.data(), memory.data() + write.from, write.size), 0)
                << "from byte " << write.from;
            at += write.size;
        }
    };
    writeAll();
    // A forgotten buffer is written the ordinary way.
    writer->RegisterBuffer(0, nullptr, 0);
    writeAll();
}

TEST_P(AsyncWriterTest, FailedWriteComesBackInItsResult) {
    OpenFile(FileAccess::Read);
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    AlignedBuffer block = Block(0);
    int error = -1;
    // The file is open for reading only, yet Submit accepts the write: EBADF arrives with the
    // result, under the tag 7 given here.
    ASSERT_TRUE(writer->Submit(block.data(), kBlock, 0, 7, error));
    AsyncWriteResult result;
    ASSERT_TRUE(writer->WaitResult(result));
    EXPECT_EQ(result.tag, 7u);
    EXPECT_EQ(result.error, EBADF);
}

TEST_P(AsyncWriterTest, WritesThatCannotBeIssuedAreRefusedAtOnce) {
    OpenFile(FileAccess::ReadWrite);
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    AlignedBuffer block = Block(0);
    struct Case {
        const void* buffer;
        std::size_t size;
        std::uint64_t offset;
        int error;
    };
    // The alignment rules are expected only if the file really is unbuffered, so this asks the
    // file instead of relying on what OpenFile requested.
    const bool direct = file_.IsUnbuffered();
    // On a direct file all five are refused; otherwise the last three, each off by 512 bytes in
    // offset, address or size, are accepted and issued becomes 3.
    const Case cases[] = {
        {nullptr, kBlock, 0, EFAULT},
        {block.data(), 0, 0, EINVAL},
        {block.data(), kBlock, 512, direct ? EINVAL : 0},
        {block.data() + 512, kSectorAlignment, 0, direct ? EINVAL : 0},
        {block.data(), kBlock - 512, 0, direct ? EINVAL : 0},
    };
    int issued = 0;
    for (const Case& c : cases) {
        int error = -1;
        const bool accepted = writer->Submit(c.buffer, c.size, c.offset, 0, error);
        EXPECT_EQ(accepted, c.error == 0);
        EXPECT_EQ(error, c.error);
        issued += accepted ? 1 : 0;
    }
    AsyncWriteResult result;
    // Each accepted write still owes a result; taking them here lets the final WaitResult return
    // false.
    for (int i = 0; i < issued; ++i)
        ASSERT_TRUE(writer->WaitResult(result));
    writer->Stop();
    int error = -1;
    EXPECT_FALSE(writer->Submit(block.data(), kBlock, 0, 0, error));
    EXPECT_EQ(error, ESHUTDOWN);
    EXPECT_FALSE(writer->WaitResult(result));
}

TEST_P(AsyncWriterTest, HookFailsWritesAndHoldsResultsBackOffTheCallersThread) {
    OpenFile(FileAccess::ReadWrite);
    // Declared before the hook and the writer, so it outlives both: the hook captures it by
    // reference and waits on it from another thread.
    Event gate(Event::Reset::Manual);
    const std::thread::id caller = std::this_thread::get_id();
    ScopedWriteHook hook([&](const AsyncWriteRequest& request) {
        EXPECT_NE(std::this_thread::get_id(), caller);
        gate.Wait();
        // A non-zero return becomes the error of that write's result; here only tag 1 fails.
        return request.tag == 1 ? ENOSPC : 0;
    });
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    AlignedBuffer blocks[] = {Block(0), Block(1)};
    for (std::uint64_t tag = 0; tag < 2; ++tag) {
        int error = -1;
        ASSERT_TRUE(writer->Submit(blocks[tag].data(), kBlock, tag * kBlock, tag, error));
    }
    auto results = std::async(std::launch::async, [&] {
        std::vector<AsyncWriteResult> all(2);
        for (AsyncWriteResult& result : all)
            EXPECT_TRUE(writer->WaitResult(result));
        return all;
    });
    // With the gate shut no result may arrive, so the task must still be blocked after 100 ms.
    EXPECT_EQ(results.wait_for(100ms), std::future_status::timeout);
    gate.Set();
    std::vector<AsyncWriteResult> all = results.get();
    // -1 marks a tag that never came back; the check below keeps an unexpected tag from indexing
    // past the array.
    int errors[2] = {-1, -1};
    for (const AsyncWriteResult& result : all)
        if (result.tag < 2) errors[result.tag] = result.error;
    EXPECT_EQ(errors[0], 0);
    EXPECT_EQ(errors[1], ENOSPC);
}

// A write that fails ends every write behind it untried, issued before or after the failure
// showed, so that nothing lands in the file behind the failed write.
TEST_P(AsyncWriterTest, NothingIsWrittenBehindAFailedWrite) {
    OpenFile(FileAccess::ReadWrite);
    Event gate(Event::Reset::Manual);
    ScopedWriteHook hook([&](const AsyncWriteRequest& request) {
        gate.Wait();
        return request.tag == 1 ? ENOSPC : 0;
    });
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    std::vector<AlignedBuffer> blocks;
    for (std::uint64_t tag = 0; tag < 5; ++tag)
        blocks.push_back(Block(tag));
    const auto submit = [&](std::uint64_t tag) {
        int error = -1;
        EXPECT_TRUE(writer->Submit(blocks[tag].data(), kBlock, tag * kBlock, tag, error));
    };
    // All four are submitted while the gate is shut, so writes 2 and 3 are issued before the
    // failure of write 1 can show.
    for (std::uint64_t tag = 0; tag < 4; ++tag)
        submit(tag);
    gate.Set();
    const int expected[] = {0, ENOSPC, ECANCELED, ECANCELED, ECANCELED};
    for (std::uint64_t tag = 0; tag < 5; ++tag) {
        // Write 4 goes in only after the results of 0 to 3 were read, when the failure is known;
        // Submit still accepts it and the result says ECANCELED.
        if (tag == 4) submit(4);
        AsyncWriteResult result;
        ASSERT_TRUE(writer->WaitResult(result));
        EXPECT_EQ(result.tag, tag);
        EXPECT_EQ(result.error, expected[tag]) << "write " << tag;
    }
    // The writer thread fails a write before its bytes go; io_uring after.
    EXPECT_LE(file_.Size().value_or(0), 2 * kBlock);
    AlignedBuffer back(kBlock);
    ASSERT_TRUE(file_.ReadExactAt(back.data(), kBlock, 0));
    EXPECT_EQ(std::memcmp(back.data(), blocks[0].data(), kBlock), 0);
}

TEST_P(AsyncWriterTest, StopLetsWritesInFlightEndAndReport) {
    OpenFile(FileAccess::ReadWrite, false);
    Event gate(Event::Reset::Manual);
    ScopedWriteHook hook([&](const AsyncWriteRequest&) {
        gate.Wait();
        return 0;
    });
    std::unique_ptr<AsyncWriter> writer = Start();
    if (!writer) GTEST_SKIP() << "no io_uring here";
    AlignedBuffer block = Block(3);
    int error = -1;
    ASSERT_TRUE(writer->Submit(block.data(), kBlock, 0, 3, error));
    // Stop runs while the hook still holds the write. It must not wait for that write, since the
    // gate opens only on the next line.
    writer->Stop();
    gate.Set();
    AsyncWriteResult result;
    ASSERT_TRUE(writer->WaitResult(result));
    EXPECT_EQ(result.tag, 3u);
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(writer->WaitResult(result));
    AlignedBuffer back(kBlock);
    ASSERT_TRUE(file_.ReadExactAt(back.data(), kBlock, 0));
    EXPECT_EQ(std::memcmp(back.data(), block.data(), kBlock), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, AsyncWriterTest,
                         ::testing::Values(Backend{"Uring", AsyncWriterKind::Uring},
                                           Backend{"Thread", AsyncWriterKind::Thread}),
                         testing_support::CaseName());

TEST(AsyncWriterStartTest, AutoTakesTheThreadWhenAHookIsInstalled) {
    File closed;
    EXPECT_EQ(AsyncWriter::Start(closed, 4), nullptr);
    testing_support::TempDir dir;
    File file;
    ASSERT_TRUE(
        file.Open(dir.File(L"auto.bin"), FileAccess::ReadWrite, FileCreation::CreateAlways));
    // Asking for io_uring by name shows whether it works here, which decides what the automatic
    // choice below must be.
    const bool uring = AsyncWriter::Start(file, 4, AsyncWriterKind::Uring) != nullptr;
    EXPECT_EQ(AsyncWriter::Start(file, 4)->Kind(),
              uring ? AsyncWriterKind::Uring : AsyncWriterKind::Thread);
    // The hook lets every write pass; its presence alone must make the automatic choice the
    // thread.
    ScopedWriteHook hook([](const AsyncWriteRequest&) { return 0; });
    EXPECT_EQ(AsyncWriter::Start(file, 4)->Kind(), AsyncWriterKind::Thread);
}

}  // namespace
}  // namespace platform
