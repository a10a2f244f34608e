// The JPEG memory sequence: frames coded by the JPEG coding read back with their timestamps and
// items (exactly when lossless), the quality kept within range, layouts that would not read
// back as themselves refused, the sort, and the facade's memory sequences of codes 1 and 17.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerRAMJPEG.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

// Both sizes differ from the 400 by 200 placeholder checked further down, so the width alone tells
// a decoded frame from the placeholder.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 40;

// The seed drives both the pixels and the timestamp, so a frame read back can be matched to the
// number it was made from. A failed ASSERT here returns from this helper only; the calling test
// runs on.
void MakeGradientFrame(CQuorinImage& image, std::uint32_t bitDepth, std::uint32_t format,
                       std::uint32_t seed) {
    ASSERT_TRUE(image.Allocate(kWidth, kHeight, bitDepth, 8, format));
    const std::vector<std::uint8_t> pixels =
        jpeg_test::Gradient(kWidth, kHeight, bitDepth / 8, seed);
    // The pixels go over in one block, which works only while the image's rows lie exactly as
    // Gradient packs them. A width or depth that brings row padding would need a copy row by row.
    std::memcpy(image.GetImageData()->plane0, pixels.data(), pixels.size());
    const FrameTimestamp stamp = disk_test::StampOf(seed);
    image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
}

TEST(JpegMemoryTest, FramesReadBackWithTimestampsAndItems) {
    struct Case {
        bool lossless;
        std::uint32_t bitDepth, format;
        double worstMeanError;
    };
    // The last value bounds the mean error per case. Zero marks the lossless case and selects the
    // exact comparison below.
    for (const Case& c : {Case{false, 8, kFormatMono, 3.0}, Case{false, 24, kFormatBgr, 4.0},
                          Case{true, 8, kFormatMonoBayer, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lossless << " " << c.format);
        CQuorinSequencerRAMJPEG sequence;
        ASSERT_TRUE(sequence.Create(90, c.lossless));
        EXPECT_EQ(sequence.GetCompressionType(), c.lossless ? 17 : 1);
        std::vector<std::vector<std::uint8_t>> written;
        for (std::uint32_t n = 1; n <= 3; ++n) {
            OwnedImage frame;
            MakeGradientFrame(frame.image, c.bitDepth, c.format, n);
            YMetadata item;
            // Frames 1 to 3 carry types 41 to 43, so an item attached to the wrong frame shows up
            // as a wrong type.
            item.SetType(40 + static_cast<std::int32_t>(n));
            frame->AddMetadata(item);
            // Kept before the write, so the comparison is with the input itself.
            written.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        }
        for (std::uint32_t n = 1; n <= 3; ++n) {
            OwnedImage read;
            ASSERT_TRUE(sequence.ReadFrame(&read.image, n));
            EXPECT_EQ(read->GetImageInfo()->imageFormat, c.format);
            EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
            ASSERT_EQ(read->GetMetadataCount(), 1);
            EXPECT_EQ(read->GetMetadata(0)->Type(), 40 + static_cast<std::int32_t>(n));
            if (c.worstMeanError == 0) {
                EXPECT_EQ(PixelsOf(read.image), written[n - 1]);
            } else {
                EXPECT_LT(jpeg_test::MeanAbsError(PixelsOf(read.image), written[n - 1]),
                          c.worstMeanError);
            }
        }
    }
}

TEST(JpegMemoryTest, QualityAndLayoutsAreChecked) {
    CQuorinSequencerRAMJPEG sequence;
    // Out-of-range qualities are clamped, not refused: 150 becomes 100 and 0 becomes 1. The second
    // Create runs on the same object and replaces the first setting.
    ASSERT_TRUE(sequence.Create(150, false));
    EXPECT_EQ(sequence.Quality(), 100);
    ASSERT_TRUE(sequence.Create(0, false));
    EXPECT_EQ(sequence.Quality(), 1);
    // Planar layouts are not taken.
    for (const std::uint32_t format : {kFormatBgrPlanar, kFormatYuv420Planar}) {
        SCOPED_TRACE(format);
        OwnedImage frame;
        // The depth is the average over all planes: 24 bits for planar BGR, 12 for YUV 4:2:0 with
        // its quarter-size chroma planes.
        ASSERT_TRUE(
            frame->Allocate(kWidth, kHeight, format == kFormatBgrPlanar ? 24 : 12, 8, format));
        EXPECT_FALSE(sequence.WriteFrame(&frame.image));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrFormatNotSupportedBySequence);
    }
    OwnedImage first, other;
    MakeGradientFrame(first.image, 8, kFormatMono, 1);
    // The planar frames refused above must not have settled the sequence's layout, or this mono
    // frame would be refused too.
    ASSERT_TRUE(sequence.WriteFrame(&first.image));
    // Only the width differs, 72 against 64. Once a frame is stored, that alone makes the next one
    // incompatible, and the refusal must leave the count at 1.
    ASSERT_TRUE(other->Allocate(kWidth + 8, kHeight, 8, 8, kFormatMono));
    EXPECT_FALSE(sequence.WriteFrame(&other.image));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrIncompatibleImageFormat);
    EXPECT_EQ(sequence.GetFrameCount(), 1u);
}

