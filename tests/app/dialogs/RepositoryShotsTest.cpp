// Pictures of the repository dialogs for looking at them (not a test of its own): the field
// values of a new row, the missing folder dialog and both registered lists with the edit window.
// Run this program with KM_TEST_CHILD=RepositoryDialogsXChild.Shots under xvfb-run, with
// KM_SHOT_DIR naming the folder, KM_SHOT_LANG the language index and KM_SHOT_DARK set for a
// dark palette.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "DialogTestSupport.h"
#include "FieldValues.h"
#include "KMReport.h"
#include "Prompt.h"
#include "ReposDir.h"
#include "Unit1.h"
#include "grid.h"
#include "kmDBConnection.h"
#include "kmDBFields.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

void SaveShot(QWidget* W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    if (Dir.isEmpty())
        return;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(W->window()));
    apptest::SaveShot(W, QDir(Dir).filePath(
        QStringLiteral("%1-%2.png").arg(Name).arg(qEnvironmentVariableIntValue("KM_SHOT_LANG"))));
}

} // namespace

KM_CHILD_TEST(RepositoryDialogsXChild, Shots)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    InstallPromptServices();
    if (qEnvironmentVariableIsSet("KM_SHOT_DARK"))
        apptest::UseDarkPalette();
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    apptest::TConfigDir Config;
    TPromptScript Prompts;
    auto* Form = new TForm1();
    Form->resize(1000, 700);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->windowTitle() != ProductName(); }, 10000));
    // The main window applies its stored language: the dialogs get the chosen one.
    LoadLanguagePack(false, Lang);
    LanguageIndex = Lang;

    // The field values of a dropped file.
    {
        TFieldDefs Defs(nullptr);
        for (auto [Name, Type] : {std::pair{"ID", ftInteger}, std::pair{"Section", ftString},
                                  std::pair{"Title", ftString}, std::pair{"Notes", ftMemo},
                                  std::pair{"Created", ftDate}, std::pair{"Report", ftBlob}})
            Defs.Add(TFieldDef(QString::fromLatin1(Name), Type));
        TkmReportRepository Repository;
        Repository.SetReportFieldName(QStringLiteral("Report"));
        Repository.SetKeyFieldNames(QStringLiteral("ID;Section"));
        TfrmFields Frm(Form);
        Frm.setWindowTitle(GetLangStrDef(30001, Frm.windowTitle()));
        Frm.edtFile->setText(QStringLiteral("/home/clerk/reports/monthly sales by region.dtt"));
        Frm.FieldDefs = &Defs;
        Frm.Repository = &Repository;
        Frm.FillGrid({QStringLiteral("ID=12"), QStringLiteral("Section=north")});
        Frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
        SaveShot(&Frm, QStringLiteral("fieldvalues"));
    }

    // The missing folder and the missing file.
    for (const bool IsFile : {false, true}) {
        apptest::WhenShown<TReposDirFrm>([IsFile](TReposDirFrm* D) {
            SaveShot(D, IsFile ? QStringLiteral("reposdir-file") : QStringLiteral("reposdir-folder"));
            D->reject();
        });
        QString Alias = QStringLiteral("Monthly reports");
        QString Path = IsFile ? QStringLiteral("/srv/data/archive/reports.sqlite")
                              : QStringLiteral("/home/clerk/reports/monthly");
        ChangeRepositoryFolderDialog(Form, QStringLiteral("Monthly reports"), IsFile, Alias, Path,
                                     Form->DBConnectionInfoList);
    }

    // Both lists with a few entries, and the edit window of a Firebird database.
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("Sales (PostgreSQL)"));
    A.SetParamValue(cprServer, QStringLiteral("db.example"));
    A.SetParamValue(cprDatabase, QStringLiteral("sales"));
    A.SetParamValue(cprUserName, QStringLiteral("clerk"));
    A.SetParamValue(cprPassword, QStringLiteral("secret"));
    Form->DBConnectionInfoList->Add(&A)->SetName(QStringLiteral("Sales (PostgreSQL)"));
    TConnectionAttrs F;
    F.Initialize(dbtIB, ddFB, dntFile);
    F.SetParamValue(cprName, QStringLiteral("Archive (Firebird)"));
    F.SetParamValue(cprDatabase, QStringLiteral("/srv/data/archive.fdb"));
    F.SetParamValue(cprUserName, QStringLiteral("SYSDBA"));
    TDBConnectionInfo* Fb = Form->DBConnectionInfoList->Add(&F);
    Fb->SetName(QStringLiteral("Archive (Firebird)"));
    Form->ReportRepositoryList->Add(QStringLiteral("Sales reports"), QStringLiteral("Sales (PostgreSQL)"), rdstQuery,
                                    QStringLiteral("select * from reports"), QStringLiteral("report"));
    for (const TGridFrmInfoType Mode : {gfitDatabases, gfitRepositories}) {
        TGridFrm Frm(Form, Form);
        Frm.PrepareList(Mode);
        Frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
        SaveShot(&Frm, Mode == gfitDatabases ? QStringLiteral("grid-databases") : QStringLiteral("grid-repositories"));
        if (Mode != gfitDatabases)
            continue;
        for (qint32 R = 1; R < Frm.Grid->RowCount(); ++R)
            if (Frm.Grid->Cells(2, R) == Fb->Name()) {
                Frm.Grid->SetCol(1);
                Frm.Grid->SetRow(R);
            }
        // The list steps aside, so that the edit window is the one visible.
        Frm.hide();
        apptest::WhenShown<TGridFrm>([](TGridFrm* D) {
            SaveShot(D, QStringLiteral("grid-edit"));
            D->reject();
        });
        Frm.InfoBtnClick(true);
    }
    MainReport->SetModified(false);
    delete Form;
}
