// Lossless sequences written and read back bit for bit: every code, every accepted format and
// depth, on disk (reopened through the facade) and in memory; and the refusals of formats and
// geometries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/SequencerDiskCompress.h"
#include "seqlib/compressed/SequencerRAMCompress.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using testing_support::PrintTo;
using namespace lossless_test;

// One pixel layout. bitDepth is the storage of a whole pixel, so 8-bit BGR has 24; realBitDepth is
// the significant bits of a channel, so 12-bit mono held in 16-bit words has 16 and 12.
struct Geometry {
    std::uint32_t format;
    std::uint32_t bitDepth;
    std::uint32_t realBitDepth;
};

// Every format the lossless sequences accept, at each depth it comes in.
constexpr Geometry kGeometries[] = {
    {kFormatMono, 8, 8},      {kFormatMono, 16, 12},      {kFormatMono, 16, 16},
    {kFormatMonoBayer, 8, 8}, {kFormatMonoBayer, 16, 12}, {kFormatBgr, 24, 8},
    {kFormatBgr, 48, 16},     {kFormatRgb, 24, 8},        {kFormatBgrx, 32, 8},
    {kFormatYuv422, 16, 8},   {kFormatUvy422, 16, 8},     {kFormatUvy411, 12, 8},
    {kFormatUvy444, 24, 8},   {kFormatBgr555, 16, 5},     {kFormatBgr565, 16, 6},
};

struct CodeCase {
    const char* name;
    std::int32_t code;
};

class LosslessRoundTripTest : public ::testing::TestWithParam<CodeCase> {
  protected:
    testing_support::TempDir dir_;
};

// Writes the same three frames to a disk and a memory sequence, then compares both with the saved
// pixels. All 15 geometries run inside one test per code, so a failed ASSERT also skips the
// geometries after it.
TEST_P(LosslessRoundTripTest, EveryFormatReadsBackBitForBit) {
    const std::int32_t code = GetParam().code;
    constexpr std::uint32_t kFrames = 3;
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(testing::Message() << "format " << g.format << " depth " << g.bitDepth);
        // The path is the same for each geometry, so each pass creates the file over the one
        // before; the Close at the end of the loop releases it in time.
        const std::wstring path = dir_.File(L"round.seq");
        CQuorinSequencerDiskCompress disk;
        CQuorinSequencerRAMCompress memory;
        ASSERT_TRUE(disk.Create(path, true, code, false));
        ASSERT_TRUE(memory.Create(code));
        std::vector<std::vector<std::uint8_t>> written;
        // n is both seed and frame number, so frame n must come back with StampOf(n). The sides of
        // 37 and 21 are odd, which gives rows whose length is no multiple of 4, such as 37 bytes
        // at 8 bits.
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            OwnedImage frame;
            // The last frame is noise: the worst case of every coder.
            MakeFrame(frame.image, 37, 21, g.bitDepth, g.realBitDepth, g.format, n, n == kFrames);
            written.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(disk.WriteFrame(&frame.image)) << disk.GetLastErrorCode();
            ASSERT_TRUE(memory.WriteFrame(&frame.image)) << memory.GetLastErrorCode();
        }
        // Closed before the facade opens the same path; the memory sequence stays open, since its
        // frames live only in the object.
        ASSERT_TRUE(disk.Close());

        YSequence sequence;
        ASSERT_TRUE(sequence.Open(path.c_str()));
        // Open was given only the path, so the code here, and the format and real depth further
        // down, come from the file.
        EXPECT_EQ(sequence.GetCompressionType(), code);
        EXPECT_EQ(sequence.GetFrameCount(), kFrames);
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            SCOPED_TRACE(n);
            OwnedImage fromDisk;
            // YImage wraps fromDisk.image, so what the facade reads lands in the image the checks
            // look at.
            YImage image(&fromDisk.image);
            ASSERT_TRUE(sequence.ReadFrame(image, n));
            EXPECT_EQ(PixelsOf(fromDisk.image), written[n - 1]);
            EXPECT_EQ(fromDisk->GetImageData()->timestamp, disk_test::StampOf(n));
            EXPECT_EQ(fromDisk->GetImageInfo()->imageFormat, g.format);
            EXPECT_EQ(fromDisk->GetImageInfo()->realBitDepth, g.realBitDepth);
            // A second image, so that pixels left by the disk read cannot make the memory read
            // pass.
            OwnedImage fromMemory;
            ASSERT_TRUE(memory.ReadFrame(&fromMemory.image, n));
            EXPECT_EQ(PixelsOf(fromMemory.image), written[n - 1]);
            EXPECT_EQ(fromMemory->GetImageData()->timestamp, disk_test::StampOf(n));
        }
        sequence.Close();
    }
}

