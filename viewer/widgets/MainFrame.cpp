/*
 * Turns the command table into one QAction per command, hangs those actions in the menus and the
 * toolbar, and routes each trigger through Dispatch to the view's core or to a window function.
 * State flows the other way: UpdateCommands takes one ViewState from the view and sets the actions
 * and the status text from it, after each dispatched command, on the view's notifications and on a
 * timer. The actions must exist before the menus, the toolbar, the listener or the timer look them
 * up, which fixes the order of the constructor's calls. The placement is read from the registry on
 * request and written on close.
 */
#include "viewer/widgets/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/Registry.h"
#include "viewer/core/ViewSettings.h"
#include "viewer/widgets/Bars.h"
#include "viewer/widgets/ChildView.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/SeqSliderCtrl.h"

namespace {

// Ten refreshes a second, which also pick up changes that arrive through neither a command nor the
// view's listener.
constexpr int kUpdateMilliseconds = 100;
constexpr int kStatusPaneWidth = 200;
constexpr std::uint32_t kWindowIconCommand = 1009;  // the window shows the play image

}  // namespace

CMainFrame::CMainFrame()
    : toolbar_(new CTrueColorToolBar(this)),
      sliderBar_(new CSliderDialogBar(this)),
      statusText_(new QLabel(this)),
      view_(new CChildView(this)) {
    setWindowTitle(QStringLiteral("Tarnel"));
    setWindowIcon(CTrueColorToolBar::ImageFor(kWindowIconCommand));
    setCentralWidget(view_);
    view_->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the frame is handed on to the view, so that the view gets the keys.
    setFocusProxy(view_);
    setAcceptDrops(true);
    BuildActions();
    BuildMenus();
    BuildToolbar();
    addToolBar(Qt::TopToolBarArea, toolbar_);
    addToolBar(Qt::BottomToolBarArea, sliderBar_);
    statusText_->setMinimumWidth(kStatusPaneWidth);
    statusBar()->addWidget(statusText_, 1);
    view_->AttachSlider(sliderBar_->Slider());
    // From here on UpdateCommands can run whenever the view reports a change. It uses the action
    // of each table entry without a null test, so BuildActions has to be done by now.
    view_->SetStateListener([this] { UpdateCommands(); });
    connect(&updateTimer_, &QTimer::timeout, this, [this] { UpdateCommands(); });
    updateTimer_.start(kUpdateMilliseconds);
    resize(1024, 768);
}

void CMainFrame::BuildActions() {
    for (const viewer::Command& command : viewer::CommandTable()) {
        auto* action = new QAction(this);
        if (command.menuText) action->setText(QString::fromUtf8(command.menuText));
        if (command.tip) {
            action->setToolTip(QString::fromUtf8(command.tip));
            action->setStatusTip(QString::fromUtf8(command.tip));
        }
        if (command.accelerator) {
            // Only the first element of the accelerator is read, and its number is taken as the Qt
            // key code. For capital letters and digits the two agree: 'A' is 65 in both.
            action->setShortcut(QKeySequence(static_cast<int>(command.accelerator[0])));
            addAction(action);  // accelerator-only commands live on the window
        }
        action->setIcon(CTrueColorToolBar::ImageFor(command.id));
        action->setIconVisibleInMenu(false);
        // The lambda keeps a reference to the table entry, not a copy, so the table must outlive
        // the actions.
        connect(action, &QAction::triggered, this, [this, &command] { Dispatch(command); });
        actions_[command.id] = action;
    }
}

