// tarnel: the viewer of camera image sequences.
#include <QApplication>

#include "viewer/widgets/PlavoApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    CPlavoApp app;
    QStringList arguments = QApplication::arguments();
    // The first argument is the program's own name, so it goes; InitInstance then gets just what
    // was typed behind it.
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) return 1;
    return QApplication::exec();
}
