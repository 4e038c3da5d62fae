/*
 * Builds scripts for MySQL objects mainly from the server's own SHOW CREATE output, and reads
 * column definitions from information_schema. MySQLGetObjectDDL is the main path: it checks
 * whether a table is a view, fetches the CREATE statement, puts in a new table name and, on
 * request, adds an INSERT that copies the rows, using MySQLGetFieldDefs to find the columns that
 * can be written. All functions work on the caller's single query, and a guard object closes it on
 * leaving each of them, so the calls can follow one another.
 */
#include "kmUtils_MySQL.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmUtils_DDL.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Cuts spaces and all control characters up to code 32 from the end, so "shop \r\n" becomes
// "shop"; leading ones stay.
QString TrimRight(const QString& S)
{
    qsizetype E = S.size();
    while (E > 0 && S[E - 1].unicode() <= 32)
        --E;
    return S.left(E);
}

// A field that is missing from the result and one that is null both give empty text, so callers
// need no test of their own.
QString Str(TKMQuery* Q, const QString& Field)
{
    const TField* F = Q->FindField(Field);
    return !F || F->IsNull() ? QString() : F->AsString();
}

// Closes the query on every way out of a scope, early returns and exceptions included. The
// destructor swallows errors because an exception leaving a destructor would end the program. It
// does not own the query, which has to outlive it.
struct TCloseGuard {
    TKMQuery* Q;
    ~TCloseGuard()
    {
        try {
            Q->Close();
        } catch (...) {
        }
    }
};

// The server's own CREATE statement of an object: SHOW CREATE takes no parameters, so the
// name goes in as one quoted identifier.
QString ShowCreate(TKMQuery* Q, const QString& Kind, const QString& Database, const QString& Name, const char* Field)
{
    // The text is read into the return value before the guard closes the query. Errors are not
    // caught here and reach the caller of MySQLGetObjectDDL.
    TCloseGuard G{Q};
    SetQuerySQL(QStringLiteral("SHOW CREATE ") + Kind + u' ' +
                    (Database.isEmpty() ? QString() : MySQLQuoteIdentifier(Database) + u'.') + MySQLQuoteIdentifier(Name),
                Q);
    Q->Open();
    if (Q->Eof())
        return {};
    return Str(Q, QString::fromLatin1(Field));
}

// Whether a table of Database is a view.
bool IsView(TKMQuery* Q, const QString& Database, const QString& Name)
{
    TCloseGuard G{Q};
    SetQuerySQL(QStringLiteral("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = :Db AND "
                               "TABLE_NAME = :Name"),
                Q);
    SetQueryParamValue(Q, QStringLiteral("Db"), Database, ftUnknown);
    SetQueryParamValue(Q, QStringLiteral("Name"), Name, ftUnknown);
    Q->Open();
    // The test looks for the word anywhere in the value, since the server reports both VIEW and
    // SYSTEM VIEW.
    return !Q->Eof() && Str(Q, QStringLiteral("TABLE_TYPE")).toUpper().contains(QLatin1String("VIEW"));
}

} // namespace

QString MySQLQuoteIdentifier(const QString& Name)
{
    // The name a`b becomes `a``b`. It is wrapped without a check, so it has to come without
    // backticks around it.
    return u'`' + QString(Name).replace(u'`', QLatin1String("``")) + u'`';
}

void MySQLSplitObjectName(const QString& Name, TKMQuery* Query, QString& Table, QString& Database)
{
    const qsizetype Dot = Name.indexOf(u'.');
    // Covers a name without a dot and one that begins with a dot; both are taken whole as the
    // table. Database is not cleared here: without a query, or after a failed lookup, it keeps the
    // value the caller passed in.
    if (Dot <= 0) {
        Table = Name;
        if (Query) {
            try {
                Database = MySQLGetCurrentDatabase(Query);
            } catch (const std::exception&) {
            }
        }
        return;
    }
    Database = Name.left(Dot);
    Table = Name.mid(Dot + 1);
    // A database in backticks keeps its case and a plain one is lower-cased: `Shop`.orders gives
    // Shop, Shop.orders gives shop.
    if (Database.startsWith(u'`')) {
        const qsizetype Close = Database.indexOf(u'`', 1);
        Database = Close > 0 ? Database.mid(1, Close - 1) : Database.mid(1);
    } else {
        Database = Database.toLower();
    }
}

