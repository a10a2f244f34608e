// The JPEG sequencers on a GPU device: the simulated device of the imaging library's test
// backend, loaded through the program's GPU device manager. Frames are queued, the queue's
// worker stores them, and they read back with their timestamps and metadata items; the device
// encoder gets the look-up table and colour matrix of an attached colour processing; a device
// that does not load leaves the frames to the processor; frames the worker cannot store are
// reported until the sequence is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "imaging/ImageColorProcessing.h"
#include "imaging/YImageColorProcessing.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/JpegGpuQueue.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerRAMJPEG.h"
#include "seqlib/tests/sequencer_disk_support.h"
#include "seqlib/tests/write_failure_support.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/OwnedImage.h"
#include "video/GPUManager.h"
#include "video/tests/jpeg_gpu_support.h"

namespace {

using jpeg_gpu_test::kGpuMode;
using jpeg_gpu_test::kGpuType;
using jpeg_gpu_test::WaitForFrames;
using seqlib::disk_test::StampOf;
using testing_support::OwnedImage;

// ExpectFrame compares against a gradient of exactly this size, so frames made with another width
// cannot be checked with it.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
// Shared by MakeFrame and ExpectFrame, which must agree on the type of the item.
constexpr std::int32_t kItemType = -7;

// A grey gradient frame stamped and tagged with `seed`.
void MakeFrame(CQuorinImage& image, std::uint32_t seed, std::uint32_t width = kWidth) {
    ASSERT_TRUE(image.Allocate(width, kHeight, 8, 8, kFormatMono));
    const std::vector<std::uint8_t> pixels = jpeg_test::Gradient(width, kHeight, 1, seed);
    // One byte per pixel with no row padding: the copy is width * 48 bytes, 3072 at the default
    // width.
    std::memcpy(image.GetImageData()->plane0, pixels.data(), pixels.size());
    // Pixels, timestamp and item all derive from the seed, so ExpectFrame can rebuild the whole
    // frame from that number alone.
    const FrameTimestamp stamp = StampOf(seed);
    image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
    // The tests refill one image for frame after frame. Without this the second frame would carry
    // two items and fail the count of 1 in ExpectFrame.
    image.ClearMetadata();
    YMetadata item;
    item.SetType(kItemType);
    ASSERT_TRUE(item.SetData(&seed, sizeof seed));
    ASSERT_TRUE(image.AddMetadata(item));
}

// Frame `frame` read back is the frame of `seed`: pixels within the coding's error, its
// timestamp and its metadata item.
void ExpectFrame(YSequencer& sequencer, std::uint32_t frame, std::uint32_t seed) {
    // Names the frame in any failure below, since the callers run this in loops. A failed ASSERT
    // leaves only this function; the calling test goes on.
    SCOPED_TRACE(frame);
    OwnedImage read;
    ASSERT_TRUE(sequencer.ReadFrame(&read.image, frame)) << sequencer.GetLastErrorCode();
    const std::vector<std::uint8_t> expected = jpeg_test::Gradient(kWidth, kHeight, 1, seed);
    const std::vector<std::uint8_t> pixels(read.Pixels(), read.Pixels() + expected.size());
    // JPEG is lossy, so the pixels need only be close. The timestamp and the tag must match
    // exactly, and they are what proves that the right frame came back.
    EXPECT_LT(jpeg_test::MeanAbsError(pixels, expected), 3.0);
    EXPECT_EQ(read->GetImageData()->timestamp, StampOf(seed));
    ASSERT_EQ(read->GetMetadataCount(), 1);
    const YMetadata& item = *read->GetMetadata(0);
    EXPECT_EQ(item.Type(), kItemType);
    std::uint32_t tag = 0;
    // Checked before the copy, which takes exactly the four bytes of the seed.
    ASSERT_EQ(item.Length(), static_cast<std::int32_t>(sizeof tag));
    std::memcpy(&tag, item.Data(), sizeof tag);
    EXPECT_EQ(tag, seed);
}

using JpegGpuTest = jpeg_gpu_test::SimulatedDeviceTest;

// Either JPEG sequencer, made, given a device and created.
struct ClassCase {
    const char* name;
    // Tells the tests whether a file remains that can be opened again after closing.
    bool onDisk;
    std::function<std::unique_ptr<YSequencer>(const std::wstring& path, std::int32_t device)> make;
};

// Keeps the concrete type, because the two classes have different Create parameters, and returns
// the sequencer so that Create can follow in the same expression. The device has to be chosen
// before Create. SetDevice is expected to return true even for a device that does not load.
template <typename Sequencer>
Sequencer& WithDevice(Sequencer& sequencer, std::int32_t device) {
    EXPECT_TRUE(sequencer.SetDevice(kGpuType, device, kGpuMode, 0));
    return sequencer;
}

const ClassCase kClasses[] = {
    {"disk", true,
     [](const std::wstring& path, std::int32_t device) -> std::unique_ptr<YSequencer> {
         auto sequencer = std::make_unique<CQuorinSequencerDiskJPEG>();
         EXPECT_TRUE(WithDevice(*sequencer, device).Create(path, true, 90, false, false));
         EXPECT_TRUE(sequencer->AttachMetadataFile(0, 0));  // the items go there
         return sequencer;
     }},
    {"memory", false,
     [](const std::wstring&, std::int32_t device) -> std::unique_ptr<YSequencer> {
         auto sequencer = std::make_unique<CQuorinSequencerRAMJPEG>();
         EXPECT_TRUE(WithDevice(*sequencer, device).Create(90, false));
         return sequencer;
     }},
};

class JpegGpuClassTest : public JpegGpuTest, public ::testing::WithParamInterface<ClassCase> {
  protected:
    // The file name is fixed, so a test that needs a second sequence has to call the factory
    // itself with another path.
    std::unique_ptr<YSequencer> Make(std::int32_t device = 0) {
        return GetParam().make(dir_.File(L"gpu.seq"), device);
    }
};

// Covers the whole life of a queued sequence: the device is loaded by the time Create has
// returned, the frames are stored behind the caller's back, and Close ends the queue and unloads
// the device.
TEST_P(JpegGpuClassTest, QueuedFramesReadBackWithTheirTimestampsAndItems) {
    constexpr std::uint32_t kFrames = 24;
    {
        // The scope destroys the sequencer before the file is opened again below.
        std::unique_ptr<YSequencer> sequencer = Make();
        EXPECT_TRUE(theGPUManager.IsType2DeviceLoaded(0));
        // One image serves all 24 writes and is overwritten while earlier frames may still be
        // queued. The frames read back correctly only if the queue does not depend on the caller's
        // image once WriteFrame has returned.
        OwnedImage frame;
        for (std::uint32_t seed = 1; seed <= kFrames; ++seed) {
            MakeFrame(frame.image, seed);
            ASSERT_TRUE(sequencer->WriteFrame(&frame.image)) << sequencer->GetLastErrorCode();
            // The first frame goes to the queue like every later one.
            EXPECT_TRUE(sequencer->IsAsyncCompressionActive());
        }
        // WriteFrame returns before the worker has stored the frame, so reading has to wait for
        // the count.
        ASSERT_TRUE(WaitForFrames(*sequencer, kFrames));
        for (std::uint32_t seed = 1; seed <= kFrames; ++seed)
            ExpectFrame(*sequencer, seed, seed);
        EXPECT_TRUE(sequencer->Close()) << sequencer->GetLastErrorCode();
        EXPECT_FALSE(sequencer->IsAsyncCompressionActive());
        EXPECT_FALSE(theGPUManager.IsType2DeviceLoaded(0));
    }
    if (!GetParam().onDisk) return;
    // The file as a processor-only sequencer opens it; the records decode on their own.
    CQuorinSequencerDiskJPEG reopened;
    bool readOnly = true;
    ASSERT_TRUE(reopened.Open(dir_.File(L"gpu.seq"), false, true, &readOnly, false));
    ASSERT_EQ(reopened.GetFrameCount(), kFrames);
    for (std::uint32_t seed = 1; seed <= kFrames; ++seed) {
        ExpectFrame(reopened, seed, seed);
        OwnedImage read;
        ASSERT_TRUE(reopened.ReadFrame(&read.image, seed));
        const std::uint8_t* record = read->GetImageData()->userData;
        // The record starts with a 4-byte length, and the block size includes it. A block of 1004
        // bytes thus holds a stream of 1000, starting at offset 4. Decoding it here shows that the
        // stored stream is complete without help from the sequencer.
        const auto decoded = jpeg_test::DecodeStream(
            record + 4, static_cast<std::size_t>(seqlib::UserDataBlockSize(record)) - 4);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, static_cast<int>(kWidth));
        EXPECT_LT(
            jpeg_test::MeanAbsError(decoded->pixels, jpeg_test::Gradient(kWidth, kHeight, 1, seed)),
            3.0);
    }
}

