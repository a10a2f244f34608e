// The JPEG disk sequence: records that an independent decoder reads, the quality and lossless
// settings in the header, fixed frame sizes with the placeholder, pre-encoded records copied
// between sequences, the index recovered, and damaged records refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using testing_support::PrintTo;
using namespace lossless_test;

// The header word at this offset packs the JPEG settings. The values expected below show its
// parts: the low bits hold the quality (90 is 0x5A, 100 is 0x64), the top bit is set for lossy and
// lossless files alike, and lossless adds bit 30, so quality 90 reads 0x8000005A lossy and
// 0xC000005A lossless.
constexpr std::uint64_t kJpegSettingsOffset = 0x280;

// One row of the round-trip test. `bitDepth` counts the bits of a whole pixel, so colour is 24,
// and `worstMeanError` also picks the kind of check: zero asks for identical pixels, anything else
// bounds the error and brings in the independent decoder.
struct LayoutCase {
    const char* name;
    bool lossless;
    std::uint32_t bitDepth;
    std::uint32_t format;
    double worstMeanError;  // 0: the frame must come back exactly
};

// Fixture for the JPEG sequences. googletest builds a new one for each test, so tests share no
// files, but loops inside a test create `path_` again over the file of the round before.
class JpegDiskTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = dir_.File(L"jpeg.seq"); }

    // A frame of gradients (noise when `noise`), stamped as frame `seed`.
    static void MakeJpegFrame(CQuorinImage& image, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bitDepth, std::uint32_t format, std::uint32_t seed,
                              bool noise = false) {
        // The ASSERT returns from this helper only, not from the test that called it. 16-bit
        // frames declare 12 significant bits, the others 8.
        ASSERT_TRUE(image.Allocate(width, height, bitDepth, bitDepth == 16 ? 12 : 8, format));
        // 16-bit frames take this branch whatever `noise` says; the flag makes a difference only
        // for 8-bit samples.
        if (noise || bitDepth == 16) {
            FillFrame(image, seed, true);
            // The noise fills whole bytes, so the upper four bits are cleared to keep every sample
            // within the 12 bits declared at allocation: 0xABCD becomes 0x0BCD.
            if (bitDepth == 16) {
                auto* samples = reinterpret_cast<std::uint16_t*>(image.GetImageData()->plane0);
                for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
                    samples[i] &= 0x0FFF;
            }
        } else {
            const std::vector<std::uint8_t> pixels =
                jpeg_test::Gradient(width, height, bitDepth / 8, seed);
            // Copied as one block, which relies on the rows of the plane following each other
            // without padding.
            std::memcpy(image.GetImageData()->plane0, pixels.data(), pixels.size());
        }
        const FrameTimestamp stamp = disk_test::StampOf(seed);
        image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
    }

    // The JPEG record of a frame, as the sequence reads it back into the user data.
    std::vector<std::uint8_t> RecordOf(const CQuorinImage& image) {
        const std::uint8_t* block = image.GetImageData()->userData;
        const std::int32_t length = UserDataBlockSize(block);
        // The block starts with its own length, and that length counts the four bytes of the field
        // itself. Anything below 4 cannot be a record and gives an empty vector. The result
        // includes the length field, so it compares directly with the bytes in the file.
        if (length < 4) return {};
        return {block, block + length};
    }

    testing_support::TempDir dir_;
    std::wstring path_;
};

// Adds the layout parameter to the fixture. Only the TEST_P below runs once per layout; the TEST_F
// tests use the plain fixture and run once.
class JpegLayoutTest : public JpegDiskTest, public ::testing::WithParamInterface<LayoutCase> {};

