// The two repository dialogs as a user meets them: the field values of a new table row (typed
// into the grid, refused by the server, asked again) on SQLite and PostgreSQL, read back with the
// server's own client; and the dialog for a repository whose folder or database file is gone,
// with its checks and its answers (what the answers do to the main window's lists is tested
// where the window asks, in MissingRepositoryTest).
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "FieldValues.h"
#include "KMButton.h"
#include "Prompt.h"
#include "ReposDir.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmDBFields.h"
#include "kmDBTestHelpers.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>

using apptest::Type;
using apptest::WhenShown;
using kmdbtest::Backend;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }
QString Text(qint32 Id) { return GetLangStr(Id); }

QByteArray FileBytes(const QString& File)
{
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << File.toStdString();
    return F.readAll();
}

QString ExampleTemplate()
{
    return QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/customer-list.dtt");
}

// The grid's rows as "name=value" lines, row 1 onwards.
QStringList GridRows(const TkmStringGrid* Grid)
{
    QStringList Rows;
    for (qint32 R = 1; R < Grid->RowCount(); ++R)
        Rows << Grid->Cells(0, R) + u'=' + Grid->Cells(1, R);
    return Rows;
}

// Types a value into a cell of the value column as the keyboard does: F2, the text over the
// old one, Return.
void TypeCell(TkmStringGrid* Grid, qint32 Row, const QString& Value)
{
    Grid->SetRow(Row);
    Grid->setFocus();
    QTest::keyClick(Grid, Qt::Key_F2);
    TkmGridEdit* Edit = Grid->GridEdit();
    ASSERT_NE(Edit, nullptr);
    ASSERT_TRUE(Edit->isVisible());
    Edit->selectAll();
    QTest::keyClicks(Edit, Value);
    QTest::keyClick(Edit, Qt::Key_Return);
}

class RepositoryDialogs : public apptest::TDialogTest {};

} // namespace

// --- Field values ------------------------------------------------------------------------------

// Which columns get a row, the values they start with, how the cells look and what OK gives.
TEST_F(RepositoryDialogs, FieldValuesOfferTextColumnsOnly)
{
    struct Column {
        const char* Name;
        TFieldType Type;
        bool Offered;
    } Columns[] = {
        {"ID", ftInteger, true},       {"Title", ftString, true},      {"Notes", ftMemo, true},
        {"WNotes", ftWideMemo, true},  {"Created", ftDate, true},      {"Raw", ftBytes, true},
        {"REPORT", ftMemo, false},     {"Picture", ftGraphic, false},  {"Data", ftBlob, false},
        {"Fmt", ftFmtMemo, false},     {"PxOle", ftParadoxOle, false}, {"DbOle", ftDBaseOle, false},
        {"Typed", ftTypedBinary, false}, {"OraB", ftOraBlob, false},   {"Odd", ftUnknown, false},
        {"Part", ftString, true},
    };
    TFieldDefs Defs(nullptr);
    for (const Column& C : Columns)
        Defs.Add(TFieldDef(S(C.Name), C.Type));
    TkmReportRepository Repository;
    Repository.SetReportFieldName(S("Report"));
    Repository.SetKeyFieldNames(S("id;Part"));

    TfrmFields Frm;
    Frm.FieldDefs = &Defs;
    Frm.Repository = &Repository;
    // Names match in any letter case; an empty value and "<NULL>" are no value; a name the
    // table lacks shows nowhere.
    Frm.FillGrid({S("id=7"), S("notes="), S("Missing=x"), S("TITLE=<NULL>"), S("Part=a=b")});
    EXPECT_EQ(GridRows(Frm.Grid),
              (QStringList{S("ID=7"), S("Title=<NULL>"), S("Notes=<null>"), S("WNotes=<null>"),
                           S("Created=<null>"), S("Raw=<null>"), S("Part=a=b")}));
    EXPECT_EQ(Frm.Grid->Col(), 1);
    EXPECT_EQ(Frm.Grid->Row(), 1);

    // Title cells blue and bold; names bold in the title look, keys maroon; no value in red.
    struct Look {
        qint32 Col, Row;
        TColor Color;
        bool Fixed;
    } Looks[] = {
        {0, 0, clBlue, false}, {1, 0, clBlue, false},   {0, 1, clMaroon, true},      {0, 2, clNavy, true},
        {0, 7, clMaroon, true}, {1, 1, clWindowText, false}, {1, 2, clRed, false}, {1, 3, clRed, false},
    };
    for (const Look& L : Looks) {
        SCOPED_TRACE(testing::Message() << L.Col << "," << L.Row);
        TCellParams P;
        Frm.Grid->OnGetCellParams(Frm.Grid, L.Col, L.Row, P);
        EXPECT_EQ(P.Font.Color, L.Color);
        EXPECT_EQ(bool(P.State & gdFixed), L.Fixed);
        EXPECT_EQ(P.Font.bold(), L.Col == 0 || L.Row == 0);
    }

    // Only the value column is chosen and edited, with "<null>" in its drop-down.
    Frm.show();
    QTest::mouseClick(Frm.Grid->viewport(), Qt::LeftButton, {}, Frm.Grid->CellRect(0, 3).center());
    EXPECT_EQ(Frm.Grid->Col(), 1);
    QStringList Pick;
    Frm.Grid->OnGetPicklist(Frm.Grid, 1, 2, Pick);
    EXPECT_EQ(Pick, QStringList{S("<null>")});
    TInplaceButtonStyle Style = ibNone;
    Frm.Grid->OnGetEditButtonStyle(Frm.Grid, 1, 2, Style);
    EXPECT_EQ(Style, ibAuto);
    bool CanShow = true;
    Frm.Grid->OnShowEditor(Frm.Grid, 0, 2, CanShow);
    EXPECT_FALSE(CanShow);

    TypeCell(Frm.Grid, 3, S("two words"));
    TypeCell(Frm.Grid, 1, S("<Null>"));
    EXPECT_EQ(Frm.GridValues(), (QStringList{S("Notes=two words"), S("Part=a=b")}));
}

