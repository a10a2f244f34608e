// Messages of the outside libraries (codecs, file-format libraries) on the debug output, all in
// one form: "<library>: <text>", one line each, at most kLibraryMessageCapacity characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t kLibraryMessageCapacity = 1023;

// `text` is the library's own message (UTF-8, as the libraries give it); the line ends that
// many libraries put at its end are dropped, and the line gets one of its own.
void LibraryMessage(std::string_view library, std::string_view text);

}  // namespace platform
