// Delimited and fixed-width text over SQLite and PostgreSQL tables, read back by Python's csv
// module; the schema files byte for byte; the option rules; the settings stream; reading the
// source forward only (text and XLSX).
#include "kmExport_Text.h"

#include "../documents/XlsxTestSupport.h"
#include "kmExport_Xlsx.h"

#include "kmDBUniDirectional.h"
#include "kmExportFormatsFixture.h"

#include <QBuffer>
#include <QDir>
#include <array>
#include <functional>

using kmexporttest::ExportFormats;
using kmexporttest::PythonJson;
using kmexporttest::ReadAll;

namespace {
// The script takes the file path and the delimiter as arguments and prints the records as a JSON
// array of string arrays. With newline='' the csv module sees line breaks untouched, so a CR LF
// inside a quoted field comes back as CR LF.
const QString CsvReader = QStringLiteral(
    "import csv, json, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n");

// Turns the reader's JSON, an array of records that are arrays of fields, into string lists that
// compare directly with the fixture's Rows. QJsonValue::toString gives an empty string for a value
// that is not a string; csv.reader yields strings here, so no field is lost that way.
QList<QStringList> ToLists(const QJsonArray& A)
{
    QList<QStringList> R;
    for (const QJsonValue& Row : A) {
        QStringList L;
        for (const QJsonValue& V : Row.toArray())
            L << V.toString();
        R << L;
    }
    return R;
}

// Runs an export into memory and decodes the bytes as UTF-8. The source, the options and the
// mappings have to be set beforehand. It does not suit a run whose encoding is UTF-16;
// PlainAndWatched therefore hands back raw bytes.
QString ExportToText(TKMExport2Text& E)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.ExportToStream(&B);
    return QString::fromUtf8(B.data());
}
// The text export of two opened copies of one source, set up by Setup: the first on the export's
// plain path, the second with a row handler watching, which writes cell by cell. Each must give
// Rows rows.
std::array<QByteArray, 2> PlainAndWatched(std::unique_ptr<TKMQuery> Plain, std::unique_ptr<TKMQuery> Watched,
                                          const std::function<void(TKMExport2Text&)>& Setup, int Rows)
{
    std::array<QByteArray, 2> Out;
    // Borrowed pointers, which let one loop serve both runs. The two parameters keep ownership, so
    // the data sets outlive the exporters made inside the loop.
    TKMQuery* const Sources[2] = {Plain.get(), Watched.get()};
    for (int I = 0; I < 2; ++I) {
        TKMExport2Text T;
        T.SetSrcDataset(Sources[I]);
        // The options go in before CheckMappings, so that the mappings are made with the
        // separator, quote character and formats of the case already in force.
        Setup(T);
        T.CheckMappings();
        // The handler has an empty body; its mere presence sends the second run along the cell
        // path. Setting it in the first run too would make the later comparison compare one path
        // with itself.
        if (I == 1)
            T.OnAfterWriteRow = [](TKMExport*) {};
        QBuffer B;
        B.open(QIODevice::ReadWrite);
        T.ExportToStream(&B);
        // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value
        // and do not compile in a function that returns an array. The count also catches two runs
        // that stop early at the same row and so give equal bytes.
        EXPECT_EQ(T.RowsExported(), Rows);
        Out[size_t(I)] = B.data();
    }
    return Out;
}

} // namespace

