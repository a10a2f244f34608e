// The raw disk sequencer's round trips: frames of several formats written and read back with
// their timestamps, buffered and unbuffered, version-4 files, parted (format 1001) frames, and
// the per-frame metadata file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/AlignedBuffer.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib {
namespace {

using testing_support::PrintTo;

using namespace disk_test;

// One row of the round-trip table. The unbuffered flag goes to both Create and Open, so a file is
// read back in the mode it was written in. The names are kept to letters and digits because gtest
// accepts no spaces or punctuation in a parameterized test's name.
struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitDepth;
    std::uint32_t format;
    bool unbuffered;
};

// Holds one image for writing and another for reading, so a comparison can never succeed just
// because the written pixels were still in the buffer that was read into.
class DiskRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
  protected:
    // Releasing in the destructor covers the early exits too: a failed ASSERT returns from the
    // test body at once, but gtest still destroys the fixture.
    ~DiskRoundTrip() override {
        image_.Release(true);
        read_.Release(true);
    }
    // The order of these members matters: path_ is initialized from dir_, so dir_ has to be
    // declared, and thereby constructed, before it.
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"frames.seq");
    CQuorinImage image_;
    CQuorinImage read_;
};

// Writes three frames with one sequencer and reads them back with another, so that what is
// compared comes from the file and not from state kept by the writer. The seed stands for a
// frame's whole content: MakeFrame fills by it, HasPixels and StampOf derive the expected pixels
// and time from it, and here it also equals the frame's index.
TEST_P(DiskRoundTrip, FramesComeBackWithTheirTimestamps) {
    const RoundTripCase& c = GetParam();
    {
        // The block ends the writer's life before the same path is opened again below.
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, c.unbuffered));
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            MakeFrame(image_, c.width, c.height, c.bitDepth, c.format, seed);
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
        EXPECT_TRUE(sequence.Close());
    }
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    ASSERT_TRUE(sequence.Open(path_, readOnly, c.unbuffered));
    EXPECT_FALSE(readOnly);
    ASSERT_EQ(sequence.GetFrameCount(), 3u);
    // Frame indices start at 1 and the write index names the next free slot, so three stored
    // frames give 4.
    EXPECT_EQ(sequence.GetWriteIndex(), 4u);
    const std::uint32_t size = sequence.GetImageSize();
    // The file is one header sector followed by equally long frame slots. For the 64 x 48 mono
    // case a slot is 3072 pixel bytes plus an 8-byte timestamp, 3080, rounded up to 8192, so the
    // file has 8192 + 3 * 8192 = 32768 bytes.
    EXPECT_EQ(FileLength(path_), kLargeSectorSize + 3ull * sequence.GetTrueImageSize());
    EXPECT_EQ(sequence.GetTrueImageSize() % kLargeSectorSize, 0u);

    // Reading out of order shows that each frame is located by its index and not by where the
    // previous read stopped. Frame 3 comes last, so the plane checks after the loop look at that
    // frame.
    for (std::uint32_t seed : {2u, 1u, 3u}) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(sequence.ReadFrame(&read_, seed));
        EXPECT_EQ(read_.GetImageInfo()->imageFormat, c.format);
        EXPECT_TRUE(HasPixels(read_.GetImageData()->plane0, size, seed));
        EXPECT_EQ(read_.GetImageData()->timestamp, StampOf(seed));
        FrameTimestamp stamp;
        // The timestamp is also asked for on its own, a separate way into the file that hands back
        // no image.
        ASSERT_TRUE(sequence.GetFrameTimestamp(seed, stamp.seconds, stamp.milliseconds,
                                               stamp.microseconds));
        EXPECT_EQ(stamp, StampOf(seed));
    }
    const ImageData& data = *read_.GetImageData();
    // The planes of a planar image lie back to back in one buffer. For 33 x 20 the size is 1980,
    // so the three equal planes start at 0, 660 and 1320.
    if (c.format == kFormatBgrPlanar) {
        EXPECT_EQ(data.plane1, data.plane0 + size / 3);
        EXPECT_EQ(data.plane2, data.plane0 + 2 * (size / 3));
    } else if (c.format == kFormatYuv420Planar) {
        // In 4:2:0 the first plane takes two thirds of the bytes and the other two a sixth each.
        // For 32 x 16 the size is 768, which puts plane1 at 512 and plane2 at 640.
        EXPECT_EQ(data.plane1, data.plane0 + size * 2 / 3);
        EXPECT_EQ(data.plane2, data.plane0 + size * 5 / 6);
    } else {
        EXPECT_EQ(data.plane1, nullptr);
    }
}

// The sizes are chosen around the sector boundary. ExactSector has 8184 pixel bytes, which with
// the 8-byte timestamp fill 8192 exactly and leave no padding; a single pixel more would need a
// second sector. The other rows end inside their first sector, so they are padded.
INSTANTIATE_TEST_SUITE_P(
    Formats, DiskRoundTrip,
    ::testing::Values(RoundTripCase{"Mono8", 64, 48, 8, kFormatMono, false},
                      RoundTripCase{"Mono8Unbuffered", 64, 48, 8, kFormatMono, true},
                      RoundTripCase{"Mono16", 40, 30, 16, kFormatMonoLE, false},
                      RoundTripCase{"Mono16Unbuffered", 40, 30, 16, kFormatMonoLE, true},
                      RoundTripCase{"BgrPlanar", 33, 20, 24, kFormatBgrPlanar, true},
                      RoundTripCase{"Yuv420Planar", 32, 16, 12, kFormatYuv420Planar, false},
                      RoundTripCase{"ExactSector", 8184, 1, 8, kFormatMono, true}),
    testing_support::CaseName());

