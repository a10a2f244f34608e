// JPEG records of the encoder (pixmorph/JpegEncoder.h: an i32 length that counts itself, then
// the stream) and the files written from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pixmorph {

// The stream a record holds: bytes 4 to length - 1. None when the record is null, or its length
// word is below 4 or beyond the `recordBytes` that may be read.
std::optional<std::span<const std::uint8_t>> JpegRecordStream(const std::uint8_t* record,
                                                              std::size_t recordBytes);

enum class RecordWrite { Written, BadLength, Failed };

// Writes the record's stream as the file at the UTF-8 path (replacing one there). BadLength when
// the record holds no stream (see JpegRecordStream); Failed when the file cannot be created or
// written.
RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::string& path);

}  // namespace pixmorph