TEST_F(ExportFormats, DelimitedTextReadsBackThroughPythonCsv)
{
    auto Q = Open(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
    // The expected rows are read before the first export. The same data set then serves three
    // exports in turn, so each of them has to start again at the first row.
    const QList<QStringList> Expected = Rows(*Q);
    QStringList Names;
    for (int I = 0; I < Q->FieldCount(); ++I)
        Names << Q->Fields()[I].FieldName();
    for (const QString& Sep : {QStringLiteral(","), QStringLiteral("\t"), QStringLiteral(";")}) {
        SCOPED_TRACE(Sep.toStdString());
        TKMExport2Text E;
        E.SetSrcDataset(Q.get());
        E.SetSeparator(Sep);
        E.CheckMappings();
        // The separator's character code goes into the file name, because a tab or a semicolon
        // itself would be awkward there: the three files are all44.csv, all9.csv and all59.csv.
        const QString Out = Path(QStringLiteral("all%1.csv").arg(int(Sep[0].unicode())));
        E.ExportToFile(Out);
        EXPECT_FALSE(E.ExportResult().Fail);
        const QList<QStringList> Read = ToLists(PythonJson(CsvReader, {Out, Sep}));
        // One record more than the rows, for the title line. It has to be an ASSERT, since the
        // loop below indexes Read[R + 1] and would run past the end of a short list.
        ASSERT_EQ(Read.size(), Expected.size() + 1);
        EXPECT_EQ(Read[0], Names);
        for (int R = 0; R < Expected.size(); ++R)
            EXPECT_EQ(Read[R + 1], Expected[R]) << "row " << R;
        // CR LF between lines, and after the last one.
        const QByteArray Bytes = ReadAll(Out);
        EXPECT_TRUE(Bytes.endsWith("\r\n"));
        EXPECT_FALSE(Bytes.endsWith("\r\n\r\n"));
    }
}

// A DECIMAL column and a column without declared type holding the integer 0 first and reals
// after it: the exported text has the values the sqlite3 tool reads, fractions kept.
TEST_F(ExportFormats, DelimitedTextOfIntegerAndRealRowsKeepsTheFractions)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    // SQLite keeps a storage class per value: 0 and 12 are stored as integers and 4.9 as a real,
    // even within one column. An export that settled the type from the first row would cut 4.9 to
    // 4. The DELETE lets the inserts succeed on a table that already exists.
    FTarget->exec(QStringList{QStringLiteral("CREATE TABLE IF NOT EXISTS MIXED (ID INTEGER PRIMARY KEY, D DECIMAL(10,2), X)"),
                              QStringLiteral("DELETE FROM MIXED"),
                              QStringLiteral("INSERT INTO MIXED VALUES (1, 0, 0), (2, 4.9, 4.9), (3, 19.9, 0.25), "
                                             "(4, 12, 12)")});
    // D + 0 is an expression, for which SQLite reports no declared type, so the three columns
    // cover a declared type, a column without one and a computed value.
    const QString SQL = QStringLiteral("SELECT D AS FREIGHT, X, D + 0 AS EXPR FROM MIXED ORDER BY ID");
    auto Q = Open(SQL);
    TKMExport2Text E;
    E.SetSrcDataset(Q.get());
    E.SetSeparator(QStringLiteral(";"));
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("mixed.csv"));
    E.ExportToFile(Out);
    EXPECT_FALSE(E.ExportResult().Fail);
    const QList<QStringList> Read = ToLists(PythonJson(CsvReader, {Out, QStringLiteral(";")}));
    // The sqlite3 tool's default list mode prints one row per line with a vertical bar between the
    // columns and no header. That is why the export has one record more and row R is compared with
    // Read[R + 1].
    const QStringList Want = kmtest::SqliteCli(FTarget->sqliteFile(), SQL).split(u'\n');
    ASSERT_EQ(Read.size(), Want.size() + 1);
    for (int R = 0; R < Want.size(); ++R) {
        const QStringList W = Want[R].split(u'|');
        ASSERT_EQ(Read[R + 1].size(), W.size());
        // Compared as numbers and not as text, so that 12 and 12.0 count as equal while 4 in place
        // of 4.9 still fails.
        for (int C = 0; C < W.size(); ++C)
            EXPECT_EQ(Read[R + 1][C].toDouble(), W[C].toDouble()) << "row " << R + 1 << " column " << C;
    }
}

