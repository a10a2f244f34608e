/*
 * Puts one sequence behind a facade that can be called whether or not a sequencer is open.
 * Creating or opening picks an entry by compression type, lets it build a YSequencer, applies the
 * stored settings and installs it. Most other calls go through Forward or ForwardVoid with lock_
 * held and have a fallback for when nothing is open. The calls that start, stop or query playback
 * mostly copy the pointer under pointerLock_ and run without lock_. Closing detaches the
 * sequencer, closes it and may delete its file. Methods call each other with lock_ held, so that
 * lock has to be re-entrant.
 */
#include "seqlib/Sequence.h"

#include <new>
#include <utility>

#include "platform/File.h"
#include "seqlib/ErrorDetect.h"

using namespace seqlib;

namespace {

// All four mode bits together. SetHeaderMode clears them through this mask before it sets one, so
// a flag added to the table below has to be added here as well.
constexpr std::uint32_t kHeaderModeMask =
    kFlagHeaderMode1 | kFlagHeaderMode2 | kFlagHeaderMode3 | kFlagHeaderMode4;
// Header mode N (1-based) and its bit.
constexpr std::uint32_t kHeaderModeFlags[] = {kFlagHeaderMode1, kFlagHeaderMode2, kFlagHeaderMode3,
                                              kFlagHeaderMode4};

// The header of a sequence file as the facade reads it: 1024 bytes over the defaults.
SequenceHeader ReadSequenceHeader(platform::File& file) {
    // Encoding the defaults first fills the whole buffer, so after a short read the bytes that the
    // file did not supply still decode as defaults. Only a negative result counts as a failed
    // read.
    std::uint8_t bytes[kSequenceHeaderSize];
    SequenceHeader().Encode(bytes);
    if (file.ReadAt(bytes, sizeof bytes, 0) < 0) LogText(L"Unable to read sequence's header");
    return SequenceHeader::Decode(bytes);
}

}  // namespace

// Stops playback before taking the lock, in the same order as Close. Everything is caught because
// a destructor is noexcept by default, and an exception leaving it would end the process.
YSequence::~YSequence() {
    try {
        StopBeforeClosing();
        Guard guard(lock_);
        CloseLocked();
    } catch (...) {
        LogText(L"Error on YSequence destruction");
    }
}

// Runs one call on the sequencer with lock_ held for its whole length. `without` is returned when
// nothing is open and `onFailure` when the call throws, so the call's exceptions do not reach the
// caller. Reading sequencer_ needs no pointerLock_ here, because Install and CloseLocked change
// the pointer with lock_ held too.
template <typename Result, typename Call>
Result YSequence::Forward(Result without, Result onFailure, Call&& call) {
    Guard guard(lock_);
    if (!sequencer_) return without;
    try {
        return call(*sequencer_);
    } catch (const std::bad_alloc&) {
        // Kept in the sequencer, where GetLastErrorCode looks while one is open. Other exceptions
        // return the failure value without setting a code.
        sequencer_->SetError(kErrOutOfMemory);
        return onFailure;
    } catch (...) {
        return onFailure;
    }
}

// The variant for calls without a result: with nothing open it does nothing, and an exception is
// swallowed without a code being set, bad_alloc included.
template <typename Call>
void YSequence::ForwardVoid(Call&& call) {
    Guard guard(lock_);
    if (!sequencer_) return;
    try {
        call(*sequencer_);
    } catch (...) {
    }
}

// Holds pointerLock_ just for the copy and never takes lock_. The returned reference keeps the
// sequencer alive even if another thread closes the facade meanwhile; it is null when nothing is
// open.
std::shared_ptr<YSequencer> YSequence::Snapshot() {
    std::lock_guard guard(pointerLock_);
    return sequencer_;
}

// Callers hold lock_ and have already closed the former sequencer, so the assignment replaces a
// null pointer.
void YSequence::Install(std::unique_ptr<YSequencer> sequencer) {
    // The shared_ptr's control block is allocated before pointerLock_ is taken, so a failed
    // allocation leaves sequencer_ as it was.
    std::shared_ptr<YSequencer> installed(std::move(sequencer));
    std::lock_guard guard(pointerLock_);
    sequencer_ = std::move(installed);
}

