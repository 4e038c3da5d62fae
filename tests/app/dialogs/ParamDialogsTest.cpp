// The query parameter dialogs driven as a user meets them: the report parameters editor with its
// key filter and storing checks, and the prompt that answers for one parameter while a query
// opens, its values then bound on real servers and compared with the servers' own clients.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMReport_Params.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "Params.h"
#include "Prompt.h"
#include "RepParams.h"
#include "TCustomListBox.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmLang.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFormat.h"
#include "kmRtlSettings.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"
#include "DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTest>

using apptest::WhenShown;

namespace {

// Adds nothing to TDialogTest; deriving from it gives the tests below a suite name of their own,
// so a filter such as ParamDialogs.* picks them out.
class ParamDialogs : public apptest::TDialogTest {};

// Expected messages are looked up by number in the loaded language pack, so a reworded text does
// not break a test, while a dialog that shows the wrong message number does.
QString Text(qint32 Id) { return GetLangStr(Id); }

// A connection to a test server through Engine and a query of SQL on it, opened as the data set
// layer opens them.
void OpenServerQuery(const kmtest::ServerInfo& S, TDBDrv Drv, TDbEngine Engine, const QString& SQL, TKMConnection& Conn,
                     TKMQuery& Query)
{
    // The connection gets its driver, engine and login values first and is opened before the query
    // is tied to it. Query receives the address of Conn, so the callers declare Conn first: locals
    // are destroyed in reverse order, which makes Conn outlive Query.
    Conn.SetDBDrv(Drv);
    Conn.SetDbEngine(Engine);
    Conn.SetServer(S.host);
    Conn.SetPort(S.port);
    Conn.SetDatabase(S.database);
    Conn.SetUserName(S.user);
    Conn.SetPassword(S.password);
    Conn.Open();
    Query.SetConnection(&Conn);
    Query.SetDbEngine(Engine);
    // The query is left closed on purpose. Its statement still holds a named parameter, and the
    // callers run FillDatasetParams before they call Query.Open().
    Query.SetSQL(SQL);
}

// Names a type by its entry number in the dialogs' type list, for the expected text of message
// 20290. The order has to match that list: 2 is Date, 3 is DateTime, 5 is Integer. No choice (-1)
// gives an empty text; a number above 9 would run past the list, as only the lower end is checked.
QString ParamTypeName(int Index)
{
    static const QStringList Names = {QStringLiteral("Boolean"), QStringLiteral("Currency"), QStringLiteral("Date"),
                                      QStringLiteral("DateTime"), QStringLiteral("Float"), QStringLiteral("Integer"),
                                      QStringLiteral("SmallInt"), QStringLiteral("String"), QStringLiteral("Time"),
                                      QStringLiteral("Word")};
    return Index >= 0 ? Names[Index] : QString();
}

// The order d1, st, cid matters to the tests, because parameters new to the editor's list are
// expected in the order they stand here. The lower-case st also has to match a parameter stored as
// ST.
const QString OrdersSQL = QStringLiteral(
    "select * from orders where order_date >= :d1 and status = :st and customer_id = :cid");

// Chooses a type as the user does: the entry, then the change handler.
void ChooseType(QComboBox* Combo, int Index, const std::function<void()>& Change)
{
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the handler is passed
    // in and called by hand. It has to follow the index change, as it works on the new type.
    // hidePopup then leaves no open list over the dialog before the test goes on.
    Combo->setCurrentIndex(Index);
    Change();
    Combo->hidePopup();
}

// --- Report parameters editor -------------------------------------------------------------------

TEST_F(ParamDialogs, EditorListsTheStatementsParametersAndDropsUnusedOnes)
{
    // The list starts with one parameter the statement does not use (gone) and one it names in
    // another case (ST for :st). The first must vanish, the second must survive with its prompt,
    // value and possible values.
    TkmParamList Params(nullptr);
    Params.Add(QStringLiteral("gone"), QString(), QStringLiteral("1"), false, true, ftInteger, QString());
    // Possible values are one text split at semicolons, with quotes protecting a semicolon inside
    // a value: this one gives three entries, open, a;b and closed. The same text must come back
    // unchanged after the edit.
    Params.Add(QStringLiteral("ST"), QStringLiteral("Status?"), QStringLiteral("open"), false, true, ftString,
               QStringLiteral("open;\"a;b\";closed"));
    QStringList Listed, Shown;
    TPromptScript Script;
    // The script is registered before EditReportParams, because that call does not return until
    // the dialog closes. It runs while the dialog is up, so capturing the test's locals by
    // reference is fine here.
    WhenShown<TRepParamFrm>([&](TRepParamFrm* D) {
        // Read before anything is touched, so both lists hold what the dialog shows on opening,
        // with its first row, ST, already selected.
        Listed = D->ListBox1->ItemTexts();
        Shown << D->TypeCombo->currentText() << D->ValueCombo->currentText() << D->PromptEdit->text()
              << D->PossibleValuesList->ItemTexts();
        // No button stores this text: moving to row 1 below is what puts it into ST, as the check
        // of St->Value() after the dialog shows.
        D->ValueCombo->setEditText(QStringLiteral("a;b"));
        // A parameter new to the list has no type yet: one is chosen before leaving it.
        D->ListBox1->setCurrentRow(1);
        EXPECT_EQ(D->TypeCombo->currentIndex(), -1);
        ChooseType(D->TypeCombo, 2, [D] { D->TypeComboChange(); });
        D->ValueCombo->setEditText(QStringLiteral("2024-01-31"));
        // OK checks the row being edited. The third parameter, cid, was never visited and still
        // has no type, yet OK accepts the list and cid is stored as the third entry.
        D->OkBtn->click();
    });
    ASSERT_TRUE(EditReportParams(nullptr, &Params, OrdersSQL));
    EXPECT_TRUE(Script.Shown().isEmpty());
    // Kept parameters first, then the new ones in the order the statement names them.
    EXPECT_EQ(Listed, (QStringList{QStringLiteral("ST"), QStringLiteral("d1"), QStringLiteral("cid")}));
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("String"), QStringLiteral("open"), QStringLiteral("Status?"),
                                  QStringLiteral("open"), QStringLiteral("a;b"), QStringLiteral("closed")}));
    // Two parameters went in and gone was dropped, leaving ST; d1 and cid were added, which makes
    // three.
    ASSERT_EQ(Params.Count(), 3);
    EXPECT_EQ(Params.IndexOf(QStringLiteral("gone")), -1);
    // The parameter is stored as ST and found as st, so the lookup ignores case.
    const TkmParam* St = Params.Items(Params.IndexOf(QStringLiteral("st")));
    EXPECT_EQ(St->Value(), QStringLiteral("a;b"));
    EXPECT_EQ(St->PossibleValues(), QStringLiteral("open;\"a;b\";closed"));
    const TkmParam* D1 = Params.Items(Params.IndexOf(QStringLiteral("d1")));
    EXPECT_EQ(D1->DataType(), ftDate);
    EXPECT_EQ(D1->Value(), QStringLiteral("2024-01-31"));
}

