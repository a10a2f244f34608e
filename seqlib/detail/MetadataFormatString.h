// Checks a printf-style format string that comes from outside (the registry or a metadata file)
// before it formats a metadata value. Only literal text ("%%" included) and exactly one
// conversion that takes an argument of the value's kind are accepted; "%n", "*" widths and
// precisions, and every further conversion are refused. The accepted format is rewritten for
// this platform's wide printf: "%I64d"/"%I64u" (and "%ld") of a 64-bit value become
// "%lld"/"%llu"; "%ld"/"%lu"/"%lx" of a 32-bit value, as written where long has 32 bits, become
// "%d"/"%u"/"%x"; and a string conversion becomes "%ls".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seqlib::detail {

// The argument a formatter passes for one value, after the usual promotions.
enum class FormatArgument {
    Int,       // Byte, Short, Unsigned Short, Integer (promoted to int)
    Unsigned,  // Unsigned Integer
    Int64,
    Unsigned64,
    Double,
    WideString,
};

// The rewritten format, or nothing when `format` is not safe for one argument of `argument`.
std::optional<std::wstring> CheckValueFormat(std::wstring_view format, FormatArgument argument);

}  // namespace seqlib::detail
