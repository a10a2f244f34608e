/*
 * Scoped helpers that change the disk or process-wide state when built and put it back when
 * destroyed. The registry and stderr helpers hold a temporary folder as their first member, so it
 * is destroyed last, after what uses it. Captured debug text is shared with the sink under a
 * mutex, while captured stderr text goes through a file.
 */
#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    // A folder that could not be created makes mkdtemp below fail, which throws.
    std::filesystem::create_directories(root, error);
    // mkdtemp overwrites the six X in place, so pattern holds the real path afterwards.
    std::string pattern = (root / "tarnel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name); previous != nullptr) previous_ = previous;
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that was set but empty comes back empty; one that was missing is removed.
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// Members initialise in declaration order, dir_, file_, variable_, each using the one before. Only
// the path is made here, not the file.
TempRegistry::TempRegistry()
    : file_((dir_.Path() / "registry").string()), variable_("TESSAL_REGISTRY", file_.c_str()) {}

StderrCapture::StderrCapture() : file_(dir_.Path() / "stderr") {
    // Text buffered earlier must still reach the old stderr.
    std::fflush(stderr);
    const int file = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) throw std::system_error(errno, std::generic_category(), "open " + file_.string());
    // The copy keeps the old stderr open for the destructor to put back.
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

std::string StderrCapture::Text() const {
    std::fflush(stderr);
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