bool MySQLHasInformationSchema(TKMQuery* Query)
{
    try {
        TCloseGuard G{Query};
        SetQuerySQL(QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.TABLES"), Query);
        Query->Open();
        return !Query->Eof();
    } catch (const std::exception&) {
        return false;
    }
}

QString MySQLGetCurrentDatabase(TKMQuery* Query)
{
    TCloseGuard G{Query};
    SetQuerySQL(QStringLiteral("select database()"), Query);
    Query->Open();
    // database() is null while the session has no database selected, which comes back as empty
    // text.
    if (Query->Eof() || Query->FieldCount() < 1 || Query->Fields()[0].IsNull())
        return {};
    return TrimRight(Query->Fields()[0].AsString());
}

// Returns one line per column, in table order, and empty text on failure. Items already appended
// to ColDefs before a failure stay there, as only the text is cleared.
QString MySQLGetFieldDefs(TKMQuery* Query, const QString& Database, const QString& Table, TkmColDefs* ColDefs)
{
    QString Text;
    TCloseGuard G{Query};
    try {
        SetQuerySQL(QStringLiteral(
                        "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
                        "NUMERIC_SCALE, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_KEY, EXTRA, COLUMN_COMMENT, "
                        "GENERATION_EXPRESSION FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :Db AND "
                        "TABLE_NAME = :Name ORDER BY ORDINAL_POSITION"),
                    Query);
        SetQueryParamValue(Query, QStringLiteral("Db"), Database, ftUnknown);
        SetQueryParamValue(Query, QStringLiteral("Name"), Table, ftUnknown);
        Query->Open();
        while (!Query->Eof()) {
            const QString Name = Str(Query, QStringLiteral("COLUMN_NAME"));
            // COLUMN_TYPE is the full form with its arguments, such as varchar(50), and goes into
            // the script; DATA_TYPE is the bare varchar and is used to find the field type.
            const QString FullType = Str(Query, QStringLiteral("COLUMN_TYPE")).trimmed();
            const QString Type = Str(Query, QStringLiteral("DATA_TYPE")).trimmed().toLower();
            const bool NotNull = Str(Query, QStringLiteral("IS_NULLABLE")).trimmed().toUpper() != u"YES";
            const TField& Default = Query->FieldByName(QStringLiteral("COLUMN_DEFAULT"));
            // MariaDB keeps the default as an expression ('abc' quoted, NULL as the word).
            const QString DefaultText = Default.IsNull() ? QString() : Default.AsString();
            const QString Extra = Str(Query, QStringLiteral("EXTRA")).trimmed();
            const QString Generated = Str(Query, QStringLiteral("GENERATION_EXPRESSION")).trimmed();
            QString Line = QStringLiteral("  ") + MySQLQuoteIdentifier(Name) + u' ' + FullType;
            if (!Generated.isEmpty())
                Line += QStringLiteral(" AS (") + Generated + u')';
            if (NotNull)
                Line += QStringLiteral(" NOT NULL");
            // A default that is the word NULL adds nothing to a column, and a generated column
            // cannot have one, so neither gets the clause.
            if (!DefaultText.isEmpty() && DefaultText != u"NULL" && Generated.isEmpty())
                Line += QStringLiteral(" DEFAULT ") + DefaultText;
            // EXTRA can hold several words, so the text is searched and not compared as a whole.
            if (Extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
                Line += QStringLiteral(" AUTO_INCREMENT");
            if (ColDefs) {
                bool Ok = false;
                qint32 Size = -1, Scale = -1;
                // Size stays -1 when the length is null, as for numbers, or too large for 32 bits,
                // as the 4294967295 of a longtext; varchar(50) gives 50.
                const qint32 Len = Str(Query, QStringLiteral("CHARACTER_MAXIMUM_LENGTH")).toInt(&Ok);
                if (Ok)
                    Size = Len;
                // These types have no character length, so size and scale come from the numeric
                // columns: decimal(10,2) gives 10 and 2.
                if (Type == u"decimal" || Type == u"numeric") {
                    Size = Str(Query, QStringLiteral("NUMERIC_PRECISION")).toInt();
                    Scale = Str(Query, QStringLiteral("NUMERIC_SCALE")).toInt();
                }
                TkmColDef* D = ColDefs->AddItem(Name, Type, DefaultText == u"NULL" ? QString() : DefaultText,
                                                Generated, StrToFieldType(Type), Size, Scale, NotNull,
                                                Str(Query, QStringLiteral("COLUMN_KEY")).trimmed() == u"PRI", FullType,
                                                Str(Query, QStringLiteral("COLUMN_COMMENT")));
                Q_UNUSED(D);
            }
            // The row has been read completely by now. Moving on first shows whether a comma is
            // needed, so the last line has none.
            Query->Next();
            Text += Line + (Query->Eof() ? QString() : QStringLiteral(",")) + CRLF;
        }
    } catch (const std::exception&) {
        Text.clear();
    }
    return Text;
}

QString MySQLGetObjectDDL(const QString& ObjectType, const QString& Database, const QString& ObjectName,
                          const QString& NewName, const QString& Delimiter, TKMQuery* Query,
                          const TDDLOptions* Options, QStringList* Attributes)
{
    QString Type = ObjectType.toUpper();
    // Each statement ends with its own semicolon, and a different delimiter is added after it:
    // "$$" gives ";$$", while ";" gives a single semicolon.
    const QString Delim = Delimiter == u";" ? QString() : Delimiter;
    const QString End = QStringLiteral(";") + Delim + CRLF;
    if (Type == u"TABLE" && IsView(Query, Database, ObjectName) && !(Options && Options->ViewsAsTables))
        Type = QStringLiteral("VIEW");
    QString Script;
    if (Type == u"TABLE") {
        // Without Options the CREATE statement is written and no rows are copied.
        const bool Create = !Options || Options->CreateTable;
        if (Create) {
            QString SQL = ShowCreate(Query, QStringLiteral("TABLE"), Database, ObjectName, "Create Table");
            if (SQL.isEmpty())
                return {};
            // The statement names the table right after CREATE TABLE; a new name replaces it.
            const QString Head = QStringLiteral("CREATE TABLE ") + MySQLQuoteIdentifier(ObjectName);
            // Only the beginning of the statement is replaced, so further mentions of the old name
            // stay. A statement that begins differently is left unchanged.
            if (NewName != ObjectName && SQL.startsWith(Head))
                SQL.replace(0, Head.size(), QStringLiteral("CREATE TABLE ") + MySQLQuoteIdentifier(NewName));
            Script += SQL + End;
        }
        // Independent of the CREATE part: with CreateTable off, the script holds the INSERT alone.
        if (Options && Options->CopyData && NewName != ObjectName) {
            // Generated columns take no values: only the stored columns are copied.
            TkmColDefs Cols;
            MySQLGetFieldDefs(Query, Database, ObjectName, &Cols);
            QStringList Names;
            for (int I = 0; I < Cols.Count(); ++I)
                if (Cols.Items(I)->Computed().isEmpty())
                    Names << MySQLQuoteIdentifier(Cols.Items(I)->Name());
            if (!Names.isEmpty()) {
                const QString List = Names.join(QStringLiteral(", "));
                // The source is qualified with its database but the target is not, so the script
                // has to run with the target's database selected.
                Script += QStringLiteral("INSERT INTO ") + MySQLQuoteIdentifier(NewName) + QStringLiteral(" (") + List +
                          QStringLiteral(") SELECT ") + List + QStringLiteral(" FROM ") +
                          (Database.isEmpty() ? QString() : MySQLQuoteIdentifier(Database) + u'.') +
                          MySQLQuoteIdentifier(ObjectName) + End;
            }
        }
    } else if (Type == u"VIEW") {
        // From here on the server's text is used as it is; NewName takes effect only for tables.
        Script = ShowCreate(Query, Type, Database, ObjectName, "Create View") + End;
    } else if (Type == u"PROCEDURE" || Type == u"FUNCTION") {
        Script = ShowCreate(Query, Type, Database, ObjectName, Type == u"PROCEDURE" ? "Create Procedure" : "Create Function") + End;
    } else if (Type == u"TRIGGER") {
        Script = ShowCreate(Query, Type, Database, ObjectName, "SQL Original Statement") + End;
    } else {
        return {};
    }
    // Appended to whatever the list already holds, so a caller that reuses the list has to clear
    // it.
    if (Attributes && !Database.isEmpty())
        *Attributes << QStringLiteral("DATABASE=") + Database;
    return Script;
}
