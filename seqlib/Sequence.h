// YSequence: the public entry point for sequences. Create makes a sequence on disk (with a path)
// or in memory (without one), Open opens a sequence file; the sequencer class follows from the
// compression code (seqlib/SequenceClasses.h). The facade owns that one sequencer, applies its
// stored options to every sequencer it makes and serialises every call with its own recursive
// lock, except the playback calls (Play, PlayByTimestamp, Stop, IsPlaying, IsFixedRatePlayback),
// IsOpen and the plain option accessors, which a playback callback may reach while another
// thread holds the lock.
//
// Closing a disk sequence that this facade created and that holds no frame deletes its file
// (with the ".idx" and ":index" siblings); a sequence that was only opened is never deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "seqlib/SequenceClasses.h"
#include "seqlib/Sequencer.h"
#include "seqlib/YImage.h"

class YImageColorProcessing;

class YSequence {
  public:
    YSequence() = default;
    virtual ~YSequence();
    YSequence(const YSequence&) = delete;
    YSequence& operator=(const YSequence&) = delete;

    // Opens the path and closes it again; true when it opened.
    virtual bool CheckSequenceFile(const wchar_t* path);

    // --- Main operations ----------------------------------------------------------------------

    // `path` null makes a memory sequence. False for a code without a class (nothing recorded)
    // or when the class's Create failed (its code then in GetLastErrorCode).
    bool Create(const wchar_t* path, std::int32_t compression, std::int32_t fixedFrameSize,
                std::int32_t jpegQuality, bool unbuffered);
    bool CreateSequence(const wchar_t* path, std::int32_t compression, bool useIndexFile,
                        std::int32_t fixedFrameSize, std::int32_t jpegQuality, bool unbuffered);
    // Open failures are reported in the debug output only.
    bool Open(const wchar_t* path);
    bool OpenEx(const wchar_t* path, bool& readOnly);
    bool OpenBuffered(const wchar_t* path);
    bool OpenSequence(const wchar_t* path, bool allowIndexRebuild, bool useIndexFile,
                      bool& readOnly, bool unbuffered);
    // Stops playback and closes; false when nothing is open.
    bool Close();
    // Writes the image at the write index. A write over an existing frame (loop recording)
    // first moves the loop start to the oldest frame.
    bool Write(YImage& image);
    bool ReadFrame(YImage& image, std::uint32_t frame);

    // --- Options ------------------------------------------------------------------------------

    void SetUseIndexFile(bool use) { options_.useIndexFile = use; }
    bool GetUseIndexFile() const { return options_.useIndexFile; }
    void SetAllowIndexRebuild(bool allow) { options_.allowIndexRebuild = allow; }
    bool GetAllowIndexRebuild() const { return options_.allowIndexRebuild; }
    // Also reaches the current sequencer at once.
    void SetErrorReporting(bool logErrors, bool showErrorBox, bool verboseTrace);
    // Also reaches the current sequencer at once; its result (false without one).
    bool SetCallbacks(YSequencerCallbacks* callbacks, std::uintptr_t user1, std::uintptr_t user2);
    // A count of 0 or less turns the writer off and keeps the old count.
    void EnableAsyncDiskWriter(bool enable, std::int32_t preallocatedFrames);
    bool SetVideoEncoderSettings(std::int32_t bitRate, std::int32_t gopLength);
    // Stores the device; always false.
    bool SetGpuDevice(std::int32_t deviceType, std::int32_t deviceIndex);
    void SetJpegEncodingMode(std::int32_t mode);
    std::int32_t GetJpegEncodingMode() const { return options_.jpegEncodingMode; }
    void SetJpegDecoderType(std::int32_t type) { options_.jpegDecoderType = type; }
    std::int32_t GetJpegDecoderType() const { return options_.jpegDecoderType; }
    void SetJpegColorEncoding(bool colour) { options_.jpegColorEncoding = colour; }
    void SetGpuColorProcessing(bool enable) { options_.gpuColorProcessing = enable; }
    void SetBixorMode(std::int32_t mode) { options_.bixorMode = mode; }
    std::int32_t GetBixorMode() const { return options_.bixorMode; }
    void SetEncoderBayerPattern(std::int32_t pattern) { options_.encoderBayerPattern = pattern; }
    std::int32_t GetEncoderBayerPattern() const { return options_.encoderBayerPattern; }

    // --- Forwarding to the sequencer (the value in brackets without one) -----------------------

