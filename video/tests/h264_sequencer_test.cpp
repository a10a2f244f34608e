// The video sequencers through the facade (H.264, HEVC, MPEG-4) and the H.264 one on disk: the
// facade's options reach the file and both classes of each code are made, Truncate cuts at a
// GOP start (also while the asynchronous encoder records), a killed recording keeps every
// acknowledged frame, and decode buffers are sized in 64 bits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/testing/CaseNames.h"
#include "seqlib/Sequence.h"
#include "tests/support/FakeVideoCodec.h"
#include "tests/support/SimulatedGpu.h"
#include "video/VideoSequenceClasses.h"
#include "video/tests/sequencer_test_support.h"
#include "video/tests/video_test_support.h"

namespace {

using namespace sequencer_test;
using testing_support::PrintTo;
using video_test::EntryAt;
using video_test::Field;
using video_test::FileBytes;
using video_test::RecordAt;

// Stamps the frames with consecutive seconds from firstStamp on, so a test can tell after
// reopening which write a stored frame came from. It returns void because ASSERT_TRUE needs that
// in a helper; a refused write is reported and the loop goes on.
void WriteFlatFrames(YSequencer& sequencer, unsigned count, unsigned firstStamp = 1) {
    for (unsigned n = 0; n < count; ++n) {
        CQuorinImage image;
        ASSERT_TRUE(image.Allocate(64, 64, 24, 8, 200));
        std::fill_n(image.GetImageData()->plane0, 64 * 64 * 3, 50 + n);
        image.SetTimestamp(static_cast<std::int32_t>(firstStamp + n), 0, 0);
        EXPECT_TRUE(sequencer.WriteFrame(&image)) << sequencer.GetLastErrorCode();
        image.Release(true);
    }
}

// The asynchronous encoder may record a frame after WriteFrame has returned, so the count is
// polled. After 20 seconds it gives up without a failure of its own; the caller's next check has
// to notice.
void WaitForCount(YSequencer& sequencer, std::uint32_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sequencer.GetFrameCount() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct FacadeCase {
    const char* name;
    std::int32_t compression;
};

class VideoFacade : public testing::TestWithParam<FacadeCase> {};

TEST_P(VideoFacade, OptionsReachTheFileAndBothClassesAreMade) {
    const std::int32_t code = GetParam().compression;
    RegisterVideoSequenceClasses();
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"facade.seq");
    YSequence sequence;
    // Both options are set before Create, and the checks on the closed file show that they were
    // carried into it.
    sequence.SetUseIndexFile(true);
    sequence.SetVideoEncoderSettings(250000, 3);
    ASSERT_TRUE(sequence.Create(path.c_str(), code, 0, 0, false));
    CQuorinImage frame;
    YImage image(&frame);
    ASSERT_TRUE(frame.Allocate(64, 64, 24, 8, 200));
    for (int n = 0; n < 7; ++n)
        ASSERT_TRUE(sequence.Write(image));
    ASSERT_TRUE(sequence.Close());

    const std::vector<std::uint8_t> file = FileBytes(std::filesystem::path(path));
    EXPECT_EQ(Field(file, 0x26C, 4), std::uint64_t(code));  // compression
    EXPECT_EQ(Field(file, 0x278, 4), 3u);                   // GOP length
    EXPECT_EQ(Field(file, 0x27C, 4), 250000u);              // bit rate
    EXPECT_EQ(Field(file, 0x23C, 4), 7u);                   // frames
    EXPECT_EQ(Field(file, 0x244, 4), 64u * 64 * 3 + 8);
    EXPECT_EQ(Field(file, 0x284, 4), 200u);
    const std::vector<std::uint8_t> index = FileBytes(std::filesystem::path(path + L".idx"));
    ASSERT_EQ(index.size(), 7u * 32);
    // Records start at 1024, behind the header. Stepping by the record's size plus 8 gives the
    // offset each index entry has to name.
    std::size_t at = 1024;
    for (unsigned n = 0; n < 7; ++n) {
        const video_test::EntryOnDisk entry = EntryAt(index, n * 32);
        EXPECT_EQ(entry.offset, static_cast<std::int64_t>(at));
        // With GOPs of 3, the seven frames have offsets 0, 1, 2, 0, 1, 2, 0.
        EXPECT_EQ(entry.gopOffset, n % 3) << "frame " << n + 1;
        at += RecordAt(file, at).size + 8;
    }
    // The walk ends exactly at the end of the file, so nothing follows the seventh record.
    EXPECT_EQ(at, file.size());

    ASSERT_TRUE(sequence.Open(path.c_str()));
    EXPECT_FALSE(sequence.IsInMemory());
    EXPECT_EQ(sequence.GetCompressionType(), code);
    EXPECT_EQ(sequence.GetFrameCount(), 7u);
    // Frame 5 is the second of the GOP of frames 4 to 6, so this read does not land on a GOP
    // start.
    EXPECT_TRUE(sequence.ReadFrame(image, 5));
    EXPECT_EQ(frame.GetImageInfo()->imageFormat, 200u);
    // A null path selects the memory class, on the same YSequence object that has just had the
    // file open.
    ASSERT_TRUE(sequence.Create(nullptr, code, 0, 0, false));
    EXPECT_TRUE(sequence.IsInMemory());
    EXPECT_EQ(sequence.GetCompressionType(), code);
    frame.FreeUserData();  // else the frame read is taken as a pre-encoded one
    EXPECT_TRUE(sequence.Write(image)) << sequence.GetLastErrorCode();
    EXPECT_EQ(sequence.GetFrameCount(), 1u);
    sequence.Close();
    frame.Release(true);
}

INSTANTIATE_TEST_SUITE_P(Codes, VideoFacade,
                         testing::Values(FacadeCase{"H264", 8}, FacadeCase{"HEVC", 21},
                                         FacadeCase{"MPEG4", 22}),
                         testing_support::CaseName());

TEST(H264Disk, TruncateCutsAtTheGopStartAndTheIndexFollows) {
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    VideoTarget target = MakeVideoTarget(VideoCodec::H264, false, dir, 5, 1, -1, true);
    WriteFlatFrames(*target.sequencer, 12);
    // Twelve frames make GOPs 1 to 5, 6 to 10 and an open one of two. The cut moves back to the
    // start of the middle one, which leaves 5 frames and write index 6.
    target.sequencer->Truncate(8);  // frame 8 lies in the GOP of frames 6 .. 10
    EXPECT_EQ(target.sequencer->GetFrameCount(), 5u);
    EXPECT_EQ(target.sequencer->GetWriteIndex(), 6u);
    ASSERT_TRUE(target.sequencer->Close());

    const std::vector<std::uint8_t> file = FileBytes(std::filesystem::path(target.path));
    std::size_t at = 1024;
    for (int n = 0; n < 5; ++n)
        at += RecordAt(file, at).size + 8;
    EXPECT_EQ(Field(file, 0x288, 8), at);  // the appended copy follows record 5
    // The appended index copy is 5 leading bytes, the first four of them TSLI, and one 32-byte
    // entry per remaining frame: 5 + 160 = 165 bytes. Entries of the frames cut away would make
    // the file longer.
    EXPECT_EQ(file.size(), at + 5 + 5 * 32);
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
              "TSLI");

