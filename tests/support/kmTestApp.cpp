// The application of the test programs whose libraries must not need widgets.
#include "kmTestApp.h"

#include <QGuiApplication>

std::unique_ptr<QGuiApplication> kmtest::MakeTestApplication(int& argc, char** argv)
{
    return std::make_unique<QGuiApplication>(argc, argv);
}
