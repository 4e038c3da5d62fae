/*
 * Writes source rows as a SQL script of INSERT, MERGE, UPDATE or DELETE statements, or as COPY
 * blocks, in the dialect of FTargetDBType. CheckMappings settles the columns, WriteHeader writes
 * the optional CREATE TABLE, WriteRowData adds rows with their transaction starts and commit
 * points, and WriteFooter closes what is still open. WriteStatement puts a head and a tail around
 * the cells, which the base class writes through WriteCell and FormatSQLValue.
 * PrepareGlobalSettings has to run before names are used, as it fills FSQLTableName and
 * FFieldList. FTransactionStarted and FPgTransactionOpen carry open blocks from row to row; under
 * a Parent() no transaction commands are written.
 */
#include "kmExport_SQL.h"

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmExportTargetTypes.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"

#include <QRegularExpression>

namespace {
// Stands between the UPDATE and the INSERT of one source row in WriteEmulatedMerge when there is a
// Parent().
const QString RowBreak = QStringLiteral("<kmExportRowBreak>");

// Booleans count as text: a target that FormatSQLValue gives neither true/false nor 1/0 gets the
// value's first letter as a quoted text.
bool IsTextType(TFieldType T)
{
    switch (T) {
    case ftString: case ftBoolean: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString:
    case ftOraClob: case ftFixedWideChar: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool IsDateType(TFieldType T)
{
    return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp;
}

// A column default of the source as it can stand in a script for an empty database: a default
// that draws on an object of the source database (a sequence through nextval(), a regclass) is
// left out, and a cast to a type that is not built in (an enum, a domain) is taken off, since
// the script's column has the base type. Casts to built-in types stay.
QString PortableColumnDefault(const QString& Default)
{
    // An empty result means the column gets no default at all. The test runs on a lower-case copy,
    // while the default itself keeps its case.
    const QString Lower = Default.toLower();
    if (Lower.contains(QLatin1String("nextval(")) || Lower.contains(QLatin1String("regclass"))
        || Lower.contains(QLatin1String("currval(")) || Lower.contains(QLatin1String("setval(")))
        return {};
    static const QStringList BuiltIn{
        QStringLiteral("text"), QStringLiteral("character varying"), QStringLiteral("varchar"),
        QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("bpchar"), QStringLiteral("name"),
        QStringLiteral("integer"), QStringLiteral("int"), QStringLiteral("int2"), QStringLiteral("int4"),
        QStringLiteral("int8"), QStringLiteral("smallint"), QStringLiteral("bigint"), QStringLiteral("numeric"),
        QStringLiteral("decimal"), QStringLiteral("real"), QStringLiteral("double precision"),
        QStringLiteral("float4"), QStringLiteral("float8"), QStringLiteral("boolean"), QStringLiteral("bool"),
        QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("time without time zone"),
        QStringLiteral("time with time zone"), QStringLiteral("timetz"), QStringLiteral("timestamp"),
        QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp with time zone"),
        QStringLiteral("timestamptz"), QStringLiteral("interval"), QStringLiteral("bytea"), QStringLiteral("json"),
        QStringLiteral("jsonb"), QStringLiteral("uuid"), QStringLiteral("money"), QStringLiteral("xml"),
        QStringLiteral("tsvector"), QStringLiteral("tsquery"), QStringLiteral("inet"), QStringLiteral("cidr"),
        QStringLiteral("bit"), QStringLiteral("bit varying"), QStringLiteral("varbit")};
    // Group 1 is the type name, either quoted or one or more words with an optional second part
    // after a dot; length and array brackets are caught apart. So "::numeric(10,2)" is looked up
    // as "numeric", and "::text[]" as "text".
    static const QRegularExpression Cast(
        QStringLiteral("::(\"(?:[^\"]|\"\")*\"|[A-Za-z_][A-Za-z0-9_$]*(?: [A-Za-z_][A-Za-z0-9_$]*)*"
                       "(?:\\.[A-Za-z_][A-Za-z0-9_$]*)?)(\\([0-9, ]*\\))?((?:\\[\\])*)"));
    QString R;
    qsizetype At = 0;
    QRegularExpressionMatchIterator It = Cast.globalMatch(Default);
    // Text between casts is copied and a cast is copied only if its type is built in:
    // "'new'::order_state" becomes "'new'", while "'x'::character varying" stays whole. At marks
    // the end of the last cast, so the text behind it is added after the loop.
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        R += Default.mid(At, M.capturedStart() - At);
        At = M.capturedEnd();
        const QString Type = M.captured(1).trimmed().toLower();
        // A built-in type may carry its schema: "pg_catalog.int4" is looked up as "int4" but kept
        // in the default with its prefix.
        const bool Catalog = Type.startsWith(QLatin1String("pg_catalog."));
        if (BuiltIn.contains(Catalog ? Type.section(u'.', -1) : Type))
            R += M.captured(0);
    }
    R += Default.mid(At);
    return R.trimmed();
}

bool IsMemoLike(TFieldType T) { return T == ftMemo || T == ftFmtMemo || T == ftOraClob || T == ftWideMemo; }

// Binary values have no literal in these scripts; FormatSQLValue writes null for such columns
// whatever they hold.
bool IsAlwaysNullType(TFieldType T)
{
    switch (T) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// A plain decimal number ("-12", "3.25", "1.5E-7"): what may stand in a script unquoted.
bool IsPlainNumber(const QString& S)
{
    // "5." and ".5" match too, while "1,5", "NaN" and an empty text do not. FormatSQLValue quotes
    // what fails this test, or escapes it in a COPY block.
    static const QRegularExpression Re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return Re.match(S).hasMatch();
}

QString Two(int V) { return QString::number(V).rightJustified(2, u'0'); }

// Kinds whose date literals are ISO texts ('yyyy-mm-dd hh:nn:ss'). The script writes them with
// four-digit years, times without a date and milliseconds.
bool HasIsoDateLiterals(TDBDrv Drv)
{
    // False sends a kind elsewhere in FormatSQLValue: PostgreSQL has its own typed literals, the
    // others listed go to DateTimeToSQLLiteral.
    switch (Drv) {
    case ddBdeStd: case ddSQL: case ddDBASE: case ddACCESS: case ddPGSQL: case ddORA: case ddMSSQL:
        return false;
    default:
        return true;
    }
}

// Text inside a commented-out statement: nothing in it may end the comment or open another.
QString CommentSafe(QString S)
{
    S.replace(QStringLiteral("*/"), QStringLiteral("* /"));
    S.replace(QStringLiteral("/*"), QStringLiteral("/ *"));
    return S;
}

[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2SQL>();
    return true;
}();
} // namespace

TKMExport2SQL::TKMExport2SQL(QObject* Parent) : TKMExport(Parent)
{
    SetBytesAsHexStr(false);
    SetAppendingWriteHeader(true);
}

QString TKMExport2SQL::GetDescription() const
{
    switch (FSQLStatementType) {
    case sttMerge: return QStringLiteral("SQL MERGE");
    case sttUpdate: return QStringLiteral("SQL UPDATE");
    case sttDelete: return QStringLiteral("SQL DELETE");
    default: return QStringLiteral("SQL INSERT");
    }
}

void TKMExport2SQL::SetKeyFieldsCommaSeparated(const QString& Value)
{
    // Splits at commas and blanks outside double quotes, so that a name may contain both: id,
    // "order no" gives the two names id and order no. The quotes themselves are dropped, and an
    // unclosed quote takes in the rest of the text.
    QStringList Items;
    QString Cur;
    bool InQuote = false;
    bool Have = false;
    for (const QChar C : Value) {
        if (C == u'"') {
            InQuote = !InQuote;
            Have = true;
        } else if (!InQuote && (C == u',' || C == u' ')) {
            // A blank after a comma ends nothing, since no character has been gathered. Empty
            // items from doubled commas do get into Items and are dropped in the last loop.
            if (Have || C == u',')
                Items << Cur;
            Cur.clear();
            Have = false;
        } else {
            Cur += C;
            Have = true;
        }
    }
    Items << Cur;
    FKeyFields.clear();
    for (const QString& I : Items)
        if (!I.trimmed().isEmpty())
            FKeyFields << I.trimmed();
}

void TKMExport2SQL::SetLineTerminator(const QString& V)
{
    if (V == LineTerminator())
        return;
    TKMExport::SetLineTerminator(V);
    // A separator that begins with a line break follows the new terminator: "\r\nGO" becomes
    // "\nGO" for "\n", and gets its carriage return back for "\r\n". A separator such as ";" stays
    // as it is.
    if (FSeparator.startsWith(u'\r') && V == u"\n")
        FSeparator.remove(0, 1);
    else if (FSeparator.startsWith(u'\n') && V == u"\r\n")
        FSeparator.prepend(u'\r');
}

TDbEngine TKMExport2SQL::GetParentDBE() const
{
    // The parent is recognised by its class name, so its header isn't needed here. A parent of
    // another class gives dbtUnknown; the target kind is looked at only when there is no parent.
    if (TKMExport* P = Parent()) {
        if (P->inherits("TKMExportIB"))
            return dbtIB;
        if (P->inherits("TKMExportADO"))
            return dbtADO;
        return dbtUnknown;
    }
    return FTargetDBType == ddSQL ? dbtBDE : dbtUnknown;
}

QString TKMExport2SQL::QuotedColumn(const QString& Name) const
{
    // No server takes a NUL in a name, and the clients that read scripts end a line at one, so
    // it is dropped from names as from values.
    QString Q = QuoteFieldName(QString(Name).remove(QChar(0)), QString(), QString(), FTargetDBType, FParentDBE);
    // For this kind a quoted column is written behind its table name, so FSQLTableName has to be
    // set before this method is called. PrepareGlobalSettings keeps to that order.
    if (FTargetDBType == ddSQL && IsQuotedWith(Q, u'"'))
        Q = FSQLTableName + u'.' + Q;
    return Q;
}

void TKMExport2SQL::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    // Without an open data set the mappings stay unchecked, so that a later call can still settle
    // them. Once they are checked, further calls change nothing.
    if (Mappings()->Checked() || !DS || !DS->Active())
        return;
    TFieldMappings* Maps = Mappings();
    // Mappings that exist already are only validated; defaults are made just for an empty list and
    // take type and size from the source field.
    if (Maps->Count() > 0)
        Maps->CheckForInvalid();
    else
        AddDefaultMappings(Maps, [](TFieldMapping& M, const QString&, const QString&, const TField* F) {
            if (F) {
                M.SetSrcFieldType(F->DataType());
                M.SetTrgFieldType(F->DataType());
                M.SetSrcFieldSize(F->Size());
            }
        });
    InitializeFieldMappingExpressions(Maps);
    InitMappingTargetTypes(Maps, DS, nullptr, false, FTargetDBType == ddSQL ? dbtBDE : dbtADO, FTargetDBType,
                           FieldMappingsTargetBuilding());
    // Overrides get their expressions and adjusted target names first and are applied last, on top
    // of mappings whose target types are settled.
    if (MappingsOverride() && MappingsOverride()->Count() > 0) {
        InitializeFieldMappingExpressions(MappingsOverride());
        AdjustMappingTargetNames(MappingsOverride(), FTargetDBType, dbtADO, fmbAuto, true, u'_');
        ApplyMappingsOverride();
    }
    // The flag is set at the very end, so an exception on the way leaves the mappings unchecked
    // and the next call starts over.
    Maps->SetChecked(true);
}

void TKMExport2SQL::ExportToStream(QIODevice* AStream)
{
    // Numbers are written with "." whatever the user's settings: the cell texts of the driver
    // never take the user's decimal separator, so there is nothing to switch here.
    TKMExport::ExportToStream(AStream);
}

void TKMExport2SQL::SeekAppendPosition(QIODevice* AStream)
{
    if (!AStream)
        return;
    const qint64 Size = AStream->size();
    // An explicit start position wins over append mode, but only if the stream reaches that far;
    // otherwise append mode goes to the end. In the remaining cases the position isn't touched.
    if (StartStreamPos() > 0 && Size >= StartStreamPos())
        AStream->seek(StartStreamPos());
    else if (ExportMode() == emAppend)
        AStream->seek(Size);
}

void TKMExport2SQL::PrepareGlobalSettings()
{
    // Worked out for every run, so that a reused exporter follows its current table name,
    // target kind and mappings.
    TDataSet* DS = SrcDataset();
    FTargetDBE = FTargetDBType == ddSQL ? dbtBDE : GetDatasetDbEngine(DS);
    // FParentDBE and FSQLTableName have to be set before the loop below, because QuotedColumn
    // reads both.
    FParentDBE = GetParentDBE();
    FSQLTableName = QuoteObjectName(QStringLiteral("TABLE"), QString(FTableName).remove(QChar(0)), FTargetDBType,
                                    FTargetDBE);
    QStringList Names;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const QString N = Mappings()->GetItem(I)->TrgFieldName();
        // Mappings without a target name are left out here just as in WriteCell, so the column
        // list and the values of an INSERT have the same length.
        if (!N.isEmpty())
            Names << QuotedColumn(N);
    }
    FFieldList = Names.join(QStringLiteral(", "));
}