    CQuorinSequencerDiskH264 reopened;
    bool readOnly = false;
    ASSERT_TRUE(reopened.Open(target.path, true, false, readOnly, false));
    EXPECT_EQ(reopened.GetFrameCount(), 5u);
}

TEST(H264Disk, TruncateWhileRecordingAsynchronouslyKeepsFramesContiguous) {
    video_test::FakeVideoCodecBackend codec;
    // Declared before the target, so the simulated GPU is still there when the sequencer is
    // destroyed.
    const jpeg_test::SimulatedGpuBackend gpu(true);
    testing_support::TempDir dir;
    VideoTarget target = MakeVideoTarget(VideoCodec::H264, false, dir, 5, 2, 0);
    WriteFlatFrames(*target.sequencer, 10);
    // Without this wait the cut could come while fewer than ten frames are counted, and the count
    // expected after it would not be fixed.
    WaitForCount(*target.sequencer, 10);
    target.sequencer->Truncate(7);
    ASSERT_EQ(target.sequencer->GetFrameCount(), 5u);
    WriteFlatFrames(*target.sequencer, 5, 100);
    // Nothing waits for the second batch, so Close itself has to bring the queued frames into the
    // file before the reopened count of 10 can hold.
    ASSERT_TRUE(target.sequencer->Close());

    CQuorinSequencerDiskH264 reopened;
    bool readOnly = true;
    ASSERT_TRUE(reopened.Open(target.path, false, false, readOnly, false));
    ASSERT_EQ(reopened.GetFrameCount(), 10u);
    for (std::uint32_t n = 1; n <= 10; ++n) {
        std::int32_t seconds = 0;
        std::uint16_t ms = 0, us = 0;
        ASSERT_TRUE(reopened.GetFrameTimestamp(n, seconds, ms, us));
        // Frames 1 to 5 keep their first stamps; frame 6 must carry 100 and frame 10 must carry
        // 104. A leftover of the first batch would show a stamp from 6 to 10.
        EXPECT_EQ(seconds, static_cast<std::int32_t>(n <= 5 ? n : 100 + n - 6)) << "frame " << n;
    }
}

