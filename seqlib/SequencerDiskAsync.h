// CQuorinSequencerDiskAsync: raw sequences (compression 0) written at recording speed. The file
// and its layout are those of CQuorinSequencerDisk, whose reading, indices, truncation and
// metadata it shares; writing differs. The file is preallocated for a fixed number of frames
// on the first write (space reserved; the length grows only as frames land, so that a crash
// leaves exactly the frames that reached the file), and each frame is copied into one of a pool
// of write slots and written asynchronously (platform::AsyncWriter, unbuffered where the file
// allows it, frames landing in the order written) while the caller goes on. A completion
// thread returns finished slots to the pool.
//
// Locks: fileLock_ (the object lock) before listLock_; the completion thread takes listLock_
// only. A writer waiting for a free slot holds no lock but waits on slotsChanged_ under
// listLock_. A write that fails, even after it was issued, ends the recording before that
// frame: nothing behind it is written, the header counts only the frames before it, and every
// WriteFrame, Flush and Close from then on reports kErrImageNotWritten.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/AsyncWriter.h"
#include "seqlib/SequencerDisk.h"

class CQuorinSequencerDiskAsync : public CQuorinSequencerDisk {
  public:
    // The slot count comes from the REG_DWORD "OverlapSize" under "Software\Tessal" (kept
    // within 1 .. 256), else 8.
    CQuorinSequencerDiskAsync();
    ~CQuorinSequencerDiskAsync() override;

    // A new sequence for at most preallocatedCount - 1 frames; kErrInvalidWriteHandle when the
    // file cannot be made.
    bool Create(std::wstring_view path, std::uint32_t unbuffered, std::int32_t preallocatedCount);
    // An existing sequence, opened for writing only: kErrCannotOpenFile when read-only access is
    // asked or only read-only access could be had, else as CQuorinSequencerDisk::Open. Writing
    // goes on behind the last frame, within the preallocated count stored in the header.
    bool Open(std::wstring_view path, bool& readOnly, std::uint32_t unbuffered);

    // Linux has no privilege that lets a file's valid length run ahead of its contents (nor is
    // one wanted: it would expose old disk contents), so it is never held: false.
    static bool EnablePrivilege(std::wstring_view privilege, bool enable);

    // A frame whose write is still in flight is not read: the newest frame before it that is
    // on disk is. kErrFormatNotSupportedBySequence for a sequence of format 1001.
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    // Copies the frame into a free slot (waiting for one while all are in flight), writes its
    // metadata record, issues its write and returns. False with kErrFormatNotSupportedBySequence
    // for an image of format 1001 or a sequence of format 300, kErrOutOfRange once the write index
    // reaches preallocatedCount (so at most preallocatedCount - 1 frames), kErrImageNotWritten for
    // a write or metadata record that could not be made or no free slot, and kErrImageNotWritten
    // once any write of the sequence has failed (this frame is then not written); otherwise as
    // CQuorinSequencerDisk::WriteFrame.
    bool WriteFrame(CQuorinImage* image) override;
    // Waits for every write in flight, cuts the file back to the frames written (giving back
    // the space reserved past them), then closes as CQuorinSequencerDisk::Close.
    // kErrImageNotWritten when a write had failed.
    bool Close() override;
    // Writes the header, counting the frames on disk; records kErrImageNotWritten when a write had
    // failed.
    void Flush() override;
    // Waits for the writes in flight, then truncates as CQuorinSequencerDisk::Truncate.
    void Truncate(std::uint32_t frame) override;
    // Frames are not sorted here: kErrSuccess, nothing done.
    bool SortByTimestamp() override;

  private:
    struct WriteSlot {
        platform::AlignedBuffer buffer;  // the frame as stored: pixels, timestamp, padding
        std::uint32_t frame = 0;         // the frame whose write is in flight
    };

    // Starts the writer, the slot pool and the completion thread: false, with none of them
    // left, when one cannot be had.
    bool StartSlots();
    void StopSlots();
    void RunCompletions();
    // Waits (under listLock_) until no write is in flight.
    void DrainWrites();
    // Under listLock_: the write of `frame` failed.
    void RecordFailure(std::uint32_t frame);
    // True once a write has failed; the sequence then ends before the first frame that failed
    // (its count and write index are cut back). Under fileLock_.
    bool EndAtFailedWrite();
    // Frames in flight or behind a failed write are not counted.
    std::uint32_t FramesOnDisk() override;
    // The checks and first-frame set-up of WriteFrame under fileLock_: kErrSuccess or the error
    // code.
    std::int32_t PrepareWrite(const CQuorinImage* image);
    // Reserves the file's space for preallocatedCount frames on the first frame.
    void PreallocateFile();
    // Copies the frame into a slot, writes its metadata record and issues its write: kErrSuccess or
    // the error code.
    std::int32_t IssueWrite(const CQuorinImage& image);
    // The frame that a read of `frame` (clamped) gives: frames in flight are skipped.
    std::uint32_t ReadableFrame(std::uint32_t frame);
    void CutBackToFramesWritten(bool writeFailed);

    std::int32_t slotCount_;
    std::int32_t preallocatedCount_ = 0;
    bool preallocated_ = false;  // space is reserved past the frames written

    std::mutex listLock_;
    std::condition_variable slotsChanged_;  // a slot came back or the pool changed
    std::vector<WriteSlot> slots_;
    std::deque<std::size_t> freeSlots_;   // indices into slots_, under listLock_
    std::vector<std::size_t> inFlight_;   // under listLock_
    std::uint32_t firstFailedFrame_ = 0;  // 0 while no write has failed; under listLock_
    std::unique_ptr<platform::AsyncWriter> writer_;
    std::thread completionThread_;
};
