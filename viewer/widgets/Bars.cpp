/*
 * Turns command ids into small toolbar icons and builds the two bars. An id is looked up in a
 * fixed table that gives a shape and perhaps a short label; the shape is painted on a transparent
 * square, the label is drawn over its lower part, and the result is returned as an icon. Nothing
 * is cached, so each call paints again. The slider bar merely creates the slider and holds it as
 * its one widget.
 */
#include "viewer/widgets/Bars.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "viewer/widgets/SeqSliderCtrl.h"

namespace {

// Glyph coordinates are written for this 32-pixel square and do not scale with it, so a new value
// means redrawing the shapes too.
constexpr int kImageSize = 32;

// What a toolbar image shows: a glyph and an optional short label under it.
enum class Glyph {
    kOpen,
    kFirst,
    kPrevious,
    kPlay,
    kStop,
    kNext,
    kLast,
    kBack,
    kForward,
    kPause,
    kMarkerFirst,
    kMarkerPrevious,
    kMarkerNext,
    kMarkerLast,
    kGoTo,
    kLoop
};

struct ImageSpec {
    std::uint32_t id;
    Glyph glyph;
    const char* label;
};

// Commands may share a glyph and differ in label alone: 1031, 1032 and 1033 all draw kBack, marked
// 100, 50 and 25. The search takes the first match, so a repeated id further down would have no
// effect.
constexpr ImageSpec kImages[] = {
    {57601, Glyph::kOpen, nullptr},
    {1040, Glyph::kFirst, nullptr},
    {1008, Glyph::kPrevious, nullptr},
    {1009, Glyph::kPlay, "T"},
    {1010, Glyph::kStop, nullptr},
    {1007, Glyph::kNext, nullptr},
    {1039, Glyph::kLast, nullptr},
    {1031, Glyph::kBack, "100"},
    {1032, Glyph::kBack, "50"},
    {1033, Glyph::kBack, "25"},
    {1029, Glyph::kPause, nullptr},
    {1030, Glyph::kForward, "25"},
    {1034, Glyph::kForward, "50"},
    {1035, Glyph::kForward, "100"},
    {1062, Glyph::kMarkerFirst, nullptr},
    {1063, Glyph::kMarkerPrevious, nullptr},
    {1064, Glyph::kMarkerNext, nullptr},
    {1065, Glyph::kMarkerLast, nullptr},
    {1018, Glyph::kGoTo, "#"},
    {1016, Glyph::kLoop, nullptr},
};

// The given box is filled by a triangle whose tip lies halfway down the right or left edge.
// Triangle(true, 9, 5, 14, 16) has corners (9,5), (23,13) and (9,21); with false the tip would be
// at (9,13) and the flat side at x = 23.
QPolygonF Triangle(bool right, double left, double top, double width, double height) {
    if (right) {
        return QPolygonF({QPointF(left, top), QPointF(left + width, top + height / 2),
                          QPointF(left, top + height)});
    }
    return QPolygonF({QPointF(left + width, top), QPointF(left, top + height / 2),
                      QPointF(left + width, top + height)});
}

// Expects a cleared canvas of kImageSize and leaves its own pen and brush set, so the caller must
// choose a pen before drawing text. The switch has no default: a new Glyph without a case here
// yields an empty picture.
void DrawGlyph(QPainter& p, Glyph glyph) {
    const QColor ink(40, 60, 120);
    const QColor marker(0, 0, 255);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
        case Glyph::kOpen:
            p.setBrush(QColor(230, 180, 60));
            p.drawRect(4, 10, 24, 16);
            p.drawRect(4, 7, 10, 4);
            break;
        case Glyph::kFirst:
            p.drawRect(7, 6, 3, 16);
            p.drawPolygon(Triangle(false, 10, 6, 14, 16));
            break;
        case Glyph::kLast:
            p.drawPolygon(Triangle(true, 8, 6, 14, 16));
            p.drawRect(22, 6, 3, 16);
            break;
        case Glyph::kPrevious:
            p.drawPolygon(Triangle(false, 9, 8, 10, 12));
            p.drawRect(20, 8, 3, 12);
            break;
        case Glyph::kNext:
            p.drawRect(9, 8, 3, 12);
            p.drawPolygon(Triangle(true, 13, 8, 10, 12));
            break;
        case Glyph::kPlay:
        case Glyph::kForward:
            p.drawPolygon(Triangle(true, 9, 5, 14, 16));
            break;
        case Glyph::kBack:
            p.drawPolygon(Triangle(false, 9, 5, 14, 16));
            break;
        case Glyph::kStop:
            p.drawRect(8, 6, 16, 16);
            break;
        case Glyph::kPause:
            p.drawRect(9, 6, 5, 16);
            p.drawRect(18, 6, 5, 16);
            break;
        case Glyph::kMarkerFirst:
        case Glyph::kMarkerPrevious:
        case Glyph::kMarkerNext:
        case Glyph::kMarkerLast: {
            const bool right = glyph == Glyph::kMarkerNext || glyph == Glyph::kMarkerLast;
            const bool end = glyph == Glyph::kMarkerFirst || glyph == Glyph::kMarkerLast;
            // The arrow shifts to leave room for the end bar beyond its tip: pointing right it
            // covers x 6 to 18 with the bar at 19, pointing left 12 to 24 with the bar at 9 to 12.
            // It ends at y = 20, just above the blue marker that starts at 21.
            p.drawPolygon(Triangle(right, right ? 6 : 12, 6, 12, 14));
            if (end) p.drawRect(right ? 19 : 9, 6, 3, 14);
            p.setBrush(marker);
            p.drawPolygon(QPolygonF({QPointF(16, 21), QPointF(12, 29), QPointF(20, 29)}));
            break;
        }
        case Glyph::kGoTo:
            p.drawRect(6, 12, 20, 4);
            p.drawPolygon(Triangle(true, 20, 7, 8, 14));
            break;
        case Glyph::kLoop: {
            QPainterPath path;
            path.addEllipse(QPointF(16, 16), 10, 10);
            // Without this the ellipse would be filled as a disc; only the 3-pixel outline should
            // show. Pen and brush are then swapped back so that the arrowhead is solid and has no
            // outline.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 3));
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({QPointF(22, 2), QPointF(22, 12), QPointF(30, 7)}));
            break;
        }
    }
}

}  // namespace