// Each case opens a fresh editor on one Integer parameter with value 7, picks a type, types
// through the key filter, pastes past it and presses OK. An accepted case must leave the new value
// in the caller's list; a refused one must show exactly one message, keep the dialog open and
// leave the 7 alone.
TEST_F(ParamDialogs, EditorKeyFilterAndStoringChecks)
{
    // The Float case is built with the user's own separator, so it holds under any locale: with a
    // point the keys are 3.1.4 and the box ends as 3.14, the second separator being dropped.
    const QString Sep(UserFormatSettings().DecimalSeparator);
    // A date in the user's format must be accepted as well as the ISO form 2024-03-01, which has
    // its own case.
    const QString UserDate = DateToStr(EncodeDate(2024, 3, 1), UserFormatSettings());
    struct Case {
        int Type;             // entry of the type list, -1 none
        QString Keys;         // typed
        QString Box;          // the value box after typing
        QString Paste;        // then inserted as a paste does, past the key filter
        bool Null;
        // Put straight into the dialog's list, not into the parameter. A value outside a non-empty
        // list gives message 115; the compare ignores case, as OPEN passes for open.
        QStringList Possible; // possible values of the parameter
        qint32 Message;       // 0: accepted
    };
    // Two stages are told apart here. The key filter drops characters: Integer turns -12a3 into
    // -123, and Word turns -45 into 45. The check on OK then judges the whole text: 1-2-x is
    // filtered to 1-2, which still is no number and gives 20290. Two blanks are filtered to
    // nothing, so an Integer gets 114 as if it had been left empty, while an empty String or a
    // ticked null box is accepted.
    const Case Cases[] = {
        {5, QStringLiteral("-12a3"), QStringLiteral("-123"), {}, false, {}, 0},
        {5, QStringLiteral("1-2-x"), QStringLiteral("1-2"), {}, false, {}, 20290},
        {9, QStringLiteral("-45"), QStringLiteral("45"), {}, false, {}, 0},
        {6, QStringLiteral("4-"), QStringLiteral("4-"), {}, false, {}, 20290},
        {4, "3" + Sep + "1" + Sep + "4", "3" + Sep + "14", {}, false, {}, 0},
        {5, {}, {}, {}, false, {}, 114},
        {5, QStringLiteral("  "), {}, {}, false, {}, 114},
        {5, {}, {}, {}, true, {}, 0},
        {7, {}, {}, {}, false, {}, 0},
        {-1, {}, {}, {}, false, {}, 100},
        {2, {}, {}, QStringLiteral("2024-13-45"), false, {}, 20290},
        {2, {}, {}, QStringLiteral("2024-03-01"), false, {}, 0},
        {2, {}, {}, UserDate, false, {}, 0},
        {3, {}, {}, QStringLiteral("yesterday-ish"), false, {}, 20290},
        {8, {}, {}, QStringLiteral("25:61"), false, {}, 20290},
        {0, {}, {}, QStringLiteral("maybe"), false, {}, 20290},
        {0, {}, {}, QStringLiteral("False"), false, {}, 0},
        {5, QStringLiteral("3"), QStringLiteral("3"), {}, false, {QStringLiteral("1"), QStringLiteral("2")}, 115},
        {7, {}, {}, QStringLiteral("OPEN"), false, {QStringLiteral("open")}, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(("type " + QString::number(C.Type) + " keys '" + C.Keys + "' paste '" + C.Paste + "'").toStdString());
        TkmParamList Params(nullptr);
        Params.Add(QStringLiteral("cid"), QString(), QStringLiteral("7"), false, true, ftInteger, QString());
        TPromptScript Script;
        // One answer is queued for the single message a refused case shows. Accepted cases leave
        // it unused, and the check that Shown() is empty covers them.
        Script.Answer(1);
        QString Box;
        bool StillOpen = false;
        WhenShown<TRepParamFrm>([&](TRepParamFrm* D) {
            D->PossibleValuesList->addItems(C.Possible);
            ChooseType(D->TypeCombo, C.Type, [D] { D->TypeComboChange(); });
            // Emptied after the type change, so that neither the stored 7 nor anything the change
            // put there mixes with the typed keys.
            D->ValueCombo->setEditText(QString());
            if (C.Null)
                D->NullCheck->click();
            // keyClicks sends real key events, which the filter sees. The insert below changes the
            // text without any key event, which is how a value the filter would stop reaches the
            // check on OK.
            QTest::keyClicks(D->ValueCombo->lineEdit(), C.Keys);
            Box = D->ValueCombo->currentText();
            D->ValueCombo->lineEdit()->insert(C.Paste);
            D->OkBtn->click();
            // The click is handled before it returns, so a dialog still visible here has refused
            // the value. It must then be rejected, or EditReportParams would never return.
            StillOpen = D->isVisible();
            if (StillOpen)
                D->reject();
        });
        const bool Ok = EditReportParams(nullptr, &Params, QStringLiteral("select * from t where id = :cid"));
        EXPECT_EQ(Box, C.Box);
        if (C.Message == 0) {
            EXPECT_TRUE(Ok);
            EXPECT_TRUE(Script.Shown().isEmpty());
            ASSERT_EQ(Params.Count(), 1);
            EXPECT_EQ(Params.Items(0)->IsNull(), C.Null);
            // The text is stored just as it stood in the box: the date in the user's format is not
            // rewritten to ISO, and OPEN stays in capitals.
            EXPECT_EQ(Params.Items(0)->Value(), C.Box + C.Paste);
        } else {
            EXPECT_FALSE(Ok);
            EXPECT_TRUE(StillOpen);
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
            const QString Value = C.Box + C.Paste;
            // Messages 100 and 114 are compared as they are; 115 takes the value, and 20290 the
            // value, the parameter and the type, for example 1-2, cid and Integer.
            QString Expected = Text(C.Message);
            if (C.Message == 115)
                Expected = Format(Expected, {Value});
            else if (C.Message == 20290)
                Expected = Format(Expected, {Value, QStringLiteral("cid"), ParamTypeName(C.Type)});
            EXPECT_EQ(Script.Shown()[0].Message, Expected);
            // Nothing reached the caller's list.
            EXPECT_EQ(Params.Items(0)->Value(), QStringLiteral("7"));
        }
    }
}

TEST_F(ParamDialogs, RefusedValueKeepsTheSelectionAndClearGivesAnEmptyList)
{
    TkmParamList Params(nullptr);
    TPromptScript Script;
    // Two answers, for two refusals: the pasted text first, then the missing type.
    Script.Answer(1);
    Script.Answer(1);
    int RowAfterRefusal = -1;
    bool FocusOnValue = false;
    WhenShown<TRepParamFrm>([&](TRepParamFrm* D) {
        // The first parameter (cid, kept from the list) as an Integer with a pasted text that
        // is no number.
        ChooseType(D->TypeCombo, 5, [D] { D->TypeComboChange(); });
        // The text goes in at the cursor of a box the test does not empty first, so the message
        // check below looks only for the name cid and not for a whole text.
        D->ValueCombo->lineEdit()->insert(QStringLiteral("12abc"));
        D->activateWindow();
        D->ListBox1->setCurrentRow(2);
        RowAfterRefusal = D->ListBox1->currentRow();
        // The edit line of an editable combo box may hold the focus itself or leave it with the
        // box, so either counts.
        FocusOnValue = D->focusWidget() == D->ValueCombo->lineEdit() || D->focusWidget() == D->ValueCombo;
        // Without a type, the move is refused too (text 100).
        D->TypeCombo->setCurrentIndex(-1);
        D->ListBox1->setCurrentRow(1);
        EXPECT_EQ(D->ListBox1->currentRow(), 0);
        D->ClearBtn->click();
        EXPECT_EQ(D->ListBox1->count(), 0);
        EXPECT_FALSE(D->TypeCombo->isEnabled());
        // With no row left there is nothing to check, so the missing type from the step before no
        // longer matters: OK closes the dialog and the number of messages stays at two.
        D->OkBtn->click();
    });
    // Filling the list this late is early enough, as the script above does not run before
    // EditReportParams shows the dialog.
    Params.Add(QStringLiteral("cid"), QString(), QStringLiteral("7"), false, true, ftInteger, QString());
    ASSERT_TRUE(EditReportParams(nullptr, &Params, OrdersSQL));
    EXPECT_EQ(RowAfterRefusal, 0);
    EXPECT_TRUE(FocusOnValue);
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(QStringLiteral("cid")));
    EXPECT_EQ(Script.Shown()[1].Message, Text(100));
    // The cleared list is handed back as it is, although the statement still names three
    // parameters.
    EXPECT_EQ(Params.Count(), 0);
}