// Shared base of the tests below, including the parameterized header table. They all work on the
// one file at path_, which each test creates for itself in its own temporary folder.
class DiskSequencerTest : public ::testing::Test {
  protected:
    ~DiskSequencerTest() override {
        image_.Release(true);
        read_.Release(true);
    }
    // Writes frames of seeds 1 .. count (mono 8-bit, 32 x 16) and closes.
    void WriteSequence(std::uint32_t count) {
        // The ASSERT macros return from the enclosing function, which is why this helper returns
        // void. Each frame has 512 pixel bytes plus the timestamp and so takes one 8192-byte slot;
        // the tests that patch or cut the file rely on that layout.
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, false));
        for (std::uint32_t seed = 1; seed <= count; ++seed) {
            MakeFrame(image_, 32, 16, 8, kFormatMono, seed);
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
        ASSERT_TRUE(sequence.Close());
    }
    // Returns the result instead of asserting it, so the caller decides whether a failure ends the
    // test. The read-only answer is dropped here; a test that wants it calls the sequencer's own
    // Open.
    bool Open(CQuorinSequencerDisk& sequence) {
        bool readOnly = false;
        return sequence.Open(path_, readOnly, 1);
    }
    // Frame and seed are separate because an index may deliver another frame's content, as when an
    // index past the end is clamped. The && order matters: pixels and timestamp are looked at only
    // after a successful read, as read_ could otherwise be without a buffer.
    bool FrameHolds(CQuorinSequencerDisk& sequence, std::uint32_t frame, std::uint32_t seed) {
        return sequence.ReadFrame(&read_, frame) &&
               HasPixels(read_.GetImageData()->plane0, read_.GetImageInfo()->imageSize, seed) &&
               read_.GetImageData()->timestamp == StampOf(seed);
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"sequence.seq");
    CQuorinImage image_;
    CQuorinImage read_;
};

// Pins down when the header is written: with the first frame and again at Close, but not with the
// second frame. A recording that ends without Close therefore leaves a count of 1 on disk however
// many frames follow it, which is the state the recovery test after this one builds by hand.
TEST_F(DiskSequencerTest, HeaderReachesTheDiskWithTheFirstFrameAndAtClose) {
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(sequence.Create(path_, true));
    MakeFrame(image_, 32, 16, 8, kFormatMono, 1);
    ASSERT_TRUE(sequence.WriteFrame(&image_));
    // The header is read through the file system while the sequence is still open, so the first
    // frame alone must have brought it there.
    SequenceHeader onDisk = HeaderOnDisk(path_);
    EXPECT_EQ(onDisk.allocatedFrames, 1u);
    EXPECT_EQ(onDisk.imageInfo, *image_.GetImageInfo());
    // 32 x 16 pixels plus the 8-byte timestamp are 520 bytes, rounded up to one sector.
    EXPECT_EQ(onDisk.trueImageSize, kLargeSectorSize);
    EXPECT_EQ(onDisk.sectorSize, 8192);
    EXPECT_EQ(onDisk.savedWriteIndex, 2);

    MakeFrame(image_, 32, 16, 8, kFormatMono, 2);
    ASSERT_TRUE(sequence.WriteFrame(&image_));
    // Still 1 after the second frame: the count on disk lags behind the one in memory until Close.
    EXPECT_EQ(HeaderOnDisk(path_).allocatedFrames, 1u);
    ASSERT_TRUE(sequence.Close());
    onDisk = HeaderOnDisk(path_);
    EXPECT_EQ(onDisk.allocatedFrames, 2u);
    EXPECT_EQ(onDisk.savedWriteIndex, 3);
    // The header block is one whole sector of zeros behind the header bytes.
    const std::vector<std::uint8_t> bytes = ReadBytes(path_);
    for (std::size_t i = kSequenceHeaderSize; i < kLargeSectorSize; ++i)
        ASSERT_EQ(bytes[i], 0);
}

// The file holds five frames while its header admits three. Open has to count the frames that are
// really there and put the write index behind them. Were the saved index 2 used, the next write
// would replace frame 2.
TEST_F(DiskSequencerTest, FramesBeyondTheHeadersCountAreRecoveredAndNotOverwritten) {
    WriteSequence(5);
    SequenceHeader header = HeaderOnDisk(path_);
    header.allocatedFrames = 3;
    header.savedWriteIndex = 2;  // as flushed after the first frame of a recording cut short
    PatchHeader(path_, header);

    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(Open(sequence));
        EXPECT_EQ(sequence.GetFrameCount(), 5u);
        EXPECT_EQ(sequence.GetWriteIndex(), 6u);
        // The appended frame must land in slot 6. Reading all six afterwards shows both that it
        // arrived and that no recovered frame was touched.
        MakeFrame(image_, 32, 16, 8, kFormatMono, 6);
        ASSERT_TRUE(sequence.WriteFrame(&image_));
        for (std::uint32_t frame = 1; frame <= 6; ++frame) {
            EXPECT_TRUE(FrameHolds(sequence, frame, frame)) << frame;
        }
        ASSERT_TRUE(sequence.Close());
    }
    // Close writes the corrected count, the five recovered frames plus the new one, so the next
    // Open starts from a header that agrees with the file.
    EXPECT_EQ(HeaderOnDisk(path_).allocatedFrames, 6u);
}

