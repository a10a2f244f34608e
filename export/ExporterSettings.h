// The exporter's tuning values in the current user's "Software\Tessal" key. The key is never
// created: without it nothing is read or written and the defaults stand. A missing value is
// created (DWORDs with 1, texts empty).
#pragma once

#include <string>

#include "platform/Registry.h"

struct ExporterSettings {
    bool msb = true;            // "MSB"
    bool keepYuv10Bit = false;  // "KeepYUV10bit"; stays false when the value had to be created
    bool ippBmp = true;         // "IPPBMP"
    // "EXIFCopyright", "EXIFArtist", "EXIFAperture", "EXIFFocalLength": at most 259 characters.
    std::wstring exifCopyright;
    std::wstring exifArtist;
    std::wstring exifAperture;
    std::wstring exifFocalLength;
};

ExporterSettings ReadExporterSettings(platform::Registry& registry);