TEST_F(ExportFormats, ForwardOnlySourceGivesTheSameText)
{
    // One row per fetch: every row but the current one is let go of while exporting.
    auto Kept = Open(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
    auto Forward = std::make_unique<TKMQuery>();
    Forward->SetConnection(FConnection.get());
    Forward->SetSQL(Kept->SQL());
    // Set before Open, so that the data set is forward-only from its first fetch on. The rowset
    // size of 1 below makes the very next fetch replace the current row.
    SetUniDirectional(*Forward, true);
    Forward->SetRowsetSize(1);
    Forward->Open();
    QString Texts[2];
    for (int I = 0; I < 2; ++I) {
        TKMExport2Text E;
        E.SetSrcDataset(I == 0 ? Kept.get() : Forward.get());
        E.SetSeparator(QStringLiteral(";"));
        E.CheckMappings();
        Texts[I] = ExportToText(E);
        EXPECT_EQ(E.RowsExported(), 4);
    }
    EXPECT_EQ(Texts[1], Texts[0]);
    // The two texts could agree and both be wrong, so one known date-time value is looked for as
    // well, with its blank between date and time and its seconds.
    EXPECT_TRUE(Texts[0].contains(QStringLiteral("2024-02-29 13:45:10"))) << Texts[0].toStdString();
    // A second run needs the first row again, which is gone.
    TKMExport2Text Again;
    // The data set is deliberately not reopened: it stands behind its last row after the run
    // above. The refusal may come as an exception or as a failed export result, and both are
    // accepted.
    Again.SetSrcDataset(Forward.get());
    Again.CheckMappings();
    bool Raised = false;
    try {
        ExportToText(Again);
    } catch (const std::exception&) {
        Raised = true;
    }
    EXPECT_TRUE(Raised || Again.ExportResult().Fail) << "refused, not an empty file";
}

TEST_F(ExportFormats, OnePassRunReadsItsSourceForwardOnlyUnlessSomethingNeedsItsRows)
{
    // One row per fetch, so that a forward-only run lets go of every row it has passed; such a
    // run opens the data set again afterwards (its rows not all fetched, the first one readable),
    // while a run that keeps the rows leaves them all fetched.
    struct TCase {
        const char* Name;
        bool Listened;      // a control shows the data set
        bool Expression;    // a mapping computes its value
        bool ForwardOnly;
    };
    const TCase Cases[] = {
        {"plain run", false, false, true},
        {"shown by a control", true, false, false},
        {"computed column", false, true, false},
    };
    QString Buffered;
    {
        auto Q = Open(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
        TKMExport2Text E;
        E.SetSrcDataset(Q.get());
        E.CheckMappings();
        Buffered = ExportToText(E);
    }
    // Two formats times three cases give six runs. Each opens its own query, because a run may
    // reopen its data set or leave it fully fetched, which would disturb the next one.
    for (const bool Xlsx : {false, true})
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        SCOPED_TRACE(Xlsx ? "XLSX" : "text");
        TKMQuery Q;
        Q.SetConnection(FConnection.get());
        Q.SetSQL(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
        Q.SetRowsetSize(1);
        Q.Open();
        // Stands in for a visual control: it is the context object of a connection to
        // DataSetChanged, and the slot itself does nothing. Declared after Q, it is destroyed
        // first, which removes the connection before the query goes.
        QObject Control;
        if (C.Listened)
            QObject::connect(&Q, &TDataSet::DataSetChanged, &Control, [] {});
        TKMExport2Text T;
        TKMExport2Xlsx X;
        // Both exporters are constructed but just one gets the source. The cast gives the two
        // branches a common base type, so that the conditional yields a reference to the real
        // object and not a copy.
        TKMExport& E = Xlsx ? static_cast<TKMExport&>(X) : T;
        E.SetSrcDataset(&Q);
        E.CheckMappings();
        // Added after CheckMappings, so that the computed column comes on top of the mappings
        // already made. It needs the data set's rows kept, which is why this case expects no
        // forward-only run.
        if (C.Expression) {
            TFieldMapping* M = E.Mappings()->Add();
            M->SetSrcFieldName(QStringLiteral("KST_EXPR(1+1)"));
            M->SetTrgFieldName(QStringLiteral("TWO"));
        }
        if (Xlsx) {
            const QString File = Path(QStringLiteral("forward.xlsx"));
            // The three XLSX cases share one path. Without the removal, a file left by the case
            // before could satisfy the checks although the current export wrote nothing.
            QFile::remove(File);
            X.ExportToFile(File);
            EXPECT_FALSE(X.ExportResult().Fail) << X.ExportResult().ErrorMessage.toStdString();
            // The header row and the four rows, each with the last row's id in column A.
            const QByteArray Sheet = xlsxtest::Member(File, QStringLiteral("xl/worksheets/sheet1.xml"));
            EXPECT_EQ(Sheet.count("<row "), 5) << Sheet.left(2000).toStdString();
        } else {
            const QString Text = ExportToText(T);
            // The extra column TWO changes every line, so the text of the computed case cannot
            // equal Buffered; for that case the row count and the state of the data set are
            // checked instead.
            if (!C.Expression) {
                EXPECT_EQ(Text, Buffered);
            }
        }
        EXPECT_EQ(E.RowsExported(), 4);
        EXPECT_FALSE(IsUniDirectional(Q)) << "the setting is given back";
        EXPECT_EQ(Q.IsFetchedAll(), !C.ForwardOnly);
        EXPECT_NO_THROW(Q.First());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    }
}

TEST_F(ExportFormats, DelimitedTextFromPostgreSQL)
{
    KM_TARGET(Pg, kmdbtest::Backend::PostgreSQL);
    const QString Table = kmtest::UniqueName(QStringLiteral("kmtext"));
    // Row 1 holds what forces quoting: a comma, double quotes, a CR LF and a tab. Row 2 is NULL
    // except for its id. Row 3 has characters outside ASCII, an empty text, small negative numbers
    // and dates in 1900.
    Pg.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (id integer, name varchar(30), note text, amount double precision, "
                       "price numeric(12,3), flag boolean, day date, moment timestamp)").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (1, 'a,b \"c\"', E'x\\r\\ny\\tz', 2.5, 1234.567, true, '2020-05-06', "
                       "'2020-05-06 07:08:09'), (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                       "(3, 'Grüße 😀', '', -1e-5, -0.001, false, '1900-01-01', '1900-01-01 00:00:01')").arg(Table)});
    auto Conn = Pg.connect();
    TKMQuery Q;
    Q.SetConnection(Conn.get());
    Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Table));
    Q.Open();
    const QList<QStringList> Expected = Rows(Q);
    TKMExport2Text E;
    E.SetSrcDataset(&Q);
    E.SetSeparator(QStringLiteral(","));
    // Without a title line the records read back match the rows one to one, so the whole lists can
    // be compared below without an offset.
    E.SetNeedTitle(false);
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("pg.csv"));
    E.ExportToFile(Out);
    // Closed before the drop, since PostgreSQL makes DROP TABLE wait for any other transaction
    // that still holds a lock from reading the table. The checks below need just the written file
    // and the copied rows.
    Q.Close();
    Pg.exec(QStringLiteral("DROP TABLE %1").arg(Table));
    EXPECT_EQ(ToLists(PythonJson(CsvReader, {Out, QStringLiteral(",")})), Expected);
    // Shows that the expected rows themselves hold the CR LF and the tab; had the source lost
    // them, the comparison above could pass without testing line breaks inside a field.
    EXPECT_EQ(Expected[0][2], QStringLiteral("x\r\ny\tz"));
}