// A child records and reports each frame WriteFrame returned for; it is killed at a seeded
// moment, and the reopened sequence holds every acknowledged frame, at most one more.
TEST(H264Disk, KilledRecordingKeepsAcknowledgedFrames) {
    testing_support::TempDir dir;
    for (const unsigned killAfter : {1u, 40u, 300u}) {
        const std::wstring path = dir.File(L"killed" + std::to_wstring(killAfter) + L".seq");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            // Made after the fork, so the child has a codec backend of its own; the parent makes
            // one only when the child is dead.
            video_test::FakeVideoCodecBackend codec;
            CQuorinSequencerDiskH264 sequencer;
            // _exit leaves without the exit handlers and stream flushing inherited from the test
            // process. The codes 2 to 5 tell which step failed.
            if (!sequencer.Create(path, 10, 400000, false, 1, -1, false)) _exit(2);
            CQuorinImage image;
            if (!image.Allocate(64, 64, 24, 8, 200)) _exit(3);
            for (unsigned n = 1;; ++n) {
                image.SetTimestamp(static_cast<std::int32_t>(n), 0, 0);
                if (!sequencer.WriteFrame(&image)) _exit(4);
                // Sent only after WriteFrame has returned, so a number in the pipe means that
                // frame was acknowledged.
                if (::write(fds[1], &n, sizeof n) != sizeof n) _exit(5);
            }
        }
        ::close(fds[1]);
        unsigned acknowledged = 0, n = 0;
        // The parent has closed its write end, so if the child ends early this read returns 0 and
        // the loop stops instead of hanging.
        while (acknowledged < killAfter && ::read(fds[0], &n, sizeof n) == sizeof n)
            acknowledged = n;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that left through _exit was not killed by the signal and fails here; on Linux an
        // _exit(4) prints as 1024.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // The child may have gone on between the last read and the kill. What it wrote stays in
        // the pipe after its death and counts as well: stopped at 40 with three more numbers
        // waiting, acknowledged becomes 43.
        while (::read(fds[0], &n, sizeof n) == sizeof n)
            acknowledged = n;
        ::close(fds[0]);

        video_test::FakeVideoCodecBackend codec;
        CQuorinSequencerDiskH264 reopened;
        bool readOnly = false;
        ASSERT_TRUE(reopened.Open(path, true, false, readOnly, false));
        const std::uint32_t count = reopened.GetFrameCount();
        EXPECT_GE(count, acknowledged);
        // The one extra frame is allowed because the kill can fall between storing a frame and
        // reporting it.
        EXPECT_LE(count, acknowledged + 1);
        CQuorinImage image;
        // Last, middle and first frame; the max keeps the middle one at 1 when count is 1, as
        // frame numbers start there.
        for (const std::uint32_t frame : {count, std::max(1u, count / 2), 1u}) {
            EXPECT_TRUE(reopened.ReadFrame(&image, frame)) << reopened.GetLastErrorCode();
            EXPECT_EQ(image.GetImageData()->timestamp.seconds, static_cast<std::int32_t>(frame));
        }
        image.Release(true);
    }
}

struct BufferCase {
    const char* name;
    std::uint32_t width, height, bitDepth, format;
    std::uint64_t bytes;  // 0: refused
};

class H264DecodeBuffer : public testing::TestWithParam<BufferCase> {};

TEST_P(H264DecodeBuffer, SizedIn64BitsAndBounded) {
    const BufferCase& c = GetParam();
    VideoFrameCoder coder(VideoSequencerTraitsOf(VideoCodec::H264, false));
    SequenceHeader header;
    header.imageInfo = {c.width, c.height, c.bitDepth, 8, 0, c.format};
    // The coder takes over the header before it is asked for a size. A refusal comes back as an
    // empty optional, which value_or turns into the table's 0.
    coder.TakeOpenedHeader(header);
    EXPECT_EQ(coder.DecodeBufferSize(header).value_or(0), c.bytes);
}

// Heights are rounded up to a multiple of 16: 1080 becomes 1088, giving 1088 * 5760 + 8 = 6266888
// bytes, and 40 becomes 48, giving 3 * 3080 = 9240. For WrapsIn32Bits, 65536 * 32768 * 24 is a
// multiple of 2^32, so a 32-bit product would be 0. A side of 16384 is still taken, 16385 is
// refused in either direction.
INSTANTIATE_TEST_SUITE_P(
    Geometries, H264DecodeBuffer,
    testing::Values(BufferCase{"Bgr1080", 1920, 1080, 24, 200, 1088ull * 24 * 1920 / 8 + 8},
                    BufferCase{"Mono8", 64, 40, 8, 100, 3 * (48ull * 64 + 8)},
                    BufferCase{"Yuv422Depth16", 64, 64, 16, 600, 3ull * 64 * 64 + 8},
                    BufferCase{"WrapsIn32Bits", 65536, 32768, 24, 200, 0},
                    BufferCase{"LargestSide", 16384, 16, 24, 200, 16ull * 24 * 16384 / 8 + 8},
                    BufferCase{"WiderThanTheCodecs", 16385, 16, 24, 200, 0},
                    BufferCase{"TallerThanTheCodecs", 16, 16385, 24, 200, 0},
                    BufferCase{"ZeroWidth", 0, 64, 24, 200, 0},
                    BufferCase{"AbsurdDepth", 64, 64, 4096, 200, 0}),
    testing_support::CaseName());

}  // namespace
