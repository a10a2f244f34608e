/*
 * Converts the header's description field to a wide string and back, with the NUL as the end of
 * the text.
 */
#include "viewer/core/Description.h"

#include <algorithm>
#include <iterator>

#include "platform/Text.h"

namespace viewer {

std::wstring DescriptionText(const DescriptionField& field) {
    const auto end = std::find(std::begin(field), std::end(field), u'\0');
    return platform::Utf16ToWide(std::u16string_view(field, end - std::begin(field)));
}

void StoreDescription(const std::wstring& text, DescriptionField& field) {
    std::u16string units = platform::WideToUtf16(text);
    std::size_t length = std::min(units.size(), seqlib::kDescriptionUnits - 1);
    // With 300 units and a high surrogate at index 254, only 254 units are kept, as the pair's
    // other half would be lost.
    const bool cutsPair = length > 0 && length < units.size() && units[length - 1] >= 0xD800 &&
                          units[length - 1] <= 0xDBFF;
    if (cutsPair) --length;
    // Clears what is left of an older, longer text and provides the NUL behind the copy.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(units.begin(), length, field);
}

}  // namespace viewer
