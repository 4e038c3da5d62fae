// The repository pane of the main window on real repositories: table repositories with two key
// fields on PostgreSQL, MariaDB, Firebird and SQLite (columns, reports dropped on the grid and
// read back with the server's own client, a refused key asked again, Cancel in the middle of a
// drop); folder repositories for the history of Back and Forward, the desktop trash, drops,
// sorting, refreshing and the context menu. Every question is answered by script.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "AppTestSupport.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "enter.h"
#include "kmUserPath.h"
#include "kmDBConnection.h"
#include "kmDBTestHelpers.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

using namespace apptest;
using kmdbtest::Backend;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// A template whose description tells it apart, written by the engine.
void WriteTemplate(const QString& File, const QString& Description)
{
    TKMReport R(nullptr);
    R.ReportOptions()->SetDescription(Description);
    R.SaveToFile(File);
}

class RepositoryPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnterBuildProgramInEnglish();
        Settings.CanEdit = true;
        Settings.ShowExtension = true;
        Settings.ShowIcons = true;
        Settings.FullDescription = false;
    }
    void TearDown() override
    {
        if (Form) {
            MainReport->SetModified(false);
            delete Form;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    TForm1* Open()
    {
        Form = new TForm1();
        Form->resize(900, 600);
        Form->show();
        QCoreApplication::processEvents();
        Settings.CanEdit = true;
        Settings.ShowExtension = true;
        Settings.ShowIcons = true;
        Settings.FullDescription = false;
        return Form;
    }
    // A folder below the scratch folder with templates of these names (the description is the
    // name without extension).
    QString Folder(const char* Name, std::initializer_list<const char*> Files)
    {
        const QString Dir = Scratch.path() + u'/' + QLatin1String(Name);
        QDir().mkpath(Dir);
        for (const char* F : Files)
            WriteTemplate(Dir + u'/' + QLatin1String(F), QFileInfo(QLatin1String(F)).completeBaseName());
        return Dir;
    }
    // The window with no repository registered.
    void OpenEmpty()
    {
        Open();
        Form->ChangeDir(QString(), QString(), QString());
        Form->ReportRepositoryList->Clear();
    }
    QStringList Column(int Col) const
    {
        QStringList L;
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            L << Form->Grid->Cells(Col, Row);
        return L;
    }
    QString RowFile(int Row) const
    {
        TkmReportDescr D;
        return Form->RowDescr(Row, D) ? QFileInfo(D.FileName).fileName() : QString();
    }
    QString Shown() const
    {
        const qint32 I = Form->CurrentRepositoryIndex();
        return I < 0 ? QString() : Form->ReportRepositoryList->Items(I)->Name();
    }
    QStringList Order() const
    {
        QStringList L;
        for (int I = 0; I < Form->ReportRepositoryList->Count(); ++I)
            L << Form->ReportRepositoryList->Items(I)->Name();
        return L;
    }
    TConfigDir Config;
    kmtest::ScratchDir Scratch;
    TForm1* Form = nullptr;
};

// --- History --------------------------------------------------------------------------------

TEST_F(RepositoryPane, ChoosingARepositoryFurtherBackMovesItBesideTheShownOne)
{
    TPromptScript Script;
    OpenEmpty();
    for (const char* Name : {"A", "B", "C", "D"})
        Form->SetDirectory(Folder(Name, {"r.dtt"}), QLatin1String(Name));
    ASSERT_EQ(Order(), (QStringList{S("A"), S("B"), S("C"), S("D")}));
    ASSERT_EQ(Shown(), S("D"));
    const QString BackText = GetLangStr(307), ForwardText = GetLangStr(308);
    // D is shown: Back names C, Forward is off and names nobody.
    EXPECT_TRUE(Form->BackBtn->isEnabled());
    EXPECT_FALSE(Form->ForwardBtn->isEnabled());
    EXPECT_FALSE(Form->NForward->isEnabled());
    EXPECT_EQ(Form->BackBtn->toolTip(), BackText + S(" - C"));
    EXPECT_EQ(Form->BackBtn->statusTip(), Form->ReportRepositoryList->Items(2)->DBConnectionInfoName());
    EXPECT_EQ(Form->ForwardBtn->toolTip(), ForwardText);

    // B is two places before D: it moves directly before D, so that Back from D reaches it.
    Form->SetRepository(S("b"));
    EXPECT_EQ(Order(), (QStringList{S("A"), S("C"), S("B"), S("D")}));
    EXPECT_EQ(Shown(), S("B"));
    EXPECT_EQ(Form->ForwardBtn->toolTip(), ForwardText + S(" - D"));
    EXPECT_EQ(Form->BackBtn->toolTip(), BackText + S(" - C"));
    KM_PRESS(Form, "ForwardBtn");
    EXPECT_EQ(Shown(), S("D"));
    KM_PRESS(Form, "NBack");
    EXPECT_EQ(Shown(), S("B"));
    // A neighbour does not move.
    Form->SetRepository(S("C"));
    EXPECT_EQ(Order(), (QStringList{S("A"), S("C"), S("B"), S("D")}));

    // D is two places after C: it moves directly after it.
    Form->SetRepository(S("D"));
    EXPECT_EQ(Order(), (QStringList{S("A"), S("C"), S("D"), S("B")}));
    // The drop-down of Back lists the repositories before the shown one, nearest first; an
    // item shows its repository (moving it beside the shown one).
    ASSERT_TRUE(kmtest::PressDropDown(Form, QStringLiteral("BackBtn")));
    ASSERT_EQ(kmtest::OpenPopupMenu(), Form->FoldersPopup);
    QStringList Items;
    for (QAction* A : Form->FoldersPopup->actions())
        Items << A->text();
    EXPECT_EQ(Items, (QStringList{S("C"), S("A")}));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(Form->FoldersPopup->actions().last()->objectName()));
    EXPECT_EQ(Shown(), S("A"));
    EXPECT_EQ(Order(), (QStringList{S("C"), S("A"), S("D"), S("B")}));
    // On the first repository Back is off and its hint names nobody.
    KM_PRESS(Form, "BackBtn");
    EXPECT_EQ(Shown(), S("C"));
    EXPECT_EQ(Form->CurrentRepositoryIndex(), 0);
    EXPECT_FALSE(Form->BackBtn->isEnabled());
    EXPECT_FALSE(Form->NBack->isEnabled());
    EXPECT_EQ(Form->BackBtn->toolTip(), BackText);
    Form->FillFoldersPopup(true);
    EXPECT_TRUE(Form->FoldersPopup->actions().isEmpty());
    // Choosing the shown repository again only refreshes it.
    Form->SetRepository(S("C"));
    EXPECT_EQ(Order(), (QStringList{S("C"), S("A"), S("D"), S("B")}));
    for (const TPromptScript::TShown& Seen : Script.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

TEST_F(RepositoryPane, AMissingFolderIsChangedOrDeletedThroughTheDialogHook)
{
    TPromptScript Script;
    OpenEmpty();
    const QString Gone = Folder("gone", {"g.dtt"});
    const QString Moved = Scratch.path() + S("/moved");
    Form->SetDirectory(Gone, S("Gone"));
    Form->SetDirectory(Folder("other", {"o.dtt"}), S("Other"));
    ASSERT_TRUE(QDir().rename(Gone, Moved));
    QString AskedFor;
    Form->AskMissingRepositoryFolder = [&](const QString& Name, bool IsFile, QString& Connection, QString& Path) {
        AskedFor = Name;
        EXPECT_FALSE(IsFile);
        EXPECT_EQ(QDir::cleanPath(Path), QDir::cleanPath(Gone));
        Connection = S("Moved folder");
        Path = Moved;
        return crftChange;
    };
    Form->SetRepository(S("Gone"));
    EXPECT_EQ(AskedFor, S("Gone"));
    EXPECT_EQ(Shown(), S("Gone"));
    EXPECT_EQ(Column(1), QStringList{S("g.dtt")});
    EXPECT_EQ(Form->ReportRepositoryList->Items(Form->CurrentRepositoryIndex())->DBConnectionInfoName(),
              S("Moved folder"));

    // Deleting: the repository and its registered folder go, nothing is shown.
    ASSERT_TRUE(QDir(Moved).removeRecursively());
    Form->SetRepository(S("Other"));
    Form->AskMissingRepositoryFolder = [](const QString&, bool, QString&, QString&) { return crftDelete; };
    Form->SetRepository(S("Gone"));
    EXPECT_EQ(Form->ReportRepositoryList->IndexOfName(S("Gone")), -1);
    EXPECT_EQ(Form->DBConnectionInfoList->IndexOfName(S("Moved folder")), -1);
    EXPECT_EQ(Form->CurrentRepositoryIndex(), -1);
    EXPECT_FALSE(Form->Pages->isEnabled());
    for (const TPromptScript::TShown& Seen : Script.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

// --- The right-click menu ----------------------------------------------------------------------

// A right click on a row makes it the current one, loads its report and opens the Report menu's
// commands there; a command chosen from that menu acts on the row clicked.
TEST_F(RepositoryPane, RightClickMenuActsOnTheRowClicked)
{
    TPromptScript Script;
    OpenEmpty();
    const QString Dir = Folder("menu", {"a.dtt", "m.dtt", "z.dtt"});
    Form->SetDirectory(Dir, S("Menu"));
    ASSERT_EQ(Column(1), (QStringList{S("a.dtt"), S("m.dtt"), S("z.dtt")}));
    Form->Grid->SetRow(1);
    QCoreApplication::processEvents();
    auto RightClick = [this](int Row) {
        return kmtest::OpenContextMenu(Form->Grid->viewport(), Form->Grid->CellRect(1, Row).center());
    };

    // Rename from the menu of the second row.
    ASSERT_TRUE(RightClick(2));
    EXPECT_EQ(kmtest::OpenPopupMenu(), Form->GridContextMenu());
    EXPECT_EQ(Form->Grid->Row(), 2);
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("m.dtt"));
    QString Offered;
    WhenShown<TEnterFrm>([&](TEnterFrm* D) {
        Offered = D->Edit2->text();
        Type(D->Edit2, S("n"));
        QTest::keyClick(D->Edit2, Qt::Key_Return);
    });
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(S("NRename")));
    EXPECT_EQ(Offered, S("m"));
    EXPECT_FALSE(QFileInfo::exists(Dir + S("/m.dtt")));
    EXPECT_TRUE(QFileInfo::exists(Dir + S("/n.dtt")));
    EXPECT_EQ(Column(1), (QStringList{S("a.dtt"), S("n.dtt"), S("z.dtt")}));

    // Delete from the menu of the third row, answered No: the question names nothing else, the
    // file stays.
    Script.Answer(IDNO);
    ASSERT_TRUE(RightClick(3));
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("z.dtt"));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(S("NDelete")));
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown().first().Message, GetLangStr(134));
    EXPECT_TRUE(QFileInfo::exists(Dir + S("/z.dtt")));
    EXPECT_EQ(Form->Grid->Row(), 3);
}

