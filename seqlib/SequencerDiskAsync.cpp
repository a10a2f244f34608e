#include "seqlib/SequencerDiskAsync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <optional>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"

using namespace seqlib;

namespace {

using ObjectLock = std::lock_guard<std::recursive_mutex>;

constexpr wchar_t kSettingsKey[] = L"Software\\Tessal";
constexpr std::int32_t kDefaultSlotCount = 8;
// Every slot holds a whole frame, so a stray registry value must not reserve memory without
// end; at least one slot is needed to write at all.
constexpr std::uint32_t kMaxSlotCount = 256;

std::int32_t ReadSlotCountSetting() {
    platform::Registry registry = platform::Registry::CurrentUser();
    if (!registry.KeyExists(kSettingsKey)) registry.CreateKey(kSettingsKey);
    const std::optional<std::uint32_t> value = registry.GetDword(kSettingsKey, L"OverlapSize");
    if (!value) return kDefaultSlotCount;
    return static_cast<std::int32_t>(std::clamp<std::uint32_t>(*value, 1, kMaxSlotCount));
}

// The frame's bytes as the file stores them: the pixels (the three planes of format 300 one
// after another), then the timestamp. False when the image's buffer cannot hold them.
bool CopyFrame(const CQuorinImage& image, std::uint8_t* out) {
    if (!YSequencer::HoldsStoredPixels(image)) return false;
    YSequencer::GatherStoredPixels(image, out);
    const std::uint32_t size = image.GetImageInfo()->imageSize;
    WriteFrameTimestamp({out, std::size_t{size} + FrameTimestamp::kStoredSize}, size,
                        image.GetImageData()->timestamp);
    return true;
}

void LogSystemError(const wchar_t* format, int error) {
    char text[256];
    const char* message = strerror_r(error, text, sizeof text);
    wchar_t line[kLogLineCapacity];
    std::swprintf(line, kLogLineCapacity, format, error, message);
    platform::DebugOutput(line);
}

}  // namespace

CQuorinSequencerDiskAsync::CQuorinSequencerDiskAsync() : slotCount_(ReadSlotCountSetting()) {}

CQuorinSequencerDiskAsync::~CQuorinSequencerDiskAsync() {
    Close();
}

bool CQuorinSequencerDiskAsync::EnablePrivilege(std::wstring_view, bool) {
    return false;
}

// --- Create, open, close ----------------------------------------------------------------------