TEST_P(JpegGpuClassTest, DeviceThatDoesNotLoadLeavesTheFramesToTheProcessor) {
    // Neither SetDevice nor Create fails for the absent device; the factory's own expectations
    // would report it.
    auto sequencer = GetParam().make(dir_.File(L"cpu.seq"), 5);  // no device 5
    OwnedImage frame;
    MakeFrame(frame.image, 1);
    ASSERT_TRUE(sequencer->WriteFrame(&frame.image)) << sequencer->GetLastErrorCode();
    EXPECT_FALSE(sequencer->IsAsyncCompressionActive());
    EXPECT_EQ(sequencer->GetFrameCount(), 1u);  // written inside WriteFrame
    ExpectFrame(*sequencer, 1, 1);
}

// The geometry is fixed when the first frame is queued, not when it is stored: the test does not
// wait in between, and the frame of width 32 is still refused after the one of 64.
TEST_P(JpegGpuClassTest, QueuedFramesFixTheGeometry) {
    std::unique_ptr<YSequencer> sequencer = Make();
    OwnedImage frame;
    MakeFrame(frame.image, 1);
    ASSERT_TRUE(sequencer->WriteFrame(&frame.image));
    OwnedImage narrower;
    MakeFrame(narrower.image, 2, kWidth / 2);
    EXPECT_FALSE(sequencer->WriteFrame(&narrower.image));
    EXPECT_EQ(sequencer->GetLastErrorCode(), kErrIncompatibleImageFormat);
    // A frame refused by WriteFrame is not a failure of the worker, so unlike the cases further
    // down it does not make Close fail.
    EXPECT_TRUE(sequencer->Close());
}

