// The compressed-record core: the record rule, record positions, writing, reading, rebuilding,
// recovering and truncating, for each kind of compressed disk sequence it is configured for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/File.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/compressed/CompressedRecordFile.h"
#include "seqlib/compressed/tests/lossless_test_support.h"

namespace seqlib {
namespace {

using testing_support::PrintTo;
using namespace lossless_test;

// One call of PlaceRecord: blockLength, fixed and bias go in, the other numbers are the expected
// results. A fixed size of 0 means records of variable length.
struct PlacementCase {
    const char* name;
    std::uint32_t blockLength;
    std::uint32_t fixed;
    std::uint32_t bias;
    std::uint32_t storedLength;
    std::uint32_t timestampOffset;
    std::uint32_t entrySize;
    std::uint64_t stride;
    bool cut;
};

class RecordPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RecordPlacementTest, PartsOfTheRecord) {
    const PlacementCase& c = GetParam();
    const RecordPlacement p = PlaceRecord(c.blockLength, c.fixed, c.bias);
    EXPECT_EQ(p.storedLength, c.storedLength);
    EXPECT_EQ(p.timestampOffset, c.timestampOffset);
    EXPECT_EQ(p.entrySize, c.entrySize);
    EXPECT_EQ(p.stride, c.stride);
    EXPECT_EQ(p.cut, c.cut);
}

// In gap_fixed a block of 6000 is cut to the fixed 5000, the entry size adds the bias of 8 for
// 5008, and the stride adds the 8-byte timestamp for 5016. In fixed_shorter_block_padded the
// timestamp sits at 600, right behind the block and not behind the padding. In largest_length
// 0xFFFFFFF8 + 8 no longer fits 32 bits, which is why the stride has 64.
INSTANTIATE_TEST_SUITE_P(
    Rule, RecordPlacementTest,
    ::testing::Values(
        PlacementCase{"variable", 600, 0, 0, 600, 600, 600, 608, false},
        PlacementCase{"fixed_longer_block_cut", 1200, 1000, 0, 1000, 1000, 1000, 1008, true},
        PlacementCase{"fixed_shorter_block_padded", 600, 1000, 0, 1000, 600, 1000, 1008, false},
        PlacementCase{"fixed_exact", 1000, 1000, 0, 1000, 1000, 1000, 1008, false},
        PlacementCase{"gap_variable", 5000, 0, 8, 5000, 5000, 5008, 5016, false},
        PlacementCase{"gap_fixed", 6000, 5000, 8, 5000, 5000, 5008, 5016, true},
        PlacementCase{"largest_length", 0xFFFFFFF8, 0, 0, 0xFFFFFFF8, 0xFFFFFFF8, 0xFFFFFFF8,
                      0x100000000, false}),
    testing_support::CaseName());

TEST(TimestampOrderTest, AscendingAndStableForEqualKeys) {
    const std::vector<double> keys = {5000, 3000, 3000, 1000, 3000.5};
    // The result lists old frame numbers counted from 1. The key 1000 is the fourth, so 4 comes
    // first; the two keys of 3000 keep their order 2, 3; then come 3000.5 and 5000.
    EXPECT_EQ(TimestampOrder(keys), (std::vector<std::uint32_t>{4, 2, 3, 5, 1}));
    // The key is in milliseconds: 2 * 1000 + 3 + 500 / 1000 = 2003.5.
    EXPECT_DOUBLE_EQ(TimestampKey({2, 3, 500}), 2003.5);
}

// The kind is written as extended header size, then entry size bias: {64, 0} moves the first
// record, {0, 8} leaves a gap behind each one. A fixed size of 0 gives variable records.
struct KindCase {
    const char* name;
    CompressedKind kind;
    std::uint32_t fixed;
};

// Records of known lengths written through the core of each kind, then read back by the
// test's own reader and through the core again.
class RecordCoreTest : public ::testing::TestWithParam<KindCase> {
  protected:
    // Lengths of whole blocks, counting their 4-byte length word. With the fixed size of 320 used
    // below, 777 is cut and the other four are padded. WriteRecords and Offsets index this array
    // by frame, so a count above 5 would run past its end.
    static constexpr std::uint32_t kLengths[] = {40, 300, 12, 777, 64};

    // Builds a block as its length word followed by bytes that depend on the frame number, so that
    // swapped or shifted records do not compare equal. The vector has at least 4 bytes, which
    // keeps the copy of the length word in bounds for shorter lengths.
    std::vector<std::uint8_t> Block(std::uint32_t frame, std::uint32_t length) {
        std::vector<std::uint8_t> block(std::max<std::uint32_t>(length, 4));
        for (std::uint32_t i = 4; i < length; ++i)
            block[i] = static_cast<std::uint8_t>(frame * 31 + i);
        std::memcpy(block.data(), &length, 4);
        return block;
    }