// Walks the flat layout with a stack of the popups still open. A popup met while the stack is
// empty goes on the menu bar, any other becomes a submenu of the innermost open one. Popup,
// command, popup, command, end, end thus gives a menu with one command and one submenu.
// Separators, commands and end marks need an open popup, since back() and pop_back() on an empty
// vector are undefined.
void CMainFrame::BuildMenus() {
    std::vector<QMenu*> open;
    for (const viewer::MenuItem& item : viewer::MenuLayout()) {
        switch (item.kind) {
            case viewer::MenuItemKind::kPopup: {
                const QString title = QString::fromUtf8(item.text);
                open.push_back(open.empty() ? menuBar()->addMenu(title)
                                            : open.back()->addMenu(title));
                break;
            }
            case viewer::MenuItemKind::kEndPopup:
                open.pop_back();
                break;
            case viewer::MenuItemKind::kSeparator:
                open.back()->addSeparator();
                break;
            case viewer::MenuItemKind::kCommand:
                open.back()->addAction(Action(item.id));
                break;
        }
    }
}

void CMainFrame::BuildToolbar() {
    for (std::uint32_t id : viewer::ToolbarLayout()) {
        // Id 0 stands for a separator in the layout, so no toolbar command can use it.
        if (id == 0) {
            toolbar_->addSeparator();
        } else {
            toolbar_->addAction(Action(id));
        }
    }
}

