/*
 * Loads the exporter's settings from the registry and writes back a starting entry for what it
 * finds missing, so that the values are there to be edited.
 */
#include "export/ExporterSettings.h"

#include <string_view>

namespace {

constexpr std::wstring_view kKey = L"Software\\Tessal";
constexpr std::size_t kMaxText = 259;

// The value's flag, or `absent` after creating the value with 1.
bool ReadFlag(platform::Registry& registry, std::wstring_view name, bool absent) {
    // Any number other than 0 counts as true.
    if (const auto value = registry.GetDword(kKey, name)) return *value != 0;
    // The stored 1 is independent of `absent`: KeepYUV10bit reads as false in the run that creates
    // it and as true from the next read on.
    registry.SetDword(kKey, name, 1);
    return absent;
}

// The value's text (cut to 259 characters); an empty or missing value is written empty.
std::wstring ReadText(platform::Registry& registry, std::wstring_view name) {
    std::wstring text = registry.GetString(kKey, name).value_or(std::wstring());
    if (text.empty()) registry.SetString(kKey, name, L"");
    // The cut affects the returned text; the registry keeps the long one.
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

}  // namespace

ExporterSettings ReadExporterSettings(platform::Registry& registry) {
    ExporterSettings settings;
    if (!registry.KeyExists(kKey)) return settings;
    settings.msb = ReadFlag(registry, L"MSB", true);
    settings.keepYuv10Bit = ReadFlag(registry, L"KeepYUV10bit", false);
    settings.ippBmp = ReadFlag(registry, L"IPPBMP", true);
    settings.exifCopyright = ReadText(registry, L"EXIFCopyright");
    settings.exifArtist = ReadText(registry, L"EXIFArtist");
    settings.exifAperture = ReadText(registry, L"EXIFAperture");
    settings.exifFocalLength = ReadText(registry, L"EXIFFocalLength");
    return settings;
}