// Gives the CREATE TABLE text without an export run. BuildCreateTableSQL reads FTargetDBE and
// FSQLTableName, so the settings come first; WriteHeader takes care of that itself.
QString TKMExport2SQL::CreateTableSQL()
{
    PrepareGlobalSettings();
    return BuildCreateTableSQL();
}

QString TKMExport2SQL::BuildCreateTableSQL()
{
    const QString LT = LineTerminator();
    TkmColDefs ColDefs;
    bool UseColDefs = false;
    try {
        if (SrcDataset()) {
            GetDatasetColDefs(SrcDataset(), &ColDefs);
            // The source's own column types are usable only if source and target belong to the
            // same driver family. If reading them fails, the table is still described from the
            // mappings.
            UseColDefs = ColDefs.Count() > 0 && SameDBDrvFamily(ColDefs.DBDrv(), FTargetDBType);
        }
    } catch (const std::exception&) {
        UseColDefs = false;
    }
    QStringList Columns;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const TFieldMapping* M = Mappings()->GetItem(I);
        if (M->TrgFieldName().isEmpty())
            continue;
        QString Type;
        // The type is looked for in three steps and the first that yields a text wins: the
        // source's column definition, a definition put together from the mapping, then the
        // mapping's own SQL specification. A stored specification skips the first two.
        if (UseColDefs && !M->SrcIsExpression() && M->StoredTrgSQLSpecification().isEmpty()) {
            // The source's column type; decimals take the mapping's type, since the
            // definitions read from a data set's fields may lack their precision.
            TkmColDef* D = ColDefs.ColDefByName(M->SrcFieldName());
            // The cleaned default is written back into ColDefs, so the decimal branch further down
            // reads it in that form as well.
            if (D)
                D->SetDefaultValue(PortableColumnDefault(D->DefaultValue()));
            if (D && D->DataType() != ftBCD && D->DataType() != ftFMTBcd)
                Type = GetSQLDataType(nullptr, D, FTargetDBE, FTargetDBType, false);
        }
        if (Type.isEmpty() && M->StoredTrgSQLSpecification().isEmpty() && M->TrgFieldSQLType().isEmpty()) {
            // The target type with its size, precision and scale.
            TkmColDef D;
            const TFieldType DT = M->TrgFieldType() != ftUnknown ? M->TrgFieldType() : M->SrcFieldType();
            D.SetDataType(DT);
            qint32 Size = M->TrgFieldType() != ftUnknown ? M->TrgFieldSize() : M->SrcFieldSize();
            // A text column of unknown length would give a type without a usable size; a size of 0
            // or less becomes 254.
            if ((DT == ftString || DT == ftFixedChar || DT == ftWideString || DT == ftFixedWideChar) && Size <= 0)
                Size = 254;
            D.SetSize(Size);
            D.SetScale(M->TrgFieldScale());
            D.SetRequired(M->TrgFieldNotNull());
            D.SetDefaultValue(M->TrgFieldDefaultValue());
            // A decimal of the source keeps its NOT NULL and its default (made portable above).
            if (const TkmColDef* Src = UseColDefs && !M->SrcIsExpression() ? ColDefs.ColDefByName(M->SrcFieldName()) : nullptr) {
                // The source can only add a NOT NULL here, it doesn't lift one set by the mapping.
                if (Src->Required())
                    D.SetRequired(true);
                // The mapping's own default goes first; the source's default merely fills a gap.
                if (D.DefaultValue().isEmpty())
                    D.SetDefaultValue(Src->DefaultValue());
            }
            if (DT != ftUnknown)
                Type = GetSQLDataType(nullptr, &D, FTargetDBE, FTargetDBType, false);
        }
        if (Type.isEmpty())
            Type = M->GetTrgSQLSpecification();
        Columns << QStringLiteral("  ") + QuotedColumn(M->TrgFieldName()) + u' ' + Type;
    }
    QString DDL;
    // With no named column the text stays empty, and WriteHeader then writes no DDL instead of a
    // CREATE TABLE without columns.
    if (!Columns.isEmpty())
        DDL = QStringLiteral("create table ") + FSQLTableName + QStringLiteral(" (") + LT
            + Columns.join(u',' + LT) + LT + u')';
    return DDL;
}

