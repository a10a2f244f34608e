// The frame slider: a horizontal slider that marks the frames of the valid event markers with
// small blue triangles under its groove.
#pragma once

#include <QSlider>
#include <cstdint>
#include <vector>

#include "viewer/core/EventMarkers.h"

class CSeqSliderCtrl : public QSlider {
  public:
    explicit CSeqSliderCtrl(QWidget* parent = nullptr);

    // Replaces the marked frames by those of the valid markers, in list order.
    void SetMarkers(const CSequenceEventMarkers& markers);
    const std::vector<std::uint32_t>& MarkedFrames() const { return frames_; }
    // The x coordinate of a slider value: -2 for a bad range, -3 for a value outside it.
    int ValueToPixel(int value) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::uint32_t> frames_;
};
