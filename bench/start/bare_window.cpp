// The peer of the program's start: a bare Qt Widgets program that shows one main window of the
// program's first size, and reports the time from its process start to the first paint as the
// program does (KM_REPORT_FIRST_PAINT).
#include "kmFirstPaintReport.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QMainWindow Window;
    Window.resize(744, 541);
    kmfirstpaint::WatchFirstPaint(&Window);
    Window.show();
    return QApplication::exec();
}
