/*
 * Opens or creates a sequence file, ties its metadata file to it by name and header flag, and
 * works out where writing resumes. An open settles the access mode first, then checks size and
 * header; the header it fills is what the metadata and write-index functions read afterwards.
 * Failures come back as codes or false, and closing the file is left to the caller.
 */
#include "video/VideoSequenceFile.h"

#include <string>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FileUtilities.h"
#include "video/VideoDebug.h"

std::uint32_t OpenVideoSequenceFile(std::wstring_view path, bool& readOnly,
                                    platform::File& sequence, SequenceHeader& header,
                                    std::uint64_t& fileSize) {
    if (path.empty()) return kErrFileNotFound;
    if (readOnly) {
        if (!sequence.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting))
            return kErrCannotOpenFile;
    } else if (!sequence.Open(path, platform::FileAccess::ReadWrite,
                              platform::FileCreation::OpenExisting)) {
        VideoDebugPrintf(L"Trying to open as read-only");
        if (!sequence.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting))
            return kErrCannotOpenFile;
        // Set only once the second open has succeeded, so the caller learns that this file cannot
        // be written.
        readOnly = true;
    }
    const std::optional<std::uint64_t> size = sequence.Size();
    bool changed = false;
    // The tests run in this order, so only a header block that was read in full reaches
    // validation.
    if (!size || *size == 0 ||
        !seqlib::ReadHeaderBlock(sequence, seqlib::kSequenceHeaderSize, header) ||
        !ValidateHeader(header, changed)) {
        return kErrNoSequenceOrInvalidImage;
    }
    fileSize = *size;
    return kErrSuccess;
}

bool CreateVideoSequenceFile(std::wstring_view path, platform::File& sequence) {
    // Creating a file does not create its missing parent folders, so they have to exist first.
    CreatePathDirectories(std::wstring(path));
    return sequence.Open(path, platform::FileAccess::ReadWrite,
                         platform::FileCreation::CreateAlways);
}

std::wstring VideoMetadataPath(std::wstring_view path) {
    return std::wstring(path) + L".metadata";
}

bool AttachVideoMetadataFile(platform::File& sequence, SequenceHeader& header,
                             YMetadataFile& metadata, std::wstring_view path,
                             std::int32_t fixedRecordSize, std::int32_t infoSize) {
    if (!sequence.IsOpen() || header.allocatedFrames != 0) return false;
    metadata.Create(VideoMetadataPath(path), fixedRecordSize, infoSize);
    // This changes only the header copy in memory; the flag must reach the file for a later open
    // to look for the metadata.
    header.flags |= kFlagMetadataFile;
    return true;
}

void OpenVideoMetadataFile(const SequenceHeader& header, YMetadataFile& metadata,
                           std::wstring_view path, bool readOnly) {
    if ((header.flags & kFlagMetadataFile) != 0) metadata.Open(VideoMetadataPath(path), readOnly);
}

// With 10 frames, a saved index of 4 gives 4 and 11 gives 11, while 0 or 12 gives 11, the position
// behind the last frame.
std::uint32_t OpenedWriteIndex(const SequenceHeader& header) {
    const auto saved = static_cast<std::uint32_t>(header.savedWriteIndex);
    if (header.savedWriteIndex > 0 && saved <= header.allocatedFrames + 1) return saved;
    return header.allocatedFrames + 1;
}