// Frames go in, the file is closed and opened again, and every frame comes back with its
// timestamp; the records on disk are JPEG streams that TurboJPEG itself decodes to the same
// pixels (baseline), or the exact pixels (lossless).
TEST_P(JpegLayoutTest, RoundTripThroughTheFile) {
    const LayoutCase& layout = GetParam();
    constexpr std::uint32_t kWidth = 96, kHeight = 64, kFrames = 3;
    std::vector<std::vector<std::uint8_t>> written;
    {
        CQuorinSequencerDiskJPEG sequence;
        ASSERT_TRUE(sequence.Create(path_, true, 90, layout.lossless, false));
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            OwnedImage frame;
            MakeJpegFrame(frame.image, kWidth, kHeight, layout.bitDepth, layout.format, n);
            // The source pixels are kept before coding, so the lossy layouts are measured against
            // what went in and not against a decoded frame.
            written.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        }
        // The header and index are read straight from disk next, so the sequence has to be closed
        // first.
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    EXPECT_EQ(U32At(file, header_offset::kCompression), layout.lossless ? 17u : 1u);
    // The quality is stored for lossless files too, although it has no effect on their pixels
    // here: they must come back exactly.
    EXPECT_EQ(U32At(file, kJpegSettingsOffset), layout.lossless ? 0xC000005Au : 0x8000005Au);
    EXPECT_EQ(U32At(file, header_offset::kAllocatedFrames), kFrames);

    CQuorinSequencerDiskJPEG sequence;
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    EXPECT_EQ(sequence.GetCompressionType(), layout.lossless ? 17 : 1);
    EXPECT_EQ(sequence.Quality(), 90);
    for (std::uint32_t n = 1; n <= kFrames; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        OwnedImage read;
        ASSERT_TRUE(sequence.ReadFrame(&read.image, n)) << sequence.GetLastErrorCode();
        EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
        EXPECT_EQ(read->GetImageInfo()->width, kWidth);
        const std::vector<std::uint8_t> pixels = PixelsOf(read.image);
        // Frames count from 1 and an index entry takes 24 bytes, so the entry of frame 3 starts at
        // byte 48.
        const Entry entry = EntryAt(disk_test::ReadBytes(path_ + L".idx"), (n - 1) * 24);
        // A record on disk is a four-byte length that counts itself, then the JPEG stream, then
        // the timestamp directly behind. The entry's size covers the length and the stream but not
        // the timestamp.
        const std::uint32_t length = U32At(file, entry.offset);
        EXPECT_EQ(entry.size, length);
        EXPECT_EQ(StampAt(file, entry.offset + length), disk_test::StampOf(n));
        if (layout.worstMeanError == 0) {
            EXPECT_EQ(pixels, written[n - 1]);
        } else {
            EXPECT_LT(jpeg_test::MeanAbsError(pixels, written[n - 1]), layout.worstMeanError);
            // The decoder wants the bare stream, so the four length bytes are left out. Its pixels
            // must equal those of ReadFrame exactly; only the comparison with the source allows an
            // error.
            const auto decoded = jpeg_test::DecodeStream(&file[entry.offset + 4], length - 4);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->pixels, pixels);
        }
        // A read leaves the coded record on the image, tagged with the compression code. That is
        // what lets another sequence take it over without coding it again, as
        // ReadRecordsAreCopiedUnchanged shows.
        EXPECT_EQ(read->GetImageData()->userDataKind, layout.lossless ? 17 : 1);
        EXPECT_EQ(RecordOf(read.image),
                  std::vector<std::uint8_t>(&file[entry.offset], &file[entry.offset + length]));
    }
}

// 16-bit grey appears only as lossless, because the lossy encoder does not take it without a
// converter, and colour only as lossy, because lossless coding refuses it. Both refusals have
// their own tests below.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegLayoutTest,
                         ::testing::Values(LayoutCase{"Mono8", false, 8, kFormatMono, 3.0},
                                           LayoutCase{"Bgr24", false, 24, kFormatBgr, 4.0},
                                           LayoutCase{"LosslessMono8", true, 8, kFormatMono, 0},
                                           LayoutCase{"LosslessMono16", true, 16, kFormatMono, 0}),
                         testing_support::CaseName());

