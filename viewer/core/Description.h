// The sequence description as the header holds it: 256 UTF-16 units with a terminating NUL.
#pragma once

#include <string>

#include "seqlib/SequenceHeader.h"

namespace viewer {

using DescriptionField = char16_t[seqlib::kDescriptionUnits];

// The text up to the first NUL (or the whole field when it has none).
std::wstring DescriptionText(const DescriptionField& field);
// Fills the field with the text cut to 255 units (never inside a surrogate pair), zero-filled.
void StoreDescription(const std::wstring& text, DescriptionField& field);

}  // namespace viewer