    // A new sequence with the case's fixed frame size.
    void CreateFor(CompressedRecordFile& records, const std::wstring& path, IndexPlace place,
                   bool appendCopy) {
        ASSERT_EQ(records.Create(path, place, appendCopy), kErrSuccess);
        // The core works on header_ itself, so values set here reach it; they have to be in place
        // before the first record is written.
        header_.fixedFrameSize = static_cast<std::int32_t>(GetParam().fixed);
        header_.imageInfo = {16, 16, 8, 8, 256, kFormatMono};
    }

    void WriteRecords(CompressedRecordFile& records, std::uint32_t count) {
        for (std::uint32_t frame = 1; frame <= count; ++frame) {
            const std::uint32_t length = kLengths[frame - 1];
            const std::vector<std::uint8_t> block = Block(frame, length);
            // The block goes straight into the core's own buffer, and WriteRecord is then told
            // only its length. The 8 extra bytes leave room for the timestamp behind the block.
            std::memcpy(records.Buffer(length + 8), block.data(), length);
            ASSERT_EQ(records.WriteRecord(frame, length, disk_test::StampOf(frame), frame + 1),
                      kErrSuccess);
        }
    }

    // The record offsets the rule gives.
    std::vector<std::uint64_t> Offsets(std::uint32_t count) const {
        // Adds up the positions without calling PlaceRecord, so the two check each other. Plain
        // variable records give 1024, 1072, 1380, 1400 and 2185: the first step is 40 + 8, the
        // second 300 + 8. With a gap and a fixed size of 320 each step is 320 + 8 + 8 = 336.
        const KindCase& c = GetParam();
        std::vector<std::uint64_t> offsets;
        std::uint64_t at = 1024 + c.kind.extendedHeaderSize;
        for (std::uint32_t frame = 1; frame <= count; ++frame) {
            offsets.push_back(at);
            at += (c.fixed > 0 ? c.fixed : kLengths[frame - 1]) + c.kind.entrySizeBias + 8;
        }
        return offsets;
    }

    void ExpectReadsBack(CompressedRecordFile& records, std::uint32_t count) {
        for (std::uint32_t frame = 1; frame <= count; ++frame) {
            SCOPED_TRACE(frame);
            StoredRecord record;
            ASSERT_EQ(records.ReadRecord(frame, record), kErrSuccess);
            EXPECT_EQ(record.timestamp, disk_test::StampOf(frame));
            const std::uint32_t length = kLengths[frame - 1];
            const std::uint32_t fixed = GetParam().fixed;
            // A cut record still reads with success and its timestamp, but hands out an empty
            // block. A padded one comes back at its own length, without the padding.
            if (fixed > 0 && length > fixed) {
                EXPECT_TRUE(record.block.empty());
            } else {
                EXPECT_EQ(std::vector<std::uint8_t>(record.block.begin(), record.block.end()),
                          Block(frame, length));
            }
        }
    }

    testing_support::TempDir dir_;
    // Passed to the CompressedRecordFile objects, which update it in place; this is how the tests
    // see allocatedFrames change without asking the core.
    SequenceHeader header_;
};

TEST_P(RecordCoreTest, RecordsAndEntriesLieWhereTheRuleSays) {
    const KindCase& c = GetParam();
    const std::wstring path = dir_.File(L"core.seq");
    CompressedRecordFile records(header_, c.kind);
    CreateFor(records, path, IndexPlace::SideFile, false);
    // Without a last record, any frame goes to the first record offset.
    EXPECT_EQ(records.RecordPosition(1), 1024 + c.kind.extendedHeaderSize);
    EXPECT_EQ(records.RecordPosition(7), 1024 + c.kind.extendedHeaderSize);
    WriteRecords(records, 5);
    EXPECT_EQ(header_.allocatedFrames, 5u);
    ASSERT_TRUE(records.Close(6));

    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path + L".idx");
    const std::vector<std::uint64_t> offsets = Offsets(5);
    // One entry of 24 bytes per frame and nothing in front of them, so the entry of frame n starts
    // at (n - 1) * 24.
    ASSERT_EQ(index.size(), 5u * 24);
    EXPECT_EQ(U32At(file, header_offset::kAllocatedFrames), 5u);
    EXPECT_EQ(U32At(file, header_offset::kExtendedHeaderSize), c.kind.extendedHeaderSize);
    for (std::uint32_t frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        const std::uint32_t length = kLengths[frame - 1];
        const Entry entry = EntryAt(index, (frame - 1) * 24);
        EXPECT_EQ(entry.offset, offsets[frame - 1]);
        // The entry size counts the stored block and the gap but not the 8 bytes of the timestamp.
        EXPECT_EQ(entry.size, (c.fixed > 0 ? c.fixed : length) + c.kind.entrySizeBias);
        EXPECT_EQ(entry.stamp, disk_test::StampOf(frame));
        EXPECT_EQ(entry.reserved, 0u);
        // The length word keeps the full length even when the block is cut: 777 in a record of
        // 320.
        EXPECT_EQ(U32At(file, entry.offset), length);
        // Where the timestamp starts inside the record. With a fixed size of 320 it is at 40 for
        // the first frame, so zeros are expected from 48 up to 328; for the cut frame it is at 320
        // and no padding is left. With variable records the padding loop does not run.
        const std::uint32_t at = c.fixed > 0 ? std::min(length, c.fixed) : length;
        EXPECT_EQ(StampAt(file, entry.offset + at), disk_test::StampOf(frame));
        // Padding behind a shorter block is zeros.
        for (std::uint64_t i = at + 8; i < std::uint64_t{c.fixed} + 8; ++i)
            ASSERT_EQ(file.at(entry.offset + i), 0) << i;
    }
    // The file ends right behind the last timestamp (the gap of the last record is not written).
    const std::uint32_t lastStored = c.fixed > 0 ? c.fixed : kLengths[4];
    EXPECT_EQ(file.size(), offsets[4] + lastStored + 8);