TEST_F(ExportFormats, FixedWidthColumnsLineUp)
{
    auto Q = Open(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
    const QList<QStringList> Expected = Rows(*Q);
    TKMExport2Text E;
    E.SetSrcDataset(Q.get());
    E.SetFixedFormat(true);
    E.CheckMappings();
    const QString Text = ExportToText(E);
    // ID INTEGER 20 (SQLite keeps it in 64 bits), SMALLINT 14, BIGINT 20, VARCHAR(40) 40, TEXT
    // 255, DOUBLE 20, DECIMAL 20, BOOLEAN 1 raised to its name's 4, DATE 12, DATETIME 20, TIME
    // 12 (its name's 5 is less).
    const QList<int> Widths{20, 14, 20, 40, 255, 20, 20, 4, 12, 20, 12};
    ASSERT_NE(E.ColSizes(), nullptr);
    QList<int> Got;
    for (const QString& W : *E.ColSizes())
        Got << W.toInt();
    EXPECT_EQ(Got, Widths);
    QStringList Lines = Text.split(QStringLiteral("\r\n"));
    // Two more than the rows: the title line, and the empty piece that split leaves after the last
    // CR LF. That piece is checked and removed before the widths are measured.
    ASSERT_EQ(Lines.size(), Expected.size() + 2);
    EXPECT_TRUE(Lines.last().isEmpty());
    Lines.removeLast();
    int Total = 0;
    // The widths add up to 437 characters, and every line, the title included, must be exactly
    // that long. The per-line ASSERT below also keeps the pointer arithmetic inside the array.
    for (int W : Widths)
        Total += W;
    // Widths are counted in characters: the emoji of row 4 is one, not two UTF-16 units.
    for (int L = 0; L < Lines.size(); ++L) {
        const QList<uint> Chars = Lines[L].toUcs4();
        ASSERT_EQ(Chars.size(), Total) << L;
        int At = 0;
        for (int C = 0; C < Widths.size(); ++C) {
            // At is an offset in code points and not in QChar units, so a character outside the
            // basic plane does not shift the columns after it. The cast reinterprets uint as
            // char32_t, both 32 bits wide here.
            const QString Cell = QString::fromUcs4(reinterpret_cast<const char32_t*>(Chars.constData()) + At, Widths[C]);
            At += Widths[C];
            if (L == 0) {
                EXPECT_EQ(Cell.trimmed(), Q->Fields()[C].FieldName());
                continue;
            }
            // Line breaks and tabs inside a value become blanks, so that the line stays one line.
            const QList<uint> Source = Expected[L - 1][C].toUcs4();
            QString Want = QString::fromUcs4(reinterpret_cast<const char32_t*>(Source.constData()),
                                             qMin<qsizetype>(Source.size(), Widths[C]));
            // One blank for each character, so a CR LF becomes two blanks and the length stays the
            // same; the padding worked out below depends on that.
            for (QChar& Ch : Want)
                if (Ch == u'\r' || Ch == u'\n' || Ch == u'\t')
                    Ch = u' ';
            // Values stand at the left and blanks fill the column: "plain" in the 40 characters of
            // NAME is followed by 35 blanks.
            EXPECT_EQ(Cell, Want + QString(Widths[C] - Want.toUcs4().size(), u' ')) << L << "," << C;
        }
    }
}

TEST_F(ExportFormats, SchemaFilesBesideTheTarget)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT, FLAG FROM ALLT WHERE ID IN (1, 2) ORDER BY ID"));
    TFieldMappings Maps;
    // NAME gets a target name with a blank in it, and the other three keep their own. The blank is
    // what makes the quoted form "My Field" appear in the title and in both schema files.
    for (const char* N : {"ID", "NAME", "AMOUNT", "FLAG"})
        Maps.AddEx(QLatin1String(N), QLatin1String(N) == u"NAME" ? QStringLiteral("My Field") : QLatin1String(N), {},
                   ftUnknown, 0, 0, false, {}, {}, {}, {});
    QDir Folder(Path(QStringLiteral("schema")));
    ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
    {
        QFile Ini(Folder.filePath(QStringLiteral("Schema.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        // The existing file has a section for another table, which must survive unchanged, and an
        // old section for data.txt. The key Old=1 must vanish, because the section is replaced and
        // not merged.
        Ini.write("[other.txt]\r\nColNameHeader=False\r\n[data.txt]\r\nOld=1\r\n");
    }
    TKMExport2Text Ado;
    Ado.SetSrcDataset(Q.get());
    Ado.SetSeparator(QStringLiteral(","));
    Ado.SetSchema(ttADO);
    Ado.SetMappings(&Maps);
    EXPECT_EQ(Ado.Mappings()->GetItem(1)->TrgFieldName(), QStringLiteral("\"My Field\""));
    Ado.ExportToFile(Folder.filePath(QStringLiteral("data.txt")));
    EXPECT_EQ(ReadAll(Folder.filePath(QStringLiteral("Schema.ini"))).toStdString(),
              std::string("[other.txt]\r\nColNameHeader=False\r\n[data.txt]\r\nColNameHeader=True\r\n"
                         "Format=Delimited(,)\r\nFixedFormat=RaggedEdge\r\nCurrencyThousandSymbol=\r\n"
                         "CurrencyDecimalSymbol=.\r\nDecimalSymbol=.\r\nMaxScanRows=25\r\nCharacterSet=ANSI\r\n"
                         "Col1=ID Integer Width 20\r\nCol2=\"My Field\" Char Width 40\r\n"
                         "Col3=AMOUNT Float Width 20\r\nCol4=FLAG Bit Width 4\r\n"));
    // Booleans as their first letter, an empty one as F.
    EXPECT_EQ(ReadAll(Folder.filePath(QStringLiteral("data.txt"))).toStdString(),
              std::string("ID,\"My Field\",AMOUNT,FLAG\r\n1,plain,1.5,T\r\n2,,,F\r\n"));

    TKMExport2Text Bde;
    Bde.SetSrcDataset(Q.get());
    Bde.SetSeparator(QStringLiteral(","));
    Bde.SetSchema(ttBDE);
    // Under this schema kind the quote character and the encoding are not free: clearing the first
    // still reads back as a double quote, and asking for utf-8 leaves ANSI.
    Bde.SetQuoteChar(QString());
    EXPECT_EQ(Bde.QuoteChar(), QStringLiteral("\""));
    Bde.SetEncoding(QStringLiteral("utf-8"));
    EXPECT_EQ(Bde.Encoding(), QStringLiteral("ANSI"));
    Bde.SetMappings(&Maps);
    Bde.ExportToFile(Folder.filePath(QStringLiteral("data2.txt")));
    // The schema file takes the target's base name. The last number of each field is the sum of
    // the widths before it: 0, then 20, then 20 + 40 = 60, then 60 + 20 = 80. FLAG is 1 wide here
    // but 4 in the ADO schema.
    EXPECT_EQ(ReadAll(Folder.filePath(QStringLiteral("data2.sch"))).toStdString(),
              std::string("[data2]\r\nCHARSET = ASCII\r\nFILETYPE = VARYING\r\nQuoteChar =\"\r\nSEPARATOR =,\r\n"
                         "Field1 = ID,NUMBER,20,0,0\r\nField2 = \"My Field\",CHAR,40,0,20\r\n"
                         "Field3 = AMOUNT,FLOAT,20,2,60\r\nField4 = FLAG,BOOL,1,0,80\r\n"));
    // No title line under the BDE kind; an empty Boolean stays empty.
    EXPECT_EQ(ReadAll(Folder.filePath(QStringLiteral("data2.txt"))).toStdString(), std::string("1,plain,1.5,T\r\n2,,,\r\n"));
}

TEST_F(ExportFormats, TextOptionRulesAndLayout)
{
    TKMExport2Text E;
    EXPECT_EQ(E.Separator(), QStringLiteral("\t"));
    EXPECT_EQ(E.Encoding(), QStringLiteral("ANSI"));
    // Separator and fixed format are tied together: an empty separator turns fixed format on,
    // turning it off brings back the tab, and turning it on empties the separator.
    E.SetSeparator(QString());
    EXPECT_TRUE(E.FixedFormat());
    E.SetFixedFormat(false);
    EXPECT_EQ(E.Separator(), QStringLiteral("\t"));
    E.SetFixedFormat(true);
    EXPECT_TRUE(E.Separator().isEmpty());
    E.SetFixedFormat(false);
    // An empty quote character is allowed as long as quoting is optional. Asking for all fields to
    // be quoted needs one, so the double quote comes back.
    E.SetQuoteChar(QString());
    EXPECT_TRUE(E.QuoteChar().isEmpty());
    E.SetQuoteAllFields(true);
    EXPECT_EQ(E.QuoteChar(), QStringLiteral("\""));
    E.SetSchema(ttADO);
    // With the ADO schema a request for UTF-8 is turned into UTF-16, whatever the letter case of
    // the name; the BDE kind in the test above stays at ANSI.
    E.SetEncoding(QStringLiteral("Utf-8"));
    EXPECT_EQ(E.Encoding(), QStringLiteral("UTF-16"));

    struct Case {
        const char* Name;
        std::function<void(TKMExport2Text&)> Setup;
        QString SQL;
        QString Expected;
    };
    // Less obvious results: with ";|" just the first character stands between fields, yet a value
    // is quoted when it contains both, so c;d stays bare. The trailing separator is not added
    // after an empty last value: row 2 ends as "2," and not "2,,". With no rows the title has no
    // line end. Seven records at three a line give 3, 3 and 1, and the last line is not filled up.
    const Case Cases[] = {
        {"two-character separator", [](TKMExport2Text& T) { T.SetSeparator(QStringLiteral(";|")); },
         QStringLiteral("SELECT 'a;|b' AS A, 'c;d' AS B"), QStringLiteral("A;B\r\n\"a;|b\";c;d\r\n")},
        {"one column is never quoted", [](TKMExport2Text& T) { T.SetNeedTitle(false); },
         QStringLiteral("SELECT 'x\ty\"z' AS A"), QStringLiteral("x\ty\"z\r\n")},
        {"trailing separator", [](TKMExport2Text& T) { T.SetTrailingSeparator(true); T.SetSeparator(QStringLiteral(",")); },
         QStringLiteral("SELECT ID, NAME FROM ALLT WHERE ID <= 2 ORDER BY ID"),
         QStringLiteral("ID,NAME,\r\n1,plain,\r\n2,\r\n")},
        {"null value option does not change nulls", [](TKMExport2Text& T) { T.SetNullValue(QStringLiteral("NULL")); },
         QStringLiteral("SELECT ID, NAME FROM ALLT WHERE ID = 2"), QStringLiteral("ID\tNAME\r\n2\t\r\n")},
        {"no rows: the title alone", [](TKMExport2Text&) {},
         QStringLiteral("SELECT ID, NAME FROM ALLT WHERE ID < 0"), QStringLiteral("ID\tNAME")},
        {"quote all fields", [](TKMExport2Text& T) { T.SetQuoteAllFields(true); T.SetNeedTitle(false); },
         QStringLiteral("SELECT ID, NAME FROM ALLT WHERE ID = 1"), QStringLiteral("\"1\"\t\"plain\"\r\n")},
        {"a title with the separator is quoted", [](TKMExport2Text& T) { T.SetSeparator(QStringLiteral(",")); },
         QStringLiteral("SELECT 1 AS \"a,b\", 2 AS c"), QStringLiteral("\"a,b\",c\r\n1,2\r\n")},
        {"three records a line", [](TKMExport2Text& T) { T.SetDestCols(3); T.SetSeparator(QStringLiteral(",")); },
         QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 7) SELECT g AS N FROM s"),
         QStringLiteral("N,N,N\r\n1,2,3\r\n4,5,6\r\n7\r\n")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Q = Open(C.SQL);
        TKMExport2Text T;
        T.SetSrcDataset(Q.get());
        C.Setup(T);
        T.CheckMappings();
        EXPECT_EQ(ExportToText(T), C.Expected);
    }
}

TEST_F(ExportFormats, RowsFromStoredValuesWriteWhatTheCellsWrite)
{
    // From its second row a plain run writes the stored values as bytes; a run that is watched
    // row by row goes the way of the cells for every row. Both must give the same bytes, with
    // every option that changes a line.
    const QString Table = kmtest::UniqueName(QStringLiteral("km_plain")).toLower();
    // Four rows are copied from ALLT and four added, which makes the 8 expected below. Row 5 has
    // trailing blanks, both kinds of quote, a doubled bar and a CR, so that each separator and
    // quote setting meets its own character. Row 6 has text that ends in the middle of a UTF-8
    // sequence, which a byte copy and a decode followed by an encode could treat differently.
    FTarget->exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), NOTE TEXT, DATA BLOB, "
                       "AMOUNT DOUBLE, DAY DATE, MOMENT DATETIME)").arg(Table),
        QStringLiteral("INSERT INTO %1 SELECT ID, NAME, NOTE, NULL, AMOUNT, DAY, MOMENT FROM ALLT").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (5, 'trailing   ', 'a||b''c\"d' || char(13), X'00FF', 0.30000000000000004, "
                       "'2024-01-02', '2024-01-02 03:04:05.678')").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (6, CAST(X'41C3' AS TEXT), CAST(X'EFBFBE' AS TEXT), X'', 1e300, "
                       "NULL, '2024-01-02')").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (7, '', ' ', NULL, -1.5e-4, '2024-12-31', '2024-12-31T23:59:59')").arg(Table),
        // Separators, quotes and line breaks only after the first eight or sixteen bytes.
        QStringLiteral("INSERT INTO %1 VALUES (8, 'sixteen bytes in; then, ||''', 'a text of more than eight \"q\" bytes' "
                       "|| char(10) || 'and' || char(9) || 'a tab', NULL, 12345678.25, '0001-01-01', '9999-12-31 00:00:00.001')")
            .arg(Table),
    });
    struct Case {
        const char* Name;
        std::function<void(TKMExport2Text&)> Setup;
    };
    const Case Cases[] = {
        {"tab, defaults", [](TKMExport2Text&) {}},
        {"comma, LF", [](TKMExport2Text& T) { T.SetSeparator(QStringLiteral(",")); T.SetLineTerminator(QStringLiteral("\n")); }},
        {"two-character separator", [](TKMExport2Text& T) { T.SetSeparator(QStringLiteral("||")); }},
        {"single quote", [](TKMExport2Text& T) { T.SetSeparator(QStringLiteral(";")); T.SetQuoteChar(QStringLiteral("'")); }},
        {"no quote character", [](TKMExport2Text& T) { T.SetQuoteChar(QString()); }},
        {"quote all, trailing separator", [](TKMExport2Text& T) { T.SetQuoteAllFields(true); T.SetTrailingSeparator(true); }},
        {"trimmed, no title", [](TKMExport2Text& T) { T.SetTrimTrailingSpaces(true); T.SetNeedTitle(false); }},
        {"formats, no memo, bytes as they are", [](TKMExport2Text& T) {
             T.SetDateFormat(QStringLiteral("dd.mm.yyyy"));
             T.SetDateTimeFormat(QStringLiteral("yyyymmdd hhnn"));
             T.SetIncludeMemo(false);
             T.SetBytesAsHexStr(false);
         }},
        {"UTF-8 with its mark", [](TKMExport2Text& T) { T.SetEncoding(QStringLiteral("UTF-8")); }},
        {"UTF-16", [](TKMExport2Text& T) { T.SetEncoding(QStringLiteral("UTF-16")); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::array<QByteArray, 2> Out = PlainAndWatched(Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Table)),
                                                              Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Table)),
                                                              C.Setup, 8);
        // Compared as raw bytes, since the cases include UTF-16 and a leading mark. The check
        // below is needed because two exports that both wrote nothing would also be equal.
        EXPECT_EQ(Out[0], Out[1]);
        EXPECT_FALSE(Out[0].isEmpty());
    }
}