bool CQuorinSequencerDiskAsync::Create(std::wstring_view path, std::uint32_t unbuffered,
                                       std::int32_t preallocatedCount) {
    Close();
    if (!CQuorinSequencerDisk::Create(path, unbuffered != 0)) return false;
    ObjectLock lock(fileLock_);
    preallocatedCount_ = preallocatedCount;
    header_.preallocatedFrames = preallocatedCount;
    if (!StartSlots()) {
        CloseLocked();
        return SetError(kErrOutOfMemory);
    }
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskAsync::Open(std::wstring_view path, bool& readOnly,
                                     std::uint32_t unbuffered) {
    Close();
    // This class opens sequences only to write them.
    if (!path.empty() && readOnly) return SetError(kErrCannotOpenFile);
    bool onlyReadable = false;
    if (!CQuorinSequencerDisk::Open(path, onlyReadable, unbuffered)) return false;
    ObjectLock lock(fileLock_);
    if (onlyReadable) {
        CloseLocked();
        return SetError(kErrCannotOpenFile);
    }
    // The 512-byte sectors of old files do not give the whole 4096-byte sectors that
    // unbuffered writes need: such a file is written buffered.
    const bool wholeSectors = FirstFrameOffset(header_) % platform::kSectorAlignment == 0 &&
                              header_.trueImageSize % platform::kSectorAlignment == 0;
    if (file_.IsUnbuffered() && !wholeSectors &&
        !file_.Open(path_, platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting,
                    false)) {
        CloseLocked();
        return SetError(kErrCannotOpenFile);
    }
    preallocatedCount_ = header_.preallocatedFrames;
    if (!StartSlots()) {
        CloseLocked();
        return SetError(kErrOutOfMemory);
    }
    return SetError(kErrSuccess);
}

bool CQuorinSequencerDiskAsync::Close() {
    StopPlayback();
    ObjectLock lock(fileLock_);
    StopSlots();
    const bool writeFailed = EndAtFailedWrite();
    CutBackToFramesWritten(writeFailed);
    const bool closed = CloseLocked();
    preallocatedCount_ = 0;
    {
        std::lock_guard list(listLock_);
        firstFailedFrame_ = 0;
    }
    return writeFailed ? SetError(kErrImageNotWritten) : closed;
}

void CQuorinSequencerDiskAsync::Flush() {
    ObjectLock lock(fileLock_);
    const bool writeFailed = EndAtFailedWrite();
    CQuorinSequencerDisk::Flush();
    if (writeFailed) SetError(kErrImageNotWritten);
}

void CQuorinSequencerDiskAsync::Truncate(std::uint32_t frame) {
    ObjectLock lock(fileLock_);
    // A write still in flight past the new end would lengthen the file again.
    DrainWrites();
    CQuorinSequencerDisk::Truncate(frame);
}

bool CQuorinSequencerDiskAsync::SortByTimestamp() {
    return YSequencer::SortByTimestamp();
}

// Without a reservation or a failed write the file already ends at its last frame.
void CQuorinSequencerDiskAsync::CutBackToFramesWritten(bool writeFailed) {
    const bool reserved = std::exchange(preallocated_, false);
    if (file_.IsOpen() && (reserved || writeFailed)) CutAfterLastFrame();
}

// --- The slot pool and its completion thread --------------------------------------------------

bool CQuorinSequencerDiskAsync::StartSlots() {
    writer_ = platform::AsyncWriter::Start(file_, static_cast<unsigned>(slotCount_));
    if (!writer_) return false;
    try {
        {
            std::lock_guard list(listLock_);
            slots_ = std::vector<WriteSlot>(static_cast<std::size_t>(slotCount_));
            freeSlots_.clear();
            for (std::size_t slot = 0; slot < slots_.size(); ++slot)
                freeSlots_.push_back(slot);
            inFlight_.clear();
            firstFailedFrame_ = 0;
        }
        completionThread_ = std::thread([this] { RunCompletions(); });
    } catch (const std::exception&) {
        // No memory for the pool or no thread (std::system_error): nothing is in flight yet,
        // so the writer and the pool simply go.
        writer_.reset();
        std::lock_guard list(listLock_);
        slots_.clear();
        freeSlots_.clear();
        return false;
    }
    return true;
}

void CQuorinSequencerDiskAsync::StopSlots() {
    if (!writer_) return;
    DrainWrites();
    writer_->Stop();
    completionThread_.join();
    writer_.reset();
    std::lock_guard list(listLock_);
    slots_.clear();
    freeSlots_.clear();
    inFlight_.clear();
    // A writer waiting for a slot sees that none will come.
    slotsChanged_.notify_all();
}

void CQuorinSequencerDiskAsync::RunCompletions() {
    platform::AsyncWriteResult result;
    while (writer_->WaitResult(result)) {
        std::lock_guard list(listLock_);
        const auto slot = static_cast<std::size_t>(result.tag);
        const auto found = std::find(inFlight_.begin(), inFlight_.end(), slot);
        if (found != inFlight_.end()) inFlight_.erase(found);
        freeSlots_.push_back(slot);
        if (result.error != 0) RecordFailure(slots_[slot].frame);
        slotsChanged_.notify_all();
    }
}

void CQuorinSequencerDiskAsync::DrainWrites() {
    std::unique_lock list(listLock_);
    slotsChanged_.wait(list, [&] { return inFlight_.empty(); });
}

void CQuorinSequencerDiskAsync::RecordFailure(std::uint32_t frame) {
    if (firstFailedFrame_ == 0 || frame < firstFailedFrame_) firstFailedFrame_ = frame;
}

bool CQuorinSequencerDiskAsync::EndAtFailedWrite() {
    std::lock_guard list(listLock_);
    if (firstFailedFrame_ == 0) return false;
    header_.allocatedFrames = std::min(header_.allocatedFrames, firstFailedFrame_ - 1);
    writeIndex_ = std::min(writeIndex_, firstFailedFrame_);
    return true;
}

std::uint32_t CQuorinSequencerDiskAsync::FramesOnDisk() {
    std::lock_guard list(listLock_);
    std::uint32_t frames = header_.allocatedFrames;
    if (firstFailedFrame_ != 0) frames = std::min(frames, firstFailedFrame_ - 1);
    for (const std::size_t slot : inFlight_)
        frames = std::min(frames, slots_[slot].frame - 1);
    return frames;
}

// --- Writing ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskAsync::WriteFrame(CQuorinImage* image) {
    if (image != nullptr && image->GetImageInfo()->imageFormat == kPartedJpegFormat) {
        return SetError(kErrFormatNotSupportedBySequence);
    }
    {
        // Waiting holds no object lock, so that reads and playback go on meanwhile. With
        // nothing in flight and no free slot (no open sequence) no slot will come back.
        std::unique_lock list(listLock_);
        slotsChanged_.wait(list, [&] { return !freeSlots_.empty() || inFlight_.empty(); });
    }
    bool flushNow = false;
    {
        ObjectLock lock(fileLock_);
        const std::int32_t refused = PrepareWrite(image);
        if (refused != kErrSuccess) return SetError(refused);
        const std::int32_t issued = IssueWrite(*image);
        if (issued != kErrSuccess) return SetError(issued);
        FrameWritten();
        flushNow = header_.allocatedFrames == 1;
    }
    // The header reaches the disk with the first frame; a write failure is left for the
    // caller's next WriteFrame, Flush or Close to report.
    if (flushNow) CQuorinSequencerDisk::Flush();
    NotifyFrameWritten();
    return SetError(kErrSuccess);
}