    // Read back; then without the index, rebuilt by scanning to the same entries.
    bool readOnly = false;
    ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
    ExpectReadsBack(records, 5);
    records.Close(6);
    platform::DeleteFile(path + L".idx");
    ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
    EXPECT_EQ(header_.allocatedFrames, 5u);
    ExpectReadsBack(records, 5);
    records.Close(6);
    // Compared after Close, when the rebuilt index is back on disk; it must match the first one
    // byte for byte, timestamps included.
    EXPECT_EQ(disk_test::ReadBytes(path + L".idx"), index);
}

TEST_P(RecordCoreTest, AppendedCopyRestoresTheIndex) {
    const std::wstring path = dir_.File(L"copy.seq");
    CompressedRecordFile records(header_, GetParam().kind);
    CreateFor(records, path, IndexPlace::Stream, true);
    WriteRecords(records, 4);
    ASSERT_TRUE(records.Close(5));
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(platform::IndexStreamPath(path));
    const std::uint64_t copy = U64At(file, header_offset::kAppendedIndexOffset);
    // Five offsets for four records: the last one is where a fifth record would start, 2185 for
    // plain variable records.
    const std::vector<std::uint64_t> offsets = Offsets(5);
    EXPECT_EQ(copy, offsets[4]);  // behind the last record, gap included
    // The copy is a 5-byte mark followed by the index, so four frames add 5 + 4 * 24 = 101 bytes.
    ASSERT_EQ(file.size(), copy + 5 + index.size());
    // The length of 5 is given explicitly because the mark ends in a zero byte, which a plain C
    // string would drop.
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(copy),
                          file.begin() + static_cast<std::ptrdiff_t>(copy) + 5),
              std::string("TSLI\0", 5));
    EXPECT_TRUE(std::equal(index.begin(), index.end(),
                           file.begin() + static_cast<std::ptrdiff_t>(copy + 5)));

    // With the index stream gone, Open has to take the entries from the copy in the file. The
    // restored index is then found in the .idx side file, although the sequence was created with a
    // stream.
    platform::DeleteFile(platform::IndexStreamPath(path));
    bool readOnly = false;
    ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
    ExpectReadsBack(records, 4);
    records.Close(5);
    EXPECT_EQ(disk_test::ReadBytes(path + L".idx"), index);
}

// A writer killed after its last header write leaves records and entries behind the count it
// stored: they are taken back when whole, and a record cut short is not.
TEST_P(RecordCoreTest, FramesBehindTheStoredCountAreTakenBack) {
    const std::wstring path = dir_.File(L"killed.seq");
    {
        CompressedRecordFile records(header_, GetParam().kind);
        CreateFor(records, path, IndexPlace::SideFile, false);
        WriteRecords(records, 5);
        // No Close: the header on disk still counts the first frame only.
    }
    EXPECT_EQ(U32At(disk_test::ReadBytes(path), header_offset::kAllocatedFrames), 1u);
    CompressedRecordFile records(header_, GetParam().kind);
    bool readOnly = true;
    ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
    // The entries and records of frames 2 to 5 lie whole behind the stored count of 1, so all five
    // count again.
    EXPECT_EQ(header_.allocatedFrames, 5u);
    ExpectReadsBack(records, 5);
    records.Close(6);

    // The last record loses its timestamp: four frames remain.
    {
        platform::File file;
        ASSERT_TRUE(
            file.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting));
        // Three bytes less leaves only 5 of the last timestamp's 8. Frame 5 still has its index
        // entry, but its record is no longer whole. The block around this closes the file before
        // the core opens it again.
        ASSERT_TRUE(file.SetLength(disk_test::FileLength(path) - 3));
    }
    ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
    EXPECT_EQ(header_.allocatedFrames, 4u);
    records.Close(5);
}