TEST(JpegMemoryTest, SortOrdersFramesByTimestamp) {
    CQuorinSequencerRAMJPEG sequence;
    ASSERT_TRUE(sequence.Create(80, false));
    // Out of order and with a duplicate: 3, 1, 2, 2 must come back as 1, 2, 2, 3. Both frames at
    // second 2 come from the same seed, so the order among equal timestamps is not checked.
    for (const std::int32_t seconds : {3, 1, 2, 2}) {
        OwnedImage frame;
        MakeGradientFrame(frame.image, 8, kFormatMono, static_cast<std::uint32_t>(seconds));
        // Replaces the stamp the helper derived from the seed.
        frame->SetTimestamp(seconds, 0, 0);
        ASSERT_TRUE(sequence.WriteFrame(&frame.image));
    }
    ASSERT_TRUE(sequence.SortByTimestamp());
    for (const auto& [frame, seconds] : {std::pair{1u, 1}, {2u, 2}, {3u, 2}, {4u, 3}}) {
        OwnedImage read;
        ASSERT_TRUE(sequence.ReadFrame(&read.image, frame));
        EXPECT_EQ(read->GetImageData()->timestamp.seconds, seconds) << frame;
    }
}

// A frame read keeps its record: written into a memory or disk JPEG sequence it is stored byte
// for byte. A slot never written leaves the image without the record it held before.
TEST(JpegMemoryTest, ReadRecordsAreCopiedUnchangedAndEmptySlotsCarryNone) {
    testing_support::TempDir dir;
    CQuorinSequencerRAMJPEG source;
    ASSERT_TRUE(source.Create(85, false));
    OwnedImage frame;
    MakeGradientFrame(frame.image, 8, kFormatMono, 1);
    ASSERT_TRUE(source.WriteFrame(&frame.image));
    source.SetWriteIndex(3);
    ASSERT_TRUE(source.WriteFrame(&frame.image));  // slot 2 stays empty

    OwnedImage read;
    ASSERT_TRUE(source.ReadFrame(&read.image, 1));
    const std::uint8_t* record = read->GetImageData()->userData;
    ASSERT_EQ(read->GetImageData()->userDataKind, kCompressionJpeg);
    // A copy of the whole block, length field included, since the image is read into again further
    // down.
    const std::vector<std::uint8_t> original(record, record + UserDataBlockSize(record));

    CQuorinSequencerRAMJPEG memoryCopy;
    ASSERT_TRUE(memoryCopy.Create(20, false));  // another quality: nothing is coded again
    // The source was coded at quality 85, so coding again at 20 would not give the same bytes;
    // equality below shows the record itself was passed on.
    ASSERT_TRUE(memoryCopy.WriteFrame(&read.image));
    CQuorinSequencerDiskJPEG diskCopy;
    ASSERT_TRUE(diskCopy.Create(dir.File(L"copy.seq"), true, 20, false, false));
    ASSERT_TRUE(diskCopy.WriteFrame(&read.image));
    for (YSequencer* copy :
         {static_cast<YSequencer*>(&memoryCopy), static_cast<YSequencer*>(&diskCopy)}) {
        OwnedImage again;
        ASSERT_TRUE(copy->ReadFrame(&again.image, 1));
        const std::uint8_t* stored = again->GetImageData()->userData;
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + UserDataBlockSize(stored)), original);
    }

    // The same image is used on purpose: it still holds the record of frame 1, which reading the
    // empty slot has to remove.
    ASSERT_TRUE(source.ReadFrame(&read.image, 2));
    EXPECT_EQ(read->GetImageData()->userDataKind, 0);
    EXPECT_EQ(read->GetImageData()->userData, nullptr);
}