// The case name becomes part of the test name, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Classes, JpegGpuClassTest, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegGpuTest, FailedDeviceLoadRecordsACodeAndCreateSucceeds) {
    CQuorinSequencerDiskJPEG sequencer;
    // Success is returned although the device did not load. The failure shows only in the error
    // code and in the type, which is back at 1.
    EXPECT_TRUE(sequencer.SetDevice(kGpuType, 5, kGpuMode, 0));
    EXPECT_EQ(sequencer.GetLastErrorCode(), kErrFeatureUnsupported);
    EXPECT_EQ(sequencer.GetDeviceType(), 1);

    YSequence facade;
    facade.SetGpuDevice(kGpuType, 5);
    facade.SetJpegEncodingMode(kGpuMode);
    ASSERT_TRUE(facade.Create(dir_.File(L"facade.seq").c_str(), kCompressionJpeg, 0, 90, false));
    OwnedImage frame;
    MakeFrame(frame.image, 1);
    YImage image(&frame.image);
    EXPECT_TRUE(facade.Write(image));
    // Already 1 without any wait, since the processor stores the frame inside Write.
    EXPECT_EQ(facade.GetFrameCount(), 1u);
}

TEST_F(JpegGpuTest, FacadeWritesThroughTheDeviceAndReopens) {
    const std::wstring path = dir_.File(L"facade.seq");
    constexpr std::uint32_t kFrames = 10;
    {
        YSequence facade;
        ASSERT_FALSE(facade.SetGpuDevice(kGpuType, 0));  // stored; always false
        facade.SetJpegEncodingMode(kGpuMode);
        ASSERT_TRUE(facade.Create(path.c_str(), kCompressionJpeg, 0, 90, false));
        OwnedImage frame;
        for (std::uint32_t seed = 1; seed <= kFrames; ++seed) {
            MakeFrame(frame.image, seed);
            YImage image(&frame.image);
            ASSERT_TRUE(facade.Write(image)) << facade.GetLastErrorCode();
        }
        EXPECT_TRUE(theGPUManager.IsType2DeviceLoaded(0));
        // Nothing waits for the queue before this call, so Close itself must see all ten frames
        // stored; the count after reopening checks that.
        EXPECT_TRUE(facade.Close()) << facade.GetLastErrorCode();
    }
    EXPECT_FALSE(theGPUManager.IsType2DeviceLoaded(0));
    YSequence reopened;
    ASSERT_TRUE(reopened.Open(path.c_str())) << reopened.GetLastErrorCode();
    EXPECT_EQ(reopened.GetFrameCount(), kFrames);
}

// The sequencers with their encoder in view.
template <class Sequencer>
struct EncoderInView : Sequencer {
    // The base depends on the template parameter, so the inherited member is found only through
    // `this->`.
    const CIppJpegEncoder& Encoder() const { return this->coder_.Encoder(); }
};

struct ColourCase {
    const char* name;
    bool gpuColorProcessing;  // the option that lets the device apply the colour processing
    bool threeDLut;           // the look-up stage holds a 3D table, no 1D one
    // When off, the encoder is expected to hold the identity matrix, even though coefficients have
    // been set.
    bool matrixOn;
};