std::int32_t CQuorinSequencerDiskAsync::PrepareWrite(const CQuorinImage* image) {
    if (!file_.IsOpen() || image == nullptr || image->GetImageData()->plane0 == nullptr ||
        image->GetImageInfo()->imageSize == 0 || writeIndex_ == 0) {
        return kErrNoSequenceOrInvalidImage;
    }
    if (header_.imageInfo.imageFormat == kFormatBgrPlanar) return kErrFormatNotSupportedBySequence;
    if (EndAtFailedWrite()) return kErrImageNotWritten;
    const ImageInfo& info = *image->GetImageInfo();
    if (header_.allocatedFrames == 0) {
        const std::optional<std::uint32_t> stride = TrueImageSizeFor(info.imageSize, sectorBytes_);
        if (!stride) return kErrNoSequenceOrInvalidImage;
        header_.imageInfo = info;
        header_.trueImageSize = *stride;
        PreallocateFile();
    } else if (!AppendsAtWriterStride()) {
        return kErrIncompatibleImageFormat;
    }
    // The preallocated count bounds the frames: at most preallocatedCount - 1 are written.
    if (std::int64_t{writeIndex_} >= preallocatedCount_) return kErrOutOfRange;
    if (ImageInfo::Differs(info, header_.imageInfo)) return kErrIncompatibleImageFormat;
    return kErrSuccess;
}