// The captions and the file row of the three callers; Cancel leaves the values as they were;
// a folder repository, or one not listed yet, has no fields to ask for.
TEST_F(RepositoryDialogs, FieldValuesModesAndCancel)
{
    KM_TARGET(T, Backend::SQLite);
    T.exec(S("create table reports (id integer primary key, title varchar(40), report blob)"));
    const QString Db = T.sqliteFile();
    TDBConnectionInfoList Dbs;
    TkmReportRepositoryList List;
    List.SetConnectionInfoList(&Dbs);
    Dbs.Add(S("Modes db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC)
        ->ConnectionAttrs()
        ->SetParamValue(cprDatabase, Db);
    TkmReportRepository* Repo =
        List.Add(S("Modes"), S("Modes db"), rdstQuery, S("select * from reports"), S("report"));
    Repo->SetKeyFieldNames(S("id"));
    QStringList Values{S("title=kept")};
    // Before the first listing there are no field definitions.
    EXPECT_FALSE(EditRepositoryFieldValues(nullptr, fvmDuplicate, Values, QString(), Repo));
    EXPECT_FALSE(EditRepositoryFieldValues(nullptr, fvmDuplicate, Values, QString(), nullptr));
    Repo->GetReportList();

    struct Case {
        TFieldValuesMode Mode;
        qint32 Caption;
        bool FileShown;
    } Cases[] = {{fvmImport, 30001, true}, {fvmDuplicate, 30002, false}, {fvmWizard, 502, false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Mode);
        WhenShown<TfrmFields>([&](TfrmFields* D) {
            EXPECT_EQ(D->windowTitle(), Text(C.Caption));
            EXPECT_EQ(D->edtFile->isVisible(), C.FileShown);
            EXPECT_EQ(D->edtFile->text(), C.FileShown ? S("/tmp/dropped.dtt") : QString());
            EXPECT_EQ(D->Label1->text(), Text(30004));
            EXPECT_EQ(D->Label2->text(), Text(30003));
            EXPECT_EQ(D->CancelBtn->text(), Text(1));
            EXPECT_EQ(GridRows(D->Grid), (QStringList{S("id=<null>"), S("title=kept")}));
            TypeCell(D->Grid, 2, S("changed"));
            EXPECT_EQ(D->Grid->Cells(1, 2), S("changed"));
            EXPECT_TRUE(D->CancelBtn->isVisible());
            EXPECT_TRUE(D->isVisible());
            QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
            EXPECT_FALSE(D->isVisible());
        });
        EXPECT_FALSE(EditRepositoryFieldValues(nullptr, C.Mode, Values, S("/tmp/dropped.dtt"), Repo));
        EXPECT_EQ(Values, QStringList{S("title=kept")});
    }
    List.Clear();
}

// A table repository with two key fields on each server: the values typed into the dialog make
// the new row; a key that exists is refused by the server and the dialog opens again with the
// typed values; the row holds the template's bytes as the server's own client reads them.
class RepositoryFieldValuesOnServer : public apptest::TDialogTest,
                                      public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        Keys = std::make_unique<kmtest::ScratchDir>();
        SetProtectionKeyFolder(Keys->path());
        T = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(T->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured");
        Table = kmtest::UniqueName(QStringLiteral("reposdlg_fields"));
        const QString Blob = GetParam() == Backend::PostgreSQL ? S("bytea") : S("blob");
        T->exec(S("create table %1 (k1 integer not null, k2 varchar(20) not null, notes varchar(200), "
                  "report %2, primary key (k1, k2))")
                    .arg(Table, Blob));
        Created = true;
        TDBConnectionInfo* E = nullptr;
        if (GetParam() == Backend::SQLite) {
            E = Dbs.Add(S("Reports db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprDatabase, T->sqliteFile());
        } else {
            const kmtest::ServerInfo& I = T->info();
            E = Dbs.Add(S("Reports db"), I.user, I.password, QString(), ddPGSQL, dntUnknown, dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprServer, I.host);
            E->ConnectionAttrs()->SetParamValue(cprPort, QString::number(I.port));
            E->ConnectionAttrs()->SetParamValue(cprDatabase, I.database);
            E->ConnectionAttrs()->SetParamValue(cprUserName, I.user);
            E->SetPassword(I.password);
        }
        List.SetConnectionInfoList(&Dbs);
        Repo = List.Add(S("Stored reports"), S("Reports db"), rdstQuery, S("select * from %1 order by k1").arg(Table),
                        S("report"));
        Repo->SetKeyFieldNames(S("k1;k2"));
    }
    void TearDown() override
    {
        List.Clear();
        Dbs.Clear();
        if (Created)
            T->exec(S("drop table %1").arg(Table));
        SetProtectionKeyFolder(QString());
        TDialogTest::TearDown();
    }
    QString StoredHex(int K1) const
    {
        const QString Hex = GetParam() == Backend::PostgreSQL ? S("encode(report, 'hex')") : S("hex(report)");
        return T->cli(S("select %1 from %2 where k1 = %3").arg(Hex, Table).arg(K1));
    }

    std::unique_ptr<kmtest::ScratchDir> Keys;
    std::unique_ptr<kmdbtest::Target> T;
    QString Table;
    bool Created = false;
    TDBConnectionInfoList Dbs;
    TkmReportRepositoryList List;
    TkmReportRepository* Repo = nullptr;
};

TEST_P(RepositoryFieldValuesOnServer, TypedValuesMakeTheNewRow)
{
    const QString File = ExampleTemplate();
    Repo->GetReportList();
    QString First;
    ASSERT_TRUE(Repo->AddReport({S("k1=1"), S("k2=first"), S("notes=there before")}, File, QString(), nullptr, First))
        << First.toStdString();
    ASSERT_EQ(Repo->GetReportList().size(), 1);
    // The first answer repeats the existing key; the second changes it.
    int Shown = 0;
    std::function<void(TfrmFields*)> Answer = [&](TfrmFields* D) {
        ++Shown;
        TkmStringGrid* G = D->Grid;
        if (Shown == 1) {
            EXPECT_EQ(GridRows(G), (QStringList{S("k1=<null>"), S("k2=<null>"), S("notes=<null>")}));
            TypeCell(G, 1, S("1"));
            TypeCell(G, 2, S("first"));
            TypeCell(G, 3, S("a copy; with \"quotes\""));
        } else {
            // What was typed comes back.
            EXPECT_EQ(GridRows(G), (QStringList{S("k1=1"), S("k2=first"), S("notes=a copy; with \"quotes\"")}));
            TypeCell(G, 1, S("2"));
        }
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    };
    TPromptScript Script;
    Script.Answer(IDOK);
    QStringList Values;
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        WhenShown<TfrmFields>(Answer);
        ASSERT_TRUE(EditRepositoryFieldValues(nullptr, fvmImport, Values, File, Repo));
        QString Error;
        if (Repo->AddReport(Values, File, QString(), nullptr, Error))
            break;
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
    }
    EXPECT_EQ(Shown, 2);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Script.Shown()[0].Message.startsWith(S("KMR-11003"))) << Script.Shown()[0].Message.toStdString();
    EXPECT_EQ(Values, (QStringList{S("k1=2"), S("k2=first"), S("notes=a copy; with \"quotes\"")}));
    EXPECT_EQ(T->cli(S("select k1, k2, notes from %1 order by k1").arg(Table)),
              S("1|first|there before\n2|first|a copy; with \"quotes\""));
    EXPECT_EQ(QByteArray::fromHex(StoredHex(2).toLatin1()), FileBytes(File));
    EXPECT_EQ(Repo->GetReportList().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, RepositoryFieldValuesOnServer,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), kmdbtest::ParamName);

// --- Missing repository folder or file ---------------------------------------------------------

namespace {

// The registered databases a new alias is checked against; "Reports" is the one being changed.
void AddDatabases(TDBConnectionInfoList& Dbs, const QString& Folder)
{
    for (const char* Name : {"Reports", "Sales", "Archive"}) {
        TDBConnectionInfo* E = Dbs.Add(S(Name), QString(), QString(), QString(), ddUnknown, dntUnknown, dbtFileSystem);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, Folder + u'/' + QLatin1String(Name));
    }
}

} // namespace

