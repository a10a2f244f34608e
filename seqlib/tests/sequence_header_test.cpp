/*
 * Pins the sequence header down to the byte and checks the arithmetic built on it. The byte tests
 * encode a header, read values at literal offsets and decode it again, and the file tests send the
 * same bytes through a header block on disk. The validation tests start from a header that is
 * accepted, change a few fields and compare the verdict, the changed flag, the rewritten fields
 * and the log. The rest works out where raw frames, timestamps and parted frames lie, mostly with
 * sizes just around a limit. The tests share no state, as each builds its own headers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/Endian.h"
#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/SequenceHeader.h"

namespace seqlib {
namespace {

using Bytes = std::array<std::uint8_t, kSequenceHeaderSize>;

// Starts from a zeroed array, so two results can be compared byte for byte, including areas that
// hold no field.
Bytes EncodeBytes(const SequenceHeader& header) {
    Bytes bytes{};
    header.Encode(bytes);
    return bytes;
}

// Reads a value as little-endian whatever the host is, so the offsets and byte order tested are
// those of the file. The caller keeps offset + sizeof(T) within the array.
template <typename T>
T At(const Bytes& bytes, std::size_t offset) {
    return platform::LoadLE<T>(bytes.data() + offset);
}

// Takes a fixed number of units and does not stop at a NUL, so a comparison also covers the
// padding behind the text. Unit i lies at offset + 2 * i.
std::u16string Utf16At(const Bytes& bytes, std::size_t offset, std::size_t units) {
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        text.push_back(static_cast<char16_t>(At<std::uint16_t>(bytes, offset + 2 * i)));
    }
    return text;
}

// A header that passes every check.
SequenceHeader ValidHeader() {
    // Keeps the default version, header size and frame rate; a test that needs an older version
    // sets it afterwards.
    SequenceHeader header;
    // The order is width, height, bit depth, real bit depth, image size, format. The size has to
    // agree with the rest: 640 x 480 x 8 / 8 = 307200 bytes.
    header.imageInfo = {640, 480, 8, 8, 640 * 480, 100};
    return header;
}

// The offsets are written as literals on purpose of the check: a field that is inserted, widened
// or moved shifts those behind it and fails here, even if encoding and decoding still agree with
// each other.
TEST(SequenceHeaderBytes, DefaultsSitAtTheirOffsets) {
    const Bytes bytes = EncodeBytes(SequenceHeader());
    EXPECT_EQ(At<std::uint32_t>(bytes, 0x000), 0xFEEDu);
    std::u16string name(u"Tessal seq");
    // Padding the expected text to the full field makes the comparison demand NULs up to its end.
    // The field runs from 0x004 to 0x01C, which is 24 bytes or 12 units.
    name.resize(kHeaderNameUnits, u'\0');
    EXPECT_EQ(Utf16At(bytes, 0x004, kHeaderNameUnits), name);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x01C), 5);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x020), 1024);
    std::u16string description(u"No Description");
    description.resize(kDescriptionUnits, u'\0');
    EXPECT_EQ(Utf16At(bytes, 0x024, kDescriptionUnits), description);
    EXPECT_EQ(At<double>(bytes, 0x248), 30.0);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x278), 30);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x27C), 5000000);
    EXPECT_EQ(At<std::uint32_t>(bytes, 0x280), 0x80000000u);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x294), 8192);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x2A0), -1);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x2A4), -1);
    // Everything else of the default header is zero.
    for (std::size_t offset : {0x224u, 0x23Cu, 0x240u, 0x244u, 0x250u, 0x258u, 0x25Cu, 0x260u,
                               0x26Cu, 0x270u, 0x284u, 0x288u, 0x290u, 0x298u, 0x29Cu}) {
        EXPECT_EQ(At<std::uint32_t>(bytes, offset), 0u) << std::hex << offset;
    }
    // The last field starts at 0x2A4 and takes four bytes, so 0x2A8 is the first byte behind the
    // fields. From there to the end of the 1024 bytes the header has to stay zero.
    for (std::size_t offset = 0x2A8; offset < kSequenceHeaderSize; ++offset) {
        ASSERT_EQ(bytes[offset], 0) << offset;
    }
}

// Every field set to a value of its own, read back at its offset and through Decode.
TEST(SequenceHeaderBytes, EveryFieldAtItsOffsetAndBack) {
    // The values differ from one another, so two fields stored in each other's place are noticed.
    // Most also have a nonzero top byte, so a field stored too narrow is noticed as well.
    SequenceHeader h;
    h.magic = 0x11223344;
    h.version = 0x01020304;
    h.headerSize = 0x05060708;
    h.imageInfo = {0x0A0A0001, 0x0A0A0002, 0x0A0A0003, 0x0A0A0004, 0x0A0A0005, 0x0A0A0006};
    h.allocatedFrames = 0x0B0B0001;
    h.origin = 0x0B0B0002;
    h.trueImageSize = 0x0B0B0003;
    h.frameRate = -123.25;
    h.descriptionFormat = 0x0C0C0001;
    h.referenceFrame = 0x0C0C0002;
    h.fixedFrameSize = 0x0C0C0003;
    h.flags = 0x0C0C0004;
    h.bayerPattern = 0x0C0C0005;
    h.userValue1 = 0x0C0C0006;
    h.extendedHeaderSize = 0x0C0C0007;
    h.compression = 0x0C0C0008;
    // A negative value shows that the sign survives: -7 is expected below as the four bytes of
    // 0xFFFFFFF9.
    h.referenceTimeSeconds = -7;
    h.referenceTimeMilliseconds = 0xABCD;
    h.referenceTimeMicroseconds = 0xDCBA;
    h.gopLength = 0x0D0D0001;
    h.bitRate = 0x0D0D0002;
    h.jpegSettings = 0x0D0D0003;
    h.sourceImageFormat = 0x0D0D0004;
    h.appendedIndexOffset = 0x0102030405060708ull;
    h.loopStart = 0x0E0E0001;
    h.sectorSize = 0x0E0E0002;
    h.savedWriteIndex = 0x0E0E0003;
    h.preallocatedFrames = 0x0E0E0004;
    h.userValue2 = 0x0E0E0005;
    h.userValue3 = 0x0E0E0006;
    // The last unit of each text is set, which pins the field lengths: 0x004 + 2 * 11 = 0x01A and
    // 0x024 + 2 * 255 = 0x222, each directly in front of the next field.
    h.name[11] = u'\x1234';
    h.description[255] = u'\xBEEF';

    const Bytes bytes = EncodeBytes(h);
    // The width is the number of bytes the field takes in the file, so one table can hold fields
    // of two, four and eight bytes.
    struct Expect {
        std::size_t offset;
        std::uint64_t value;
        int width;
    };
    const Expect expected[] = {
        {0x000, 0x11223344, 4}, {0x01C, 0x01020304, 4},
        {0x020, 0x05060708, 4}, {0x224, 0x0A0A0001, 4},
        {0x228, 0x0A0A0002, 4}, {0x22C, 0x0A0A0003, 4},
        {0x230, 0x0A0A0004, 4}, {0x234, 0x0A0A0005, 4},
        {0x238, 0x0A0A0006, 4}, {0x23C, 0x0B0B0001, 4},
        {0x240, 0x0B0B0002, 4}, {0x244, 0x0B0B0003, 4},
        {0x250, 0x0C0C0001, 4}, {0x254, 0x0C0C0002, 4},
        {0x258, 0x0C0C0003, 4}, {0x25C, 0x0C0C0004, 4},
        {0x260, 0x0C0C0005, 4}, {0x264, 0x0C0C0006, 4},
        {0x268, 0x0C0C0007, 4}, {0x26C, 0x0C0C0008, 4},
        {0x270, 0xFFFFFFF9, 4}, {0x274, 0xABCD, 2},
        {0x276, 0xDCBA, 2},     {0x278, 0x0D0D0001, 4},
        {0x27C, 0x0D0D0002, 4}, {0x280, 0x0D0D0003, 4},
        {0x284, 0x0D0D0004, 4}, {0x288, 0x0102030405060708ull, 8},
        {0x290, 0x0E0E0001, 4}, {0x294, 0x0E0E0002, 4},
        {0x298, 0x0E0E0003, 4}, {0x29C, 0x0E0E0004, 4},
        {0x2A0, 0x0E0E0005, 4}, {0x2A4, 0x0E0E0006, 4},
        {0x01A, 0x1234, 2},     {0x222, 0xBEEF, 2},
    };
    for (const Expect& e : expected) {
        std::uint64_t stored = 0;
        // On a little-endian host the copied bytes land in the low end of the zeroed integer, so a
        // two-byte field compares as 0xABCD without its neighbour.
        std::memcpy(&stored, bytes.data() + e.offset, e.width);
        EXPECT_EQ(stored, e.value) << "offset 0x" << std::hex << e.offset;
    }
    EXPECT_EQ(At<double>(bytes, 0x248), -123.25);

    const SequenceHeader back = SequenceHeader::Decode(bytes);
    // Encoding the decoded header again compares the fields at once. A field that Decode skipped
    // would come back with another value than the one set above, and the bytes would differ.
    EXPECT_EQ(EncodeBytes(back), bytes);
    EXPECT_EQ(back.appendedIndexOffset, h.appendedIndexOffset);
    EXPECT_EQ(back.imageInfo, h.imageInfo);
}

// Missing bytes decode as zero and not as the defaults of a new header. Validation can then refuse
// a cut header, which defaults would have made look complete.
TEST(SequenceHeaderBytes, ShortInputReadsAsZeroAtTheEnd) {
    const Bytes full = EncodeBytes(ValidHeader());
    // 0x23C is the end of the image format, which starts at 0x238. The format is therefore still
    // read, while the frame rate at 0x248 becomes 0.0 instead of 30.0 and the last user value 0
    // instead of -1.
    const SequenceHeader cut = SequenceHeader::Decode(std::span(full).first(0x23C));
    EXPECT_EQ(cut.imageInfo.imageFormat, 100u);
    EXPECT_EQ(cut.frameRate, 0.0);
    EXPECT_EQ(cut.userValue3, 0);
    EXPECT_EQ(SequenceHeader::Decode({}).magic, 0u);
}

TEST(SequenceHeaderFile, BlockSizeFollowsTheVersion) {
    testing_support::TempDir dir;
    // One version from each side of the change in block size; 5 takes 8192 bytes and 4 takes 1024.
    for (const std::int32_t version : {5, 4}) {
        SequenceHeader header = ValidHeader();
        header.version = version;
        const std::size_t block = HeaderBlockSize(header);
        EXPECT_EQ(block, version == 5 ? 8192u : 1024u);

        platform::File file;
        ASSERT_TRUE(file.Open(dir.File(L"h.seq"), platform::FileAccess::ReadWrite,
                              platform::FileCreation::CreateAlways));
        // The filler is longer than the larger block. It shows both that the padding is really
        // written as zeros over old content and that the write ends at the block.
        std::vector<std::uint8_t> junk(9000, 0x5A);
        ASSERT_TRUE(file.WriteExactAt(junk.data(), junk.size(), 0));
        ASSERT_TRUE(WriteHeaderBlock(file, header, block));

        std::vector<std::uint8_t> disk(9000);
        ASSERT_TRUE(file.ReadExactAt(disk.data(), disk.size(), 0));
        EXPECT_EQ(0, std::memcmp(disk.data(), EncodeBytes(header).data(), kSequenceHeaderSize));
        // The block is zero-padded; what follows it is left alone.
        for (std::size_t i = kSequenceHeaderSize; i < block; ++i)
            ASSERT_EQ(disk[i], 0) << i;
        // The first byte behind the block, at 8192 or 1024, still has the filler value. Writing
        // too much here would overwrite the start of the first frame.
        EXPECT_EQ(disk[block], 0x5A);

        SequenceHeader back;
        ASSERT_TRUE(ReadHeaderBlock(file, block, back));
        EXPECT_EQ(EncodeBytes(back), EncodeBytes(header));
    }
}

TEST(SequenceHeaderFile, ShortFileIsReadAndLeftToValidation) {
    testing_support::TempDir dir;
    platform::File file;
    ASSERT_TRUE(file.Open(dir.File(L"short.seq"), platform::FileAccess::ReadWrite,
                          platform::FileCreation::CreateAlways));
    const Bytes bytes = EncodeBytes(ValidHeader());
    // 0x30 bytes hold the magic number, the name, the version, the header size and the first 12
    // bytes of the description. The geometry at 0x224 and the frame rate are not in the file.
    ASSERT_TRUE(file.WriteExactAt(bytes.data(), 0x30, 0));
    SequenceHeader header;
    // A file shorter than the block is no read error. The call succeeds with zeros for what is
    // absent, and refusing the header is left to ValidateHeader.
    ASSERT_TRUE(ReadHeaderBlock(file, 8192, header));
    EXPECT_EQ(header.magic, kSequenceMagic);
    EXPECT_EQ(header.imageInfo.width, 0u);
    bool changed = false;
    testing_support::DebugCapture capture;
    EXPECT_FALSE(ValidateHeader(header, changed));
    // The width is the first check to fail: magic, header size and version were read, and the
    // missing frame rate is 0.0, which is accepted.
    EXPECT_EQ(capture.Joined(), L"Quorin: Invalid Sequence Width\n");
}

TEST(SequenceHeaderFile, FailedReadIsLogged) {
    // Never opened, so the read fails outright. That differs from a short file, which is accepted
    // by ReadHeaderBlock, and it is the case that gets a log line.
    platform::File closed;
    testing_support::DebugCapture capture;
    SequenceHeader header;
    EXPECT_FALSE(ReadHeaderBlock(closed, 8192, header));
    EXPECT_EQ(capture.Joined(), L"Quorin: Unable to open sequence's header.\n");
}

// Each case breaks one more check than the last; only the first failure is logged.
TEST(SequenceHeaderValidation, ChecksRunInOrderAndLogTheFirstFailure) {
    struct Case {
        std::function<void(SequenceHeader&)> breakIt;
        const wchar_t* log;
    };
    // The rows run from the last check to the first. Each break is added to the earlier ones and
    // has to be reported in their place, which proves that its check comes before theirs. The
    // image size appears twice because it is checked twice: for zero before the version, and
    // against the geometry after it.
    const Case cases[] = {
        {[](SequenceHeader& h) { h.imageInfo.imageSize += 1; }, L"Invalid Sequence Image Size"},
        {[](SequenceHeader& h) { h.version = 0; }, L"Invalid Sequence Version"},
        {[](SequenceHeader& h) { h.imageInfo.imageSize = 0; }, L"Invalid Sequence Image Size"},
        {[](SequenceHeader& h) { h.imageInfo.realBitDepth = 0; }, L"Invalid Sequence Bit Depth"},
        {[](SequenceHeader& h) { h.imageInfo.bitDepth = 0; }, L"Invalid Sequence Bit Depth"},
        {[](SequenceHeader& h) { h.imageInfo.height = 0; }, L"Invalid Sequence Height"},
        {[](SequenceHeader& h) { h.imageInfo.width = 0; }, L"Invalid Sequence Width"},
        {[](SequenceHeader& h) { h.frameRate = -1.0; }, L"Invalid Sequence Frame Rate"},
        {[](SequenceHeader& h) { h.headerSize = 8192; }, L"Invalid Sequence Header Size"},
        {[](SequenceHeader& h) { h.magic = 0xFEEE; }, L"Invalid Magic Number"},
    };
    // Lives outside the loop so that the breaks add up; by the last row the fields named in the
    // table are all broken.
    SequenceHeader header = ValidHeader();
    header.version = 3;  // a refused header is not upgraded either, even by a later check
    for (const Case& c : cases) {
        c.breakIt(header);
        // Validation may write to its argument, so it gets a copy. The untouched header then
        // serves both the next row and the comparison at the end of this one.
        SequenceHeader probe = header;
        // Starts as true, so the expected false has to be written by the call and cannot be left
        // over.
        bool changed = true;
        testing_support::DebugCapture capture;
        EXPECT_FALSE(ValidateHeader(probe, changed)) << c.log;
        EXPECT_FALSE(changed);
        // Compares the whole list of lines, so a second message after the first failure would also
        // be an error.
        EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{std::wstring(L"Quorin: ") + c.log});
        // A refused header keeps its bytes. Without this, a caller could be left with a header
        // that is half upgraded and still invalid.
        EXPECT_EQ(EncodeBytes(probe), EncodeBytes(header));
    }
}

// The image size against the geometry (640 x 480 here): exactly its bytes for whole-byte
// formats, at least them for the others, anything for coded frames and pre-encoded video.
TEST(SequenceHeaderValidation, ImageSizeMustHoldTheGeometry) {
    constexpr std::uint32_t kPixels = 640 * 480;
    struct Case {
        std::uint32_t format, bitDepth, imageSize, flags;
        bool accepted;
    };
    // The bytes needed are pixels x bit depth / 8. Ten-bit samples need 307200 x 10 / 8 = 384000,
    // so 5/4 of the pixel count passes and one byte less does not. Spare bytes are fine for planar
    // 4:2:0 but not for 8-bit mono, where 307201 is refused. An unknown format such as 4242 is
    // held to the minimum only, and 1000 bytes pass where the size depends on the coded content.
    const Case cases[] = {
        {kFormatMono, 8, kPixels, 0, true},
        {kFormatMono, 8, kPixels + 1, 0, false},
        {kFormatMono, 8, kPixels - 1, 0, false},
        {kFormatMono, 16, kPixels * 2, 0, true},
        {kFormatBgr, 24, kPixels * 3, 0, true},
        {kFormatBgr, 24, kPixels * 3 + 4, 0, false},
        {kFormatBgrx, 32, kPixels * 4, 0, true},
        {kFormatYuv420Planar, 12, kPixels * 3 / 2, 0, true},
        {kFormatYuv420Planar, 12, kPixels * 2, 0, true},
        {kFormatYuv420Planar, 12, kPixels, 0, false},
        {kFormatMono10Bit8Tap, 10, kPixels * 5 / 4, 0, true},
        {kFormatMono10Bit8Tap, 10, kPixels * 5 / 4 - 1, 0, false},
        {kFormatMonoPixelPacked, 12, kPixels * 3 / 2, 0, true},
        {4242, 8, kPixels + 7, 0, true},
        {4242, 8, kPixels - 1, 0, false},
        {kFormatJpegEuresys, 8, 1000, 0, true},
        {kFormatJpegIsg1394, 24, 1000, 0, true},
        {kFormatPhotonFocusDoubleRateMono, 8, 1000, 0, true},
        {kFormatMono, 8, 1000, kFlagPreEncodedVideo, true},
        {kFormatMono, 0x80000000u, 0xFFFFFFFFu, 0, false},  // the bits overflow 64 bits
    };
    for (const Case& c : cases) {
        SequenceHeader header = ValidHeader();
        header.imageInfo.imageFormat = c.format;
        header.imageInfo.bitDepth = c.bitDepth;
        header.imageInfo.imageSize = c.imageSize;
        header.flags = c.flags;
        bool changed = false;
        testing_support::DebugCapture capture;
        EXPECT_EQ(ValidateHeader(header, changed), c.accepted)
            << c.format << " " << c.bitDepth << " " << c.imageSize;
        // The log has to be empty for an accepted header, so a check that complains but still
        // passes is caught too.
        EXPECT_EQ(capture.Joined(), c.accepted ? L"" : L"Quorin: Invalid Sequence Image Size\n");
    }
}

TEST(SequenceHeaderValidation, VersionsFromOneOnAreTakenOlderOnesUpgraded) {
    for (const std::int32_t version : {1, 2, 3, 4, 5, 6}) {
        SequenceHeader header = ValidHeader();
        header.version = version;
        bool changed = false;
        ASSERT_TRUE(ValidateHeader(header, changed)) << version;
        // Versions 1 to 3 become 4, while 4, 5 and 6 stay as they are. A version newer than the
        // current default is thus accepted and not lowered.
        EXPECT_EQ(header.version, std::max(version, 4));
        EXPECT_EQ(changed, version < 4);
    }
    // The smallest integer is included because the version is signed; read as unsigned it would be
    // a large number and pass.
    for (const std::int32_t version : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SequenceHeader header = ValidHeader();
        header.version = version;
        bool changed = true;
        testing_support::DebugCapture capture;
        EXPECT_FALSE(ValidateHeader(header, changed)) << version;
        EXPECT_FALSE(changed);
        EXPECT_EQ(capture.Joined(), L"Quorin: Invalid Sequence Version\n");
    }
}

TEST(SequenceHeaderValidation, FrameRateZeroPassesNegativeAndNanDoNot) {
    // Zero counts as a rate that is not known and not as damage, so code that divides by the rate
    // has to handle zero itself.
    for (const double rate : {0.0, 1e-9, 30.0}) {
        SequenceHeader header = ValidHeader();
        header.frameRate = rate;
        // The flag starts as true here, which shows that it is cleared on the accepting path as
        // well.
        bool changed = true;
        EXPECT_TRUE(ValidateHeader(header, changed)) << rate;
        EXPECT_FALSE(changed);
    }
    // NaN makes every ordered comparison false. A test for rate < 0 would let it through, so the
    // check has to be one that NaN fails.
    for (const double rate : {-1.0, -1e-9, std::nan("")}) {
        SequenceHeader header = ValidHeader();
        header.frameRate = rate;
        bool changed = false;
        testing_support::DebugCapture capture;
        EXPECT_FALSE(ValidateHeader(header, changed)) << rate;
        EXPECT_EQ(capture.Joined(), L"Quorin: Invalid Sequence Frame Rate\n");
    }
}

// One row of the upgrade: a code from a header before version 4, which joins format and
// compression in one number, and the two values it is split into.
struct UpgradeCase {
    std::uint32_t oldCode;
    std::uint32_t format;
    std::int32_t compression;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpgradeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const UpgradeCase& c, std::ostream* out) {
    *out << "code " << c.oldCode << " as format " << c.format << ", compression " << c.compression;
}

class SequenceHeaderUpgrade : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(SequenceHeaderUpgrade, OldCombinedCodeIsSplit) {
    const UpgradeCase& c = GetParam();
    SequenceHeader header = ValidHeader();
    header.version = 3;
    // Both values are placeholders that the upgrade must replace. No row expects compression 99,
    // so a code outside the table also has to store its 0 and cannot simply leave the field alone.
    header.jpegSettings = 75;
    header.compression = 99;
    header.imageInfo.imageFormat = c.oldCode;
    bool changed = false;
    ASSERT_TRUE(ValidateHeader(header, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(header.version, 4);
    // The upgrade sets the same value that a new header has by default; the old 75 is not carried
    // over.
    EXPECT_EQ(header.jpegSettings, 0x80000000u);
    EXPECT_EQ(header.imageInfo.imageFormat, c.format);
    EXPECT_EQ(header.compression, c.compression);
}

// Lists the expected split row by row instead of computing it, so the test does not repeat the
// logic it checks. The formats 100, 101, 905 and 906 are spelled out because their codes do not
// follow the regular pattern of the loop below. Code 5008 keeps its number but gets compression 8,
// which sets it apart from an unknown code.
std::vector<UpgradeCase> UpgradeTable() {
    std::vector<UpgradeCase> table = {
        {102, 100, 1},
        {103, 101, 1},
        {201, 200, 1},
        {217, 905, 1},
        {218, 906, 1},
        {301, 300, 1},
        {401, 400, 1},
        {501, 500, 1},
        {601, 600, 1},
        {701, 700, 1},
        {801, 800, 1},
        {901, 900, 1},
        {104, 100, 2},
        {105, 101, 2},
        {1003, 905, 2},
        {1004, 906, 2},
        {106, 100, 3},
        {107, 101, 3},
        {1103, 905, 3},
        {1104, 906, 3},
        {108, 100, 4},
        {109, 101, 4},
        {1203, 905, 4},
        {1204, 906, 4},
        {2003, 905, 5},
        {2004, 906, 5},
        {2104, 100, 5},
        {2105, 101, 5},
        {3003, 905, 6},
        {3004, 906, 6},
        {3106, 100, 6},
        {3107, 101, 6},
        {4003, 905, 7},
        {4004, 906, 7},
        {4108, 100, 7},
        {4109, 101, 7},
        {5000, 200, 8},
        {5001, 905, 8},
        {5002, 906, 8},
        {5005, 100, 8},
        {5006, 200, 8},
        {5007, 500, 8},
        {5009, 600, 8},
        {5008, 5008, 8},
        // Codes not in the table keep their value with compression 0.
        {100, 100, 0},
        {200, 200, 0},
        {1001, 1001, 0},
        {5003, 5003, 0},
        {2102, 2102, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    // The families that stand for the formats 200 .. 900.
    for (std::uint32_t hundreds = 200; hundreds <= 900; hundreds += 100) {
        // The last digit, or the thousands with it, selects the compression. For 400 this gives
        // 402, 403 and 404 with compression 2, 3 and 4, and 2402, 3403 and 4404 with 5, 6 and 7.
        // The pattern starts at 200, which is why 2102 stays unsplit above.
        table.push_back({hundreds + 2, hundreds, 2});
        table.push_back({hundreds + 3, hundreds, 3});
        table.push_back({hundreds + 4, hundreds, 4});
        table.push_back({2000 + hundreds + 2, hundreds, 5});
        table.push_back({3000 + hundreds + 3, hundreds, 6});
        table.push_back({4000 + hundreds + 4, hundreds, 7});
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Table, SequenceHeaderUpgrade, ::testing::ValuesIn(UpgradeTable()),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) {
                             // GoogleTest requires unique names made of letters, digits and
                             // underscores. An old code may therefore appear once in the table,
                             // whether it is listed or made by the loop.
                             return "Code" + std::to_string(info.param.oldCode);
                         });

// Checks the upgrade in the encoded bytes and not just in the members: a caller that writes the
// header back stores version 4, format 400 and compression 5 for the old code 2402.
TEST(SequenceHeaderValidation, UpgradedHeaderIsStoredInItsNewForm) {
    SequenceHeader header = ValidHeader();
    header.version = 3;
    header.imageInfo.imageFormat = 2402;
    bool changed = false;
    ASSERT_TRUE(ValidateHeader(header, changed));
    ASSERT_TRUE(changed);
    const Bytes bytes = EncodeBytes(header);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x01C), 4);
    EXPECT_EQ(At<std::uint32_t>(bytes, 0x238), 400u);
    EXPECT_EQ(At<std::int32_t>(bytes, 0x26C), 5);
    EXPECT_EQ(At<std::uint32_t>(bytes, 0x280), 0x80000000u);
    // A header of version 4 or later is left alone.
    SequenceHeader current = ValidHeader();
    // The same number in a version 4 header is a plain format code. Splitting it again would
    // change a header that is already in the new form.
    current.version = 4;
    current.imageInfo.imageFormat = 2402;
    // The flag is still true from the first header, so this call has to clear it.
    ASSERT_TRUE(ValidateHeader(current, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(current.imageInfo.imageFormat, 2402u);
}

TEST(SequenceHeaderValidation, YuvDepthRewrite) {
    struct Case {
        std::uint32_t format, bitDepth, realBitDepth;
        bool rewritten;
    };
    // The rewrite needs format 600 or 700, a depth of 24 and a real depth of 8 together. The rows
    // that are not rewritten each miss one of these. 701 is an old combined code, but this header
    // has the current version, so it is not split into 700 first.
    const Case cases[] = {
        {600, 24, 8, true},  {700, 24, 8, true},  {600, 24, 16, false},
        {600, 16, 8, false}, {200, 24, 8, false}, {701, 24, 8, false},
    };
    for (const Case& c : cases) {
        SequenceHeader header = ValidHeader();
        header.imageInfo.imageFormat = c.format;
        header.imageInfo.bitDepth = c.bitDepth;
        header.imageInfo.realBitDepth = c.realBitDepth;
        header.imageInfo.imageSize = 640 * 480 * c.bitDepth / 8;  // as written with that depth
        // Set to the opposite of the expected value, so both outcomes have to be written by the
        // call.
        bool changed = !c.rewritten;
        ASSERT_TRUE(ValidateHeader(header, changed));
        EXPECT_EQ(changed, c.rewritten) << c.format;
        EXPECT_EQ(header.imageInfo.bitDepth, c.rewritten ? 16 : c.bitDepth);
        EXPECT_EQ(header.imageInfo.realBitDepth, c.rewritten ? 16 : c.realBitDepth);
    }
    // An upgraded old 601 code becomes 600 and then gets the depth rewrite as well.
    SequenceHeader old = ValidHeader();
    // This fixes the order of the two steps. The rewrite looks for 600, which exists only after
    // the split of 601, so running it first would leave the depths at 24 and 8.
    old.version = 2;
    // 200 bytes are 10 x 10 pixels at 16 bits; the stored 24 bits would need 300. The header
    // passes only if its size is not held to the depth from before the rewrite.
    old.imageInfo = {10, 10, 24, 8, 200, 601};
    bool changed = false;
    ASSERT_TRUE(ValidateHeader(old, changed));
    EXPECT_EQ(old.imageInfo.bitDepth, 16u);
    EXPECT_EQ(old.compression, 1);
}

// The first frame is not always one sector into the file. From version 5 on both values are 8192,
// but before that the sector is 512 and the frames start at 1024, right behind the header.
TEST(SequenceRawLayout, SectorAndFirstFrameFollowTheVersion) {
    struct Case {
        std::int32_t version;
        std::uint32_t sector;
        std::uint64_t firstFrame;
    };
    for (const Case c :
         {Case{5, 8192, 8192}, Case{6, 8192, 8192}, Case{4, 512, 1024}, Case{1, 512, 1024}}) {
        SequenceHeader header = ValidHeader();
        header.version = c.version;
        EXPECT_EQ(SectorSizeOf(header), c.sector) << c.version;
        EXPECT_EQ(FirstFrameOffset(header), c.firstFrame) << c.version;
    }
}

// The record is the image plus eight bytes of timestamp, rounded up to whole sectors. 8184 + 8
// fills 8192 exactly, and one byte more takes a second sector. An image of 0 bytes still needs a
// sector for its timestamp. Near the 32-bit limit the rounded size would be 0x100000000, which
// does not fit and gives no value; neither does a sector size of 0.
TEST(SequenceRawLayout, TrueImageSizeRoundsImageAndTimestampUpToTheSector) {
    struct Case {
        std::uint32_t imageSize, sector;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {100, 8192, 8192},        {100, 512, 512},
        {8192 - 8, 8192, 8192},   {8192 - 7, 8192, 16384},
        {512 * 3 - 8, 512, 1536}, {512 * 3 - 7, 512, 2048},
        {0, 8192, 8192},          {0xFFFFFFFF - 8192, 8192, std::nullopt},
        {100, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrueImageSizeFor(c.imageSize, c.sector), c.expected) << c.imageSize;
    }
}

TEST(SequenceRawLayout, FrameOffsetsAndCountsUse64Bits) {
    SequenceHeader header = ValidHeader();
    // 8 MiB is already a multiple of the sector, so the eight timestamp bytes push the stride one
    // sector further, to 8396800 bytes.
    header.imageInfo.imageSize = 8 * 1024 * 1024;
    header.trueImageSize = *TrueImageSizeFor(header.imageInfo.imageSize, 8192);
    // Frames are numbered from 1, so frame n lies at 8192 + (n - 1) x stride. For frame 1000 that
    // is 8388411392, which a 32-bit product would have cut off.
    EXPECT_EQ(RawFrameOffset(header, 1), 8192u);
    EXPECT_EQ(RawFrameOffset(header, 2), 8192u + header.trueImageSize);
    EXPECT_EQ(RawFrameOffset(header, 1000), 8192u + 999ull * header.trueImageSize);
    EXPECT_GT(RawFrameOffset(header, 1000), 0xFFFFFFFFull);

    const std::uint64_t t = header.trueImageSize;
    EXPECT_EQ(RawFrameCountInFile(header, 8192), 0u);
    // A file shorter than the header block has no frames. An unsigned subtraction of the first
    // frame's offset would wrap here and give a huge count.
    EXPECT_EQ(RawFrameCountInFile(header, 0), 0u);
    // Two and a half strides count as two frames; a record that was only partly written is not
    // offered for reading.
    EXPECT_EQ(RawFrameCountInFile(header, 8192 + t * 5 / 2), 2u);
    EXPECT_EQ(RawFrameCountInFile(header, 8192 + t * 1000), 1000u);
    header.trueImageSize = 0;  // a damaged header must not divide by zero
    EXPECT_EQ(RawFrameCountInFile(header, 1ull << 40), 0u);
    header.trueImageSize = 8192;
    // The quotient is far beyond 32 bits here. The count stops at the largest value instead of
    // keeping just the low bits.
    EXPECT_EQ(RawFrameCountInFile(header, ~0ull), 0xFFFFFFFFu);
}

TEST(SequenceRawLayout, FrameStrideMustHoldTheImageAndBeWholeSectors) {
    struct Case {
        std::int32_t version;
        std::uint32_t imageSize, trueImageSize;
        bool valid;
    };
    // The stride must be a nonzero multiple of the sector and hold image and timestamp. 8184 + 8
    // fits in 8192 and 8185 + 8 does not. 4096 is half a sector in version 5, and 1000 is no
    // multiple of 512 in version 4. More than is needed, such as 16384 for 100 bytes, is accepted.
    const Case cases[] = {
        {5, 100, 8192, true},  {5, 8184, 8192, true}, {5, 8185, 8192, false}, {5, 100, 0, false},
        {5, 100, 4096, false}, {4, 100, 512, true},   {4, 100, 1000, false},  {5, 100, 16384, true},
    };
    for (const Case& c : cases) {
        SequenceHeader header = ValidHeader();
        header.version = c.version;
        header.imageInfo.imageSize = c.imageSize;
        header.trueImageSize = c.trueImageSize;
        EXPECT_EQ(HasValidRawFrameStride(header), c.valid) << c.imageSize << " " << c.trueImageSize;
    }
}

TEST(SequenceRawLayout, TimestampLiesRightBehindTheDataAndOnlyInsideTheRecord) {
    FrameTimestamp stamp;
    stamp.seconds = -5;
    stamp.milliseconds = 999;
    stamp.microseconds = 0xBEEF;
    // Four data bytes, eight for the timestamp and one more behind them. The calls get a span of
    // 12, so the last byte shows whether a write goes past the record.
    std::array<std::uint8_t, 13> record;
    record.fill(0xCC);
    WriteFrameTimestamp(std::span(record).first(12), 4, stamp);
    EXPECT_EQ(platform::LoadLE<std::int32_t>(&record[4]), -5);
    EXPECT_EQ(platform::LoadLE<std::uint16_t>(&record[8]), 999);
    EXPECT_EQ(platform::LoadLE<std::uint16_t>(&record[10]), 0xBEEF);
    EXPECT_EQ(record[3], 0xCC);
    EXPECT_EQ(record[12], 0xCC);
    EXPECT_EQ(ReadFrameTimestamp(std::span(record).first(12), 4), stamp);

    // One byte short: nothing is written and the read gives zeros.
    record.fill(0xCC);
    WriteFrameTimestamp(std::span(record).first(11), 4, stamp);
    EXPECT_TRUE(
        std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0xCC; }));
    EXPECT_EQ(ReadFrameTimestamp(std::span(record).first(11), 4), FrameTimestamp{});
    // The largest offset plus eight wraps around to 7, which would seem to lie inside the record.
    // The range check must not rely on that sum.
    EXPECT_EQ(ReadFrameTimestamp(record, std::numeric_limits<std::uint64_t>::max()),
              FrameTimestamp{});
}

// Builds the start of a parted frame: the words in order as little-endian, then zeros up to the
// given size. The size must hold four bytes for each word. The first word is the number of parts
// and the next ones are their sizes.
std::vector<std::uint8_t> PartedHead(std::initializer_list<std::int32_t> words,
                                     std::size_t size = 512) {
    std::vector<std::uint8_t> head(size, 0);
    std::size_t at = 0;
    for (const std::int32_t word : words) {
        platform::StoreLE(head.data() + at, word);
        at += 4;
    }
    return head;
}

TEST(SequencePartedFrame, LayoutFromTheFirstSector) {
    const auto head = PartedHead({3, 100, 200, 300});
    const auto layout = ReadPartedFrameLayout(head, 512, 8192);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->partSizes, (std::vector<std::uint32_t>{100, 200, 300}));
    // The data length counts the part count and the size table along with the parts, 616 bytes
    // here. The timestamp is added for the transfer length only.
    EXPECT_EQ(layout->dataLength, 4u + 12u + 600u);
    EXPECT_EQ(layout->transferLength, 1024u);  // 624 + 8 rounded to 512
}

TEST(SequencePartedFrame, DamagedTablesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> head;
        std::uint64_t limit;
    };
    // 200 parts need 4 + 800 bytes of table, but 40 were read. A single part of 8192 bytes comes
    // to 8 + 8192 + 8 = 8208 and exceeds its stride. The huge count has no effective limit, so the
    // table length has to refuse it, and four times that count must not wrap in 32 bits.
    const Case cases[] = {
        {"negative count", PartedHead({-1}), 8192},
        {"negative size", PartedHead({2, 10, -5}), 8192},
        {"size list past the bytes read", PartedHead({200, 1, 1}, 40), 8192},
        {"frame larger than its stride", PartedHead({1, 8192}), 8192},
        {"huge count", PartedHead({0x7FFFFFFF}), ~0ull},
        {"fewer than four bytes", std::vector<std::uint8_t>(3, 0), 8192},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadPartedFrameLayout(c.head, 512, c.limit)) << c.what;
    }
    // The stride limit is inclusive, and nine parts fit in the first 40 bytes.
    EXPECT_TRUE(ReadPartedFrameLayout(PartedHead({1, 8192 - 16}), 512, 8192));
    // The count and nine sizes take 4 + 36 = 40 bytes, so the table ends exactly with the bytes
    // read. In the line above, 8 + 8176 + 8 = 8192 reaches the limit exactly.
    EXPECT_TRUE(ReadPartedFrameLayout(PartedHead({9, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 40), 512, 8192));
}

}  // namespace
}  // namespace seqlib