// The counterpart of the recovery test: here header and file agree on four frames, so nothing is
// recovered and the saved index 2 is honoured instead of being moved to 5.
TEST_F(DiskSequencerTest, SavedWriteIndexIsTakenWhenNoFrameWasRecovered) {
    WriteSequence(4);
    SequenceHeader header = HeaderOnDisk(path_);
    header.savedWriteIndex = 2;  // a loop recording that goes on at frame 2
    PatchHeader(path_, header);
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    EXPECT_EQ(sequence.GetWriteIndex(), 2u);
    EXPECT_EQ(sequence.GetReadIndex(), 1u);
}

TEST_F(DiskSequencerTest, VersionFourFilesUseSmallSectorsBehindTheHeader) {
    // 16 x 16 pixels plus the timestamp are 264 bytes, which round up to 512 in small sectors.
    // With the large sectors of newly created files the same frame would take 8192.
    const SequenceHeader header = RawHeader(16, 16, 4, 3);
    ASSERT_EQ(header.trueImageSize, 512u);
    WriteRawFile(path_, header, 3);
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(Open(sequence));
        ASSERT_EQ(sequence.GetFrameCount(), 3u);
        for (std::uint32_t frame = 1; frame <= 3; ++frame) {
            EXPECT_TRUE(FrameHolds(sequence, frame, frame)) << frame;
        }
        // Appending must keep to the file's own 512-byte slots. A slot size taken from the current
        // format would place frame 4 where a reader of this header does not look for it.
        MakeFrame(image_, 16, 16, 8, kFormatMono, 4);
        ASSERT_TRUE(sequence.WriteFrame(&image_));
        ASSERT_TRUE(sequence.Close());
    }
    // The header block of these files is 1024 bytes, not a large sector, so four frames make 1024
    // + 4 * 512 = 3072 bytes.
    EXPECT_EQ(FileLength(path_), 1024u + 4 * 512u);
    const SequenceHeader onDisk = HeaderOnDisk(path_);
    // Writing to an old file leaves its version as it is; raising it would change how the sector
    // size and the frame offsets are understood.
    EXPECT_EQ(onDisk.version, 4);
    EXPECT_EQ(onDisk.allocatedFrames, 4u);
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    EXPECT_TRUE(FrameHolds(sequence, 4, 4));
}

TEST_F(DiskSequencerTest, ImagesWithoutRoomOrBufferGoThroughTheSequencersOwnMemory) {
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(sequence.Create(path_, true));
    // A buffer of exactly the image size: the timestamp and padding must not be written into it.
    const std::uint32_t size = 32 * 16;
    ImageData data;
    // The block has room for the 512 pixel bytes and nothing else, while the slot on disk is 8192
    // bytes long. The sequencer cannot complete the slot in place and has to assemble it in memory
    // of its own.
    data.plane0 = AllocateImageBlock(size);
    ASSERT_NE(data.plane0, nullptr);
    FillPixels(data.plane0, size, 9);
    data.timestamp = StampOf(9);
    CQuorinImage adopted;
    adopted.SetImageInfo(32, 16, 8, 8, size, kFormatMono);
    // The pixel block is handed to the image with the move, and it is the image's Release below
    // that gives it up; data is not used again.
    adopted.SetImageData(std::move(data));
    ASSERT_TRUE(sequence.WriteFrame(&adopted));
    adopted.Release(true);

    // Same geometry, no buffer: reading gives the image one.
    CQuorinImage empty;
    empty.SetImageInfo(32, 16, 8, 8, size, kFormatMono);
    ASSERT_TRUE(sequence.ReadFrame(&empty, 1));
    EXPECT_TRUE(HasPixels(empty.GetImageData()->plane0, size, 9));
    EXPECT_EQ(empty.GetImageData()->timestamp, StampOf(9));
    empty.Release(true);
}

// Walks through the failures in the order of a sequence's life: not yet opened, opened with bad
// indices, a wrong image, and a file that shrinks underneath. Each failure is checked by its error
// code as well as its result, because callers tell the causes apart only by the code.
TEST_F(DiskSequencerTest, ErrorsOfReadsAndWrites) {
    WriteSequence(2);
    CQuorinSequencerDisk sequence;
    MakeFrame(image_, 32, 16, 8, kFormatMono, 1);
    EXPECT_FALSE(sequence.WriteFrame(&image_));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    // Without an open sequence a read reports an invalid index, whereas the write above reports
    // that there is no sequence.
    EXPECT_FALSE(sequence.ReadFrame(&read_, 1));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);

    ASSERT_TRUE(Open(sequence));
    // Index 0 is an error, as frames count from 1. An index past the end is treated differently: 7
    // in a file of two frames delivers frame 2, as checked further down.
    EXPECT_FALSE(sequence.ReadFrame(&read_, 0));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
    EXPECT_EQ(read_.GetImageData()->plane0, nullptr);
    // Starts with values other than zero, so that the comparison below proves that a failed query
    // clears all three fields and does not just leave them alone.
    FrameTimestamp stamp{1, 2, 3};
    EXPECT_FALSE(
        sequence.GetFrameTimestamp(0, stamp.seconds, stamp.milliseconds, stamp.microseconds));
    EXPECT_EQ(stamp, FrameTimestamp{});
    EXPECT_TRUE(FrameHolds(sequence, 7, 2));  // clamped to the last frame

    // Another geometry is refused and writes nothing.
    const std::uint64_t length = FileLength(path_);
    // A 16 x 16 frame would fit easily into the 8192-byte slot, so only the comparison of the
    // geometry can turn it away. The unchanged file length shows that the refusal comes before any
    // byte is written.
    MakeFrame(image_, 16, 16, 8, kFormatMono, 3);
    EXPECT_FALSE(sequence.WriteFrame(&image_));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrIncompatibleImageFormat);
    EXPECT_EQ(FileLength(path_), length);
    EXPECT_FALSE(sequence.WriteFrame(nullptr));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    ASSERT_TRUE(sequence.Close());

    // A file cut short while it is open: the frame it lost is an error, not a stale image.
    ASSERT_TRUE(Open(sequence));
    // Frame 2 keeps 40 of its 520 bytes. The cut comes after Open, which has already counted two
    // frames, so the loss can only be noticed by the read itself.
    std::filesystem::resize_file(NativePath(path_), RawFrameOffset(HeaderOnDisk(path_), 2) + 40);
    // Reading frame 1 first leaves valid pixels in read_, the very content that a careless read of
    // frame 2 could pass off as its own.
    EXPECT_TRUE(FrameHolds(sequence, 1, 1));
    EXPECT_FALSE(sequence.ReadFrame(&read_, 2));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
    EXPECT_FALSE(
        sequence.GetFrameTimestamp(2, stamp.seconds, stamp.milliseconds, stamp.microseconds));
}

