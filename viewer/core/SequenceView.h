// The sequence view without its window: it owns the open sequence and everything shown of it,
// reads and demosaics frames, composes the picture, answers the library's playback callbacks,
// keeps the playback state, steps and jumps between frames and markers, edits the description,
// saves the shown frame and keeps the four view settings in the profile. The window (Qt) calls
// it on the user-interface thread; the playback callbacks arrive on the library's thread.
//
// Frames handed over by playback are copied into an image the view owns and swapped in under a
// small lock, and painting reads only the view's own images, so nothing paints from the
// library's buffers while the playback thread swaps them, nor after the sequence is closed.
// While stopped, the frame one step further on is read ahead as the shown one is painted, and
// painting asks nothing of the sequence, whose calls wait for that read.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/YViewer.h"
#include "platform/Bitmap.h"
#include "platform/Registry.h"
#include "seqlib/Sequence.h"
#include "seqlib/SequencerCallbacks.h"
#include "seqlib/YImage.h"
#include "viewer/core/Commands.h"
#include "viewer/core/EventMarkers.h"
#include "viewer/core/ReadAhead.h"
#include "viewer/core/StatusText.h"
#include "viewer/core/TimestampText.h"
#include "viewer/core/ViewSettings.h"

namespace viewer {

// What the view asks of its window. RequestRepaint and PlaybackStateChanged may be called from
// the playback thread: they must post to the user-interface thread and never wait for it.
class ViewHost {
  public:
    virtual ~ViewHost() = default;
    virtual void RequestRepaint() = 0;
    virtual void PlaybackStateChanged() = 0;
    // The marker list was replaced (user-interface thread).
    virtual void MarkersReloaded() = 0;
};

enum class SaveKind : std::int32_t { kBmp = 0, kJpeg = 1 };

class SequenceView : public YSequencerCallbacks, public YAviFileCallbacks {
  public:
    // Reads the four settings from the current user's profile.
    explicit SequenceView(ViewHost& host);
    // Writes the settings back, stops playback and closes the sequence.
    ~SequenceView() override;
    SequenceView(const SequenceView&) = delete;
    SequenceView& operator=(const SequenceView&) = delete;

    // --- Opening ------------------------------------------------------------------------------
    // The path must contain ".seq" and open; otherwise nothing more changes.
    bool OpenFile(const std::wstring& path);
    // Why the last OpenFile failed, in words for the user.
    const std::wstring& OpenFailure() const { return openFailure_; }
    // A dropped file: a running playback is stopped and its sequence closed first.
    bool OpenDroppedFile(const std::wstring& path);
    // Before the Open dialog: stops a running playback.
    void StopPlayback();
    bool IsOpen() { return sequence_.IsOpen(); }

    // --- Navigation ---------------------------------------------------------------------------
    void GoToFrame(std::int64_t frame);
    void GoToFrameIfStopped(std::int64_t frame);
    void GoToFirstFrame();
    void GoToLastFrame();
    void GoToNextFrame();
    void GoToPreviousFrame();
    void GoToFirstMarker();
    void GoToLastMarker();
    void GoToNextMarker();
    void GoToPreviousMarker();
    void GoToMarkerAt(std::int64_t position);
    // The slider moved: go there whenever a sequence is open, also during playback.
    void OnSliderScroll(std::int64_t position);
    std::uint32_t GetCurrentFrame();
    std::uint32_t GetFrameCount() { return sequence_.GetFrameCount(); }

    // --- Playback and settings ----------------------------------------------------------------
    void SetPlayback(std::int32_t command);
    std::int32_t GetPlaybackState() const { return playbackState_; }
    void SetBayerPattern(std::int32_t pattern);
    void SetTimestampFormat(std::int32_t format);
    void ToggleLoop() { loop_ = !loop_; }
    void ToggleFitToWindow();
    void ZoomIn() { Zoom(10); }
    void ZoomOut() { Zoom(-10); }
    ViewSettings Settings() const;
    // What the command update rules look at.
    ViewState State(bool markerListShown) const;

    // --- Description and Save As --------------------------------------------------------------
    std::wstring GetDescriptionText();
    void SetDescriptionText(const std::wstring& text);
    // False, with "No file to save" in the debug output, when no frame is shown.
    bool CanSaveImage();
    void SaveImageAs(SaveKind kind, const std::wstring& path);

    // --- Painting and status ------------------------------------------------------------------
    // Draws the shown frame into `surface` (white first), fitted or at the zoom.
    void Compose(platform::Bitmap& surface);
    // The timestamp text of the shown frame; empty when disabled or nothing is shown.
    std::wstring TimestampText();
    // The window title while a sequence is open, else empty.
    std::wstring Title();
    std::wstring StatusLine(const MouseSample& mouse, Size window);
    const CSequenceEventMarkers& Markers() const { return markers_; }
    FrameTime Origin() const { return origin_; }
    const std::wstring& FileName() const { return fileName_; }

    // --- Library callbacks (playback thread) --------------------------------------------------
    void OnNewFrame(YImage* frame, std::uintptr_t user1, std::uintptr_t user2) override;
    void OnEndOfSequence(bool* playing, std::uintptr_t user1, std::uintptr_t user2) override;
    void OnPlaybackStopped(std::uintptr_t user1, std::uintptr_t user2) override;

  private:
    enum class Shown { kNothing, kRead, kPlayed };

    void OnSequenceOpened(const std::wstring& path);
    void ReadShownFrame(std::uint32_t frame);
    // After `frame` is shown: reads ahead the frame a step further on in the last direction.
    void ReadAheadFrom(std::uint32_t frame);
    void CloseSequence();
    void Zoom(int step);
    // The frame shown, as read or as played (frame lock held); null when nothing is shown.
    YImage* ShownSource() const;
    // The image to paint (frame lock held): the demosaiced copy when demosaicing applies, in
    // which at least the `rows` listed are demosaiced (all of them when the list is empty).
    YImage* ImageToPaint(const std::vector<std::uint32_t>& rows = {});
    template <typename Target>
    void JumpIfStopped(Target target);

    ViewHost& host_;
    platform::Registry profile_;
    YSequence sequence_;
    FrameReadAhead readAhead_{sequence_};
    YViewer viewer_;
    std::mutex frameLock_;   // guards the images and what is shown
    YImage* readImage_;      // frames read by the view
    YImage* playedImage_;    // copies of the frames playback hands over
    YImage* arrivingImage_;  // the playback thread's copy, before it is swapped in
    YImage* colourImage_;    // the demosaiced shown frame
    Shown shown_ = Shown::kNothing;
    bool colourCurrent_ = false;             // the colour image holds the shown frame demosaiced
    std::vector<std::uint32_t> colourRows_;  // its rows demosaiced; empty: all of them
    bool isBayer_ = false;                   // of the open sequence's header, kept for painting
    // The user-interface thread's view of the sequence, so that painting waits for no read.
    std::uint32_t frameCount_ = 0;
    std::uint32_t currentFrame_ = 0;  // the read index, while `currentKnown_`
    bool currentKnown_ = false;       // false after playback, which moves the read index
    std::uint32_t shownFrame_ = 0;    // the frame last read for showing
    bool forward_ = true;             // the direction of the last step
    std::wstring fileName_;
    std::wstring openFailure_;
    std::int32_t bayerPattern_ = kBayerDisabled;
    std::int32_t timestampFormat_ = 4;
    FrameTime origin_;
    std::atomic<std::int32_t> playbackState_{8};
    std::atomic<bool> loop_{false};
    bool fitToWindow_ = true;
    CSequenceEventMarkers markers_;
};

}  // namespace viewer
