// DBF export read back by Python's dbfread and by LibreOffice, memo files included; the header
// and descriptors byte for byte; the dialects' types; field names made valid.
#include "kmExport_DBF.h"

#include "kmExportFormatsFixture.h"
#include "kmRtlSettings.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTextStream>
#include <QtEndian>

using kmexporttest::ExportFormats;
using kmexporttest::PythonJson;
using kmexporttest::ReadAll;

namespace {
// Every record as a list of [type name, value as text] pairs, and the fields' type letters.
const QString DbfReader = QStringLiteral(
    "import json, sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1], encoding=sys.argv[2], char_decode_errors='strict')\n"
    "rows = [[f.name + ':' + f.type + ':' + str(f.length) + ':' + str(f.decimal_count) for f in t.fields]]\n"
    "for r in t:\n"
    "    rows.append([[type(v).__name__, v if isinstance(v, (str, int, float, bool)) or v is None else str(v)] for v in r.values()])\n"
    "print(json.dumps(rows))\n");

bool HaveDbfread()
{
    return kmtest::RunPython(QStringLiteral("import dbfread")).exitCode == 0;
}

QString Oem(const QString& S) { return FromOemCodePage(ToOemCodePage(S)); }
} // namespace

TEST_F(ExportFormats, DbfReadsBackThroughDbfread)
{
    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    auto Q = Open(QStringLiteral("SELECT * FROM ALLT ORDER BY ID"));
    for (TdBaseVersion Version : {dBaseIII, dFoxPro}) {
        SCOPED_TRACE(int(Version));
        TKMExport2DBF E;
        E.SetSrcDataset(Q.get());
        E.SetVersion(Version);
        // The characters that code page 437 lacks (row 4) are written as "?" and counted.
        E.SetErrorHandlingType(ehtIgnore);
        E.CheckMappings();
        const QString Out = Path(QStringLiteral("all%1.dbf").arg(int(Version)));
        E.ExportToFile(Out);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        EXPECT_EQ(E.UnmappedChars(), 4);
        const QJsonArray Read = PythonJson(DbfReader, {Out, QStringLiteral("cp437")});
        ASSERT_EQ(Read.size(), 5);
        QStringList Fields;
        for (const QJsonValue& V : Read[0].toArray())
            Fields << V.toString();
        const QString DT = Version == dFoxPro ? QStringLiteral("MOMENT:T:8:0") : QStringLiteral("MOMENT:C:30:0");
        const QString TM = Version == dFoxPro ? QStringLiteral("CLOCK:T:8:0")
            : QStringLiteral("CLOCK:C:%1:0").arg(UserFormatSettings().LongTimeFormat.size() + 1);
        // DECIMAL(10,2): a currency amount in FoxPro, else its digits, point and sign.
        const QString Last = Version == dFoxPro ? QStringLiteral("PRICE:Y:8:4")
            : QStringLiteral("PRICE:N:12:2");
        // ID is an SQLite INTEGER, which holds 64 bits: the longest value's 20 characters.
        EXPECT_EQ(Fields, (QStringList{QStringLiteral("ID:N:20:0"), QStringLiteral("SMALL:N:6:0"),
                                       QStringLiteral("BIG:N:20:0"), QStringLiteral("NAME:C:40:0"),
                                       QStringLiteral("NOTE:M:10:0"), QStringLiteral("AMOUNT:N:20:9"), Last,
                                       QStringLiteral("FLAG:L:1:0"), QStringLiteral("DAY:D:8:0"), DT, TM}));
        int Row = 1;
        for (Q->First(); !Q->Eof(); Q->Next(), ++Row) {
            const QJsonArray R = Read[Row].toArray();
            ASSERT_EQ(R.size(), Q->FieldCount());
            for (int I = 0; I < Q->FieldCount(); ++I) {
                const TField& F = Q->Fields()[I];
                SCOPED_TRACE(QStringLiteral("row %1 %2").arg(Row).arg(F.FieldName()).toStdString());
                const QString Type = R[I].toArray()[0].toString();
                const QJsonValue V = R[I].toArray()[1];
                if (F.IsNull()) {
                    // A currency field has no empty form: null reads as 0.
                    if (Version == dFoxPro && F.FieldName() == u"PRICE") {
                        EXPECT_EQ(V.toString(), QStringLiteral("0"));
                        continue;
                    }
                    EXPECT_TRUE(Type == u"NoneType" || (Type == u"str" && V.toString().isEmpty())) << Type.toStdString();
                    continue;
                }
                switch (F.DataType()) {
                case ftInteger: case ftSmallint: case ftLargeint:
                    EXPECT_EQ(qint64(V.toDouble()), F.AsLargeInt());
                    break;
                case ftFloat:
                    EXPECT_DOUBLE_EQ(V.toDouble(), F.AsFloat());
                    break;
                case ftBoolean:
                    EXPECT_EQ(V.toBool(), F.AsBoolean());
                    break;
                case ftFMTBcd: case ftBCD:
                    // dBase numbers read as floats, FoxPro currency as decimals (as text here).
                    EXPECT_DOUBLE_EQ(V.isString() ? V.toString().toDouble() : V.toDouble(), F.AsFloat());
                    break;
                case ftDate:
                    EXPECT_EQ(V.toString(), F.AsDate().toString(Qt::ISODate));
                    break;
                case ftDateTime:
                    if (Version == dFoxPro) {
                        EXPECT_EQ(V.toString(), F.AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                    } else {
                        EXPECT_EQ(V.toString(), F.AsString());
                    }
                    break;
                case ftTime:
                    if (Version == dFoxPro) {
                        EXPECT_TRUE(V.toString().endsWith(F.AsTime().toString(QStringLiteral("HH:mm:ss")))) << V.toString().toStdString();
                    }
                    break;
                default:
                    if (F.DataType() == ftWideString || F.DataType() == ftWideMemo) {
                        EXPECT_EQ(V.toString(), Oem(F.AsString()));
                    } else {
                        EXPECT_DOUBLE_EQ(V.toString().toDouble(), F.AsFloat());  // decimals
                    }
                }
            }
        }
        // The memo file beside the table.
        EXPECT_TRUE(QFile::exists(Path(QStringLiteral("all%1%2").arg(int(Version)).arg(E.GetMemoFileExt()))));
    }
}

TEST_F(ExportFormats, DbfOpensInLibreOffice)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    KM_REQUIRE(QFile::exists(QStringLiteral("/usr/lib/libreoffice/program/libdbaselo.so")),
               "LibreOffice's dBase driver (libreoffice-base-drivers) is not installed");
    auto Q = Open(QStringLiteral("SELECT ID, NAME, NOTE, AMOUNT, FLAG, DAY FROM ALLT ORDER BY ID"));
    TKMExport2DBF E;
    E.SetSrcDataset(Q.get());
    E.SetVersion(dBaseIV);
    E.SetLanguageID(87);  // a Windows language driver: the texts stay in the ANSI code page
    E.SetErrorHandlingType(ehtIgnore);  // row 4 holds characters that code page lacks
    E.CheckMappings();
    QDir Folder(Path(QStringLiteral("lo")));
    ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
    const QString Out = Folder.filePath(QStringLiteral("table.dbf"));
    E.ExportToFile(Out);
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Folder.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
         QStringLiteral("--outdir"), Folder.path(), Out});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QString Csv = QString::fromUtf8(ReadAll(Folder.filePath(QStringLiteral("table.csv"))));
    const QJsonArray Rows = PythonJson(QStringLiteral("import csv, json, sys\n"
                                                      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))\n"),
                                       {Folder.filePath(QStringLiteral("table.csv"))});
    ASSERT_EQ(Rows.size(), 5) << Csv.toStdString();
    int Row = 1;
    for (Q->First(); !Q->Eof(); Q->Next(), ++Row) {
        const QJsonArray L = Rows[Row].toArray();
        SCOPED_TRACE(Row);
        EXPECT_EQ(L[0].toString().toLongLong(), Q->FieldByName(QStringLiteral("ID")).AsLargeInt());
        // LibreOffice guesses the code page of a dBase IV file; the texts compared are ASCII.
        if (Row != 4) {
            EXPECT_EQ(L[1].toString(), FromAnsiCodePage(ToAnsiCodePage(Q->FieldByName(QStringLiteral("NAME")).AsString())));
        }
        EXPECT_EQ(L[2].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  FromAnsiCodePage(ToAnsiCodePage(Q->FieldByName(QStringLiteral("NOTE")).AsString())).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (!Q->FieldByName(QStringLiteral("AMOUNT")).IsNull() && Row != 4) {
            EXPECT_DOUBLE_EQ(L[3].toString().toDouble(), Q->FieldByName(QStringLiteral("AMOUNT")).AsFloat()) << L[3].toString().toStdString();
        }
    }
}

