#include "video/VideoSequenceFile.h"

#include <string>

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
        readOnly = true;
    }
    const std::optional<std::uint64_t> size = sequence.Size();
    bool changed = false;
    if (!size || *size == 0 ||
        !seqlib::ReadHeaderBlock(sequence, seqlib::kSequenceHeaderSize, header) ||
        !ValidateHeader(header, changed)) {
        return kErrNoSequenceOrInvalidImage;
    }
    fileSize = *size;
    return kErrSuccess;
}

bool CreateVideoSequenceFile(std::wstring_view path, platform::File& sequence) {
    CreatePathDirectories(std::wstring(path));
    return sequence.Open(path, platform::FileAccess::ReadWrite,
                         platform::FileCreation::CreateAlways);
}
