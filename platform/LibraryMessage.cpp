/*
 * Trims, labels and widens a library's message, then passes it on in one debug output call.
 */
#include "platform/LibraryMessage.h"

#include <string>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace platform {

void LibraryMessage(std::string_view library, std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::string line(library);
    line += ": ";
    line += text;
    std::wstring wide = Utf8ToWide(line);
    // The label counts towards the cut; the newline follows it and so survives.
    if (wide.size() > kLibraryMessageCapacity) wide.resize(kLibraryMessageCapacity);
    wide += L'\n';
    DebugOutput(wide);
}

}  // namespace platform