// --- Deleting ---------------------------------------------------------------------------------

TEST_F(RepositoryPane, DeleteSendsTheFileToTheDesktopTrash)
{
    // The desktop trash of this test: home and data folder below the scratch folder.
    const QString Home = Scratch.path() + S("/home");
    QDir().mkpath(Home + S("/.local/share"));
    const QByteArray OldHome = qgetenv("HOME"), OldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", Home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (Home + S("/.local/share")).toLocal8Bit());
    const auto Restore = qScopeGuard([&] {
        qputenv("HOME", OldHome);
        if (OldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", OldData);
    });
    TPromptScript Script;
    Open();
    const QString Dir = Folder("trash-me", {"a.dtt", "b.dtt"});
    Form->SetDirectory(Dir);
    ASSERT_EQ(Column(1), (QStringList{S("a.dtt"), S("b.dtt")}));
    ASSERT_TRUE(Form->SearchFile(S("a.dtt")));

    // The Delete key asks first; No keeps the file.
    Script.Answer(IDNO);
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(Form->Grid, &Key);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Message, GetLangStr(134));
    EXPECT_TRUE(QFile::exists(Dir + S("/a.dtt")));

    Script.Answer(IDYES);
    KM_PRESS(Form, "DelBtn");
    EXPECT_FALSE(QFile::exists(Dir + S("/a.dtt")));
    const QString Trash = Home + S("/.local/share/Trash");
    EXPECT_TRUE(QFile::exists(Trash + S("/files/a.dtt")));
    const QByteArray Info = FileBytes(Trash + S("/info/a.dtt.trashinfo"));
    EXPECT_TRUE(Info.startsWith("[Trash Info]")) << Info.toStdString();
    EXPECT_TRUE(Info.contains(("Path=" + QUrl::toPercentEncoding(Dir + S("/a.dtt"), "/")))) << Info.toStdString();
    // The grid is filled again and shows the next report.
    EXPECT_EQ(Column(1), QStringList{S("b.dtt")});
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("b.dtt"));
    EXPECT_EQ(Script.Shown().size(), 2);

    // The last report gone, every report command is off.
    Script.Answer(IDYES);
    KM_PRESS(Form, "NDelete");
    EXPECT_EQ(Form->ReportDescrs.size(), 0);
    EXPECT_FALSE(Form->DelBtn->isEnabled());
    EXPECT_FALSE(Form->NDelete->isEnabled());
    EXPECT_FALSE(Form->Pages->isEnabled());
    EXPECT_EQ(Form->StatusBar->Panel(0).Text.left(GetLangStr(46121).indexOf(u'%')),
              GetLangStr(46121).left(GetLangStr(46121).indexOf(u'%')));
}

