/*
 * Writes a byte buffer to disk through C stdio, folding each failure into one bool.
 */
#include "pixmorph/detail/WholeFile.h"

#include <cstdio>

namespace pixmorph::detail {

bool WriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    // fclose comes first in the expression, so the file is closed even after a short write, and an
    // error while flushing buffered bytes still gives false.
    return std::fclose(file) == 0 && written;
}

}  // namespace pixmorph::detail
