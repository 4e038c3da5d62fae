#pragma once
// The main window of the start benchmark's reference programs: the program's first size (its
// designed 744x541, grown to three quarters of the primary screen's work area, so that they
// paint as many pixels as the program), shown with its first paint reported as the program
// reports it (KM_REPORT_FIRST_PAINT).
#include "kmFirstPaintReport.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

inline void ShowStartWindow(QMainWindow& Window)
{
    QSize Size(744, 541);
    if (const QScreen* Primary = QGuiApplication::primaryScreen())
        Size = Size.expandedTo(Primary->availableGeometry().size() * 3 / 4);
    Window.resize(Size);
    kmfirstpaint::WatchFirstPaint(&Window);
    Window.show();
}
