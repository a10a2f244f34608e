/*
 * Reads and writes look-up tables as text: 1D curves with one entry per line, and 3D cubes with a
 * size keyword and one RGB triple per line. ParseLutFile picks the parser for a text, and both
 * parsers go through ForEachLine, Fields and ParseNumber, so comments, blanks and malformed
 * numbers are treated alike. Parsed values come out as floats scaled by the table's own range or
 * domain. A parser returns a complete table or nothing.
 */
#include "pixmorph/detail/LutFiles.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pixmorph::detail {

namespace {

// Splits text into lines without their line ends, skipping blank and '#' lines.
template <class Visit>
bool ForEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        // A last line without a line end still counts, because npos is cut down to the text's
        // size.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A comment may also follow data: "1 2 3 # note" is visited as "1 2 3".
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        // Trimming the carriage return lets files with CRLF line ends through. The visitor never
        // gets an empty line.
        line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        if (!visit(line)) return false;
    }
    return true;
}

// The whitespace-separated fields of a line, at most `most`; empty when there are more.
std::vector<std::string_view> Fields(std::string_view line, std::size_t most) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        // Too many fields give an empty result, which callers refuse through their checks on the
        // field count. The views point into the caller's text.
        if (fields.size() == most) return {};
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return fields;
}

template <class T>
bool ParseNumber(std::string_view field, T& value) {
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    // The whole field must be used up, so "12x" fails, as does a number too large for T.
    return result.ec == std::errc() && result.ptr == end;
}

// from_chars accepts "inf" and "nan"; the isfinite test refuses them.
bool ParseFloat(std::string_view field, double& value) {
    // from_chars for double is in libstdc++ 11 and later; strtod would follow the locale.
    return ParseNumber(field, value) && std::isfinite(value);
}

}  // namespace

// The number of lines sets the size, which must be a power of two and at least 2, and values run
// from 0 to that size less one. A line with one field sets all three channels.
std::optional<LutCurve> Parse1DText(std::string_view text) {
    std::array<std::vector<std::uint32_t>, 3> raw;
    const bool parsed = ForEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line, 3);
        if (fields.size() != 1 && fields.size() != 3) return false;
        // Tested before anything is added, so an overlong file stops here instead of growing the
        // vectors.
        if (raw[0].size() == Lut1DTable::kEntries) return false;
        for (int c = 0; c < 3; ++c) {
            std::uint32_t value;
            if (!ParseNumber(fields[fields.size() == 1 ? 0 : c], value)) return false;
            if (value >= Lut1DTable::kEntries) return false;
            raw[c].push_back(value);
        }
        return true;
    });
    const std::size_t entries = raw[0].size();
    if (!parsed || entries < 2 || !std::has_single_bit(entries)) return std::nullopt;
    LutCurve curve;
    const double top = static_cast<double>(entries - 1);
    for (int c = 0; c < 3; ++c) {
        for (std::uint32_t value : raw[c]) {
            // This limit is known only once all lines are counted. With 256 entries, 128 becomes
            // 128 / 255, about 0.502, and 256 is refused.
            if (value > entries - 1) return std::nullopt;
            curve.channels[c].push_back(static_cast<float>(value / top));
        }
    }
    return curve;
}

