/*
 * Reads and writes fixed-size fields, byte views and UTF-16 text at the edges of a buffer, through
 * ByteReader and ByteWriter. Reader tests run tables of cases that compare the value, the success
 * flag and the position after the steps. The rule behind them is that a failed access moves the
 * position to the end and the object stays failed, so callers can do many steps and ask Ok once.
 * Sub-readers and sub-writers get their own bounds, while the parent moves past their bytes. The
 * writer is also checked by reading its output back in the same order.
 */
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/ByteWriter.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The largest count there is. Added to a position of 1 it wraps round to 0, so a bounds check made
// by adding would let it through.
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

struct ReadCase {
    const char* name;
    Bytes input;
    // Results of any width are returned as 64 bits, so one table can hold them. Signed reads are
    // compared inside the step or cast.
    std::function<std::uint64_t(ByteReader&)> read;  // the last value the steps read
    std::uint64_t value;
    bool ok;
    std::uint64_t position;  // after the steps
};

// A failed read gives 0 and uses up the input: u32_one_byte_short ends at position 3, not at 0
// where the read began.
const ReadCase kReadCases[] = {
    {"u8", {0xAB}, [](ByteReader& r) { return r.U8(); }, 0xAB, true, 1},
    {"u16_little_endian", {0x01, 0x02}, [](ByteReader& r) { return r.U16(); }, 0x0201, true, 2},
    {"u16_big_endian", {0x01, 0x02}, [](ByteReader& r) { return r.U16BE(); }, 0x0102, true, 2},
    {"i16_negative",
     {0xFE, 0xFF},
     [](ByteReader& r) { return std::uint64_t(r.I16() == -2); },
     1,
     true,
     2},
    {"u32_to_the_exact_end",
     {1, 2, 3, 4},
     [](ByteReader& r) { return r.U32(); },
     0x04030201,
     true,
     4},
    {"u32_one_byte_short", {1, 2, 3}, [](ByteReader& r) { return r.U32(); }, 0, false, 3},
    {"u64",
     {1, 2, 3, 4, 5, 6, 7, 8},
     [](ByteReader& r) { return r.U64(); },
     0x0807060504030201,
     true,
     8},
    {"i64_one_byte_short",
     {1, 2, 3, 4, 5, 6, 7},
     [](ByteReader& r) { return std::uint64_t(r.I64()); },
     0,
     false,
     7},
    {"i32_after_failure_reads_zero_though_bytes_remain",
     {1, 2, 3, 4, 5},
     [](ByteReader& r) {
         // Two of five bytes are skipped, so U32 lacks one byte and fails. The position goes to 5
         // and the I32 that follows gives 0.
         r.Skip(2);
         r.U32();  // fails: three bytes left
         return std::uint64_t(r.I32());
     },
     0,
     false,
     5},
    {"skip_to_the_exact_end_then_read",
     {1, 2},
     [](ByteReader& r) {
         // Skipping exactly to the end is allowed; it is the read after it that fails.
         r.Skip(2);
         return std::uint64_t(r.U8());
     },
     0,
     false,
     2},
    {"skip_huge_after_a_read",
     {1, 2, 3},
     [](ByteReader& r) {
         // The read first moves the position off 0, which makes an unchecked sum wrap. The skip
         // has to fail and leave nothing remaining.
         r.U8();
         r.Skip(kHuge);
         return r.Remaining();
     },
     0,
     false,
     3},
    {"bytes_view_inside",
     {1, 2, 3},
     [](ByteReader& r) { return std::uint64_t(r.Bytes(2)[1]); },
     2,
     true,
     2},
    {"bytes_view_past_end_is_empty",
     {1, 2, 3},
     [](ByteReader& r) { return std::uint64_t(r.Bytes(4).size()); },
     0,
     false,
     3},
};

TEST(ByteReaderTest, ReadsAtTheBoundaries) {
    for (const ReadCase& c : kReadCases) {
        ByteReader reader(c.input);
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        EXPECT_EQ(reader.Ok(), c.ok) << c.name;
        EXPECT_EQ(reader.Position(), c.position) << c.name;
        // Position and remaining bytes add up to the input size after a failure too.
        EXPECT_EQ(reader.Remaining(), c.input.size() - c.position) << c.name;
    }
}

TEST(ByteReaderTest, FloatsAreLittleEndianIeee) {
    // In order of significance the bytes are 0x3FC00000 and 0xC004000000000000. Both values are
    // exact in binary, so plain equality is right.
    const Bytes bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.F32(), 1.5f);
    EXPECT_EQ(reader.F64(), -2.5);
    EXPECT_TRUE(reader.Ok());
}

TEST(ByteReaderTest, SubReaderIsBoundedAndMovesItsParentPastIt) {
    const Bytes bytes{1, 2, 3, 4, 5, 6};
    ByteReader reader(bytes);
    reader.U8();
    // The sub-reader takes the bytes 2 and 3, and its parent goes from position 1 to 1 + 2 = 3 at
    // once, whatever is read from the sub-reader later.
    ByteReader sub = reader.Sub(2);
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_EQ(sub.Size(), 2u);
    EXPECT_EQ(sub.U32(), 0u);  // the parent's bytes 4 to 6 are not the sub-reader's
    EXPECT_FALSE(sub.Ok());
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.U8(), 4);
}

TEST(ByteReaderTest, SubReaderPastTheEndFailsBothAndSubOfAFailedReaderFails) {
    const Bytes bytes{1, 2, 3, 4};
    // One byte too many and the largest count have to fail alike.
    for (const std::uint64_t n : {std::uint64_t{5}, kHuge}) {
        ByteReader reader(bytes);
        ByteReader sub = reader.Sub(n);
        EXPECT_FALSE(reader.Ok()) << n;
        EXPECT_FALSE(sub.Ok()) << n;
        EXPECT_EQ(sub.Size(), 0u) << n;
        // Even an empty sub-reader of a failed reader starts out failed, so an earlier error is
        // not lost.
        EXPECT_FALSE(reader.Sub(0).Ok()) << n;
    }
}

