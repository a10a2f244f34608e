// GOP records built from the write buffer and read back into the cache, with the tests' own
// reader of the record bytes, and the H.264 key-frame test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "video/GopRecord.h"
#include "video/H264KeyFrame.h"
#include "video/tests/video_test_support.h"

namespace {

using testing_support::PrintTo;
using namespace video_test;

// A frame record written byte by byte: head, payload, timestamp.
std::vector<std::uint8_t> FrameRecord(std::size_t payload, unsigned frame) {
    // The record is the payload plus 16 bytes: an 8-byte head in front and an 8-byte timestamp
    // behind. The vector starts out as zeros, so head bytes 5 and 7, which nothing below writes,
    // stay 0.
    std::vector<std::uint8_t> record(payload + 16);
    // The size field counts head and payload but leaves out the timestamp: a payload of 100 gives
    // 108 in a record of 116 bytes.
    const auto size = static_cast<std::uint32_t>(payload + 8);
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<std::uint8_t>(size >> 8 * i);
    // Only the first frame carries the key mark; byte 6 holds the frame's offset within the GOP,
    // counted from 0 while frame counts from 1.
    record[4] = frame == 1 ? 1 : 0;
    record[6] = static_cast<std::uint8_t>(frame - 1);
    const std::vector<std::uint8_t> bytes = Payload(payload, frame);
    std::copy(bytes.begin(), bytes.end(), record.begin() + 8);
    const FrameTimestamp stamp = StampOf(frame);
    const auto seconds = static_cast<std::uint32_t>(stamp.seconds);
    for (int i = 0; i < 4; ++i)
        record[payload + 8 + i] = static_cast<std::uint8_t>(seconds >> 8 * i);
    record[payload + 12] = static_cast<std::uint8_t>(stamp.milliseconds);
    record[payload + 13] = static_cast<std::uint8_t>(stamp.milliseconds >> 8);
    record[payload + 14] = static_cast<std::uint8_t>(stamp.microseconds);
    record[payload + 15] = static_cast<std::uint8_t>(stamp.microseconds >> 8);
    return record;
}

// Numbers the frames from 1 but their indexes from 11, so frame 2 sits at index 12 and a mix-up of
// the two shows. EXPECT_TRUE is used because the ASSERT macros need a function returning void.
GopWriteBuffer BufferOf(const std::vector<std::size_t>& payloads, std::int32_t capacity = 5) {
    GopWriteBuffer buffer;
    buffer.Allocate(capacity);
    buffer.Reset(11);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const auto frame = static_cast<unsigned>(i + 1);
        EXPECT_TRUE(buffer.Append(FrameRecord(payloads[i], frame), StampOf(frame)));
    }
    return buffer;
}

// The payloads 100, 200 and 50 make frame records of 116, 216 and 66 bytes, 398 together. A GOP
// record adds a 6-byte head and two bytes at the end, so all three frames need 406 and the first
// two 340.
struct BuildCase {
    const char* name;
    // 0 gives the record its own size, other values the size of the block, though a size of 5
    // still yields the 8 bytes of an empty record.
    std::int32_t fixedSize;
    std::size_t recordBytes;
    std::uint32_t total;
    std::int16_t count;
    bool overflowText;
};

class GopBuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(GopBuildTest, RecordHoldsTheFramesThatFit) {
    const BuildCase& c = GetParam();
    const GopWriteBuffer buffer = BufferOf({100, 200, 50});
    testing_support::DebugCapture debug;
    const std::vector<std::uint8_t> record = buffer.BuildRecord(c.fixedSize);
    ASSERT_EQ(record.size(), c.recordBytes);
    EXPECT_EQ(Field(record, 0, 4), c.total);
    EXPECT_EQ(Field(record, 4, 2), static_cast<std::uint64_t>(c.count));
    std::size_t at = 6;
    const std::size_t payloads[] = {100, 200, 50};
    for (int i = 0; i < c.count; ++i) {
        const RecordOnDisk frame = RecordAt(record, at);
        EXPECT_EQ(frame.payload, Payload(payloads[i], i + 1));
        EXPECT_EQ(frame.timestamp, StampOf(i + 1));
        at += payloads[i] + 16;
    }
    // Everything behind the last frame must be zero: two bytes for own_size, where the frames end
    // at 404, and 596 for fixed_large.
    EXPECT_EQ(
        std::vector<std::uint8_t>(record.begin() + static_cast<std::ptrdiff_t>(at), record.end()),
        std::vector<std::uint8_t>(record.size() - at, 0));
    const std::vector<std::wstring> lines = debug.Lines();
    if (c.overflowText) {
        ASSERT_EQ(lines.size(), 1u);
        // The text names the first frame left out, counted from 0, which equals the number of
        // frames kept: a size of 405 keeps two and reports frame 2.
        EXPECT_EQ(lines[0], L"Fix size (" + std::to_wstring(c.fixedSize) +
                                L") too small overflow at frame " + std::to_wstring(c.count));
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GopBuildTest,
                         ::testing::Values(BuildCase{"own_size", 0, 406, 406, 3, false},
                                           BuildCase{"fixed_exact", 406, 406, 406, 3, false},
                                           BuildCase{"fixed_one_short", 405, 405, 340, 2, true},
                                           BuildCase{"fixed_large", 1000, 1000, 406, 3, false},
                                           BuildCase{"first_too_large", 100, 100, 8, 0, true},
                                           BuildCase{"no_room", 5, 8, 8, 0, true}),
                         testing_support::CaseName());

TEST(GopWriteBufferTest, AppendStopsWhenFullAndInfoCoversTheBufferedFrames) {
    GopWriteBuffer buffer = BufferOf({10, 20}, 2);
    EXPECT_TRUE(buffer.IsFull());
    EXPECT_FALSE(buffer.Append(FrameRecord(5, 3), StampOf(3)));
    // The refused third frame must not move the indexes: 11 and 12 are held, and the next index,
    // 13, is one past the last.
    EXPECT_EQ(buffer.GetFirstIndex(), 11);
    EXPECT_EQ(buffer.GetNextIndex(), 13);
    std::uint32_t size = 0;
    FrameTimestamp stamp;
    EXPECT_TRUE(buffer.GetFrameInfo(12, size, stamp));
    EXPECT_EQ(size, 28u);
    EXPECT_EQ(stamp, StampOf(2));
    for (std::int32_t outside : {10, 13})
        EXPECT_FALSE(buffer.GetFrameInfo(outside, size, stamp)) << outside;
}

TEST(GopWriteBufferTest, WriteRecordWritesTheFixedSizeBlockOnce) {
    testing_support::TempDir dir;
    platform::File file;
    ASSERT_TRUE(file.Open(dir.File(L"loop.seq"), platform::FileAccess::ReadWrite,
                          platform::FileCreation::CreateAlways));
    const GopWriteBuffer buffer = BufferOf({100, 200, 50});
    // The frames need 406 bytes, but the whole block of 512 is written and returned, so the file
    // ends at 1024 + 512.
    EXPECT_EQ(buffer.WriteRecord(file, 1024, 512), 512);
    EXPECT_EQ(file.Size(), 1024u + 512);
    platform::File readOnly;
    ASSERT_TRUE(readOnly.Open(dir.File(L"loop.seq"), platform::FileAccess::Read,
                              platform::FileCreation::OpenExisting));
    EXPECT_EQ(buffer.WriteRecord(readOnly, 0, 512), -1);
}

TEST(GopReadCacheTest, LoadedFramesComeBackWithTheirTimestamps) {
    const std::vector<std::uint8_t> record = BufferOf({100, 200, 50}).BuildRecord(512);
    GopReadCache cache;
    cache.Allocate(5);
    // The caller's 31 numbers the loaded frames; the 11 they started from in the write buffer does
    // not carry over.
    cache.LoadRecord(31, record, 512);
    EXPECT_EQ(cache.GetFirstIndex(), 31);
    EXPECT_EQ(cache.GetNextIndex(), 34);
    CQuorinImage image;
    image.GetImageData()->userDataKind = 16;
    const std::size_t payloads[] = {100, 200, 50};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(cache.GetFrame(31 + i, image));
        const std::uint8_t* block = image.GetImageData()->userData;
        const std::vector<std::uint8_t> expected = FrameRecord(payloads[i], i + 1);
        // The image's block holds head and payload only; the last 8 bytes of the frame record, the
        // timestamp, come back in the image's own field.
        EXPECT_EQ(std::vector<std::uint8_t>(block, block + payloads[i] + 8),
                  std::vector<std::uint8_t>(expected.begin(), expected.end() - 8));
        EXPECT_EQ(image.GetImageData()->timestamp, StampOf(i + 1));
        EXPECT_EQ(image.GetImageData()->userDataKind, 16);
    }
    EXPECT_FALSE(cache.GetFrame(30, image));
    EXPECT_FALSE(cache.GetFrame(34, image));
    image.Release(true);
}