// Each case fills the dialog as a user would and presses OK: a refusal names its text and the
// control that gets the focus (the dialog is then cancelled); otherwise the answer and what the
// routine gives back.
TEST_F(RepositoryDialogs, MissingFolderDialogChecksEachAnswer)
{
    kmtest::ScratchDir Dir;
    const QString Existing = Dir.path() + S("/new place");
    QDir().mkpath(Existing);
    const QString ExistingFile = Dir.file(S("moved.sqlite"));
    {
        QFile F(ExistingFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    const QString Missing = Dir.path() + S("/gone");
    TDBConnectionInfoList Dbs;
    AddDatabases(Dbs, Dir.path());

    enum Pick { Change, Delete, Nothing, CancelIt };
    struct Case {
        const char* Label;
        bool IsFile;
        Pick Action;
        QString Alias, Path;
        QList<qint32> Answers;  // of the delete question
        qint32 Refusal;          // text id, 0 when OK closes the dialog
        QString RefusalArg;
        bool FocusAlias;
        TChangeReportFolderOrFileType Result;
        QString OutAlias, OutPath;
    } Cases[] = {
        {"old alias, new folder", false, Change, S("Reports"), Existing, {}, 0, {}, false, crftChange, S("Reports"),
         Existing},
        {"new alias", false, Change, S("Monthly"), Existing, {}, 0, {}, false, crftChange, S("Monthly"), Existing},
        {"trimmed", false, Change, S("  Monthly "), S(" ") + Existing + S("  "), {}, 0, {}, false, crftChange,
         S("Monthly"), Existing},
        {"another database's name in other case", false, Change, S("sALES"), Existing, {}, 117, S("sALES"), true,
         crftNone, {}, {}},
        {"another database's name", false, Change, S("Archive"), Existing, {}, 117, S("Archive"), true, crftNone, {},
         {}},
        {"its own name in other case", false, Change, S("REPORTS"), Existing, {}, 0, {}, false, crftChange,
         S("REPORTS"), Existing},
        {"empty alias", false, Change, S("   "), Existing, {}, 99, {}, true, crftNone, {}, {}},
        {"empty folder", false, Change, S("Reports"), S("  "), {}, 105, {}, false, crftNone, {}, {}},
        {"empty file", true, Change, S("Reports"), QString(), {}, 73, {}, false, crftNone, {}, {}},
        {"missing folder", false, Change, S("Reports"), Missing, {}, 106, Missing, false, crftNone, {}, {}},
        {"a file for a folder", false, Change, S("Reports"), ExistingFile, {}, 106, ExistingFile, false, crftNone, {},
         {}},
        {"existing file", true, Change, S("Reports"), ExistingFile, {}, 0, {}, false, crftChange, S("Reports"),
         ExistingFile},
        {"missing file", true, Change, S("Reports"), Missing, {}, 93, Missing, false, crftNone, {}, {}},
        {"a folder for a file", true, Change, S("Reports"), Existing, {}, 93, Existing, false, crftNone, {}, {}},
        {"delete, No", false, Delete, {}, {}, {IDNO}, 0, {}, false, crftNone, {}, {}},
        {"delete, Yes", false, Delete, {}, {}, {IDYES}, 0, {}, false, crftDelete, {}, {}},
        {"nothing", false, Nothing, S("Changed"), Existing, {}, 0, {}, false, crftNone, {}, {}},
        {"cancel", true, CancelIt, S("Changed"), ExistingFile, {}, 0, {}, false, crftNone, {}, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TPromptScript Script;
        for (qint32 A : C.Answers)
            Script.Answer(A);
        if (C.Refusal)
            Script.Answer(IDOK);
        bool StayedOpen = false;
        QString Focus;
        TReposDirFrm* Frm = nullptr;
        WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
            Frm = D;
            EXPECT_EQ(D->focusWidget(), D->AliasEdit);
            EXPECT_EQ(D->AliasEdit->text(), S("Reports"));
            EXPECT_EQ(D->PathEdit->text(), S("/old/place"));
            EXPECT_TRUE(D->RBtnChangePath->isChecked());
            EXPECT_EQ(D->windowTitle(), Text(C.IsFile ? 20207 : 20200));
            EXPECT_EQ(D->Label1->text(), Format(Text(C.IsFile ? 121 : 116), {S("Monthly reports")}));
            EXPECT_EQ(D->RBtnChangePath->text(), Text(C.IsFile ? 20208 : 20202));
            EXPECT_EQ(D->RBtnDeleteRepos->text(), S("Delete the repository"));
            if (C.Action == Change || C.Action == Nothing || C.Action == CancelIt) {
                Type(D->AliasEdit, C.Alias);
                Type(D->PathEdit, C.Path);
            }
            if (C.Action == Delete)
                QTest::mouseClick(D->RBtnDeleteRepos, Qt::LeftButton, {}, QPoint(6, D->RBtnDeleteRepos->height() / 2));
            if (C.Action == Nothing)
                QTest::mouseClick(D->RBtnNothing, Qt::LeftButton, {}, QPoint(6, D->RBtnNothing->height() / 2));
            QTest::mouseClick(C.Action == CancelIt ? static_cast<QWidget*>(D->CancelBtn) : D->OkBtn, Qt::LeftButton);
            StayedOpen = D->isVisible();
            Focus = D->focusWidget() ? D->focusWidget()->objectName() : QString();
            if (StayedOpen)
                QTest::keyClick(D, Qt::Key_Escape);
        });
        QString Alias = S("Reports"), Path = S("/old/place");
        const TChangeReportFolderOrFileType Result =
            ChangeRepositoryFolderDialog(nullptr, S("Monthly reports"), C.IsFile, Alias, Path, &Dbs);
        ASSERT_NE(Frm, nullptr);
        EXPECT_EQ(Result, C.Result);
        EXPECT_EQ(Alias, C.Result == crftChange ? C.OutAlias : S("Reports"));
        EXPECT_EQ(Path, C.Result == crftChange ? C.OutPath : S("/old/place"));
        const bool Refused = C.Refusal != 0;
        EXPECT_EQ(StayedOpen, Refused || C.Answers == QList<qint32>{IDNO});
        if (Refused) {
            ASSERT_EQ(Script.Shown().size(), 1);
            const QString Message = Text(C.Refusal);
            EXPECT_EQ(Script.Shown()[0].Message, C.RefusalArg.isEmpty() ? Message : Format(Message, {C.RefusalArg}));
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
            EXPECT_EQ(Script.Shown()[0].Buttons, MB_OK);
            EXPECT_EQ(Focus, C.FocusAlias ? S("AliasEdit") : S("PathEdit"));
        } else if (C.Action == Delete) {
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Message, Format(Text(128), {S("Monthly reports")}));
            EXPECT_EQ(Script.Shown()[0].Buttons, MB_YESNO);
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONWARNING);
        } else {
            EXPECT_TRUE(Script.Shown().isEmpty());
        }
    }
}