void TKMExport2SQL::WriteHeader()
{
    // The byte order mark belongs at the start of a file only, so a later table of a shared file
    // begins with an empty line instead.
    if (MultipleToOneFile() && MultiExportItemIndex() > 0)
        PutLine(QString());
    else
        WriteBOM();
    // COPY blocks exist only for PostgreSQL here. The change is stored in FSQLStatementType, so
    // the DDL test below, the row methods and GetDescription all follow it.
    if (FSQLStatementType == sttCopy && FTargetDBType != ddPGSQL)
        FSQLStatementType = sttInsert;
    FTransactionStarted = false;
    FPgTransactionOpen = false;
    // Has to come before the DDL and the rows, since both use the quoted names it works out.
    PrepareGlobalSettings();
    const QString LT = LineTerminator();

    if (FIncludeDDL && (FSQLStatementType == sttInsert || FSQLStatementType == sttMerge
                        || FSQLStatementType == sttCopy)) {
        QString DDL = BuildCreateTableSQL();
        // SQL Server refuses explicit values for an identity column unless IDENTITY_INSERT is on.
        // A CREATE TABLE with such a column therefore leads to the SET line below, which
        // WriteFooter reverses.
        if (IsMSSQL() && (FSQLStatementType == sttInsert || FSQLStatementType == sttCopy)
            && DDL.contains(QLatin1String(" IDENTITY("))) {
            auto* ParentSQL = qobject_cast<TKMExport2SQL*>(Parent());
            if (!FIdentityInsert || (ParentSQL && ParentSQL->IdentityInsert()))
                FIdentityInsert = true;
        }
        if (!DDL.isEmpty()) {
            // When appending to a stream with content, a line break keeps the DDL off the last
            // line of what is there.
            if (FAppending && FStream && FStream->size() > 0)
                DDL.prepend(LT);
            // Trailing blanks go before the separator test, so that an existing separator is
            // recognised and not doubled. The second trim is for a separator that ends in line
            // breaks itself: ")" plus "\nGO\n" ends as ")\nGO" and gets exactly one terminator.
            while (!DDL.isEmpty() && DDL.back().isSpace())
                DDL.chop(1);
            if (!DDL.endsWith(FSeparator))
                DDL += FSeparator;
            while (!DDL.isEmpty() && DDL.back().isSpace())
                DDL.chop(1);
            DDL += LT;
            // In InterBase and Firebird a new table can be used by other statements only after its
            // creation is committed, so the COMMIT comes before the first row.
            if (FTargetDBType == ddIB || FTargetDBType == ddFB)
                DDL += QStringLiteral("COMMIT") + FSeparator + LT;
            PutText(DDL);
        }
    }
    if (IsMSSQL() && FIdentityInsert)
        PutLine(QStringLiteral("SET IDENTITY_INSERT ") + FSQLTableName + QStringLiteral(" ON") + FSeparator);
    else if (FTargetDBType == ddPGSQL && FSQLStatementType == sttCopy)
        PutText(QStringLiteral("SET datestyle = 'ISO,DMY';") + LT);
}

