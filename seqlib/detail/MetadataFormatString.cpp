#include "seqlib/detail/MetadataFormatString.h"

#include <algorithm>
#include <cwctype>
#include <span>

namespace seqlib::detail {
namespace {

// Widths and precisions above this many digits are refused; the texts are bounded anyway.
constexpr std::size_t kMaxDigits = 3;

// A length modifier that a rule accepts and what is written in its place.
struct Length {
    std::wstring_view given, written;
};

struct ConversionRule {
    std::wstring_view flags;        // accepted flag characters
    std::wstring_view conversions;  // accepted conversion characters
    std::span<const Length> lengths;
};

const ConversionRule& RuleFor(FormatArgument argument) {
    // Formats written where long has 32 bits give a 32-bit value "l" ("%ld", "%lu", "%lx"): the
    // plain conversion here. A 64-bit value's "l", "ll" and "I64" all become "ll".
    static constexpr Length kIntLengths[] = {{L"", L""}, {L"h", L"h"}, {L"hh", L"hh"}, {L"l", L""}};
    static constexpr Length kInt64Lengths[] = {{L"ll", L"ll"}, {L"l", L"ll"}, {L"I64", L"ll"}};
    static constexpr Length kDoubleLengths[] = {{L"", L""}, {L"l", L""}};
    static constexpr Length kStringLengths[] = {{L"", L"l"}, {L"l", L"l"}};
    static const ConversionRule kInt{L"-+ #0", L"diouxX", kIntLengths};
    static const ConversionRule kInt64{L"-+ #0", L"diouxX", kInt64Lengths};
    static const ConversionRule kDouble{L"-+ #0", L"fFeEgGaA", kDoubleLengths};
    static const ConversionRule kString{L"-", L"s", kStringLengths};
    switch (argument) {
        case FormatArgument::Int:
        case FormatArgument::Unsigned:
            return kInt;
        case FormatArgument::Int64:
        case FormatArgument::Unsigned64:
            return kInt64;
        case FormatArgument::Double:
            return kDouble;
        case FormatArgument::WideString:
            break;
    }
    return kString;
}

// Reads at most kMaxDigits decimal digits; false when there are more.
bool TakeDigits(std::wstring_view format, std::size_t& at, std::wstring& out) {
    std::size_t count = 0;
    while (at < format.size() && std::iswdigit(format[at])) {
        if (++count > kMaxDigits) return false;
        out += format[at++];
    }
    return true;
}

std::wstring_view TakeLength(std::wstring_view format, std::size_t& at) {
    for (std::wstring_view length : {L"hh", L"h", L"ll", L"l", L"I64"}) {
        if (format.substr(at).starts_with(length)) {
            at += length.size();
            return length;
        }
    }
    return {};
}

// Parses the conversion that starts after a '%' at `at`; on success appends its rewritten form
// to `out` and leaves `at` after it.
bool TakeConversion(std::wstring_view format, std::size_t& at, const ConversionRule& rule,
                    std::wstring& out) {
    std::wstring conversionText = L"%";
    while (at < format.size() && rule.flags.find(format[at]) != std::wstring_view::npos) {
        conversionText += format[at++];
    }
    // A '0' here is the zero-padding flag, which this rule does not accept.
    if (at < format.size() && format[at] == L'0') return false;
    if (!TakeDigits(format, at, conversionText)) return false;
    if (at < format.size() && format[at] == L'.') {
        conversionText += format[at++];
        if (!TakeDigits(format, at, conversionText)) return false;
    }
    const std::wstring_view length = TakeLength(format, at);
    const auto accepted = std::find_if(rule.lengths.begin(), rule.lengths.end(),
                                       [&](const Length& l) { return l.given == length; });
    if (accepted == rule.lengths.end() || at >= format.size()) return false;
    const wchar_t conversion = format[at++];
    if (rule.conversions.find(conversion) == std::wstring_view::npos) return false;
    conversionText += accepted->written;
    conversionText += conversion;
    out += conversionText;
    return true;
}

}  // namespace

std::optional<std::wstring> CheckValueFormat(std::wstring_view format, FormatArgument argument) {
    // A C format ends at its first NUL.
    format = format.substr(0, format.find(L'\0'));
    const ConversionRule& rule = RuleFor(argument);
    std::wstring out;
    bool converted = false;
    std::size_t at = 0;
    while (at < format.size()) {
        const wchar_t c = format[at++];
        if (c != L'%') {
            out += c;
            continue;
        }
        if (at < format.size() && format[at] == L'%') {
            out += L"%%";
            ++at;
            continue;
        }
        if (converted || !TakeConversion(format, at, rule, out)) return std::nullopt;
        converted = true;
    }
    if (!converted) return std::nullopt;
    return out;
}

}  // namespace seqlib::detail
