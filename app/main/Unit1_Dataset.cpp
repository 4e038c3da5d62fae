// The report's data set: building it on the registered connection of the report's database,
// its macros and query parameters, opening and closing it, testing the query; and the controls
// of design tab 1 that choose the database and define the data set.
#include "Unit1.h"

#include "Open.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Params.h"
#include "KMReport_Routines.h"
#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "EditorProp.h"
#include "Params.h"
#include "RepParams.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "enter.h"
#include "kmConnAttrGrid.h"
#include "kmDBConnection.h"
#include "kmDBDataSource.h"
#include "KMDBGrid.h"
#include "KMDBGrid_Navigator.h"
#include "KMCtrl_Edit.h"
#include "kmCombobox.h"
#include "kmLang.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"
#include "kmSqlConnection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <Qsci/qscilexer.h>

#include <stdexcept>

namespace {

// Set on a data set that runs in a transaction begun for it: freeing the data set ends it.
const char* const OwnTransactionProperty = "kmOwnTransaction";
// Set once the user has written a row through the data set (the data grid): only then is its
// transaction committed.
const char* const RowsWrittenProperty = "kmRowsWritten";

// Begins the transaction of the report's data set, in which the user's edits of the data grid
// are written; freeing the data set ends it.
void BeginOwnTransaction(TKMQuery* Query, TKMConnection* Conn)
{
    if (Conn->InTransaction())
        return;
    Conn->StartTransaction();
    Query->setProperty(OwnTransactionProperty, true);
}

// Whether the statement of a data set on Conn runs inside its own transaction: Qt's InterBase
// driver cannot make a session read-only, so there the transaction begins before the statement
// and is rolled back unless the user wrote rows; elsewhere the statement runs read-only first.
bool TransactionBeforeOpen(TKMConnection* Conn) { return Conn->QtDriverName() == QLatin1String("QIBASE"); }
QString Text30() { return GetLangStrDef(30, QStringLiteral("The data set could not be opened.")); }

// The busy cursor and a progress text in status panel 1, both taken back at the end.
class TBusyStatus {
public:
    TBusyStatus(TForm1* Form, const QString& Text) : FForm(Form)
    {
        Form->SetStatusText(Text);
        QCoreApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyStatus()
    {
        QApplication::restoreOverrideCursor();
        FForm->SetStatusText(QString());
    }

private:
    TForm1* FForm;
};

// The leading decimal digits of S (empty when it starts with another character).
QString LeadingDigits(const QString& S)
{
    qsizetype N = 0;
    while (N < S.size() && S[N].isDigit())
        ++N;
    return S.left(N);
}

// Lets the table combo fill its list just before the list drops down (mouse or keyboard).
class TDropDownFilter : public QObject {
public:
    TDropDownFilter(TForm1* Form, TKMCombo* Combo) : QObject(Combo), FForm(Form), FCombo(Combo) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        bool Opens = Event->type() == QEvent::MouseButtonPress;
        if (Event->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(Event);
            Opens = K->key() == Qt::Key_F4 ||
                    ((K->modifiers() & Qt::AltModifier) && (K->key() == Qt::Key_Down || K->key() == Qt::Key_Up));
        }
        if (Opens && Watched == FCombo)
            FForm->Guarded([this] { FForm->CmbTableNameDropDown(FCombo); });
        return false;
    }

private:
    TForm1* FForm;
    TKMCombo* FCombo;
};

} // namespace

QString NotAQueryText(const QString& SQL, TDBDrv Drv)
{
    if (IsReadOnlyQuery(SQL, Drv))
        return QString();
    QString Kind = SQLStatementKindName(SQL, Drv);
    if (Kind.isEmpty())
        Kind = QStringLiteral("?");
    return LangText(46240, QStringLiteral("The data set is not a query: its statement (%s) would change the database, so it was not run."),
                    Kind);
}

void SQLErrorPosition(const QString& Message, qint32& ErrLine, qint32& ErrCol)
{
    const QString Lower = Message.toLower();
    qint32 Line = -1;
    const QString TokenText = QStringLiteral("token unknown - line");
    if (Lower.contains(QLatin1String("line number: "))) {
        bool Ok = false;
        const qsizetype At = Lower.indexOf(QLatin1String("line number:")) + 12;
        Line = Message.mid(At).trimmed().toInt(&Ok);
        if (!Ok)
            Line = -1;
    } else if (Lower.contains(TokenText + QLatin1Char(' '))) {
        QString R = Message.mid(Lower.indexOf(TokenText) + TokenText.size()).trimmed();
        const QString Digits = LeadingDigits(R);
        // The number must be followed by something (the column).
        Line = Digits.isEmpty() || Digits.size() == R.size() ? -1 : Digits.toInt();
        R = R.mid(Digits.size()).trimmed();
        if (R.startsWith(QLatin1Char(',')))
            R = R.mid(1).trimmed();
        // The column comes after "char " or, as current servers write it, "column ".
        const QString LowerR = R.toLower();
        ErrCol = 1;
        for (const QLatin1String Word : {QLatin1String("char "), QLatin1String("column ")})
            if (LowerR.startsWith(Word)) {
                bool Ok = false;
                const qint32 Col = LeadingDigits(R.mid(Word.size()).trimmed()).toInt(&Ok);
                ErrCol = Ok ? Col : 1;
                break;
            }
    } else {
        // PostgreSQL names the line of the statement as "LINE n:" and marks the column with a
        // caret under the quoted line.
        const QStringList Lines = Message.split(QLatin1Char('\n'));
        for (qsizetype I = 0; I < Lines.size(); ++I) {
            const QString& L = Lines[I];
            if (!L.startsWith(QLatin1String("LINE ")))
                continue;
            const qsizetype Colon = L.indexOf(QLatin1Char(':'));
            bool Ok = false;
            const qint32 N = L.mid(5, Colon - 5).toInt(&Ok);
            if (Colon < 0 || !Ok)
                continue;
            Line = N;
            if (I + 1 < Lines.size()) {
                const qsizetype Caret = Lines[I + 1].indexOf(QLatin1Char('^'));
                const qsizetype TextStart = Colon + 2;
                // A quoted line that was cut at its start begins with "...": no column then.
                if (Caret >= TextStart && !L.mid(TextStart).startsWith(QLatin1String("...")))
                    ErrCol = qint32(Caret - TextStart + 1);
            }
            break;
        }
    }
    ErrLine = Line < 0 ? 0 : Line;
}

// --- Values of parameters and macros ---------------------------------------------------------

