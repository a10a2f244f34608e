// The extended-GPS record (type-36 item): its parse and its display text.
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "platform/ByteReader.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "seqlib/Image.h"

namespace seqlib {
namespace {

// A record of exactly this length is version 0, which has no version field.
constexpr std::size_t kVersion0Length = 44;
// Bytes that each version needs behind its version field.
constexpr std::array<std::size_t, 5> kFieldBytes{44, 44, 46, 48, 64};

constexpr std::size_t kTextCapacity = 512;

// Degrees, minutes and seconds of |value|. The whole parts are printed through "%.0f" so that
// values beyond the range of int (from a damaged file) print instead of overflowing.
std::wstring FormatAngle(double value, wchar_t hemisphere) {
    double x = std::fabs(value);
    const double degrees = std::trunc(x);
    x = (x - degrees) * 60.0;
    const double minutes = std::trunc(x);
    const double seconds = std::fabs((x - minutes) * 60.0);
    std::wstring text =
        platform::FormatBounded(kTextCapacity, L"%.0f\u00b0%.0f'%.3f\"", degrees, minutes, seconds);
    text += hemisphere;
    return text;
}

std::wstring FormatRecord(const GpsExtendedRecord& r) {
    std::wstring text = FormatAngle(r.latitude, r.latitude < 0.0 ? L'S' : L'N');
    text += L' ';
    text += FormatAngle(r.longitude, r.longitude < 0.0 ? L'W' : L'E');
    text += platform::FormatBounded(kTextCapacity, L" Altitude:%.2f Speed:%.2f Bearing:%.2f",
                                    r.altitude, r.speed, r.bearing);
    if (r.version == 4) {
        text += platform::FormatBounded(kTextCapacity, L" Pitch:%.2f Roll:%.2f", r.pitch, r.roll);
    }
    // Weekday to seconds of the local time; empty when the C library cannot convert it.
    const std::wstring date = platform::LocalTimeText(r.seconds).substr(0, 19);
    text += L' ';
    text += date;
    if (r.version >= 2) text += platform::FormatBounded(kTextCapacity, L".%03d", r.milliseconds);
    if (r.version >= 3) text += platform::FormatBounded(kTextCapacity, L".%03d", r.microseconds);
    if (text.size() > kTextCapacity - 1) text.resize(kTextCapacity - 1);
    return text;
}

}  // namespace

std::optional<GpsExtendedRecord> ParseGpsExtendedRecord(std::span<const std::uint8_t> data) {
    GpsExtendedRecord r;
    platform::ByteReader in(data);
    if (data.size() != kVersion0Length) r.version = in.I16();
    if (!in.Ok() || r.version < 0 || static_cast<std::size_t>(r.version) >= kFieldBytes.size() ||
        in.Remaining() < kFieldBytes[static_cast<std::size_t>(r.version)]) {
        return std::nullopt;
    }
    r.latitude = in.F64();
    r.longitude = in.F64();
    r.altitude = in.F64();
    r.speed = in.F64();
    r.bearing = in.F64();
    r.seconds = in.I32();
    if (r.version >= 2) r.milliseconds = in.I16();
    if (r.version >= 3) r.microseconds = in.I16();
    if (r.version == 4) {
        r.pitch = in.F64();
        r.roll = in.F64();
    }
    r.validFields = r.version == 4 ? 255 : 63;
    return r;
}

}  // namespace seqlib

bool YMetadataTessalGPSExtended::FillFrom(const YMetadata& item) {
    const bool copied = CopyFrom(item);
    const std::optional<seqlib::GpsExtendedRecord> record =
        seqlib::ParseGpsExtendedRecord(item.Bytes());
    static_cast<seqlib::GpsExtendedRecord&>(*this) = record.value_or(seqlib::GpsExtendedRecord{});
    return copied && record.has_value();
}

void YMetadataTessalGPSExtended::FormatText(YMetadata& item) {
    const std::optional<seqlib::GpsExtendedRecord> record =
        seqlib::ParseGpsExtendedRecord(item.Bytes());
    if (!record) {
        item.SetText(L"Unknown GPS data version");
        return;
    }
    try {
        item.SetText(seqlib::FormatRecord(*record).c_str());
    } catch (const std::bad_alloc&) {
        // The text stays as it was.
    }
}