// Called on a new sequencer before Install, so no other thread can reach it through the facade
// without its callbacks and error settings. Rate, loop range and skip count are set to the same
// values for created and opened sequences; what was set on an earlier sequencer does not carry
// over.
void YSequence::ApplyCommonSettings(YSequencer& sequencer) {
    sequencer.SetCallbacks(callbacks_, callbackUser1_, callbackUser2_);
    sequencer.SetErrorReporting(logErrors_, showErrorBox_, verboseTrace_);
    sequencer.SetPlaybackRate(30.0);
    sequencer.SetLoopRange(0, 0);
    sequencer.SetSkipCount(0);
}

// --- Create, open, close ----------------------------------------------------------------------

bool YSequence::Create(const wchar_t* path, std::int32_t compression, std::int32_t fixedFrameSize,
                       std::int32_t jpegQuality, bool unbuffered) {
    // Taken here so that options_.useIndexFile is read under the lock; CreateSequence then takes
    // it a second time on the same thread.
    Guard guard(lock_);
    return CreateSequence(path, compression, options_.useIndexFile, fixedFrameSize, jpegQuality,
                          unbuffered);
}

// Closes the current sequence first, so a failure after that leaves the facade with nothing open.
// A null path asks for a sequence in memory, any other path for one on disk.
bool YSequence::CreateSequence(const wchar_t* path, std::int32_t compression, bool useIndexFile,
                               std::int32_t fixedFrameSize, std::int32_t jpegQuality,
                               bool unbuffered) {
    Guard guard(lock_);
    try {
        // Comes before lastError_ is set below, since CloseLocked resets it to 0.
        if (sequencer_) CloseLocked();
        const SequenceClass* entry = FindSequenceClass(compression);
        const SequenceMaker maker = entry == nullptr  ? nullptr
                                    : path != nullptr ? entry->createOnDisk
                                                      : entry->createInMemory;
        // Covers both a compression type without an entry and an entry that lacks the wanted kind,
        // disk or memory.
        if (maker == nullptr) return false;

        SequenceRequest request;
        // A string_view must not be built from a null pointer, so a null path becomes an empty
        // view.
        request.path = path != nullptr ? std::wstring_view(path) : std::wstring_view();
        request.compression = compression;
        request.jpegQuality = jpegQuality;
        request.unbuffered = unbuffered;
        request.useIndexFile = useIndexFile;
        request.allowIndexRebuild = options_.allowIndexRebuild;
        request.options = &options_;
        std::unique_ptr<YSequencer> made;
        const bool created = maker(request, made);
        // The maker reports in two ways: no object at all is taken as lack of memory, while an
        // object with a false result carries its own error code. That code is copied to lastError_
        // because the object is destroyed on return.
        if (!made) {
            lastError_ = kErrOutOfMemory;
            return false;
        }
        if (!created) {
            lastError_ = made->GetLastErrorCode();
            fileName_.clear();
            return false;
        }
        // A size of 0 turns the fixed size off; 4096, for example, passes true and 4096.
        made->SetFixedFrameSize(fixedFrameSize != 0, fixedFrameSize);
        ApplyCommonSettings(*made);
        Install(std::move(made));
        fileName_ = request.path;
        // CloseLocked deletes a file only when this is set; a sequence in memory has none, so it
        // stays false there.
        createdHere_ = path != nullptr;
        return true;
    } catch (...) {
        LogText(L"Error in YSequence Create");
        return false;
    }
}

bool YSequence::Open(const wchar_t* path) {
    bool readOnly = false;
    return OpenSequence(path, options_.allowIndexRebuild, options_.useIndexFile, readOnly, true);
}

bool YSequence::OpenEx(const wchar_t* path, bool& readOnly) {
    return OpenSequence(path, options_.allowIndexRebuild, options_.useIndexFile, readOnly, true);
}

bool YSequence::OpenBuffered(const wchar_t* path) {
    bool readOnly = false;
    return OpenSequence(path, options_.allowIndexRebuild, options_.useIndexFile, readOnly, false);
}

// The check runs through this facade, not beside it: a sequence that is already open gets closed
// once the new header has passed validation, and after a successful check nothing is open. Index
// rebuilding is allowed here whatever options_ says.
bool YSequence::CheckSequenceFile(const wchar_t* path) {
    bool readOnly = false;
    if (!OpenSequence(path, true, options_.useIndexFile, readOnly, true)) return false;
    Close();
    return true;
}