bool TForm1::SQLParamValue(const QString& Name, TFieldType& DataType, QString& Value) const
{
    if (ApplySQLParamValues(Name, DataType, Value))
        return true;
    const TDateTime Today = Date(), Current = Now();
    int Y = 0, M = 0, D = 0;
    DecodeDate(Today, Y, M, D);
    struct TToken {
        const char* Name;
        TFieldType Type;
        QString Value;
    };
    const TToken Tokens[] = {
        {"<<SYSTEM_DATE>>", ftDate, DateToStr(Today)},
        {"<<SYSTEM_DATETIME>>", ftDateTime, DateToStr(Current) + QLatin1Char(' ') + TimeToStr(Current)},
        {"<<SYSTEM_TIME>>", ftTime, TimeToStr(Current)},
        {"<<SYSTEM_YEAR>>", ftInteger, QString::number(Y)},
        {"<<SYSTEM_MONTH>>", ftInteger, QString::number(M)},
        {"<<SYSTEM_DAY>>", ftInteger, QString::number(D)},
    };
    for (const TToken& T : Tokens)
        if (Name == QLatin1String(T.Name)) {
            DataType = T.Type;
            Value = T.Value;
            return true;
        }
    return false;
}

bool TForm1::SQLMacroValue(const QString& Name, QString& Value)
{
    if (ApplySQLMacroValues(Name, Value))
        return true;
    // The date literals follow the database chosen on the data set tab while it is current,
    // else the database of the report being run (also when the combo shows the report's own
    // connection, which no registered database has).
    TDBDrv Drv = ddUnknown;
    const int Index = ReportDesignTabIsData() && DBConnectionInfoList
                          ? DBConnectionInfoList->IndexOfName(DSCombo->currentText().trimmed())
                          : -1;
    if (Index >= 0) {
        Drv = DBConnectionInfoList->GetItem(Index)->DBDriver();
    } else if (MainReport) {
        Drv = MainReport->DataOptions()->ConnectionAttrs()->DBDriver();
    }
    const TDateTime Current = Now();
    int Y = 0, M = 0, D = 0;
    DecodeDate(Current, Y, M, D);
    if (Name == QLatin1String("SYSTEM_DATE"))
        Value = DateTimeToSQLLiteral(ftDate, Date(), Drv);
    else if (Name == QLatin1String("SYSTEM_DATETIME"))
        Value = DateTimeToSQLLiteral(ftDateTime, Current, Drv);
    else if (Name == QLatin1String("SYSTEM_TIME"))
        Value = DateTimeToSQLLiteral(ftTime, Time(), Drv);
    else if (Name == QLatin1String("SYSTEM_YEAR"))
        Value = QString::number(Y);
    else if (Name == QLatin1String("SYSTEM_MONTH"))
        Value = QString::number(M);
    else if (Name == QLatin1String("SYSTEM_DAY"))
        Value = QString::number(D);
    else if (Unattended())
        return false;  // an unattended run never asks
    else if (OnAskMacroValue)
        return OnAskMacroValue(Name, Value);
    else {
        TEnterFrm Frm(nullptr);
        Frm.setWindowTitle(GetLangStrDef(114, QStringLiteral("Macro Value")));
        Frm.Label1->setText(QStringLiteral("<<") + Name + QStringLiteral(">> :"));
        if (Frm.exec() != QDialog::Accepted)
            return false;
        Value = Frm.Edit1->text();
    }
    return true;
}

void TForm1::CheckSQLParam(QObject*, QObject* AddDataComponent, TDbEngine DBE, TkmSQLParam& SQLParam, bool& Cancelled)
{
    TFieldType Type = SQLParam.Datatype;
    QString Value;
    const bool Found = SQLParamValue(SQLParam.Name, Type, Value);
    if (Found) {
        SQLParam.Datatype = Type;
        SQLParam.IsNull = Value == QLatin1String("NULL");
        SQLParam.Value = Value;
        if (!SQLParam.ValuePrompt)
            return;
    }
    if (Unattended()) {
        // Nobody can answer: a parameter without a value stops the run.
        if (!Found) {
            ShowRunError(LangText(46205, QStringLiteral("The query parameter %s has no value."), SQLParam.Name),
                         QStringLiteral("params"));
            Cancelled = true;
        }
        return;
    }
    if (!OnAskQueryParamValue)
        return;
    const auto* Info = qobject_cast<TDBConnectionInfo*>(AddDataComponent);
    Cancelled = !OnAskQueryParamValue(this, DBE, Info ? Info->DBDriver() : ddUnknown, SQLParam);
}

// --- Building, opening and closing ---------------------------------------------------------------

void TForm1::FreeDataSet(std::unique_ptr<TDataSet>& DataSet)
{
    if (!DataSet)
        return;
    TKMConnection* Conn = DataSet->Connection();
    const bool OwnTransaction = DataSet->property(OwnTransactionProperty).toBool();
    const bool RowsWritten = DataSet->property(RowsWrittenProperty).toBool();
    try {
        if (DataSet->Active() && DataSet->Eof() && !DataSet->Bof())
            DataSet->Prior();
        DataSet->Close();
    } catch (...) {
    }
    DataSet.reset();
    // The transaction ends with its data set, so none stays open on the server; it keeps only
    // what the user wrote through the data grid.
    if (OwnTransaction && Conn && Conn->InTransaction()) {
        try {
            if (RowsWritten)
                Conn->Commit();
            else
                Conn->Rollback();
        } catch (...) {
            try {
                Conn->Rollback();
            } catch (...) {
            }
        }
    }
}

void TForm1::ResolveReportDatabaseFile(TConnectionAttrs& Attrs) const
{
    if (Attrs.DBDriver() == ddSQLite && !Attrs.DBName().isEmpty() && MainReport) {
        const QString Found = QString(MainReport->ResolveFilePath(Attrs.DBName())).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!QFileInfo(Found).isFile()) {
            // The callers put "The data set could not be opened." in front; this names the file
            // the report looked for.
            QString Text = GetLangStrDef(46744, QStringLiteral("The database file %s does not exist."));
            const qsizetype At = Text.indexOf(QLatin1String("%s"));
            if (At >= 0)
                Text.replace(At, 2, QDir::toNativeSeparators(Found));
            throw std::runtime_error(Text.toStdString());
        }
        Attrs.SetParamValue(cprDatabase, Found);
    }
}

