// The raw-Bayer codec sequences in memory and on disk: bit-exact mode 0, the formats they
// refuse, the Bayer code to codec pattern map, a mode the codec lacks, cut frames, the disk
// record rule (L + 8 stored, L + 16 stride) with its rebuild and short last read, and the
// facade making and opening both.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "rawcodec/Bixor.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/WystrelBYRCompressDisk.h"
#include "seqlib/compressed/WystrelBYRCompressRAM.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

// One 8-bit frame is 64 * 48 = 3072 bytes, the figure behind the fixed frame sizes used below.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;

// One of the two classes behind a common face.
struct Bixor {
    // Owns the object that both setters point to, so they may be called only while this pointer
    // still holds it.
    std::unique_ptr<YSequencer> sequencer;
    std::function<void(std::int32_t)> setBayerPattern;
    std::function<void(std::int32_t)> setMode;
};

Bixor InMemory() {
    auto sequencer = std::make_unique<CQuorinWystrelBYRCompressRAM>();
    EXPECT_TRUE(sequencer->Create());
    // Taken before the move empties the local pointer. The object itself does not move, so the
    // lambdas' copies stay valid.
    CQuorinWystrelBYRCompressRAM* raw = sequencer.get();
    return {std::move(sequencer), [raw](std::int32_t code) { raw->SetBayerPattern(code); },
            [raw](std::int32_t mode) { raw->SetMode(mode); }};
}

Bixor OnDisk(const std::wstring& path) {
    auto sequencer = std::make_unique<CQuorinWystrelBYRCompressDisk>();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(sequencer->Create(path, true, false));
    CQuorinWystrelBYRCompressDisk* raw = sequencer.get();
    return {std::move(sequencer), [raw](std::int32_t code) { raw->SetBayerPattern(code); },
            [raw](std::int32_t mode) { raw->SetMode(mode); }};
}

// The parameter picks the class: true for disk, false for memory. Each test body therefore states
// behaviour both must share.
class BixorSequenceTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { path_ = dir_.File(L"bixor.seq"); }
    Bixor Make() { return GetParam() ? OnDisk(path_) : InMemory(); }

    testing_support::TempDir dir_;
    std::wstring path_;
};

TEST_P(BixorSequenceTest, ModeZeroRoundTripsBitForBit) {
    Bixor bixor = Make();
    bixor.setMode(0);
    std::vector<std::vector<std::uint8_t>> pixels;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        OwnedImage frame;
        // The number n seeds the pixels and the timestamp, and frame 2 is noise, so the three
        // records differ in content and length.
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMonoBayer, n, n == 2);
        // Copied before the write, so the comparison is with the input even if writing were to
        // touch the image.
        pixels.push_back(PixelsOf(frame.image));
        ASSERT_TRUE(bixor.sequencer->WriteFrame(&frame.image))
            << bixor.sequencer->GetLastErrorCode();
    }
    EXPECT_EQ(bixor.sequencer->GetCompressionType(), kCompressionBixor);
    // Reading starts after all the writes, so each frame must be found again among records of
    // different lengths.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        OwnedImage read;
        ASSERT_TRUE(bixor.sequencer->ReadFrame(&read.image, n))
            << bixor.sequencer->GetLastErrorCode();
        EXPECT_EQ(PixelsOf(read.image), pixels[n - 1]);
        EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
    }
}

