#include "seqlib/FileUtilities.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace {

constexpr std::uint64_t kRateOffset = 128;
constexpr std::int32_t kRateScale = 1000000;

std::int32_t ReadInt32(platform::File& file, std::uint64_t offset, std::int32_t fallback) {
    const auto bytes = file.ReadArrayAt<4>(offset);
    return bytes ? platform::ByteReader(*bytes).I32() : fallback;
}

// floor(x + 0.5) kept inside the range of i32 (NaN gives 0).
std::int32_t RoundToInt32(double x) {
    const double rounded = std::floor(x + 0.5);
    if (std::isnan(rounded)) return 0;
    if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

void CreatePathDirectories(std::wstring_view path) {
    if (path.size() > kMaxPathLength) return;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == L'/' && path[i - 1] != L':') platform::CreateFolder(path.substr(0, i));
    }
}

double ReadRateRatio(std::wstring_view path) {
    platform::File file;
    if (!file.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting)) {
        return 0.0;
    }
    const std::int32_t scale = ReadInt32(file, kRateOffset, 1);
    const std::int32_t rate = ReadInt32(file, kRateOffset + 4, 0);
    if (scale == 0) return 0.0;
    return static_cast<double>(rate) / static_cast<double>(scale);
}

void WriteRateRatio(std::wstring_view path, double rate) {
    platform::File file;
    if (!file.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting)) {
        return;
    }
    std::array<std::uint8_t, 8> pair;
    platform::ByteWriter writer(pair);
    writer.I32(kRateScale);
    writer.I32(RoundToInt32(rate * kRateScale));
    file.WriteExactAt(pair.data(), pair.size(), kRateOffset);
}