    bool IsOpen();  // whether a sequencer exists
    std::uint32_t GetFrameCount();
    void Flush();
    bool SetDecodeOnRead(bool decode);
    bool SetLogCompressSize(bool log);
    bool GetMinCompressedSize(std::int32_t& size);
    bool GetMaxCompressedSize(std::int32_t& size);
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize);
    void IsAsyncCompressionActive();
    std::uint32_t GetFlags();
    void SetFlags(std::uint32_t flags);
    bool GetDescription(char16_t (&description)[seqlib::kDescriptionUnits]);
    bool SetDescription(const char16_t (&description)[seqlib::kDescriptionUnits]);
    std::int32_t GetDescriptionFormat();
    void SetDescriptionFormat(std::int32_t format);
    double GetFrameRate();  // 0.0 (30.0 when the sequencer fails)
    void SetFrameRate(double rate);
    std::uint32_t GetWidth();
    std::uint32_t GetHeight();
    std::uint32_t GetBitDepth();
    std::uint32_t GetRealBitDepth();
    std::uint32_t GetImageSize();
    std::uint32_t GetImageFormat();
    std::uint32_t GetTrueImageSize();
    std::uint32_t GetOrigin();
    void SetOrigin(std::uint32_t origin);
    std::int32_t GetUserValue1();
    std::int32_t GetUserValue2();  // (-1)
    std::int32_t GetUserValue3();  // (-1)
    void SetUserValue1(std::int32_t value);
    void SetUserValue2(std::int32_t value);
    void SetUserValue3(std::int32_t value);
    std::int32_t GetReferenceFrame();
    void SetReferenceFrame(std::int32_t frame);
    bool GetBayerPattern(std::int32_t& pattern);
    void SetBayerPattern(std::int32_t pattern);
    bool IsBayer();
    bool GetReferenceTime(std::int32_t& seconds, std::uint16_t& milliseconds,
                          std::uint16_t& microseconds);
    void SetReferenceTime(std::int32_t seconds, std::uint16_t milliseconds,
                          std::uint16_t microseconds);
    void ClearReferenceTime();
    bool HasReferenceTime();
    std::int32_t GetCompressionType();
    bool IsInMemory();
    bool CanRewrite();
    std::uint32_t GetReadIndex();  // (0; 1 when the sequencer fails)
    void SetReadIndex(std::uint32_t index);
    std::uint32_t GetWriteIndex();
    void SetWriteIndex(std::uint32_t index);
    std::uint32_t GetLoopStart();
    void SetLoopStart(std::uint32_t frame);
    void GetLoopRange(std::uint32_t& start, std::uint32_t& end);  // (0, 0)
    void SetLoopRange(std::uint32_t start, std::uint32_t end);
    std::uint32_t GetDisplayPosition(std::uint32_t frame);
    std::uint32_t GetFrameAtPosition(std::uint32_t position);
    bool FindFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                         std::uint16_t microseconds, std::uint32_t& frame);
    bool FindNearestFrame(std::int32_t seconds, std::uint16_t milliseconds,
                          std::uint16_t microseconds, std::uint32_t& frame);
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds);
    bool GetNextFrameTimestamp(std::int32_t& seconds, std::uint16_t& milliseconds,
                               std::uint16_t& microseconds);
    // The sequencer's code; without one the facade's own (a failed Create's code, kErrSuccess
    // after Close).
    std::int32_t GetLastErrorCode();
    void SortByTimestamp();
    void Truncate(std::uint32_t frame);
    bool Preallocate(std::uint32_t imageSize, std::uint32_t count);
    std::uint32_t GetPreallocatedCount();
    void SetStoreUserData(bool store);
    bool SetColorProcessing(YImageColorProcessing* processing);
    bool Play();
    bool PlayByTimestamp();
    bool Stop();
    bool IsPlaying();
    bool IsFixedRatePlayback();
    bool IsPlaybackLagging();
    double GetPlaybackRate();
    void SetPlaybackRate(double framesPerSecond);
    std::int32_t GetSkipCount();
    void SetSkipCount(std::int32_t count);
    std::int32_t GetMaxTimestampGap();
    void SetMaxTimestampGap(std::int32_t milliseconds);
    bool SeekToTime(std::int32_t seconds, std::int16_t milliseconds);
    bool SeekToFrame(std::uint32_t frame);

    // --- Header flags -------------------------------------------------------------------------

    bool HasEventMarkers();
    bool HasHeaderFlag2();
    bool HasHeaderFlag7();
    void SetHeaderFlag7(bool set);
    // 1 to 4 for the header mode bits 0x40, 0x100, 0x200, 0x400; 0 for none.
    std::int32_t GetHeaderMode();
    // Sets the one bit of mode 1 to 4; any other mode changes nothing.
    void SetHeaderMode(std::int32_t mode);

  private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    // Runs `call` on the sequencer under the lock; `without` when there is none, `onFailure`
    // when the call throws.
    template <typename Result, typename Call>
    Result Forward(Result without, Result onFailure, Call&& call);
    template <typename Result, typename Call>
    Result Forward(Result without, Call&& call) {
        return Forward(without, without, static_cast<Call&&>(call));
    }
    template <typename Call>
    void ForwardVoid(Call&& call);
    // The sequencer for the calls that skip the lock; it lives while the copy does.
    std::shared_ptr<YSequencer> Snapshot();
    void Install(std::unique_ptr<YSequencer> sequencer);
    void ApplyCommonSettings(YSequencer& sequencer);
    bool HasFlag(std::uint32_t flag);
    bool CloseLocked();
    void StopBeforeClosing();

    std::shared_ptr<YSequencer> sequencer_;  // changed under both locks
    std::recursive_mutex lock_;
    std::mutex pointerLock_;  // guards sequencer_ for the calls that skip lock_
    seqlib::SequenceOptions options_;
    YSequencerCallbacks* callbacks_ = nullptr;
    std::uintptr_t callbackUser1_ = 0;
    std::uintptr_t callbackUser2_ = 0;
    std::wstring fileName_;
    bool createdHere_ = false;  // the sequence was made by Create, not opened
    bool logErrors_ = true;
    bool showErrorBox_ = false;
    bool verboseTrace_ = true;
    std::int32_t lastError_ = 0;
};