TEST_F(ExportFormats, DbfHeaderAndDescriptorsByteForByte)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, DAY FROM ALLT WHERE ID IN (1, 2) ORDER BY ID"));
    TKMExport2DBF E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("small.dbf"));
    E.ExportToFile(Out);
    const QByteArray B = ReadAll(Out);
    // NAME is VARCHAR(40) here, ID an SQLite INTEGER of 64 bits (20 characters with the sign):
    // 1 + 20 + 40 + 8 bytes a record.
    ASSERT_EQ(B.size(), 32 + 3 * 32 + 1 + 2 * 69 + 1);
    EXPECT_EQ(quint8(B[0]), 3);
    EXPECT_EQ(quint8(B[1]), QDate::currentDate().year() - 1900);
    EXPECT_EQ(qFromLittleEndian<quint32>(B.constData() + 4), 2u);
    EXPECT_EQ(qFromLittleEndian<quint16>(B.constData() + 8), 3 * 32 + 33);
    EXPECT_EQ(qFromLittleEndian<quint16>(B.constData() + 10), 69);
    EXPECT_EQ(B.mid(32, 32), QByteArray("ID\0\0\0\0\0\0\0\0\0N\1\0\0\0\x14\0", 18) + QByteArray(14, '\0'));
    EXPECT_EQ(B.mid(64 + 11, 7), QByteArray("C\x15\0\0\0\x28\0", 7));
    EXPECT_EQ(B.mid(96 + 11, 7), QByteArray("D\x3D\0\0\0\x08\0", 7));
    EXPECT_EQ(B[128], '\x0D');
    EXPECT_EQ(B.mid(129, 69), QByteArray(" ") + QByteArray("1").rightJustified(20, ' ') +
                                  QByteArray("plain").leftJustified(40, ' ') + QByteArray("20240229"));
    // Nulls are blanks, whatever the type.
    EXPECT_EQ(B.mid(198, 69), QByteArray(" ") + QByteArray("2").rightJustified(20, ' ') + QByteArray(48, ' '));
    EXPECT_EQ(B.back(), '\x1A');
}

