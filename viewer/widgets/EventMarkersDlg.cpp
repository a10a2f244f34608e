/*
 * Lists the event markers with the last one on top and moves the view to the one selected.
 * FillList makes one row per marker and stores its validity beside the text, which the delegate
 * reads when painting. Selecting a row turns its position back into a marker index, so the
 * reversed order in FillList and the arithmetic in OnSelectionChanged must change together.
 */
#include "viewer/widgets/EventMarkersDlg.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "viewer/widgets/ChildView.h"

namespace {

constexpr int kItemHeight = 62;
// Set by FillList and read by the delegate; an item without this role reads as false and is
// painted grey.
constexpr int kValidRole = Qt::UserRole + 1;

// Draws one marker: its text in the item, grey when the marker is not valid, a sunken line
// along the bottom.
class MarkerItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool grey =
            !index.data(kValidRole).toBool() || !(option.state & QStyle::State_Enabled);
        // Grey wins over selection: an invalid marker gets no highlight when selected, though
        // selecting it still moves the view.
        const bool selected = (option.state & QStyle::State_Selected) && !grey;
        const QPalette& palette = option.palette;
        // The view uses the same painter for other items, so the pen set here must not carry over.
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(grey       ? palette.color(QPalette::Disabled, QPalette::Text)
                        : selected ? palette.color(QPalette::HighlightedText)
                                   : palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

CMarkerListBox::CMarkerListBox(QWidget* parent) : QListWidget(parent) {
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    setItemDelegate(new MarkerItemDelegate(this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The list starts empty; call FillList once the view is set.
CEventMarkersDlg::CEventMarkersDlg(CChildView* view)
    : QDialog(view), view_(view), list_(new CMarkerListBox(this)) {
    setWindowTitle(QStringLiteral("Event Marker List"));
    setModal(false);
    resize(320, 380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CEventMarkersDlg::OnSelectionChanged);
}

void CEventMarkersDlg::FillList() {
    // Clearing a list with a selected row would signal a selection change, and OnSelectionChanged
    // could move the view in the middle of a refill.
    const QSignalBlocker blocker(list_);
    list_->clear();
    if (view_ == nullptr) return;
    const auto& core = view_->Core();
    const auto& markers = core.Markers().Markers();
    const auto origin = core.Origin();
    const auto count = static_cast<std::uint32_t>(markers.size());
    // Numbers count down from the total while the loop walks backwards: with three markers, rows
    // 0, 1 and 2 show numbers 3, 2 and 1.
    std::uint32_t number = count;
    for (auto it = markers.rbegin(); it != markers.rend(); ++it, --number) {
        auto* item = new QListWidgetItem(QString::fromStdWString(
            viewer::MarkerListText(*it, number, origin.seconds, origin.milliseconds)));
        item->setData(kValidRole, it->valid);
        list_->addItem(item);
    }
}

void CEventMarkersDlg::OnSelectionChanged() {
    const int selected = list_->currentRow();
    if (selected < 0 || view_ == nullptr) return;
    // Undoes the reversal: of three rows, row 0 gives index 2 and row 2 gives index 0. This holds
    // while the list has one row per marker, so it must be refilled when the markers change.
    view_->Core().GoToMarkerAt(list_->count() - selected - 1);
}