TEST_P(RecordCoreTest, TruncateNeverRaisesTheCount) {
    const std::wstring path = dir_.File(L"cut.seq");
    CompressedRecordFile records(header_, GetParam().kind);
    CreateFor(records, path, IndexPlace::SideFile, false);
    WriteRecords(records, 5);
    // A position behind the last frame and position 0 are both refused, and the count stays as it
    // was.
    EXPECT_FALSE(records.Truncate(9));
    EXPECT_FALSE(records.Truncate(0));
    EXPECT_EQ(header_.allocatedFrames, 5u);
    // The argument is the first frame to go, so Truncate(3) keeps frames 1 and 2.
    ASSERT_TRUE(records.Truncate(3));
    EXPECT_EQ(header_.allocatedFrames, 2u);
    ASSERT_TRUE(records.Close(3));
    const std::vector<std::uint64_t> offsets = Offsets(3);
    // The file now ends where record 3 began, 1380 for plain variable records; in the kinds with a
    // gap, the one behind record 2 is kept.
    EXPECT_EQ(disk_test::FileLength(path), offsets[2]);
    EXPECT_EQ(disk_test::FileLength(path + L".idx"), 2u * 24);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordCoreTest,
                         ::testing::Values(KindCase{"plain_variable", {}, 0},
                                           KindCase{"plain_fixed", {}, 320},
                                           KindCase{"extended_header", {64, 0}, 0},
                                           KindCase{"gap_variable", {0, 8}, 0},
                                           KindCase{"gap_fixed", {0, 8}, 320}),
                         testing_support::CaseName());

// Entries and records that do not fit the file or themselves: 62, nothing read out of bounds.
TEST(RecordCoreDamageTest, BadSizesAreRefused) {
    // entryOffset and entrySize are planted in the index entry, blockLength in the length word of
    // the record itself.
    struct Damage {
        const char* name;
        std::uint64_t entryOffset;
        std::uint32_t entrySize;
        std::uint32_t blockLength;
    };
    // Each row breaks one bound. For 0xFFFFFFF8, adding the 8 timestamp bytes in 32 bits would
    // wrap to 0 and look small, so the check has to count in 64 bits. A length of 3 cannot even
    // hold its own length word, and 41 is one more than the entry allows.
    const Damage damages[] = {
        {"entry inside the header", 8, 40, 40},        {"entry past the file", 1 << 20, 40, 40},
        {"size past the file", 1024, 0xFFFFFFF8, 40},  {"block length below 4", 1024, 40, 3},
        {"block longer than its entry", 1024, 40, 41}, {"size below the length word", 1024, 2, 40},
    };
    testing_support::TempDir dir;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::wstring path = dir.File(L"damaged.seq");
        SequenceHeader header;
        {
            CompressedRecordFile records(header, {});
            ASSERT_EQ(records.Create(path, IndexPlace::SideFile, false), kErrSuccess);
            header.imageInfo = {16, 16, 8, 8, 256, kFormatMono};
            std::uint8_t* block = records.Buffer(48);
            std::memset(block, 0, 48);
            std::memcpy(block, &d.blockLength, 4);
            // The core is told 40 whatever the length word says, so the rows with 3 and 41 reach
            // the file with a word that disagrees with the record.
            ASSERT_EQ(records.WriteRecord(1, 40, {}, 2), kErrSuccess);
            ASSERT_TRUE(records.Close(2));
        }
        // Only the offset at byte 0 and the size at byte 8 are filled in; timestamp and reserved
        // word stay zero. The writer is closed by now, so it cannot overwrite the planted entry.
        std::vector<std::uint8_t> entry(24, 0);
        std::memcpy(entry.data(), &d.entryOffset, 8);
        std::memcpy(entry.data() + 8, &d.entrySize, 4);
        disk_test::WriteBytes(path + L".idx", entry);
        CompressedRecordFile records(header, {});
        bool readOnly = true;
        // A bad entry does not stop Open; the refusal comes from ReadRecord, for the frame that is
        // asked for.
        ASSERT_EQ(records.Open(path, {}, readOnly), kErrSuccess);
        StoredRecord record;
        EXPECT_EQ(records.ReadRecord(1, record), kErrInvalidIndex);
        EXPECT_TRUE(record.block.empty());
        // The sizes must be checked before the buffer grows: taking 0xFFFFFFF8 at its word would
        // ask for almost 4 GiB.
        EXPECT_LT(records.BufferCapacity(), 4096u);
        records.Close(2);
    }
}

}  // namespace
}  // namespace seqlib
