/*
 * Extends the slider with a list of marked frames: SetMarkers filters and stores them, and
 * paintEvent draws a triangle for each that ValueToPixel can place. Both painting and placing ask
 * the style for the groove, so the marks line up with the handle.
 */
#include "viewer/widgets/SeqSliderCtrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cstdlib>

namespace {

constexpr int kTriangleHalfWidth = 4;
constexpr int kTriangleHeight = 8;

}  // namespace

CSeqSliderCtrl::CSeqSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Makes room below the groove for the triangles.
    setMinimumHeight(sizeHint().height() + kTriangleHeight + 2);
    setSingleStep(1);
    setPageStep(1);
}

void CSeqSliderCtrl::SetMarkers(const CSequenceEventMarkers& markers) {
    frames_.clear();
    for (const auto& marker : markers.Markers()) {
        if (marker.valid) frames_.push_back(marker.frameIndex);
    }
    update();
}

int CSeqSliderCtrl::ValueToPixel(int value) const {
    const int low = minimum();
    const int high = maximum();
    // Frames count from 1, so a range that starts at 0 is refused as well.
    if (low <= 0 || high < low) return -2;
    if (value < low || value > high) return -3;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const double thumb = handle.width();
    const double span = std::abs(static_cast<double>(high) - low);
    // With a single frame there is no span to divide by; the mark sits where the handle's centre
    // rests at the left end.
    if (span == 0) return static_cast<int>(groove.left() + thumb * 0.5);
    // The handle's centre travels the groove's width less one handle. With a groove from 0 of
    // width 200, a handle of 10 and the range 1 to 5, value 3 lands at 5 + 2 * 190 / 4 = 100.
    return static_cast<int>(groove.left() + thumb * 0.5 +
                            std::abs(static_cast<double>(value) - low) * (groove.width() - thumb) /
                                span);
}

void CSeqSliderCtrl::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (frames_.empty()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int bottom = groove.bottom();
    QPainter painter(this);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(QColor(0, 0, 255));
    for (std::uint32_t frame : frames_) {
        if (frame > static_cast<std::uint32_t>(INT32_MAX)) continue;
        const int x = ValueToPixel(static_cast<int>(frame));
        // Negative results are the error codes for frames outside the range; those get no
        // triangle.
        if (x < 0) continue;
        const QPoint corners[3] = {{x, bottom},
                                   {x - kTriangleHalfWidth, bottom + kTriangleHeight},
                                   {x + kTriangleHalfWidth, bottom + kTriangleHeight}};
        painter.drawPolygon(corners, 3);
    }
}
