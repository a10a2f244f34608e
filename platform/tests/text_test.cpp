/*
 * Checks conversions between UTF-8, UTF-16 and wide strings, UTF-16 text in fixed-size byte
 * fields, and formatting cut to a capacity. Broken input is expected to come out as U+FFFD rather
 * than as an error. Expected wide strings hold one element per code point, which needs a 32-bit
 * wchar_t. The tests share only constant data, so their order does not matter.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace platform {
namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

// Invalid sequences follow the maximal-subpart rule: one U+FFFD per broken piece.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", L"abc"},
    {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u00E9\u20AC\U0001F600"},
    {"lone_continuation", "a\x80z", L"a\uFFFDz"},
    {"truncated_sequence", "\xE2\x82", L"\uFFFD"},
    {"truncated_then_ascii", "\xE2\x82z", L"\uFFFDz"},
    {"overlong_slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
    {"overlong_three_byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
    {"encoded_surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    {"above_max", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid_lead", "\xFF", L"\uFFFD"},
    {"embedded_nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
};

TEST(TextTest, Utf8ToWideDecodesAndReplacesInvalidInput) {
    for (const Utf8Case& c : kUtf8Cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    }
}

TEST(TextTest, ValidTextRoundTripsThroughEveryForm) {
    // The explicit length 10 keeps the text behind the NUL; U+10FFFF is the highest code point.
    const std::wstring samples[] = {L"", L"plain", L"\u00E9t\u00E9 \u20AC",
                                    L"\U0001F600x\U0010FFFF", std::wstring(L"nul\0inside", 10)};
    for (const std::wstring& text : samples) {
        EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
        EXPECT_EQ(Utf16ToWide(WideToUtf16(text)), text);
    }
}

TEST(TextTest, Utf16SurrogatePairsAndLoneSurrogates) {
    EXPECT_EQ(WideToUtf16(L"\U0001F600"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToWide(std::u16string{0xD83D, 0xDE00}), L"\U0001F600");
    // Only the unpaired unit is replaced and decoding resumes at the next one, so the second
    // 0xD83D of the last case still forms a pair.
    const std::pair<std::u16string, std::wstring> broken[] = {
        {{0xD83D}, L"\uFFFD"},
        {{0xDE00, u'a'}, L"\uFFFDa"},
        {{0xD83D, u'a'}, L"\uFFFDa"},
        {{0xD83D, 0xD83D, 0xDE00}, L"\uFFFD\U0001F600"},
    };
    for (const auto& [units, wide] : broken)
        EXPECT_EQ(Utf16ToWide(units), wide);
}

TEST(TextTest, WideValuesOutsideUnicodeBecomeReplacement) {
    // A surrogate value and the first value past U+10FFFF: neither is a character.
    const std::wstring wide{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'x'};
    EXPECT_EQ(WideToUtf8(wide), "\xEF\xBF\xBD\xEF\xBF\xBDx");
    EXPECT_EQ(WideToUtf16(wide), (std::u16string{0xFFFD, 0xFFFD, u'x'}));
}

TEST(TextTest, Utf16FieldIsLittleEndianCutAndZeroFilled) {
    std::array<std::uint8_t, 10> field;
    // The non-zero fill shows that the unused tail is really cleared: three characters take 6
    // bytes, the last 4 must become 0.
    field.fill(0xAA);
    WriteUtf16Field(field, L"\u20ACbc");
    EXPECT_EQ(field, (std::array<std::uint8_t, 10>{0xAC, 0x20, 'b', 0, 'c', 0, 0, 0, 0, 0}));
    EXPECT_EQ(ReadUtf16Field(field), L"\u20ACbc");

    WriteUtf16Field(field, L"abcdefgh");  // room for four characters and the NUL
    EXPECT_EQ(ReadUtf16Field(field), L"abcd");
    EXPECT_EQ(field[8], 0);

    WriteUtf16Field(field, L"abc\U0001F600");  // the pair does not fit: dropped whole
    EXPECT_EQ(ReadUtf16Field(field), L"abc");
}

TEST(TextTest, Utf16FieldReadStopsAtFieldEnd) {
    const std::uint8_t unterminated[] = {'h', 0, 'i', 0, '!'};  // odd trailing byte ignored
    EXPECT_EQ(ReadUtf16Field(unterminated), L"hi");
    EXPECT_EQ(ReadUtf16Field({}), L"");
    // One byte cannot hold even a NUL unit, yet it must still be cleared.
    std::array<std::uint8_t, 1> tiny{0xFF};
    WriteUtf16Field(tiny, L"x");
    EXPECT_EQ(tiny[0], 0);
}

TEST(TextTest, FormatBoundedCutsAndTerminates) {
    struct Case {
        std::size_t capacity;
        std::wstring expected;
    };
    // The capacity counts the terminator: 5 leaves room for the four characters of "name", and the
    // full nine need 10.
    const Case cases[] = {
        {0, L""}, {1, L""}, {5, L"name"}, {12, L"name=42 \u00E9"}, {100, L"name=42 \u00E9"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBounded(c.capacity, L"%ls=%d %lc", L"name", 42, L'\u00E9'), c.expected)
            << c.capacity;
    }
    // The full text "narrow|7" needs 9 with its terminator, so the digit is cut.
    EXPECT_EQ(FormatBounded(8, L"%s|%u", "narrow", 7u), L"narrow|");
}

TEST(TextTest, FormatBoundedSurvivesHugeWidths) {
    // The padding comes before the number, so the 15 characters that fit are all spaces.
    const std::wstring text = FormatBounded(16, L"%2000000d|", 5);
    EXPECT_EQ(text, std::wstring(15, L' '));
}

}  // namespace
}  // namespace platform
