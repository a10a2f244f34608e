// The application: creates the main frame, restores its placement, walks the command line and
// opens the first sequence named there, or asks for one. Start-up fails when no sequence gets
// opened, the viewer never running with an empty window; a file named on the command line that
// does not open is said on stderr, with the reason.
#pragma once

#include <QStringList>
#include <memory>
#include <string_view>

class CMainFrame;

class CPlavoApp {
  public:
    CPlavoApp();
    ~CPlavoApp();

    // `arguments` without the program name. False ends the program.
    bool InitInstance(const QStringList& arguments);
    void OnAppAbout();
    static void DebugPrint(std::wstring_view text);
    CMainFrame* MainFrame() const { return frame_.get(); }

  private:
    std::unique_ptr<CMainFrame> frame_;
};