// Quality is clamped to 1..100: 150 is stored as 0x64 and -5 as 1, while 90 passes unchanged.
// Create and Close without a single frame are enough to put the settings on disk.
TEST_F(JpegDiskTest, QualityIsKeptWithinRange) {
    struct Case {
        std::int32_t quality;
        bool lossless;
        std::uint32_t settings;
    };
    for (const Case& c : {Case{150, false, 0x80000064u}, Case{90, true, 0xC000005Au},
                          Case{-5, false, 0x80000001u}}) {
        SCOPED_TRACE(c.quality);
        {
            CQuorinSequencerDiskJPEG sequence;
            ASSERT_TRUE(sequence.Create(path_, false, c.quality, c.lossless, false));
            ASSERT_TRUE(sequence.Close());
        }
        EXPECT_EQ(U32At(disk_test::ReadBytes(path_), kJpegSettingsOffset), c.settings);
    }
}

// With a fixed frame size of 5000, a 3000-byte record fills its 5008-byte slot with its
// timestamp at byte 3000; a 6000-byte record is cut to 5000 and reads as the placeholder.
TEST_F(JpegDiskTest, FixedFrameSizeCutsLongRecordsToThePlaceholder) {
    OwnedImage small;
    MakeJpegFrame(small.image, 32, 16, 8, kFormatMono, 1);
    std::vector<std::vector<std::uint8_t>> records;
    {
        // A real record of the frame, padded behind its stream to the lengths wanted.
        CQuorinSequencerDiskJPEG encoder;
        // The record is fetched by writing the frame and reading it back, since the coded bytes
        // are taken from the image that ReadFrame fills.
        ASSERT_TRUE(encoder.Create(dir_.File(L"source.seq"), true, 90, false, false));
        ASSERT_TRUE(encoder.WriteFrame(&small.image));
        OwnedImage read;
        ASSERT_TRUE(encoder.ReadFrame(&read.image, 1));
        const std::vector<std::uint8_t> record = RecordOf(read.image);
        // Guards the padding below: were the record longer than 3000 bytes, the resize would cut
        // its stream instead of adding zeros behind it.
        ASSERT_LT(record.size(), 3000u);
        for (std::uint32_t length : {3000u, 6000u}) {
            std::vector<std::uint8_t> padded = record;
            padded.resize(length, 0);
            // The length field is rewritten to the padded size, so the zeros count as part of the
            // record.
            std::memcpy(padded.data(), &length, 4);
            records.push_back(padded);
        }
    }
    {
        CQuorinSequencerDiskJPEG sequence;
        ASSERT_TRUE(sequence.Create(path_, true, 90, false, false));
        // Set before the first frame so that both records get slots of the same size: 5000 bytes
        // plus 8 for the timestamp.
        sequence.SetFixedFrameSize(true, 5000);
        for (std::uint32_t n = 1; n <= 2; ++n) {
            const std::vector<std::uint8_t>& record = records[n - 1];
            // The size passed leaves out the length field: for the 3000-byte record it is 2996,
            // and the copy below then fills all 3000 bytes including the field. User data tagged
            // as JPEG is stored as it stands instead of the pixels being coded.
            std::uint8_t* block = small->AllocateUserData(
                kCompressionJpeg, static_cast<std::int32_t>(record.size() - 4));
            ASSERT_NE(block, nullptr);
            std::memcpy(block, record.data(), record.size());
            // Both frames share one image, so the seconds are what tells the two slots apart in
            // the file.
            small->SetTimestamp(static_cast<std::int32_t>(n), 0, 0);
            ASSERT_TRUE(sequence.WriteFrame(&small.image)) << sequence.GetLastErrorCode();
            // The caller's record is left as it was.
            EXPECT_EQ(RecordOf(small.image), record);
        }
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    const Entry first = EntryAt(index, 0), second = EntryAt(index, 24);
    // With a fixed size the entry holds 5000 even for the 3000-byte record; the record's own
    // length field has the shorter value.
    EXPECT_EQ(first.size, 5000u);
    EXPECT_EQ(second.offset, first.offset + 5008);
    // The timestamp follows the stored bytes: at 3000 for the short record, at 5000 for the cut
    // one. The cut record keeps 6000 in its length field although only 5000 bytes of it are there.
    EXPECT_EQ(StampAt(file, first.offset + 3000).seconds, 1);
    EXPECT_EQ(U32At(file, second.offset), 6000u);
    EXPECT_EQ(StampAt(file, second.offset + 5000).seconds, 2);

    CQuorinSequencerDiskJPEG sequence;
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    OwnedImage read;
    ASSERT_TRUE(sequence.ReadFrame(&read.image, 1));
    EXPECT_EQ(read->GetImageInfo()->width, 32u);
    // A cut record is not a failed read. The image changes from 32 by 16 to the 400 by 200 grey
    // placeholder and still carries the frame's own timestamp.
    ASSERT_TRUE(sequence.ReadFrame(&read.image, 2)) << sequence.GetLastErrorCode();
    const ImageInfo& info = *read->GetImageInfo();
    EXPECT_EQ(info.width, 400u);
    EXPECT_EQ(info.height, 200u);
    EXPECT_EQ(info.imageFormat, kFormatMono);
    EXPECT_EQ(read->GetImageData()->timestamp.seconds, 2);
    // Text on each of the three lines, none below them.
    const std::vector<std::uint8_t> pixels = PixelsOf(read.image);
    // Counts pixels brighter than 128 in rows `top` up to but not including `bottom`. A row is 400
    // bytes, so row 40 starts at index 16000.
    auto litRows = [&](std::uint32_t top, std::uint32_t bottom) {
        std::size_t lit = 0;
        for (std::size_t i = top * 400; i < bottom * 400; ++i)
            lit += pixels[i] > 128;
        return lit;
    };
    // The text lines start 40 rows apart, and each band checked is 20 rows high. The empty band at
    // 20 to 40 shows that the lines are separate and the frame is not simply bright all over.
    EXPECT_GT(litRows(0, 20), 0u);
    EXPECT_GT(litRows(40, 60), 0u);
    EXPECT_GT(litRows(80, 100), 0u);
    EXPECT_EQ(litRows(120, 200), 0u);
    EXPECT_EQ(litRows(20, 40), 0u);
}

// A frame read from one JPEG sequence goes into another byte for byte; a lossless sequence codes
// it again.
TEST_F(JpegDiskTest, ReadRecordsAreCopiedUnchanged) {
    CQuorinSequencerDiskJPEG source;
    // Quality 75 here against 20 in the copy: had the copy coded the frame again, its record would
    // differ, so equal bytes prove that the record was passed through.
    ASSERT_TRUE(source.Create(dir_.File(L"source.seq"), true, 75, false, false));
    OwnedImage frame;
    MakeJpegFrame(frame.image, 64, 48, 24, kFormatBgr, 4);
    ASSERT_TRUE(source.WriteFrame(&frame.image));
    OwnedImage read;
    ASSERT_TRUE(source.ReadFrame(&read.image, 1));
    const std::vector<std::uint8_t> record = RecordOf(read.image);

    CQuorinSequencerDiskJPEG copy;
    ASSERT_TRUE(copy.Create(path_, true, 20, false, false));
    ASSERT_TRUE(copy.WriteFrame(&read.image)) << copy.GetLastErrorCode();
    OwnedImage again;
    ASSERT_TRUE(copy.ReadFrame(&again.image, 1));
    EXPECT_EQ(RecordOf(again.image), record);

    // With user data not stored, the frame is coded again at the copy's own quality.
    copy.SetStoreUserData(false);
    // The same image with the same record attached, so only the setting differs from the first
    // write. This is frame 2 of the copy.
    ASSERT_TRUE(copy.WriteFrame(&read.image));
    ASSERT_TRUE(copy.ReadFrame(&again.image, 2));
    EXPECT_NE(RecordOf(again.image), record);
}

// The first frame written fixes the size and layout that later frames must have; a refused frame
// must leave the count at 1.
TEST_F(JpegDiskTest, FramesThatDoNotFitAreRefused) {
    CQuorinSequencerDiskJPEG sequence;
    ASSERT_TRUE(sequence.Create(path_, true, 90, false, false));
    OwnedImage first;
    MakeJpegFrame(first.image, 32, 32, 8, kFormatMono, 1);
    ASSERT_TRUE(sequence.WriteFrame(&first.image));
    struct Case {
        const char* name;
        std::uint32_t width, bitDepth, format;
        std::int32_t code;
    };
    // The planar frame differs from the first one in layout as well, yet it has to report the
    // unsupported format, so that check takes precedence over the comparison with the first frame.
    for (const Case& c :
         {Case{"other size", 48, 8, kFormatMono, kErrIncompatibleImageFormat},
          Case{"other layout", 32, 24, kFormatBgr, kErrIncompatibleImageFormat},
          Case{"planar", 32, 24, kFormatBgrPlanar, kErrFormatNotSupportedBySequence}}) {
        SCOPED_TRACE(c.name);
        OwnedImage frame;
        ASSERT_TRUE(frame->Allocate(c.width, 32, c.bitDepth, 8, c.format));
        EXPECT_FALSE(sequence.WriteFrame(&frame.image));
        EXPECT_EQ(sequence.GetLastErrorCode(), c.code);
        EXPECT_EQ(sequence.GetFrameCount(), 1u);
    }
    // Lossless coding takes grey frames only.
    CQuorinSequencerDiskJPEG lossless;
    // This sequence is still empty, so the refusal comes from the colour format itself and not
    // from a mismatch with an earlier frame. It needs its own path because the first sequence
    // still has `path_` open.
    ASSERT_TRUE(lossless.Create(dir_.File(L"lossless.seq"), true, 90, true, false));
    OwnedImage colour;
    MakeJpegFrame(colour.image, 32, 32, 24, kFormatBgr, 1);
    EXPECT_FALSE(lossless.WriteFrame(&colour.image));
    EXPECT_EQ(lossless.GetLastErrorCode(), kErrFormatNotSupportedBySequence);
}

// A lost index comes back from the appended copy or by scanning the records; without either
// the open fails with 61 and leaves nothing open.
TEST_F(JpegDiskTest, LostIndexIsRecovered) {
    // With the copy appended the index can be taken from the file itself; without it, the second
    // round has to scan the records.
    for (bool appendCopy : {true, false}) {
        SCOPED_TRACE(appendCopy);
        {
            CQuorinSequencerDiskJPEG sequence;
            ASSERT_TRUE(sequence.Create(path_, true, 90, false, appendCopy));
            for (std::uint32_t n = 1; n <= 3; ++n) {
                OwnedImage frame;
                // Frame 2 is noise so that the records differ in length, and a scan has to follow
                // each record's own length instead of a constant step.
                MakeJpegFrame(frame.image, 40, 24, 8, kFormatMono, n, n == 2);
                ASSERT_TRUE(sequence.WriteFrame(&frame.image));
            }
            ASSERT_TRUE(sequence.Close());
        }
        const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
        platform::DeleteWithIndexStream(path_ + L".idx");
        {
            CQuorinSequencerDiskJPEG sequence;
            bool readOnly = false;
            // The second argument decides whether a lost index may be recovered. With false, as
            // here, the open fails; the same file opens below with true.
            EXPECT_FALSE(sequence.Open(path_, false, true, &readOnly, false));
            EXPECT_EQ(sequence.GetLastErrorCode(), kErrCannotOpenFile);
        }
        CQuorinSequencerDiskJPEG sequence;
        bool readOnly = false;
        ASSERT_TRUE(sequence.Open(path_, true, true, &readOnly, false));
        EXPECT_EQ(sequence.GetFrameCount(), 3u);
        OwnedImage read;
        ASSERT_TRUE(sequence.ReadFrame(&read.image, 3));
        EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(3));
        ASSERT_TRUE(sequence.Close());
        // Recovery has to write the index back byte for byte as it was, not merely make the frames
        // readable. The sequence is closed first so that the file is complete.
        EXPECT_EQ(disk_test::ReadBytes(path_ + L".idx"), index);
    }
}

