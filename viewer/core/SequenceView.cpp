/*
 * Drives one open sequence for the window; frames come in by two routes, and painting shows
 * whichever came last. Navigation ends in GoToFrame, which moves the read index and has
 * ReadShownFrame fill the read image, from the read-ahead when that holds the frame. During
 * playback OnNewFrame copies frames in on the library's thread. Both routes set `shown_` and clear
 * `colourCurrent_` under `frameLock_`, and Compose, TimestampText and SaveImageAs fetch the image
 * under the same lock. The read-ahead must be cancelled before the sequence is opened anew or
 * closed, since its thread reads from it.
 */
#include "viewer/core/SequenceView.h"

#include "export/ImageExporter.h"
#include "imaging/Viewer.h"
#include "imaging/YImageColorProcessing.h"
#include "platform/DebugOutput.h"
#include "platform/DeviceContext.h"
#include "seqlib/Codes.h"
#include "video/VideoSequenceClasses.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/core/Description.h"
#include "viewer/core/Navigation.h"
#include "viewer/core/Playback.h"

namespace viewer {
namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// A marker target as a frame to go to.
std::optional<std::int64_t> Widen(std::optional<std::uint32_t> frame) {
    return frame ? std::optional<std::int64_t>(*frame) : std::nullopt;
}

std::wstring FileNameOf(const std::wstring& path) {
    // Only a forward slash separates folders: "/data/a.seq" gives "a.seq", and a path without a
    // slash is returned whole.
    const std::size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

SequenceView::SequenceView(ViewHost& host)
    : host_(host),
      profile_(platform::Registry::CurrentUser()),
      readImage_(YImage::CreateImage()),
      playedImage_(YImage::CreateImage()),
      arrivingImage_(YImage::CreateImage()),
      colourImage_(YImage::CreateImage()) {
    RegisterVideoSequenceClasses();  // the view opens video sequences too
    const ViewSettings settings = LoadViewSettings(profile_);
    fitToWindow_ = settings.fitToWindow;
    loop_ = settings.loop;
    bayerPattern_ = settings.bayerPattern;
    timestampFormat_ = settings.timestampFormat;
}

SequenceView::~SequenceView() {
    SaveViewSettings(profile_, Settings());
    // Stopping and closing come before the images are deleted, because the playback callback
    // writes into them.
    if (sequence_.IsPlaying()) sequence_.Stop();
    CloseSequence();
    YImage::DeleteImage(readImage_);
    YImage::DeleteImage(playedImage_);
    YImage::DeleteImage(arrivingImage_);
    YImage::DeleteImage(colourImage_);
}

// --- Opening --------------------------------------------------------------------------------

bool SequenceView::OpenFile(const std::wstring& path) {
    // The search is case-sensitive and looks at the whole path, not just its end: "a.seq.bak"
    // passes, "a.SEQ" does not.
    if (path.find(L".seq") == std::wstring::npos) {
        openFailure_ = L"not a sequence file (its name holds no \".seq\")";
        return false;
    }
    // The frame numbers read ahead belong to the sequence open now.
    readAhead_.Cancel();
    currentKnown_ = false;
    // The library says why an open fails only in its debug output: its last line is the reason.
    platform::DebugTap library;
    if (!sequence_.Open(path.c_str())) {
        if (library.Texts().empty()) {
            openFailure_ = L"not a sequence that this viewer can open";
        } else {
            openFailure_ = library.Texts().back();
            // The reason is shown to the user as one line, so the line ends of the debug output
            // are dropped.
            while (!openFailure_.empty() && openFailure_.back() == L'\n')
                openFailure_.pop_back();
        }
        return false;
    }
    openFailure_.clear();
    fileName_ = FileNameOf(path);
    OnSequenceOpened(path);
    return true;
}

bool SequenceView::OpenDroppedFile(const std::wstring& path) {
    // Only a running playback closes the old sequence here; otherwise it is left to OpenFile,
    // which may still refuse the new path.
    if (sequence_.IsPlaying()) {
        StopPlayback();
        CloseSequence();
    }
    return OpenFile(path);
}

void SequenceView::StopPlayback() {
    if (sequence_.IsPlaying()) sequence_.Stop();
    playbackState_ = kPlaybackStopped;
    host_.PlaybackStateChanged();
}

void SequenceView::OnSequenceOpened(const std::wstring& path) {
    sequence_.SetCallbacks(this, 0, reinterpret_cast<std::uintptr_t>(this));
    const bool bayer = sequence_.IsBayer();
    {
        std::lock_guard lock(frameLock_);
        isBayer_ = bayer;
    }
    frameCount_ = sequence_.GetFrameCount();
    // No frame has the number 0, so the first read counts as a forward step and frame 2 is read
    // ahead.
    shownFrame_ = 0;
    forward_ = true;
    // Frame 1 is read first because its timestamp becomes `origin_`, the zero point handed to the
    // timestamp formatter; `origin_` must therefore be taken before any other frame is read into
    // the image.
    sequence_.SetReadIndex(1);
    ReadShownFrame(1);
    origin_ = {readImage_->GetTimestampSeconds(), readImage_->GetTimestampMilliseconds(),
               readImage_->GetTimestampMicroseconds()};

    // A sequence without markers shows none, rather than those of the sequence before it.
    markers_.Clear();
    if (sequence_.HasEventMarkers()) {
        const std::wstring markerFile = LocateMarkerFile(path);
        DebugPrint(markerFile);
        markers_.Load(markerFile);
        for (const EventMarker& marker : markers_.Markers()) {
            DebugPrint(marker.name + L" " + marker.description);
        }
    }
    host_.MarkersReloaded();

    // The index is moved behind the back of GoToFrame, so the cached current frame has to be
    // dropped with it.
    sequence_.SetReadIndex(sequence_.GetLoopStart());
    currentKnown_ = false;
    std::int32_t pattern = kBayerDisabled;
    if (isBayer_ && sequence_.GetBayerPattern(pattern)) {
        // A pattern stored in the sequence replaces the user's setting; a stored "disabled" leaves
        // that setting as it is. The frame is then read again, which discards any colour image
        // made with the former pattern.
        if (pattern != kBayerDisabled) bayerPattern_ = pattern;
        GoToFrame(sequence_.GetReadIndex());
    }
}

void SequenceView::CloseSequence() {
    // Must come first: it waits for a read under way, which still uses the sequence closed below.
    readAhead_.Cancel();
    frameCount_ = 0;
    currentKnown_ = false;
    {
        std::lock_guard lock(frameLock_);
        // With nothing shown, ShownSource returns null, so a paint after closing leaves the
        // surface white and no stale frame can be saved.
        shown_ = Shown::kNothing;
        colourCurrent_ = false;
        isBayer_ = false;
    }
    sequence_.Close();
}

// --- Navigation -----------------------------------------------------------------------------

void SequenceView::ReadShownFrame(std::uint32_t frame) {
    {
        // The lock covers Take because it swaps the `readImage_` pointer. It is given up for a
        // direct read, so that the playback thread can hand over frames meanwhile, and taken again
        // to publish the result.
        std::unique_lock lock(frameLock_);
        if (!readAhead_.Take(frame, readImage_)) {
            // Only this thread touches the read image. Failed reads are not looked at: the
            // image keeps what the library left in it.
            lock.unlock();
            sequence_.ReadFrame(*readImage_, frame);
            lock.lock();
        }
        shown_ = Shown::kRead;
        colourCurrent_ = false;
    }
    ReadAheadFrom(frame);
    host_.RequestRepaint();
}

void SequenceView::ReadAheadFrom(std::uint32_t frame) {
    // Reading the same frame again, as SetBayerPattern does, keeps the last direction.
    if (frame != shownFrame_) forward_ = frame > shownFrame_;
    shownFrame_ = frame;
    // Playback reads its own frames.
    if (sequence_.IsPlaying()) return;
    // At either end the next step can only go the other way.
    std::int64_t next = std::int64_t{frame} + (forward_ ? 1 : -1);
    // With 10 frames, a step from 9 to 10 gives 11, which is turned into 9; a step from 2 to 1
    // gives 0, turned into 2. With a single frame both neighbours fall outside, and the check
    // below requests nothing.
    if (next < 1 || next > frameCount_) next = std::int64_t{frame} + (forward_ ? -1 : 1);
    if (next >= 1 && next <= frameCount_) readAhead_.Request(static_cast<std::uint32_t>(next));
}

void SequenceView::GoToFrame(std::int64_t frame) {
    sequence_.SetReadIndex(FrameToRead(frame));
    // Asked back rather than assumed, because the sequence limits the index to its frame count: a
    // request for 11 of 10 frames shows frame 10.
    const std::uint32_t index = sequence_.GetReadIndex();
    currentFrame_ = index;
    // During playback the index moves on by itself, so the value is kept as known only while
    // stopped.
    currentKnown_ = !sequence_.IsPlaying();
    ReadShownFrame(index);
}

std::uint32_t SequenceView::GetCurrentFrame() {
    const bool playing = sequence_.IsPlaying();
    // While stopped, the cached index answers without a call to the sequence, which would wait for
    // the read-ahead to finish.
    if (playing || !currentKnown_) {
        currentFrame_ = sequence_.GetReadIndex();
        currentKnown_ = !playing;
    }
    return currentFrame_;
}

void SequenceView::GoToFrameIfStopped(std::int64_t frame) {
    if (!sequence_.IsPlaying()) GoToFrame(frame);
}

template <typename Target>
void SequenceView::JumpIfStopped(Target target) {
    if (sequence_.IsPlaying()) return;
    // The target is worked out only once playback is known to be stopped; an empty one leaves the
    // shown frame alone.
    if (const std::optional<std::int64_t> frame = target()) GoToFrame(*frame);
}

void SequenceView::GoToFirstFrame() {
    JumpIfStopped([] { return std::optional<std::int64_t>(1); });
}
void SequenceView::GoToLastFrame() {
    JumpIfStopped([this] { return std::optional<std::int64_t>(sequence_.GetFrameCount()); });
}
void SequenceView::GoToNextFrame() {
    JumpIfStopped(
        [this] { return std::optional<std::int64_t>(std::int64_t{GetCurrentFrame()} + 1); });
}
void SequenceView::GoToPreviousFrame() {
    // From frame 1 this asks for 0, which FrameToRead turns back into 1, so the first frame is
    // simply read again.
    JumpIfStopped(
        [this] { return std::optional<std::int64_t>(std::int64_t{GetCurrentFrame()} - 1); });
}

void SequenceView::GoToFirstMarker() {
    JumpIfStopped([this] { return Widen(FirstMarkerFrame(markers_)); });
}
void SequenceView::GoToLastMarker() {
    JumpIfStopped([this] { return Widen(LastMarkerFrame(markers_)); });
}
void SequenceView::GoToNextMarker() {
    JumpIfStopped([this] { return Widen(NextMarkerFrame(markers_, GetCurrentFrame())); });
}
void SequenceView::GoToPreviousMarker() {
    JumpIfStopped([this] { return Widen(PreviousMarkerFrame(markers_, GetCurrentFrame())); });
}
void SequenceView::GoToMarkerAt(std::int64_t position) {
    JumpIfStopped([&] { return Widen(MarkerFrameAt(markers_, position)); });
}

void SequenceView::OnSliderScroll(std::int64_t position) {
    // Unlike the jumps, this does not check for playback, so dragging the slider also moves a
    // running one.
    if (sequence_.IsOpen()) GoToFrame(position);
}

// --- Playback and settings ------------------------------------------------------------------

void SequenceView::SetPlayback(std::int32_t command) {
    const std::optional<PlaybackStep> step = PlaybackStepFor(command, playbackState_);
    // Repeating the current command or giving an unknown one ends here, before the library or the
    // state is touched.
    if (!step) return;
    switch (step->call) {
        case PlaybackCall::kPlayByTimestamp:
            sequence_.PlayByTimestamp();
            break;
        case PlaybackCall::kPlayAtRate:
            // The rate is set before Play so that playback starts with it. At 30 frames per
            // second, command 1 gives -30 and command 5 gives 7.5.
            sequence_.SetPlaybackRate(sequence_.GetFrameRate() * step->rateFactor);
            sequence_.Play();
            break;
        case PlaybackCall::kStop:
            sequence_.Stop();
            break;
    }
    // OnPlaybackStopped may already have run on the library's thread, and this store would then
    // hide its "stopped"; the IsPlaying check that follows restores it. A stop arriving later sets
    // the state itself.
    playbackState_ = command;
    currentKnown_ = false;
    // A playback that could not start, or ended before the state was stored, shows as stopped.
    if (command != kPlaybackStopped && !sequence_.IsPlaying()) playbackState_ = kPlaybackStopped;
    host_.PlaybackStateChanged();
}

void SequenceView::SetBayerPattern(std::int32_t pattern) {
    bayerPattern_ = pattern;
    // Going to the current frame again clears `colourCurrent_` and asks for a repaint, so the new
    // pattern takes effect at once.
    GoToFrame(GetCurrentFrame());
}

void SequenceView::SetTimestampFormat(std::int32_t format) {
    timestampFormat_ = format;
    host_.RequestRepaint();
}

void SequenceView::ToggleFitToWindow() {
    fitToWindow_ = !fitToWindow_;
    host_.RequestRepaint();
}

void SequenceView::Zoom(int step) {
    int x = 0;
    int y = 0;
    viewer_.GetZoom(&x, &y);
    viewer_.SetZoom(x + step, y + step);
    host_.RequestRepaint();
}

ViewSettings SequenceView::Settings() const {
    return {fitToWindow_, loop_, bayerPattern_, timestampFormat_};
}

ViewState SequenceView::State(bool markerListShown) const {
    return {playbackState_, loop_, fitToWindow_, bayerPattern_, timestampFormat_, markerListShown};
}

// --- Description and Save As ----------------------------------------------------------------

std::wstring SequenceView::GetDescriptionText() {
    DescriptionField field{};
    // Only format 0 is read as text; for any other the zeroed field is passed on.
    if (sequence_.GetDescriptionFormat() == 0) sequence_.GetDescription(field);
    return DescriptionText(field);
}

void SequenceView::SetDescriptionText(const std::wstring& text) {
    DescriptionField field{};
    StoreDescription(text, field);
    // Format 0 is the one GetDescriptionText accepts, so without this the stored text might not be
    // read back.
    sequence_.SetDescriptionFormat(0);
    sequence_.SetDescription(field);
}

bool SequenceView::CanSaveImage() {
    bool shown = false;
    {
        std::lock_guard lock(frameLock_);
        shown = shown_ != Shown::kNothing;
    }
    // The frame lock is already released here: the sequence call may wait for a read, and
    // OnNewFrame must not be held up by that.
    if (shown && sequence_.GetFrameCount() > 0) return true;
    DebugPrint(L"No file to save");
    return false;
}

void SequenceView::SaveImageAs(SaveKind kind, const std::wstring& path) {
    // Held through the whole export, so that no new frame from playback is swapped in while the
    // image is being written.
    std::lock_guard lock(frameLock_);
    // Without a row list every row is demosaiced, even if the last paint needed only some of them.
    YImage* image = ImageToPaint();
    if (image == nullptr) return;
    YImageExporter exporter;
    if (kind == SaveKind::kJpeg) {
        exporter.BeginJpegExport(path.c_str(), 0, 1);
    } else {
        exporter.BeginBmpExport(path.c_str(), 0, 1);
    }
    exporter.ExportImage(*image, nullptr);
    exporter.EndExport();
}

// --- Painting and status --------------------------------------------------------------------

YImage* SequenceView::ShownSource() const {
    switch (shown_) {
        case Shown::kRead:
            return readImage_;
        case Shown::kPlayed:
            return playedImage_;
        case Shown::kNothing:
            break;
    }
    return nullptr;
}

YImage* SequenceView::ImageToPaint(const std::vector<std::uint32_t>& rows) {
    YImage* source = ShownSource();
    if (source == nullptr || !isBayer_ || bayerPattern_ == kBayerDisabled) return source;
    // The colour image is reused only when it belongs to the shown frame and covers the rows
    // wanted, either because all were done (empty `colourRows_`) or because the same list was.
    // After a paint with rows 0, 2 and 4, a save with an empty list processes again; a later paint
    // of any rows can then use that full result.
    if (!colourCurrent_ || !(colourRows_.empty() || colourRows_ == rows)) {
        YImageColorProcessing processing;
        processing.EnableBayer(true);
        processing.SetBayerPattern(bayerPattern_);
        processing.SetBayerRows(rows);
        colourCurrent_ = processing.Process(source, colourImage_);
        colourRows_ = rows;
        // A failed demosaic falls back to the raw frame, and since `colourCurrent_` stays false
        // the next call tries again.
        if (!colourCurrent_) return source;
    }
    return colourImage_;
}

void SequenceView::Compose(platform::Bitmap& surface) {
    std::lock_guard lock(frameLock_);
    // The image covers the top-left `drawn` part of the surface; only the rest is painted white.
    Size drawn;
    const YImage* source = ShownSource();
    const Size size = source ? Size{static_cast<std::int32_t>(source->GetWidth()),
                                    static_cast<std::int32_t>(source->GetHeight())}
                             : Size{};
    // Fitted smaller, the frame is demosaiced only in the rows the stretch reads.
    const Size fitted = FittedSize(size, {surface.Width(), surface.Height()});
    // A frame 1000 rows high fitted to 500 gets a list of the rows needed; fitted to 1200, or
    // drawn at the zoom, it gets an empty list, which stands for all rows.
    const std::vector<std::uint32_t> rows =
        fitToWindow_ && fitted.height < size.height
            ? CQuorinViewer::RowsDrawnStretched(0, fitted.height, surface.Height(),
                                                source->GetHeight())
            : std::vector<std::uint32_t>{};
    if (YImage* image = ImageToPaint(rows)) {
        platform::DeviceContext context(&surface);
        bool painted;
        if (fitToWindow_) {
            drawn = fitted;
            painted = viewer_.DrawStretched(&context, image, 0, 0, drawn.width, drawn.height);
        } else {
            int zoomX = 0, zoomY = 0;
            viewer_.GetZoom(&zoomX, &zoomY);
            // The zoomed size is taken from the shown frame, so that FillOutside below starts
            // where the picture ends.
            drawn = {CQuorinViewer::Zoomed(zoomX, size.width),
                     CQuorinViewer::Zoomed(zoomY, size.height)};
            painted = viewer_.Draw(&context, image, 0, 0);
        }
        // After a failed draw nothing counts as covered, so the whole surface is painted white
        // instead of keeping old content.
        if (!painted || viewer_.GetLastErrorCode() != kErrSuccess) drawn = {};
    }
    surface.FillOutside(drawn.width, drawn.height, kWhite);
}

std::wstring SequenceView::TimestampText() {
    if (timestampFormat_ == kTimestampDisabled) return {};
    std::lock_guard lock(frameLock_);
    // The time comes from the frame as read or played, not from the demosaiced copy.
    const YImage* source = ShownSource();
    if (source == nullptr) return {};
    return FormatTimestamp(timestampFormat_,
                           {source->GetTimestampSeconds(), source->GetTimestampMilliseconds(),
                            source->GetTimestampMicroseconds()},
                           origin_);
}

std::wstring SequenceView::Title() {
    if (!sequence_.IsOpen()) return {};
    return FormatTitle(fileName_, GetCurrentFrame(), frameCount_);
}

std::wstring SequenceView::StatusLine(const MouseSample& mouse, Size window) {
    std::optional<Size> image;
    {
        // The size is copied out under a short lock, which ends before the sequence is queried;
        // `image` stays empty when nothing is shown.
        std::lock_guard lock(frameLock_);
        const YImage* source = ShownSource();
        if (source) {
            image = Size{static_cast<std::int32_t>(source->GetWidth()),
                         static_cast<std::int32_t>(source->GetHeight())};
        }
    }
    return FormatStatus({ImageFormatName(sequence_.GetImageFormat()),
                         CompressionName(sequence_.GetCompressionType()),
                         FormatResolution(sequence_.GetWidth(), sequence_.GetHeight()),
                         FormatFrameRate(sequence_.GetFrameRate()),
                         FormatBitDepth(sequence_.GetRealBitDepth()),
                         FormatCoordinates(mouse, fitToWindow_, image, window)});
}

// --- Library callbacks ----------------------------------------------------------------------

void SequenceView::OnNewFrame(YImage* frame, std::uintptr_t, std::uintptr_t) {
    if (frame == nullptr) return;
    // The copy is made before the lock is taken, so that it does not wait for a paint.
    YImage::CopyImage(frame, arrivingImage_);
    {
        std::lock_guard lock(frameLock_);
        // Only pointers change hands, so the lock is held briefly. The former played image becomes
        // the buffer for the next arriving frame, which only the playback thread writes to.
        std::swap(playedImage_, arrivingImage_);
        shown_ = Shown::kPlayed;
        colourCurrent_ = false;
    }
    host_.RequestRepaint();
}

void SequenceView::OnEndOfSequence(bool* playing, std::uintptr_t, std::uintptr_t) {
    // Hands the loop setting back to the library. It is atomic because ToggleLoop changes it on
    // the user-interface thread.
    if (playing) *playing = loop_;
}

void SequenceView::OnPlaybackStopped(std::uintptr_t, std::uintptr_t) {
    // `currentKnown_` is left alone because it belongs to the user-interface thread; it is already
    // false from playback, so the next GetCurrentFrame asks the sequence where it stopped.
    playbackState_ = kPlaybackStopped;
    host_.PlaybackStateChanged();
}

}  // namespace viewer
