// Arbitrary bytes as the value of one metadata item, formatted as every kind of value the
// library prints: the extended-GPS record, each built-in layout and each base format through a
// format string that also comes from the input. A value too short for its layout, or a format
// that is refused, gives no text; nothing reads outside the value or writes past a text.
//
// Input: byte 0 picks the kind (0: extended GPS; 1 to 15: a layout type 30 + n; 16 to 27: base
// format n - 16), byte 1 is the length of the format string that follows (one byte a
// character), the rest is the value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/DebugOutput.h"
#include "seqlib/Image.h"
#include "seqlib/detail/MetadataFormat.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::size_t kLongestText = 4200;  // the lidar list, the longest text of a layout

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugSink([](std::wstring_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t kind = data[0];
    const std::size_t formatLength = std::min<std::size_t>(data[1], size - 2);
    const std::wstring format(data + 2, data + 2 + formatLength);
    const std::span<const std::uint8_t> value(data + 2 + formatLength, size - 2 - formatLength);

    if (kind == 0) {
        YMetadata item;
        item.SetType(YMetadataTessalGPSExtended::kType);
        Check(item.SetData(value.data(), value.size()));
        YMetadataTessalGPSExtended::FormatText(item);
        Check(item.Text() != nullptr);
        YMetadataTessalGPSExtended gps;
        Check(gps.FillFrom(item) == seqlib::ParseGpsExtendedRecord(value).has_value());
    } else if (kind < 16) {
        if (const auto layout = seqlib::detail::FindLayoutFormatter(30 + kind)) {
            const std::optional<std::wstring> text = layout(value);
            Check(!text || text->size() < kLongestText);
        }
    } else {
        const std::optional<std::wstring> text =
            seqlib::detail::FormatBaseValue(kind - 16, format, value);
        Check(!text || text->size() < seqlib::detail::kBaseTextCapacity);
    }
    return 0;
}
