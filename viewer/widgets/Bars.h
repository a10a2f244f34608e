// The frame's bars: the toolbar with its drawn button images, and the bar at the bottom that
// carries the frame slider.
#pragma once

#include <QIcon>
#include <QToolBar>
#include <cstdint>

class CSeqSliderCtrl;

class CTrueColorToolBar : public QToolBar {
  public:
    explicit CTrueColorToolBar(QWidget* parent = nullptr);
    // The image of a toolbar command, drawn here (32 x 32).
    static QIcon ImageFor(std::uint32_t commandId);
};

class CSliderDialogBar : public QToolBar {
  public:
    explicit CSliderDialogBar(QWidget* parent = nullptr);
    CSeqSliderCtrl* Slider() const { return slider_; }

  private:
    CSeqSliderCtrl* slider_;
};
