// The predefined 1D tables of the library, by index: a name and a curve over 0..1. Shared by
// the 1D LUT manager and any other table of the library that offers them.
#pragma once

namespace pixmorph::detail {

int PredefinedLutCount();
// Null for an unknown index.
const wchar_t* PredefinedLutName(int index);
// The curve of a known index at x in 0..1.
double PredefinedLutCurve(int index, double x);

}  // namespace pixmorph::detail
