// Display texts of metadata values, from the value's bytes alone: the base formats (through a
// checked format string) and the built-in types that have a layout of their own. Every
// formatter checks the value's length against the layout it reads and bounds its text; no text
// (nullopt) where the value is too short, a number cannot be converted or the format is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace seqlib::detail {

using ValueBytes = std::span<const std::uint8_t>;

// Texts of the base formats are built in this many wide characters (NUL included).
inline constexpr std::size_t kBaseTextCapacity = 256;

// The value read as base format 1 to 11 and printed through `format` (Boolean: "true;false"
// style). Binary and unknown base formats give no text.
std::optional<std::wstring> FormatBaseValue(std::int32_t baseFormat, std::wstring_view format,
                                            ValueBytes value);

// The formatter of a built-in type with its own layout (33, 34, 35, 37, 39 to 44), or null.
using LayoutFormatter = std::optional<std::wstring> (*)(ValueBytes value);
LayoutFormatter FindLayoutFormatter(std::int32_t type);

}  // namespace seqlib::detail