// Reads and validates the header before touching the current sequence, so a file that cannot be
// opened or has an invalid header leaves that one open. After that it is closed, and an
// unsupported format or a failed open leaves the facade with nothing open.
bool YSequence::OpenSequence(const wchar_t* path, bool allowIndexRebuild, bool useIndexFile,
                             bool& readOnly, bool unbuffered) {
    Guard guard(lock_);
    const std::wstring_view name = path != nullptr ? std::wstring_view(path) : std::wstring_view();
    // An owned copy, because %ls needs a terminated string; a null path is shown as an empty one.
    const std::wstring shown(name);
    try {
        SequenceHeader header;
        {
            // The enclosing block ends this File's lifetime before the opener works on the same
            // path.
            platform::File file;
            if (!file.Open(name, platform::FileAccess::Read,
                           platform::FileCreation::OpenExisting)) {
                LogPrintf(L"Could not open %ls\n", shown.c_str());
                return false;
            }
            header = ReadSequenceHeader(file);
        }
        bool changed = false;
        if (!ValidateHeader(header, changed)) {
            LogPrintf(L"Invalid sequence header %ls\n", shown.c_str());
            return false;
        }
        if (sequencer_) CloseLocked();

        // The compression type comes from the file's own header here, whereas in CreateSequence
        // the caller names it.
        const SequenceClass* entry = FindSequenceClass(header.compression);
        if (entry == nullptr || entry->open == nullptr) {
            LogPrintf(L"Unsupported sequence format %ls\n", shown.c_str());
            return false;
        }
        SequenceRequest request;
        request.path = name;
        request.compression = header.compression;
        request.unbuffered = unbuffered;
        request.useIndexFile = useIndexFile;
        request.allowIndexRebuild = allowIndexRebuild;
        request.readOnly = &readOnly;
        request.options = &options_;
        std::unique_ptr<YSequencer> made;
        const bool opened = entry->open(request, made);
        if (!opened) {
            // The opener may fail without leaving an object; then there is no code to ask for, and
            // lack of memory is reported.
            LogPrintf(L"Failed to open %ls. Error: %ls\n", shown.c_str(),
                      ErrorText(made ? made->GetLastErrorCode() : kErrOutOfMemory));
            fileName_.clear();
            return false;
        }
        ApplyCommonSettings(*made);
        Install(std::move(made));
        fileName_ = name;
        createdHere_ = false;
        return true;
    } catch (...) {
        return false;
    }
}

// False can also mean that nothing was open, so a second Close in a row returns false and changes
// nothing.
bool YSequence::Close() {
    StopBeforeClosing();
    Guard guard(lock_);
    return CloseLocked();
}

// Playback ends before the facade's lock is taken: the playback thread's callbacks may call
// the facade, and a Close holding the lock while it waits for that thread would never return.
void YSequence::StopBeforeClosing() {
    // The snapshot keeps the sequencer alive through Stop, and pointerLock_ has already been
    // released by then.
    if (const std::shared_ptr<YSequencer> playing = Snapshot(); playing && playing->IsPlaying())
        playing->Stop();
}

// The caller must hold lock_. The order matters: detach the pointer, stop playback, decide about
// deletion, close, drop the reference, and only then delete files.
bool YSequence::CloseLocked() {
    if (!sequencer_) return false;
    try {
        // From here on the calls that skip the lock find no sequencer; one that already holds
        // it keeps the object alive until its call returns.
        std::shared_ptr<YSequencer> closing;
        {
            std::lock_guard pointerGuard(pointerLock_);
            closing = std::move(sequencer_);
        }
        // Play takes no facade lock, so playback may have started since StopBeforeClosing looked.
        if (closing->IsPlaying()) closing->Stop();
        // Only an empty sequence that this facade created goes; an opened file always stays,
        // and so does one whose frames may still be on their way through a compression queue.
        const bool deleteFile = createdHere_ && !closing->IsInMemory() &&
                                closing->GetFrameCount() == 0 &&
                                !closing->IsAsyncCompressionActive();
        // Closed only after deleteFile is settled, since that asks the sequencer for its frame
        // count and its compression state.
        const bool result = closing->Close();
        // Gives up the facade's reference before the file is deleted, so the sequencer is
        // destroyed first unless another call still holds a snapshot.
        closing.reset();
        if (deleteFile) {
            platform::DeleteWithIndexStream(fileName_);
            // The suffix is added to the full name, extension included: run1.seq gives
            // run1.seq.idx.
            const std::wstring index = fileName_ + L".idx";
            if (platform::FileExists(index)) platform::DeleteFile(index);
        }
        fileName_.clear();
        createdHere_ = false;
        // With nothing open, GetLastErrorCode returns this value, so a completed close leaves no
        // old error behind.
        lastError_ = 0;
        return result;
    } catch (...) {
        LogText(L"Error in YSequence Close");
        return false;
    }
}

