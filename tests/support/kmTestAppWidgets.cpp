// The application of the test programs of widget targets.
#include "kmTestApp.h"

#include <QApplication>

std::unique_ptr<QGuiApplication> kmtest::MakeTestApplication(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}