bool TForm1::PrepareReportDataset(TkmReportDataOptions* DataOptions, std::unique_ptr<TDataSet>& DataSet)
{
    const TDbEngine DBE = DataOptions->ConnectionAttrs()->DBInterface();
    // A database file is found like the report's other files (relative to the template's
    // folder); a name that leads to no file is an error, never a new database.
    TConnectionAttrs Attrs;
    Attrs.Assign(DataOptions->ConnectionAttrs());
    Attrs.OnTranslateConnectionAttrName = [this](TConnectionParameter P, QString& N) { TranslateConnectionAttrName(P, N); };
    ResolveReportDatabaseFile(Attrs);
    // A password that came with the report serves this connection only: the registration made
    // while connecting keeps none, unless the registered database that the report describes
    // keeps that very password already.
    const QString Password = Attrs.Password();
    if (!Password.isEmpty()) {
        TDBConnectionInfo* Described = nullptr;
        int DescribedIndex = -1;
        QObject* Ref = nullptr;
        if (DBConnectionInfoList)
            DBConnectionInfoList->FindByAttrs(DataOptions->ConnectionAttrs(), true, false, Described, DescribedIndex, Ref);
        if (!Described || Described->Password() != Password)
            Attrs.DeleteParam(cprPassword);
    }
    QString ADOConnectionString;
    qint32 Index = -1;
    if (!ConnectDatabase(Attrs.User_Name(), Password, &Attrs, true, true, ADOConnectionString, Index))
        return false;
    if (!DBConnectionInfoList || Index < 0 || Index >= DBConnectionInfoList->Count())
        return false;
    TDBConnectionInfo* Entry = DBConnectionInfoList->GetItem(Index);
    auto* Conn = qobject_cast<TKMConnection*>(Entry->ConnectionObjects()->Connection());
    if (!Conn || !Conn->Connected())
        return false;
    FreeDataSet(DataSet);

    const TDBDrv Drv = Entry->DBDriver();
    QString SQL = DataOptions->DatasetText();
    if (DataOptions->DatasetType() == rdstTable)
        SQL = QStringLiteral("select * from ") + QuoteObjectName(QStringLiteral("TABLE"), SQL, Drv, DBE);
    static const QList<TDBDrv> FileKinds = {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcelXlsx, ddExcel};
    const QString LowerConnStr = Entry->ConnectionString().toLower();
    if (((DBE == dbtFireDAC && Drv == ddACCESS) ||
         (DBE == dbtADO && (LowerConnStr.contains(QLatin1String(".jet.")) || LowerConnStr.contains(QLatin1String(".ace.")) ||
                            FileKinds.contains(Drv)))) &&
        SQL.contains(QLatin1String("/*")))
        SQL = RemoveSQLComments(SQL, Drv);

    // Macros: each distinct one once, taken from the text before any replacement. A macro is a
    // text substitution of the report's author; parameter values never reach the statement text.
    const TSQLTokens Macros = TokenizeSQL(SQL, ddBdeStd, SQLTok::Macro, true, false, false);
    QString Replaced = SQL;
    for (const TSQLToken& T : Macros) {
        if (T.TokenType != SQLTok::Macro || T.TokenString.size() <= 4)
            continue;
        const QString Name = T.TokenString.mid(2, T.TokenString.size() - 4);
        QString Value;
        if (SQLMacroValue(Name, Value))
            Replaced.replace(QStringLiteral("<<") + Name + QStringLiteral(">>"), Value, Qt::CaseInsensitive);
    }
    SQL = Replaced;
    // The report, its macros and the command line may come from someone else: the data set is
    // a query that only reads, refused before it reaches the server otherwise.
    if (const QString Refused = NotAQueryText(SQL, Drv); !Refused.isEmpty())
        throw std::runtime_error(Refused.toStdString());

    auto* Query = new TKMQuery();
    DataSet.reset(Query);
    Query->SetConnection(Conn);
    Query->SetDbEngine(DBE);
    Query->SetSQL(SQL);
    Query->SetQueryOnly(true);
    TkmSQLParams Params = DataOptions->ParamList() ? DataOptions->ParamList()->GetSQLParams() : TkmSQLParams();
    // A value of the command line replaces the report's own (a parameter that is to be asked
    // still is, showing that value).
    for (TkmSQLParam& P : Params) {
        TFieldType Type = P.Datatype;
        QString Value;
        if (SQLParamValue(P.Name, Type, Value)) {
            P.Datatype = Type;
            P.IsNull = Value == QLatin1String("NULL");
            P.Value = Value;
        }
    }
    if (!FillDatasetParams(Entry, DBE, Drv, Query, Params,
                           [this](QObject* Sender, QObject* Add, TDbEngine E, TkmSQLParam& P, bool& Cancelled) {
                               CheckSQLParam(Sender, Add, E, P, Cancelled);
                           }))
        return false;
    if ((DBE == dbtFireDAC || DBE == dbtIB) && TransactionBeforeOpen(Conn))
        BeginOwnTransaction(Query, Conn);
    // A row posted or deleted from the data page is written at once: the data set's own
    // transaction is committed and begun again, so nothing the user changed waits for the data
    // set to close (or is lost when that commit fails unseen).
    const auto Written = [Conn = QPointer<TKMConnection>(Conn)](TDataSet* DS) {
        DS->setProperty(RowsWrittenProperty, true);
        if (!DS->property(OwnTransactionProperty).toBool() || !Conn || !Conn->InTransaction())
            return;
        Conn->Commit();
        Conn->StartTransaction();
    };
    Query->AfterPost = Written;
    Query->AfterDelete = Written;
    Query->AfterOpen = [this](TDataSet*) {
        StatusBar->repaint();
        FixBtn->setEnabled(true);
        SingleRecViewBtn->setEnabled(true);
    };
    Query->AfterClose = [this](TDataSet*) {
        StatusBar->repaint();
        FixBtn->setEnabled(false);
        SingleRecViewBtn->setEnabled(false);
    };
    return true;
}