TEST_F(ExportFormats, DbfDialectsAndNames)
{
    TKMExport2DBF E;
    E.SetVersion(dBaseIV);
    EXPECT_EQ(E.LanguageID(), 27);
    EXPECT_EQ(E.MemoBlockSize(), 1024);
    E.SetVersion(dBaseIII);
    EXPECT_EQ(E.LanguageID(), 0);
    EXPECT_EQ(E.MemoBlockSize(), 512);
    E.SetLanguageID(87);
    EXPECT_EQ(E.LanguageID(), 0);

    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    // dBase 7 writes integers, auto-increments and date-times as binary values; long and
    // clashing names become unique names of at most 10 characters.
    auto Q = Open(QStringLiteral("SELECT ID AS \"a very long column name\", SMALL AS \"a very long column name 2\", "
                                 "MOMENT, ID + 1 AS \"1st-id\", x'00ff' AS BIN FROM ALLT "
                                 "WHERE ID IN (1, 3) ORDER BY ID"));
    TKMExport2DBF V7;
    V7.SetSrcDataset(Q.get());
    V7.SetVersion(dBaseVII);
    V7.SetMemoBlockSize(512);  // the block size that dbfread assumes for dBase memo files
    V7.CheckMappings();
    QStringList Names;
    for (int I = 0; I < V7.Mappings()->Count(); ++I)
        Names << V7.Mappings()->GetItem(I)->TrgFieldName();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("A_VERY_LON"), QStringLiteral("A_VERY_L_1"),
                                  QStringLiteral("MOMENT"), QStringLiteral("F1ST_ID"), QStringLiteral("BIN")}));
    const QString Out = Path(QStringLiteral("v7.dbf"));
    V7.ExportToFile(Out);
    const QByteArray B = ReadAll(Out);
    EXPECT_EQ(quint8(B[0]), 0x8C);  // the blob goes to the memo file
    const QJsonArray Read = PythonJson(DbfReader, {Out, QStringLiteral("cp437")});
    ASSERT_EQ(Read.size(), 3);
    EXPECT_EQ(Read[0].toArray()[0].toString(), QStringLiteral("A_VERY_LON:I:4:0"));
    EXPECT_EQ(Read[0].toArray()[2].toString(), QStringLiteral("MOMENT:@:8:0"));
    EXPECT_EQ(Read[0].toArray()[4].toString(), QStringLiteral("BIN:B:10:0"));
    // dBase counts the entry's 8-byte head in its length; dbfread reads that many data bytes.
    EXPECT_TRUE(Read[1].toArray()[4].toArray()[1].toString().startsWith(QStringLiteral("b'\\x00\\xff")));
    EXPECT_EQ(Read[1].toArray()[0].toArray()[1].toInt(), 1);
    EXPECT_EQ(Read[1].toArray()[1].toArray()[1].toInt(), 7);
    EXPECT_EQ(Read[2].toArray()[1].toArray()[1].toInt(), -3);
    EXPECT_EQ(Read[1].toArray()[2].toArray()[1].toString(), QStringLiteral("2024-02-29 13:45:10"));
    EXPECT_EQ(Read[2].toArray()[2].toArray()[1].toString(), QStringLiteral("1999-12-31 23:59:59"));

    // dBase III leaves the blob out; over-long texts are cut to the field.
    TKMExport2DBF V3;
    V3.SetSrcDataset(Q.get());
    V3.CheckMappings();
    EXPECT_EQ(V3.Mappings()->Count(), 4);
    EXPECT_EQ(V3.Mappings()->IndexOfTrgName(QStringLiteral("BIN")), -1);
}

