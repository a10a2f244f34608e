#include "viewer/core/DebugPrint.h"

#include <filesystem>
#include <system_error>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace viewer {
namespace {

constexpr std::size_t kLineCapacity = 1024;
constexpr std::size_t kNameCapacity = 256;

// The executable's file name without folder and extension.
std::wstring ProgramName() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return L"tarnel";
    return platform::Utf8ToWide(exe.stem().string()).substr(0, kNameCapacity);
}

}  // namespace

std::wstring DebugLine(std::wstring_view programName, std::wstring_view text) {
    std::wstring line(programName.substr(0, kNameCapacity));
    line += L": ";
    line += text;
    if (line.size() > kLineCapacity - 1) line.resize(kLineCapacity - 1);
    return line;
}

void DebugPrint(std::wstring_view text) {
    static const std::wstring name = ProgramName();
    platform::DebugOutput(DebugLine(name, text));
}

}  // namespace viewer
