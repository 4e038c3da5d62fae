// DBF export read back by Python's dbfread and by LibreOffice, memo files included; the header
// and descriptors byte for byte; the dialects' types; field names made valid.
#include "kmExport_DBF.h"

#include "kmExportFormatsFixture.h"
#include "kmRtlSettings.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>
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
        E.CheckMappings();
        const QString Out = Path(QStringLiteral("all%1.dbf").arg(int(Version)));
        E.ExportToFile(Out);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        const QJsonArray Read = PythonJson(DbfReader, {Out, QStringLiteral("cp437")});
        ASSERT_EQ(Read.size(), 5);
        QStringList Fields;
        for (const QJsonValue& V : Read[0].toArray())
            Fields << V.toString();
        const QString DT = Version == dFoxPro ? QStringLiteral("MOMENT:T:8:0") : QStringLiteral("MOMENT:C:30:0");
        const QString TM = Version == dFoxPro ? QStringLiteral("CLOCK:T:8:0")
            : QStringLiteral("CLOCK:C:%1:0").arg(UserFormatSettings().LongTimeFormat.size() + 1);
        const QString Last = Version == dFoxPro ? QStringLiteral("PRICE:Y:8:4")
            : QStringLiteral("PRICE:N:19:4");
        // ID is an SQLite INTEGER, which holds 64 bits: the longest value's 20 characters (19 in
        // dBase III).
        EXPECT_EQ(Fields, (QStringList{Version == dFoxPro ? QStringLiteral("ID:N:20:0") : QStringLiteral("ID:N:19:0"),
                                       QStringLiteral("SMALL:N:6:0"),
                                       Version == dFoxPro ? QStringLiteral("BIG:N:20:0") : QStringLiteral("BIG:N:19:0"),
                                       QStringLiteral("NAME:C:40:0"), QStringLiteral("NOTE:M:10:0"),
                                       Version == dFoxPro ? QStringLiteral("AMOUNT:N:20:9") : QStringLiteral("AMOUNT:N:19:9"),
                                       Last, QStringLiteral("FLAG:L:1:0"), QStringLiteral("DAY:D:8:0"), DT, TM}));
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
    // NAME is VARCHAR(40) here, ID an SQLite INTEGER of 64 bits (19 digits in dBase III):
    // 1 + 19 + 40 + 8 bytes a record.
    ASSERT_EQ(B.size(), 32 + 3 * 32 + 1 + 2 * 68 + 1);
    EXPECT_EQ(quint8(B[0]), 3);
    EXPECT_EQ(quint8(B[1]), QDate::currentDate().year() - 1900);
    EXPECT_EQ(qFromLittleEndian<quint32>(B.constData() + 4), 2u);
    EXPECT_EQ(qFromLittleEndian<quint16>(B.constData() + 8), 3 * 32 + 33);
    EXPECT_EQ(qFromLittleEndian<quint16>(B.constData() + 10), 68);
    EXPECT_EQ(B.mid(32, 32), QByteArray("ID\0\0\0\0\0\0\0\0\0N\1\0\0\0\x13\0", 18) + QByteArray(14, '\0'));
    EXPECT_EQ(B.mid(64 + 11, 7), QByteArray("C\x14\0\0\0\x28\0", 7));
    EXPECT_EQ(B.mid(96 + 11, 7), QByteArray("D\x3C\0\0\0\x08\0", 7));
    EXPECT_EQ(B[128], '\x0D');
    EXPECT_EQ(B.mid(129, 68), QByteArray(" ") + QByteArray("1").rightJustified(19, ' ') +
                                  QByteArray("plain").leftJustified(40, ' ') + QByteArray("20240229"));
    // Nulls are blanks, whatever the type.
    EXPECT_EQ(B.mid(197, 68), QByteArray(" ") + QByteArray("2").rightJustified(19, ' ') + QByteArray(48, ' '));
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

// Numeric fields hold up to 20 characters: decimals and currency amounts of 18 digits are
// written from their exact digits, rounded half away from zero to the field's decimals (four
// here), and a reader of the raw field text (dbfread) finds them whole.
TEST_F(ExportFormats, DbfNumericFieldsKeepEveryDigitOfADecimal)
{
    KM_REQUIRE(HaveDbfread(), "dbfread (python3-dbfread) is not installed");
    KM_TARGET(T, kmdbtest::Backend::PostgreSQL);
    auto C = T.connect();
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT * FROM (VALUES (1, 12345678901234.5678::numeric(18,4), '-123456789012.34567'::numeric(18,5), "
                            "-999999999999999999::numeric(18,0)), "
                            "(2, -0.0001::numeric(18,4), 0.00005::numeric(18,5), 123456789012345678::numeric(18,0)), "
                            "(3, -12345678901234.5678::numeric(18,4), -1234567890123.5::numeric(18,5), -1.5::numeric(18,0))) "
                            "AS v(id, amount, small, whole)"));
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
    // An integer of 18 digits and its sign fill the 19 characters of a dBase III numeric field
    // without the four decimals' zeros; a value whose own digits, point and sign need 20 is
    // dBase's overflow mark rather than other digits.
    struct {
        int Row;
        int Col;
        const char* Text;
    } Cases[] = {{0, 1, "12345678901234.5678"}, {0, 2, "-123456789012.3457"}, {0, 3, "-999999999999999999"},
                 {1, 1, "-0.0001"}, {1, 2, "0.0001"}, {1, 3, "123456789012345678"},
                 {2, 1, "*******************"}, {2, 2, "-1234567890123.5000"}, {2, 3, "-2.0000"}};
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