std::optional<LutLattice> ParseCube(std::string_view text) {
    LutLattice lattice;
    double domainMin[3] = {0, 0, 0}, domainMax[3] = {1, 1, 1};
    std::size_t expected = 0;
    const bool parsed = ForEachLine(text, [&](std::string_view line) {
        // Handled before the split, because a title may have more words than Fields allows here.
        // It is accepted only ahead of the size line.
        if (line.starts_with("TITLE")) return expected == 0;
        const std::vector<std::string_view> fields = Fields(line, 4);
        if (fields.empty()) return false;
        if (fields[0] == "LUT_3D_SIZE") {
            int size;
            // A second size line is refused, and the upper limit bounds the memory reserved below.
            // Size 2 expects 8 points, or 24 floats.
            if (fields.size() != 2 || expected != 0 || !ParseNumber(fields[1], size) || size < 2 ||
                size > kMaxCubeSize) {
                return false;
            }
            lattice.size = size;
            expected = std::size_t(size) * size * size;
            lattice.rgb.reserve(expected * 3);
            return true;
        }
        if (fields[0] == "DOMAIN_MIN" || fields[0] == "DOMAIN_MAX") {
            double* target = fields[0] == "DOMAIN_MIN" ? domainMin : domainMax;
            // Domain lines may stand before or after the size line but not after the first data
            // line; a repeated one replaces the earlier values.
            if (fields.size() != 4 || !lattice.rgb.empty()) return false;
            for (int c = 0; c < 3; ++c) {
                if (!ParseFloat(fields[c + 1], target[c])) return false;
            }
            return true;
        }
        // A data line; LUT_1D_SIZE and other keywords end up here and are refused.
        if (expected == 0 || fields.size() != 3 || lattice.rgb.size() == expected * 3) {
            return false;
        }
        for (const std::string_view field : fields) {
            double v;
            if (!ParseFloat(field, v)) return false;
            lattice.rgb.push_back(static_cast<float>(v));
        }
        return true;
    });
    // The loop refuses surplus points; this catches a file that ends too early.
    if (!parsed || expected == 0 || lattice.rgb.size() != expected * 3) return std::nullopt;
    for (int c = 0; c < 3; ++c) {
        // An equal minimum and maximum would divide by zero below.
        if (!(domainMax[c] > domainMin[c])) return std::nullopt;
    }
    // Output values are mapped from the file's domain onto 0..1.
    for (std::size_t i = 0; i < lattice.rgb.size(); ++i) {
        // The channel follows from the position in the RGB triples. With a domain of -1 to 3, a
        // value of 1 maps to 2 / 4 = 0.5; values outside the domain are not clamped.
        const int c = static_cast<int>(i % 3);
        const float mapped =
            static_cast<float>((lattice.rgb[i] - domainMin[c]) / (domainMax[c] - domainMin[c]));
        // Tested after the mapping, because a very narrow domain can make a finite value too large
        // for a float.
        if (!std::isfinite(mapped)) return std::nullopt;
        lattice.rgb[i] = mapped;
    }
    return lattice;
}

std::optional<LutFileInfo> ParseLutFile(std::string_view text) {
    LutFileInfo info;
    // The keyword anywhere in the text selects the cube parser, and a cube that fails is not tried
    // as a 1D table.
    if (text.find("LUT_3D_SIZE") != std::string_view::npos) {
        auto lattice = ParseCube(text);
        if (!lattice) return std::nullopt;
        info.is3D = true;
        info.lattice = std::move(*lattice);
        return info;
    }
    auto curve = Parse1DText(text);
    if (!curve) return std::nullopt;
    info.curve = std::move(*curve);
    return info;
}

std::optional<std::string> ReadLutFile(const std::string& path) {
    // Opening at the end makes tellg return the size, which is checked before memory is taken for
    // it; the seek back must come before the read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxLutFileBytes) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    // A file that has become shorter since it was measured fails here. An empty file gives an
    // empty string, not a failure.
    if (!file.read(text.data(), size)) return std::nullopt;
    return text;
}

// Binary mode keeps line ends as they are in the text. The flush brings out write errors before
// success is reported; after a failure the old content is already gone.
bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return file && file.write(text.data(), static_cast<std::streamsize>(text.size())) &&
           file.flush();
}

// Needs at least two entries, as top is a divisor. The three channels lie one after another,
// kEntries values each, and i = top reaches the channel's last value.
std::uint32_t ReducedEntry(const std::vector<std::uint16_t>& values, int channel, std::size_t i,
                           std::size_t entries) {
    const std::size_t top = entries - 1;
    const std::size_t index = i * (Lut1DTable::kEntries - 1) / top;
    const std::uint64_t v = values[channel * Lut1DTable::kEntries + index];
    // Rounds to nearest from 0..65535 to 0..top: with 256 entries, 32768 gives 8388607 / 65535 =
    // 128.
    return static_cast<std::uint32_t>((v * top + 32767) / 65535);
}

// Writes values from 0 to entries - 1, the range Parse1DText expects for that many lines.
std::string Format1DText(const std::vector<std::uint16_t>& values, std::size_t entries) {
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < entries; ++i) {
        unsigned out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = ReducedEntry(values, c, i, entries);
        const int n = std::snprintf(line, sizeof line, "%u %u %u\n", out[0], out[1], out[2]);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

// No domain lines are written, so ParseCube's default of 0 to 1 applies on reading. Values are
// rounded to six decimals.
std::string FormatCube(const LutLattice& lattice) {
    std::string text = "LUT_3D_SIZE " + std::to_string(lattice.size) + "\n";
    char line[96];
    for (std::size_t i = 0; i + 2 < lattice.rgb.size(); i += 3) {
        const int n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", lattice.rgb[i],
                                    lattice.rgb[i + 1], lattice.rgb[i + 2]);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace pixmorph::detail
