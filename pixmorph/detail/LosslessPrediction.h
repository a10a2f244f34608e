// The seven predictors of lossless JPEG, from the reconstructed neighbours left (a), above (b)
// and above-left (c), and a table of per-predictor instances of a row function.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace pixmorph::detail {

inline constexpr int kPredictors = 7;

template <int Predictor>
inline std::int32_t Predict(std::int32_t a, std::int32_t b, std::int32_t c) {
    static_assert(Predictor >= 1 && Predictor <= kPredictors);
    if constexpr (Predictor == 1) return a;
    if constexpr (Predictor == 2) return b;
    if constexpr (Predictor == 3) return c;
    if constexpr (Predictor == 4) return a + b - c;
    if constexpr (Predictor == 5) return a + ((b - c) >> 1);
    if constexpr (Predictor == 6) return b + ((a - c) >> 1);
    if constexpr (Predictor == 7) return (a + b) >> 1;
}

// The prediction of the first sample of a frame or restart interval.
constexpr std::int32_t FirstPrediction(std::uint32_t precision) {
    return std::int32_t{1} << (precision - 1);
}

// {nullptr, &Row<1, Sample>::Run, ..., &Row<7, Sample>::Run}: the instances of a row function
// per predictor, indexed by the predictor number.
template <template <int, typename> class Row, typename Sample>
struct PredictorTable {
    using Function = decltype(&Row<1, Sample>::Run);
    template <int... P>
    static constexpr std::array<Function, kPredictors + 1> Make(std::integer_sequence<int, P...>) {
        return {nullptr, &Row<P + 1, Sample>::Run...};
    }
    static constexpr std::array<Function, kPredictors + 1> kRows =
        Make(std::make_integer_sequence<int, kPredictors>{});
};

}  // namespace pixmorph::detail
