// The program block: the application, the start-up values, the report engine check, the main
// window and the message loop.
#include <QApplication>

#include <cstdio>

#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmException.h"

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(ProductName());
    QApplication::setApplicationDisplayName(ProductName());
    QApplication::setOrganizationName(QStringLiteral("Kexvorant"));
    QApplication::setApplicationVersion(ProgramVersion());
    InstallPromptServices();

    const bool Unattended = IsUnattendedRun(QApplication::arguments());
    LoadStartupValues(Unattended);

    try {
        CheckReportEngineVersion();
    } catch (const std::exception& E) {
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        return 1;
    }

    TForm1* Window = new TForm1();
    Form1 = Window;
    Window->show();
    const int Loop = App.exec();
    const qint32 Status = Window->ExitStatus();
    delete Window;
    return Status != 0 ? Status : Loop;
}