// Numeric fields hold up to 20 characters: decimals of 18 digits get their declared scale and
// room for every digit, the point and the sign, and are written from their exact digits, so
// that a reader of the raw field text (dbfread) finds them whole.
TEST_F(ExportFormats, DbfNumericFieldsKeepEveryDigitOfADecimal)
{
    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    KM_TARGET(T, kmdbtest::Backend::PostgreSQL);
    const QString Table = kmtest::UniqueName(QStringLiteral("kmdbfnum")).toLower();
    T.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (id int, amount numeric(18,4), small numeric(18,5), whole numeric(18,0))").arg(Table),
        QStringLiteral("INSERT INTO %1 VALUES (1, 12345678901234.5678, '-123456789012.34567', -999999999999999999), "
                       "(2, -0.0001, 0.00005, 123456789012345678), "
                       "(3, -12345678901234.5678, -1234567890123.5, -1.5)").arg(Table),
    });
    const auto Drop = qScopeGuard([&] { T.exec(QStringLiteral("DROP TABLE %1").arg(Table)); });
    auto C = T.connect();
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Table));
    Q.Open();
    TKMExport2DBF E;
    E.SetSrcDataset(&Q);
    E.SetVersion(dBaseIII);
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("exact.dbf"));
    E.ExportToFile(Out);
    ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
    const QJsonArray Read = PythonJson(QStringLiteral("import json, sys, dbfread\n"
                                                      "t = dbfread.DBF(sys.argv[1], raw=True)\n"
                                                      "print(json.dumps([[v.decode('ascii').strip() for v in r.values()] for r in t]))\n"),
                                       {Out});
    ASSERT_EQ(Read.size(), 3);
    struct {
        int Row;
        int Col;
        const char* Text;
    } Cases[] = {{0, 1, "12345678901234.5678"}, {0, 2, "-123456789012.34567"}, {0, 3, "-999999999999999999"},
                 {1, 1, "-0.0001"}, {1, 2, "0.00005"}, {1, 3, "123456789012345678"},
                 {2, 1, "-12345678901234.5678"}, {2, 2, "-1234567890123.50000"}, {2, 3, "-2"}};
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Text);
        EXPECT_EQ(Read[K.Row].toArray()[K.Col].toString(), QString::fromLatin1(K.Text));
    }
}