// The last case leaves the matrix on, so that only the missing option can explain why neither
// table nor matrix arrives.
const ColourCase kColourCases[] = {
    {"option on, 1D table, matrix on", true, false, true},
    {"option on, 3D table, matrix on", true, true, true},
    {"option on, 1D table, matrix off", true, false, false},
    {"option off", false, false, true},
};

// Attaches a colour processing of the case to `sequencer` (created on device 0) and checks the
// tables its device encoder was set up with by the first frame.
template <class Sequencer>
void ExpectColourTables(EncoderInView<Sequencer>& sequencer, const ColourCase& c) {
    SCOPED_TRACE(c.name);
    YImageColorProcessing processing;
    processing.SetLutMode(c.threeDLut);
    processing.EnableColorMatrix(c.matrixOn);
    // Differs from the identity, so the comparison below can tell which of the two the encoder was
    // given.
    const double matrix[12] = {0.9, 0.1, 0, 2, 0, 1.1, -0.1, 0, 0.05, 0, 0.95, -3};
    processing.SetColorMatrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5],
                              matrix[6], matrix[7], matrix[8], matrix[9], matrix[10], matrix[11]);
    // Options and processing must be in place before the first write, which is when the device
    // encoder is set up.
    EXPECT_TRUE(sequencer.SetEncoderOptions(false, c.gpuColorProcessing, 0));
    EXPECT_TRUE(sequencer.SetColorProcessing(&processing));
    OwnedImage frame;
    MakeFrame(frame.image, 1);
    ASSERT_TRUE(sequencer.WriteFrame(&frame.image)) << sequencer.GetLastErrorCode();
    ASSERT_TRUE(sequencer.IsAsyncCompressionActive());

    const CIpp1DLutManager* lut = processing.GetImpl()->GetLutProcessing()->Get1DLutManager();
    EXPECT_EQ(lut == nullptr, c.threeDLut);
    const bool kept = c.gpuColorProcessing;  // without the option nothing is stored
    // Compares pointers, not contents: the encoder refers to the table that belongs to the
    // processing. With a 3D table `lut` is null, so null is expected there with the option on as
    // well.
    EXPECT_EQ(sequencer.Encoder().GpuLut(), kept ? lut : nullptr);
    const std::span<const double, 12> expected =
        kept && c.matrixOn ? std::span<const double, 12>(matrix)
                           : std::span<const double, 12>(CIppJpegEncoder::kIdentityColorMatrix);
    const std::span<const double, 12> given = sequencer.Encoder().GpuColorMatrix();
    EXPECT_TRUE(std::equal(given.begin(), given.end(), expected.begin()));
    // Closed while `processing` is still alive, as the encoder points into it.
    EXPECT_TRUE(sequencer.Close()) << sequencer.GetLastErrorCode();
}

TEST_F(JpegGpuTest, DeviceEncoderGetsTheColourProcessingTables) {
    for (const ColourCase& c : kColourCases) {
        EncoderInView<CQuorinSequencerDiskJPEG> disk;
        WithDevice(disk, 0);
        ASSERT_TRUE(disk.Create(dir_.File(L"colour.seq"), true, 90, false, false));
        ExpectColourTables(disk, c);
        EncoderInView<CQuorinSequencerRAMJPEG> memory;
        WithDevice(memory, 0);
        ASSERT_TRUE(memory.Create(90, false));
        ExpectColourTables(memory, c);
    }
}

// Sorting waits for the queue first: its worker needs the lock the sort holds.
TEST_F(JpegGpuTest, SortWithFramesStillQueuedKeepsEveryFrame) {
    CQuorinSequencerDiskJPEG sequencer;
    WithDevice(sequencer, 0);
    ASSERT_TRUE(sequencer.Create(dir_.File(L"sort.seq"), true, 90, false, false));
    ASSERT_TRUE(sequencer.AttachMetadataFile(0, 0));
    OwnedImage frame;
    // Out of order and with a duplicate. Both frames of seed 2 are identical, so the order between
    // equal timestamps is not checked.
    for (const std::uint32_t seed : {3u, 1u, 2u, 2u}) {
        MakeFrame(frame.image, seed);
        ASSERT_TRUE(sequencer.WriteFrame(&frame.image));
    }
    // Called without waiting for the frames. A sort that did not empty the queue first could miss
    // some of the four.
    ASSERT_TRUE(sequencer.SortByTimestamp()) << sequencer.GetLastErrorCode();
    ASSERT_EQ(sequencer.GetFrameCount(), 4u);
    const std::uint32_t order[] = {1, 2, 2, 3};
    for (std::uint32_t frame = 1; frame <= 4; ++frame)
        ExpectFrame(sequencer, frame, order[frame - 1]);
}

