// Text conversions at the boundaries: wide strings of the API (std::wstring, UTF-32 on Linux),
// UTF-16LE stored in files (char16_t), and UTF-8 for paths and outside libraries. Invalid input
// becomes U+FFFD; nothing throws.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// A fixed-size UTF-16LE field in a file record: the text is cut to leave room for a NUL and
// the rest of the field is zero-filled. Reading stops at the first NUL or at the field's end.
void WriteUtf16Field(std::span<std::uint8_t> field, std::wstring_view text);
std::wstring ReadUtf16Field(std::span<const std::uint8_t> field);

// printf-style formatting into a buffer of `capacity` wide characters (NUL included): output
// that does not fit is cut, never overrun. Wide string arguments need "%ls".
std::wstring FormatBounded(std::size_t capacity, const wchar_t* format, ...);
std::wstring FormatBoundedV(std::size_t capacity, const wchar_t* format, va_list args);

}  // namespace platform