// --- Query parameter prompt ---------------------------------------------------------------------

TEST_F(ParamDialogs, PromptCaptionPlaceAndTypes)
{
    struct Case {
        TFieldType In;
        QString Entry;
        TDBDrv Drv;
        TFieldType Out;
    };
    // Out is the type the record must hold after OK. A String comes back as ftWideString on ddFB
    // and ddIB, and ftTimeStamp is shown and returned as DateTime. ftWideString itself has no
    // entry in the list; ftUnknown in the last row only marks that OK has to be refused.
    const Case Cases[] = {
        {ftString, QStringLiteral("String"), ddPGSQL, ftString},
        {ftString, QStringLiteral("String"), ddFB, ftWideString},
        {ftString, QStringLiteral("String"), ddIB, ftWideString},
        {ftTimeStamp, QStringLiteral("DateTime"), ddPGSQL, ftDateTime},
        {ftSmallint, QStringLiteral("SmallInt"), ddUnknown, ftSmallint},
        {ftWideString, QString(), ddFB, ftUnknown},
    };
    QPoint FirstPlace;
    // All cases run once for each of two parameter positions. Index 0 gives (1) in the caption and
    // sets the reference place; index 1 gives (2) and must open 20 pixels further right and down.
    for (int Index = 0; Index < 2; ++Index)
        for (const Case& C : Cases) {
            TkmSQLParam P;
            P.Name = QStringLiteral("CUST_ID");
            P.Index = Index;
            P.Datatype = C.In;
            // The record goes in marked null, yet the dialog must open with its null box clear,
            // and an accepted value must clear the mark.
            P.IsNull = true;
            P.Value = QStringLiteral("5");
            P.PromptText = QStringLiteral("Which customer?");
            TPromptScript Script;
            Script.Answer(1);
            QString Caption, Entry, Label;
            // Starts as true so that the check below fails if the script never ran.
            bool NullAtStart = true;
            QPoint Place;
            WhenShown<TParamFrm>([&](TParamFrm* D) {
                Caption = D->windowTitle();
                Entry = D->TypeCombo->currentText();
                Label = D->Label3->text();
                NullAtStart = D->NullCheck->isChecked();
                Place = D->pos();
                D->ValueCombo->hidePopup();
                D->ValueCombo->setEditText(QStringLiteral("5"));
                D->OkBtn->click();
                if (D->isVisible())
                    D->reject();
            });
            const bool Ok = AskQueryParamValue(nullptr, dbtFireDAC, C.Drv, P);
            EXPECT_EQ(Caption, Text(20282) + QStringLiteral(" (%1): CUST_ID").arg(Index + 1));
            EXPECT_EQ(Entry, C.Entry);
            EXPECT_EQ(Label, QStringLiteral("Which customer?"));
            EXPECT_FALSE(NullAtStart);
            if (C.Out == ftUnknown) {
                // No type shown: OK is refused with text 100 and the record stays as it was.
                EXPECT_FALSE(Ok);
                ASSERT_EQ(Script.Shown().size(), 1);
                EXPECT_EQ(Script.Shown()[0].Message, Text(100));
                EXPECT_EQ(P.Datatype, ftWideString);
                EXPECT_TRUE(P.IsNull);
            } else {
                EXPECT_TRUE(Ok);
                EXPECT_EQ(P.Datatype, C.Out);
                EXPECT_FALSE(P.IsNull);
                EXPECT_EQ(P.Value, QStringLiteral("5"));
                EXPECT_EQ(P.PromptText, QStringLiteral("Which customer?"));
            }
            // QPoint::isNull is true only at (0, 0), the starting value, so the first dialog's
            // place is kept and the later ones of that pass do not replace it.
            if (Index == 0 && FirstPlace.isNull())
                FirstPlace = Place;
            if (Index == 1) {
                EXPECT_EQ(Place, FirstPlace + QPoint(20, 20));
            }
        }
}

