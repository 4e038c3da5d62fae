// JSON export read back by Python's json module (values and their types), the escaping byte for
// byte, the raw mode and appending to an earlier file.
#include "kmExport_JSON.h"

#include "kmExportFormatsFixture.h"

#include <QBuffer>
#include <QJsonObject>

using kmexporttest::ExportFormats;
using kmexporttest::PythonJson;
using kmexporttest::ReadAll;

namespace {
// Every line of the file is one object, followed by a comma except the last.
const QString JsonLines = QStringLiteral(
    "import json, sys\n"
    "out = []\n"
    "for line in open(sys.argv[1], 'rb').read().decode('ascii').split('\\r\\n'):\n"
    "    line = line.strip(',')\n"
    "    if line:\n"
    "        o = json.loads(line)\n"
    "        out.append({k: [type(v).__name__, v] for k, v in o.items()})\n"
    "print(json.dumps(out))\n");

// Collects the whole export in memory, so a test can compare exact bytes, line ends included,
// without a file or a parser in between.
QByteArray ExportToBytes(TKMExport& E)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.ExportToStream(&B);
    return B.data();
}
} // namespace

// Exports the data set, then walks the same data set again and compares each cell with what Python
// parsed. JsonLines turns a cell into a pair of type name and value, because QJsonArray alone
// would not tell a Python int from a float.
TEST_F(ExportFormats, JsonReadsBackWithItsTypes)
{
    // SQLite reads 9e999 as infinity, since it overflows a double. ID * 1.0 gives a real column
    // whose values are whole numbers.
    auto Q = Open(QStringLiteral("SELECT ID, SMALL, BIG, NAME, NOTE, AMOUNT, PRICE, FLAG, DAY, MOMENT, CLOCK, "
                                 "9e999 AS POSINF, ID * 1.0 AS REALID FROM ALLT ORDER BY ID"));
    TKMExport2JSON E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("all.json"));
    E.ExportToFile(Out);
    const QJsonArray Read = PythonJson(JsonLines, {Out});
    // Stops the test on a wrong row count, as the loop below indexes Read by the data set's rows.
    ASSERT_EQ(Read.size(), 4);
    int Row = 0;
    // Starts again from the first row, so the comparison does not depend on where the export left
    // the cursor.
    for (Q->First(); !Q->Eof(); Q->Next(), ++Row) {
        const QJsonObject O = Read[Row].toObject();
        for (int I = 0; I < Q->FieldCount(); ++I) {
            const TField& F = Q->Fields()[I];
            SCOPED_TRACE(QStringLiteral("row %1 %2").arg(Row).arg(F.FieldName()).toStdString());
            const QJsonArray V = O.value(F.FieldName()).toArray();
            // A key missing from the object gives an empty array here, so an absent column fails
            // instead of passing as null.
            ASSERT_EQ(V.size(), 2);
            const QString Type = V[0].toString();
            // Null comes before the type branches: a null of any field type has to arrive as JSON
            // null.
            if (F.IsNull()) {
                EXPECT_EQ(Type, u"NoneType");
            } else if (F.FieldName() == u"POSINF") {
                // No JSON number holds an infinite value.
                EXPECT_EQ(Type, u"NoneType");
            } else if (IsNumericFieldType(F.DataType())) {
                // Either type will do for a real, because a whole value may be written with or
                // without a fraction; integer fields are held to int below.
                EXPECT_TRUE(Type == u"int" || Type == u"float") << Type.toStdString();
                EXPECT_DOUBLE_EQ(V[1].toDouble(), F.AsFloat());
                if (F.DataType() == ftInteger || F.DataType() == ftLargeint || F.DataType() == ftSmallint) {
                    EXPECT_EQ(Type, u"int");
                    EXPECT_EQ(qint64(V[1].toDouble()), F.AsLargeInt());
                }
            } else {
                EXPECT_EQ(Type, u"str");
                // The text of MOMENT depends on the exporter's date-time format, so it is checked
                // against a literal after the loop.
                if (F.FieldName() != u"MOMENT") {
                    EXPECT_EQ(V[1].toString(), F.AsString());
                }
            }
        }
    }
    // The texts themselves, with the formats of a new exporter.
    EXPECT_EQ(Read[0].toObject().value(QStringLiteral("MOMENT")).toArray()[1].toString(), QStringLiteral("2024-02-29 13:45:10"));
    // JsonLines splits the file at CR LF, so this value survives only if its own line break is
    // written as an escape.
    EXPECT_EQ(Read[2].toObject().value(QStringLiteral("NOTE")).toArray()[1].toString(),
              QStringLiteral("line one\r\nline two\ntab\tend"));
    EXPECT_EQ(Read[3].toObject().value(QStringLiteral("NAME")).toArray()[1].toString(),
              QStringLiteral("Zürich € 中文 😀"));
    EXPECT_EQ(Read[3].toObject().value(QStringLiteral("NOTE")).toArray()[1].toString(),
              QStringLiteral("back\\slash / slash"));
}