// --- Drops on a folder repository -----------------------------------------------------------

TEST_F(RepositoryPane, FilesDroppedOnAFolderRepositoryAreCopiedIntoIt)
{
    TPromptScript Script;
    Open();
    const QString Dir = Folder("target", {"same.dtt", "own.dtt"});
    const QString Outside = Folder("outside", {"new.dtt", "same.dtt"});
    QFile::remove(Outside + S("/same.dtt"));
    WriteTemplate(Outside + S("/same.dtt"), S("the newer one"));
    Form->SetDirectory(Dir);
    const QByteArray Own = FileBytes(Dir + S("/own.dtt"));

    // "same.dtt" exists: No keeps it. A file of the folder itself is its own target and is
    // left alone (copying over itself would lose it). A file that does not exist is skipped.
    Script.Answer(IDNO);
    Form->Grid->DropFiles(QPoint(20, 30), {Outside + S("/same.dtt"), Dir + S("/own.dtt"), Outside + S("/new.dtt"),
                                           Outside + S("/missing.dtt")});
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(QDir::toNativeSeparators(Dir + S("/same.dtt"))));
    EXPECT_EQ(FileBytes(Dir + S("/own.dtt")), Own);
    EXPECT_EQ(FileBytes(Dir + S("/new.dtt")), FileBytes(Outside + S("/new.dtt")));
    EXPECT_NE(FileBytes(Dir + S("/same.dtt")), FileBytes(Outside + S("/same.dtt")));
    EXPECT_EQ(Column(1), (QStringList{S("new.dtt"), S("own.dtt"), S("same.dtt")}));

    // Yes replaces it.
    Script.Answer(IDYES);
    Form->GridDropFiles({Outside + S("/same.dtt")});
    EXPECT_EQ(FileBytes(Dir + S("/same.dtt")), FileBytes(Outside + S("/same.dtt")));
    EXPECT_TRUE(Column(2).contains(S("the newer one")));

    // One folder dropped opens it as a repository.
    Form->GridDropFiles({Outside});
    EXPECT_EQ(Form->ReportRepositoryList->IndexOfDirectory(Outside), Form->CurrentRepositoryIndex());
    EXPECT_EQ(Column(1), (QStringList{S("new.dtt"), S("same.dtt")}));
    EXPECT_EQ(Script.Shown().size(), 2);
}

