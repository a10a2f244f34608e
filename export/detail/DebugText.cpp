/*
 * Builds one line of text from the program's name and a printf-style message, and passes it to the
 * platform's debug output as wide characters.
 */
#include "export/detail/DebugText.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace exporter::detail {
namespace {

constexpr std::size_t kLineCapacity = 1024;  // characters with the terminator

const std::string& ProgramStem() {
    // Looked up once and then reused; if the link cannot be read the stem is empty and lines begin
    // with ": ".
    static const std::string stem = [] {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : exe.stem().string();
    }();
    return stem;
}

}  // namespace

void DebugText(const char* format, ...) {
    char text[kLineCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = ProgramStem() + ": " + text;
    if (line.size() >= kLineCapacity) line.resize(kLineCapacity - 1);
    platform::DebugOutput(platform::Utf8ToWide(line));
}

}  // namespace exporter::detail