// SQLite keeps every integer in 64 bits: an INTEGER column gets the width of the longest one.
// A PostgreSQL enum column is as wide as its longest label.
TEST_F(ExportFormats, DbfWidthsHoldSixtyFourBitIntegersAndEnumLabels)
{
    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    const auto Export = [&](TDataSet& DS, const QString& Name) {
        TKMExport2DBF E;
        E.SetSrcDataset(&DS);
        E.SetVersion(dFoxPro);
        E.CheckMappings();
        const QString Out = Path(Name);
        E.ExportToFile(Out);
        EXPECT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        return PythonJson(QStringLiteral("import json, sys, dbfread\n"
                                         "t = dbfread.DBF(sys.argv[1], raw=True)\n"
                                         "print(json.dumps([[f.name + ':' + f.type + ':' + str(f.length) for f in t.fields]] + "
                                         "[[v.decode('utf-8').strip() for v in r.values()] for r in t]))\n"),
                          {Out});
    };
    FTarget->exec(QStringList{QStringLiteral("CREATE TABLE IF NOT EXISTS WIDEINT (V INTEGER)"),
                              QStringLiteral("DELETE FROM WIDEINT"),
                              QStringLiteral("INSERT INTO WIDEINT VALUES (-9223372036854775807), (9223372036854775807), (7)")});
    auto Q = Open(QStringLiteral("SELECT V FROM WIDEINT ORDER BY V"));
    const QJsonArray Wide = Export(*Q, QStringLiteral("wideint.dbf"));
    ASSERT_EQ(Wide.size(), 4);
    EXPECT_EQ(Wide[0].toArray()[0].toString(), QStringLiteral("V:N:20"));
    EXPECT_EQ(Wide[1].toArray()[0].toString(), QStringLiteral("-9223372036854775807"));
    EXPECT_EQ(Wide[3].toArray()[0].toString(), QStringLiteral("9223372036854775807"));

    KM_TARGET(T, kmdbtest::Backend::PostgreSQL);
    const QString Type = kmtest::UniqueName(QStringLiteral("kmrating"));
    T.exec(QStringLiteral("CREATE TYPE %1 AS ENUM ('G', 'PG', 'NC-17')").arg(Type));
    {
        auto C = T.connect();
        TKMQuery P;
        P.SetConnection(C.get());
        P.SetSQL(QStringLiteral("SELECT r::%1 AS rating FROM (VALUES ('NC-17'), ('G')) AS v(r)").arg(Type));
        P.Open();
        const QJsonArray Rated = Export(P, QStringLiteral("enum.dbf"));
        ASSERT_EQ(Rated.size(), 3);
        EXPECT_EQ(Rated[0].toArray()[0].toString(), QStringLiteral("RATING:C:5"));
        EXPECT_EQ(Rated[1].toArray()[0].toString(), QStringLiteral("NC-17"));
        EXPECT_EQ(Rated[2].toArray()[0].toString(), QStringLiteral("G"));
    }
    T.exec(QStringLiteral("DROP TYPE %1").arg(Type));
}