// The name a dropped file gets in the folder is the name the question asks about: a file whose
// name holds a backslash ("x\\report.dtt") lands as "report.dtt" and so asks before it replaces
// that report; a file that is no report is not copied at all.
TEST_F(RepositoryPane, ADroppedFileIsAskedAboutUnderTheNameItGets)
{
    TPromptScript Script;
    Open();
    const QString Dir = Folder("target", {"report.dtt"});
    const QString Outside = Folder("outside", {});
    WriteTemplate(Outside + S("/x\\report.dtt"), S("the received one"));
    WriteTemplate(Outside + S("/y\\fresh.stt"), S("fresh"));
    for (const char* Name : {"notes.txt", "report.dtt.exe", "sub\\notes.sh", "noext"}) {
        QFile F(Outside + u'/' + QString::fromUtf8(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("#!/bin/sh\n");
    }
    Form->SetDirectory(Dir);
    const QByteArray Own = FileBytes(Dir + S("/report.dtt"));
    struct TCase {
        const char* Dropped;
        qint32 Answer;  // to the question, when one is expected
        bool Asked;
        const char* Target;  // in the folder afterwards, empty: nothing written
        bool Replaced;
    } Cases[] = {
        {"x\\report.dtt", IDNO, true, "report.dtt", false},
        {"x\\report.dtt", IDYES, true, "report.dtt", true},
        {"y\\fresh.stt", IDYES, false, "fresh.stt", true},
        {"notes.txt", IDYES, false, "", false},
        {"report.dtt.exe", IDYES, false, "", false},
        {"sub\\notes.sh", IDYES, false, "", false},
        {"noext", IDYES, false, "", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Dropped);
        const QString Source = Outside + u'/' + QString::fromUtf8(C.Dropped);
        const qsizetype Before = Script.Shown().size();
        if (C.Asked)
            Script.Answer(C.Answer);
        Form->Grid->DropFiles(QPoint(20, 30), {Source});
        const bool Asked = Script.Shown().size() > Before;
        EXPECT_EQ(Asked, C.Asked);
        if (Asked) {
            EXPECT_TRUE(Script.Shown().constLast().Message.contains(
                QDir::toNativeSeparators(Dir + u'/' + QString::fromUtf8(C.Target))))
                << Script.Shown().constLast().Message.toStdString();
        }
        if (*C.Target) {
            const QByteArray Now = FileBytes(Dir + u'/' + QString::fromUtf8(C.Target));
            if (C.Replaced) {
                EXPECT_EQ(Now, FileBytes(Source));
            } else {
                EXPECT_EQ(Now, Own);
            }
        }
        // Nothing but reports in the folder.
        for (const QString& F : QDir(Dir).entryList(QDir::Files))
            EXPECT_TRUE(F.endsWith(S(".dtt")) || F.endsWith(S(".stt"))) << F.toStdString();
    }
    EXPECT_EQ(QDir(Dir).entryList(QDir::Files), (QStringList{S("fresh.stt"), S("report.dtt")}));
    EXPECT_EQ(FileBytes(Dir + S("/report.dtt")), FileBytes(Outside + S("/x\\report.dtt")));
}

// --- Sorting, refreshing, the context menu and the look ---------------------------------------

TEST_F(RepositoryPane, TitleClicksSortAndRowsKeepTheirReports)
{
    TPromptScript Script;
    Open();
    const QString Dir = Folder("sorted", {"m.dtt", "z.dtt", "a.dtt"});
    Form->SetDirectory(Dir);
    // A click on the name title sorts ascending, a second one descending; each row keeps its
    // own report.
    const QRect Title = Form->Grid->CellRect(1, 0);
    QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Title.center());
    EXPECT_EQ(Column(1), (QStringList{S("a.dtt"), S("m.dtt"), S("z.dtt")}));
    QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Title.center());
    EXPECT_EQ(Column(1), (QStringList{S("z.dtt"), S("m.dtt"), S("a.dtt")}));
    for (int Row = 1; Row <= 3; ++Row)
        EXPECT_EQ(RowFile(Row), Form->Grid->Cells(1, Row));
    Form->Grid->SetRow(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("a.dtt"));

    // F5 lists the folder again: the new file appears, the order and the chosen report stay.
    EXPECT_EQ(Form->NRefresh->shortcut(), QKeySequence(Qt::Key_F5));
    WriteTemplate(Dir + S("/b.dtt"), S("b"));
    KM_PRESS(Form, "NRefresh");
    EXPECT_EQ(Column(1), (QStringList{S("z.dtt"), S("m.dtt"), S("b.dtt"), S("a.dtt")}));
    EXPECT_EQ(Form->Grid->Row(), 4);
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("a.dtt"));
    // The status names the number of reports and the time the listing took.
    EXPECT_TRUE(Form->StatusBar->Panel(0).Text.contains(S("4 (0:00:0"))) << Form->StatusBar->Panel(0).Text.toStdString();
    // The description column's width is kept for the next start.
    EXPECT_EQ(Settings.DescriptionColWidth, Form->Grid->ColWidths(2));

    // A right click selects the row under the mouse, loads it and shows the "Report" menu.
    const QRect Second = Form->Grid->CellRect(1, 2);
    Form->GridMouseUp(Qt::RightButton, Second.center(), false);
    EXPECT_EQ(Form->Grid->Row(), 2);
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("m.dtt"));
    ASSERT_NE(Form->GridContextMenu(), nullptr);
    EXPECT_TRUE(Form->GridContextMenu()->actions().contains(Form->NDelete));
    EXPECT_EQ(Form->GridContextMenu()->actions(), Form->NFile->menu()->actions());

    // Without extensions the kind column still tells a prepared report from a template.
    Settings.ShowExtension = false;
    Form->RefreshRepositoryView();
    EXPECT_EQ(Column(1), (QStringList{S("z"), S("m"), S("b"), S("a")}));
    EXPECT_EQ(Column(0), (QStringList{S("dtt"), S("dtt"), S("dtt"), S("dtt")}));
    // Colours: template rows green-grey, the selected row its own colour, titles blue and bold.
    TCellParams P;
    P.State = 0;
    Form->GridGetCellParams(2, 1, P);
    EXPECT_EQ(P.BackColor, TColor(0x00C0DCC0));
    EXPECT_EQ(P.Layout, tlTop);
    P = TCellParams();
    P.State = gdSelected;
    Form->GridGetCellParams(1, 1, P);
    EXPECT_EQ(P.BackColor, TColor(0x00BBCCCC));
    EXPECT_EQ(P.Layout, tlCenter);
    P = TCellParams();
    Form->GridGetCellParams(0, 1, P);
    ASSERT_TRUE(P.Bitmap);
    EXPECT_EQ(P.Bitmap->size(), QSize(16, 16));
    EXPECT_EQ(P.TextOffset, 20);
    P = TCellParams();
    Form->GridGetCellParams(1, 0, P);
    EXPECT_TRUE(P.Font.bold());
    EXPECT_EQ(P.Font.Color, clBlue);
    for (const TPromptScript::TShown& Seen : Script.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

TEST_F(RepositoryPane, LongDescriptionsGetTallerRowsWithinTheLimit)
{
    TPromptScript Script;
    Open();
    const QString Dir = Folder("tall", {"short.dtt"});
    QString Long;
    for (int I = 0; I < 60; ++I)
        Long += S("a rather long description ");
    WriteTemplate(Dir + S("/long.dtt"), Long);
    for (const bool Full : {false, true}) {
        Settings.FullDescription = Full;
        Form->SetDirectory(Dir);
        Form->RefreshRepository();
        const int LongRow = RowFile(1) == S("long.dtt") ? 1 : 2;
        EXPECT_EQ(Form->Grid->RowHeights(3 - LongRow), 18);
        EXPECT_EQ(Form->Grid->RowHeights(LongRow), Full ? 240 : 54) << Full;
    }
}

// --- Table repositories on every server -------------------------------------------------------

class RepositoryTable : public RepositoryPane, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        RepositoryPane::SetUp();
        T = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(T->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                        T->envName().toStdString() + ")");
        Table = kmtest::UniqueName(QStringLiteral("repogrid"));
        QString Blob;
        switch (GetParam()) {
        case Backend::PostgreSQL: Blob = S("bytea"); break;
        case Backend::MariaDB: Blob = S("longblob"); break;
        case Backend::Firebird: Blob = S("blob sub_type 0"); break;
        default: Blob = S("blob"); break;
        }
        T->exec(QStringLiteral("create table %1 (k1 integer not null, k2 varchar(20) not null, report %2, "
                               "primary key (k1, k2))")
                    .arg(Table, Blob));
        Created = true;
    }
    void TearDown() override
    {
        RepositoryPane::TearDown();
        if (Created)
            T->exec(QStringLiteral("drop table %1").arg(Table));
    }
    void OpenRepository()
    {
        Open();
        const kmtest::ServerInfo& Info = T->info();
        TDBConnectionInfo* E = nullptr;
        if (GetParam() == Backend::SQLite) {
            E = Form->DBConnectionInfoList->Add(S("repogrid db"), QString(), QString(), QString(), ddSQLite, dntFile,
                                                dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprDatabase, T->sqliteFile());
        } else {
            const TDBDrv Drv = GetParam() == Backend::PostgreSQL ? ddPGSQL
                               : GetParam() == Backend::MariaDB  ? ddMYSQL
                                                                 : ddFB;
            E = Form->DBConnectionInfoList->Add(S("repogrid db"), Info.user, Info.password, QString(), Drv,
                                                dntUnknown, dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprServer, Info.host);
            E->ConnectionAttrs()->SetParamValue(cprPort, QString::number(Info.port));
            E->ConnectionAttrs()->SetParamValue(cprDatabase, Info.database);
            E->ConnectionAttrs()->SetParamValue(cprUserName, Info.user);
            E->SetPassword(Info.password);
        }
        E->SetName(S("repogrid db"));
        TkmReportRepository* R = Form->ReportRepositoryList->Add(
            S("repogrid table"), S("repogrid db"), rdstQuery, QStringLiteral("select * from %1 order by k1, k2").arg(Table),
            S("report"));
        R->SetKeyFieldNames(S("k1;k2"));
        Form->SetRepository(S("repogrid table"));
    }
    // The report field of a row as the server's own client reads it.
    QByteArray StoredBytes(int K1) const
    {
        const QString Where = QStringLiteral(" from %1 where k1 = %2").arg(Table).arg(K1);
        QString Hex;
        switch (GetParam()) {
        case Backend::PostgreSQL: Hex = T->cli(S("select encode(report, 'hex')") + Where); break;
        case Backend::Firebird: {
            const int Size = T->cli(S("select octet_length(report)") + Where).toInt();
            for (int From = 1; From <= Size; From += 16000)
                Hex += T->cli(QStringLiteral("select cast(substring(report from %1 for 16000) as varchar(16000) "
                                             "character set octets)")
                                  .arg(From) +
                              Where);
            break;
        }
        default: Hex = T->cli(S("select hex(report)") + Where); break;
        }
        return QByteArray::fromHex(Hex.trimmed().toLatin1());
    }
    int Rows() const { return T->cli(QStringLiteral("select count(*) from %1").arg(Table)).trimmed().toInt(); }

    std::unique_ptr<kmdbtest::Target> T;
    QString Table;
    bool Created = false;
};

