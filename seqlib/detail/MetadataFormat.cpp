#include "seqlib/detail/MetadataFormat.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/Endian.h"
#include "platform/Text.h"
#include "seqlib/detail/MetadataFormatString.h"

namespace seqlib::detail {
namespace {

using platform::FormatBounded;

template <typename T>
T At(ValueBytes value, std::size_t offset) {
    return platform::LoadLE<T>(value.data() + offset);
}

// The whole part of `x` (towards zero), or nothing when it does not fit an int.
std::optional<int> WholePart(double x) {
    if (!std::isfinite(x) || x >= 2147483648.0 || x <= -2147483649.0) return std::nullopt;
    return static_cast<int>(x);
}

std::wstring Utf16Text(ValueBytes bytes) {
    return platform::ReadUtf16Field(bytes);
}

// ---- base formats ----

template <typename Stored, typename Passed>
std::optional<std::wstring> PrintNumber(std::wstring_view format, FormatArgument argument,
                                        ValueBytes value) {
    if (value.size() < sizeof(Stored)) return std::nullopt;
    const std::optional<std::wstring> checked = CheckValueFormat(format, argument);
    if (!checked) return std::nullopt;
    return FormatBounded(kBaseTextCapacity, checked->c_str(),
                         static_cast<Passed>(At<Stored>(value, 0)));
}

std::optional<std::wstring> PrintString(std::wstring_view format, ValueBytes value) {
    const std::optional<std::wstring> checked =
        CheckValueFormat(format, FormatArgument::WideString);
    if (!checked) return std::nullopt;
    return FormatBounded(kBaseTextCapacity, checked->c_str(), Utf16Text(value).c_str());
}

// "yes;no": the text before the first ';' for a true value, the text after it for false.
std::optional<std::wstring> PrintBoolean(std::wstring_view format, ValueBytes value) {
    const std::size_t separator = format.find(L';');
    if (value.empty() || separator == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view text =
        value[0] != 0 ? format.substr(0, separator) : format.substr(separator + 1);
    return std::wstring(text.substr(0, kBaseTextCapacity - 1));
}

// ---- built-in layouts ----

// Type 33: s64 seconds, u16 milliseconds, u16 microseconds.
std::optional<std::wstring> FormatTime64(ValueBytes value) {
    const std::wstring calendar = platform::LocalTimeText(At<std::int64_t>(value, 0));
    if (calendar.empty()) return std::nullopt;
    return FormatBounded(40, L"%.19ls.%.003hu%.003hu", calendar.c_str(),
                         At<std::uint16_t>(value, 8), At<std::uint16_t>(value, 10));
}

// Type 34: packed-decimal hours, minutes, seconds, frames from the high byte down.
std::optional<std::wstring> FormatLtc(ValueBytes value) {
    const std::wstring hex = FormatBounded(16, L"%8.8X", At<std::uint32_t>(value, 0) & 0x3f7f7f3fu);
    const std::wstring_view c = hex;
    return std::wstring(c.substr(0, 2)) + L":" + std::wstring(c.substr(2, 2)) + L":" +
           std::wstring(c.substr(4, 2)) + L"-" + std::wstring(c.substr(6, 2));
}

// Degrees, minutes and seconds of one coordinate, with its hemisphere letter.
std::optional<std::wstring> Coordinate(double degrees, wchar_t above, wchar_t otherwise) {
    double x = std::fabs(degrees);
    const std::optional<int> whole = WholePart(x);
    if (!whole) return std::nullopt;
    x = (x - *whole) * 60.0;
    const int minutes = static_cast<int>(x);
    const double seconds = std::fabs((x - minutes) * 60.0);
    return FormatBounded(150, L"%d\u00B0%d'%.3f\"%lc", *whole, minutes, seconds,
                         static_cast<wint_t>(degrees > 0.0 ? above : otherwise));
}

// Type 35: f64 latitude, f64 longitude.
std::optional<std::wstring> FormatGps(ValueBytes value) {
    const std::optional<std::wstring> latitude = Coordinate(At<double>(value, 0), L'N', L'S');
    const std::optional<std::wstring> longitude = Coordinate(At<double>(value, 8), L'E', L'W');
    if (!latitude || !longitude) return std::nullopt;
    return FormatBounded(150, L"%ls %ls", latitude->c_str(), longitude->c_str());
}

const wchar_t* LidarPacketKind(std::int16_t kind) {
    switch (kind) {
        case 2:
            return L"DATA_PKT_DISTANCE2_MEAS";
        case 3:
            return L"DATA_PKT_REMISSION1_MEAS";
        case 4:
            return L"DATA_PKT_REMISSION2_MEAS";
        default:
            return L"DATA_PKT_DISTANCE1_MEAS";
    }
}

// Type 37: a fixed head of 26 bytes, then `count` u16 readings.
std::optional<std::wstring> FormatLidar(ValueBytes value) {
    constexpr std::size_t kListCapacity = 4000;
    const std::uint16_t count = At<std::uint16_t>(value, 24);
    if (26 + 2 * std::size_t{count} > value.size()) return std::nullopt;
    std::wstring list;
    for (std::size_t i = 0; i < count && list.size() < kListCapacity - 1; ++i) {
        list += std::to_wstring(At<std::uint16_t>(value, 26 + 2 * i));
        list += L',';
    }
    list.resize(std::min(list.size(), kListCapacity - 1));
    return FormatBounded(4200, L"%d,%d,%d|%ls,%d,%d,1|%d,%f,%d,%d|%ls", At<std::int16_t>(value, 0),
                         At<std::int16_t>(value, 2), At<std::int16_t>(value, 4),
                         LidarPacketKind(At<std::int16_t>(value, 6)), At<std::int32_t>(value, 8),
                         At<std::uint16_t>(value, 12), At<std::uint16_t>(value, 14),
                         static_cast<double>(At<float>(value, 16)), At<std::int32_t>(value, 20),
                         int{count}, list.c_str());
}

// Type 39: 21 u32 words.
std::optional<std::wstring> FormatGrtHeader(ValueBytes value) {
    constexpr int kWords = 21;
    std::wstring text;
    for (int i = 0; i < kWords; ++i) {
        const std::uint32_t word = At<std::uint32_t>(value, 4 * i);
        text += word == 0 ? std::wstring(L"0x0") : FormatBounded(16, L"0x%08X", word);
        text += i + 1 < kWords ? L"," : L"...";
    }
    return text.substr(0, 799);
}

// Types 40 and 41: mile posts, printed at single precision.
std::optional<std::wstring> FormatDmi(ValueBytes value) {
    return FormatBounded(32, L"%.3f",
                         static_cast<double>(static_cast<float>(At<double>(value, 0))));
}

std::optional<std::wstring> FormatExtendedDmi(ValueBytes value) {
    return FormatBounded(32, L"%.3f,%.3f",
                         static_cast<double>(static_cast<float>(At<double>(value, 0))),
                         static_cast<double>(static_cast<float>(At<double>(value, 8))));
}

// Type 42: two UTF-16 texts of 130 characters and an i32 state.
std::optional<std::wstring> FormatInputLineState(ValueBytes value) {
    const std::wstring first = Utf16Text(value.subspan(0, 260));
    const std::wstring second = Utf16Text(value.subspan(260, 260));
    return FormatBounded(260, L"%ls : %ls : %d", first.c_str(), second.c_str(),
                         At<std::int32_t>(value, 520) == 1 ? 1 : 0);
}

// Type 43: f-number, focal length, exposure, gain, gamma.
std::optional<std::wstring> FormatCameraInfo(ValueBytes value) {
    return FormatBounded(256, L"f%.1f, %dmm, Exposure: %.2f, Gain: %.2f Gamma: %.2f",
                         At<double>(value, 0), int{At<std::int16_t>(value, 8)},
                         At<double>(value, 10), At<double>(value, 18), At<double>(value, 26));
}

// Type 44: kind, then minimum, maximum, average and deviation of R, G, B, then the region.
std::optional<std::wstring> FormatImageStatistics(ValueBytes value) {
    int levels[9];  // minimum, maximum, average of R, G, B
    for (int i = 0; i < 9; ++i) {
        const std::optional<int> level = WholePart(At<double>(value, 2 + 8 * i));
        if (!level) return std::nullopt;
        levels[i] = *level;
    }
    const double deviation[3] = {At<double>(value, 74), At<double>(value, 82),
                                 At<double>(value, 90)};
    const std::int32_t roi[4] = {At<std::int32_t>(value, 98), At<std::int32_t>(value, 102),
                                 At<std::int32_t>(value, 106), At<std::int32_t>(value, 110)};
    if (At<std::int16_t>(value, 0) == 1) {
        return FormatBounded(512,
                             L"Min Level: %d\n Max Level: %d\n Average Level: %d\n Standard "
                             L"Deviation: %f\n ROI: %d,%d,%d,%d\n",
                             levels[0], levels[3], levels[6], deviation[0], roi[0], roi[1], roi[2],
                             roi[3]);
    }
    return FormatBounded(512,
                         L"Min Level(R,G,B): [%4d,%4d,%4d]\n Max Level(R,G,B): [%4d,%4d,%4d]\n "
                         L"Average Level(R,G,B): [%4d,%4d,%4d]\n Standard Deviation(R,G,B): "
                         L"[%.3f,%.3f,%.3f]\n ROI: %d,%d,%d,%d\n",
                         levels[0], levels[1], levels[2], levels[3], levels[4], levels[5],
                         levels[6], levels[7], levels[8], deviation[0], deviation[1], deviation[2],
                         roi[0], roi[1], roi[2], roi[3]);
}

// A layout formatter behind the check that the value holds the bytes its layout reads.
template <std::size_t MinLength, LayoutFormatter Format>
std::optional<std::wstring> Checked(ValueBytes value) {
    if (value.size() < MinLength) return std::nullopt;
    return Format(value);
}

struct LayoutEntry {
    std::int32_t type;
    LayoutFormatter format;
};

constexpr LayoutEntry kLayouts[] = {
    {33, &Checked<12, FormatTime64>},      {34, &Checked<4, FormatLtc>},
    {35, &Checked<16, FormatGps>},         {37, &Checked<26, FormatLidar>},
    {39, &Checked<84, FormatGrtHeader>},   {40, &Checked<8, FormatDmi>},
    {41, &Checked<16, FormatExtendedDmi>}, {42, &Checked<524, FormatInputLineState>},
    {43, &Checked<34, FormatCameraInfo>},  {44, &Checked<114, FormatImageStatistics>},
};

}  // namespace

std::optional<std::wstring> FormatBaseValue(std::int32_t baseFormat, std::wstring_view format,
                                            ValueBytes value) {
    switch (baseFormat) {
        case 1:
            return PrintBoolean(format, value);
        case 2:
            return PrintNumber<std::uint8_t, int>(format, FormatArgument::Int, value);
        case 3:
            return PrintNumber<std::int16_t, int>(format, FormatArgument::Int, value);
        case 4:
            return PrintNumber<std::uint16_t, int>(format, FormatArgument::Int, value);
        case 5:
            return PrintNumber<std::int32_t, int>(format, FormatArgument::Int, value);
        case 6:
            return PrintNumber<std::uint32_t, unsigned>(format, FormatArgument::Unsigned, value);
        case 7:
            return PrintNumber<double, double>(format, FormatArgument::Double, value);
        case 8:
            return PrintString(format, value);
        case 10:
            return PrintNumber<std::int64_t, long long>(format, FormatArgument::Int64, value);
        case 11:
            return PrintNumber<std::uint64_t, unsigned long long>(
                format, FormatArgument::Unsigned64, value);
        default:  // 9 Binary, and unknown base formats
            return std::nullopt;
    }
}

LayoutFormatter FindLayoutFormatter(std::int32_t type) {
    for (const LayoutEntry& entry : kLayouts) {
        if (entry.type == type) return entry.format;
    }
    return nullptr;
}

}  // namespace seqlib::detail