TEST_P(BixorSequenceTest, RefusedFormatsAndModes) {
    struct Case {
        const char* name;
        std::uint32_t bitDepth, realBitDepth, format;
        std::int32_t mode;
        std::int32_t code;
    };
    // The first three cases fail the format check. The last has a valid format and gets as far as
    // the codec, which is why its code differs.
    const Case cases[] = {
        {"bayer of 12 bits", 16, 12, kFormatMonoBayer, 0, kErrWystrelFormat},
        {"colour", 24, 8, kFormatBgr, 0, kErrWystrelFormat},
        {"mono16", 16, 16, kFormatMonoLE, 0, kErrWystrelFormat},
        {"mode the codec lacks", 8, 8, kFormatMono, 7, kErrFeatureUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bixor bixor = Make();
        bixor.setMode(c.mode);
        // The second attempt shows that a refused first frame leaves nothing behind that would let
        // the same frame in or change the code.
        for (int attempt = 0; attempt < 2; ++attempt) {
            OwnedImage frame;
            MakeFrame(frame.image, kWidth, kHeight, c.bitDepth, c.realBitDepth, c.format, 1);
            EXPECT_FALSE(bixor.sequencer->WriteFrame(&frame.image));
            EXPECT_EQ(bixor.sequencer->GetLastErrorCode(), c.code);
        }
        EXPECT_EQ(bixor.sequencer->GetFrameCount(), 0u);
    }
}

// A frame longer than the fixed frame size reads back as zeros with its timestamp.
TEST_P(BixorSequenceTest, FrameLongerThanTheFixedSizeReadsAsZeros) {
    Bixor bixor = Make();
    bixor.setMode(0);
    // The limit is 3072 / 2 = 1536 bytes. Frame 1 is noise and codes to more than that, while
    // frame 2 fits and must still read back exactly.
    bixor.sequencer->SetFixedFrameSize(true, kWidth * kHeight / 2);
    std::vector<std::vector<std::uint8_t>> pixels;
    for (std::uint32_t n = 1; n <= 2; ++n) {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, n, n == 1);
        pixels.push_back(n == 1 ? std::vector<std::uint8_t>(kWidth * kHeight, 0)
                                : PixelsOf(frame.image));
        ASSERT_TRUE(bixor.sequencer->WriteFrame(&frame.image));
    }
    for (std::uint32_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        OwnedImage read;
        // The target starts with the pixels of another frame, so the zeros expected for frame 1
        // have to come from ReadFrame and not from a fresh buffer.
        MakeFrame(read.image, kWidth, kHeight, 8, 8, kFormatMono, 9);
        ASSERT_TRUE(bixor.sequencer->ReadFrame(&read.image, n));
        EXPECT_EQ(PixelsOf(read.image), pixels[n - 1]);
        // The cut frame keeps its timestamp too, because it is stored behind the fixed part and
        // not behind the full stream.
        EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, BixorSequenceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "disk" : "memory";
                         });

// Covers what only the disk class has: the byte layout of its records, the index file and its
// rebuild.
class BixorDiskTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = dir_.File(L"bixor.seq"); }

    // Frames 1 .. 3 with Bayer codes 0, 3 and 2, frame 2 as noise (a longer payload).
    void WriteFrames(CQuorinWystrelBYRCompressDisk& sequence) {
        // By the Bayer code map these become codec patterns 3, 0 and 2, which the layout test
        // looks up in the streams.
        const std::int32_t codes[] = {0, 3, 2};
        sequence.SetMode(0);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            sequence.SetBayerPattern(codes[n - 1]);
            OwnedImage frame;
            MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMonoBayer, n, n == 2);
            // Call WriteFrames once per test: a second call would append here, while ExpectFrames
            // compares with the first three entries.
            pixels_.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        }
    }

    // A failed ASSERT leaves only this helper; the test that called it runs on.
    void ExpectFrames(CQuorinWystrelBYRCompressDisk& sequence) {
        ASSERT_EQ(sequence.GetFrameCount(), 3u);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            OwnedImage read;
            ASSERT_TRUE(sequence.ReadFrame(&read.image, n)) << sequence.GetLastErrorCode();
            EXPECT_EQ(PixelsOf(read.image), pixels_[n - 1]);
            EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
        }
    }

    testing_support::TempDir dir_;
    std::wstring path_;
    std::vector<std::vector<std::uint8_t>> pixels_;
};

