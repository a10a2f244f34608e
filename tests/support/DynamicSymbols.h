// The defined dynamic symbols of a shared library, as nm lists them.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace testing_support {

inline std::set<std::string> DynamicSymbols(const char* file) {
    const std::string command = std::string("nm -D --defined-only --format=posix ") + file;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> symbols;
    if (!pipe) return symbols;
    std::array<char, 1024> line{};
    while (std::fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        const std::string text(line.data());
        symbols.insert(text.substr(0, text.find(' ')));
    }
    return symbols;
}

}  // namespace testing_support