bool TForm1::OpenDS()
{
    if (!MainReport)
        return false;
    TkmReportDataOptions* DO = MainReport->DataOptions();
    // The engine opens its own sources (file listings, text files, lists) while it formats.
    if (DO->DataSourceType() != rdstDB) {
        UpdateStatus();
        return true;
    }
    if (FDS && FDS->Active())
        return true;
    // A data set left closed by an earlier failure is built anew.
    if (DO->Dataset() == FDS.get())
        DO->SetDataset(nullptr);
    if (DataSource)
        DataSource->SetDataSet(nullptr);
    try {
        if (!PrepareReportDataset(DO, FDS)) {
            UpdateStatus();
            return false;
        }
    } catch (const std::exception& E) {
        ShowRunError(Text30() + QStringLiteral("\n\n") + QString::fromUtf8(E.what()), QString());
        UpdateStatus();
        return false;
    }
    try {
        const TBusyStatus Busy(this, GetLangStrDef(920, QStringLiteral("Opening the data set...")));
        DO->SetDataset(FDS.get());
        DO->ApplySortOrder();
        DO->ApplyFilter();
        FDS->Open();
        // The data set has its own transaction for the edits of the data grid; the statement
        // itself ran read-only before it.
        auto* Query = qobject_cast<TKMQuery*>(FDS.get());
        if (Query && Query->Connection() && (Query->DbEngine() == dbtFireDAC || Query->DbEngine() == dbtIB) &&
            !TransactionBeforeOpen(Query->Connection()))
            BeginOwnTransaction(Query, Query->Connection());
    } catch (const std::exception& E) {
        DO->SetDataset(nullptr);
        ShowRunError(Text30() + QStringLiteral("\n\n") + QString::fromUtf8(E.what()), QString());
        UpdateStatus();
        return false;
    }
    DO->SetDataset(FDS.get());
    if (DataSource)
        DataSource->SetDataSet(FDS.get());
    if (ReportDesignTabIsData() && MemoPages->currentWidget() != TabData)
        MemoPages->setCurrentWidget(TabData);
    UpdateStatus();
    return true;
}

void TForm1::CloseDS()
{
    if (MainReport) {
        TkmReportDataOptions* DO = MainReport->DataOptions();
        if (DO->DataSourceType() != rdstDB) {
            try {
                DO->DeactivateDataset();
            } catch (...) {
            }
        }
        DO->SetDataset(nullptr);
    }
    if (DataSource)
        DataSource->SetDataSet(nullptr);
    if (FDS) {
        FreeDataSet(FDS);
        if (ReportDesignTabIsData() && MemoPages->currentWidget() != TabText)
            MemoPages->setCurrentWidget(TabText);
    }
    if (StatusBar)
        UpdateStatus();
}

bool TForm1::ExecuteReportQuery(TkmReportDataOptions* DataOptions, qint32& ErrCol, qint32& ErrLine)
{
    if (DataOptions->DataSourceType() == rdstFileSystem) {
        try {
            DataOptions->ActivateDataset();
        } catch (const std::exception& E) {
            ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
            return false;
        }
        try {
            DataOptions->DeactivateDataset();
        } catch (...) {
        }
        return true;
    }
    std::unique_ptr<TDataSet> Local;
    try {
        if (!PrepareReportDataset(DataOptions, Local)) {
            FreeDataSet(Local);
            return false;
        }
    } catch (const std::exception& E) {
        FreeDataSet(Local);
        ShowPrompt(Text30() + QStringLiteral("\n\n") + QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        return false;
    }
    bool Ok = true;
    {
        const TBusyStatus Busy(this, GetLangStrDef(920, QStringLiteral("Opening the data set...")));
        try {
            Local->Open();
        } catch (const std::exception& E) {
            const QString M = QString::fromUtf8(E.what());
            ShowPrompt(Text30() + QStringLiteral("\n") + GetLangStrDef(22, QStringLiteral("The server answered:")) +
                           QStringLiteral("\n\n") + M,
                       MB_OK, MB_ICONERROR);
            SQLErrorPosition(M, ErrLine, ErrCol);
            Ok = false;
        }
    }
    FreeDataSet(Local);
    return Ok;
}

void TForm1::ShowSQLError(qint32 ErrLine, qint32 ErrCol)
{
    SetErrLine(0, DSMemo);
    if (ErrLine <= 0)
        return;
    if (FDesignTabIndex != 1)
        DesignTabs->setCurrentIndex(1);
    MemoPages->setCurrentWidget(TabText);
    DSMemo->SetCaretXY(TBufferCoord{qMax(1, ErrCol), ErrLine});
    DSMemo->setFocus();
    // After the caret moved: a caret move clears the marked line.
    SetErrLine(ErrLine, DSMemo);
}

void TForm1::OpenDSBtnClick()
{
    if (DataSetActive())
        CloseDS();
    else
        OpenDS();
}

bool TForm1::ReportDesignTabIsData() const
{
    return Pages && Pages->currentWidget() == DesignSheet && FDesignTabIndex == 1;
}

// --- Design tab 1 ---------------------------------------------------------------------------------

void TForm1::CreateDatasetControls()
{
    const auto MakeInfo = [this](const char* Name, int X) {
        auto* L = new QLabel(DSPanel);
        L->setObjectName(QLatin1String(Name));
        QFont F = L->font();
        if (F.pixelSize() > 0)
            F.setPixelSize(qMax(8, F.pixelSize() * 85 / 100));
        else
            F.setPointSizeF(F.pointSizeF() * 0.85);
        L->setFont(F);
        QPalette P = L->palette();
        P.setColor(QPalette::WindowText, Qt::gray);
        L->setPalette(P);
        L->move(X, 46);
        return L;
    };
    LblInterface = MakeInfo("LblInterface", 90);
    LblDriver = MakeInfo("LblDriver", 160);
    LblUserName = MakeInfo("LblUserName", 300);
    DataSource = new TDataSource(this);
    DBGrid->SetDataSource(DataSource);
    // The navigator moves through and edits the data set the grid shows.
    DBNavigator->SetDataSource(DataSource);
    CmbTableName->installEventFilter(new TDropDownFilter(this, CmbTableName));
    connect(DSComboBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { DSComboBtnClick(); }); });
    connect(DSCombo, &QComboBox::activated, this, [this] { Guarded([this] { DSComboChange(); }); });
    for (QRadioButton* B : {RBtnQuery, RBtnTable, RBtnXml})
        connect(B, &QRadioButton::clicked, this, [this, B] { Guarded([this, B] { RBtnQueryClick(B); }); });
    connect(OpenDSBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { OpenDSBtnClick(); }); });
    connect(OpenDSDBNBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { OpenDSDBNBtnClick(); }); });
    connect(ParamEditBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { ParamEditBtnClick(); }); });
    connect(CmbTableName, &QComboBox::activated, this, [this] { Guarded([this] { DSChanged(); }); });
}

