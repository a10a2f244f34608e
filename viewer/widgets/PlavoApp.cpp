/*
 * Brings up the main frame, then hands the command line to WalkCommandLine together with a set of
 * callbacks that place the window, test for files, open them and report failures. Its verdict
 * decides the result of InitInstance: an opened file lets the program run, a failed one ends it,
 * and with none named the open dialog has the last word.
 */
#include "viewer/widgets/PlavoApp.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Text.h"
#include "viewer/core/CommandLine.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/widgets/ChildView.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/MainFrame.h"

// Defined here, where CMainFrame is complete, because the unique_ptr in the header only sees a
// forward declaration and could not delete it there.
CPlavoApp::CPlavoApp() = default;
CPlavoApp::~CPlavoApp() = default;

void CPlavoApp::DebugPrint(std::wstring_view text) {
    viewer::DebugPrint(text);
}

void CPlavoApp::OnAppAbout() {
    CAboutDlg(frame_.get()).exec();
}

bool CPlavoApp::InitInstance(const QStringList& arguments) {
    frame_ = std::make_unique<CMainFrame>();
    // A restored placement has already shown the window; a second show() is needed only when
    // nothing was stored.
    if (!frame_->RestoreWindowPlacement()) frame_->show();
    frame_->raise();
    frame_->activateWindow();

    std::vector<std::wstring> wide;
    for (const QString& argument : arguments)
        wide.push_back(argument.toStdWString());
    std::error_code error;
    // With the error code a failure yields an empty path instead of an exception.
    const std::filesystem::path current = std::filesystem::current_path(error);
    const auto tellUser = [](const std::wstring& path, const std::wstring& reason) {
        viewer::TellUser(viewer::OpenFailureText(path, reason));
    };
    const viewer::StartupSteps steps{
        .debugPrint = [](const std::wstring& line) { DebugPrint(line); },
        .setPlacement =
            [this](const viewer::WindowRect& r) {
                frame_->SetInitialPlacement(r.left, r.top, r.width, r.height);
            },
        .fileExists =
            [](const std::wstring& path) {
                std::error_code missing;
                return std::filesystem::exists(platform::WideToUtf8(path), missing);
            },
        .openFile =
            [&](const std::wstring& path) {
                if (frame_->OpenFile(path)) return true;
                // The reason is read straight after the failed open, before another attempt can
                // change it.
                tellUser(path, frame_->View()->Core().OpenFailure());
                return false;
            },
        .openThrew = tellUser,
    };
    switch (viewer::WalkCommandLine(wide, current, steps)) {
        case viewer::StartupOpen::kOpened:
            return true;
        case viewer::StartupOpen::kFailed:
            return false;
        case viewer::StartupOpen::kNone:
            break;
    }
    return frame_->OpenWithDialog();
}