// Separates the ways an open can fail: an empty name, a name with no file behind it, and a file of
// zero bytes, which opens but holds no header. Each has its own error code.
TEST_F(DiskSequencerTest, OpenOfMissingEmptyOrNamelessFiles) {
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    EXPECT_FALSE(sequence.Open(L"", readOnly, 1));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrFileNotFound);
    EXPECT_FALSE(sequence.Open(dir_.File(L"missing.seq"), readOnly, 1));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrCannotOpenFile);
    WriteBytes(path_, {});
    EXPECT_FALSE(sequence.Open(path_, readOnly, 1));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    // A path that cannot be used whole is not cut short into another one.
    const std::wstring withNul = path_ + std::wstring(1, L'\0') + L"x";
    EXPECT_FALSE(sequence.Create(withNul, false));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidWriteHandle);
    EXPECT_FALSE(sequence.Create(dir_.File(L""), false));  // the folder itself
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidWriteHandle);
}

// --- Parted frames (format 1001) --------------------------------------------------------------

// Writes a part table with the given sizes (and parts of seed bytes) at the start of `image`.
void FillParts(CQuorinImage& image, const std::vector<std::int32_t>& sizes, std::uint32_t seed) {
    // The buffer starts with a 32-bit count, followed by one 32-bit size per part and then the
    // parts without gaps. Sizes {100, 250} give a 12-byte table, parts at offsets 12 and 112, and
    // 362 bytes in all.
    std::uint8_t* data = image.GetImageData()->plane0;
    const auto count = static_cast<std::int32_t>(sizes.size());
    std::memcpy(data, &count, 4);
    std::size_t at = 4;
    for (std::int32_t size : sizes) {
        std::memcpy(data + at, &size, 4);
        at += 4;
    }
    // Parts of tables too large for the buffer are filled as far as the buffer goes.
    const std::size_t capacity = image.BufferCapacity();
    for (std::int32_t size : sizes) {
        // A negative size counts as 0 here and an oversized one is cut to the space left, so the
        // loop never runs past the buffer. The table keeps the sizes as given, which is how the
        // refusal test gets its bad tables. The table itself must fit into the buffer.
        const std::size_t length = std::min<std::size_t>(std::max(size, 0), capacity - at);
        FillPixels(data + at, length, seed);
        at += length;
    }
    image.SetTimestamp(StampOf(seed).seconds, StampOf(seed).milliseconds,
                       StampOf(seed).microseconds);
}

TEST_F(DiskSequencerTest, PartedFramesKeepTheirOwnLengthAndTimestamp) {
    // The used lengths differ widely in frames of one geometry: 4 + 8 + 350 = 362 bytes, 4 + 4 +
    // 3000 = 3008, and 4 + 16 + 40006 = 40026.
    const std::vector<std::vector<std::int32_t>> parts = {{100, 250}, {3000}, {1, 2, 3, 40000}};
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, true));
        ASSERT_TRUE(image_.Allocate(300, 200, 8, 8, kPartedJpegFormat));
        for (std::uint32_t seed = 1; seed <= parts.size(); ++seed) {
            FillParts(image_, parts[seed - 1], seed);
            ASSERT_TRUE(sequence.WriteFrame(&image_)) << seed;
        }
        ASSERT_TRUE(sequence.Close());
    }
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    ASSERT_EQ(sequence.GetFrameCount(), 3u);
    for (std::uint32_t seed = 1; seed <= parts.size(); ++seed) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(sequence.ReadFrame(&read_, seed));
        // Rebuilds the expected frame in image_ with the same sizes and seed that were used for
        // writing. Only the table and its parts are compared, because the bytes behind them are
        // not part of the frame.
        FillParts(image_, parts[seed - 1], seed);
        std::size_t length = 4 + 4 * parts[seed - 1].size();
        for (std::int32_t size : parts[seed - 1])
            length += static_cast<std::size_t>(size);
        EXPECT_EQ(std::memcmp(read_.GetImageData()->plane0, image_.GetImageData()->plane0, length),
                  0);
        EXPECT_EQ(read_.GetImageData()->timestamp, StampOf(seed));
        FrameTimestamp stamp;
        // The timestamp is stored directly behind the last part, so its position depends on the
        // part table. This query has to work out the length of the frame before it can find the
        // time.
        ASSERT_TRUE(sequence.GetFrameTimestamp(seed, stamp.seconds, stamp.milliseconds,
                                               stamp.microseconds));
        EXPECT_EQ(stamp, StampOf(seed));
    }
}

