/*
 * Turns the raw bytes of a metadata value into text along two routes. FormatBaseValue picks a
 * stored type by number and prints it through the caller's format string, which CheckValueFormat
 * first parses and rewrites. FindLayoutFormatter looks a type number up in kLayouts and hands back
 * a function whose text pattern is fixed here. The binary readers take their fields in order from
 * a ByteReader and test Ok() before returning any text, so a short value ends as nullopt. The
 * file-level table is constant, so calls need no particular order.
 */
#include "seqlib/detail/MetadataFormat.h"

#include <cmath>

#include "platform/ByteReader.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "seqlib/detail/MetadataFormatString.h"

namespace seqlib::detail {
namespace {

using platform::ByteReader;
using platform::FormatBounded;

// The whole part of `x` (towards zero), or nothing when it does not fit an int.
std::optional<int> WholePart(double x) {
    // The limits lie one past the int range at both ends because the cast drops the fraction:
    // 2147483647.9 becomes 2147483647 and -2147483648.9 becomes -2147483648. NaN and infinity are
    // turned away too, since casting a value that does not fit an int is undefined behaviour.
    if (!std::isfinite(x) || x >= 2147483648.0 || x <= -2147483649.0) return std::nullopt;
    return static_cast<int>(x);
}

// ---- base formats ----

template <typename Stored, typename Passed>
std::optional<std::wstring> PrintNumber(std::wstring_view format, FormatArgument argument,
                                        ValueBytes value) {
    ByteReader in(value);
    const Stored number = in.Read<Stored>();
    if (!in.Ok()) return std::nullopt;
    const std::optional<std::wstring> checked = CheckValueFormat(format, argument);
    if (!checked) return std::nullopt;
    // The cast to Passed must give the type that the checked conversion reads from the variable
    // arguments. For a 64-bit value "%I64d" has been rewritten to "%lld", which takes a long long.
    return FormatBounded(kBaseTextCapacity, checked->c_str(), static_cast<Passed>(number));
}

std::optional<std::wstring> PrintString(std::wstring_view format, ValueBytes value) {
    const std::optional<std::wstring> checked =
        CheckValueFormat(format, FormatArgument::WideString);
    if (!checked) return std::nullopt;
    // The check has turned "%s" into "%ls", which matches the wide text passed here. The temporary
    // string lives until the end of the full expression, so its pointer stays valid during the
    // call.
    return FormatBounded(kBaseTextCapacity, checked->c_str(),
                         platform::ReadUtf16Field(value).c_str());
}

// "yes;no": the text before the first ';' for a true value, the text after it for false.
std::optional<std::wstring> PrintBoolean(std::wstring_view format, ValueBytes value) {
    // The format is split and copied, not interpreted, so it skips CheckValueFormat and a '%'
    // stays literal. The first ';' separates: "yes;no;x" gives "yes" for true and "no;x" for
    // false. The first byte of the value decides, and any non-zero byte is true.
    const std::size_t separator = format.find(L';');
    if (value.empty() || separator == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view text =
        value[0] != 0 ? format.substr(0, separator) : format.substr(separator + 1);
    // The capacity counts a NUL, so at most 255 characters are kept.
    return std::wstring(text.substr(0, kBaseTextCapacity - 1));
}

// ---- built-in layouts ----
// Each layout reads its fields in order and gives no text when the value is too short for them.

// Type 33: s64 seconds, u16 milliseconds, u16 microseconds.
std::optional<std::wstring> FormatTime64(ValueBytes value) {
    ByteReader in(value);
    const std::int64_t seconds = in.I64();
    const std::uint16_t milliseconds = in.U16();
    const std::uint16_t microseconds = in.U16();
    if (!in.Ok()) return std::nullopt;
    const std::wstring calendar = platform::LocalTimeText(seconds);
    if (calendar.empty()) return std::nullopt;
    // The precision of three pads with zeros, so 7 milliseconds print as "007". At most 19
    // characters of the calendar text are used.
    return FormatBounded(40, L"%.19ls.%.003hu%.003hu", calendar.c_str(), milliseconds,
                         microseconds);
}

// Type 34: packed-decimal hours, minutes, seconds, frames from the high byte down.
std::optional<std::wstring> FormatLtc(ValueBytes value) {
    ByteReader in(value);
    const std::uint32_t code = in.U32();
    if (!in.Ok()) return std::nullopt;
    // The mask clears the top bits of each byte that are not part of the decimal digits:
    // 0x92B45647 becomes 12345607 and prints as "12:34:56-07". The padding to eight digits keeps
    // the four substrings below at fixed places.
    const std::wstring hex = FormatBounded(16, L"%8.8X", code & 0x3f7f7f3fu);
    const std::wstring_view c = hex;
    return std::wstring(c.substr(0, 2)) + L":" + std::wstring(c.substr(2, 2)) + L":" +
           std::wstring(c.substr(4, 2)) + L"-" + std::wstring(c.substr(6, 2));
}

// Degrees, minutes and seconds of one coordinate, with its hemisphere letter.
std::optional<std::wstring> Coordinate(double degrees, wchar_t above, wchar_t otherwise) {
    double x = std::fabs(degrees);
    const std::optional<int> whole = WholePart(x);
    if (!whole) return std::nullopt;
    // The fraction is carried down twice by 60. For -12.5625 the whole part is 12, x becomes
    // 33.75, minutes are 33 and seconds 45.000; the sign survives only in the hemisphere letter.
    x = (x - *whole) * 60.0;
    const int minutes = static_cast<int>(x);
    const double seconds = std::fabs((x - minutes) * 60.0);
    // Zero is not above 0.0, so it takes the second letter.
    return FormatBounded(150, L"%d\u00B0%d'%.3f\"%lc", *whole, minutes, seconds,
                         static_cast<wint_t>(degrees > 0.0 ? above : otherwise));
}

// Type 35: f64 latitude, f64 longitude.
std::optional<std::wstring> FormatGps(ValueBytes value) {
    ByteReader in(value);
    const double latitudeDegrees = in.F64();
    const double longitudeDegrees = in.F64();
    if (!in.Ok()) return std::nullopt;
    const std::optional<std::wstring> latitude = Coordinate(latitudeDegrees, L'N', L'S');
    const std::optional<std::wstring> longitude = Coordinate(longitudeDegrees, L'E', L'W');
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
        // Kind 1 lands here together with every kind not listed above.
        default:
            return L"DATA_PKT_DISTANCE1_MEAS";
    }
}

// Type 37: a head of 26 bytes, then `count` u16 readings.
std::optional<std::wstring> FormatLidar(ValueBytes value) {
    constexpr std::size_t kListCapacity = 4000;
    ByteReader in(value);
    std::int16_t head[4];  // three values, then the packet kind
    for (std::int16_t& field : head)
        field = in.I16();
    const std::int32_t first = in.I32();
    const std::uint16_t second = in.U16();
    const std::uint16_t third = in.U16();
    const float angle = in.F32();
    const std::int32_t fourth = in.I32();
    const std::uint16_t count = in.U16();
    // Taking the readings as a sub-range before the Ok() test means that a count larger than the
    // bytes left gives no text instead of a partial list.
    ByteReader readings = in.Sub(2 * std::uint64_t{count});
    if (!in.Ok()) return std::nullopt;
    std::wstring list;
    // The length is tested before a reading is added, so the last one can overshoot by a few
    // characters; the resize below trims the list to 3999. The min keeps that resize from padding
    // a shorter list with NULs. An untrimmed list keeps its trailing comma.
    while (readings.Remaining() > 0 && list.size() < kListCapacity - 1) {
        list += std::to_wstring(readings.U16());
        list += L',';
    }
    list.resize(std::min(list.size(), kListCapacity - 1));
    // The "1" that ends the second group is literal text, not a field of the value.
    return FormatBounded(4200, L"%d,%d,%d|%ls,%d,%d,1|%d,%f,%d,%d|%ls", head[0], head[1], head[2],
                         LidarPacketKind(head[3]), first, second, third, static_cast<double>(angle),
                         fourth, int{count}, list.c_str());
}

// Type 39: 21 u32 words.
std::optional<std::wstring> FormatGrtHeader(ValueBytes value) {
    constexpr int kWords = 21;
    ByteReader in(value);
    std::wstring text;
    for (int i = 0; i < kWords; ++i) {
        const std::uint32_t word = in.U32();
        text += word == 0 ? std::wstring(L"0x0") : FormatBounded(16, L"0x%08X", word);
        text += i + 1 < kWords ? L"," : L"...";
    }
    // One test after the loop is enough, because text built from failed reads is dropped here. A
    // full text has 21 words of at most 10 characters, 20 commas and "...", 233 characters at
    // most, so the cut to 799 does not shorten it.
    if (!in.Ok()) return std::nullopt;
    return text.substr(0, 799);
}

// Types 40 and 41: mile posts, printed at single precision.
double MilePost(ByteReader& in) {
    // Going through float drops digits on purpose of the printed precision: 16777217.0 prints as
    // 16777216.000.
    return static_cast<double>(static_cast<float>(in.F64()));
}

std::optional<std::wstring> FormatDmi(ValueBytes value) {
    ByteReader in(value);
    const double post = MilePost(in);
    if (!in.Ok()) return std::nullopt;
    return FormatBounded(32, L"%.3f", post);
}

std::optional<std::wstring> FormatExtendedDmi(ValueBytes value) {
    ByteReader in(value);
    // The two reads are separate statements because C++ does not fix the order in which function
    // arguments are evaluated; inside the call below the posts could swap.
    const double first = MilePost(in);
    const double second = MilePost(in);
    if (!in.Ok()) return std::nullopt;
    return FormatBounded(32, L"%.3f,%.3f", first, second);
}

// Type 42: two UTF-16 texts of 130 characters and an i32 state.
std::optional<std::wstring> FormatInputLineState(ValueBytes value) {
    constexpr std::uint64_t kTextUnits = 130;
    ByteReader in(value);
    // Each sub-range takes the full 260 bytes however short its text is, so the state is read from
    // byte 520.
    ByteReader firstField = in.Sub(2 * kTextUnits);
    ByteReader secondField = in.Sub(2 * kTextUnits);
    const std::int32_t state = in.I32();
    if (!in.Ok()) return std::nullopt;
    const std::wstring first = platform::Utf16ToWide(firstField.Utf16z(kTextUnits));
    const std::wstring second = platform::Utf16ToWide(secondField.Utf16z(kTextUnits));
    // Any state other than 1, such as 2 or -1, prints as 0.
    return FormatBounded(260, L"%ls : %ls : %d", first.c_str(), second.c_str(), state == 1 ? 1 : 0);
}

// Type 43: f-number, focal length, exposure, gain, gamma.
std::optional<std::wstring> FormatCameraInfo(ValueBytes value) {
    ByteReader in(value);
    const double fNumber = in.F64();
    const int focalLength = in.I16();
    // Fields are read back to back with no alignment padding, so the exposure starts at byte 10.
    // Copying the value into an ordinary struct could place it elsewhere.
    const double exposure = in.F64();
    const double gain = in.F64();
    const double gamma = in.F64();
    if (!in.Ok()) return std::nullopt;
    return FormatBounded(256, L"f%.1f, %dmm, Exposure: %.2f, Gain: %.2f Gamma: %.2f", fNumber,
                         focalLength, exposure, gain, gamma);
}

// Type 44: kind, then minimum, maximum, average and deviation of R, G, B, then the region.
std::optional<std::wstring> FormatImageStatistics(ValueBytes value) {
    ByteReader in(value);
    const std::int16_t kind = in.I16();
    double levelValues[9];  // minimum, maximum, average of R, G, B
    for (double& level : levelValues)
        level = in.F64();
    double deviation[3];
    for (double& d : deviation)
        d = in.F64();
    std::int32_t roi[4];
    for (std::int32_t& edge : roi)
        edge = in.I32();
    if (!in.Ok()) return std::nullopt;
    int levels[9];
    for (int i = 0; i < 9; ++i) {
        // Levels are cut, not rounded: 127.9 prints as 127. One level that does not fit an int
        // drops the whole text, even for kind 1, where the G and B levels are not printed.
        const std::optional<int> level = WholePart(levelValues[i]);
        if (!level) return std::nullopt;
        levels[i] = *level;
    }
    // Values are grouped by statistic and then by channel, so the first channel's minimum, maximum
    // and average are at 0, 3 and 6.
    if (kind == 1) {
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

struct LayoutEntry {
    std::int32_t type;
    LayoutFormatter format;
};

// The lookup compares type numbers and does not use the position, so entries may stand in any
// order, but a repeated type would find its first entry.
constexpr LayoutEntry kLayouts[] = {
    {33, &FormatTime64},      {34, &FormatLtc},
    {35, &FormatGps},         {37, &FormatLidar},
    {39, &FormatGrtHeader},   {40, &FormatDmi},
    {41, &FormatExtendedDmi}, {42, &FormatInputLineState},
    {43, &FormatCameraInfo},  {44, &FormatImageStatistics},
};

}  // namespace

std::optional<std::wstring> FormatBaseValue(std::int32_t baseFormat, std::wstring_view format,
                                            ValueBytes value) {
    // Stored type, passed type and FormatArgument must agree in each case. The stored type decides
    // the sign: bytes FF FF print through "%d" as -1 in case 3 and as 65535 in case 4.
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

// A type without an entry, such as 36 or 38, gives null, so the result must be tested before it is
// called.
LayoutFormatter FindLayoutFormatter(std::int32_t type) {
    for (const LayoutEntry& entry : kLayouts) {
        if (entry.type == type) return entry.format;
    }
    return nullptr;
}

}  // namespace seqlib::detail
