// JPEG files from the encoder's records (pixmorph/JpegEncoder.h: an i32 length that counts
// itself, then the stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixmorph {

enum class RecordWrite { Written, BadLength, Failed };

// Writes bytes 4 to length - 1 of the record as the file at the UTF-8 path (replacing one
// there). BadLength when the length word is below 4 or beyond the `recordBytes` that may be
// read; Failed when the file cannot be created or written.
RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::string& path);

}  // namespace pixmorph
