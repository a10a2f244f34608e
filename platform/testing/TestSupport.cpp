#include "platform/testing/TestSupport.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/Text.h"

namespace testing_support {
namespace {

std::filesystem::path TempRoot() {
    if (const char* root = std::getenv("TARNEL_TEST_TMP"); root != nullptr && *root != '\0') {
        return root;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

TempDir::TempDir() : TempDir(TempRoot()) {}

TempDir::TempDir(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    std::string pattern = (root / "tarnel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::wstring TempDir::File(const std::wstring& name) const {
    return platform::Utf8ToWide((path_ / platform::WideToUtf8(name)).string());
}

DebugCapture::DebugCapture() {
    previous_ = platform::SetDebugSink([this](std::wstring_view text) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    });
}

DebugCapture::~DebugCapture() {
    platform::SetDebugSink(std::move(previous_));
}

std::vector<std::wstring> DebugCapture::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::wstring> lines = lines_;
    for (std::wstring& line : lines) {
        if (!line.empty() && line.back() == L'\n') line.pop_back();
    }
    return lines;
}

std::wstring DebugCapture::Joined() const {
    std::lock_guard lock(mutex_);
    std::wstring joined;
    for (const std::wstring& line : lines_)
        joined += line;
    return joined;
}

void DebugCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

TempRegistry::TempRegistry() : file_((dir_.Path() / "registry").string()) {
    if (const char* previous = std::getenv("TESSAL_REGISTRY"); previous != nullptr) {
        previous_ = previous;
        hadPrevious_ = true;
    }
    setenv("TESSAL_REGISTRY", file_.c_str(), 1);
}

TempRegistry::~TempRegistry() {
    if (hadPrevious_) {
        setenv("TESSAL_REGISTRY", previous_.c_str(), 1);
    } else {
        unsetenv("TESSAL_REGISTRY");
    }
}

}  // namespace testing_support
