#pragma once
// The application object of a test program. Two makers exist, each in its own object library:
// kmTestApp.cpp (a QGuiApplication, for libraries that must not need widgets, so that a widget
// they create fails) and kmTestAppWidgets.cpp (a QApplication, for the widget targets).
#include <memory>

class QGuiApplication;

namespace kmtest {

std::unique_ptr<QGuiApplication> MakeTestApplication(int& argc, char** argv);

} // namespace kmtest
