// Fixtures shared by the tests of every folder.
#pragma once

#include <filesystem>
#include <mutex>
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

// Points TESSAL_REGISTRY at an empty store in a temporary folder while it lives.
class TempRegistry {
  public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;
    const std::string& StoreFile() const { return file_; }

  private:
    TempDir dir_;
    std::string file_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace testing_support