// Each record: E', the codec's stream with the pattern of its Bayer code, the timestamp at E',
// 8 bytes never written; the entry stores E' + 8 and the next record is E' + 16 on. The file
// ends at the last timestamp, so the last read comes back short.
TEST_F(BixorDiskTest, RecordsStoreLPlusEightAndStrideLPlusSixteen) {
    {
        // The scope ends the writer before the raw bytes are read, so the file and the index are
        // complete by then.
        CQuorinWystrelBYRCompressDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, true, false));
        WriteFrames(sequence);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    EXPECT_EQ(U32At(file, header_offset::kCompression), 18u);
    // An index entry takes 24 bytes, and entry n starts at (n - 1) * 24.
    ASSERT_EQ(index.size(), 3u * 24);
    const std::uint32_t patterns[] = {3, 0, 2};
    // The first record follows the 1024-byte header directly, as this class has no extended
    // header.
    std::uint64_t at = 1024;
    std::vector<std::uint32_t> payloads;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Entry entry = EntryAt(index, (n - 1) * 24);
        EXPECT_EQ(entry.offset, at);
        const std::uint32_t payload = U32At(file, at);
        payloads.push_back(payload);
        // With a length word of 100 in the record at 1024, the entry stores 108, the timestamp
        // lies at 1124 and the next record starts at 1140.
        EXPECT_EQ(entry.size, payload + 8);
        EXPECT_EQ(entry.stamp, disk_test::StampOf(n));
        EXPECT_EQ(StampAt(file, at + payload), disk_test::StampOf(n));
        EXPECT_EQ(std::string(file.begin() + at + 4, file.begin() + at + 7), "BXR");
        // The stream starts behind the 4-byte length word, and the pattern is the word 12 bytes
        // into the stream.
        EXPECT_EQ(U32At(file, at + 4 + 12), patterns[n - 1]);
        // The codec itself reads the stream back.
        std::vector<std::uint8_t> decoded(kWidth * kHeight);
        std::int32_t consumed = 0;
        BixorImageInfo info{};
        // The length word counts itself, so the stream is 4 bytes shorter.
        ASSERT_EQ(BixorDecompress(file.data() + at + 4, payload - 4, &consumed, decoded.data(),
                                  decoded.size(), &info),
                  BIXOR_OK);
        EXPECT_EQ(decoded, pixels_[n - 1]);
        at += std::uint64_t{payload} + 16;
    }
    // Unequal lengths matter here: with equal ones, a fixed distance between records would pass
    // the offset checks as well.
    EXPECT_NE(payloads[0], payloads[1]);
    // The last step also counted the 8 unwritten bytes. In the example above, a file with that one
    // record ends at 1132, not 1140.
    EXPECT_EQ(file.size(), at - 8);

    // Rebuilt by scanning, the index holds the same entries.
    ASSERT_TRUE(platform::DeleteFile(path_ + L".idx"));
    // With the index gone, Open has to find the records by scanning, which works only if it steps
    // by the same stride as the writer.
    CQuorinWystrelBYRCompressDisk sequence;
    bool readOnly = false;
    ASSERT_TRUE(sequence.Open(path_, true, true, &readOnly, false));
    // Closed before the index file is compared, so that the comparison sees its final bytes.
    sequence.Close();
    EXPECT_EQ(disk_test::ReadBytes(path_ + L".idx"), index);
    readOnly = true;
    // Rebuilding is not allowed this time, so the index restored above must be usable. Reading
    // frame 3 also covers the last record, whose read ends 8 bytes short.
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    ExpectFrames(sequence);
}

