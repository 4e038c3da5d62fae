// Setting up and opening data sets, filling their parameters, date literals per kind of
// database and the small predicates around data sets.
#include "KMTblUtils.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "kmDBRowStore.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

namespace {

// Pads to two digits with zeros, so 7 becomes "07"; a longer number passes through whole.
QString Two(int V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); }

// Both ways a value can arrive in FillDatasetParams, given or prompted, end here. The type is set
// before the value, and a null goes in through Clear, whatever text P.Value holds.
void ApplySQLParam(TKMQuery* DataSet, const TkmSQLParam& P)
{
    TParam& Param = DataSet->ParamByName(P.Name);
    Param.SetDataType(P.Datatype);
    if (P.IsNull)
        Param.Clear();
    else {
        // A value in the user's own format (as the parameter prompt offers it) is bound typed;
        // one that reads in no way is bound as text and refused with its name when it is bound.
        QVariant V;
        Param.SetValue(SQLParamTextToValue(P.Datatype, P.Value, V) ? V : QVariant(P.Value));
    }
}

} // namespace

// Reads the text in two stages: first as the row store itself would, then in the user's own
// format. Text that passes the first stage is handed on unchanged as text, while the second yields
// a typed value. On false, Value is left untouched, so the caller can fall back to the raw text as
// ApplySQLParam does.
bool SQLParamTextToValue(TFieldType DataType, const QString& Text, QVariant& Value)
{
    const kmdb::TStoreKind Kind = kmdb::StoreKindOf(DataType);
    // Text, bytes and an unknown type accept any input, so nothing is checked for them.
    if (Kind == kmdb::TStoreKind::Text || Kind == kmdb::TStoreKind::Bytes || DataType == ftUnknown) {
        Value = Text;
        return true;
    }
    try {
        // The normalized result is thrown away: the call serves only as a test, and an Exception
        // means the store cannot read the text. Because this runs first, text that reads both ways
        // takes the store's meaning and not the user's.
        kmdb::NormalizeValue(Kind, QVariant(Text), QStringLiteral("parameter"));
        Value = Text;
        return true;
    } catch (const Exception&) {
    }
    const TFormatSettings& Fs = UserFormatSettings();
    TDateTime D = 0;
    double F = 0;
    switch (Kind) {
    case kmdb::TStoreKind::Date:
        if (!TryStrToDate(Text.trimmed(), D, Fs))
            return false;
        // The typed date no longer depends on the user's format, so whatever binds it later need
        // not know that format.
        Value = DateTimeToQDate(D);
        return true;
    case kmdb::TStoreKind::Time:
        if (!TryStrToTime(Text.trimmed(), D, Fs))
            return false;
        Value = DateTimeToQTime(D);
        return true;
    case kmdb::TStoreKind::DateTime:
        if (!TryStrToDateTime(Text.trimmed(), D, Fs))
            return false;
        Value = DateTimeToQDateTime(D);
        return true;
    // All three numeric kinds come back as a double here. With a decimal comma in the user's
    // settings, "1,5" becomes 1.5.
    case kmdb::TStoreKind::Double:
    case kmdb::TStoreKind::Currency:
    case kmdb::TStoreKind::Decimal:
        if (!TryStrToFloat(Text.trimmed(), F, Fs))
            return false;
        Value = F;
        return true;
    // Kinds without a case here have only the store's own reading, so their text has already
    // failed.
    default:
        return false;
    }
}

TDbEngine GetDatasetDbEngine(const TDataSet* DataSet) { return DataSet ? DataSet->DbEngine() : dbtUnknown; }

QString GetDatasetCommandText(const TDataSet* DataSet) { return DataSet ? DataSet->CommandText() : QString(); }

const char* const ReadOnlyQueryRefusedMessage =
    "CalcErr-00001: Type mismatch in 'query_res' function: only a query that reads rows can be run.";

// False means just one thing: the statement was refused and ErrMsg is set. True does not prove
// that Read was called, since a missing data set, a missing connection or blank SQL also returns
// true with nothing run. Exceptions from opening or reading are not caught here.
bool RunReadOnlyQuery(const TDataSet* DataSet, const QString& SQL, const std::function<void(TKMQuery&)>& Bind,
                      const std::function<void(TKMQuery&)>& Read, QString& ErrMsg)
{
    if (!DataSet || !DataSet->Connection() || SQL.trimmed().isEmpty())
        return true;
    // The text is judged before the connection is used, so a refused statement never reaches it.
    if (!IsReadOnlyQuery(SQL, DataSet->DBDrv())) {
        ErrMsg = QString::fromLatin1(ReadOnlyQueryRefusedMessage);
        return false;
    }
    TKMConnection* Connection = DataSet->Connection();
    Connection->RunReadOnly([&] {
        // The query lives inside the callback, so it is destroyed before RunReadOnly returns, also
        // when Read throws and Close is skipped. Read must not keep a reference to it.
        TKMQuery Query;
        Query.SetConnection(Connection);
        Query.SetDbEngine(GetDatasetDbEngine(DataSet));
        Query.SetReadOnly(true);
        Query.SetOneStatement(true);
        Query.SetSQL(SQL);
        // Binding has to come after SetSQL and before Open. Bind may be empty, but Read is called
        // unchecked and an empty one would throw.
        if (Bind)
            Bind(Query);
        Query.Open();
        Read(Query);
        Query.Close();
    });
    return true;
}