// A record whose stream is damaged, or declares another geometry, is a failed read with 62.
TEST_F(JpegDiskTest, DamagedRecordsFailTheRead) {
    {
        CQuorinSequencerDiskJPEG sequence;
        ASSERT_TRUE(sequence.Create(path_, true, 90, false, false));
        OwnedImage frame;
        MakeJpegFrame(frame.image, 64, 32, 8, kFormatMono, 1);
        ASSERT_TRUE(sequence.WriteFrame(&frame.image));
        ASSERT_TRUE(sequence.Close());
    }
    // Each case starts from the undamaged bytes and changes a single one, so the cases do not add
    // up.
    const std::vector<std::uint8_t> original = disk_test::ReadBytes(path_);
    const Entry entry = EntryAt(disk_test::ReadBytes(path_ + L".idx"), 0);
    struct Case {
        const char* name;
        std::size_t at;  // from the record's start
        std::uint8_t value;
    };
    // Offsets 0 to 3 are the length field, low byte first, and offset 4 is the start of the
    // stream. A JPEG stream begins with 0xFF, so a zero there breaks its start marker. 0x7F in
    // byte 1 makes the length at least 32512, far beyond the record of a 64 by 32 grey frame.
    for (const Case& c : {Case{"not a stream", 4, 0x00}, Case{"length too short", 0, 2},
                          Case{"length beyond the entry", 1, 0x7F}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> damaged = original;
        damaged[entry.offset + c.at] = c.value;
        disk_test::WriteBytes(path_, damaged);
        CQuorinSequencerDiskJPEG sequence;
        bool readOnly = true;
        // Opening still succeeds: the damage shows only when the record is read.
        ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
        OwnedImage read;
        EXPECT_FALSE(sequence.ReadFrame(&read.image, 1));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
    }
}

// Frames stamped 3, 1, 2, 2 come back as 1, 2, 2, 3 with their own records; the header keeps
// its fields, the reference frame still names the same frame, and the stale index is gone.
TEST_F(JpegDiskTest, SortOrdersFramesByTimestamp) {
    const std::int32_t seconds[] = {3, 1, 2, 2};
    std::vector<std::vector<std::uint8_t>> records;
    {
        CQuorinSequencerDiskJPEG sequence;
        ASSERT_TRUE(sequence.Create(path_, false, 70, false, false));
        // The fixed size, the frame rate and the quality of 70 are chosen to be recognisable, so
        // that the checks after reopening show the sort carried them into the new file.
        sequence.SetFixedFrameSize(true, 4000);
        sequence.SetFrameRate(12.5);
        for (std::uint32_t n = 1; n <= 4; ++n) {
            OwnedImage frame;
            MakeJpegFrame(frame.image, 48, 32, 8, kFormatMono, n);
            frame->SetTimestamp(seconds[n - 1], 0, 0);
            ASSERT_TRUE(sequence.WriteFrame(&frame.image));
            OwnedImage read;
            ASSERT_TRUE(sequence.ReadFrame(&read.image, n));
            // Collected in writing order, so `records[k - 1]` belongs to the frame that was number
            // k before the sort.
            records.push_back(RecordOf(read.image));
        }
        sequence.SetReferenceFrame(3);  // stamped 2, the first of the pair
        ASSERT_TRUE(sequence.SortByTimestamp()) << sequence.GetLastErrorCode();
        EXPECT_EQ(sequence.GetFrameCount(), 4u);
        ASSERT_TRUE(sequence.Close());
    }
    // Neither an index stream for the main file nor the working copy beside it may be left behind.
    EXPECT_FALSE(disk_test::Exists(platform::IndexStreamPath(path_)));
    EXPECT_FALSE(disk_test::Exists(path_ + L" sorted"));
    CQuorinSequencerDiskJPEG sequence;
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    EXPECT_EQ(sequence.GetFrameRate(), 12.5);
    // Frame 3 was the reference. Stamped 2, it moves behind the single frame stamped 1 and so
    // becomes number 2.
    EXPECT_EQ(sequence.GetReferenceFrame(), 2);
    EXPECT_EQ(sequence.Quality(), 70);
    EXPECT_EQ(U32At(disk_test::ReadBytes(path_), header_offset::kFixedFrameSize), 4000u);
    // The old number of each sorted frame: stamps 3, 1, 2, 2 put old frame 2 first, then 3 and 4,
    // then 1. Frames 3 and 4 share a stamp and must keep the order they were written in; their
    // different gradients let the records tell them apart.
    const std::uint32_t order[] = {2, 3, 4, 1};
    for (std::uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        OwnedImage read;
        ASSERT_TRUE(sequence.ReadFrame(&read.image, n));
        EXPECT_EQ(RecordOf(read.image), records[order[n - 1] - 1]);
        EXPECT_EQ(read->GetImageData()->timestamp.seconds, seconds[order[n - 1] - 1]);
    }
}

// When the sorted copy cannot be made the sequence stays as it was, open, with code 48.
TEST_F(JpegDiskTest, FailedSortKeepsTheOriginal) {
    CQuorinSequencerDiskJPEG sequence;
    ASSERT_TRUE(sequence.Create(path_, true, 90, false, false));
    // Written in reverse order, so the sort has something to move and frame 1 shows afterwards
    // whether it did.
    for (std::uint32_t n : {2u, 1u}) {
        OwnedImage frame;
        MakeJpegFrame(frame.image, 16, 16, 8, kFormatMono, n);
        ASSERT_TRUE(sequence.WriteFrame(&frame.image));
    }
    // The sequence stays open through the whole test, so its data must be flushed before the file
    // is read for comparison.
    sequence.Flush();
    const std::vector<std::uint8_t> before = disk_test::ReadBytes(path_);
    // A folder now holds the name the sort uses for its copy, so that file cannot be created.
    ASSERT_TRUE(platform::CreateFolder(path_ + L" sorted"));
    EXPECT_FALSE(sequence.SortByTimestamp());
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrImageNotWritten);
    EXPECT_EQ(disk_test::ReadBytes(path_), before);
    OwnedImage read;
    ASSERT_TRUE(sequence.ReadFrame(&read.image, 1));
    // Frame 1 still has the stamp it was written with, so the order is unchanged and the sequence
    // can still be read after the failure.
    EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(2));
}