CTrueColorToolBar::CTrueColorToolBar(QWidget* parent) : QToolBar(parent) {
    // Matches the size ImageFor draws at, so the icons need no scaling at a device pixel ratio of
    // 1.
    setIconSize(QSize(kImageSize, kImageSize));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
}

// Returns a null icon for an id that is not in the table. It paints on a QPixmap, so the
// QGuiApplication must already exist.
QIcon CTrueColorToolBar::ImageFor(std::uint32_t commandId) {
    for (const ImageSpec& image : kImages) {
        if (image.id != commandId) continue;
        QPixmap pixmap(kImageSize, kImageSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawGlyph(painter, image.glyph);
        if (image.label) {
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // The label takes the bottom 12 rows, y 20 to 31. It is drawn after the glyph because
            // shapes such as the play triangle reach y = 21 and would otherwise cover its top.
            painter.drawText(QRect(0, 20, kImageSize, 12), Qt::AlignCenter, image.label);
        }
        return QIcon(pixmap);
    }
    return {};
}

CSliderDialogBar::CSliderDialogBar(QWidget* parent)
    : QToolBar(parent), slider_(new CSeqSliderCtrl(this)) {
    setMovable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
    // The slider belongs to the bar through Qt's parent chain, so the pointer from Slider() must
    // not be deleted or used after the bar is gone.
    addWidget(slider_);
}