TEST_F(ExportFormats, NumbersDatesAndBooleansWrittenInPlaceAsTheCellsWriteThem)
{
    // Numbers, dates, times and booleans are written from their stored values; a separator or
    // quote character that such a text can hold (a minus, a point, a colon, a blank, a digit, a
    // letter of True or False) still quotes it. Date-time texts in and out of the plain form, of
    // one day row after row, and amounts of a few decimals or of seventeen digits: the bytes of a
    // plain run are those of a run that goes the way of the cells, which writes AsString.
    const QString Table = kmtest::UniqueName(QStringLiteral("km_inplace")).toLower();
    const char* const Moments[] = {"2020-01-05 07:08:09", "2020-01-05 07:08", "2020-01-05 07:08:09,123", "2020-01-05",
                                   "2020-01-05T07:08:09", "2020-01-05 07:08:09.5", "2020-01-05 07:08:09.123456",
                                   "2020-01-05 07:08:09.1234", "2020-01-05 24:00:00", "2020-01-05 00:00:00",
                                   "2020-01-05 12:00:00.010", "2020-01-06 00:00:00", "2019-12-31 23:59:59.999",
                                   "0001-01-01 00:00:01", "9999-12-31 23:59:59", "2020-01-05 07:08:09"};
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, N INTEGER, R DOUBLE, D DATE, "
                                   "M DATETIME, B BOOLEAN, T TEXT)").arg(Table)};
    // Indexed together with Moments in the loop below, so it needs at least as many entries; both
    // have 16. A moment added above needs a real added here.
    const char* const Reals[] = {"0.25", "-1234.5", "0.1", "1e-6", "-0.0000015", "123456789012345", "0.30000000000000004",
                                 "1e300", "-7", "2.675", "1e15", "1.5e-300", "999999999999999.9", "12.010", "0", "3.14159265358979"};
    // For I = 1 the row is ID 2, N -1037, R -1234.5, the day 2020-01-05 and B 0. Odd rows are
    // negative, so a minus sign comes up often, and every third B is 1. The reals go in without
    // quotes, so SQLite parses them as numbers, while the moments stay texts exactly as spelled.
    for (int I = 0; I < int(std::size(Moments)); ++I)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, '%5', '%6', %7, 'x')")
                   .arg(Table)
                   .arg(I + 1)
                   .arg(I % 2 ? -1037 * I : 1037 * I)
                   .arg(QLatin1String(Reals[I]))
                   .arg(QLatin1String(Moments[I]).left(10))
                   .arg(QLatin1String(Moments[I]))
                   .arg(I % 3 == 0 ? 1 : 0);
    FTarget->exec(SQL);
    // Pairs of separator and quote character. The pair with "--" checks a separator that a single
    // minus merely begins, and the last pair has a separator that occurs inside values while there
    // is no quote character to protect them.
    const QString Options[][2] = {
        {QStringLiteral(","), QStringLiteral("\"")}, {QStringLiteral("-"), QStringLiteral("\"")},
        {QStringLiteral("."), QStringLiteral("'")},   {QStringLiteral(":"), QStringLiteral("\"")},
        {QStringLiteral(" "), QStringLiteral("\"")}, {QStringLiteral("1"), QStringLiteral("\"")},
        {QStringLiteral("e"), QStringLiteral("\"")}, {QStringLiteral(";"), QStringLiteral("0")},
        {QStringLiteral(";"), QStringLiteral("T")},   {QStringLiteral("--"), QStringLiteral("\"")},
        {QStringLiteral("-"), QString()},
    };
    for (const auto& O : Options) {
        SCOPED_TRACE(("separator " + O[0] + ", quote " + O[1]).toStdString());
        // Captures the current pair by reference, which is valid because both runs finish within
        // the same pass of the loop.
        const auto Setup = [&O](TKMExport2Text& T) {
            T.SetSeparator(O[0]);
            T.SetQuoteChar(O[1]);
            T.SetEncoding(QStringLiteral("UTF-8"));
        };
        const std::array<QByteArray, 2> Out = PlainAndWatched(Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Table)),
                                                              Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Table)),
                                                              Setup, int(std::size(Moments)));
        EXPECT_EQ(Out[0], Out[1]);
        EXPECT_FALSE(Out[0].isEmpty());
    }
}