// Does not use Forward because an overwrite takes two steps, moving the loop start and writing,
// which have to happen under one hold of the lock.
bool YSequence::Write(YImage& image) {
    Guard guard(lock_);
    if (!sequencer_) return false;
    try {
        const std::uint64_t writeIndex = sequencer_->GetWriteIndex();
        // Held in 64 bits so that count + 1 cannot wrap to 0 at the largest 32-bit frame count.
        const std::uint64_t count = sequencer_->GetFrameCount();
        // A write over an existing frame: the loop start names the oldest frame once it is done.
        if (writeIndex != count + 1) {
            // With 10 frames, a write index of 11 appends and never gets here; 4 moves the loop
            // start to 5, and 10, the last frame, wraps it to 1.
            sequencer_->SetLoopStart(
                writeIndex == count ? 1 : static_cast<std::uint32_t>(writeIndex + 1));
        }
        return sequencer_->WriteFrame(image.GetImageObject());
    } catch (...) {
        LogText(L"Error in YSequence Write");
        return false;
    }
}

// GetImageObject is called inside the lambda, so it runs only as part of the forwarded call and
// not when that call is skipped.
bool YSequence::ReadFrame(YImage& image, std::uint32_t frame) {
    return Forward(false,
                   [&](YSequencer& s) { return s.ReadFrame(image.GetImageObject(), frame); });
}

// --- Options ----------------------------------------------------------------------------------

void YSequence::SetErrorReporting(bool logErrors, bool showErrorBox, bool verboseTrace) {
    // The values are kept as well as passed on: ApplyCommonSettings gives them to the next
    // sequencer, so they can be set before anything is open.
    Guard guard(lock_);
    logErrors_ = logErrors;
    showErrorBox_ = showErrorBox;
    verboseTrace_ = verboseTrace;
    if (sequencer_) sequencer_->SetErrorReporting(logErrors, showErrorBox, verboseTrace);
}

// The callbacks are stored even when this returns false because nothing is open; the next
// sequencer gets them before it is installed. The facade keeps just the raw pointer, so the object
// has to outlive its use here.
bool YSequence::SetCallbacks(YSequencerCallbacks* callbacks, std::uintptr_t user1,
                             std::uintptr_t user2) {
    Guard guard(lock_);
    callbacks_ = callbacks;
    callbackUser1_ = user1;
    callbackUser2_ = user2;
    return sequencer_ && sequencer_->SetCallbacks(callbacks, user1, user2);
}

// A count of zero or less turns the writer off whatever `enable` says, and leaves the former count
// in place. With a positive count, the count is stored even if `enable` is false.
void YSequence::EnableAsyncDiskWriter(bool enable, std::int32_t preallocatedFrames) {
    if (preallocatedFrames <= 0) {
        options_.asyncDiskWriter = false;
        return;
    }
    options_.asyncPreallocCount = preallocatedFrames;
    options_.asyncDiskWriter = enable;
}

// Stores the values in options_, which create and open requests carry by pointer. Nothing is
// checked here and no call is made to an open sequencer, so true says nothing about whether an
// encoder accepts them.
bool YSequence::SetVideoEncoderSettings(std::int32_t bitRate, std::int32_t gopLength) {
    Guard guard(lock_);
    options_.bitRate = bitRate;
    options_.gopLength = gopLength;
    return true;
}

bool YSequence::SetGpuDevice(std::int32_t deviceType, std::int32_t deviceIndex) {
    Guard guard(lock_);
    options_.gpuDeviceType = deviceType;
    options_.gpuDeviceIndex = deviceIndex;
    return false;
}

void YSequence::SetJpegEncodingMode(std::int32_t mode) {
    Guard guard(lock_);
    options_.jpegEncodingMode = mode;
}