TEST_P(RepositoryTable, DroppedTemplatesBecomeRowsUntilCancel)
{
    TPromptScript Script;
    const QString Dir = Folder("drop", {"first.dtt", "second.dtt", "third.dtt"});
    QFile Text(Dir + S("/notes.txt"));
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write("not a report");
    Text.close();
    OpenRepository();
    // Kind, both keys, description.
    ASSERT_EQ(Form->Grid->ColCount(), 4);
    EXPECT_EQ(Form->Grid->Cells(1, 0).toLower(), S("k1"));
    EXPECT_EQ(Form->Grid->Cells(2, 0).toLower(), S("k2"));
    EXPECT_EQ(Form->Grid->Cells(3, 0), GetLangStr(542));
    EXPECT_EQ(Form->ReportDescrs.size(), 0);

    // The second answer repeats the key of the first row: the server's refusal shows and the
    // values come back for correcting. The third file's question is cancelled: the fourth is
    // never asked for, and the text file is no report.
    QList<QStringList> Seen;
    QList<QStringList> Answers{{S("k1=7"), S("k2=taken")}, {S("k1=7"), S("k2=taken")}, {S("k1=1"), S("k2=first")}};
    Form->AskRepositoryFieldValues = [&](TkmReportRepository*, QStringList& Values) {
        Seen << Values;
        if (Seen.size() > Answers.size())
            return false;
        Values = Answers[Seen.size() - 1];
        return true;
    };
    Script.Answer(IDOK);
    WriteTemplate(Dir + S("/fourth.dtt"), S("fourth"));
    Form->Grid->DropFiles(QPoint(20, 30), {Dir + S("/notes.txt"), Dir + S("/first.dtt"), Dir + S("/second.dtt"),
                                           Dir + S("/third.dtt"), Dir + S("/fourth.dtt")});
    ASSERT_EQ(Seen.size(), 4);
    EXPECT_TRUE(Seen[0].isEmpty());
    EXPECT_TRUE(Seen[1].isEmpty());
    EXPECT_EQ(Seen[2], Answers[1]);
    EXPECT_TRUE(Seen[3].isEmpty());
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_FALSE(Script.Shown()[0].Message.isEmpty());
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(StoredBytes(7), FileBytes(Dir + S("/first.dtt")));
    EXPECT_EQ(StoredBytes(1), FileBytes(Dir + S("/second.dtt")));
    // The grid was filled again with the new rows.
    QStringList Keys1 = Column(1);
    Keys1.sort();
    EXPECT_EQ(Keys1, (QStringList{S("1"), S("7")}));
    const int RowOfOne = Column(1).indexOf(S("1")) + 1;
    ASSERT_GT(RowOfOne, 0);
    EXPECT_EQ(Form->Grid->Cells(2, RowOfOne), S("first"));
    EXPECT_EQ(Form->Grid->Cells(3, RowOfOne), S("second"));
    EXPECT_EQ(Form->Grid->Cells(2, 3 - RowOfOne), S("taken"));
    EXPECT_EQ(Form->Grid->Cells(3, 3 - RowOfOne), S("first"));

    // Deleting the row of the table.
    Form->Grid->SetRow(RowOfOne);
    QCoreApplication::processEvents();
    Script.Answer(IDYES);
    KM_PRESS(Form, "DelBtn");
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Column(1), QStringList{S("7")});
}

INSTANTIATE_TEST_SUITE_P(Servers, RepositoryTable,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite),
                         kmdbtest::ParamName);

} // namespace