TEST_F(ParamDialogs, PromptValueKeyFilterMatchesTheEditor)
{
    const QString Sep(UserFormatSettings().DecimalSeparator);
    // The prompt uses the editor's key rules but stores what they leave: an Integer typed as 5-a-6
    // becomes 5-6 and is accepted here, where the editor refuses 1-2 on OK. A String passes
    // unfiltered.
    const std::pair<TFieldType, std::pair<QString, QString>> Cases[] = {
        {ftInteger, {QStringLiteral("5-a-6"), QStringLiteral("5-6")}},
        {ftWord, {QStringLiteral("-7x"), QStringLiteral("7")}},
        {ftFloat, {"1" + Sep + "2" + Sep + "3", "1" + Sep + "23"}},
        {ftString, {QStringLiteral("a-1.,b"), QStringLiteral("a-1.,b")}},
    };
    for (const auto& Case : Cases) {
        const TFieldType Type = Case.first;
        const QString Keys = Case.second.first, Expected = Case.second.second;
        TkmSQLParam P;
        P.Name = QStringLiteral("p");
        P.Datatype = Type;
        WhenShown<TParamFrm>([Keys](TParamFrm* D) {
            D->ValueCombo->hidePopup();
            D->ValueCombo->setEditText(QString());
            QTest::keyClicks(D->ValueCombo->lineEdit(), Keys);
            D->OkBtn->click();
        });
        ASSERT_TRUE(AskQueryParamValue(nullptr, dbtFireDAC, ddPGSQL, P));
        EXPECT_EQ(P.Value, Expected) << Keys.toStdString();
    }
}

