// File helpers of the library: making the folders of a path, and the frame-rate pair at byte
// 128 of a file (where an AVI file's first stream header keeps its time scale and rate).
#pragma once

#include <cstddef>
#include <string_view>

// Longest path that CreatePathDirectories handles; a longer one creates nothing.
inline constexpr std::size_t kMaxPathLength = 259;

// Creates every folder along `path`, at each "/" that does not follow ":"; the part after the
// last "/" (the file name) is not created. Existing folders and failures are ignored: a folder
// that cannot be made shows up when the caller creates its file.
void CreatePathDirectories(std::wstring_view path);

// rate / scale of the two little-endian i32 at byte 128 (scale 1 and rate 0 when they cannot
// be read); 0.0 for a missing file or a scale of 0.
double ReadRateRatio(std::wstring_view path);

// Writes the pair 1000000, floor(rate x 1000000 + 0.5) at byte 128 of an existing file; does
// nothing when the file cannot be opened.
void WriteRateRatio(std::wstring_view path, double rate);