TEST_F(DiskSequencerTest, PartTablesThatDoNotFitTheFrameAreRefused) {
    // Each row breaks another rule: a negative size alone, a negative size behind a good one, a
    // size above the 60000 bytes of a 300 x 200 frame, and two sizes that each stay within 60000
    // but add up to 66000. The last one is caught only if the sum is checked too.
    const std::vector<std::vector<std::int32_t>> bad = {{-5}, {10, -1}, {70000}, {60000, 6000}};
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(sequence.Create(path_, false));
    ASSERT_TRUE(image_.Allocate(300, 200, 8, 8, kPartedJpegFormat));
    // One valid frame goes first, so that the file has a header and a frame 1 whose table can be
    // overwritten in the second half.
    FillParts(image_, {10}, 1);
    ASSERT_TRUE(sequence.WriteFrame(&image_));
    for (const auto& sizes : bad) {
        FillParts(image_, sizes, 2);
        EXPECT_FALSE(sequence.WriteFrame(&image_));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidDataLength);
    }
    // The refused frames must not have spoiled the sequence: it still closes properly.
    ASSERT_TRUE(sequence.Close());

    // The same tables found in the file are refused on reading.
    for (const auto& sizes : bad) {
        std::vector<std::uint8_t> bytes = ReadBytes(path_);
        const auto count = static_cast<std::int32_t>(sizes.size());
        // Frame 1 starts right behind the header sector, with the count at its first byte and the
        // sizes from byte 4 on. Both are rewritten on each pass, so no row depends on the table
        // left by the one before.
        std::memcpy(bytes.data() + kLargeSectorSize, &count, 4);
        std::memcpy(bytes.data() + kLargeSectorSize + 4, sizes.data(), 4 * sizes.size());
        WriteBytes(path_, bytes);
        ASSERT_TRUE(Open(sequence));
        EXPECT_FALSE(sequence.ReadFrame(&read_, 1));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidDataLength);
        FrameTimestamp stamp;
        // The timestamp query goes by the same table and has to refuse it as well, instead of
        // reading a time from wherever the sizes point.
        EXPECT_FALSE(
            sequence.GetFrameTimestamp(1, stamp.seconds, stamp.milliseconds, stamp.microseconds));
        // The next pass rewrites the file and opens it again with the same object, so it has to be
        // closed here.
        ASSERT_TRUE(sequence.Close());
    }
}

// --- Damaged headers ----------------------------------------------------------------------------

constexpr std::uint32_t kRefused = ~0u;
// The expected log lines below spell this number out, so changing it means changing their text
// too.
constexpr std::uint32_t kWritten = 12;

struct FrameGeometry {
    std::uint32_t width, height, bitDepth, format;
};

// One way of damaging a finished file and what Open must make of it. A null spoil or cutTo leaves
// that part untouched, and a null log means that nothing is logged about the header.
struct HeaderCase {
    const char* name;
    FrameGeometry geometry;  // of the frames written
    // Plain function pointers keep the row an aggregate; the lambdas in the table convert to them
    // because they capture nothing.
    void (*spoil)(SequenceHeader&);
    // Receives the header after spoiling, so cut positions can be computed from the file's real
    // layout, for example with RawFrameOffset.
    std::uint64_t (*cutTo)(const SequenceHeader&);  // the file's length after a cut
    const wchar_t* log;    // the line logged (before the error's own when refused), if any
    std::uint32_t frames;  // the count offered, or kRefused
};

// Adds the parameter to the existing fixture through WithParamInterface. TestWithParam would bring
// in a second ::testing::Test base beside the one DiskSequencerTest already has.
class DiskHeaderTable : public DiskSequencerTest,
                        public ::testing::WithParamInterface<HeaderCase> {};

// Twelve frames of the geometry written by the sequencer (a 104 KB file for the mono frames),
// then the header spoiled or the file cut: the open refuses what no writer produces, offers
// only the frames the file holds, and sizes no buffer beyond the frame read.
TEST_P(DiskHeaderTable, OpensOnlyWhatTheFileHolds) {
    const HeaderCase& c = GetParam();
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, false));
        const FrameGeometry& g = c.geometry;
        for (std::uint32_t seed = 1; seed <= kWritten; ++seed) {
            MakeFrame(image_, g.width, g.height, g.bitDepth, g.format, seed);
            // A parted frame needs a valid table or the write is refused. One part of 9000 bytes
            // makes 9008 bytes with its table and 9016 with the timestamp, so the frame reaches
            // into a second sector, which the cut case for parted frames uses.
            if (g.format == kPartedJpegFormat) FillParts(image_, {9000}, seed);
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
        ASSERT_TRUE(sequence.Close());
    }
    SequenceHeader header = HeaderOnDisk(path_);
    if (c.spoil) {
        c.spoil(header);
        PatchHeader(path_, header);
    }
    if (c.cutTo) std::filesystem::resize_file(NativePath(path_), c.cutTo(header));

    // Capturing starts only after the file has been prepared, so the lines compared below come
    // from Open alone.
    testing_support::DebugCapture capture;
    CQuorinSequencerDisk sequence;
    bool readOnly = true;
    const bool opened = sequence.Open(path_, readOnly, 0);
    std::vector<std::wstring> lines;
    // The specific reason is expected first and the general error line second. An accepted file
    // logs at most the note about the lowered count, and an intact one nothing at all.
    if (c.log) lines.push_back(std::wstring(L"Quorin: ") + c.log);
    if (c.frames == kRefused) lines.push_back(L"Quorin: No sequence to write to or invalid image");
    EXPECT_EQ(capture.Lines(), lines);
    if (c.frames == kRefused) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
        return;
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(sequence.GetFrameCount(), c.frames);
    // With no frames left the test still asks for frame 1 and expects that read to fail. Otherwise
    // it reads the last frame offered, the one most likely to reach beyond the end of the file.
    const std::uint32_t last = std::max(c.frames, 1u);
    ASSERT_EQ(sequence.ReadFrame(&read_, last), c.frames > 0);
    if (c.frames == 0) {
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
        EXPECT_EQ(read_.GetImageData()->plane0, nullptr);
        return;
    }
    const std::uint32_t size = header.imageInfo.imageSize;
    // The buffer may cover the frame and its 8-byte timestamp but must not follow the stride in
    // the header. In the two-gigabyte case the stride is 2147483648 while the limit is worked out
    // from 3072 + 8 bytes.
    EXPECT_LE(read_.BufferCapacity(), ImageBufferSize(std::uint64_t{size} + 8));
    EXPECT_EQ(read_.GetImageData()->timestamp, StampOf(last));
    // Parted frames start with their table, so the plain pixel pattern does not apply to them from
    // the first byte on.
    if (header.imageInfo.imageFormat != kPartedJpegFormat) {
        EXPECT_TRUE(HasPixels(read_.GetImageData()->plane0, size, last));
    }
}

