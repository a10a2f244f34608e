// Opening and creating the file of a disk video sequence, the same for every disk class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/SequenceHeader.h"

// Opens an existing sequence: read-only when `readOnly`, else for reading and writing, falling
// back to read-only (the debug line "Trying to open as read-only", `readOnly` then set); then
// reads and validates its 1024-byte header into `header` and gives the file's size. 0, or 60
// for an empty path, 61 when the file does not open, 47 for an empty file or an invalid header
// (the file is then left open for the caller to close).
std::uint32_t OpenVideoSequenceFile(std::wstring_view path, bool& readOnly,
                                    platform::File& sequence, SequenceHeader& header,
                                    std::uint64_t& fileSize);
// Makes the folders of `path` and creates the sequence file there, replacing one that exists.
bool CreateVideoSequenceFile(std::wstring_view path, platform::File& sequence);

// "%s.metadata": the per-frame metadata file of the sequence at `path`.
std::wstring VideoMetadataPath(std::wstring_view path);
// AttachMetadataFile of a disk class: only for an open sequence that holds no frame yet, the
// metadata file created and header flag 0x10 set.
bool AttachVideoMetadataFile(platform::File& sequence, SequenceHeader& header,
                             YMetadataFile& metadata, std::wstring_view path,
                             std::int32_t fixedRecordSize, std::int32_t infoSize);
// Opening: the metadata file, when the header says there is one.
void OpenVideoMetadataFile(const SequenceHeader& header, YMetadataFile& metadata,
                           std::wstring_view path, bool readOnly);
// The write index of an opened sequence: behind its frames, lowered to the saved write index
// when that is not 0 and not above frame count + 1.
std::uint32_t OpenedWriteIndex(const SequenceHeader& header);