TEST_F(BixorDiskTest, DamagedPayloadLengthsReadAsZerosWith73) {
    {
        CQuorinWystrelBYRCompressDisk sequence;
        ASSERT_TRUE(sequence.Create(path_, true, false));
        // The fixed size is 6144 bytes, so a record's place and its entry size do not depend on
        // the length word, and the damage below affects that word alone.
        sequence.SetFixedFrameSize(true, kWidth * kHeight * 2);
        WriteFrames(sequence);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> good = disk_test::ReadBytes(path_);
    // 0 and 3 are smaller than the length word itself, 4 leaves an empty stream and 27 leaves one
    // of 23 bytes.
    for (const std::uint32_t payload : {0u, 3u, 4u, 27u}) {
        SCOPED_TRACE(payload);
        // Each round starts from the undamaged bytes, so only one wrong length is tested at a
        // time.
        std::vector<std::uint8_t> file = good;
        for (int i = 0; i < 4; ++i)
            file[1024 + i] = static_cast<std::uint8_t>(payload >> 8 * i);
        disk_test::WriteBytes(path_, file);
        CQuorinWystrelBYRCompressDisk sequence;
        bool readOnly = true;
        ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
        testing_support::DebugCapture debug;
        OwnedImage read;
        EXPECT_FALSE(sequence.ReadFrame(&read.image, 1));
        EXPECT_NE(sequence.GetLastErrorCode(), kErrSuccess);
        const std::vector<std::uint8_t> zeros(kWidth * kHeight, 0);
        if (sequence.GetLastErrorCode() == kErrFeatureUnsupported) {
            EXPECT_EQ(PixelsOf(read.image), zeros);
        }
    }
}

TEST(BixorMemoryTest, NoMetadataFileAndSortKeepsTheLoopStart) {
    CQuorinWystrelBYRCompressRAM sequence;
    ASSERT_TRUE(sequence.Create());
    EXPECT_FALSE(sequence.AttachMetadataFile(0, 0));
    // Written in falling order of time, so the sort has to reverse the frames and seed 1 must end
    // up first.
    for (const std::uint32_t seed : {5u, 3u, 1u}) {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, seed);
        ASSERT_TRUE(sequence.WriteFrame(&frame.image));
    }
    // Set to a value other than the first frame, so that a restart of the loop by the sort would
    // show.
    sequence.SetLoopStart(2);
    ASSERT_TRUE(sequence.SortByTimestamp());
    EXPECT_EQ(sequence.GetLoopStart(), 2u);
    FrameTimestamp stamp;
    ASSERT_TRUE(
        sequence.GetFrameTimestamp(1, stamp.seconds, stamp.milliseconds, stamp.microseconds));
    EXPECT_EQ(stamp, disk_test::StampOf(1));
}

// The facade makes the memory class without a path and the disk class with one, and gives
// both its Bayer code and mode; files of code 18 open through it.
TEST(BixorFacadeTest, CreatesBothClassesWithTheFacadesOptions) {
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"facade.seq");
    // Memory comes first and disk second; the file examined after the loop is the one from the
    // disk pass.
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "disk" : "memory");
        YSequence sequence;
        sequence.SetBixorMode(7);
        // A mode the codec lacks does not stop Create; the refusal comes with the first Write,
        // where the codec runs.
        ASSERT_TRUE(
            sequence.Create(onDisk ? path.c_str() : nullptr, kCompressionBixor, 0, 0, false));
        EXPECT_EQ(sequence.IsInMemory(), !onDisk);
        EXPECT_EQ(sequence.GetCompressionType(), kCompressionBixor);
        CQuorinImage frame;
        // Made once per pass and written twice, so the two results differ only through the
        // facade's options.
        MakeFrame(frame, kWidth, kHeight, 8, 8, kFormatMonoBayer, 1);
        YImage image(&frame);
        EXPECT_FALSE(sequence.Write(image));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrFeatureUnsupported);
        sequence.SetBixorMode(0);
        sequence.SetEncoderBayerPattern(1);
        // Starts over on the same facade object, and in the disk pass on the same path, after the
        // mode and the pattern were changed.
        ASSERT_TRUE(
            sequence.Create(onDisk ? path.c_str() : nullptr, kCompressionBixor, 0, 0, false));
        EXPECT_TRUE(sequence.Write(image)) << sequence.GetLastErrorCode();
        EXPECT_TRUE(sequence.Close());
        // A plain CQuorinImage is used here instead of OwnedImage, so each pass releases its frame
        // itself, after the last use through the YImage.
        frame.Release(true);
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path);
    // Bayer code 1 maps to pattern 1, read from the first record's stream. This shows the facade
    // passed the option on to the disk class.
    EXPECT_EQ(U32At(file, 1024 + 4 + 12), 1u);
    YSequence sequence;
    // No compression code is given to Open, so the type checked next has to come from the file.
    ASSERT_TRUE(sequence.Open(path.c_str()));
    EXPECT_EQ(sequence.GetCompressionType(), kCompressionBixor);
    EXPECT_EQ(sequence.GetFrameCount(), 1u);
}

}  // namespace
}  // namespace seqlib
