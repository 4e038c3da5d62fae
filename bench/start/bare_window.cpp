// The peer of the program's start: a bare Qt Widgets program that shows one main window of the
// program's first size and reports the time from its process start to the first paint as the
// program does (start_window.h).
#include "start_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QMainWindow Window;
    ShowStartWindow(Window);
    return QApplication::exec();
}
