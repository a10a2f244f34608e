// YSequencer: the abstract base of every sequencer (raw, compressed and video; on disk and in
// memory). It owns the object's copy of the sequence header, the read and write indices, the
// callback object, the display order of loop-recorded sequences and the playback engine (whose
// bodies live in Playback.cpp). The 42 virtual operations below, in this order, are the only way
// the sequence facade reaches a sequencer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Event.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"
#include "seqlib/PlaybackClock.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/SequencerCallbacks.h"
#include "seqlib/YImage.h"

class YImageColorProcessing;

class YSequencer : public YErrorDetect {
  public:
    YSequencer();
    ~YSequencer() override;
    YSequencer(const YSequencer&) = delete;
    YSequencer& operator=(const YSequencer&) = delete;

    // --- The virtual operations, in slot order (the destructor above is the first) ------------

    // True when a sequence is open and holds at least one frame.
    virtual bool IsOpen() = 0;
    virtual std::uint32_t GetFrameCount();
    virtual void SetLoopStart(std::uint32_t frame);
    virtual std::uint32_t GetLoopStart();
    virtual bool IsInMemory() = 0;
    virtual std::int32_t GetCompressionType() = 0;
    // Whether frames below the end may be written again.
    virtual bool CanRewrite() = 0;
    // A null object selects the built-in empty receiver. kErrSuccess.
    virtual bool SetCallbacks(YSequencerCallbacks* callbacks, std::uintptr_t user1,
                              std::uintptr_t user2);
    virtual bool ReadCurrentFrame(CQuorinImage* image) = 0;
    // Frame is 1-based and clamped to the count; kErrInvalidIndex when nothing is open or the
    // frame is 0.
    virtual bool ReadFrame(CQuorinImage* image, std::uint32_t frame) = 0;
    // Writes at the write index, which then moves on; kErrIncompatibleImageFormat for an
    // incompatible image, kErrImageNotWritten for a failed write, kErrNoSequenceOrInvalidImage
    // without a sequence or image.
    virtual bool WriteFrame(CQuorinImage* image) = 0;
    virtual bool Close() = 0;
    virtual void Flush() = 0;
    // Keeps frames 1 .. frame - 1.
    virtual void Truncate(std::uint32_t frame) = 0;
    virtual void SetReadIndex(std::uint32_t index) = 0;
    virtual std::uint32_t GetReadIndex() = 0;
    virtual void SetWriteIndex(std::uint32_t index) = 0;
    virtual std::uint32_t GetWriteIndex() = 0;
    virtual void SetFrameRate(double rate) = 0;
    virtual double GetFrameRate() = 0;
    // The outputs are zeroed first; kErrInvalidIndex without a sequence or for frame 0.
    virtual bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                   std::uint16_t& milliseconds, std::uint16_t& microseconds) = 0;
    virtual bool SortByTimestamp();
    virtual bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize);
    virtual bool Preallocate(std::uint32_t imageSize, std::uint32_t count);
    virtual std::uint32_t GetPreallocatedCount();
    virtual void SetStoreUserData(bool store);
    // Start and stop of the playback engine (Playback.cpp).
    virtual bool PlayByTimestamp();
    virtual bool Play();
    virtual bool Stop();
    virtual bool IsPlaying();
    virtual bool IsFixedRatePlayback();
    virtual void SetPlaybackRate(double framesPerSecond);
    virtual void SetSkipCount(std::int32_t count);
    virtual double GetPlaybackRate();
    virtual std::int32_t GetSkipCount();
    virtual bool IsAsyncCompressionActive();
    virtual bool IsPlaybackLagging();
    virtual void SetMaxTimestampGap(std::int32_t milliseconds);
    virtual std::int32_t GetMaxTimestampGap();
    virtual bool ReservedOperation(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                   std::uint32_t d);
    virtual bool SetColorProcessing(YImageColorProcessing* processing);

    // --- Header accessors (no lock: callers serialise them with the storage operations) -------

    std::uint32_t GetWidth() const { return header_.imageInfo.width; }
    std::uint32_t GetHeight() const { return header_.imageInfo.height; }
    std::uint32_t GetBitDepth() const { return header_.imageInfo.bitDepth; }
    std::uint32_t GetRealBitDepth() const { return header_.imageInfo.realBitDepth; }
    std::uint32_t GetImageSize() const { return header_.imageInfo.imageSize; }
    std::uint32_t GetImageFormat() const { return header_.imageInfo.imageFormat; }
    std::uint32_t GetTrueImageSize() const { return header_.trueImageSize; }
    std::uint32_t GetOrigin() const { return header_.origin; }
    void SetOrigin(std::uint32_t origin) { header_.origin = origin; }
    std::int32_t GetDescriptionFormat() const { return header_.descriptionFormat; }
    void SetDescriptionFormat(std::int32_t format);  // then Flush
    // All 256 UTF-16 units of the description, in or out. kErrSuccess.
    bool GetDescription(char16_t (&description)[seqlib::kDescriptionUnits]);
    bool SetDescription(const char16_t (&description)[seqlib::kDescriptionUnits]);  // then Flush
    std::int32_t GetReferenceFrame() const { return header_.referenceFrame; }
    void SetReferenceFrame(std::int32_t frame) { header_.referenceFrame = frame; }
    void SetFixedFrameSize(bool enable, std::int32_t size) {
        header_.fixedFrameSize = enable ? size : 0;
    }
    std::uint32_t GetFlags() const { return header_.flags; }
    // Stored at once, like the description: a flag set after the last frame would otherwise
    // never reach the file.
    void SetFlags(std::uint32_t flags) {
        header_.flags = flags;
        Flush();
    }
    void SetBayerPattern(std::int32_t pattern) { header_.bayerPattern = pattern; }
    // False (and 0) unless the format is a Bayer format of the sequencers' own list; else true
    // with 1, 2 or 3 as stored and 0 for any other stored value.
    bool GetBayerPattern(std::int32_t& pattern) const;
    bool IsBayer() const;
    std::int32_t GetUserValue1() const { return header_.userValue1; }
    void SetUserValue1(std::int32_t value) { header_.userValue1 = value; }
    std::int32_t GetUserValue2() const { return header_.userValue2; }
    void SetUserValue2(std::int32_t value) { header_.userValue2 = value; }
    std::int32_t GetUserValue3() const { return header_.userValue3; }
    void SetUserValue3(std::int32_t value) { header_.userValue3 = value; }
    std::int32_t GetGopLength() const { return header_.gopLength; }
    std::int32_t GetBitRate() const { return header_.bitRate; }
    // Sets flag 0x02 and the three fields, then Flush.
    void SetReferenceTime(std::int32_t seconds, std::uint16_t milliseconds,
                          std::uint16_t microseconds);
    void ClearReferenceTime();
    // False, outputs untouched, unless flag 0x02 is set.
    bool GetReferenceTime(std::int32_t& seconds, std::uint16_t& milliseconds,
                          std::uint16_t& microseconds) const;
    bool HasReferenceTime() const { return (header_.flags & kFlagReferenceTime) != 0; }
    const SequenceHeader& Header() const { return header_; }

    // --- Other operations of the base ---------------------------------------------------------

    bool SetDecodeOnRead(bool decode);
    void SetLogCompressSize(bool log);
    std::uint32_t GetMinCompressedSize() const { return minCompressedSize_; }
    std::uint32_t GetMaxCompressedSize() const { return maxCompressedSize_; }

    // n rounded up to a multiple of 8192 (a multiple stays).
    static std::uint64_t RoundUpToSector(std::uint64_t n);
    // Plane pointers of the time-of-flight formats inside the image's one buffer; true for
    // formats 4000-4005, false (nothing changed) for every other format.
    static bool SetPlaneLayout(CQuorinImage* image);
    // Plane pointers of a frame read into the image's one buffer: the planar formats' planes
    // (CQuorinImage::SetPlanarPlanes), null for the other formats, then SetPlaneLayout.
    static void SetReadPlanes(CQuorinImage& image);
    // The write side: the pixels of a frame as a sequence stores them, the three planes of
    // format 300 one after another (from plane1 and plane2 when the image has both, else from
    // plane0 at its thirds), every other format as plane0 holds it. HoldsStoredPixels says
    // whether the image's buffer holds what GatherStoredPixels reads; GatherStoredPixels, called
    // only then, writes imageSize bytes to `out`.
    static bool HoldsStoredPixels(const CQuorinImage& image);
    static void GatherStoredPixels(const CQuorinImage& image, std::uint8_t* out);
    // 0 equal, 1 first later, -1 first earlier.
    static int CompareTimestamps(std::int32_t seconds1, std::uint16_t milliseconds1,
                                 std::uint16_t microseconds1, std::int32_t seconds2,
                                 std::uint16_t milliseconds2, std::uint16_t microseconds2);
    bool GetNextFrameTimestamp(std::int32_t& seconds, std::uint16_t& milliseconds,
                               std::uint16_t& microseconds);

    // Display order of a loop-recorded sequence: with a loop start L in 2 .. count the oldest
    // frame L is shown first, then L + 1 .. count, then 1 .. L - 1. Any other loop start (0, 1,
    // or past the frame count) means recording order. Position and frame 0 map to 0; an
    // argument past the frame count maps to 0 in loop order.
    std::uint32_t GetDisplayPosition(std::uint32_t frame);
    std::uint32_t GetFrameAtPosition(std::uint32_t position);

    // The frame, in display order, with the latest timestamp not after the given time (the
    // first frame when the time precedes all). kErrSuccess.
    bool FindFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                         std::uint16_t microseconds, std::uint32_t& frame);
    // The frame whose timestamp is nearest to the given time; a tie gives the earlier.
    // kErrSuccess.
    bool FindNearestFrame(std::int32_t seconds, std::uint16_t milliseconds,
                          std::uint16_t microseconds, std::uint32_t& frame);

    // Playback seeks and loop range (Playback.cpp).
    bool SeekToTime(std::int32_t seconds, std::int16_t milliseconds);
    bool SeekToFrame(std::uint32_t frame);
    void SetLoopRange(std::uint32_t start, std::uint32_t end);
    void GetLoopRange(std::uint32_t& start, std::uint32_t& end) const;

  protected:
    // Sends OnFrameWritten to the current receiver with the caller's values.
    void NotifyFrameWritten();

    SequenceHeader header_;
    std::uint32_t readIndex_ = 0;
    std::uint32_t writeIndex_ = 0;
    bool logCompressSize_ = false;
    std::uint32_t minCompressedSize_ = 0xFFFFFFFF;
    std::uint32_t maxCompressedSize_ = 0;
    bool storeUserData_ = true;
    bool decodeOnRead_ = true;

    // Guards the subclass's file (or frame store) and its indices.
    std::recursive_mutex fileLock_;

    // The receiver of the notifications with the caller's two values, as SetCallbacks gave
    // them. SetCallbacks may run while the playback thread notifies, so a notification takes a
    // copy under receiverLock_ and calls it after the lock is released.
    struct Receiver {
        YSequencerCallbacks* callbacks;
        std::uintptr_t user1;
        std::uintptr_t user2;
    };
    Receiver CurrentReceiver();

  private:
    YSequencerCallbacks builtInCallbacks_;
    std::mutex receiverLock_;
    Receiver receiver_{&builtInCallbacks_, 0, 0};

  protected:
    // --- Playback engine state (Playback.cpp) -------------------------------------------------
    CQuorinImage frontImage_;
    CQuorinImage backImage_;
    YImage frameImage_{&frontImage_};  // the front image as OnNewFrame receives it
    std::atomic<bool> playing_{false};
    std::atomic<bool> timestampMode_{true};
    std::recursive_mutex playbackLock_;
    std::recursive_mutex stateLock_;
    std::atomic<double> playbackRate_{30.0};
    std::atomic<std::uint32_t> loopRangeStart_{0};
    std::atomic<std::uint32_t> loopRangeEnd_{0};
    std::atomic<std::int32_t> skipCount_{0};
    std::atomic<std::int32_t> maxTimestampGap_{5000};
    std::recursive_mutex seekLock_;
    platform::Event seekEvent_{platform::Event::Reset::Auto};
    bool seekPending_ = false;
    std::int32_t seekSeconds_ = 0;
    std::uint16_t seekMilliseconds_ = 0;
    std::uint32_t seekFrame_ = 0;
    std::atomic<bool> lagging_{false};
    std::thread playbackThread_;
    // --- end of playback engine state ---------------------------------------------------------

    // --- Playback engine internals (Playback.cpp) ---------------------------------------------
  public:
    // Replaces the clock that paces playback (null: the real-time clock); read when a playback
    // thread starts. Tests install a clock that they step themselves.
    void SetPlaybackClock(seqlib::PlaybackClock* clock);

  protected:
    // Ends a running playback: clears the playing flag and waits until the playback thread has
    // ended (OnPlaybackStopped included). On the playback thread itself (from a callback) it only
    // clears the flag. Close and the destructor of every subclass call it before they release
    // anything that playback reads.
    void StopPlayback();

  private:
    bool StartPlayback(bool byTimestamp);
    bool OnPlaybackThread() const;
    static void FixedRatePlaybackThread(YSequencer* sequencer);
    static void TimestampPlaybackThread(YSequencer* sequencer);
    void RunPlaybackThread(bool byTimestamp);
    void RunFixedRatePlayback();
    void RunTimestampPlayback();
    // Shows the back image as `frame`: exchange, read index, OnNewFrame, OnAfterFrame.
    void HandOverFrame(std::uint32_t frame);
    // Sends a notification that may clear the playing flag; true while playback goes on.
    using PlayingNotification = void (YSequencerCallbacks::*)(bool*, std::uintptr_t,
                                                              std::uintptr_t);
    bool NotifyPlaying(PlayingNotification notification, YSequencerCallbacks& callbacks,
                       std::uintptr_t user1, std::uintptr_t user2);
    // NotifyPlaying to the current receiver with its caller values.
    bool NotifyReceiver(PlayingNotification notification);
    // Takes a pending seek: true with the frame to go on at (0 = a time shift in shiftMs).
    bool TakeSeekRequest(std::uint32_t& frame, std::int64_t& shiftMs);

    std::atomic<seqlib::PlaybackClock*> playbackClock_{&seqlib::RealTimePlaybackClock()};
    // --- end of playback engine internals -----------------------------------------------------

  private:
    // Either search: `nearest` picks the closer of the last two candidates instead of the
    // earlier one.
    std::uint32_t SearchFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                                    std::uint16_t microseconds, bool nearest);
};