// Yesterday's date-time preset on a Date parameter changed to DateTime; the value then opens the
// query on PostgreSQL with the rows psql returns for it.
TEST_F(ParamDialogs, PromptPresetOpensThePostgreSQLQueryAsPsqlDoes)
{
    KM_OPEN_SERVER(Srv, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo S = Srv.info();
    // The rows lie at midnight 5 days and 1 day ago, today and in 2 days. Asked on the 10th at
    // 15:30, the preset gives the 9th at 15:30, which is later than the 9th at 00:00, so only the
    // 10th and the 12th remain.
    const QString SQL = QStringLiteral(
        "select to_char(d, 'YYYY-MM-DD') from (values ((current_date - 5)::timestamp), "
        "((current_date - 1)::timestamp), (current_date::timestamp), ((current_date + 2)::timestamp)) v(d) "
        "where d >= :d1 order by d");

    TKMConnection Conn;
    TKMQuery Query;
    OpenServerQuery(S, ddPGSQL, dbtFireDAC, SQL, Conn, Query);

    TkmSQLParams Given;
    TkmSQLParam D1;
    D1.Name = QStringLiteral("d1");
    D1.Datatype = ftDate;
    D1.ValuePrompt = true;
    D1.PossibleValues = QStringLiteral("2020-01-01;2021-06-30");
    Given << D1;

    QStringList DateList, DateTimeList;
    QString Chosen;
    bool Selected = false;
    qint64 Waited = 0;
    TkmSQLParam Returned;
    // FillDatasetParams calls this for the parameter. The prompt changes P in place, and a
    // cancelled dialog has to be reported through Cancelled.
    auto Callback = [&](QObject*, QObject*, TDbEngine DBE, TkmSQLParam& P, bool& Cancelled) {
        WhenShown<TParamFrm>([&](TParamFrm* D) {
            D->ValueCombo->hidePopup();
            for (int I = 0; I < D->ValueCombo->count(); ++I)
                DateList << D->ValueCombo->itemText(I);
            // As a Date the box offers the two possible values only. Changing to DateTime refills
            // it to seven entries, the last three being the presets with texts 20289, 20287 and
            // 20288.
            ChooseType(D->TypeCombo, 3, [D] { D->TypeComboChange(); });
            for (int I = 0; I < D->ValueCombo->count(); ++I)
                DateTimeList << D->ValueCombo->itemText(I);
            QElapsedTimer Clock;
            Clock.start();
            // The chosen entry is a name, not a value; the dialog replaces it a moment later with
            // the date and time it stands for. The wait ends as soon as the text differs, and the
            // time taken must stay under 400 ms.
            D->ValueCombo->setCurrentIndex(D->ValueCombo->findText(Text(20287)));
            (void)QTest::qWaitFor([D] { return D->ValueCombo->currentText() != Text(20287); }, 2000);
            Waited = Clock.elapsed();
            Chosen = D->ValueCombo->currentText();
            Selected = D->ValueCombo->lineEdit()->selectedText() == Chosen;
            D->OkBtn->click();
        });
        Cancelled = !AskQueryParamValue(nullptr, DBE, ddPGSQL, P);
        Returned = P;
    };
    ASSERT_TRUE(FillDatasetParams(nullptr, dbtFireDAC, ddPGSQL, &Query, Given, Callback));
    Query.Open();
    QStringList Rows;
    for (Query.First(); !Query.Eof(); Query.Next())
        Rows << Query.Fields()[0].AsString();

    EXPECT_EQ(DateList, (QStringList{QStringLiteral("2020-01-01"), QStringLiteral("2021-06-30")}));
    ASSERT_EQ(DateTimeList.size(), 7);
    EXPECT_EQ(DateTimeList.mid(4), (QStringList{Text(20289), Text(20287), Text(20288)}));
    EXPECT_LT(Waited, 400);
    EXPECT_TRUE(Selected);
    EXPECT_EQ(Returned.Datatype, ftDateTime);
    TDateTime Value = 0;
    ASSERT_TRUE(TryStrToDateTime(Chosen, Value, UserFormatSettings())) << Chosen.toStdString();
    // TDateTime counts in days, so Now() - 1 is this time yesterday and 10.0 / 86400 allows ten
    // seconds for the test's own run.
    EXPECT_NEAR(Value, Now() - 1, 10.0 / 86400);

    QVariant Bound;
    ASSERT_TRUE(SQLParamTextToValue(ftDateTime, Chosen, Bound));
    // psql gets the value as an ISO literal cut to whole seconds. The rows lie at midnight, so the
    // lost fraction does not change which of them match.
    const QString Iso = DateTimeToQDateTime(Value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString Literal = SQL;
    Literal.replace(QStringLiteral(":d1"), "timestamp '" + Iso + "'");
    kmtest::ProcessResult R;
    {
        // psql reads PGPASSWORD from its environment, which keeps the password off the command
        // line; the block ends the setting right after the run. Of the switches, -X ignores the
        // user's start file and -At prints bare rows, one to a line.
        const kmtest::ScopedEnv Password("PGPASSWORD", S.password);
        R = kmtest::RunProcess(QStringLiteral("psql"),
                               {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), S.host, QStringLiteral("-p"),
                                QString::number(S.port), QStringLiteral("-U"), S.user, QStringLiteral("-d"), S.database,
                                QStringLiteral("-c"), Literal});
    }
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QStringList Expected = QString::fromUtf8(R.out).trimmed().split(u'\n');
    EXPECT_EQ(Rows, Expected);
    EXPECT_EQ(Rows.size(), 2);  // today and the day after tomorrow
}

// A String parameter on Firebird comes back as WideString and opens the query; the report's
// stored parameter keeps its own type.
TEST_F(ParamDialogs, PromptOnFirebirdKeepsTheStoredType)
{
    KM_OPEN_SERVER(Srv, kmtest::Server::Firebird);
    const kmtest::ServerInfo S = Srv.info();
    const QString SQL = QStringLiteral(
        "select count(*) from rdb$relations where rdb$relation_name starting with :st");
    TKMConnection Conn;
    TKMQuery Query;
    OpenServerQuery(S, ddFB, dbtIB, SQL, Conn, Query);

    TkmParamList Stored(nullptr);
    // The stored value X is not what the query runs with: the prompt below answers RDB$.
    Stored.Add(QStringLiteral("st"), QStringLiteral("Prefix?"), QStringLiteral("X"), false, true, ftString, QString());
    TFieldType Returned = ftUnknown;
    auto Callback = [&](QObject*, QObject*, TDbEngine DBE, TkmSQLParam& P, bool& Cancelled) {
        WhenShown<TParamFrm>([](TParamFrm* D) {
            D->ValueCombo->hidePopup();
            D->ValueCombo->setEditText(QStringLiteral("RDB$"));
            D->OkBtn->click();
        });
        Cancelled = !AskQueryParamValue(nullptr, DBE, ddFB, P);
        Returned = P.Datatype;
    };
    ASSERT_TRUE(FillDatasetParams(nullptr, dbtIB, ddFB, &Query, Stored.GetSQLParams(), Callback));
    Query.Open();
    const QString Count = Query.Fields()[0].AsString();
    EXPECT_EQ(Returned, ftWideString);
    EXPECT_EQ(Stored.Items(0)->DataType(), ftString);

    QString Literal = SQL;
    Literal.replace(QStringLiteral(":st"), QStringLiteral("'RDB$'"));
    // SET LIST ON makes isql print the column name and its value on one line, so the last word of
    // the output is the count.
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("isql-fb"),
        {QStringLiteral("-q"), QStringLiteral("-user"), S.user, QStringLiteral("-password"), S.password,
         QStringLiteral("%1/%2:%3").arg(S.host).arg(S.port).arg(S.database)},
        ("SET LIST ON;\n" + Literal + ";\n").toUtf8());
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QString Out = QString::fromUtf8(R.out).simplified();
    EXPECT_EQ(Out.section(u' ', -1), Count) << Out.toStdString();
    // Equal counts alone could both be zero. More than ten relations shows that the prefix typed
    // in the prompt was really bound.
    EXPECT_GT(Count.toInt(), 10);
}

} // namespace
