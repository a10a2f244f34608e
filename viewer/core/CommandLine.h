// The program's command line: "-pos left top width height" sets the window rectangle, any other
// argument names a sequence to open. The first named file that exists is opened and ends the
// walk, unless its open throws: that is reported and the walk goes on with the next argument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// What the walk does, step by step in the order of the arguments.
struct StartupSteps {
    std::function<void(const std::wstring& line)> debugPrint;
    std::function<void(const WindowRect& rect)> setPlacement;
    std::function<bool(const std::wstring& path)> fileExists;
    // True when the sequence opened; may throw.
    std::function<bool(const std::wstring& path)> openFile;
    // An open that threw, with what the exception said.
    std::function<void(const std::wstring& path, const std::wstring& reason)> openThrew;
};

enum class StartupOpen {
    kOpened,
    kFailed,  // the first existing file did not open
    kNone,    // no named file exists (or every open threw): the Open dialog's turn
};

// Walks the arguments after the program name. Relative paths are made absolute against
// `currentFolder`. The four arguments behind "-pos" are its values, each a number with leading
// blanks and a sign, up to its first other character (0 without a digit); with fewer than four
// behind it, nothing is placed and the walk ends.
StartupOpen WalkCommandLine(const std::vector<std::wstring>& arguments,
                            const std::filesystem::path& currentFolder, const StartupSteps& steps);

// What tells the user why the sequence named on the command line did not open.
std::wstring OpenFailureText(std::wstring_view path, std::wstring_view reason);

}  // namespace viewer