constexpr FrameGeometry kMono8{64, 48, 8, kFormatMono};
constexpr FrameGeometry kBgr24{32, 16, 24, kFormatBgr};
constexpr FrameGeometry kParted{300, 200, 8, kPartedJpegFormat};
// These three names only make the columns of the table readable. A constexpr nullptr converts to
// any pointer type, so the same value serves the function pointers and the log text.
constexpr auto kAsWritten = nullptr;
constexpr auto kWhole = nullptr;
constexpr auto kQuiet = nullptr;
// The texts are given without the prefix, which the test adds before it compares.
constexpr wchar_t kBadSize[] = L"Invalid Sequence Image Size";
constexpr wchar_t kBadStride[] = L"Invalid Sequence Frame Stride";

// Most refused rows break one rule and keep the others. A stride of 8000 has room for 3080 bytes
// but is no whole number of sectors; 8190 pixels fit into 8192 but not together with the
// timestamp, 8198. In the stride row of two gigabytes frame 1 still lies at byte 8192, while frame
// 2 would start far behind the end of the file, which leaves a count of 1.
INSTANTIATE_TEST_SUITE_P(
    Headers, DiskHeaderTable,
    ::testing::Values(
        // Refused: geometry and image size disagree, versions below 1, strides and fields that
        // no writer produces.
        HeaderCase{"HugeGeometryInASmallFile", kMono8,
                   [](SequenceHeader& h) { h.imageInfo.width = h.imageInfo.height = 32768; },
                   kWhole, kBadSize, kRefused},
        HeaderCase{"Mono8SizeAboveGeometry", kMono8,
                   [](SequenceHeader& h) { h.imageInfo.imageSize += 1; }, kWhole, kBadSize,
                   kRefused},
        HeaderCase{"Mono8SizeBelowGeometry", kMono8,
                   [](SequenceHeader& h) { h.imageInfo.imageSize -= 1; }, kWhole, kBadSize,
                   kRefused},
        HeaderCase{"Mono8ClaimingSixteenBits", kMono8,
                   [](SequenceHeader& h) { h.imageInfo.bitDepth = 16; }, kWhole, kBadSize,
                   kRefused},
        HeaderCase{"Bgr24SizeOfMono", kBgr24, [](SequenceHeader& h) { h.imageInfo.imageSize /= 3; },
                   kWhole, kBadSize, kRefused},
        HeaderCase{"Bgr24SizeAboveGeometry", kBgr24,
                   [](SequenceHeader& h) { h.imageInfo.imageSize += 16; }, kWhole, kBadSize,
                   kRefused},
        HeaderCase{"VersionZero", kMono8, [](SequenceHeader& h) { h.version = 0; }, kWhole,
                   L"Invalid Sequence Version", kRefused},
        HeaderCase{"VersionMinusOne", kMono8, [](SequenceHeader& h) { h.version = -1; }, kWhole,
                   L"Invalid Sequence Version", kRefused},
        HeaderCase{"StrideZero", kMono8, [](SequenceHeader& h) { h.trueImageSize = 0; }, kWhole,
                   kBadStride, kRefused},
        HeaderCase{"StrideNotASector", kMono8, [](SequenceHeader& h) { h.trueImageSize = 8000; },
                   kWhole, kBadStride, kRefused},
        HeaderCase{"StrideWithoutTimestamp", kMono8,
                   [](SequenceHeader& h) { h.imageInfo = {8190, 1, 8, 8, 8190, kFormatMono}; },
                   kWhole, kBadStride, kRefused},
        HeaderCase{"Magic", kMono8, [](SequenceHeader& h) { h.magic = 0xBEEF; }, kWhole,
                   L"Invalid Magic Number", kRefused},
        HeaderCase{"NegativeRate", kMono8, [](SequenceHeader& h) { h.frameRate = -1.0; }, kWhole,
                   L"Invalid Sequence Frame Rate", kRefused},
        // Opened with the frames the file holds: a geometry or stride far beyond the file, and
        // files cut short.
        HeaderCase{"HugeGeometryWithItsSize", kMono8,
                   [](SequenceHeader& h) {
                       // 32768 * 32768 is exactly 1 << 30, so geometry and image size agree and
                       // the size check passes. Only the comparison with the length of the file
                       // shows that not even one frame is there.
                       h.imageInfo = {32768, 32768, 8, 8, 1u << 30, kFormatMono};
                       // The stride is made to match as well: 1073741824 bytes plus the timestamp
                       // round up to 1073750016. The header is then consistent in itself, and the
                       // count drops to 0 instead of the file being refused.
                       h.trueImageSize = *TrueImageSizeFor(1u << 30, kLargeSectorSize);
                   },
                   kWhole, L"Frame count lowered from 12 to 0: the file holds no more frames", 0},
        HeaderCase{"StrideOfTwoGigabytes", kMono8,
                   [](SequenceHeader& h) { h.trueImageSize = 1u << 31; }, kWhole,
                   L"Frame count lowered from 12 to 1: the file holds no more frames", 1},
        HeaderCase{"CutBeforeItsFrames", kMono8, kAsWritten,
                   [](const SequenceHeader&) { return std::uint64_t{kLargeSectorSize}; },
                   L"Frame count lowered from 12 to 0: the file holds no more frames", 0},
        HeaderCase{"CutInsideFrameSix", kMono8, kAsWritten,
                   [](const SequenceHeader& h) { return RawFrameOffset(h, 6) + 100; },
                   L"Frame count lowered from 12 to 5: the file holds no more frames", 5},
        HeaderCase{"CutInTheLastPadding", kMono8, kAsWritten,
                   [](const SequenceHeader& h) {
                       // The file ends right behind the timestamp of frame 12, 3080 bytes into its
                       // slot. Only the 5112 bytes of padding are gone, so all twelve frames count
                       // and nothing is logged.
                       return RawFrameOffset(h, kWritten) + h.imageInfo.imageSize + 8;
                   },
                   kQuiet, kWritten},
        HeaderCase{"PartedCutInsideTheLastParts", kParted, kAsWritten,
                   [](const SequenceHeader& h) {
                       // Leaves 8292 of the last frame's 9016 bytes. The frame's first sector,
                       // with the part table, is complete, so the loss shows only when the sizes
                       // in the table are added up.
                       return RawFrameOffset(h, kWritten) + kLargeSectorSize + 100;
                   },
                   L"Frame count lowered from 12 to 11: the file holds no more frames", 11},
        // Accepted: what the writer makes of every kind of frame.
        HeaderCase{"Mono8", kMono8, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Mono16", {40, 30, 16, kFormatMono}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Mono16LittleEndian",
                   {40, 30, 16, kFormatMonoLE},
                   kAsWritten,
                   kWhole,
                   kQuiet,
                   kWritten},
        HeaderCase{"Bayer8", {64, 48, 8, kFormatMonoBayer}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Bgr24", kBgr24, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Rgb24", {32, 16, 24, kFormatRgb}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Bgrx32", {32, 16, 32, kFormatBgrx}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{
            "BgrPlanar", {33, 20, 24, kFormatBgrPlanar}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Yuv422", {32, 16, 16, kFormatYuv422}, kAsWritten, kWhole, kQuiet, kWritten},
        HeaderCase{"Yuv420Planar",
                   {32, 16, 12, kFormatYuv420Planar},
                   kAsWritten,
                   kWhole,
                   kQuiet,
                   kWritten},
        HeaderCase{"Mono10Bit8Tap",
                   {64, 16, 10, kFormatMono10Bit8Tap},
                   kAsWritten,
                   kWhole,
                   kQuiet,
                   kWritten},
        HeaderCase{"Parted", kParted, kAsWritten, kWhole, kQuiet, kWritten}),
    testing_support::CaseName());

// --- Padding ----------------------------------------------------------------------------------

// Whatever an image buffer (or the sequencer's own memory) held behind a frame never reaches
// the file: the padding behind each frame's timestamp, up to the next sector, is zeros. The
// parted frames shrink, so that each leaves more behind in the sequencer's memory than the
// next one covers.
TEST_F(DiskSequencerTest, PaddingBehindEachTimestampIsZeros) {
    enum class Writer { kBuffered, kUnbuffered, kAsync };
    struct Case {
        const char* name;
        Writer writer;
        std::uint32_t width, height, bitDepth, format;
    };
    // The rows cover different routes from image to file: buffered and unbuffered writes, a planar
    // format, parted frames and the asynchronous writer.
    const Case cases[] = {
        {"own buffer", Writer::kBuffered, 64, 48, 8, kFormatMono},
        {"own buffer, unbuffered", Writer::kUnbuffered, 64, 48, 8, kFormatMono},
        {"planes gathered", Writer::kUnbuffered, 33, 20, 24, kFormatBgrPlanar},
        {"parted frames", Writer::kBuffered, 300, 200, 8, kPartedJpegFormat},
        {"asynchronous", Writer::kAsync, 64, 48, 8, kFormatMono},
    };
    // With their tables these frames are 9008, 3052 and 18 bytes long, so remains of a longer
    // frame would show up behind the next one.
    const std::vector<std::vector<std::int32_t>> parts = {{9000}, {3000, 40}, {10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CQuorinSequencerDisk> sequence;
        if (c.writer == Writer::kAsync) {
            // The asynchronous sequencer has a Create with other parameters, so it is called on
            // the concrete type. After the move the rest of the test treats both kinds alike
            // through the base pointer.
            auto async = std::make_unique<CQuorinSequencerDiskAsync>();
            ASSERT_TRUE(async->Create(path_, 1, 10));
            sequence = std::move(async);
        } else {
            sequence = std::make_unique<CQuorinSequencerDisk>();
            ASSERT_TRUE(sequence->Create(path_, c.writer == Writer::kUnbuffered));
        }
        std::vector<std::uint64_t> dataLengths;
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            MakeFrame(image_, c.width, c.height, c.bitDepth, c.format, seed);
            // Fills everything behind the image with a value other than zero, so that any byte of
            // the buffer that slips into the padding is noticed.
            std::memset(image_.GetImageData()->plane0 + image_.GetImageInfo()->imageSize, 0xAA,
                        image_.BufferCapacity() - image_.GetImageInfo()->imageSize);
            std::uint64_t length = image_.GetImageInfo()->imageSize;
            if (c.format == kPartedJpegFormat) {
                // A parted frame usually ends well before the image size, so the whole buffer is
                // filled first and the table and parts are then written over it.
                std::memset(image_.GetImageData()->plane0, 0xAA, image_.BufferCapacity());
                FillParts(image_, parts[seed - 1], seed);
                length = 4 + 4 * parts[seed - 1].size();
                for (std::int32_t size : parts[seed - 1])
                    length += static_cast<std::uint64_t>(size);
            }
            dataLengths.push_back(length);
            ASSERT_TRUE(sequence->WriteFrame(&image_)) << seed;
        }
        // Closing before the file is read matters most for the asynchronous writer, whose frames
        // may not have reached the disk earlier.
        ASSERT_TRUE(sequence->Close());

        const std::vector<std::uint8_t> bytes = ReadBytes(path_);
        const SequenceHeader header = HeaderOnDisk(path_);
        for (std::uint32_t frame = 1; frame <= 3; ++frame) {
            // The first byte behind the timestamp. For frame 1 of the 64 x 48 case this is 8192 +
            // 3072 + 8 = 11272, and the check runs up to 16384.
            const std::uint64_t padding = RawFrameOffset(header, frame) + dataLengths[frame - 1] +
                                          FrameTimestamp::kStoredSize;
            // Slots start on sector boundaries, so rounding the file position gives the end of the
            // frame's last used sector. For a short parted frame that lies before the end of its
            // slot, and the rest of the slot is not checked.
            const std::uint64_t end = platform::RoundUpToAlignment(padding, kLargeSectorSize);
            ASSERT_LE(end, bytes.size());
            for (std::uint64_t at = padding; at < end; ++at)
                ASSERT_EQ(bytes[at], 0) << "frame " << frame << ", byte " << at;
        }
    }
}

// --- Metadata ---------------------------------------------------------------------------------

TEST_F(DiskSequencerTest, MetadataItemsTravelWithTheirFrames) {
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, true));
        ASSERT_TRUE(sequence.CanRewrite());
        // The metadata file has to be attached before the first frame; the same call is refused
        // once frames have been written, as checked below the loop.
        ASSERT_TRUE(sequence.AttachMetadataFile(0, 0));
        EXPECT_FALSE(sequence.CanRewrite());  // variable-size records are only appended
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            MakeFrame(image_, 32, 16, 8, kFormatMono, seed);
            YMetadata item;
            item.SetType(5);
            const std::uint32_t value = seed * 11;
            item.SetData(&value, sizeof value);
            // Frame 2 goes without an item, so the records cannot be matched to frames by simply
            // counting them: the item of frame 3 must not turn up at frame 2.
            if (seed != 2) image_.AddMetadata(item);
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
        EXPECT_FALSE(sequence.AttachMetadataFile(0, 0));  // frames written already
        ASSERT_TRUE(sequence.Close());
    }
    // The reading side makes no attach call of its own; this flag in the header records that the
    // sequence has a metadata file.
    EXPECT_NE(HeaderOnDisk(path_).flags & kFlagMetadataFile, 0u);
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(sequence.ReadFrame(&read_, seed));
        if (seed == 2) {
            // read_ still held the item of frame 1 before this read, so a count of 0 also shows
            // that old items are dropped.
            EXPECT_EQ(read_.GetMetadataCount(), 0);
            continue;
        }
        ASSERT_EQ(read_.GetMetadataCount(), 1);
        std::uint32_t value = 0;
        ASSERT_EQ(read_.GetMetadata(0)->Length(), 4);
        std::memcpy(&value, read_.GetMetadata(0)->Data(), 4);
        EXPECT_EQ(value, seed * 11);
    }
}