// The limit counts 16-bit units, while the position counts bytes.
struct TextCase {
    const char* name;
    Bytes input;
    std::uint64_t maxUnits;
    std::u16string text;
    bool ok;
    std::uint64_t position;
};

// A NUL is consumed but left out of the text: two letters and the NUL move the position by 6.
// Reaching the limit without a NUL is success; running out of input is a failure that still
// returns the units read so far. A lone surrogate such as 0xD83D is passed through unchanged.
const TextCase kTextCases[] = {
    {"stops_after_the_nul", {'a', 0, 'b', 0, 0, 0, 'c', 0}, 10, u"ab", true, 6},
    {"empty_text", {0, 0, 'c', 0}, 10, u"", true, 2},
    {"max_units_without_nul", {'a', 0, 'b', 0, 'c', 0}, 2, u"ab", true, 4},
    {"no_nul_before_the_end", {'a', 0, 'b', 0}, kHuge, u"ab", false, 4},
    {"odd_byte_at_the_end", {'a', 0, 'b'}, 10, u"a", false, 3},
    {"units_above_ascii", {0xAC, 0x20, 0x3D, 0xD8, 0, 0}, 10, u"\u20AC\xD83D", true, 6},
    {"nothing_to_read", {}, 4, u"", false, 0},
};

TEST(ByteReaderTest, Utf16zReadsUpToTheNulOrTheLimit) {
    for (const TextCase& c : kTextCases) {
        ByteReader reader(c.input);
        EXPECT_EQ(reader.Utf16z(c.maxUnits), c.text) << c.name;
        EXPECT_EQ(reader.Ok(), c.ok) << c.name;
        EXPECT_EQ(reader.Position(), c.position) << c.name;
    }
}

TEST(ByteWriterTest, EveryFieldRoundTripsThroughTheReader) {
    // Exactly the size of the fields: 43 bytes of numbers, 6 for two letters and their NUL, and 6
    // raw bytes.
    std::array<std::uint8_t, 55> buffer{};
    ByteWriter writer(buffer);
    writer.U8(0xAB);
    writer.U16(0xBEEF);
    writer.I16(-3);
    writer.U32(0xA1B2C3D4);
    writer.I32(-70000);
    writer.U64(0x0102030405060708);
    writer.I64(-5);
    writer.F32(0.25f);
    writer.F64(1e300);
    writer.U16BE(0x1234);
    writer.Utf16z(u"h\u00E9");
    const std::uint8_t raw[] = {9, 8, 7, 6, 5, 4};
    writer.Bytes(raw);
    ASSERT_TRUE(writer.Ok());
    EXPECT_EQ(writer.Remaining(), 0u);
    // The fields before the big-endian one take 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 = 41 bytes.
    EXPECT_EQ(buffer[41], 0x12);  // big-endian: high byte first

    // The buffer holds no tags or lengths, so the reads must follow the order of the writes.
    ByteReader reader(buffer);
    EXPECT_EQ(reader.U8(), 0xAB);
    EXPECT_EQ(reader.U16(), 0xBEEF);
    EXPECT_EQ(reader.I16(), -3);
    EXPECT_EQ(reader.U32(), 0xA1B2C3D4u);
    EXPECT_EQ(reader.I32(), -70000);
    EXPECT_EQ(reader.U64(), 0x0102030405060708u);
    EXPECT_EQ(reader.I64(), -5);
    EXPECT_EQ(reader.F32(), 0.25f);
    EXPECT_EQ(reader.F64(), 1e300);
    EXPECT_EQ(reader.U16BE(), 0x1234);
    EXPECT_EQ(reader.Utf16z(8), u"h\u00E9");
    const std::span<const std::uint8_t> back = reader.Bytes(6);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), std::begin(raw)));
    EXPECT_TRUE(reader.Ok());
}

TEST(ByteWriterTest, AWriteThatDoesNotFitWritesNothingAndFailsForGood) {
    std::array<std::uint8_t, 6> buffer{};
    ByteWriter writer(buffer);
    writer.U16(0x0101);
    writer.U64(kHuge);  // 8 bytes into the 4 that are left
    EXPECT_FALSE(writer.Ok());
    // Refused because the writer has already failed, even though a single byte would have fitted
    // before that.
    writer.U8(0xFF);
    writer.Skip(kHuge);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 6>{1, 1, 0, 0, 0, 0}));
    // The failed write moved the position to the end, and the huge skip did not wrap it.
    EXPECT_EQ(writer.Position(), 6u);
}

TEST(ByteWriterTest, SubWriterFillsAFieldLaterAndStaysInsideIt) {
    std::array<std::uint8_t, 8> buffer{};
    ByteWriter writer(buffer);
    // Sets the first four bytes aside and moves the writer past them, so the U32 below lands in
    // bytes 4 to 7 and the field can be filled afterwards.
    ByteWriter head = writer.Sub(4);
    writer.U32(0x0A0B0C0D);
    head.U16(7);
    head.U32(1);  // two bytes left in the field: refused
    EXPECT_FALSE(head.Ok());
    EXPECT_TRUE(writer.Ok());
    // The refused U32 left bytes 2 and 3 at zero and did not spill into the writer's own value.
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{7, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    // The buffer is full, so asking for another part fails both the new writer and its parent.
    EXPECT_FALSE(writer.Sub(5).Ok());
    EXPECT_FALSE(writer.Ok());
}

}  // namespace
}  // namespace platform