void TKMExport2SQL::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    const TExportLevel SavedLevel = FExportLevel;
    // The level is cell level while the row is written, except for a totals row, and is put back
    // on the normal path and on an exception.
    if (FExportLevel != elTotals)
        FExportLevel = elCell;
    // A new row starts without a leading separator; WriteCellSeparator clears the flag at the
    // first cell.
    FFirstCell = true;
    // The flags are remembered so that a dropped row also takes back the BEGIN or COPY head
    // written along with it. Otherwise the next row would rely on a line that is no longer in the
    // output.
    const bool WasOpen = FTransactionStarted;
    const bool WasPgOpen = FPgTransactionOpen;
    const qint32 CountBefore = RowsExported();
    const QString LT = LineTerminator();
    try {
        // SQLite refuses a COMMIT without a transaction, so its scripts open theirs as SQL
        // Server scripts do.
        if ((IsMSSQL() || FTargetDBType == ddSQLite) && !Parent() && !FTransactionStarted && FCommitInterval > 0) {
            PutLine(QStringLiteral("BEGIN TRANSACTION") + FSeparator);
            FTransactionStarted = true;
        }
        // PostgreSQL's COMMIT needs its BEGIN (psql warns of a COMMIT without one), which
        // comes before a COPY block's head.
        if (FTargetDBType == ddPGSQL && !Parent() && !FPgTransactionOpen) {
            PutLine(QStringLiteral("BEGIN") + FSeparator);
            FPgTransactionOpen = true;
        }
        // Targets without a MERGE get an UPDATE and an INSERT. PostgreSQL goes to WriteStatement,
        // which writes INSERT ... ON CONFLICT for it.
        if (FSQLStatementType == sttMerge && !DBDrvSupportsMerge(FTargetDBType) && FTargetDBType != ddPGSQL)
            WriteEmulatedMerge();
        else if (FSQLStatementType == sttCopy)
            WriteCopyLine();
        else
            WriteStatement();
    } catch (...) {
        // The row is taken out of the output, with a transaction or COPY head it began.
        FTransactionStarted = WasOpen;
        FPgTransactionOpen = WasPgOpen;
        FExportLevel = SavedLevel;
        throw;
    }
    FExportLevel = SavedLevel;
    // A commit point follows a counted row only (not the totals row).
    if (!Parent() && FCommitInterval > 0 && RowsExported() > CountBefore && RowsExported() % FCommitInterval == 0
        && DBDrvSupportsCommit(FTargetDBType)) {
        // A COPY block has to be ended before another command can follow. With an interval of 500,
        // row 500 is followed by "\." and COMMIT; WriteCommit clears both flags, so row 501 writes
        // a new BEGIN and a new COPY head.
        if (FTargetDBType == ddPGSQL && FSQLStatementType == sttCopy)
            PutText(QStringLiteral("\\.") + LT);
        WriteCommit();
    }
    if (!NoFlush)
        FlushIfNeeded(ErrorHandlingType() == ehtIgnore || ErrorHandlingType() == ehtPrompt);
}

void TKMExport2SQL::WriteCommit()
{
    PutText(QStringLiteral("COMMIT") + FSeparator + LineTerminator());
    // Clearing both flags makes WriteRowData open a new transaction at the next row.
    FTransactionStarted = false;
    FPgTransactionOpen = false;
    // With the plain ";" as separator the batch mark is written as a comment, so it has no effect
    // when the script runs.
    if (IsMSSQL() && FSeparator == u";")
        PutLine(QStringLiteral("--GO"));
}

// Returns null for an expression or an index out of range; FormatSQLValue then works from the cell
// text and the mapping's type. With a grid the column decides on the field, not the mapping's
// source name.
const TField* TKMExport2SQL::SourceField(int Column, qint32 MappingIndex) const
{
    TDataSet* DS = SrcDataset();
    if (!DS || MappingIndex < 0 || MappingIndex >= Mappings()->Count())
        return nullptr;
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (M->SrcIsExpression())
        return nullptr;
    if (DBGrid() && Column >= 0)
        return DS->FindField(DBGrid()->ColumnFieldName(Column));
    return DS->FindField(M->SrcFieldName());
}