// --- Forwarding -------------------------------------------------------------------------------

bool YSequence::IsOpen() {
    // Takes no facade lock, so it answers even while another thread is inside a long call. The
    // answer can be out of date as soon as it is returned.
    return Snapshot() != nullptr;
}

// The first argument is the answer when nothing is open, so 0 can mean an empty sequence or none
// at all; IsOpen tells the two apart.
std::uint32_t YSequence::GetFrameCount() {
    return Forward(0u, [](YSequencer& s) { return s.GetFrameCount(); });
}

void YSequence::Flush() {
    ForwardVoid([](YSequencer& s) { s.Flush(); });
}

// The sequencer's setter gives no result, so the lambda supplies true: it means that a sequencer
// was there and the call did not throw.
bool YSequence::SetDecodeOnRead(bool decode) {
    return Forward(false, [&](YSequencer& s) {
        s.SetDecodeOnRead(decode);
        return true;
    });
}

bool YSequence::SetLogCompressSize(bool log) {
    return Forward(false, [&](YSequencer& s) {
        s.SetLogCompressSize(log);
        return true;
    });
}

// `size` is assigned only after the sequencer has answered, so it keeps the caller's value when
// nothing is open or the query throws.
bool YSequence::GetMinCompressedSize(std::int32_t& size) {
    return Forward(false, [&](YSequencer& s) {
        size = static_cast<std::int32_t>(s.GetMinCompressedSize());
        return true;
    });
}

bool YSequence::GetMaxCompressedSize(std::int32_t& size) {
    return Forward(false, [&](YSequencer& s) {
        size = static_cast<std::int32_t>(s.GetMaxCompressedSize());
        return true;
    });
}

bool YSequence::AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) {
    return Forward(false,
                   [&](YSequencer& s) { return s.AttachMetadataFile(fixedRecordSize, infoSize); });
}

void YSequence::IsAsyncCompressionActive() {
    ForwardVoid([](YSequencer& s) { s.IsAsyncCompressionActive(); });
}

std::uint32_t YSequence::GetFlags() {
    return Forward(0u, [](YSequencer& s) { return s.GetFlags(); });
}

void YSequence::SetFlags(std::uint32_t flags) {
    ForwardVoid([&](YSequencer& s) { s.SetFlags(flags); });
}

bool YSequence::GetDescription(char16_t (&description)[kDescriptionUnits]) {
    return Forward(false, [&](YSequencer& s) { return s.GetDescription(description); });
}

bool YSequence::SetDescription(const char16_t (&description)[kDescriptionUnits]) {
    return Forward(false, [&](YSequencer& s) { return s.SetDescription(description); });
}

std::int32_t YSequence::GetDescriptionFormat() {
    return Forward(0, [](YSequencer& s) { return s.GetDescriptionFormat(); });
}

void YSequence::SetDescriptionFormat(std::int32_t format) {
    ForwardVoid([&](YSequencer& s) { s.SetDescriptionFormat(format); });
}

// Two different fallbacks: 0.0 when nothing is open, 30.0 when the sequencer throws.
double YSequence::GetFrameRate() {
    return Forward(0.0, 30.0, [](YSequencer& s) { return s.GetFrameRate(); });
}

void YSequence::SetFrameRate(double rate) {
    ForwardVoid([&](YSequencer& s) { s.SetFrameRate(rate); });
}

std::uint32_t YSequence::GetWidth() {
    return Forward(0u, [](YSequencer& s) { return s.GetWidth(); });
}

std::uint32_t YSequence::GetHeight() {
    return Forward(0u, [](YSequencer& s) { return s.GetHeight(); });
}

std::uint32_t YSequence::GetBitDepth() {
    return Forward(0u, [](YSequencer& s) { return s.GetBitDepth(); });
}

std::uint32_t YSequence::GetRealBitDepth() {
    return Forward(0u, [](YSequencer& s) { return s.GetRealBitDepth(); });
}

std::uint32_t YSequence::GetImageSize() {
    return Forward(0u, [](YSequencer& s) { return s.GetImageSize(); });
}

std::uint32_t YSequence::GetImageFormat() {
    return Forward(0u, [](YSequencer& s) { return s.GetImageFormat(); });
}