// Builds a short name for a statement, for example "WITH ... DELETE" for a WITH query that ends in
// a delete, or "INSERT ... RETURNING" for an insert that gives rows back. SQL without any word
// gives an empty string.
QString SQLStatementKindName(const QString& SQL, TDBDrv Drv)
{
    // The statement's first word, and the first word after it that changes the database.
    static const QStringList Changing = {
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"),   QStringLiteral("DELETE"), QStringLiteral("MERGE"),
        QStringLiteral("UPSERT"), QStringLiteral("TRUNCATE"), QStringLiteral("DROP"),   QStringLiteral("CREATE"),
        QStringLiteral("ALTER"),  QStringLiteral("GRANT"),    QStringLiteral("REVOKE"), QStringLiteral("REPLACE"),
        QStringLiteral("ATTACH"), QStringLiteral("DETACH"),   QStringLiteral("PRAGMA"), QStringLiteral("ANALYZE"),
        QStringLiteral("CALL"),   QStringLiteral("EXECUTE")};
    QStringList Words;
    try {
        WalkSQLTokens(
            SQL, Drv,
            [&](TSQLToken& T) {
                const QString W = T.TokenString.trimmed().toUpper();
                // The first word is kept whatever it is, even if it is not in the list of changing
                // words.
                if (Words.isEmpty()) {
                    Words << W;
                    return true;
                }
                // A repeat of the first word is passed over, so a second DELETE does not give
                // "DELETE ... DELETE". The first different changing word ends the walk.
                if (!Changing.contains(W) || W == Words.front())
                    return true;
                Words << W;
                return false;
            },
            SQLTok::Symbol);
    } catch (const std::exception&) {
        // What was read so far names it.
    }
    // A function or clause that reaches the server's files or programs names the kind.
    const QString FileAccess = SQLServerFileAccess(SQL, Drv);
    // File access takes precedence: a second changing word and RETURNING are both left out of the
    // name. The comparison with the first word avoids naming the same word twice.
    if (!FileAccess.isEmpty()) {
        if (Words.isEmpty() || Words.front() == FileAccess)
            return FileAccess;
        return Words.front() + QStringLiteral(" ... ") + FileAccess;
    }
    switch (GetSQLStatementKind(SQL, Drv)) {
    case stkInsertReturning:
    case stkUpdateReturning:
    case stkMergeReturning:
    case stkDeleteReturning: Words << QStringLiteral("RETURNING"); break;
    default: break;
    }
    return Words.join(QStringLiteral(" ... "));
}

bool SQLReturnsRows(const QString& SQL, TDBDrv DBDrv)
{
    const TSQLStatementKind K = GetSQLStatementKind(SQL, DBDrv);
    // Relies on the order of the enum: every kind declared from stkInsertReturning to stkSelect
    // counts as returning rows. A new kind placed between them is included without any change
    // here.
    return K >= stkInsertReturning && K <= stkSelect;
}

// Covers binary and character large objects alike. IsBinaryBlobFieldType holds the same list
// without ftMemo, ftFmtMemo, ftOraClob and ftWideMemo, so a new binary type belongs in both.
bool IsBlobFieldType(TFieldType FieldType)
{
    switch (FieldType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo: return true;
    default: return false;
    }
}

bool IsBinaryBlobFieldType(TFieldType FieldType)
{
    switch (FieldType) {
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return true;
    default: return false;
    }
}

