// The peer of the program's start: a bare Qt Widgets program that shows one main window of the
// program's first size (its designed 744x541, grown to three quarters of the primary screen's
// work area, so that both paint as many pixels), and reports the time from its process start to
// the first paint as the program does (KM_REPORT_FIRST_PAINT).
#include "kmFirstPaintReport.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QMainWindow Window;
    QSize Size(744, 541);
    if (const QScreen* Primary = QGuiApplication::primaryScreen())
        Size = Size.expandedTo(Primary->availableGeometry().size() * 3 / 4);
    Window.resize(Size);
    kmfirstpaint::WatchFirstPaint(&Window);
    Window.show();
    return QApplication::exec();
}
