#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixmorph::detail {

// Writes `length` bytes as the whole file at the UTF-8 path (replacing one there); false when
// the file cannot be created or any byte cannot be written.
bool WriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length);

}  // namespace pixmorph::detail