// The privilege that would let the file's valid length run ahead of its contents is never
// held here. The space is reserved without lengthening the file: frames that were never
// written are not in it, whenever the recording ends, and no old disk contents show. A
// reservation that fails is logged and undone; writing goes on.
void CQuorinSequencerDiskAsync::PreallocateFile() {
    platform::DebugOutput(L"*****Cannot use SetFileValidData to set frame******");
    if (preallocatedCount_ <= 0) return;
    const std::uint64_t length = FirstFrameOffset(header_) + std::uint64_t{header_.trueImageSize} *
                                                                 std::uint64_t(preallocatedCount_);
    if (!file_.Preallocate(length)) {
        LogSystemError(L"SetEndOfFile failed. error[%d]: %s\n", file_.LastError());
        return;
    }
    preallocated_ = true;
}

std::int32_t CQuorinSequencerDiskAsync::IssueWrite(const CQuorinImage& image) {
    std::size_t slot = 0;
    {
        std::lock_guard list(listLock_);
        if (freeSlots_.empty()) return kErrImageNotWritten;
        slot = freeSlots_.front();
        freeSlots_.pop_front();
    }
    const auto giveBack = [&] {
        std::lock_guard list(listLock_);
        freeSlots_.push_front(slot);
        slotsChanged_.notify_all();
    };
    // The frame is copied, so that the caller may reuse its image at once.
    platform::AlignedBuffer& buffer = slots_[slot].buffer;
    const std::size_t stride = header_.trueImageSize;
    if (buffer.size() < stride) {
        // The writer forgets the old buffer before it goes and keeps the new one pinned.
        writer_->RegisterBuffer(static_cast<unsigned>(slot), nullptr, 0);
        if (!buffer.Resize(stride)) {
            giveBack();
            return kErrOutOfMemory;
        }
        // The padding behind each frame's timestamp goes to disk too: never stale memory.
        std::memset(buffer.data(), 0, stride);
        writer_->RegisterBuffer(static_cast<unsigned>(slot), buffer.data(), buffer.size());
    }
    if (!CopyFrame(image, buffer.data())) {
        giveBack();
        return kErrNoSequenceOrInvalidImage;
    }
    // The record first: a crash must not leave a frame without its record.
    const bool recorded = WriteMetadata(image, writeIndex_);
    // On the in-flight list before its completion can be taken: the completion thread needs
    // listLock_ for that.
    std::lock_guard list(listLock_);
    int error = 0;
    if (!recorded || !writer_->Submit(buffer.data(), stride, RawFrameOffset(header_, writeIndex_),
                                      slot, error)) {
        RecordFailure(writeIndex_);
        freeSlots_.push_front(slot);
        slotsChanged_.notify_all();
        return kErrImageNotWritten;
    }
    slots_[slot].frame = writeIndex_;
    inFlight_.push_back(slot);
    return kErrSuccess;
}

// --- Reading ----------------------------------------------------------------------------------

bool CQuorinSequencerDiskAsync::ReadFrame(CQuorinImage* image, std::uint32_t frame) {
    ObjectLock lock(fileLock_);
    if (header_.imageInfo.imageFormat == kPartedJpegFormat) {
        return SetError(kErrFormatNotSupportedBySequence);
    }
    EndAtFailedWrite();
    return CQuorinSequencerDisk::ReadFrame(image, ReadableFrame(frame));
}

std::uint32_t CQuorinSequencerDiskAsync::ReadableFrame(std::uint32_t frame) {
    std::lock_guard list(listLock_);
    const std::uint32_t count = header_.allocatedFrames;
    const auto inFlight =
        static_cast<std::uint32_t>(std::min<std::size_t>(inFlight_.size(), count));
    std::uint32_t readable = std::min(frame, count - inFlight);
    // Writes may end out of order: a frame below the readable count can still be in flight.
    const auto writing = [&](std::uint32_t n) {
        return std::any_of(inFlight_.begin(), inFlight_.end(),
                           [&](std::size_t slot) { return slots_[slot].frame == n; });
    };
    while (readable > 0 && writing(readable))
        --readable;
    return readable;
}