// A limit below the record, a record cut short and a count above the capacity: frames behind
// the stop are counted but hold nothing, and handing one out fails.
TEST(GopReadCacheTest, LoadStopsInsideTheBytesAndTheCapacity) {
    // Behind the 6-byte head the frame records end at 122, 338 and 404. A limit of 340 therefore
    // admits two frames, and a cut at 200 leaves only the first whole. A limit of 0 sets none.
    struct LoadCase {
        const char* name;
        std::size_t keptBytes;  // of the 406-byte record
        std::int32_t limit;
        std::int32_t capacity;
        int loaded;
    };
    const LoadCase cases[] = {
        {"limit_before_third", 406, 340, 5, 2},
        {"cut_in_second", 200, 0, 5, 1},
        {"cut_in_head", 3, 0, 5, 0},
        {"capacity_two", 406, 0, 2, 2},
    };
    const std::vector<std::uint8_t> record = BufferOf({100, 200, 50}).BuildRecord(0);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GopReadCache cache;
        cache.Allocate(c.capacity);
        const std::vector<std::uint8_t> kept(
            record.begin(), record.begin() + static_cast<std::ptrdiff_t>(c.keptBytes));
        cache.LoadRecord(1, kept, c.limit);
        // The next index follows the count in the head, 1 + 3 = 4, however few frames were loaded,
        // even with a capacity of 2. With 3 bytes the head cannot be read and the range stays
        // empty.
        EXPECT_EQ(cache.GetNextIndex(), c.keptBytes >= 6 ? 4 : 1);
        CQuorinImage image;
        for (int frame = 1; frame <= 3; ++frame)
            EXPECT_EQ(cache.GetFrame(frame, image), frame <= c.loaded) << frame;
        image.Release(true);
    }
}

TEST(GopReadCacheTest, CopyFromTakesTheWriteBuffer) {
    const GopWriteBuffer buffer = BufferOf({10, 20});
    GopReadCache cache;
    cache.Allocate(5);
    // The copy keeps the buffer's numbering from 11, unlike LoadRecord, which takes its first
    // index from the caller.
    cache.CopyFrom(buffer);
    EXPECT_EQ(cache.GetFirstIndex(), 11);
    EXPECT_EQ(cache.GetNextIndex(), 13);
    CQuorinImage image;
    ASSERT_TRUE(cache.GetFrame(12, image));
    EXPECT_EQ(Field(std::vector<std::uint8_t>(image.GetImageData()->userData,
                                              image.GetImageData()->userData + 8),
                    0, 4),
              28u);
    cache.Clear();
    EXPECT_FALSE(cache.GetFrame(12, image));
    image.Release(true);
}