TEST_F(ExportFormats, JsonObjectsByteForByte)
{
    // The second row packs the escaping cases into one value: a quote, CR LF, a slash, a letter
    // beyond ASCII, a character beyond 16 bits, a backslash and control character 1.
    auto Q = Open(QStringLiteral("SELECT 8 AS ID, 'b' AS NAME, 1 AS \"My Field\", -0.5 AS X "
                                 "UNION ALL SELECT 7, 'q\"' || char(13, 10) || '/é😀\\' || char(1), NULL, 2.5"));
    TKMExport2JSON E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    // The mapped name carries its quotes as part of the text, which is why the key below contains
    // escaped quotes.
    EXPECT_EQ(E.Mappings()->GetItem(2)->TrgFieldName(), QStringLiteral("\"My Field\""));
    // U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
    // D83D and lower ten bits 0x200 give DE00.
    EXPECT_EQ(ExportToBytes(E),
              QByteArray("{\"ID\":8,\"NAME\":\"b\",\"\\\"My Field\\\"\":1,\"X\":-0.5},\r\n"
                         "{\"ID\":7,\"NAME\":\"q\\\"\\r\\n\\/\\u00E9\\uD83D\\uDE00\\\\\\u0001\",\"\\\"My Field\\\"\":null,\"X\":2.5}\r\n"));

    TKMExport2JSON Raw;
    Raw.SetSrcDataset(Q.get());
    Raw.SetUseRawData(true);
    Raw.SetSeparator(QStringLiteral(";"));
    Raw.CheckMappings();
    // Raw mode escapes nothing and drops the quotes around the field name, and the chosen
    // separator stands both between members and between objects. The result is not valid JSON,
    // hence the comparison as text.
    EXPECT_EQ(QString::fromUtf8(ExportToBytes(Raw)),
              QStringLiteral("{\"ID\":8;\"NAME\":\"b\";\"My Field\":1;\"X\":-0.5};\r\n"
                             "{\"ID\":7;\"NAME\":\"q\"\r\n/é😀\\\u0001\";\"My Field\":null;\"X\":2.5}\r\n"));

    // Without rows the output is empty, with not even a line end.
    auto Empty = Open(QStringLiteral("SELECT 1 AS A WHERE 0"));
    TKMExport2JSON None;
    None.SetSrcDataset(Empty.get());
    None.CheckMappings();
    EXPECT_EQ(ExportToBytes(None), QByteArray());
}

