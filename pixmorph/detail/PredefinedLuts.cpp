/*
 * Looks up named curves over 0..1 by their position in one table.
 */
#include "pixmorph/detail/PredefinedLuts.h"

#include <cmath>
#include <iterator>

namespace pixmorph::detail {

namespace {

struct PredefinedLut {
    const wchar_t* name;
    double (*curve)(double);
};

// Reordering rows changes what an index means. The logarithmic curve is scaled to reach 1 at x =
// 1.
constexpr PredefinedLut kPredefined[] = {
    {L"Inverse", [](double x) { return 1.0 - x; }},
    {L"Gamma 0.45", [](double x) { return std::pow(x, 0.45); }},
    {L"Gamma 2.2", [](double x) { return std::pow(x, 2.2); }},
    {L"Logarithmic", [](double x) { return std::log1p(255.0 * x) / std::log(256.0); }},
};
constexpr int kCount = static_cast<int>(std::size(kPredefined));

}  // namespace

int PredefinedLutCount() {
    return kCount;
}

const wchar_t* PredefinedLutName(int index) {
    return index >= 0 && index < kCount ? kPredefined[index].name : nullptr;
}

// The index is not checked here, unlike in PredefinedLutName.
double PredefinedLutCurve(int index, double x) {
    return kPredefined[index].curve(x);
}

}  // namespace pixmorph::detail