void TForm1::UpdateDbInfoLabels(const TConnectionAttrs* ConnectionAttrs, QLabel* LabelInterface, QLabel* LabelDriver,
                                QLabel* LabelUserName)
{
    const QString Engine = DbEngineToStr(ConnectionAttrs->DBInterface());
    LabelInterface->setText(QLatin1Char('[') + Engine + QLatin1Char(']'));
    LabelInterface->setToolTip(GetLangStrDef(21132, QStringLiteral("Interface:")) + QLatin1Char(' ') + Engine);
    const QString Kind = ConnectionAttrs->DBDriverString();
    LabelDriver->setText(Kind.isEmpty() ? QString() : QLatin1Char('[') + Kind + QLatin1Char(']'));
    LabelDriver->setToolTip(GetLangStrDef(4004, QStringLiteral("Database Type")) + QStringLiteral(": ") + Kind);
    const QString User = ConnectionAttrs->User_Name();
    LabelUserName->setText(User.isEmpty() ? QString() : QLatin1Char('[') + User + QLatin1Char(']'));
    LabelUserName->setToolTip(GetLangStrDef(146, QStringLiteral("User name:")) + QLatin1Char(' ') + User);
    // One row under the combo, each label after the one before.
    int X = LabelInterface->x();
    for (QLabel* L : {LabelInterface, LabelDriver, LabelUserName}) {
        L->adjustSize();
        L->move(X, L->y());
        X += L->text().isEmpty() ? 0 : L->width() + 6;
    }
}

qint32 TForm1::CheckAddAndSelectMruDb(TConnectionAttrs* ConnectionAttrs)
{
    // Every attribute but the name and the password must agree: a report names its database in
    // its own words, and a password never decides which database is meant.
    TDBConnectionInfo* Found = nullptr;
    int Index = -1;
    QObject* Ref = nullptr;
    if (!DBConnectionInfoList)
        return -1;
    DBConnectionInfoList->FindByAttrs(ConnectionAttrs, true, false, Found, Index, Ref);
    return Found ? DSCombo->findText(Found->Name()) : -1;
}

QString TForm1::ReportConnectionName(const TConnectionAttrs* ConnectionAttrs) const
{
    // A name that a registered database has, or none, would let the combo name another
    // database: the connection is shown under a free name made from its own.
    const QString Name = ConnectionAttrs->Name().trimmed();
    if (!DBConnectionInfoList)
        return Name;
    if (Name.isEmpty() || DBConnectionInfoList->IndexOfName(Name) >= 0)
        return DBConnectionInfoList->GetUniqueDescr(ConnectionAttrs->DBDriver(), Name);
    return Name;
}

void TForm1::ShowReportConnection()
{
    FReportConnectionName.clear();
    if (!MainReport)
        return;
    const TConnectionAttrs* Attrs = MainReport->DataOptions()->ConnectionAttrs();
    UpdateMRUDBList();
    const QSignalBlocker Block(DSCombo);
    if (Attrs->DBInterface() == dbtUnknown && Attrs->DBName().trimmed().isEmpty()) {
        // A report without a database connection.
        DSCombo->setCurrentIndex(-1);
        DSCombo->setEditText(QString());
        for (QLabel* L : {LblInterface, LblDriver, LblUserName}) {
            L->clear();
            L->setToolTip(QString());
        }
        DSCombo->SetModified(false);
        return;
    }
    // The registered database that describes the report's connection is chosen. A connection
    // that none describes (a template from someone else) is shown as the report's own: nothing
    // of it is registered, stored or connected here, and the data set opens through it as it
    // stands until the user chooses a registered database.
    TConnectionAttrs Search;
    Search.Assign(Attrs);
    // A database file named from the template's place ("<TEMPLATE_DIR>\..\shop.sqlite", a
    // path relative to the template) is the file it names there: the registered database of
    // that file describes it.
    const QString DbFile = Attrs->GetParamValue(cprDatabase);
    if (Attrs->DBKind() == dntFile && !DbFile.trimmed().isEmpty()) {
        const QString Resolved = MainReport->ResolveFilePath(DbFile);
        if (Resolved != DbFile && QFileInfo(Resolved).isFile())
            Search.SetParamValue(cprDatabase, QFileInfo(Resolved).absoluteFilePath());
    }
    qint32 Item = CheckAddAndSelectMruDb(&Search);
    // Connecting writes the kind of database into the registered description; a template that
    // does not name it means the kind its other attributes give.
    if (Item < 0 && Search.GetParamValue(cprDbKind).isEmpty()) {
        Search.SetParamValue(cprDbKind, DbKindToStr(Search.DBKind()));
        Item = CheckAddAndSelectMruDb(&Search);
    }
    if (Item >= 0) {
        DSCombo->setCurrentIndex(Item);
    } else {
        FReportConnectionName = ReportConnectionName(Attrs);
        DSCombo->setCurrentIndex(-1);
        DSCombo->setEditText(FReportConnectionName);
    }
    DSCombo->SetModified(false);
    UpdateDbInfoLabels(Attrs, LblInterface, LblDriver, LblUserName);
}

bool TForm1::IsReportOwnConnection(const QString& ComboText) const
{
    return !FReportConnectionName.isEmpty() && ComboText.trimmed() == FReportConnectionName &&
           (!DBConnectionInfoList || DBConnectionInfoList->IndexOfName(FReportConnectionName) < 0);
}

namespace {

void SetDatasetHighlighter(TSQLEdit* Memo, QsciLexer* Lexer)
{
    // Setting the same highlighter again would restyle the whole text for nothing.
    if (Memo->Highlighter() != Lexer)
        Memo->SetHighlighter(Lexer);
}

} // namespace

void TForm1::ApplyDatasetHighlighter()
{
    if (!MainReport)
        return;
    const TkmReportDataOptions* DO = MainReport->DataOptions();
    const TConnectionAttrs* A = DO->ConnectionAttrs();
    const bool Xml = DO->DataSourceType() == rdstFileSystem || DO->DatasetType() == rdstXmlDescription ||
                     (A && A->DBInterface() == dbtFileSystem);
    SetDatasetHighlighter(DSMemo, Xml ? SynXML : static_cast<QsciLexer*>(SynSQL));
}

