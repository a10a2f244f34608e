/*
 * Evaluates 1D curves and 3D lattices between their stored points. Both look-ups clamp the input
 * with Unit, scale it to a position among the points and blend the neighbours; Identity fills a
 * lattice in the order that LutLattice::At indexes.
 */
#include "pixmorph/LutTables.h"

#include <algorithm>
#include <cmath>

namespace pixmorph {

namespace {

// x clamped to 0..1; NaN counts as 0.
double Unit(double x) {
    return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
}

}  // namespace

double LutCurve::At(int c, double x) const {
    const std::vector<float>& v = channels[c];
    // An empty channel is the identity and returns x unclamped.
    if (v.empty()) return x;
    const double position = Unit(x) * static_cast<double>(v.size() - 1);
    // With 5 entries, x = 0.6 gives position 2.4, so i = 2 and t = 0.4. At x = 1 the cap gives i =
    // 3 and t = 1, keeping i + 1 inside the table.
    const auto i = std::min(static_cast<std::size_t>(position), v.size() - 2);
    const double t = position - static_cast<double>(i);
    return v[i] + (v[i + 1] - v[i]) * t;
}

LutLattice LutLattice::Identity(int size) {
    LutLattice lattice;
    lattice.size = size;
    lattice.rgb.resize(std::size_t(size) * size * size * 3);
    const double step = 1.0 / (size - 1);
    std::size_t k = 0;
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                lattice.rgb[k++] = static_cast<float>(r * step);
                lattice.rgb[k++] = static_cast<float>(g * step);
                lattice.rgb[k++] = static_cast<float>(b * step);
            }
        }
    }
    return lattice;
}

void LutLattice::At(double r, double g, double b, double out[3]) const {
    const int last = size - 1;
    double frac[3];
    int base[3];
    const double in[3] = {r, g, b};
    for (int a = 0; a < 3; ++a) {
        const double p = Unit(in[a]) * last;
        // The cap keeps base + 1 on the lattice at an input of 1, where frac becomes 1.
        base[a] = std::min(static_cast<int>(p), last - 1);
        frac[a] = p - base[a];
    }
    const auto point = [&](int dr, int dg, int db) {
        return rgb.data() +
               3 * ((std::size_t(base[2] + db) * size + (base[1] + dg)) * size + (base[0] + dr));
    };
    for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int dr = corner & 1, dg = corner >> 1 & 1, db = corner >> 2 & 1;
            // The eight weights sum to 1, so a lattice point returns its own value.
            const double w = (dr ? frac[0] : 1 - frac[0]) * (dg ? frac[1] : 1 - frac[1]) *
                             (db ? frac[2] : 1 - frac[2]);
            v += w * point(dr, dg, db)[c];
        }
        out[c] = v;
    }
}

}  // namespace pixmorph
