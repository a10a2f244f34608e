/*
 * Formats libtiff's errors and warnings into single lines and passes them to the platform's
 * message output. Both handlers share Report and differ only in the word they give it.
 */
#include "pixmorph/TiffMessages.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/LibraryMessage.h"

namespace pixmorph {
namespace {

constexpr std::size_t kTextCapacity = 199;

void Report(const char* kind, const char* module, const char* format, va_list args) {
    char message[kTextCapacity + 1];
    // Longer messages are cut here to 199 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    std::string text =
        std::string("TIFF ") + kind + " : " + (module != nullptr ? module : "") + ", " + message;
    // The prefix and module name lengthen the text again, so the limit is applied a second time.
    if (text.size() > kTextCapacity) text.resize(kTextCapacity);
    platform::LibraryMessage("libtiff", text);
}

void TiffErrorHandler(const char* module, const char* format, va_list args) {
    Report("error", module, format, args);
}

void TiffWarningHandler(const char* module, const char* format, va_list args) {
    Report("warning", module, format, args);
}

}  // namespace

void InstallTiffMessageHandlers() {
    static std::once_flag once;
    // Concurrent first callers wait until both handlers are set.
    std::call_once(once, [] {
        TIFFSetErrorHandler(&TiffErrorHandler);
        TIFFSetWarningHandler(&TiffWarningHandler);
    });
}

}  // namespace pixmorph
