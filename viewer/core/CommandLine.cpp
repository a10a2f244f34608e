/*
 * Turns the start-up arguments into calls on the caller's steps: one loop hands over window
 * rectangles and tries file names until an open returns true or false. Each effect goes through a
 * function of StartupSteps, so those that the arguments reach must be set: calling an empty
 * std::function throws.
 */
#include "viewer/core/CommandLine.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <limits>

#include "platform/Text.h"

namespace viewer {
namespace {

constexpr std::size_t kPlacementValues = 4;

// A decimal integer with leading blanks and a sign, up to the first other character; 0 when no
// digit follows. Values beyond 32 bits saturate.
std::int32_t ParseNumber(const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    std::int64_t value = 0;
    for (; at < text.size() && std::iswdigit(text[at]); ++at) {
        // Capped at 2^31, one above the positive limit, so that -2147483648 keeps its exact value
        // while 2147483648 without a sign is clamped to 2147483647. The cap also keeps a long run
        // of digits from overflowing the 64-bit product.
        value = std::min<std::int64_t>(value * 10 + (text[at] - L'0'),
                                       std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::wstring AbsolutePath(std::wstring path, const std::filesystem::path& currentFolder) {
    std::erase(path, L'"');
    std::filesystem::path narrow(platform::WideToUtf8(path));
    if (narrow.is_absolute()) return path;
    // Works on the text alone: ../a.seq against /data/run gives /data/a.seq, without following
    // symbolic links.
    return platform::Utf8ToWide((currentFolder / narrow).lexically_normal().string());
}

}  // namespace

StartupOpen WalkCommandLine(const std::vector<std::wstring>& arguments,
                            const std::filesystem::path& currentFolder, const StartupSteps& steps) {
    for (std::size_t i = 0; i < arguments.size();) {
        steps.debugPrint(arguments[i]);
        if (arguments[i] == L"-pos") {
            // With -pos at index 0, five arguments leave 5 - 0 - 1 = 4 values, just enough. i is
            // below the size here, so the unsigned subtraction cannot wrap.
            if (arguments.size() - i - 1 < kPlacementValues) return StartupOpen::kNone;
            steps.debugPrint(L"Set initial window position");
            steps.setPlacement({ParseNumber(arguments[i + 1]), ParseNumber(arguments[i + 2]),
                                ParseNumber(arguments[i + 3]), ParseNumber(arguments[i + 4])});
            i += 1 + kPlacementValues;
            continue;
        }
        const std::wstring path = AbsolutePath(arguments[i], currentFolder);
        // Moves on before the file is tried, so that a missing file and an open that threw both
        // lead to the next argument.
        ++i;
        if (!steps.fileExists(path)) continue;
        try {
            return steps.openFile(path) ? StartupOpen::kOpened : StartupOpen::kFailed;
        } catch (const std::exception& error) {
            steps.openThrew(path, platform::Utf8ToWide(error.what()));
        } catch (...) {
            steps.openThrew(path, L"an unknown error");
        }
    }
    return StartupOpen::kNone;
}

std::wstring OpenFailureText(std::wstring_view path, std::wstring_view reason) {
    std::wstring text = L"cannot open ";
    text += path;
    text += L": ";
    text += reason;
    return text;
}

}  // namespace viewer
