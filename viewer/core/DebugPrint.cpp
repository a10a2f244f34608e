/*
 * Builds one bounded line from the program's name and a text and sends it to the debug output or
 * to stderr. Both ways go through DebugLine, so they share its prefix and its cut.
 */
#include "viewer/core/DebugPrint.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace viewer {
namespace {

constexpr std::size_t kLineCapacity = 1024;
constexpr std::size_t kNameCapacity = 256;

// The executable's file name without folder and extension.
const std::wstring& ProgramName() {
    // Worked out once, at the first call; later calls share the string.
    static const std::wstring name = [] {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::wstring(L"tarnel");
        return platform::Utf8ToWide(exe.stem().string()).substr(0, kNameCapacity);
    }();
    return name;
}

}  // namespace

std::wstring DebugLine(std::wstring_view programName, std::wstring_view text) {
    std::wstring line(programName.substr(0, kNameCapacity));
    line += L": ";
    line += text;
    // Leaves at most 1023 characters: a 256-character name and the separator take 258, so 765
    // remain for the text.
    if (line.size() > kLineCapacity - 1) line.resize(kLineCapacity - 1);
    return line;
}

void DebugPrint(std::wstring_view text) {
    platform::DebugOutput(DebugLine(ProgramName(), text));
}

void TellUser(std::wstring_view text) {
    // The line end is added after the cut, so even the longest text keeps it.
    const std::string line = platform::WideToUtf8(DebugLine(ProgramName(), text)) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace viewer