bool TKMExport2SQL::IsKeyField(const QString& SrcName) const
{
    for (const QString& K : FKeyFields)
        if (K.compare(SrcName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList TKMExport2SQL::KeyColumns() const
{
    // The result has one entry per key field in the same order, as WriteStatement reads Keys[J]
    // next to FKeyFields[J]. A key without a mapping leaves a marker instead of being dropped,
    // which would shift the entries behind it.
    QStringList R;
    for (const QString& K : FKeyFields) {
        const qint32 I = Mappings()->IndexOfSrcName(K);
        R << (I >= 0 ? QuotedColumn(Mappings()->GetItem(I)->TrgFieldName()) : QStringLiteral("<wrong key field>"));
    }
    return R;
}

void TKMExport2SQL::WriteStatement()
{
    const QString LT = LineTerminator();
    const QString& T = FSQLTableName;
    const bool PG = FTargetDBType == ddPGSQL;
    // The head.
    switch (FSQLStatementType) {
    case sttInsert:
        // As second half of an emulated merge the INSERT is live for MySQL, where IGNORE skips a
        // row whose key exists already. For other targets without a parent it stands in a comment,
        // so table and column names are made harmless to that comment.
        PutText(QStringLiteral("INSERT ") + (FInsertOfMerge && FTargetDBType == ddMYSQL ? QStringLiteral("IGNORE ") : QString())
                + QStringLiteral("INTO ") + (FInsertOfMerge && !Parent() ? CommentSafe(T) : T) + u'('
                + (FInsertOfMerge && !Parent() ? CommentSafe(FFieldList) : FFieldList) + QStringLiteral(") VALUES ("));
        break;
    case sttMerge:
        if (PG)
            PutText(QStringLiteral("INSERT INTO ") + T + QStringLiteral(" as t (") + FFieldList + u')' + LT
                    + QStringLiteral("SELECT") + LT);
        else
            PutText(QStringLiteral("MERGE INTO ") + T + QStringLiteral(" t") + LT + QStringLiteral("USING (") + LT
                    + QStringLiteral("  SELECT") + LT);
        break;
    case sttUpdate:
        PutText(QStringLiteral("UPDATE ") + T + QStringLiteral(" t") + LT + QStringLiteral("SET") + LT);
        break;
    case sttDelete:
        PutText(QStringLiteral("DELETE FROM ") + T + QStringLiteral(" t"));
        break;
    case sttCopy:
        break;
    }
    // The cells.
    TKMExport::WriteRowData(true, -1, true);
    // The tail.
    const QStringList Keys = KeyColumns();
    QStringList Names;
    for (int I = 0; I < Mappings()->Count(); ++I)
        if (!Mappings()->GetItem(I)->TrgFieldName().isEmpty())
            Names << QuotedColumn(Mappings()->GetItem(I)->TrgFieldName());
    // Key columns are left out because they identify the row. For a column name the prefixes "t."
    // and "q." give "  t.name = q.name"; if nothing but keys is mapped the result is empty.
    auto Assignments = [&](const QString& Left, const QString& Right) {
        QStringList Lines;
        for (int I = 0; I < Mappings()->Count(); ++I) {
            const TFieldMapping* M = Mappings()->GetItem(I);
            if (M->TrgFieldName().isEmpty() || IsKeyField(M->SrcFieldName()))
                continue;
            const QString N = QuotedColumn(M->TrgFieldName());
            Lines << QStringLiteral("  ") + Left + N + QStringLiteral(" = ") + Right + N;
        }
        return Lines.isEmpty() ? QString() : Lines.join(u',' + LT) + LT;
    };
    switch (FSQLStatementType) {
    case sttInsert:
        // Inside an emulated merge the line end is left to WriteEmulatedMerge, so that the closing
        // comment mark comes directly behind the statement.
        PutText(u')' + FSeparator + (FInsertOfMerge ? QString() : LT));
        break;
    case sttUpdate:
    case sttDelete: {
        QString Cond;
        // Without key fields the condition gets a visible placeholder, so an UPDATE or DELETE
        // never comes out without a WHERE, which would hit the whole table.
        if (FKeyFields.isEmpty()) {
            Cond = QStringLiteral("t.<no key field> = ?");
        } else {
            for (int J = 0; J < FKeyFields.size(); ++J) {
                if (J > 0)
                    Cond += QStringLiteral(" AND ");
                const qint32 MI = Mappings()->IndexOfSrcName(FKeyFields[J]);
                QString Value;
                // A key field that no mapping covers is compared with a bare parameter mark.
                if (MI < 0) {
                    Value = QStringLiteral("?");
                } else if (FUseParameterizedQueries) {
                    Value = QStringLiteral("{{{") + FKeyFields[J] + QStringLiteral("}}}");
                } else {
                    const TField* F = nullptr;
                    if (TDataSet* DS = SrcDataset()) {
                        if (DBGrid()) {
                            // The key is looked up as a grid column first, and as a field of the
                            // data set if the grid doesn't show it.
                            const int C = DBGrid()->ColIndexByName(FKeyFields[J]);
                            F = C >= 0 ? DS->FindField(DBGrid()->ColumnFieldName(C)) : DS->FindField(FKeyFields[J]);
                        } else {
                            F = DS->FindField(FKeyFields[J]);
                        }
                    }
                    if (!F)
                        throw Exception(UnknownSourceFieldMessage(FKeyFields[J]));
                    // The false makes FormatSQLValue take the text from the field itself: the cell
                    // text at this point is that of the last cell written, not of the key.
                    Value = FormatSQLValue(F, MI, false);
                }
                // A comparison "= null" is true for no row, so a null key needs "is null". A text
                // key with the content null arrives in quotes as 'null' and isn't mistaken for it.
                Cond += QStringLiteral("t.") + Keys[J] + (Value == u"null" ? QStringLiteral(" is null")
                                                                         : QStringLiteral(" = ") + Value);
            }
        }
        PutText((FSQLStatementType == sttUpdate ? LT : QStringLiteral(" ")) + QStringLiteral("WHERE ") + Cond
                + FSeparator + LT);
        break;
    }
    case sttMerge:
        // PostgreSQL takes no table prefix on the left of SET, hence the empty first argument.
        // EXCLUDED is its name for the row that the INSERT proposed.
        if (PG) {
            PutText(LT + QStringLiteral("ON CONFLICT (")
                    + (Keys.isEmpty() ? QStringLiteral("<no key field>") : Keys.join(QStringLiteral(", ")))
                    + QStringLiteral(") DO") + LT + QStringLiteral("UPDATE SET") + LT
                    + Assignments(QString(), QStringLiteral("EXCLUDED.")) + FSeparator + LT);
        } else {
            QString S = LT;
            // Oracle's SELECT traditionally needs a table even for plain values, and dual is its
            // one-row table for that.
            if (FTargetDBType == ddORA)
                S += QStringLiteral("  FROM dual") + LT;
            S += QStringLiteral(") q") + LT + QStringLiteral("ON (");
            if (Keys.isEmpty()) {
                S += QStringLiteral("t.<no key field> = q.<no key field>");
            } else {
                for (int J = 0; J < Keys.size(); ++J)
                    S += (J > 0 ? QStringLiteral(" AND ") : QString()) + QStringLiteral("t.") + Keys[J]
                        + QStringLiteral(" = q.") + Keys[J];
            }
            S += u')' + LT;
            // Writes the names five to a line: seven names give a line of five and a line of two,
            // with a comma after each but the last. It runs twice, for the column list and with
            // "q." for the values, so both have the same order.
            auto NameList = [&](const QString& Prefix) {
                QString L;
                for (int I = 0; I < Names.size(); ++I) {
                    if (I % 5 == 0)
                        L += QStringLiteral("  ");
                    L += Prefix + Names[I];
                    if (I < Names.size() - 1)
                        L += QStringLiteral(", ");
                    if (I % 5 == 4 || I == Names.size() - 1)
                        L += LT;
                }
                return L;
            };
            S += QStringLiteral("WHEN NOT MATCHED THEN") + LT + QStringLiteral("INSERT (") + LT + NameList(QString())
                + u')' + LT + QStringLiteral("VALUES (") + LT + NameList(QStringLiteral("q.")) + u')' + LT
                + QStringLiteral("WHEN MATCHED THEN") + LT + QStringLiteral("UPDATE SET") + LT
                + Assignments(QStringLiteral("t."), QStringLiteral("q.")) + FSeparator + LT;
            PutText(S);
        }
        break;
    case sttCopy:
        break;
    }
}

void TKMExport2SQL::WriteEmulatedMerge()
{
    // Kept because both statements below count the record through the base class; the end of the
    // method brings the count back to one.
    const qint32 Before = RowsExported();
    try {
        // WriteStatement, WriteCell and the separators all go by FSQLStatementType, so the type is
        // changed for each half and put back to sttMerge afterwards, on an exception too.
        // Otherwise WriteRowData would write the next row as a plain INSERT or UPDATE.
        FSQLStatementType = sttUpdate;
        WriteStatement();
        if (Parent())
            PutText(RowBreak);
        // The INSERT begins a value list of its own; without this reset it would start with a
        // comma left over from the UPDATE.
        FFirstCell = true;
        FSQLStatementType = sttInsert;
        FInsertOfMerge = true;
        // MySQL's INSERT IGNORE can follow the UPDATE as a live statement, and a parent gets both
        // halves uncommented. In the remaining scripts the INSERT is written as a comment behind
        // the UPDATE.
        const bool Commented = !Parent() && FTargetDBType != ddMYSQL;
        if (Commented)
            PutText(QStringLiteral("/*"));
        WriteStatement();
        if (Commented)
            PutText(QStringLiteral("*/"));
        PutText(LineTerminator());
    } catch (...) {
        FInsertOfMerge = false;
        FSQLStatementType = sttMerge;
        throw;
    }
    FInsertOfMerge = false;
    FSQLStatementType = sttMerge;
    // The UPDATE and the INSERT of one source row count as one row.
    if (RowsExported() > Before)
        SetRowsExported(Before + 1);
}

void TKMExport2SQL::WriteCopyLine()
{
    const QString LT = LineTerminator();
    // In COPY mode FTransactionStarted means that a COPY block is open. The head is written at the
    // first row and again after a commit, then with an empty line before it; under a parent only
    // the data lines are written.
    if (!Parent() && !FTransactionStarted) {
        QStringList Names;
        for (int I = 0; I < Mappings()->Count(); ++I)
            if (!Mappings()->GetItem(I)->TrgFieldName().isEmpty())
                Names << QuotedColumn(Mappings()->GetItem(I)->TrgFieldName());
        PutText((RowsExported() > 0 ? LT : QString()) + QStringLiteral("COPY ") + FSQLTableName + u'(' + LT
                + Names.join(QStringLiteral(", ")) + LT + QStringLiteral(") FROM STDIN") + FSeparator + LT);
        FTransactionStarted = true;
    }
    TKMExport::WriteRowData(true, -1, true);
    // Ends the data line, as a COPY block holds one row per line.
    PutLine(QString());
}

void TKMExport2SQL::WriteCellSeparator()
{
    // Separators are written before a cell, not after it, because mappings that write nothing are
    // skipped and the last one that does write isn't known in advance.
    if (FFirstCell) {
        FFirstCell = false;
        return;
    }
    switch (FSQLStatementType) {
    case sttMerge:
    case sttUpdate: PutText(u',' + LineTerminator()); break;
    case sttDelete: break;
    case sttCopy: PutText(QStringLiteral("\t")); break;
    case sttInsert: PutText(QStringLiteral(", ")); break;
    }
}

void TKMExport2SQL::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    Q_UNUSED(IsTotals);
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    // Key columns are left out of SET; they stand in the WHERE that WriteStatement adds.
    if (FSQLStatementType == sttUpdate && IsKeyField(M->SrcFieldName()))
        return;
    if (!M->TrgFieldName().isEmpty() && FSQLStatementType != sttDelete) {
        WriteCellSeparator();
        const QString Value = FormatSQLValue(SourceField(Column, MappingIndex), MappingIndex, true);
        QString Text;
        switch (FSQLStatementType) {
        case sttMerge: {
            // The alias is put in double quotes unless the name has them already, with inner
            // quotes doubled: a"b becomes "a""b".
            QString N = M->TrgFieldName();
            if (!IsQuotedWith(N, u'"'))
                N = u'"' + N.replace(u'"', QStringLiteral("\"\"")) + u'"';
            Text = QStringLiteral("  ") + Value + QStringLiteral(" as ") + N;
            break;
        }
        case sttUpdate:
            Text = QStringLiteral("  ") + QuotedColumn(M->TrgFieldName()) + QStringLiteral(" = ") + Value;
            break;
        default:
            Text = Value;
            break;
        }
        PutText(FInsertOfMerge && !Parent() && FTargetDBType != ddMYSQL ? CommentSafe(Text) : Text);
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

QString TKMExport2SQL::FormatSQLValue(const TField* Field, qint32 MappingIndex, bool FromCellText)
{
    // This comes before the null test, so a null value gives a placeholder as well. The name is
    // that of the field, or for an expression one built from the mapping index, such as
    // {{{kst_expr3}}}.
    if (FUseParameterizedQueries)
        return QStringLiteral("{{{") + (Field ? Field->FieldName() : QStringLiteral("kst_expr") + QString::number(MappingIndex))
            + QStringLiteral("}}}");
    const bool Copy = FSQLStatementType == sttCopy;
    TFieldType Type = ftUnknown;
    // An expression has no field, so its mapping's source type decides how the text is treated.
    if (Field)
        Type = Field->DataType();
    else if (MappingIndex >= 0 && MappingIndex < Mappings()->Count())
        Type = Mappings()->GetItem(MappingIndex)->SrcFieldType();
    // COPY data has its own mark for null; the word null would be read there as a text of four
    // letters.
    const QString Null = Copy ? QStringLiteral("\\N") : QStringLiteral("null");
    if ((Field && Field->IsNull()) || (IsMemoLike(Type) && !IncludeMemo()) || IsAlwaysNullType(Type))
        return Null;
    // Cells use the text the base class prepared, keys the field's own text. Without a field and
    // without cell text the value is empty.
    QString Text = FromCellText ? CellParams().Text : (Field ? GetFieldText(*Field) : QString());
    const TDBDrv Drv = FTargetDBType;

    if (Type == ftBoolean && !Text.isEmpty() && Drv != ddDBASE) {
        // A text that starts with t or T is true, anything else false. Targets not named below
        // keep just the first letter and get it quoted further down.
        const bool True = Text.left(1).toLower() == u"t";
        Text = Text.left(1);
        switch (Drv) {
        case ddPGSQL:
            return True ? QStringLiteral("true") : QStringLiteral("false");
        case ddMSSQL: case ddMSSQLCE: case ddMYSQL: case ddSYBASE: case ddINFORMIX: case ddDB2:
        // SQLite keeps booleans as 1 and 0; a quoted letter would stay a text.
        case ddSQLite:
            return True ? QStringLiteral("1") : QStringLiteral("0");
        default:
            break;
        }
    }
    if (IsDateType(Type)) {
        TDateTime Value = 0;
        // A field gives its value directly; the text of an expression has to be parsed.
        if (Field)
            Value = Field->AsDateTime();
        else
            Value = StrToDateTime(Text);
        int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
        DecodeDateTime(Value, Y, Mo, D, H, Mi, S, Ms);
        // A date-time read from a database keeps its microseconds beyond the millisecond: the
        // targets written here hold them, so the fraction gets six digits then.
        const kmdb::TCell FieldCell = Field ? Field->Cell() : kmdb::TCell();
        const int Us = FieldCell.Kind == kmdb::TStoreKind::DateTime ? FieldCell.Us : 0;
        // Milliseconds and microseconds are padded separately: 7 ms and 45 us give "007045", and 7
        // ms alone gives "007".
        const QString MsDigits = QString::number(Ms).rightJustified(3, u'0')
            + (Us != 0 ? QString::number(Us).rightJustified(3, u'0') : QString());
        const bool Fraction = Ms != 0 || Us != 0;
        if (Copy) {
            // Day before month, as announced by the SET datestyle line that WriteHeader puts in
            // front of the COPY block.
            const QString Date = Two(D) + u'/' + Two(Mo) + u'/' + QString::number(Y).rightJustified(4, u'0');
            // Milliseconds are kept, of times too.
            const QString Millis = u'.' + MsDigits;
            const QString Time = Two(H) + u':' + Two(Mi) + u':' + Two(S);
            switch (Type) {
            case ftDate: return Date;
            case ftTime: return Fraction ? Time + Millis : Time;
            case ftDateTime: return Date + u' ' + (Fraction ? Time + Millis : Time);
            // The timestamp types get their fraction even when it is zero, as in 05/03/2024
            // 10:00:00.000; plain times and date-times leave a zero fraction out.
            default: return Date + u' ' + Time + Millis;
            }
        }
        if (Drv == ddPGSQL) {
            // Typed literals: to_timestamp() gives a timestamp with time zone, which moves a
            // time in a daylight-saving gap of the session's zone by an hour on its way into a
            // TIMESTAMP column.
            const QString Date = QString::number(Y).rightJustified(4, u'0') + u'-' + Two(Mo) + u'-' + Two(D);
            const QString Time = Two(H) + u':' + Two(Mi) + u':' + Two(S) + (Fraction ? u'.' + MsDigits : QString());
            switch (Type) {
            case ftDate: return QStringLiteral("DATE '") + Date + u'\'';
            case ftTime: return QStringLiteral("TIME '") + Time + u'\'';
            default: return QStringLiteral("TIMESTAMP '") + Date + u' ' + Time + u'\'';
            }
        }
        if (HasIsoDateLiterals(Drv)) {
            // Times stand alone, and milliseconds are kept.
            const QString Millis = Fraction ? u'.' + MsDigits : QString();
            const QString Time = Two(H) + u':' + Two(Mi) + u':' + Two(S) + Millis;
            if (Type == ftTime)
                return u'\'' + Time + u'\'';
            const QString Date = QString::number(Y).rightJustified(4, u'0') + u'-' + Two(Mo) + u'-' + Two(D);
            // A date-time at exactly midnight is written as a date alone: 2024-03-05 00:00:00
            // gives '2024-03-05'.
            if (Type == ftDate || (H == 0 && Mi == 0 && S == 0 && !Fraction))
                return u'\'' + Date + u'\'';
            return u'\'' + Date + u' ' + Time + u'\'';
        }
        return DateTimeToSQLLiteral(Type, Value, Drv);
    }
    if (IsTextType(Type)) {
        Text.remove(QChar(0));
        // A raw tab would start the next column of a COPY line and a raw line break would end the
        // row. Doubling the backslash also keeps a text \N a text, as it arrives as \\N and not as
        // the null mark.
        if (Copy) {
            QString R;
            R.reserve(Text.size() + 8);
            for (const QChar C : Text) {
                switch (C.unicode()) {
                case u'\\': R += QLatin1String("\\\\"); break;
                case u'\r': R += QLatin1String("\\r"); break;
                case u'\n': R += QLatin1String("\\n"); break;
                case u'\t': R += QLatin1String("\\t"); break;
                case u'\b': R += QLatin1String("\\b"); break;
                case u'\f': R += QLatin1String("\\f"); break;
                case u'\v': R += QLatin1String("\\v"); break;
                default: R += C;
                }
            }
            return R;
        }
        // For this kind a boolean goes out unquoted and with its full cell text.
        if (Type == ftBoolean && Drv == ddDBASE)
            return Text;
        return TextLiteral(Text);
    }
    // Numbers as they are ("." is the decimal separator of the cell texts); anything else that
    // reaches here is written as a text literal, so that no value can become SQL.
    if (Text.isEmpty())
        return Null;
    if (IsPlainNumber(Text)) {
        // SQLite stores a number with a decimal point as a double, which keeps 15 digits: a
        // whole value of a decimal column goes without its zero decimals and stays an exact
        // integer.
        if (Drv == ddSQLite && (Type == ftBCD || Type == ftFMTBcd) && !Text.contains(u'e', Qt::CaseInsensitive)) {
            // "120.00" becomes "120" while "1.50" stays. If nothing but a sign or nothing at all
            // is left, a zero is added: ".00" gives "0" and "-.0" gives "-0".
            const qsizetype Point = Text.indexOf(u'.');
            if (Point >= 0) {
                bool Zeros = true;
                for (qsizetype I = Point + 1; I < Text.size() && Zeros; ++I)
                    Zeros = Text.at(I) == u'0';
                if (Zeros)
                    Text.truncate(Point);
                if (Text.isEmpty() || Text == u"-")
                    Text += u'0';
            }
        }
        return Text;
    }
    // The backslash has to be replaced first; afterwards it would double the ones that the other
    // replacements put in, and a tab would arrive as a backslash and a t.
    if (Copy)
        return Text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    Text.remove(QChar(0));
    return TextLiteral(Text);
}

QString TKMExport2SQL::TextLiteral(QString Text) const
{
    // Quotes are doubled before a carriage return is replaced, because the replacement brings in
    // quotes that have to stay single: for SQLite, a and b around a carriage return give 'a' ||
    // char(13) || 'b'.
    Text.replace(u'\'', QStringLiteral("''"));
    // The same order matters here: backslashes are doubled before "\r" is put in, whose own
    // backslash must stay single.
    if (FTargetDBType == ddMYSQL) {
        // MySQL reads backslash escapes in its literals; its client drops carriage returns.
        Text.replace(u'\\', QStringLiteral("\\\\"));
        Text.replace(u'\r', QStringLiteral("\\r"));
    } else if (Text.contains(u'\r') && (FTargetDBType == ddSQLite || FTargetDBType == ddFB)) {
        // The sqlite3 shell and isql drop a carriage return at the end of a script line, so it
        // is written as a character of its own.
        Text.replace(u'\r', FTargetDBType == ddFB ? QStringLiteral("' || ascii_char(13) || '")
                                                  : QStringLiteral("' || char(13) || '"));
    }
    return u'\'' + Text + u'\'';
}

void TKMExport2SQL::WriteFooter()
{
    const QString LT = LineTerminator();
    // Ends a COPY block that is still open. After a commit on the last row the flag is already
    // down and the block has been ended there.
    if (FTargetDBType == ddPGSQL && FSQLStatementType == sttCopy && FTransactionStarted && RowsExported() > 0)
        PutText(QStringLiteral("\\.") + LT);
    if (!Parent() && RowsExported() > 0 && DBDrvSupportsCommit(FTargetDBType)) {
        // Rows after the last commit point still need a COMMIT: with an interval of 100, 250 rows
        // leave 50 open, while 200 rows leave none unless a transaction is marked as started.
        // Without an interval the whole script gets this one COMMIT.
        const bool Pending = FCommitInterval <= 0 || RowsExported() % FCommitInterval != 0 || FTransactionStarted;
        // SQLite and PostgreSQL commit only the transaction they began.
        if (FTargetDBType == ddSQLite ? FTransactionStarted : FTargetDBType == ddPGSQL ? FPgTransactionOpen : Pending)
            WriteCommit();
    }
    FTransactionStarted = false;
    FPgTransactionOpen = false;
    // A SQL Server session can have IDENTITY_INSERT on for one table at a time, so it is turned
    // off before another table follows. Clearing the flag lets the next header decide afresh.
    if (FIdentityInsert) {
        PutLine(QStringLiteral("SET IDENTITY_INSERT ") + FSQLTableName + QStringLiteral(" OFF") + FSeparator);
        FIdentityInsert = false;
    }
    // If more tables follow in the same file, the position reached is recorded; after the last
    // table it isn't.
    if (MultipleToOneFile() && TableMappings() && MultiExportItemIndex() < TableMappings()->Count() - 1)
        SetCurrentStreamPos(GetStreamPosition());
}

void TKMExport2SQL::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
    // A script can carry a watermark only as a comment, so type and colour are ignored and comment
    // marks within the text are broken up.
    if (!AText.isEmpty())
        PutLine(QStringLiteral("/*** ") + CommentSafe(AText) + QStringLiteral(" ***/"));
}