// The facade makes the class for codes 1 and 17 on disk and opens their files.
TEST_F(JpegDiskTest, FacadeCreatesAndOpensJpegSequences) {
    // The same path serves both codes, so the second round creates a lossless file where the lossy
    // one was.
    for (std::int32_t code : {kCompressionJpeg, kCompressionLosslessJpeg}) {
        SCOPED_TRACE(code);
        {
            YSequence sequence;
            ASSERT_TRUE(sequence.Create(path_.c_str(), code, 0, 80, false));
            OwnedImage frame;
            MakeJpegFrame(frame.image, 32, 32, 8, kFormatMono, 1);
            YImage image(&frame.image);
            ASSERT_TRUE(sequence.Write(image)) << sequence.GetLastErrorCode();
            sequence.Close();
        }
        YSequence sequence;
        // Only the path is given, so the compression type checked next has to come from the file.
        ASSERT_TRUE(sequence.Open(path_.c_str()));
        EXPECT_EQ(sequence.GetCompressionType(), code);
        EXPECT_EQ(sequence.GetFrameCount(), 1u);
    }
}

// Without the program's converters a frame the encoder does not take as it is cannot be coded.
TEST_F(JpegDiskTest, FrameNeedingAConversionWithoutConvertersIsRefused) {
    CQuorinSequencerDiskJPEG sequence;
    ASSERT_TRUE(sequence.Create(path_, true, 90, false, false));
    OwnedImage frame;
    // The lossless layouts above accept this 16-bit grey format as it is; the lossy encoder would
    // need it converted first. The error is therefore a missing conversion and not the unsupported
    // format that planar frames report, and nothing is counted as written.
    ASSERT_TRUE(frame->Allocate(32, 32, 16, 12, kFormatMono));
    EXPECT_FALSE(sequence.WriteFrame(&frame.image));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrUnsupportedConversion);
    EXPECT_EQ(sequence.GetFrameCount(), 0u);
}

}  // namespace
}  // namespace seqlib
