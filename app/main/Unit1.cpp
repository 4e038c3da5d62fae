// The main window: creation, the deferred start-up and the orderly shutdown.
#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStatusBar>

#include "KMReport.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"

QPointer<TForm1> Form1;
TKMReport* MainReport = nullptr;

bool AdoAvailable = false;
bool InterBaseAvailable = false;
bool BdeAvailable = false;

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(610, 300);
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    SetStatusText(QStringLiteral("Reading settings..."));
    ReadReg();
    RestoreWindowPlacement();
    SetStatusText(QStringLiteral("Loading repositories..."));
    LoadStartupWorkspace();
    MainReport = new TKMReport(nullptr);
    SetStatusText(QString());
    UpdateStatus();
    QMetaObject::invokeMethod(this, &TForm1::WMDeferredStartup, Qt::QueuedConnection);
}

void TForm1::FormShow() {}

void TForm1::WMDeferredStartup()
{
    if (QCoreApplication::arguments().size() > 1) {
        ProcessParams();
        return;
    }
    InitRepositories();
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
}

void TForm1::FormClose()
{
    if (FFormClosed)
        return;
    FFormClosed = true;
    CloseDS();
    SaveStartupWorkspace();
}

void TForm1::FormDestroy()
{
    FormClose();
    delete MainReport;
    MainReport = nullptr;
    WriteReg();
    delete ReportRepositoryList;
    ReportRepositoryList = nullptr;
    delete DBConnectionInfoList;
    DBConnectionInfoList = nullptr;
}

void TForm1::UpdateStatus() {}

void TForm1::ApplySettingsToWindow() {}

void TForm1::TakeSettingsFromWindow() {}

void TForm1::SetStatusText(const QString& Text)
{
    statusBar()->showMessage(Text);
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TForm1::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
}
