// Writes the example report templates into a folder (the build target write_example_reports
// runs it on examples/reports in the sources).
#include "ExampleReports.h"

#include "KMReport.h"
#include "kmAppInit.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The program's start-up services: the templates are laid out in the faces they name, as
    // the program lays them out.
    InitAppServices();
    InitReportEngine();
    const QDir Folder(QString::fromLocal8Bit(argv[1]));
    for (int K = 0; K < examplereports::ExampleCount; ++K) {
        TKMReport Report;
        examplereports::BuildExample(Report, K);
        Report.SaveToFile(Folder.filePath(QLatin1String(examplereports::ExampleFiles[K])));
    }
    return 0;
}
