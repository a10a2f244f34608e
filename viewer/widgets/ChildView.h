// The frame's pane: shows the open sequence through the toolkit-free SequenceView, hosts the
// Open, Save As and description dialogs and the marker list, and keeps the frame slider in step
// with the sequence (a 100 ms timer on the user-interface thread).
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "viewer/core/SequenceView.h"

class QPainter;
class CSeqSliderCtrl;
class CEventMarkersDlg;

class CChildView : public QWidget, public viewer::ViewHost {
  public:
    explicit CChildView(QWidget* parent = nullptr);
    ~CChildView() override;

    viewer::SequenceView& Core() { return *core_; }

    // False when the dialog is cancelled or the chosen file does not open.
    bool OpenWithDialog();
    bool OpenFile(const std::wstring& path);
    void OpenDroppedFile(const std::wstring& path);
    void EditDescription();
    void SaveImageAs(viewer::SaveKind kind);
    void ToggleMarkerList();
    bool IsMarkerListShown() const { return !markerDialog_.isNull(); }
    CEventMarkersDlg* MarkerDialog() const;
    void AttachSlider(CSeqSliderCtrl* slider);
    void OnSliderScroll();
    std::wstring StatusLine();
    // Called on the user-interface thread whenever the playback state changed.
    void SetStateListener(std::function<void()> listener) { stateListener_ = std::move(listener); }

    // viewer::ViewHost: the first two post to the user-interface thread and never wait.
    void RequestRepaint() override;
    void PlaybackStateChanged() override;
    void MarkersReloaded() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void AfterOpen();
    void MoveSliderToFrame();
    // The timestamp text, white on black, at the painter's top-left.
    void DrawTimestamp(QPainter& painter);
    // Composes the picture into surface_, timestamp text included; false when the surface
    // cannot be made.
    bool ComposeSurface();
    // surface_ as an image (its memory, not a copy).
    QImage SurfaceImage();

    std::unique_ptr<viewer::SequenceView> core_;
    platform::Bitmap surface_;     // the last composed picture, timestamp text included
    bool surfaceCurrent_ = false;  // false after a paint composed straight into the window
    QFont timestampFont_{QStringLiteral("Arial")};
    viewer::MouseSample mouse_;
    CSeqSliderCtrl* slider_ = nullptr;
    QPointer<CEventMarkersDlg> markerDialog_;
    QTimer sliderTimer_;
    std::atomic<bool> repaintPosted_{false};
    std::function<void()> stateListener_;
};
