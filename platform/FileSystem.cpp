#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/File.h"
#include "platform/detail/NativePath.h"

namespace platform {
namespace {

bool StatPath(std::wstring_view path, struct stat& info) {
    const std::optional<std::string> native = detail::NativePath(path);
    return native && ::stat(native->c_str(), &info) == 0;
}

}  // namespace

bool DeleteFile(std::wstring_view path) {
    const std::optional<std::string> native = detail::NativePath(path);
    return native && ::unlink(native->c_str()) == 0;
}

bool RenameFile(std::wstring_view from, std::wstring_view to) {
    const std::optional<std::string> source = detail::NativePath(from);
    const std::optional<std::string> target = detail::NativePath(to);
    return source && target && ::rename(source->c_str(), target->c_str()) == 0;
}

bool FileExists(std::wstring_view path) {
    struct stat info;
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(std::wstring_view path) {
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool CreateFolder(std::wstring_view path) {
    const std::optional<std::string> native = detail::NativePath(path);
    if (!native) return false;
    if (::mkdir(native->c_str(), 0777) == 0) return true;
    const int error = errno;
    if (error == EEXIST && IsFolder(path)) return true;
    errno = error;
    return false;
}

std::wstring IndexStreamPath(std::wstring_view path) {
    std::wstring index(path);
    index += L":index";
    return index;
}

bool DeleteWithIndexStream(std::wstring_view path) {
    if (!DeleteFile(path)) return false;
    return DeleteFile(IndexStreamPath(path)) || errno == ENOENT;
}

// The index goes with its sequence. A sequence without an index replaces the target's index
// too, so the renamed file is never paired with a stale one. When the index cannot follow, the
// sequence is moved back and the call fails.
bool RenameWithIndexStream(std::wstring_view from, std::wstring_view to) {
    if (!RenameFile(from, to)) return false;
    const std::wstring fromIndex = IndexStreamPath(from);
    const std::wstring toIndex = IndexStreamPath(to);
    if (RenameFile(fromIndex, toIndex)) return true;
    if (errno == ENOENT && !FileExists(fromIndex)) {
        if (DeleteFile(toIndex) || errno == ENOENT) return true;
    }
    const int error = errno;
    RenameFile(to, from);
    errno = error;
    return false;
}

}  // namespace platform
