#include "viewer/widgets/PlavoApp.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Text.h"
#include "viewer/core/CommandLine.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/MainFrame.h"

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
    if (!frame_->RestoreWindowPlacement()) frame_->show();
    frame_->raise();
    frame_->activateWindow();

    std::vector<std::wstring> wide;
    for (const QString& argument : arguments)
        wide.push_back(argument.toStdWString());
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    const viewer::StartupPlan plan =
        viewer::WalkCommandLine(wide, current, [](const std::wstring& path) {
            std::error_code missing;
            return std::filesystem::exists(platform::WideToUtf8(path), missing);
        });
    for (const std::wstring& line : plan.debugLines)
        DebugPrint(line);
    for (const viewer::WindowRect& r : plan.placements) {
        frame_->SetInitialPlacement(r.left, r.top, r.width, r.height);
    }
    if (plan.sequence) return frame_->OpenFile(*plan.sequence);
    return frame_->OpenWithDialog();
}