// An edge table through dBase III and FoxPro, read back by dbfread with the code page the
// header declares: 64-bit extremes, decimals of 18 and 16 integer digits, Cyrillic text, NULLs
// and a double beyond any fixed width. A value that a table cannot hold stops the export with a message that
// names the field and the row, and leaves neither the table nor its memo file behind; under the
// error policy that ignores errors, characters the code page lacks are counted and logged.
TEST_F(ExportFormats, DbfEdgeValuesReadBackExactlyOrStopTheExport)
{
    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    FTarget->exec(QStringList{
        QStringLiteral("DROP TABLE IF EXISTS DBFEDGE"),
        QStringLiteral("CREATE TABLE DBFEDGE (ID INTEGER, BIG BIGINT, N0 NUMERIC(18,0), N2 NUMERIC(18,2), "
                       "PRICE NUMERIC(10,2), R DOUBLE, NOTE TEXT, TXT VARCHAR(20))"),
        QStringLiteral("INSERT INTO DBFEDGE VALUES (1, -9223372036854775808, 999999999999999999, "
                       "-9999999999999999, 12.25, 1e300, 'Примечание', 'Привет, мир')"),
        QStringLiteral("INSERT INTO DBFEDGE VALUES (2, 9223372036854775807, -999999999999999999, "
                       "1234567890123456, -0.01, -0.000125, 'plain', 'plain')"),
        QStringLiteral("INSERT INTO DBFEDGE VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
        // A value beyond its column's declared precision (SQLite does not hold to it).
        QStringLiteral("DROP TABLE IF EXISTS DBFWIDE"),
        QStringLiteral("CREATE TABLE DBFWIDE (ID INTEGER, NOTE TEXT, N5 NUMERIC(16,5))"),
        QStringLiteral("INSERT INTO DBFWIDE VALUES (1, 'memo', 1.5), (2, 'memo', 9223372036854775807)"),
    });
    // Every value as exact text: numbers through Python's Decimal, so that no digit is lost
    // on the way.
    const QString Reader = QStringLiteral(
        "import json, sys, dbfread, decimal\n"
        "class P(dbfread.FieldParser):\n"
        "    def parseN(self, field, data):\n"
        "        data = data.strip()\n"
        "        return None if not data else str(decimal.Decimal(data.decode('ascii')))\n"
        "t = dbfread.DBF(sys.argv[1], parserclass=P, char_decode_errors='strict')\n"
        "rows = [[f.name + ':' + f.type + ':' + str(f.length) + ':' + str(f.decimal_count) for f in t.fields]]\n"
        "for r in t:\n"
        "    rows.append([None if v is None else str(v) for v in r.values()])\n"
        "print(json.dumps(rows))\n");
    const auto Norm = [](QString S) {
        // Decimal texts compared as numbers: no trailing zeros of a fraction.
        if (S.contains(u'.') && !S.contains(u'E', Qt::CaseInsensitive)) {
            while (S.endsWith(u'0'))
                S.chop(1);
            if (S.endsWith(u'.'))
                S.chop(1);
        }
        return S == u"-0" ? QStringLiteral("0") : S;
    };
    struct Case {
        const char* Name;
        TdBaseVersion Version;
        quint8 LanguageID;
        const char* Table;
        TErrorHandlingType Errors;
        const char* Failure;  // parts of the message; null: the export succeeds
        qint64 Unmapped;
    };
    const Case Cases[] = {
        {"foxpro-1251", dFoxPro, 201, "DBFEDGE", ehtCancel, nullptr, 0},
        {"dbase3-1251-header-byte-ignored", dBaseIII, 201, "DBFEDGE", ehtCancel, "NOTE|1|437", 0},
        {"dbase3-ignore-counts", dBaseIII, 0, "DBFEDGE", ehtIgnore, nullptr, 19},
        {"foxpro-too-wide", dFoxPro, 201, "DBFWIDE", ehtCancel, "N5|2|9223372036854775807", 0},
        {"dbase3-too-wide", dBaseIII, 0, "DBFWIDE", ehtCancel, "N5|2|18", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Q = Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(C.Table)));
        QDir Folder(Path(QLatin1String(C.Name)));
        ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
        QString Log;
        QTextStream LogWriter(&Log);
        TKMExport2DBF E;
        E.SetSrcDataset(Q.get());
        E.SetVersion(C.Version);
        E.SetLanguageID(C.LanguageID);
        E.SetErrorHandlingType(C.Errors);
        E.SetLogFileWriter(&LogWriter);
        E.CheckMappings();
        const QString Out = Folder.filePath(QStringLiteral("edge.dbf"));
        bool Failed = false;
        try {
            E.ExportToFile(Out);
            Failed = E.ExportResult().Fail;
        } catch (const std::exception&) {
            // A cancelled run leaves its message in the result.
            Failed = true;
        }
        if (C.Failure) {
            EXPECT_TRUE(Failed);
            for (const QString& Part : QString::fromLatin1(C.Failure).split(u'|'))
                EXPECT_TRUE(E.ExportResult().ErrorMessage.contains(Part)) << E.ExportResult().ErrorMessage.toStdString();
            // Neither the table nor its memo file (nor a temporary file) is left.
            EXPECT_EQ(Folder.entryList(QDir::Files | QDir::Hidden), QStringList());
            continue;
        }
        ASSERT_FALSE(Failed) << E.ExportResult().ErrorMessage.toStdString();
        LogWriter.flush();
        EXPECT_EQ(E.UnmappedChars(), C.Unmapped);
        EXPECT_EQ(Log.contains(QStringLiteral("written as \"?\": %1.").arg(C.Unmapped)), C.Unmapped > 0) << Log.toStdString();
        const QJsonArray Read = PythonJson(Reader, {Out});
        ASSERT_EQ(Read.size(), Q->RecordCount() + 1);
        QStringList Fields;
        for (const QJsonValue& V : Read[0].toArray())
            Fields << V.toString();
        const bool Fox = C.Version == dFoxPro;
        // 64-bit integers with their sign, decimals with every digit, point and sign and their
        // declared scale; a FoxPro currency amount only where the declared digits fit one.
        EXPECT_EQ(Fields, (QStringList{QStringLiteral("ID:N:20:0"), QStringLiteral("BIG:N:20:0"),
                                       QStringLiteral("N0:N:19:0"), QStringLiteral("N2:N:20:2"),
                                       Fox ? QStringLiteral("PRICE:Y:8:4") : QStringLiteral("PRICE:N:12:2"),
                                       QStringLiteral("R:N:20:9"), QStringLiteral("NOTE:M:10:0"),
                                       QStringLiteral("TXT:C:20:0")}));
        int Row = 1;
        for (Q->First(); !Q->Eof(); Q->Next(), ++Row) {
            const QJsonArray R = Read[Row].toArray();
            for (int I = 0; I < Q->FieldCount(); ++I) {
                const TField& F = Q->Fields()[I];
                SCOPED_TRACE(QStringLiteral("row %1 %2").arg(Row).arg(F.FieldName()).toStdString());
                const QJsonValue V = R[I];
                if (F.IsNull()) {
                    // A currency field has no empty form: it reads as zero.
                    if (Fox && F.FieldName() == u"PRICE") {
                        EXPECT_EQ(Norm(V.toString()), QStringLiteral("0"));
                    } else {
                        EXPECT_TRUE(V.isNull() || V.toString().isEmpty()) << V.toString().toStdString();
                    }
                } else if (F.FieldName() == u"R") {
                    EXPECT_EQ(V.toString().toDouble(), F.AsFloat()) << V.toString().toStdString();
                } else if (F.FieldName() == u"NOTE" || F.FieldName() == u"TXT") {
                    // Code page 437 lacks the Cyrillic letters: each is one "?".
                    QString Want = F.AsString();
                    if (!Fox)
                        Want = FromOemCodePage(ToOemCodePage(Want));
                    EXPECT_EQ(V.toString(), Want);
                } else {
                    EXPECT_EQ(Norm(V.toString()), Norm(F.AsBCD()));
                }
            }
        }
    }
}
