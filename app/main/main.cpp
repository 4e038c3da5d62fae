// The program block: the application, the start-up values, the report engine check, the main
// window and the message loop.
#include <QApplication>

#include <cstdio>
#include <optional>

#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmAppInit.h"
#include "kmFirstPaintReport.h"
#include "kmGdiFonts.h"
#include "kmMenu.h"
#include "kmPaintThreads.h"
#include "kmStartHeap.h"

int main(int argc, char* argv[])
{
    // The window's objects land on a heap grown in one piece, with huge pages where the system
    // gives them.
    kmStartHeap::PrepareStartHeap();
    // fontconfig reads its configuration while the application object connects to the display.
    kmGdi::BeginRegisteringProgramFonts();
    QApplication App(argc, argv);
    // The menu bar's extension arrow is drawn, not read from an image file (kmMenu.h).
    InstallAppStyle();
    // Fonts of the forms and templates, the user's locale formats and Qt's own translations.
    InitAppServices();
    QApplication::setApplicationName(ProductName());
    QApplication::setApplicationDisplayName(ProductName());
    QApplication::setOrganizationName(QStringLiteral("Kexvorant"));
    QApplication::setApplicationVersion(ProgramVersion());
    InstallPromptServices();

    // An unattended run never waits for a person: what would open a message box goes to stderr,
    // and an error box makes the run fail.
    const bool Unattended = IsUnattendedRun(QApplication::arguments());
    bool UnattendedError = false;
    std::optional<TPromptScript> UnattendedPrompts;
    if (Unattended) {
        UnattendedPrompts.emplace();
        UnattendedPrompts->OnShown = [&UnattendedError](const TPromptScript::TShown& Shown) {
            const QByteArray Text = Shown.Message.toLocal8Bit();
            std::fprintf(stderr, "%s\n", Text.constData());
            std::fflush(stderr);
            if (Shown.Icon == MB_ICONERROR)
                UnattendedError = true;
        };
    }

    LoadStartupValues(Unattended);

    try {
        CheckReportEngineVersion();
    } catch (const std::exception& E) {
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        return 1;
    }

    // The first frame paints with one pool thread; the window gives the pool its size back once
    // it has painted.
    kmPaintThreads::LimitUntilFirstFrame();
    // The workspace file is read once the window's first frame is on the screen.
    auto* Window = new TForm1(nullptr, TForm1::TWorkspaceLoad::AfterFirstFrame);
    Form1 = Window;
    // KM_REPORT_FIRST_PAINT: the time to the window's first paint goes to stdout, and the run ends.
    kmfirstpaint::WatchFirstPaint(Window);
    Window->show();
    const int Loop = App.exec();
    const qint32 Status = Window->ExitStatus();
    delete Window;
    if (Status != 0 || (Unattended && UnattendedError))
        return 1;
    return Loop;
}