// DataSet is both input and output: an object of the fitting class is reused, otherwise the
// pointer is replaced by a new one owned by Owner. A replaced object is closed but not deleted
// here, so other pointers to it do not follow the change. Errors from Open are not caught.
bool SetupAndOpenDataset(TDataSet*& DataSet, TKMConnection* Connection, TDbEngine DBE, TDBDrv DBDrv,
                         TkmDatasetType DatasetType, const QString& DatasetText, const TkmSQLParams& Params,
                         bool ReadOnly, QObject* Owner)
{
    Q_UNUSED(Params);
    // The engine is taken from the old object now, because the branches below may replace it.
    if (DBE == dbtUnknown && DataSet)
        DBE = GetDatasetDbEngine(DataSet);
    bool IsTable = DatasetType == rdstTable;
    // With no type given, an existing object's class decides. Without an object the text does:
    // anything that is not a row-returning statement is taken as a table name.
    if (DatasetType == rdstUnknown)
        IsTable = DataSet ? qobject_cast<TKMTable*>(DataSet) != nullptr : !SQLReturnsRows(DatasetText, DBDrv);
    // Closing comes before the class check, so reused and replaced objects are both closed before
    // any property changes.
    if (DataSet)
        DataSet->Close();
    if (IsTable) {
        auto* Table = qobject_cast<TKMTable*>(DataSet);
        if (!Table)
            DataSet = Table = new TKMTable(Owner);
        Table->SetConnection(Connection);
        Table->SetDbEngine(DBE);
        Table->SetTableName(DatasetText);
        // Only the table engines of the components had a read-only switch; ADO-like tables
        // stay editable as their command type gave no such option.
        if (ReadOnly && DBE != dbtADO)
            Table->SetReadOnly(true);
    } else {
        auto* Query = qobject_cast<TKMQuery*>(DataSet);
        if (!Query)
            DataSet = Query = new TKMQuery(Owner);
        Query->SetConnection(Connection);
        Query->SetDbEngine(DBE);
        Query->SetSQL(DatasetText);
    }
    DataSet->Open();
    return true;
}

// Walks the parameters in the data set's SQL, which must already be set. For each, a usable value
// from Params wins, then the callback is asked; with neither, the data set keeps what it has.
// False means the callback cancelled, and parameters applied before that keep their new values.
bool FillDatasetParams(QObject* AddDataComponent, TDbEngine DBE, TDBDrv DBDrv, TKMQuery* DataSet,
                       const TkmSQLParams& Params, const TOnCheckSQLParamEvent& OnCheckSQLParam)
{
    const QString SQL = DataSet->SQL().trimmed();
    const QString FirstWord = GetFirstSQLWord(SQL, DBDrv);
    const TSQLTokens Tokens = TokenizeSQL(SQL, DBDrv, SQLTok::Parameter, true, false, false, 0);
    QStringList TokenNames;
    int Index = 0;
    for (const TSQLToken& T : Tokens) {
        if (T.TokenType != SQLTok::Parameter)
            continue;
        // Drops the marker character and then any quotes, so :'My Param' is looked up as My Param.
        QString Name = T.TokenString.mid(1);
        if (Name.startsWith(u'\''))
            Name = StripSingleQuotes(Name);
        else if (Name.startsWith(u'"'))
            Name = StripDoubleQuotes(Name);
        if (Name.trimmed().isEmpty())
            continue;
        // In an Oracle block the assignment sign := also reads as a parameter, one whose name
        // starts with "=". In "x := 5" it must not be prompted for.
        if (Name.startsWith(u'=') && DBDrv == ddORA && (FirstWord == u"declare" || FirstWord == u"begin"))
            continue;
        TokenNames << Name.toUpper();

        TkmSQLParam P;
        P.Name = Name;
        P.Index = Index++;
        const TParam& Current = DataSet->ParamByName(Name);
        P.Datatype = Current.DataType();
        if (Current.IsNull())
            P.IsNull = true;
        else if (DBE != dbtFireDAC && DBE != dbtIB && Current.DataType() == ftBoolean)
            P.Value = Current.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
        else
            P.Value = Current.AsString();
        // The type noted with the token is only a fallback for a parameter that has none yet.
        if (P.Datatype == ftUnknown && !T.AddData.isEmpty())
            P.Datatype = StrToFieldType(T.AddData);

        bool Found = false;
        const QString Upper = Name.toUpper();
        for (const TkmSQLParam& Given : Params)
            if (Given.Name.toUpper() == Upper) {
                // The given entry replaces the whole record, type included, and the first match by
                // name wins regardless of case.
                P = Given;
                Found = true;
                break;
            }
        // A given entry that is empty or marked ValuePrompt is not applied directly; it goes to
        // the callback as the proposed value.
        if (Found && !P.Value.isEmpty() && !P.ValuePrompt) {
            ApplySQLParam(DataSet, P);
        } else if (OnCheckSQLParam) {
            bool Cancelled = false;
            OnCheckSQLParam(nullptr, AddDataComponent, DBE, P, Cancelled);
            if (Cancelled)
                return false;
            // The callback may rename the parameter; the value belongs to the token's one.
            P.Name = Name;
            ApplySQLParam(DataSet, P);
        }
    }
    if (DBE == dbtFireDAC || DBE == dbtIB) {
        // Drop parameters the statement no longer names.
        TParams& DsParams = DataSet->Params();
        // Runs backwards because Remove shifts the later entries. With A, B, C in the data set and
        // A, C in the SQL, C stays, B goes, and the loop ends as the count reaches 2.
        for (int I = DsParams.Count() - 1; I >= 0 && DsParams.Count() > TokenNames.size(); --I)
            if (!TokenNames.contains(DsParams[I].Name().toUpper()))
                DsParams.Remove(I);
    }
    return true;
}

