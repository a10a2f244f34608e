// Display texts of metadata values: the base formats, the built-in types 33 to 44, custom
// types through their format strings, and the checker that guards those format strings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/testing/TestSupport.h"
#include "seqlib/Image.h"
#include "seqlib/MetadataManager.h"
#include "seqlib/detail/MetadataFormatString.h"
#include "seqlib/tests/metadata_test_support.h"

namespace {

using metadata_test::Bytes;
using metadata_test::MakeItem;
using seqlib::detail::CheckValueFormat;
using seqlib::detail::FormatArgument;

// Formats a fresh copy, so the caller's item keeps its own state. Null text becomes nullopt, which
// lets a table state "no text" apart from an empty text.
std::optional<std::wstring> TextOf(const YMetadataManager& catalogue, const YMetadata& source) {
    YMetadata item;
    item.CopyFrom(source);
    catalogue.FormatMetadata(item);
    if (item.Text() == nullptr) return std::nullopt;
    // The characters are copied out because the item that holds them is destroyed on return.
    return std::wstring(item.Text());
}

// One row: the raw value bytes for a type number and the text expected from them. The name appears
// only in the failure message.
struct TextCase {
    const char* name;
    std::int32_t type;
    std::vector<std::uint8_t> value;
    std::optional<std::wstring> text;  // nullopt: the item gets no text
};

// Each name fills a fixed field of 130 UTF-16 units: 6 letters and 124 zeros, or 260 bytes. Two
// names and the 4-byte state make 524 bytes, the length listed for type 42 in the short-value
// test.
std::vector<std::uint8_t> InputLineState(std::int32_t state) {
    Bytes b;
    b.Utf16(L"Line A", 130 - 6).Utf16(L"Line B", 130 - 6).I32(state);
    return b;
}

// A kind of 1 gives the single-level text, which uses the first entry of each trio; 0 gives the
// three-channel text. firstMinimum is a parameter so that a row can put a NaN where a level has to
// become an integer.
std::vector<std::uint8_t> ImageStatistics(std::int16_t kind, double firstMinimum) {
    Bytes b;
    b.I16(kind);
    // Three minimums, three maximums and three averages, in that order. 1.9 and 100.9 are expected
    // as 1 and 100, which pins truncation instead of rounding.
    const double levels[9] = {firstMinimum, 2, 3, 200, 201, 202, 100.9, 101, 102};
    for (double level : levels)
        b.F64(level);
    b.F64(3.5).F64(1.25).F64(0.125);
    b.I32(0).I32(0).I32(640).I32(480);
    // The fields so far take 2 + 72 + 24 + 16 = 114 bytes, and zeros extend the value to 130. The
    // short-value test shows that 114 are enough for a text.
    b.Zeros(130 - 114);
    return b;
}

// The count field and the number of values really written are separate parameters, so a row can
// announce more values than it holds. The header up to and including the count is 26 bytes.
std::vector<std::uint8_t> Lidar(std::uint16_t count, std::size_t values) {
    Bytes b;
    b.I16(1).I16(2).I16(3).I16(3).I32(4).U16(5).U16(6).F32(0.5f).I32(7).U16(count);
    for (std::size_t i = 0; i < values; ++i)
        b.U16(static_cast<std::uint16_t>(10 * (i + 1)));
    return b;
}

// Writes 21 words of 4 bytes, 84 in all: either 1 to 21 or all zero. The two forms differ in
// print, since a zero word is expected as a bare 0x0 and the others with eight padded digits.
std::vector<std::uint8_t> GrtWords(bool counting) {
    Bytes b;
    for (std::uint32_t i = 1; i <= 21; ++i)
        b.U32(counting ? i : 0);
    return b;
}

std::wstring Repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const TextCase kTextCases[] = {
    // Base types 0 to 10 with their default formats.
    {"boolean_true", 0, Bytes().U8(7), L"true"},
    {"boolean_false", 0, Bytes().U8(0), L"false"},
    {"boolean_empty", 0, {}, std::nullopt},
    {"byte", 1, Bytes().U8(200), L"200"},
    {"short", 2, Bytes().I16(-5), L"-5"},
    {"unsigned_short", 3, Bytes().U16(65535), L"65535"},
    {"integer", 4, Bytes().I32(-123456), L"-123456"},
    {"integer_too_short", 4, Bytes().U16(1).U8(0), std::nullopt},
    {"unsigned_integer", 5, Bytes().U32(4294967295u), L"4294967295"},
    {"double", 6, Bytes().F64(1.5), L"1.500000"},
    {"string", 7, Bytes().Utf16(L"h\u00E9llo"), L"h\u00E9llo"},
    {"string_without_nul", 7, Bytes().Utf16(L"abc", 0), L"abc"},
    {"binary", 8, Bytes().U32(1), std::nullopt},
    {"integer64", 9, Bytes().I64(-9000000000), L"-9000000000"},
    {"unsigned64", 10, Bytes().U64(18446744073709551615ull), L"18446744073709551615"},
    // Built-in types with their own layouts (TZ=UTC).
    {"time64", 33, Bytes().I64(0).U16(5).U16(7), L"Thu Jan  1 00:00:00.005007"},
    {"time64_unconvertible", 33, Bytes().I64(std::numeric_limits<std::int64_t>::max()).U32(0),
     std::nullopt},
    {"ltc", 34, Bytes().U32(0x12345607).U32(0), L"12:34:56-07"},
    {"ltc_mask", 34, Bytes().U32(0xFFFFFFFF).U32(0), L"3F:7F:7F-3F"},
    {"gps", 35, Bytes().F64(-45.5).F64(10.25), L"45\u00B030'0.000\"S 10\u00B015'0.000\"E"},
    {"gps_zero_is_south_west", 35, Bytes().F64(0).F64(0), L"0\u00B00'0.000\"S 0\u00B00'0.000\"W"},
    {"gps_not_a_number", 35, Bytes().F64(kNaN).F64(1), std::nullopt},
    {"gps_out_of_range", 35, Bytes().F64(1e300).F64(1), std::nullopt},
    {"extended_gps_version", 36, Bytes().I16(5).Zeros(64), L"Unknown GPS data version"},
    {"lidar_count_zero", 37, Lidar(0, 0), L"1,2,3|DATA_PKT_REMISSION1_MEAS,4,5,1|6,0.500000,7,0|"},
    {"lidar_values", 37, Lidar(2, 2),
     L"1,2,3|DATA_PKT_REMISSION1_MEAS,4,5,1|6,0.500000,7,2|10,20,"},
    {"lidar_count_beyond_value", 37, Lidar(3, 2), std::nullopt},
    {"grt_zero_words", 39, GrtWords(false), Repeat(L"0x0,", 20) + L"0x0..."},
    {"grt_words", 39, GrtWords(true),
     L"0x00000001,0x00000002,0x00000003,0x00000004,0x00000005,0x00000006,0x00000007,"
     L"0x00000008,0x00000009,0x0000000A,0x0000000B,0x0000000C,0x0000000D,0x0000000E,"
     L"0x0000000F,0x00000010,0x00000011,0x00000012,0x00000013,0x00000014,0x00000015..."},
    {"dmi", 40, Bytes().F64(12.3456), L"12.346"},
    {"dmi_huge_is_single_precision", 40, Bytes().F64(1e300), L"inf"},
    {"extended_dmi", 41, Bytes().F64(1.5).F64(2.25), L"1.500,2.250"},
    {"input_line_state_on", 42, InputLineState(1), L"Line A : Line B : 1"},
    {"input_line_state_other", 42, InputLineState(2), L"Line A : Line B : 0"},
    {"camera_info", 43, Bytes().F64(2.8).I16(50).F64(10).F64(1.5).F64(2.2),
     L"f2.8, 50mm, Exposure: 10.00, Gain: 1.50 Gamma: 2.20"},
    {"statistics_mono", 44, ImageStatistics(1, 1.9),
     L"Min Level: 1\n Max Level: 200\n Average Level: 100\n Standard Deviation: 3.500000\n ROI: "
     L"0,0,640,480\n"},
    {"statistics_colour", 44, ImageStatistics(0, 1.9),
     L"Min Level(R,G,B): [   1,   2,   3]\n Max Level(R,G,B): [ 200, 201, 202]\n Average "
     L"Level(R,G,B): [ 100, 101, 102]\n Standard Deviation(R,G,B): [3.500,1.250,0.125]\n ROI: "
     L"0,0,640,480\n"},
    {"statistics_unconvertible_level", 44, ImageStatistics(1, kNaN), std::nullopt},
    {"kinect_has_no_text", 38, Bytes().U32(1), std::nullopt},
    {"unregistered_custom", -99, Bytes().U32(1), std::nullopt},
};

class MetadataTextTest : public ::testing::Test {
  protected:
    testing_support::TempRegistry registry_;
};

TEST_F(MetadataTextTest, BaseAndBuiltInTypesGiveTheirTexts) {
    YMetadataManager catalogue;
    for (const TextCase& c : kTextCases) {
        EXPECT_EQ(TextOf(catalogue, *MakeItem(c.type, c.value)), c.text) << c.name;
    }
}

TEST_F(MetadataTextTest, ExtendedGpsUsesTheItemsOwnText) {
    YMetadataManager catalogue;
    // The value is five doubles and a 32-bit integer, 44 bytes.
    const auto item = MakeItem(36, Bytes().F64(-45.5).F64(0).F64(0).F64(0).F64(0).I32(0));
    const std::optional<std::wstring> text = TextOf(catalogue, *item);
    ASSERT_TRUE(text);
    // rfind with position 0 can match only at the start, so this is a prefix check: the latitude
    // is pinned and the rest of the text is left open.
    EXPECT_EQ(text->rfind(L"45\u00B030'0.000\"S", 0), 0u) << *text;
}

// Each built-in layout one byte short of what it reads gives no text.
TEST_F(MetadataTextTest, ValuesShorterThanTheirLayoutGiveNoText) {
    // The lengths are sums of field sizes, for example 8 + 2 + 2 = 12 for type 33 and 8 + 2 + 3 *
    // 8 = 34 for type 43. For type 37 it is the header alone. A change to a layout must be carried
    // over here.
    const struct {
        std::int32_t type;
        std::size_t length;
    } kLayouts[] = {{33, 12}, {34, 4},  {35, 16},  {37, 26}, {39, 84},
                    {40, 8},  {41, 16}, {42, 524}, {43, 34}, {44, 114}};
    YMetadataManager catalogue;
    for (const auto& layout : kLayouts) {
        // The zero-filled value of full length must give a text first; otherwise a missing text
        // one byte lower would not prove that length is the cause. Zeros also give type 37 a count
        // of 0, so its header needs no values after it.
        const std::vector<std::uint8_t> full(layout.length, 0);
        EXPECT_TRUE(TextOf(catalogue, *MakeItem(layout.type, full))) << layout.type;
        const std::vector<std::uint8_t> shorter(layout.length - 1, 0);
        EXPECT_FALSE(TextOf(catalogue, *MakeItem(layout.type, shorter))) << layout.type;
    }
}

TEST_F(MetadataTextTest, LongTextsAreCutToTheirBuffers) {
    YMetadataManager catalogue;
    // 65535 is the largest count the 16-bit field can hold. At two or more characters per value,
    // the list far exceeds its buffer.
    const std::optional<std::wstring> lidar = TextOf(catalogue, *MakeItem(37, Lidar(65535, 65535)));
    ASSERT_TRUE(lidar);
    const std::wstring head = L"1,2,3|DATA_PKT_REMISSION1_MEAS,4,5,1|6,0.500000,7,65535|";
    EXPECT_EQ(lidar->substr(0, head.size()), head);
    // One of the 4000 characters is the terminator, which leaves 3999. The head is not charged
    // against them.
    EXPECT_EQ(lidar->size(), head.size() + 3999);  // the list's own buffer of 4000
    const std::optional<std::wstring> text =
        TextOf(catalogue, *MakeItem(7, Bytes().Utf16(std::wstring(1000, L'x'))));
    ASSERT_TRUE(text);
    // 255 characters are what a buffer of 256 holds beside its terminator.
    EXPECT_EQ(*text, std::wstring(255, L'x'));
}

// Formatting replaces a text only when it produces one. A binary value has no default format, so
// the earlier text stays, and code that reuses an item can't read a non-null text as proof that
// formatting succeeded.
TEST_F(MetadataTextTest, FormattingReplacesAnEarlierText) {
    YMetadataManager catalogue;
    auto item = MakeItem(4, Bytes().I32(1));
    item->SetText(L"old");
    catalogue.FormatMetadata(*item);
    EXPECT_STREQ(item->Text(), L"1");
    auto binary = MakeItem(8, Bytes().I32(1));
    binary->SetText(L"kept");
    catalogue.FormatMetadata(*binary);
    EXPECT_STREQ(binary->Text(), L"kept");
}

// baseFormat decides how the value bytes are read and which conversions the format may contain.
struct CustomCase {
    const char* name;
    std::int32_t baseFormat;
    const wchar_t* format;
    std::vector<std::uint8_t> value;
    std::optional<std::wstring> text;
};

// Width counts the sign, so -42 through %+05d gives -0042. A boolean format is split at its
// semicolon, with the word for true first; without one there is no text. %lX on -1 gives eight
// digits, not sixteen, because the value stays 32 bits wide even where long has 64. A format that
// is refused gives no text, not an error.
const CustomCase kCustomCases[] = {
    {"integer_own_format", kMetadataInteger, L"Value=%+05d units", Bytes().I32(-42),
     L"Value=-0042 units"},
    {"empty_format", kMetadataInteger, L"", Bytes().I32(-42), std::nullopt},
    {"boolean_own_words", kMetadataBoolean, L"on;off", Bytes().U8(0), L"off"},
    {"boolean_without_semicolon", kMetadataBoolean, L"onoff", Bytes().U8(1), std::nullopt},
    {"msvc_int64", kMetadataInteger64, L"%I64d!", Bytes().I64(-5000000000), L"-5000000000!"},
    {"msvc_uint64_hex", kMetadataUnsignedInteger64, L"0x%I64X", Bytes().U64(0xABCDEF0123ull),
     L"0xABCDEF0123"},
    {"windows_long_unsigned", kMetadataUnsignedInteger, L"%lu ms", Bytes().U32(4000000000u),
     L"4000000000 ms"},
    {"windows_long_hex", kMetadataInteger, L"%lX", Bytes().I32(-1), L"FFFFFFFF"},
    {"percent_literals", kMetadataUnsignedShort, L"%%%u%%", Bytes().U16(42), L"%42%"},
    {"string_precision", kMetadataString, L"[%.3s]", Bytes().Utf16(L"abcdef"), L"[abc]"},
    {"double_exponent", kMetadataDouble, L"%.2e", Bytes().F64(12345.0), L"1.23e+04"},
    {"refused_n", kMetadataInteger, L"%d%n", Bytes().I32(1), std::nullopt},
    {"refused_string_for_integer", kMetadataInteger, L"%s", Bytes().I32(1), std::nullopt},
    {"refused_binary", kMetadataBinary, L"%d", Bytes().I32(1), std::nullopt},
};

TEST_F(MetadataTextTest, CustomTypesPrintThroughTheirCheckedFormat) {
    for (const CustomCase& c : kCustomCases) {
        YMetadataManager catalogue;
        // Each row registers the same type number in a new catalogue, and MakeItem below must use
        // that number too. A failed registration ends the test at once, as the comparison would
        // mean nothing.
        ASSERT_TRUE(catalogue.RegisterType({0, -5, L"Custom", L"", c.baseFormat, 0, c.format}));
        EXPECT_EQ(TextOf(catalogue, *MakeItem(-5, c.value)), c.text) << c.name;
    }
}

// accepted holds the format as rewritten for the platform's printf family, or nullopt when it is
// refused.
struct FormatStringCase {
    const wchar_t* format;
    FormatArgument argument;
    std::optional<std::wstring> accepted;
};

// Rewriting touches only the length modifier; flags, width and precision survive, as in %#08lx
// becoming %#08x. %s becomes %ls because standard wide printf reads a plain %s as narrow
// characters. Refusals keep the single argument matched to what printf reads: a star would consume
// an extra int, %n would write through a pointer, and %lld would read 64 bits where 32 were
// passed.
const FormatStringCase kFormatStringCases[] = {
    {L"%d", FormatArgument::Int, L"%d"},
    {L"x=%-8.3hx;", FormatArgument::Int, L"x=%-8.3hx;"},
    {L"%I64d", FormatArgument::Int64, L"%lld"},
    {L"%I64u", FormatArgument::Unsigned64, L"%llu"},
    {L"%ld", FormatArgument::Int64, L"%lld"},
    // "l" on a 32-bit value, as written where long has 32 bits.
    {L"%ld", FormatArgument::Int, L"%d"},
    {L"%lu", FormatArgument::Unsigned, L"%u"},
    {L"%#08lx", FormatArgument::Unsigned, L"%#08x"},
    {L"%lf", FormatArgument::Int, std::nullopt},
    {L"%hld", FormatArgument::Int, std::nullopt},
    {L"%lf", FormatArgument::Double, L"%f"},
    {L"%s", FormatArgument::WideString, L"%ls"},
    {L"%-10ls", FormatArgument::WideString, L"%-10ls"},
    {L"100%%", FormatArgument::Int, std::nullopt},  // no conversion
    {L"%d%d", FormatArgument::Int, std::nullopt},
    {L"%n", FormatArgument::Int, std::nullopt},
    {L"%*d", FormatArgument::Int, std::nullopt},
    {L"%.*d", FormatArgument::Int, std::nullopt},
    {L"%1000d", FormatArgument::Int, std::nullopt},
    {L"%lld", FormatArgument::Int, std::nullopt},
    {L"%I64d", FormatArgument::Int, std::nullopt},
    {L"%d", FormatArgument::Int64, std::nullopt},
    {L"%Lf", FormatArgument::Double, std::nullopt},
    {L"%d", FormatArgument::Double, std::nullopt},
    {L"%c", FormatArgument::Int, std::nullopt},
    {L"%p", FormatArgument::Unsigned64, std::nullopt},
    {L"%hs", FormatArgument::WideString, std::nullopt},
    {L"%05s", FormatArgument::WideString, std::nullopt},
    {L"%", FormatArgument::Int, std::nullopt},
    {L"%5", FormatArgument::Int, std::nullopt},
};

TEST(MetadataFormatStringTest, AcceptsOnlyOneFittingConversion) {
    for (const FormatStringCase& c : kFormatStringCases) {
        // Compares the rewritten text and not just the verdict, so an accepted format with a wrong
        // length modifier fails too.
        EXPECT_EQ(CheckValueFormat(c.format, c.argument), c.accepted) << c.format;
    }
}

TEST(MetadataFormatStringTest, FormatEndsAtItsFirstNul) {
    // The explicit length of 5 keeps the embedded NUL and the %n behind it in the string; built
    // from the literal alone, it would stop at %d. The tail is dropped, so it neither causes a
    // refusal nor reaches the result.
    EXPECT_EQ(CheckValueFormat(std::wstring(L"%d\0%n", 5), FormatArgument::Int), L"%d");
}

}  // namespace
