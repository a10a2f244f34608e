// Conversions go through code points: each source form has a decoder that yields one code point
// per step (U+FFFD for an invalid sequence) and each target form an encoder.
#include "platform/Text.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && !IsSurrogate(c);
}

// UTF-8 as the Unicode standard recommends: a maximal invalid subpart becomes one U+FFFD, so
// overlong forms, surrogates and values above U+10FFFF never pass.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) return lead;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    char32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos >= text.size()) return kReplacement;
        const unsigned char next = byte(pos);
        if (next < low || next > high) return kReplacement;
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

char32_t DecodeUtf16(std::u16string_view text, std::size_t& pos) {
    const char32_t unit = text[pos++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit >= 0xDC00 || pos >= text.size()) return kReplacement;
    const char32_t next = text[pos];
    if (next < 0xDC00 || next > 0xDFFF) return kReplacement;
    ++pos;
    return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
}

char32_t DecodeWide(std::wstring_view text, std::size_t& pos) {
    const auto c = static_cast<char32_t>(text[pos++]);
    return IsScalar(c) ? c : kReplacement;
}

void EncodeUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void EncodeUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

void EncodeWide(char32_t c, std::wstring& out) {
    out.push_back(static_cast<wchar_t>(c));
}

template <typename Out, typename In, typename Decode, typename Encode>
Out Convert(In text, Decode decode, Encode encode) {
    Out out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        encode(decode(text, pos), out);
    return out;
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
    return Convert<std::string>(text, DecodeWide, EncodeUtf8);
}

std::wstring Utf8ToWide(std::string_view text) {
    return Convert<std::wstring>(text, DecodeUtf8, EncodeWide);
}

std::u16string WideToUtf16(std::wstring_view text) {
    return Convert<std::u16string>(text, DecodeWide, EncodeUtf16);
}

std::wstring Utf16ToWide(std::u16string_view text) {
    return Convert<std::wstring>(text, DecodeUtf16, EncodeWide);
}

void WriteUtf16Field(std::span<std::uint8_t> field, std::wstring_view text) {
    const std::u16string units = WideToUtf16(text);
    const std::size_t capacity = field.size() / 2;
    std::size_t count = std::min(units.size(), capacity == 0 ? 0 : capacity - 1);
    // A cut never leaves half of a surrogate pair behind.
    if (count > 0 && count < units.size() && units[count - 1] >= 0xD800 &&
        units[count - 1] <= 0xDBFF) {
        --count;
    }
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    ByteWriter out(field);
    for (std::size_t i = 0; i < count; ++i)
        out.U16(units[i]);
}

std::wstring ReadUtf16Field(std::span<const std::uint8_t> field) {
    ByteReader in(field);
    return Utf16ToWide(in.Utf16z(field.size() / 2));
}

std::wstring FormatBounded(std::size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatBoundedV(capacity, format, args);
    va_end(args);
    return text;
}

// glibc's vswprintf returns -1 when the output does not fit, having written capacity - 1
// characters without a terminator; on an encoding error it stops early. The buffer starts
// zeroed and its last element is forced to NUL, so the result is the text written, cut.
std::wstring FormatBoundedV(std::size_t capacity, const wchar_t* format, va_list args) {
    if (capacity == 0 || format == nullptr) return {};
    std::vector<wchar_t> buffer(capacity, L'\0');
    std::vswprintf(buffer.data(), capacity, format, args);
    buffer[capacity - 1] = L'\0';
    return std::wstring(buffer.data(), std::wcslen(buffer.data()));
}

}  // namespace platform