TEST_F(ExportFormats, JsonAppendContinuesTheSequence)
{
    auto Q = Open(QStringLiteral("SELECT ID FROM ALLT WHERE ID <= 2 ORDER BY ID"));
    const QString Out = Path(QStringLiteral("append.json"));
    TKMExport2JSON E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    E.ExportToFile(Out);
    E.SetExportMode(emAppend);
    E.ExportToFile(Out);
    // The first run ends its last object with CR LF and no comma, so the appending run first
    // writes the missing comma on a line of its own. JsonLines strips that line to nothing and
    // skips it, leaving four objects.
    EXPECT_EQ(ReadAll(Out).toStdString(), std::string("{\"ID\":1},\r\n{\"ID\":2}\r\n,\r\n{\"ID\":1},\r\n{\"ID\":2}\r\n"));
    EXPECT_EQ(PythonJson(JsonLines, {Out}).size(), 4);
    // Appending to an empty file writes no separator.
    const QString Fresh = Path(QStringLiteral("empty.json"));
    // Creates a file of length zero; the exporter is still in append mode from above.
    QFile(Fresh).open(QIODevice::WriteOnly);
    E.ExportToFile(Fresh);
    EXPECT_EQ(ReadAll(Fresh).toStdString(), std::string("{\"ID\":1},\r\n{\"ID\":2}\r\n"));
}

TEST_F(ExportFormats, JsonFromPostgreSQL)
{
    KM_TARGET(Pg, kmdbtest::Backend::PostgreSQL);
    const QString Table = kmtest::UniqueName(QStringLiteral("kmjson"));
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a detour through
    // double would turn it into 9007199254740992.
    Pg.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (id integer, big bigint, name varchar(30), amount double precision, "
                       "price numeric(12,3), flag boolean, day date)").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (1, 9007199254740993, E'a\"b\\\\c\\n/ 😀', 2.5, 1234.567, true, '2020-05-06'), "
                       "(2, NULL, NULL, NULL, NULL, NULL, NULL), (3, -1, '', -1e-5, -0.001, false, '1900-01-01')").arg(Table)});
    auto Conn = Pg.connect();
    TKMQuery Q;
    Q.SetConnection(Conn.get());
    Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Table));
    Q.Open();
    TKMExport2JSON E;
    E.SetSrcDataset(&Q);
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("pg.json"));
    E.ExportToFile(Out);
    Q.Close();
    // Dropped before the first assertion, which could end the test early and leave the table
    // behind.
    Pg.exec(QStringLiteral("DROP TABLE %1").arg(Table));
    // Python keeps big integers exact: compared as text.
    const QJsonArray Read = PythonJson(QStringLiteral(
        "import json, sys\n"
        "out = []\n"
        "for line in open(sys.argv[1], 'rb').read().decode('ascii').split('\\r\\n'):\n"
        "    line = line.strip(',')\n"
        "    if line:\n"
        "        out.append({k: [type(v).__name__, str(v)] for k, v in json.loads(line).items()})\n"
        "print(json.dumps(out))\n"), {Out});
    ASSERT_EQ(Read.size(), 3);
    // Joins type name and text with a blank, so null reads "NoneType None" and an empty string
    // "str " with nothing after the blank.
    auto Cell = [&](int Row, const char* Name) {
        const QJsonArray A = Read[Row].toObject().value(QLatin1String(Name)).toArray();
        return A[0].toString() + u' ' + A[1].toString();
    };
    EXPECT_EQ(Cell(0, "big"), QStringLiteral("int 9007199254740993"));
    EXPECT_EQ(Cell(0, "name"), QStringLiteral("str a\"b\\c\n/ 😀"));
    EXPECT_EQ(Cell(0, "amount"), QStringLiteral("float 2.5"));
    EXPECT_EQ(Cell(0, "price"), QStringLiteral("float 1234.567"));
    // The boolean is exported as the text "True"; a JSON true would show up as "bool True".
    EXPECT_EQ(Cell(0, "flag"), QStringLiteral("str True"));
    EXPECT_EQ(Cell(0, "day"), QStringLiteral("str 2020-05-06"));
    EXPECT_EQ(Cell(1, "big"), QStringLiteral("NoneType None"));
    EXPECT_EQ(Cell(2, "name"), QStringLiteral("str "));
    // Python's str writes this value in exponent form, whichever notation the file uses.
    EXPECT_EQ(Cell(2, "amount"), QStringLiteral("float -1e-05"));
    EXPECT_EQ(Cell(2, "price"), QStringLiteral("float -0.001"));
}
