// Arbitrary bytes as a LUT file, in both formats. A file is accepted or refused without a crash
// or a read outside its text; an accepted table has the shape its format promises, and looking
// it up anywhere stays inside it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pixmorph/detail/LutFiles.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto curve = pixmorph::detail::Parse1DText(text)) {
        const std::size_t entries = curve->channels[0].size();
        Check(entries >= 2 && entries <= pixmorph::Lut1DTable::kEntries);
        for (const auto& channel : curve->channels) {
            Check(channel.size() == entries);
            for (float v : channel)
                Check(v >= 0.0f && v <= 1.0f);
        }
        for (double x : {-1.0, 0.0, 0.3, 1.0, 2.0})
            Check(std::isfinite(curve->At(1, x)));
    }
    if (const auto lattice = pixmorph::detail::ParseCube(text)) {
        const auto n = static_cast<std::size_t>(lattice->size);
        Check(n >= 2 && n <= pixmorph::detail::kMaxCubeSize);
        Check(lattice->rgb.size() == n * n * n * 3);
        double out[3];
        for (double x : {-1.0, 0.0, 0.5, 1.0, 3.0})
            lattice->At(x, 1.0 - x, x, out);
    }
    return 0;
}
