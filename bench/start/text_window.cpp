// A second reference for the program's start: the bare main window of bare_window.cpp with one
// menu in its menu bar and one label, so that it lays out and paints text. Beside the bare window
// it shows what the first line of text costs on its own (fontconfig's configuration, Qt's font
// database, the menu bar's platform checks, glyph rendering) before any work of the program.
#include "start_window.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QMainWindow Window;
    Window.menuBar()->addMenu(QStringLiteral("&File"));
    Window.setCentralWidget(new QLabel(QStringLiteral("Reports")));
    ShowStartWindow(Window);
    return QApplication::exec();
}
