// The LUT file formats, read and written.
//
// 1D text file: lines of whitespace-separated integers; blank lines and lines starting with '#'
// are skipped. N lines (N a power of two from 2 to 65536) give the table entries 0..N-1, each
// either one value (all channels) or three (blue, green, red), every value in 0..N-1. The
// 256-line form is the colour map format of the converter.
//
// 3D ".cube" file: keywords TITLE, LUT_3D_SIZE n (2..65), DOMAIN_MIN r g b, DOMAIN_MAX r g b,
// then n^3 lines of "r g b" floating-point values, red varying fastest; '#' starts a comment.
//
// Files are outside input: the file size, the entry count and every value are checked, and a
// file that breaks a rule is refused whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pixmorph/LutTables.h"

namespace pixmorph::detail {

inline constexpr std::size_t kMaxLutFileBytes = 64u << 20;
inline constexpr int kMaxCubeSize = 65;

std::optional<LutCurve> Parse1DText(std::string_view text);
std::optional<LutLattice> ParseCube(std::string_view text);
// Whichever format the text is in (".cube" when it names LUT_3D_SIZE).
std::optional<LutFileInfo> ParseLutFile(std::string_view text);

// The whole file when it can be read and is not larger than kMaxLutFileBytes.
std::optional<std::string> ReadLutFile(const std::string& path);
bool WriteTextFile(const std::string& path, const std::string& text);

// Entry `i` of `channel` (0 blue, 1 green, 2 red) of a 1D table (Lut1DTable::values) taken down
// to `entries` entries of 0 .. entries - 1.
std::uint32_t ReducedEntry(const std::vector<std::uint16_t>& values, int channel, std::size_t i,
                           std::size_t entries);
// A 1D table (Lut1DTable::values) as a text file of `entries` lines of blue, green, red.
std::string Format1DText(const std::vector<std::uint16_t>& values, std::size_t entries);
std::string FormatCube(const LutLattice& lattice);

}  // namespace pixmorph::detail
