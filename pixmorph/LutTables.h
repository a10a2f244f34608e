// The look-up tables of the imaging library and the LUT files they are built from.
//
// A 1D table maps every 16-bit input value of each colour channel to a 16-bit output value; the
// look-up converters derive from it the tables of the depth they are given. A 3D table is a
// lattice of size^3 RGB points over the unit cube, red varying fastest (the ".cube" order),
// applied by trilinear interpolation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pixmorph {

// Channel order of the 1D curves and tables: blue, green, red (as the pixels lie in memory).
inline constexpr int kBlue = 0, kGreen = 1, kRed = 2;

// A 1D curve read from a file: `entries` values in 0..1 per channel, equally spaced over 0..1.
struct LutCurve {
    std::array<std::vector<float>, 3> channels;  // blue, green, red
    // The curve of channel `c` at x in 0..1, interpolated linearly.
    double At(int c, double x) const;
};

// A 3D lattice: `size`^3 points, each red, green, blue in 0..1 (values outside are clamped).
struct LutLattice {
    int size = 0;
    std::vector<float> rgb;  // 3 values a point, red index fastest, then green, then blue
    static LutLattice Identity(int size);
    // The lattice at (r, g, b) in 0..1, interpolated trilinearly.
    void At(double r, double g, double b, double out[3]) const;
};

// What a LUT file holds: a 1D curve or a 3D lattice.
struct LutFileInfo {
    bool is3D = false;
    LutCurve curve;
    LutLattice lattice;
};
using LutFileInfoPtr = std::shared_ptr<const LutFileInfo>;

// The table of a 1D manager: 3 x 65536 output values (blue, green, red), and the registered LUT
// files to compose into it at the next build.
struct Lut1DTable {
    static constexpr std::size_t kEntries = 65536;
    std::vector<std::uint16_t> values;  // empty until the first build
    std::vector<LutFileInfoPtr> pending;
};

// The table of a 3D manager and the files to compose into it at the next build.
struct Lut3DTable {
    LutLattice lattice;
    std::vector<LutFileInfoPtr> pending;
};

}  // namespace pixmorph
