// Fixtures shared by the tests of every folder.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"

namespace testing_support {

// A fresh folder on a real file system (under $TARNEL_TEST_TMP, which the build points into its
// own tree, else the system's temporary folder), removed with its contents at destruction.
class TempDir {
  public:
    TempDir();
    // The folder under `root` (created if needed) instead.
    explicit TempDir(const std::filesystem::path& root);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Wide path of a file inside the folder.
    std::wstring File(const std::wstring& name) const;

  private:
    std::filesystem::path path_;
};

// Captures every debug-output line while it lives.
class DebugCapture {
  public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    // One entry per DebugOutput call, its trailing line feed removed.
    std::vector<std::wstring> Lines() const;
    // The text of every call exactly as written, concatenated.
    std::wstring Joined() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> lines_;
    platform::DebugSink previous_;
};

// Sets an environment variable (`value` null: unsets it) while it lives, then restores it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points TESSAL_REGISTRY at an empty store in a temporary folder while it lives.
class TempRegistry {
  public:
    TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;
    const std::string& StoreFile() const { return file_; }

  private:
    TempDir dir_;
    std::string file_;
    ScopedEnvironment variable_;
};

// Sends what the process writes to stderr into a file while it lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Everything written so far.
    std::string Text() const;

  private:
    TempDir dir_;
    std::filesystem::path file_;
    int saved_ = -1;
};

}  // namespace testing_support