std::uint32_t YSequence::GetTrueImageSize() {
    return Forward(0u, [](YSequencer& s) { return s.GetTrueImageSize(); });
}

std::uint32_t YSequence::GetOrigin() {
    return Forward(0u, [](YSequencer& s) { return s.GetOrigin(); });
}

void YSequence::SetOrigin(std::uint32_t origin) {
    ForwardVoid([&](YSequencer& s) { s.SetOrigin(origin); });
}

std::int32_t YSequence::GetUserValue1() {
    return Forward(0, [](YSequencer& s) { return s.GetUserValue1(); });
}

// The fallback is -1 here and for value 3, but 0 for value 1, so callers cannot use one test for
// all three.
std::int32_t YSequence::GetUserValue2() {
    return Forward(-1, [](YSequencer& s) { return s.GetUserValue2(); });
}

std::int32_t YSequence::GetUserValue3() {
    return Forward(-1, [](YSequencer& s) { return s.GetUserValue3(); });
}

void YSequence::SetUserValue1(std::int32_t value) {
    ForwardVoid([&](YSequencer& s) { s.SetUserValue1(value); });
}

void YSequence::SetUserValue2(std::int32_t value) {
    ForwardVoid([&](YSequencer& s) { s.SetUserValue2(value); });
}

void YSequence::SetUserValue3(std::int32_t value) {
    ForwardVoid([&](YSequencer& s) { s.SetUserValue3(value); });
}

std::int32_t YSequence::GetReferenceFrame() {
    return Forward(0, [](YSequencer& s) { return s.GetReferenceFrame(); });
}

void YSequence::SetReferenceFrame(std::int32_t frame) {
    ForwardVoid([&](YSequencer& s) { s.SetReferenceFrame(frame); });
}

bool YSequence::GetBayerPattern(std::int32_t& pattern) {
    return Forward(false, [&](YSequencer& s) { return s.GetBayerPattern(pattern); });
}

void YSequence::SetBayerPattern(std::int32_t pattern) {
    ForwardVoid([&](YSequencer& s) { s.SetBayerPattern(pattern); });
}

bool YSequence::IsBayer() {
    return Forward(false, [](YSequencer& s) { return s.IsBayer(); });
}

// The three outputs are passed straight through by reference; with nothing open they are not
// written, so check the result before using them.
bool YSequence::GetReferenceTime(std::int32_t& seconds, std::uint16_t& milliseconds,
                                 std::uint16_t& microseconds) {
    return Forward(false, [&](YSequencer& s) {
        return s.GetReferenceTime(seconds, milliseconds, microseconds);
    });
}

void YSequence::SetReferenceTime(std::int32_t seconds, std::uint16_t milliseconds,
                                 std::uint16_t microseconds) {
    ForwardVoid([&](YSequencer& s) { s.SetReferenceTime(seconds, milliseconds, microseconds); });
}

void YSequence::ClearReferenceTime() {
    ForwardVoid([](YSequencer& s) { s.ClearReferenceTime(); });
}

bool YSequence::HasReferenceTime() {
    return Forward(false, [](YSequencer& s) { return s.HasReferenceTime(); });
}

std::int32_t YSequence::GetCompressionType() {
    return Forward(0, [](YSequencer& s) { return s.GetCompressionType(); });
}

bool YSequence::IsInMemory() {
    return Forward(false, [](YSequencer& s) { return s.IsInMemory(); });
}

bool YSequence::CanRewrite() {
    return Forward(false, [](YSequencer& s) { return s.CanRewrite(); });
}

// Gives 0 when nothing is open but 1, the first frame, when the sequencer throws.
std::uint32_t YSequence::GetReadIndex() {
    return Forward(0u, 1u, [](YSequencer& s) { return s.GetReadIndex(); });
}

void YSequence::SetReadIndex(std::uint32_t index) {
    ForwardVoid([&](YSequencer& s) { s.SetReadIndex(index); });
}

std::uint32_t YSequence::GetWriteIndex() {
    return Forward(0u, [](YSequencer& s) { return s.GetWriteIndex(); });
}

void YSequence::SetWriteIndex(std::uint32_t index) {
    ForwardVoid([&](YSequencer& s) { s.SetWriteIndex(index); });
}

std::uint32_t YSequence::GetLoopStart() {
    return Forward(0u, [](YSequencer& s) { return s.GetLoopStart(); });
}