// The names become part of the gtest test names, which may hold only letters, digits and
// underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Codes, LosslessRoundTripTest,
                         ::testing::Values(CodeCase{"rle", kCompressionRle},
                                           CodeCase{"huffman", kCompressionHuffman},
                                           CodeCase{"lz", kCompressionLz},
                                           CodeCase{"rle_fast", kCompressionRleFast},
                                           CodeCase{"huffman_fast", kCompressionHuffmanFast},
                                           CodeCase{"lz_fast", kCompressionLzFast}),
                         testing_support::CaseName());

// The facade makes the disk class for a path and the memory class without one, for each code.
TEST(LosslessFacadeTest, CodesTwoToSevenAreLosslessSequences) {
    testing_support::TempDir dir;
    // Steps through the codes as numbers, which works as long as they stay consecutive from
    // kCompressionRle to kCompressionLzFast.
    for (std::int32_t code = kCompressionRle; code <= kCompressionLzFast; ++code) {
        SCOPED_TRACE(code);
        const std::wstring path = dir.File(L"facade" + std::to_wstring(code) + L".seq");
        YSequence onDisk;
        ASSERT_TRUE(onDisk.Create(path.c_str(), code, 0, 0, false));
        EXPECT_FALSE(onDisk.IsInMemory());
        EXPECT_EQ(onDisk.GetCompressionType(), code);
        YSequence inMemory;
        ASSERT_TRUE(inMemory.Create(nullptr, code, 0, 0, false));
        EXPECT_TRUE(inMemory.IsInMemory());
        EXPECT_EQ(inMemory.GetCompressionType(), code);
        OwnedImage frame;
        MakeFrame(frame.image, 32, 8, 8, 8, kFormatMono, 1);
        YImage image(&frame.image);
        EXPECT_TRUE(onDisk.Write(image));
        EXPECT_TRUE(inMemory.Write(image));
        // Closed first, so that a new object reads the code and the count of 1 from the finished
        // file.
        onDisk.Close();
        YSequence opened;
        ASSERT_TRUE(opened.Open(path.c_str()));
        EXPECT_EQ(opened.GetCompressionType(), code);
        EXPECT_EQ(opened.GetFrameCount(), 1u);
    }
}

// Formats outside the list are refused (73) and a frame of another geometry (64); neither
// writes anything, on disk or in memory.
TEST(LosslessRefusalTest, FormatsAndGeometriesOutsideTheSequence) {
    struct Refused {
        const char* name;
        std::uint32_t width;
        std::uint32_t bitDepth;
        std::uint32_t format;
        std::int32_t code;
    };
    // The first three rows also differ from the first frame in depth, yet expect
    // kErrFeatureUnsupported: the format is judged before the geometry. The last three use
    // accepted formats and each differ from the 32-wide, 8-bit mono frame in one property.
    const Refused refused[] = {
        {"BGR planar", 32, 24, kFormatBgrPlanar, kErrFeatureUnsupported},
        {"YUV 4:2:0 planar", 32, 12, kFormatYuv420Planar, kErrFeatureUnsupported},
        {"packed 10-bit", 32, 32, kFormatBgr10Packed, kErrFeatureUnsupported},
        {"another width", 33, 8, kFormatMono, kErrIncompatibleImageFormat},
        {"another depth", 32, 16, kFormatMono, kErrIncompatibleImageFormat},
        {"another format", 32, 8, kFormatMonoBayer, kErrIncompatibleImageFormat},
    };
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"refuse.seq");
    CQuorinSequencerDiskCompress disk;
    CQuorinSequencerRAMCompress memory;
    ASSERT_TRUE(disk.Create(path, true, kCompressionLz, false));
    ASSERT_TRUE(memory.Create(kCompressionLz));
    // The first frame sets the geometry of both sequences; without it the last three rows would
    // have nothing to differ from.
    OwnedImage first;
    MakeFrame(first.image, 32, 8, 8, 8, kFormatMono, 1);
    ASSERT_TRUE(disk.WriteFrame(&first.image));
    ASSERT_TRUE(memory.WriteFrame(&first.image));
    // Taken after the accepted write, so that even one byte added by a refused frame shows as a
    // change.
    const std::uint64_t length = disk_test::FileLength(path);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        OwnedImage frame;
        // Refused formats can still be allocated and filled as images; it is WriteFrame that turns
        // them down.
        MakeFrame(frame.image, r.width, 8, r.bitDepth, 8, r.format, 2);
        EXPECT_FALSE(disk.WriteFrame(&frame.image));
        EXPECT_EQ(disk.GetLastErrorCode(), r.code);
        EXPECT_FALSE(memory.WriteFrame(&frame.image));
        EXPECT_EQ(memory.GetLastErrorCode(), r.code);
        EXPECT_EQ(disk.GetFrameCount(), 1u);
        EXPECT_EQ(memory.GetFrameCount(), 1u);
        EXPECT_EQ(disk_test::FileLength(path), length);
    }
}

}  // namespace
}  // namespace seqlib
