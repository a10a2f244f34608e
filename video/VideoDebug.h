// Debug lines of the video sequencers: the program's file name without folder and extension,
// ": " and the text, at most 1024 characters in all, through the platform debug output.
#pragma once

void VideoDebugPrintf(const wchar_t* format, ...);