void YSequence::SetLoopStart(std::uint32_t frame) {
    ForwardVoid([&](YSequencer& s) { s.SetLoopStart(frame); });
}

void YSequence::GetLoopRange(std::uint32_t& start, std::uint32_t& end) {
    // Cleared first so that the caller gets 0 and 0 when nothing is open.
    start = 0;
    end = 0;
    const bool read = Forward(false, [&](YSequencer& s) {
        s.GetLoopRange(start, end);
        return true;
    });
    // Cleared again because a call that throws may already have written one of the two.
    if (!read) start = end = 0;
}

void YSequence::SetLoopRange(std::uint32_t start, std::uint32_t end) {
    ForwardVoid([&](YSequencer& s) { s.SetLoopRange(start, end); });
}

std::uint32_t YSequence::GetDisplayPosition(std::uint32_t frame) {
    return Forward(0u, [&](YSequencer& s) { return s.GetDisplayPosition(frame); });
}

std::uint32_t YSequence::GetFrameAtPosition(std::uint32_t position) {
    return Forward(0u, [&](YSequencer& s) { return s.GetFrameAtPosition(position); });
}

// `frame` is left alone when nothing is open, so it means something only after a true result.
bool YSequence::FindFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                                std::uint16_t microseconds, std::uint32_t& frame) {
    return Forward(false, [&](YSequencer& s) {
        return s.FindFrameAtTime(seconds, milliseconds, microseconds, frame);
    });
}

bool YSequence::FindNearestFrame(std::int32_t seconds, std::uint16_t milliseconds,
                                 std::uint16_t microseconds, std::uint32_t& frame) {
    return Forward(false, [&](YSequencer& s) {
        return s.FindNearestFrame(seconds, milliseconds, microseconds, frame);
    });
}

bool YSequence::GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds,
                                  std::uint16_t& milliseconds, std::uint16_t& microseconds) {
    return Forward(false, [&](YSequencer& s) {
        return s.GetFrameTimestamp(frame, seconds, milliseconds, microseconds);
    });
}

bool YSequence::GetNextFrameTimestamp(std::int32_t& seconds, std::uint16_t& milliseconds,
                                      std::uint16_t& microseconds) {
    return Forward(false, [&](YSequencer& s) {
        return s.GetNextFrameTimestamp(seconds, milliseconds, microseconds);
    });
}

// An open sequencer answers for itself. Without one, the result is the code kept from a failed
// create, or 0 after a completed close.
std::int32_t YSequence::GetLastErrorCode() {
    Guard guard(lock_);
    return sequencer_ ? sequencer_->GetLastErrorCode() : lastError_;
}

void YSequence::SortByTimestamp() {
    ForwardVoid([](YSequencer& s) { s.SortByTimestamp(); });
}

void YSequence::Truncate(std::uint32_t frame) {
    ForwardVoid([&](YSequencer& s) { s.Truncate(frame); });
}

bool YSequence::Preallocate(std::uint32_t imageSize, std::uint32_t count) {
    return Forward(false, [&](YSequencer& s) { return s.Preallocate(imageSize, count); });
}

std::uint32_t YSequence::GetPreallocatedCount() {
    return Forward(0u, [](YSequencer& s) { return s.GetPreallocatedCount(); });
}

void YSequence::SetStoreUserData(bool store) {
    ForwardVoid([&](YSequencer& s) { s.SetStoreUserData(store); });
}

bool YSequence::SetColorProcessing(YImageColorProcessing* processing) {
    return Forward(false, [&](YSequencer& s) { return s.SetColorProcessing(processing); });
}

// The playback calls take no facade lock: a playback callback may call the facade while another
// thread holds the lock and waits for playback to stop.
bool YSequence::Play() {
    // The local reference keeps the sequencer alive until Play returns, even if another thread
    // detaches it in between. The same holds for the calls below that start from a Snapshot.
    const std::shared_ptr<YSequencer> sequencer = Snapshot();
    return sequencer && sequencer->Play();
}

bool YSequence::PlayByTimestamp() {
    const std::shared_ptr<YSequencer> sequencer = Snapshot();
    return sequencer && sequencer->PlayByTimestamp();
}

