// Writes that cannot all reach the disk, for the tests of the disk sequencers: a file-size
// limit that makes this process's writes past it fail, and a small file system that fills up.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"

extern char** environ;

namespace seqlib::disk_test {

// While it lives, writes of this process past `bytes` into any file fail (EFBIG), as the
// writes of a full disk do.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limit{bytes, previous_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    sighandler_t previousSignal_ = SIG_DFL;
};

// Runs a program with arguments; true when it exits with 0.
inline bool Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh ext4 file system of a few megabytes in an image file, loop-mounted in `folder`
// while the object lives. Mounting needs root; Reason() says why there is none.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::filesystem::path& folder, int megabytes)
        : image_(folder / "disk.img"), mountPoint_(folder / "mnt") {
        if (::geteuid() != 0) {
            reason_ = "mounting a small file system needs root";
            return;
        }
        std::filesystem::create_directories(mountPoint_);
        mounted_ = Run({"truncate", "-s", std::to_string(megabytes) + "M", image_.string()}) &&
                   Run({"mkfs.ext4", "-q", "-F", image_.string()}) &&
                   Run({"mount", "-o", "loop", image_.string(), mountPoint_.string()});
        if (!mounted_) reason_ = "no loop-mounted file system can be made here";
    }
    ~SmallFileSystem() {
        if (mounted_) Run({"umount", mountPoint_.string()});
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    std::wstring File(const std::string& name) const {
        return platform::Utf8ToWide((mountPoint_ / name).string());
    }
    std::uint64_t FreeBytes() const {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(mountPoint_.c_str(), &info), 0);
        return std::uint64_t{info.f_bavail} * info.f_frsize;
    }

  private:
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace seqlib::disk_test
