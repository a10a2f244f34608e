// JPEG files from encoded records (an i32 length that counts itself, then the stream), and the
// still-image export's JPEG encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/detail/Raster.h"

namespace exporter::detail {

enum class RecordWrite { Written, BadLength, Failed };

// Writes bytes 4 to length - 1 of the record as the file (replacing one there). BadLength when
// the length word is below 4 or beyond the `recordBytes` that may be read; Failed when the
// file cannot be created or written.
RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::wstring& path);

// Encodes an 8-bit grey or BGR raster at `quality` with the EXIF bytes (may be none) and writes
// the JPEG file at the UTF-8 path.
bool EncodeJpeg(const Raster& raster, const std::string& path, int quality,
                const std::uint8_t* exif, std::uint16_t exifLength);

}  // namespace exporter::detail