TEST(GopRecordTest, LocateAndSplitFollowTheFrames) {
    const std::vector<std::uint8_t> record = BufferOf({100, 200, 50}).BuildRecord(0);
    std::uint32_t size = 0;
    FrameTimestamp stamp;
    for (std::int32_t n : {0, 4, -1})
        EXPECT_FALSE(LocateFrameInGopRecord(n, record, size, stamp)) << n;
    ASSERT_TRUE(LocateFrameInGopRecord(3, record, size, stamp));
    EXPECT_EQ(size, 58u);
    EXPECT_EQ(stamp, StampOf(3));
    // 300 bytes end inside the second frame, which reaches to 338, so frame 3 cannot be found and
    // the split below yields one frame despite the count of 3 in the head.
    const std::vector<std::uint8_t> cut(record.begin(), record.begin() + 300);
    EXPECT_FALSE(LocateFrameInGopRecord(3, cut, size, stamp));

    // The 7 put in beforehand must survive: the split appends to the vectors and does not clear
    // them.
    std::vector<std::uint32_t> sizes = {7};
    std::vector<std::int32_t> seconds;
    std::vector<std::uint16_t> ms, us;
    EXPECT_EQ(SplitGopRecord(record, sizes, seconds, ms, us), 3);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{7, 108, 208, 58}));
    EXPECT_EQ(seconds.back(), StampOf(3).seconds);
    EXPECT_EQ(SplitGopRecord(cut, sizes, seconds, ms, us), 1);
}

struct KeyFrameCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool key;
    // False where no start code is found; the field must then keep the test's 0xEE, and nalType is
    // not compared.
    bool written;  // the NAL fields were written
    std::uint8_t nalType;
};

class H264KeyFrameTest : public ::testing::TestWithParam<KeyFrameCase> {};

TEST_P(H264KeyFrameTest, StartCodeAndNalTypeDecide) {
    const KeyFrameCase& c = GetParam();
    H264NalStart nal;
    nal.nalType = 0xEE;
    EXPECT_EQ(IsH264KeyFrame(c.bytes.data(), c.bytes.size(), nal), c.key);
    EXPECT_EQ(nal.nalType, c.written ? c.nalType : 0xEE);
}

// The type is the low five bits of the byte behind the start code: 0x65 gives 5, 0x7C gives 28,
// 0x7D gives 29. For 28 and 29 the next byte decides: 0x85 has the start bit and inner type 5, a
// key frame, while 0x05 lacks the bit. With nothing behind the start code the type is written as
// 0.
INSTANTIATE_TEST_SUITE_P(
    AccessUnits, H264KeyFrameTest,
    ::testing::Values(
        KeyFrameCase{"idr_four_byte_code", {0, 0, 0, 1, 0x65, 0x88, 1, 2, 3, 4}, true, true, 5},
        KeyFrameCase{"fu_a_start", {0, 0, 1, 0x7C, 0x85, 1, 2, 3, 4}, true, true, 28},
        KeyFrameCase{"fu_a_no_start", {0, 0, 1, 0x7C, 0x05, 1, 2, 3, 4}, false, true, 28},
        KeyFrameCase{"fu_b_start", {0, 0, 1, 0x7D, 0x85}, true, true, 29},
        KeyFrameCase{"p_slice", {0, 0, 1, 0x41, 0x9A}, false, true, 1},
        KeyFrameCase{"no_start_code", {0, 1, 0x65, 0, 0}, false, false, 0},
        KeyFrameCase{"idr_cut_short", {0, 0, 1, 0x65}, true, true, 5},
        KeyFrameCase{"start_code_only", {0, 0, 0, 1}, false, true, 0},
        KeyFrameCase{"empty", {}, false, false, 0}),
    testing_support::CaseName());

TEST(H264KeyFrameTest, FieldsBehindTheStartCode) {
    const std::uint8_t bytes[] = {0, 0, 1, 0x7C, 0x85, 1, 2, 3, 4, 9};
    H264NalStart nal;
    ASSERT_TRUE(IsH264KeyFrame(bytes, sizeof bytes, nal));
    EXPECT_EQ(nal.innerType, 5);
    EXPECT_EQ(nal.startBit, 0x80);
    // The four bytes behind the fragment header, 1 2 3 4, are read low byte first; the 9 after
    // them is left out.
    EXPECT_EQ(nal.nextFour, 0x04030201u);
}

}  // namespace
