// The modeless list of the sequence's event markers, largest frame first; choosing a marker
// moves the view to it. The list holds marker positions, not pointers, and is refilled whenever
// the view reloads its markers.
#pragma once

#include <QDialog>
#include <QListWidget>

class CChildView;

class CMarkerListBox : public QListWidget {
  public:
    explicit CMarkerListBox(QWidget* parent = nullptr);
};

class CEventMarkersDlg : public QDialog {
  public:
    explicit CEventMarkersDlg(CChildView* view);
    void SetView(CChildView* view) { view_ = view; }
    // One item per marker of the view, the last marker first.
    void FillList();
    CMarkerListBox* List() const { return list_; }

  private:
    void OnSelectionChanged();

    CChildView* view_;
    CMarkerListBox* list_;
};