// A stride widened in a damaged header would size every appended write by it: frames are
// appended only at the stride the writer lays out, and the file stays as it was.
TEST_F(DiskSequencerTest, AppendingAtAForeignStrideIsRefused) {
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, false));
        MakeFrame(image_, 64, 48, 8, kFormatMono, 1);
        ASSERT_TRUE(sequence.WriteFrame(&image_));
        ASSERT_TRUE(sequence.Close());
    }
    SequenceHeader header = HeaderOnDisk(path_);
    // The value is a multiple of the sector size and larger than the frame, so Open accepts it,
    // and the frame at byte 8192 is still found. That leaves the write as the place where the
    // stride must be refused.
    header.trueImageSize = 1u << 31;
    PatchHeader(path_, header);
    const auto length = std::filesystem::file_size(NativePath(path_));

    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    ASSERT_TRUE(sequence.Open(path_, readOnly, 0));
    testing_support::DebugCapture capture;
    // image_ still holds the 64 x 48 frame written above, so the geometry matches the header and
    // only the stride can be the reason for the refusal. The writer would lay out 3072 + 8 bytes
    // in a slot of 8192.
    EXPECT_FALSE(sequence.WriteFrame(&image_));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrIncompatibleImageFormat);
    EXPECT_EQ(capture.Lines().front(),
              L"Quorin: Frame stride 2147483648 is not the one of 3072-byte frames: no frame is "
              L"appended");
    sequence.Close();
    // The length was taken after the header was patched, so an equal value means that neither the
    // refused write nor Close has extended the file.
    EXPECT_EQ(std::filesystem::file_size(NativePath(path_)), length);
}

}  // namespace
}  // namespace seqlib