QAction* CMainFrame::Action(std::uint32_t id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// An id that the table does not know is ignored.
void CMainFrame::RunCommand(std::uint32_t id) {
    if (const viewer::Command* command = viewer::FindCommand(id)) Dispatch(*command);
}

namespace {

using viewer::CommandAction;
using viewer::SequenceView;

// Commands that the view's core carries out on its own, without or with the command's argument.
struct CoreCall {
    CommandAction action;
    // Each row of the table below sets exactly one of the two pointers. Dispatch tests plain and
    // otherwise calls withArgument untested, so a row with both null would crash.
    void (SequenceView::*plain)();
    void (SequenceView::*withArgument)(std::int32_t);
};

constexpr CoreCall kCoreCalls[] = {
    {CommandAction::kToggleLoop, &SequenceView::ToggleLoop, nullptr},
    {CommandAction::kPlayback, nullptr, &SequenceView::SetPlayback},
    {CommandAction::kNextFrame, &SequenceView::GoToNextFrame, nullptr},
    {CommandAction::kPreviousFrame, &SequenceView::GoToPreviousFrame, nullptr},
    {CommandAction::kFirstFrame, &SequenceView::GoToFirstFrame, nullptr},
    {CommandAction::kLastFrame, &SequenceView::GoToLastFrame, nullptr},
    {CommandAction::kFirstMarker, &SequenceView::GoToFirstMarker, nullptr},
    {CommandAction::kPreviousMarker, &SequenceView::GoToPreviousMarker, nullptr},
    {CommandAction::kNextMarker, &SequenceView::GoToNextMarker, nullptr},
    {CommandAction::kLastMarker, &SequenceView::GoToLastMarker, nullptr},
    {CommandAction::kBayerPattern, nullptr, &SequenceView::SetBayerPattern},
    {CommandAction::kToggleFitToWindow, &SequenceView::ToggleFitToWindow, nullptr},
    {CommandAction::kTimestampFormat, nullptr, &SequenceView::SetTimestampFormat},
    {CommandAction::kZoomIn, &SequenceView::ZoomIn, nullptr},
    {CommandAction::kZoomOut, &SequenceView::ZoomOut, nullptr},
};

}  // namespace

// Looks the action up among the core calls first and falls back to the switch for what needs the
// window, a dialog or the view widget. An action found in neither does nothing, but the refresh at
// the end still runs.
void CMainFrame::Dispatch(const viewer::Command& command) {
    SequenceView& core = view_->Core();
    const auto call = std::find_if(std::begin(kCoreCalls), std::end(kCoreCalls),
                                   [&](const CoreCall& c) { return c.action == command.action; });
    if (call != std::end(kCoreCalls)) {
        if (call->plain) {
            (core.*call->plain)();
        } else {
            (core.*call->withArgument)(command.argument);
        }
    } else {
        switch (command.action) {
            case CommandAction::kOpen:
                view_->OpenWithDialog();
                break;
            case CommandAction::kSaveAs:
                view_->SaveImageAs(static_cast<viewer::SaveKind>(command.argument));
                break;
            case CommandAction::kExit:
                // Runs closeEvent before it returns. The frame is hidden, not deleted, so the
                // calls after the switch still have live objects.
                close();
                break;
            case CommandAction::kGoToFrameDialog:
                GoToFrameWithDialog();
                break;
            case CommandAction::kEditDescription:
                view_->EditDescription();
                break;
            case CommandAction::kToggleMarkerList:
                view_->ToggleMarkerList();
                break;
            case CommandAction::kAbout:
                CAboutDlg(this).exec();
                break;
            default:
                break;
        }
    }
    view_->update();
    // Qt has already flipped a checkable action when its trigger arrives; reading the state again
    // sets the check mark to what the view really does.
    UpdateCommands();
}

void CMainFrame::GoToFrameWithDialog() {
    FrameDlg dialog(this);
    dialog.SetFrame(view_->Core().GetCurrentFrame());
    if (dialog.exec() == QDialog::Accepted) {
        // As an int: numbers above 2^31 turn negative and read frame 1.
        view_->Core().GoToFrameIfStopped(static_cast<std::int32_t>(dialog.Frame()));
    }
}

void CMainFrame::UpdateCommands() {
    // One snapshot serves all commands, so that they are judged against the same moment.
    const viewer::ViewState state = view_->Core().State(view_->IsMarkerListShown());
    for (const viewer::Command& command : viewer::CommandTable()) {
        const viewer::CommandState ui = viewer::CommandStateFor(command, state);
        QAction* action = Action(command.id);
        action->setEnabled(ui.enabled);
        // Checkable comes before checked, as a check mark shows only on a checkable action.
        action->setCheckable(ui.checkable);
        if (ui.checkable) action->setChecked(ui.checked);
    }
    statusText_->setText(QString::fromStdWString(view_->StatusLine()));
}

bool CMainFrame::OpenFile(const std::wstring& path) {
    return view_->OpenFile(path);
}
bool CMainFrame::OpenWithDialog() {
    return view_->OpenWithDialog();
}

bool CMainFrame::RestoreWindowPlacement() {
    const auto placement = viewer::LoadWindowPlacement(platform::Registry::CurrentUser());
    if (!placement) return false;
    const auto& r = placement->normal;
    // The stored rectangle holds edges, not sizes: {30, 40, 730, 540} becomes a window at (30, 40)
    // of 700 by 500. It is set before the window is maximized, to give it a normal size to return
    // to.
    setGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    if (placement->showCommand == viewer::kShowMaximized) {
        showMaximized();
    } else {
        // A placement saved while minimized also comes back as a normal window.
        showNormal();
    }
    return true;
}

bool CMainFrame::SetInitialPlacement(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    setGeometry(left, top, width, height);
    return true;
}

void CMainFrame::SavePlacement() {
    // A maximized or minimized window saves the rectangle it would return to, not the one it has
    // now.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    viewer::WindowPlacement placement;
    // Maximized is tested first, so a window minimized from the maximized state is stored as
    // maximized.
    placement.showCommand = isMaximized()   ? viewer::kShowMaximized
                            : isMinimized() ? viewer::kShowMinimized
                                            : viewer::kShowNormal;
    // Right and bottom are computed as left plus width and top plus height, because QRect::right()
    // and bottom() are one less; with them each save and restore would shrink the window by a
    // pixel.
    placement.normal = {normal.left(), normal.top(), normal.left() + normal.width(),
                        normal.top() + normal.height()};
    platform::Registry registry = platform::Registry::CurrentUser();
    viewer::SaveWindowPlacement(registry, placement);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SavePlacement();
    updateTimer_.stop();
    QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance Qt delivers no drop. Whether the URL is a local file is decided only
    // in dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts: if it is not a local file, nothing opens, even when a local one
    // follows.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    view_->OpenDroppedFile(urls.front().toLocalFile().toStdWString());
    UpdateCommands();
}