// A frame the worker could not store fails every later write with 48, is reported by Flush and
// Close, and is forgotten with the sequence.
void ExpectLatchedUntilClose(YSequencer& sequencer, const std::function<void()>& reopen) {
    OwnedImage frame;
    bool refused = false;
    // The failure happens on the worker, after the write that queued the frame has already
    // succeeded, so it can surface only in a later write. The pause gives the worker time to get
    // there, and 400 attempts bound the loop.
    for (std::uint32_t seed = 1; seed <= 400 && !refused; ++seed) {
        MakeFrame(frame.image, seed);
        refused = !sequencer.WriteFrame(&frame.image);
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(sequencer.GetLastErrorCode(), kErrImageNotWritten);
    // Refused again with the same code: the first report does not clear the failure.
    EXPECT_FALSE(sequencer.WriteFrame(&frame.image));
    EXPECT_EQ(sequencer.GetLastErrorCode(), kErrImageNotWritten);
    sequencer.Flush();
    EXPECT_EQ(sequencer.GetLastErrorCode(), kErrImageNotWritten);
    EXPECT_FALSE(sequencer.Close());
    EXPECT_EQ(sequencer.GetLastErrorCode(), kErrImageNotWritten);
    // The callback must remove the cause of the failure and create a new sequence. The frame
    // refused before is then accepted, which shows that nothing was carried over.
    reopen();
    EXPECT_TRUE(sequencer.WriteFrame(&frame.image)) << sequencer.GetLastErrorCode();
    EXPECT_TRUE(sequencer.Close());
}

TEST_F(JpegGpuTest, DiskWriteFailureOnTheWorkerIsReportedUntilClose) {
    CQuorinSequencerDiskJPEG sequencer;
    WithDevice(sequencer, 0);
    // Optional, so that the limit can be lifted in the middle of the test rather than at its end.
    std::optional<seqlib::disk_test::FileSizeLimit> limit;
    // Leaves enough room for Create, which has to succeed, but not for hundreds of frames. The
    // limit applies to the whole process and therefore reaches the worker thread.
    limit.emplace(16 * 1024);
    ASSERT_TRUE(sequencer.Create(dir_.File(L"full.seq"), true, 90, false, false));
    ExpectLatchedUntilClose(sequencer, [&] {
        limit.reset();
        ASSERT_TRUE(
            WithDevice(sequencer, 0).Create(dir_.File(L"room.seq"), true, 90, false, false));
    });
}

// A memory sequence whose blocks run out after a few frames.
class ScarceMemoryJpeg : public CQuorinSequencerRAMJPEG {
  public:
    // Counts allocations, which need not equal frames. It is public so that the test can refill it
    // for the second sequence.
    int blocksLeft = 5;

  protected:
    void* AllocateBlock(std::size_t bytes) override {
        // The first five calls reach the real allocator; from the sixth on the result is null. The
        // counter keeps falling below zero, which still compares as empty.
        return blocksLeft-- > 0 ? CQuorinSequencerRAMJPEG::AllocateBlock(bytes) : nullptr;
    }
};

TEST_F(JpegGpuTest, MemoryAllocationFailureOnTheWorkerIsReportedUntilClose) {
    ScarceMemoryJpeg sequencer;
    WithDevice(sequencer, 0);
    ASSERT_TRUE(sequencer.Create(90, false));
    ExpectLatchedUntilClose(sequencer, [&] {
        // Refilled once the failed sequence has been closed, and before Create starts the next
        // one.
        sequencer.blocksLeft = 1000;
        ASSERT_TRUE(WithDevice(sequencer, 0).Create(90, false));
    });
}

// The queue refuses a frame while it does not run: 185.
TEST(JpegGpuQueue, RefusedFrameIsGpuBusy) {
    // Exists only to satisfy the queue's constructor; no frame gets as far as the writer.
    struct NoWriter : seqlib::JpegAsyncWriter {
        void WriteAysc(CQuorinImage&) override {}
    } writer;
    seqlib::JpegFrameCoder coder;
    // Takes the coder and the writer declared above it, which are therefore destroyed after the
    // queue.
    seqlib::JpegGpuQueue queue(coder, writer);
    OwnedImage frame;
    MakeFrame(frame.image, 1);
    EXPECT_FALSE(queue.Start(*frame->GetImageInfo(), 0));  // no device loaded
    // Queue returns the error code itself, not a success flag, so the refusal is read directly
    // from the result.
    EXPECT_EQ(queue.Queue(frame.image), kErrGpuBusy);
}

}  // namespace