// Renders the value as a literal in each database's own syntax. FieldType matters only to the
// ddBdeStd, ddSQL, ddIB and ddFB branches; the others go by the value alone.
QString DateTimeToSQLLiteral(TFieldType FieldType, double Value, TDBDrv DBDrv)
{
    int Y = 0, M = 0, D = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Value, Y, M, D, h, n, s, ms);
    // Milliseconds do not count as a time here, so only the PostgreSQL branch, which tests ms
    // itself, tells a few milliseconds past midnight from midnight.
    const bool HasTime = h != 0 || n != 0 || s != 0;
    const QString Ys = QString::number(Y);
    const QString Ms = Two(M), Ds = Two(D), hs = Two(h), ns = Two(n), ss = Two(s);
    const QString Q = QStringLiteral("'");
    switch (DBDrv) {
    case ddBdeStd:
    case ddSQL:
        if (FieldType == ftDate)
            return Q + Ms + u'/' + Ds + u'/' + Ys + Q;
        if (FieldType == ftTime)
            return Q + hs + u':' + ns + u':' + ss + Q;
        return Q + Ms + u'/' + Ds + u'/' + Ys + u' ' + hs + u':' + ns + u':' + ss + Q;
    case ddDBASE:
    case ddACCESS:
        return u'#' + Ys + u'-' + Ms + u'-' + Ds + (HasTime ? u' ' + hs + u'.' + ns + u'.' + ss : QString()) + u'#';
    case ddIB:
    case ddFB: {
        QString R = Q;
        const bool DatePart = FieldType == ftDate || FieldType == ftDateTime || FieldType == ftTimeStamp;
        if (DatePart)
            R += Ys + u'-' + Ms + u'-' + Ds;
        if (HasTime && (FieldType == ftTime || FieldType == ftDateTime || FieldType == ftTimeStamp)) {
            // The space is needed only after a date: a timestamp gives '2024-03-05 14:30:00', a
            // time field just '14:30:00'.
            if (FieldType != ftTime)
                R += u' ';
            R += hs + u':' + ns + u':' + ss;
        }
        return R + Q;
    }
    case ddPGSQL:
        // Milliseconds are padded to three digits, since .7 would read as 700 ms: 7 ms past 14:30
        // on 5 March 2024 gives '05/03/2024 14:30:00.007'.
        if (!HasTime && ms == 0)
            return QStringLiteral("to_date('") + Ds + u'/' + Ms + u'/' + Ys + QStringLiteral("', 'dd/mm/yyyy')");
        // The fraction of a second is kept (milliseconds, as the value holds them).
        if (ms != 0)
            return QStringLiteral("to_timestamp('") + Ds + u'/' + Ms + u'/' + Ys + u' ' + hs + u':' + ns + u':' + ss +
                   u'.' + QString::number(ms).rightJustified(3, u'0') +
                   QStringLiteral("', 'dd/mm/yyyy hh24:mi:ss.ms')");
        return QStringLiteral("to_timestamp('") + Ds + u'/' + Ms + u'/' + Ys + u' ' + hs + u':' + ns + u':' + ss +
               QStringLiteral("', 'dd/mm/yyyy hh24:mi:ss')");
    case ddORA:
        // The explicit mask keeps the literal independent of the session's date format. Oracle's
        // DATE holds whole seconds, so milliseconds are dropped.
        if (!HasTime)
            return QStringLiteral("to_date('") + Ds + u'/' + Ms + u'/' + Ys + QStringLiteral("', 'DD/MM/RRRR')");
        return QStringLiteral("to_date('") + Ds + u'/' + Ms + u'/' + Ys + u' ' + hs + u':' + ns + u':' + ss +
               QStringLiteral("', 'DD/MM/RRRR HH24:MI:SS')");
    case ddMSSQL:
        // SQL Server reads the unseparated form, such as '20240305 14:30:00', the same way under
        // any language or DATEFORMAT setting.
        return Q + Ys + Ms + Ds + u' ' + hs + u':' + ns + u':' + ss + Q;
    default:
        return Q + Ys + u'-' + Ms + u'-' + Ds + (HasTime ? u' ' + hs + u':' + ns + u':' + ss : QString()) + Q;
    }
}