// Returns false when nothing is open. Since lock_ is not taken, a thread that holds it in another
// call does not delay the stop.
bool YSequence::Stop() {
    const std::shared_ptr<YSequencer> sequencer = Snapshot();
    return sequencer && sequencer->Stop();
}

bool YSequence::IsPlaying() {
    const std::shared_ptr<YSequencer> sequencer = Snapshot();
    return sequencer && sequencer->IsPlaying();
}

bool YSequence::IsFixedRatePlayback() {
    const std::shared_ptr<YSequencer> sequencer = Snapshot();
    return sequencer && sequencer->IsFixedRatePlayback();
}

// Unlike IsPlaying this goes through Forward, so it waits while another thread holds the facade
// lock. The rate, skip and seek calls below do the same.
bool YSequence::IsPlaybackLagging() {
    return Forward(false, [](YSequencer& s) { return s.IsPlaybackLagging(); });
}

double YSequence::GetPlaybackRate() {
    return Forward(0.0, [](YSequencer& s) { return s.GetPlaybackRate(); });
}

// Reaches only the sequencer that is open now; the facade does not store the rate, and the next
// sequencer starts at 30.0 again.
void YSequence::SetPlaybackRate(double framesPerSecond) {
    ForwardVoid([&](YSequencer& s) { s.SetPlaybackRate(framesPerSecond); });
}

std::int32_t YSequence::GetSkipCount() {
    return Forward(0, [](YSequencer& s) { return s.GetSkipCount(); });
}

void YSequence::SetSkipCount(std::int32_t count) {
    ForwardVoid([&](YSequencer& s) { s.SetSkipCount(count); });
}

std::int32_t YSequence::GetMaxTimestampGap() {
    return Forward(0, [](YSequencer& s) { return s.GetMaxTimestampGap(); });
}

void YSequence::SetMaxTimestampGap(std::int32_t milliseconds) {
    ForwardVoid([&](YSequencer& s) { s.SetMaxTimestampGap(milliseconds); });
}

bool YSequence::SeekToTime(std::int32_t seconds, std::int16_t milliseconds) {
    return Forward(false, [&](YSequencer& s) { return s.SeekToTime(seconds, milliseconds); });
}

bool YSequence::SeekToFrame(std::uint32_t frame) {
    return Forward(false, [&](YSequencer& s) { return s.SeekToFrame(frame); });
}

// --- Header flags -----------------------------------------------------------------------------

bool YSequence::HasFlag(std::uint32_t flag) {
    // With nothing open GetFlags gives 0, so a flag then reads as not set. For an argument with
    // several bits, one match is enough.
    return (GetFlags() & flag) != 0;
}

bool YSequence::HasEventMarkers() {
    return HasFlag(kFlagEventMarkers);
}

bool YSequence::HasHeaderFlag2() {
    return HasFlag(kFlagStored04);
}

bool YSequence::HasHeaderFlag7() {
    return HasFlag(kFlagStored80);
}

void YSequence::SetHeaderFlag7(bool set) {
    // Held across the read and the write, so that a flag change made through the facade by another
    // thread cannot fall in between and be lost. GetFlags and SetFlags take the lock again inside.
    Guard guard(lock_);
    const std::uint32_t flags = GetFlags();
    SetFlags(set ? flags | kFlagStored80 : flags & ~std::uint32_t{kFlagStored80});
}

std::int32_t YSequence::GetHeaderMode() {
    // Read once, so that all four tests see the same value. If several mode bits are set the
    // lowest wins: with modes 2 and 4 both set the result is 2. No mode bit gives 0.
    const std::uint32_t flags = GetFlags();
    for (std::int32_t mode = 1; mode <= 4; ++mode) {
        if ((flags & kHeaderModeFlags[mode - 1]) != 0) return mode;
    }
    return 0;
}

void YSequence::SetHeaderMode(std::int32_t mode) {
    // Values outside 1 to 4 are ignored without a sign to the caller. That includes 0, so the mode
    // that GetHeaderMode reports as 0 cannot be set through this call.
    if (mode < 1 || mode > 4) return;
    Guard guard(lock_);
    // The old mode's bit is cleared first, as the modes exclude each other. Going from mode 1 to 3
    // drops all four bits, then adds kHeaderModeFlags[2]; flags outside the mask keep their
    // values.
    SetFlags((GetFlags() & ~kHeaderModeMask) | kHeaderModeFlags[mode - 1]);
}