void TForm1::ShowTableName(const QString& Table)
{
    const QString Name = Table.trimmed();
    int Item = Name.isEmpty() ? -1 : CmbTableName->findText(Name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (Item < 0 && !Name.isEmpty()) {
        CmbTableName->addItem(Name);
        Item = CmbTableName->count() - 1;
    }
    CmbTableName->setCurrentIndex(Item);
}

void TForm1::SelectDB(TConnectionAttrs* ConnectionAttrs)
{
    const QString Name = ConnectionAttrs->Name();
    const QString Tables = ConnectionAttrs->GetParamValue(cprTableNames);
    if (!Tables.isEmpty())
        ConnectionAttrs->DeleteParam(cprTableNames);
    DBChanged();
    if (DSCombo->findText(Name) < 0) {
        // The new database goes just before the newest entry.
        const int Count = DBConnectionInfoList->Count();
        DBConnectionInfoList->Insert(Count > 0 ? Count - 1 : 0, ConnectionAttrs);
        UpdateMRUDBList();
    }
    const int Item = DSCombo->findText(Name);
    {
        const QSignalBlocker Block(DSCombo);
        if (Item >= 0)
            DSCombo->setCurrentIndex(Item);
        else
            DSCombo->setEditText(Name);
    }
    DSCombo->setToolTip(DSCombo->currentText());
    UpdateDbInfoLabels(ConnectionAttrs, LblInterface, LblDriver, LblUserName);
    if (!Tables.isEmpty()) {
        if (ReportDesignTabIsData())
            DSMemo->SetText(Tables);
    } else {
        DSChanged();
    }
    const bool FileSystem = ConnectionAttrs->DBInterface() == dbtFileSystem;
    RBtnQuery->setEnabled(!FileSystem);
    RBtnTable->setEnabled(!FileSystem);
    RBtnXml->setEnabled(FileSystem);
    if (FileSystem)
        RBtnXml->setChecked(true);
    else if (RBtnXml->isChecked())
        RBtnQuery->setChecked(true);
    ParamEdit->setEnabled(!FileSystem);
    ParamEditBtn->setEnabled(!FileSystem);
    // A folder of files is described in XML, every other database by SQL.
    SetDatasetHighlighter(DSMemo, FileSystem ? SynXML : static_cast<QsciLexer*>(SynSQL));
    bool Filled = false;
    if (FileSystem && DSMemo->Text().trimmed().isEmpty()) {
        DSMemo->SetText(DefaultDatasetText(rdstFileSystem));
        DSMemo->setModified(true);
        Filled = true;
    }
    if (MainReport) {
        TkmReportDataOptions* DO = MainReport->DataOptions();
        if (FileSystem && DO->ParamList())
            DO->ParamList()->Clear();
        DO->SetDatasetType(RBtnXml->isChecked() ? rdstXmlDescription : RBtnTable->isChecked() ? rdstTable : rdstQuery);
    }
    UpdateParams();
    CheckDbControlsStatus();
    if (Filled)
        MemoChange(DSMemo);
}

void TForm1::DSComboBtnClick()
{
    DSCombo->setFocus();
    TConnectionAttrs Attrs;
    Attrs.OnTranslateConnectionAttrName = [this](TConnectionParameter P, QString& N) { TranslateConnectionAttrName(P, N); };
    TDbKind Kind = StrToDbKind(Settings.LastDbKind);
    // The dialog opens on the database the report uses now: the registered one shown in the
    // combo, else the report's own connection under the name the combo shows; without either,
    // on the kind used last.
    const QString Shown = DSCombo->currentText().trimmed();
    const int Registered = DBConnectionInfoList && !Shown.isEmpty() ? DBConnectionInfoList->IndexOfName(Shown) : -1;
    const TConnectionAttrs* Own = MainReport ? MainReport->DataOptions()->ConnectionAttrs() : nullptr;
    if (Registered >= 0) {
        Attrs.Assign(DBConnectionInfoList->GetItem(Registered)->ConnectionAttrs());
        Attrs.SetParamValue(cprName, Shown);
    } else if (Own && !Shown.isEmpty() && (Own->DBInterface() != dbtUnknown || !Own->DBName().trimmed().isEmpty())) {
        Attrs.Assign(Own);
        Attrs.SetParamValue(cprName, Shown);
    }
    if (!Attrs.Name().isEmpty() && Attrs.DBKind() != dntUnknown)
        Kind = Attrs.DBKind();
    quint8 OpenKind = 0;
    QString Name;
    if (ShowOpenDatabaseDialog(this, Kind, false, false, true, 1,
                               {dbtADO, dbtFireDAC, dbtIB, dbtFileSystem}, OpenKind, Name, Attrs, false))
        SelectDB(&Attrs);
}

void TForm1::DSComboChange()
{
    const QString Text = DSCombo->currentText();
    if (Text.isEmpty() || !DBConnectionInfoList)
        return;
    const int Index = DBConnectionInfoList->IndexOfName(Text);
    if (Index < 0)
        return;
    TDBConnectionInfo* Info = DBConnectionInfoList->GetItem(Index);
    if (IsADOXmlWithoutConnectionString(*Info)) {
        ShowPrompt(GetLangStrDef(45, QStringLiteral("This database has no connection string and cannot be chosen.")),
                   MB_OK, MB_ICONERROR);
        DSCombo->setCurrentIndex(-1);
        return;
    }
    TConnectionAttrs Copy;
    Copy.Assign(Info->ConnectionAttrs());
    SelectDB(&Copy);
}

void TForm1::DBChanged()
{
    CmbTableName->clear();
    FTableListLoaded = false;
    FreeCompletionTableCache();
}

void TForm1::DSChanged()
{
    if (!MainReport || !DBConnectionInfoList)
        return;
    TkmReportDataOptions* DO = MainReport->DataOptions();
    TConnectionAttrs Old;
    Old.Assign(DO->ConnectionAttrs());
    MainReport->SetModified(true);
    SaveRepBtn->setEnabled(true);
    // A registered database chosen in the combo becomes the report's connection; a name that no
    // registered database has is the report's own connection, which the report keeps.
    const int Index = DBConnectionInfoList->IndexOfName(DSCombo->currentText().trimmed());
    if (Index >= 0)
        DO->SetConnectionAttrs(DBConnectionInfoList->GetItem(Index)->ConnectionAttrs());
    if (ReportDesignTabIsData()) {
        if (RBtnTable->isChecked()) {
            DO->SetDatasetText(CmbTableName->currentText().trimmed());
            DO->SetDatasetType(rdstTable);
        } else {
            DO->SetDatasetType(RBtnXml->isChecked() ? rdstXmlDescription : rdstQuery);
            DO->SetDatasetText(DSMemo->Text().trimmed());
        }
    }
    CloseDS();
    const TConnectionAttrs* New = DO->ConnectionAttrs();
    if (Old.Name() != New->Name() || Old.GetParamValue(cprServer) != New->GetParamValue(cprServer) ||
        Old.GetParamValue(cprPort) != New->GetParamValue(cprPort) || Old.DBName() != New->DBName() ||
        Old.User_Name() != New->User_Name() || Old.DBKind() != New->DBKind() ||
        Old.DBInterface() != New->DBInterface() || Old.DBDriver() != New->DBDriver())
        DBChanged();
}

void TForm1::CheckDbControlsStatus()
{
    const QString Name = DSCombo->currentText().trimmed();
    if (Name.isEmpty() || !DBConnectionInfoList)
        return;
    const int Index = DBConnectionInfoList->IndexOfName(Name);
    if (Index < 0 && !MainReport)
        return;
    // A name that no registered database has is the report's own connection.
    const TDbEngine Engine = Index >= 0 ? DBConnectionInfoList->GetItem(Index)->DBInterface()
                                        : MainReport->DataOptions()->ConnectionAttrs()->DBInterface();
    const bool FileSystem = Engine == dbtFileSystem;
    OpenDSBtn->setEnabled(true);
    OpenDSDBNBtn->setEnabled(!FileSystem);
    ParamEdit->setEnabled(!FileSystem);
    ParamEditBtn->setEnabled(!FileSystem);
}

void TForm1::UpdateParams()
{
    QStringList Items;
    if (MainReport && MainReport->DataOptions()->ParamList())
        for (const TkmSQLParam& P : MainReport->DataOptions()->ParamList()->GetSQLParams())
            Items << P.Name + QLatin1Char('(') + FieldTypeToStr(P.Datatype) + QLatin1Char(')');
    ParamEdit->setText(Items.join(QLatin1Char(';')));
}

QString TForm1::DataSetKindCaption(bool Table) const
{
    return Table ? GetLangStrDef(559, QStringLiteral("Table name:"))
                 : GetLangStrDef(40641, QStringLiteral("Parameters")) + QLatin1Char(':');
}

void TForm1::RBtnQueryClick(QObject* Sender)
{
    const bool Tab1 = ReportDesignTabIsData();
    const bool Table = RBtnTable->isChecked();
    MemoPages->setTabVisible(MemoPages->indexOf(TabText), !(Tab1 && Table));
    MemoPages->setTabVisible(MemoPages->indexOf(TabData), Tab1 && (RBtnQuery->isChecked() || Table));
    // A query's text shows while its data set is closed, also after a table's data page showed
    // for the report before it; the data page is for an open data set (and for a table).
    if (MemoPages->isTabVisible(MemoPages->indexOf(TabText)) && !(FDS && FDS->Active()))
        MemoPages->setCurrentWidget(TabText);
    if (Table) {
        Label1->setText(DataSetKindCaption(true));
        Label1->adjustSize();
        Label1->show();
        ParamEdit->hide();
        ParamEditBtn->hide();
        CmbTableName->show();
        // The user's choice of Table goes on with the table's name; a report shown leaves the
        // focus where it is.
        if (Sender && Tab1 && isVisible() && CmbTableName->isEnabled())
            CmbTableName->setFocus();
    } else {
        Label1->setText(DataSetKindCaption(false));
        Label1->adjustSize();
        Label1->setVisible(RBtnQuery->isChecked());
        ParamEdit->setVisible(RBtnQuery->isChecked());
        ParamEditBtn->show();
        CmbTableName->hide();
    }
    if (!Sender || !MainReport)
        return;
    MainReport->DataOptions()->SetDatasetType(RBtnXml->isChecked() ? rdstXmlDescription
                                              : Table             ? rdstTable
                                                                  : rdstQuery);
    DSChanged();
}

void TForm1::ParamEditBtnClick()
{
    if (!MainReport)
        return;
    ParamEdit->setFocus();
    TkmReportDataOptions* DO = MainReport->DataOptions();
    const QString SQL = DSMemo->Text();
    if (SQLReturnsRows(SQL, ddBdeStd)) {
        if (OnEditReportParams && DO->ParamList()) {
            TkmParamList Copy(MainReport);
            Copy.Assign(DO->ParamList());
            if (OnEditReportParams(this, Copy, SQL)) {
                DO->SetParamList(&Copy);
                MainReport->SetModified(true);
            }
        }
    } else {
        ParamEdit->clear();
        if (DO->ParamList() && DO->ParamList()->Count() > 0) {
            DO->ParamList()->Clear();
            MainReport->SetModified(true);
        }
        ShowPrompt(GetLangStrDef(49, QStringLiteral("The statement returns no rows, so it takes no parameters.")));
    }
    UpdateParams();
}

// --- Table lists -----------------------------------------------------------------------------------

void TForm1::GetTableListByDBIndex(qint32 DBIndex, QStringList& TableList, QString& ErrorMsg)
{
    if (!DBConnectionInfoList || DBIndex < 0 || DBIndex >= DBConnectionInfoList->Count())
        return;
    TDBConnectionInfo* Entry = DBConnectionInfoList->GetItem(DBIndex);
    QString ADOConnectionString;
    qint32 Index = DBIndex;
    if (!ConnectDatabase(Entry->User_Name(), Entry->Password(), Entry->ConnectionAttrs(), true, false,
                         ADOConnectionString, Index))
        return;
    auto* Conn = qobject_cast<TKMConnection*>(Entry->ConnectionObjects()->Connection());
    if (!Conn)
        return;
    try {
        TDBObjectList List;
        QString User = Entry->User_Name();
        const QString Folder = Entry->DBKind() == dntFolder ? Entry->DBName() : QString();
        ++FTableListReads;
        GetDBObjectList(List, false, false, false, false, true, QStringLiteral("NAME"), Entry->DBInterface(), false,
                        Entry->DBDriver(), Folder, User, Conn);
        for (const TDBObjectEntry& E : List)
            TableList << E.Name;
    } catch (const std::exception& E) {
        ErrorMsg = QString::fromUtf8(E.what());
    }
}

bool TForm1::GetTableListOfReportConnection(QStringList& TableList, QString& ErrorMsg)
{
    if (!MainReport)
        return false;
    TConnectionAttrs Attrs;
    Attrs.Assign(MainReport->DataOptions()->ConnectionAttrs());
    Attrs.OnTranslateConnectionAttrName = [this](TConnectionParameter P, QString& N) { TranslateConnectionAttrName(P, N); };
    ResolveReportDatabaseFile(Attrs);
    // The report's password is handed to this connection only; the description it connects
    // with holds none.
    const QString Password = Attrs.Password();
    Attrs.DeleteParam(cprPassword);
    const std::unique_ptr<TKMConnection> Conn = ConnectUnregistered(Password, &Attrs);
    if (!Conn)
        return false;
    try {
        TDBObjectList List;
        QString User = Attrs.User_Name();
        const QString Folder = Attrs.DBKind() == dntFolder ? Attrs.DBName() : QString();
        ++FTableListReads;
        GetDBObjectList(List, false, false, false, false, true, QStringLiteral("NAME"), Attrs.DBInterface(), false,
                        Attrs.DBDriver(), Folder, User, Conn.get());
        for (const TDBObjectEntry& E : List)
            TableList << E.Name;
    } catch (const std::exception& E) {
        ErrorMsg = QString::fromUtf8(E.what());
    }
    try {
        Conn->Close();
    } catch (...) {
    }
    return true;
}

void TForm1::CmbTableNameDropDown(TKMCombo* Sender)
{
    // The list is read once per database (also when it came back empty); the report's own table,
    // shown before the list was read, stays chosen in it.
    if (FTableListLoaded || !DBConnectionInfoList)
        return;
    const QString Database = DSCombo->currentText().trimmed();
    const int Index = DBConnectionInfoList->IndexOfName(Database);
    QStringList Tables;
    QString ErrorMsg;
    bool Read = Index >= 0;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } Restore;
        // A registered database, or the loaded report's own connection, which is connected for
        // the list without being registered.
        if (Index >= 0)
            GetTableListByDBIndex(Index, Tables, ErrorMsg);
        else if (IsReportOwnConnection(Database))
            Read = GetTableListOfReportConnection(Tables, ErrorMsg);
    }
    FTableListLoaded = ErrorMsg.isEmpty() && Read;
    const QString Current = Sender->currentText();
    for (const QString& Table : std::as_const(Tables))
        if (Sender->findText(Table, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            Sender->addItem(Table);
    Sender->setCurrentIndex(Sender->findText(Current, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    if (!ErrorMsg.isEmpty())
        ShowPrompt(ErrorMsg, MB_OK, MB_ICONERROR);
}

namespace {
// The editor settings as the program settings keep them: one table serves both directions.
struct TEditorIntPair {
    qint32 TEditorSettings::*Editor;
    qint32 TProgramSettings::*Program;
};
const TEditorIntPair EditorIntPairs[] = {
    {&TEditorSettings::DefaultFG, &TProgramSettings::CodeEditDefaultFGColor},
    {&TEditorSettings::DefaultBG, &TProgramSettings::CodeEditDefaultBGColor},
    {&TEditorSettings::ErrLineFG, &TProgramSettings::CodeEditErrLineFGColor},
    {&TEditorSettings::ErrLineBG, &TProgramSettings::CodeEditErrLineBGColor},
    {&TEditorSettings::StrFG, &TProgramSettings::CodeEditStrFGColor},
    {&TEditorSettings::StrBG, &TProgramSettings::CodeEditStrBGColor},
    {&TEditorSettings::StrStyle, &TProgramSettings::CodeEditStrStyle},
    {&TEditorSettings::CommentFG, &TProgramSettings::CodeEditCommentFGColor},
    {&TEditorSettings::CommentBG, &TProgramSettings::CodeEditCommentBGColor},
    {&TEditorSettings::CommentStyle, &TProgramSettings::CodeEditCommentStyle},
    {&TEditorSettings::NumFG, &TProgramSettings::CodeEditNumFGColor},
    {&TEditorSettings::NumBG, &TProgramSettings::CodeEditNumBGColor},
    {&TEditorSettings::NumStyle, &TProgramSettings::CodeEditNumStyle},
    {&TEditorSettings::IdentFG, &TProgramSettings::CodeEditIdentFGColor},
    {&TEditorSettings::IdentBG, &TProgramSettings::CodeEditIdentBGColor},
    {&TEditorSettings::IdentStyle, &TProgramSettings::CodeEditIdentStyle},
    {&TEditorSettings::KeyFG, &TProgramSettings::CodeEditKeyFGColor},
    {&TEditorSettings::KeyBG, &TProgramSettings::CodeEditKeyBGColor},
    {&TEditorSettings::KeyStyle, &TProgramSettings::CodeEditKeyStyle},
    {&TEditorSettings::TblFG, &TProgramSettings::CodeEditTblFGColor},
    {&TEditorSettings::TblBG, &TProgramSettings::CodeEditTblBGColor},
    {&TEditorSettings::TblStyle, &TProgramSettings::CodeEditTblStyle},
    {&TEditorSettings::FontSize, &TProgramSettings::CodeEditFontSize},
};
struct TEditorBoolPair {
    bool TEditorSettings::*Editor;
    bool TProgramSettings::*Program;
};
const TEditorBoolPair EditorBoolPairs[] = {
    {&TEditorSettings::SQLCompletion, &TProgramSettings::SQLCompletion},
    {&TEditorSettings::TableNamesCompletion, &TProgramSettings::TableNamesCompletion},
    {&TEditorSettings::FieldNamesCompletion, &TProgramSettings::FieldNamesCompletion},
};
} // namespace

void TForm1::InstallDatasetCommands()
{
    OnAskQueryParamValue = [](QWidget* Owner, TDbEngine DBE, TDBDrv Drv, TkmSQLParam& SQLParam) {
        return AskQueryParamValue(Owner, DBE, Drv, SQLParam);
    };
    OnEditReportParams = [](QWidget* Owner, TkmParamList& Params, const QString& SQL) {
        return EditReportParams(Owner, &Params, SQL);
    };
    // The editor options dialog stores its values itself; the window keeps them in its settings
    // so that the next writing of the settings does not put the old ones back.
    // The editors take the new font, colours and completion switches at once.
    OnEditorSettingsApplied = [Self = QPointer<TForm1>(this)](const TEditorSettings& V) {
        for (const TEditorIntPair& P : EditorIntPairs)
            Settings.*P.Program = V.*P.Editor;
        for (const TEditorBoolPair& P : EditorBoolPairs)
            Settings.*P.Program = V.*P.Editor;
        Settings.CodeEditFontName = V.FontName;
        if (Self)
            Self->ApplyEditorSettings();
    };
    auto On = [this](QAction* A, void (TForm1::*Method)()) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Method] { Guarded([&] { (this->*Method)(); }); });
    };
    On(NClearPsw, &TForm1::NClearPswClick);
    On(NEditorProp, &TForm1::NEditorPropClick);
}

void TForm1::NEditorPropClick()
{
    TEditorSettings V;
    for (const TEditorIntPair& P : EditorIntPairs)
        V.*P.Editor = Settings.*P.Program;
    for (const TEditorBoolPair& P : EditorBoolPairs)
        V.*P.Editor = Settings.*P.Program;
    V.FontName = Settings.CodeEditFontName;
    TEditorPropFrm F(V, this);
    F.exec();
}
