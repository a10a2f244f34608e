// The top-level window: menus and toolbar built from the command table, the status bar, the
// slider bar and the sequence view as its central widget. It keeps the command states up to
// date from the view, restores and saves its placement and opens dropped files.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <map>
#include <string>

#include "viewer/core/Commands.h"

class QAction;
class QLabel;
class QMenu;
class CChildView;
class CSliderDialogBar;
class CTrueColorToolBar;

class CMainFrame : public QMainWindow {
  public:
    CMainFrame();

    bool OpenFile(const std::wstring& path);
    bool OpenWithDialog();
    // True when a stored placement was applied (and the window shown with it).
    bool RestoreWindowPlacement();
    bool SetInitialPlacement(int left, int top, int width, int height);

    CChildView* View() const { return view_; }
    CSliderDialogBar* SliderBar() const { return sliderBar_; }
    QAction* Action(std::uint32_t id) const;
    // Runs a command as its menu item or button does.
    void RunCommand(std::uint32_t id);
    // Re-reads every command state and the status text from the view.
    void UpdateCommands();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildActions();
    void BuildMenus();
    void BuildToolbar();
    void Dispatch(const viewer::Command& command);
    void GoToFrameWithDialog();
    void SavePlacement();

    CTrueColorToolBar* toolbar_;
    CSliderDialogBar* sliderBar_;
    QLabel* statusText_;
    CChildView* view_;
    std::map<std::uint32_t, QAction*> actions_;
    QTimer updateTimer_;
};