TEST_F(ExportFormats, TextSettingsStreamKeepsTheFormatOptions)
{
    TKMExport2Text E;
    E.SetSeparator(QStringLiteral(";"));
    E.SetQuoteAllFields(true);
    E.SetTrailingSeparator(true);
    E.SetSchema(ttBDE);
    E.SetNullValue(QStringLiteral("-"));
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.SaveToStream(B);
    // Writing leaves the buffer's position at its end; without going back to the start, the load
    // would find nothing to read.
    B.seek(0);
    TKMExport2Text L;
    L.LoadFromStream(B);
    // A fresh exporter has a tab as its separator, so the semicolon can only have come from the
    // stream. Fixed format must stay off along with it, since the two exclude each other.
    EXPECT_EQ(L.Separator(), QStringLiteral(";"));
    EXPECT_TRUE(L.QuoteAllFields());
    EXPECT_TRUE(L.TrailingSeparator());
    EXPECT_EQ(L.Schema(), ttBDE);
    EXPECT_EQ(L.NullValue(), QStringLiteral("-"));
    EXPECT_FALSE(L.FixedFormat());
}

// The section of a "Schema.ini" is replaced line by line also in a damaged file whose text is
// not valid UTF-16 (a lone surrogate); replacing it a second time changes nothing.
TEST(TextSchemaSection, ReplacedOnceInTextWithALoneSurrogate)
{
    // The section is spelled [Data.txt] while the call asks for data.txt: the match ignores case,
    // and the header is rewritten as the caller spells it. The line "rest" counts as part of the
    // section, which runs to the end of the text here, so it goes too.
    const QString Damaged = QString(QChar(0xDCEF)) + QStringLiteral("\r\n[Data.txt]\r\nCol1=B Char Width 9\r\nrest");
    const QStringList Keys{QStringLiteral("ColNameHeader=True")};
    const QString Once = ReplaceTextSchemaSection(Damaged, QStringLiteral("data.txt"), Keys);
    EXPECT_EQ(Once, QString(QChar(0xDCEF)) + QStringLiteral("\r\n[data.txt]\r\nColNameHeader=True\r\n"));
    EXPECT_EQ(ReplaceTextSchemaSection(Once, QStringLiteral("data.txt"), Keys), Once);
}