// With a fixed frame size of 5000, a 3000-byte record reads back as it was and a 6000-byte one
// as the placeholder image, with its timestamp and items.
TEST(JpegMemoryTest, RecordsLongerThanTheFixedSizeReadAsThePlaceholder) {
    CQuorinSequencerRAMJPEG source;
    ASSERT_TRUE(source.Create(90, false));
    OwnedImage frame;
    MakeGradientFrame(frame.image, 8, kFormatMono, 1);
    ASSERT_TRUE(source.WriteFrame(&frame.image));
    // Reading into the same image leaves the encoded record in its user data.
    ASSERT_TRUE(source.ReadFrame(&frame.image, 1));
    const std::uint8_t* encoded = frame->GetImageData()->userData;
    const std::vector<std::uint8_t> record(encoded, encoded + UserDataBlockSize(encoded));
    // The record must be shorter than both test lengths, so that the resize below only adds zeros
    // and never cuts coded data.
    ASSERT_LT(record.size(), 3000u);

    CQuorinSequencerRAMJPEG sequence;
    ASSERT_TRUE(sequence.Create(90, false));
    sequence.SetFixedFrameSize(true, 5000);
    std::vector<std::vector<std::uint8_t>> written;
    for (const std::uint32_t length : {3000u, 6000u}) {
        std::vector<std::uint8_t> padded = record;
        padded.resize(length, 0);
        // The first four bytes hold the length of the whole block, so the padding counts as part
        // of the record.
        std::memcpy(padded.data(), &length, 4);
        // The size asked for leaves out the four-byte length field: 2996 for a block of 3000. The
        // copy then fills the block from its length field on.
        std::uint8_t* block =
            frame->AllocateUserData(kCompressionJpeg, static_cast<std::int32_t>(padded.size() - 4));
        std::memcpy(block, padded.data(), padded.size());
        // The length doubles as timestamp and item type, so the 6000 expected below identifies the
        // second frame.
        frame->SetTimestamp(static_cast<std::int32_t>(length), 0, 0);
        YMetadata item;
        item.SetType(static_cast<std::int32_t>(length));
        // Without this the second frame would carry the first one's item as well, and the count of
        // 1 below would fail.
        frame->ClearMetadata();
        frame->AddMetadata(item);
        ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        written.push_back(padded);
    }
    OwnedImage read;
    ASSERT_TRUE(sequence.ReadFrame(&read.image, 1));
    const std::uint8_t* kept = read->GetImageData()->userData;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(kept, kept + UserDataBlockSize(kept)), written[0]);
    EXPECT_EQ(read->GetImageInfo()->width, kWidth);

    ASSERT_TRUE(sequence.ReadFrame(&read.image, 2)) << sequence.GetLastErrorCode();
    EXPECT_EQ(read->GetImageInfo()->width, 400u);
    EXPECT_EQ(read->GetImageInfo()->height, 200u);
    // The image held the 3000-byte record from the read before; the placeholder must not keep it.
    EXPECT_EQ(read->GetImageData()->userData, nullptr);
    EXPECT_EQ(read->GetImageData()->timestamp.seconds, 6000);
    ASSERT_EQ(read->GetMetadataCount(), 1);
    EXPECT_EQ(read->GetMetadata(0)->Type(), 6000);
}

// Timestamps are read while another thread writes frames (ThreadSanitizer looks on): a frame
// past the end reads as the last one written, whole.
TEST(JpegMemoryTest, TimestampsWhileAnotherThreadWrites) {
    CQuorinSequencerRAMJPEG sequence;
    ASSERT_TRUE(sequence.Create(70, false));
    OwnedImage first;
    MakeGradientFrame(first.image, 8, kFormatMono, 1);
    // Written before the thread starts, so the reader never meets an empty sequence and frame 1's
    // stamp is a valid lower bound.
    ASSERT_TRUE(sequence.WriteFrame(&first.image));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint32_t n = 2; n <= 40; ++n) {
            OwnedImage frame;
            MakeGradientFrame(frame.image, 8, kFormatMono, n);
            // EXPECT, not ASSERT: an early return would skip setting the flag and the loop below
            // would never end.
            EXPECT_TRUE(sequence.WriteFrame(&frame.image));
        }
        done = true;
    });
    while (!done) {
        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0, microseconds = 0;
        // Frame 1000 is past the end throughout, as at most 40 are written, so each call asks for
        // the newest frame at that moment.
        EXPECT_TRUE(sequence.GetFrameTimestamp(1000, seconds, milliseconds, microseconds));
        EXPECT_GE(seconds, disk_test::StampOf(1).seconds);
        EXPECT_LE(seconds, disk_test::StampOf(40).seconds);
        // Test stamps tie the milliseconds to the seconds, so seconds of one frame paired with
        // milliseconds of another would break this equation.
        EXPECT_EQ(milliseconds, static_cast<std::uint16_t>(seconds - 1000));
    }
    // The thread uses locals of this test by reference and must end before they do; the final
    // count also needs all its writes finished.
    writer.join();
    EXPECT_EQ(sequence.GetFrameCount(), 40u);
}

TEST(JpegMemoryTest, FacadeMakesMemorySequencesOfBothCodes) {
    // Both codes go through the same call, and the type read after the write must be the code
    // asked for, so one kind cannot stand in for the other.
    for (const std::int32_t code : {kCompressionJpeg, kCompressionLosslessJpeg}) {
        SCOPED_TRACE(code);
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(nullptr, code, 0, 85, false));
        EXPECT_TRUE(sequence.IsInMemory());
        OwnedImage frame;
        MakeGradientFrame(frame.image, 8, kFormatMono, 2);
        YImage image(&frame.image);
        ASSERT_TRUE(sequence.Write(image)) << sequence.GetLastErrorCode();
        EXPECT_EQ(sequence.GetCompressionType(), code);
        EXPECT_EQ(sequence.GetFrameCount(), 1u);
    }
}

}  // namespace
}  // namespace seqlib
