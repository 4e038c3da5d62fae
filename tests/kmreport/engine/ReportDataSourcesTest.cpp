// A report's data sources walked record by record: the listing of a scratch folder tree, the
// lines of text files in their encodings, a list of lines, a SQLite data set; each filtered and
// sorted, and the errors that a wrong description, a missing folder or file, or a filter or sort
// order naming no field give.
#include "ReportTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateTime.h"
#include "kmTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// A report that answers dataset_field_val(StepNo, FieldName) from its data source, so that
// filters can read the current record.
class TFieldReport : public TKMReport {
public:
    // Announces two parameters for dataset_field_val, in any letter case, and leaves other
    // functions to the base class. It must agree with GetFunctionValue(), which reads the second
    // one.
    void GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
                               TFunctionParamDefs& FunctionParamDefs) override
    {
        if (FunctionName.compare(QLatin1String("dataset_field_val"), Qt::CaseInsensitive) == 0)
            FunctionParamCount = 2;
        else
            TKMReport::GetFunctionParamCount(Sender, FunctionName, FunctionParamCount, FunctionParamDefs);
    }
    // Supplies the value for the function announced above: the field named by the second
    // parameter, read from the current record. The step number in the first parameter is ignored,
    // so the filters can pass any number.
    void GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName, const TFunctionParams& FunctionParams,
                          TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg) override
    {
        if (FunctionName.compare(QLatin1String("dataset_field_val"), Qt::CaseInsensitive) != 0) {
            TKMReport::GetFunctionValue(Sender, FunctionName, FunctionParams, FunctionValue, CancelCalcExpression,
                                        ErrMsg);
            return;
        }
        // The name arrives as a quoted literal and is unquoted first. The result is always text,
        // which is why filters compare even numeric fields with quoted values such as '0'.
        FunctionValue.AValue = DataOptions()->DatasetFieldStringVal(UnquoteStringLiteral(FunctionParams.value(1).ParamValue));
        FunctionValue.AType = fptString;
    }
};

// Replaces whatever the file held, since WriteOnly truncates. A failed ASSERT leaves only this
// helper; the calling test carries on with the failure recorded.
void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

class ReportDataSourcesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestObjects(); }

    // A data source of the given kind naming Database.
    void Describe(TkmReportDataSourceType Kind, const QString& Database)
    {
        TConnectionAttrs Attrs;
        Attrs.Initialize(Kind == rdstFileSystem ? dbtFileSystem : dbtFireDAC, ddUnknown,
                         Kind == rdstFileSystem ? dntFolder : dntFile);
        Attrs.SetParamValue(cprDatabase, Database);
        // The attributes come first because setting them picks a source type of its own; the call
        // after it then fixes the kind that is wanted, which matters for text files.
        D()->SetConnectionAttrs(&Attrs);
        D()->SetDataSourceType(Kind);
    }
    // Builds the XML description of a file listing. The mark numbers follow the XML, not the
    // parameter list: %3 is Hidden and %4 is Subfolders, so arg() gets those two in the opposite
    // order.
    static QString Listing(const QString& Source, const QString& Mask, const char* Subfolders = "0",
                           const char* Hidden = "0")
    {
        return QStringLiteral("<Dataset>\r\n  <Source>%1</Source>\r\n  <Options>\r\n    <FileMask>%2</FileMask>\r\n"
                              "    <IncludeReadOnly>1</IncludeReadOnly>\r\n    <IncludeHidden>%3</IncludeHidden>\r\n"
                              "    <IncludeSystem>0</IncludeSystem>\r\n    <IncludeSubFolders>%4</IncludeSubFolders>\r\n"
                              "  </Options>\r\n</Dataset>")
            .arg(Source, Mask, QLatin1String(Hidden), QLatin1String(Subfolders));
    }
    // One field of every record, from the first on, joined by blanks.
    QString Column(const QString& Field)
    {
        // For listings and lines, DatasetFirst() stands before the first record, so a
        // DatasetNext() is needed to reach it. A database source stands on its first record
        // straight away and would lose it in this loop; that test uses a loop of its own.
        QStringList Values;
        D()->DatasetFirst();
        for (D()->DatasetNext(); !D()->IsDatasetEof(); D()->DatasetNext())
            Values << D()->DatasetFieldStringVal(Field);
        return Values.join(u' ');
    }
    // The names of the listed entries relative to the scratch folder.
    QString Names()
    {
        // Walks the records as Column() does, but cuts the scratch path off so that the expected
        // names do not depend on where the folder lies.
        QStringList Values;
        D()->DatasetFirst();
        for (D()->DatasetNext(); !D()->IsDatasetEof(); D()->DatasetNext())
            Values << QDir(Root()).relativeFilePath(D()->DatasetFieldStringVal(QStringLiteral("FullPath")));
        return Values.join(u' ');
    }
    // Activation anew from an empty source.
    QString Activate()
    {
        // A source that already holds rows is not built again, so it is emptied first. The result
        // is the error message, or an empty string on success.
        D()->DeactivateDataset();
        return RaisedMessage([&] { D()->ActivateDataset(); });
    }
    TkmReportDataOptions* D() { return Report.DataOptions(); }
    QString Root() const { return Scratch.path(); }

    // A tree: a.csv (10 bytes), B.txt (3), c.TXT (1), .hidden.txt, sub/d.txt (5),
    // sub/deep/e.csv (2), and a link from sub/deep/up back to the root.
    void MakeTree()
    {
        WriteFile(Scratch.file(QStringLiteral("a.csv")), "0123456789");
        WriteFile(Scratch.file(QStringLiteral("B.txt")), "abc");
        WriteFile(Scratch.file(QStringLiteral("c.TXT")), "x");
        WriteFile(Scratch.file(QStringLiteral(".hidden.txt")), "h");
        ASSERT_TRUE(QDir(Root()).mkpath(QStringLiteral("sub/deep")));
        WriteFile(Scratch.file(QStringLiteral("sub/d.txt")), "12345");
        WriteFile(Scratch.file(QStringLiteral("sub/deep/e.csv")), "ee");
        // QFile::link() takes the target first and the link's name second. The link forms a cycle,
        // which a listing of all subfolders must not run around.
        ASSERT_TRUE(QFile::link(Root(), Scratch.file(QStringLiteral("sub/deep/up"))));
    }

    // Declared before Report, so it is destroyed after it.
    kmtest::ScratchDir Scratch;
    TFieldReport Report;
};

TEST_F(ReportDataSourcesTest, FileListingOfAFolderTree)
{
    MakeTree();
    Describe(rdstFileSystem, Root());
    EXPECT_EQ(D()->DataSourceType(), rdstFileSystem);
    D()->SetDatasetText(DefaultDatasetText(rdstFileSystem));
    const QDateTime Written(QDate(2021, 3, 4), QTime(5, 6, 7));
    // Gives one file a known modification time to compare with; Qt can set file times only on an
    // open file.
    QFile Csv(Scratch.file(QStringLiteral("a.csv")));
    ASSERT_TRUE(Csv.open(QIODevice::ReadWrite));
    ASSERT_TRUE(Csv.setFileTime(Written, QFileDevice::FileModificationTime));
    Csv.close();

    // Describing the source reads nothing; the rows come with activation.
    EXPECT_FALSE(D()->IsDatasetActive());
    ASSERT_EQ(Activate(), QString());
    EXPECT_TRUE(D()->IsDatasetActive());
    EXPECT_FALSE(D()->IsDatasetEmpty());
    // Files and folders, no hidden ones, ordered by full path without regard to case.
    EXPECT_EQ(Names(), QStringLiteral("a.csv B.txt c.TXT sub"));
    // The mark is 1 for a file and 0 for a folder.
    EXPECT_EQ(Column(QStringLiteral("FileFolderMark")), QStringLiteral("1 1 1 0"));
    EXPECT_EQ(Column(QStringLiteral("itemsize")), QStringLiteral("10 3 1 0"));
    EXPECT_EQ(Column(QStringLiteral("ItemName")), QStringLiteral("a.csv B.txt c.TXT sub"));
    // A folder has an empty type, hence the blank at the end.
    EXPECT_EQ(Column(QStringLiteral("ItemType")), QStringLiteral("CSV TXT TXT "));
    // An unknown field gives an empty value for each record, not an error: four empty values
    // joined make three blanks.
    EXPECT_EQ(Column(QStringLiteral("NoSuchField")), QStringLiteral("   "));

    // Field values of the first record.
    D()->DatasetFirst();
    D()->DatasetNext();
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("ItemSize")), 10.0);
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("FileFolderMark")), 1.0);
    // In a date-time counted in days, 1e-6 is about 0.09 seconds, enough for rounding but not for
    // a wrong second.
    EXPECT_NEAR(D()->DatasetFieldFloatVal(QStringLiteral("ItemLastModified")), QDateTimeToDateTime(Written), 1e-6);
    // Text that is no number reads as 0.0.
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("FullPath")), 0.0);
    EXPECT_EQ(D()->DatasetFieldDataType(QStringLiteral("ItemCreated")), ftDateTime);
    EXPECT_EQ(D()->DatasetFieldDataType(QStringLiteral("ItemSize")), ftInteger);
    EXPECT_EQ(D()->DatasetFieldDataType(QStringLiteral("ItemName")), ftString);
    EXPECT_EQ(D()->DatasetFieldSize(QStringLiteral("ItemType")), 20);
    EXPECT_EQ(D()->DatasetFieldSize(QStringLiteral("FullPath")), 255);
    EXPECT_FALSE(D()->DatasetFieldIsNull(QStringLiteral("FullPath")));
    EXPECT_FALSE(D()->DatasetFieldBooleanVal(QStringLiteral("FullPath")));
    EXPECT_EQ(D()->DatasetFieldHexStringVal(QStringLiteral("FullPath")), QString());
    EXPECT_FALSE(D()->DatasetFieldUnknown(QStringLiteral("itemlastaccessed")));
    EXPECT_TRUE(D()->DatasetFieldUnknown(QStringLiteral("ListItem")));
    QString Value;
    bool IsNull = true;
    TFieldType Type = ftUnknown;
    D()->GetDatasetFieldInfo(QStringLiteral("ItemName"), Value, IsNull, Type);
    EXPECT_EQ(Value, QStringLiteral("a.csv"));
    EXPECT_FALSE(IsNull);
    EXPECT_EQ(Type, ftString);
    // The entry "old" must vanish: a listing replaces the caller's list, whereas the database
    // source further down appends to it.
    QStringList Fields{QStringLiteral("old")};
    D()->GetDatasetFieldList(Fields);
    EXPECT_EQ(Fields.join(u','), QStringLiteral("FileFolderMark,FullPath,ItemSize,ItemLastModified,ItemCreated,"
                                                "ItemLastAccessed,ItemName,ItemType"));
    // Outside the rows: empty values, no error.
    D()->DatasetLast();
    // DatasetLast() stands on the last record, not behind it; it takes one more step to reach the
    // end.
    EXPECT_FALSE(D()->IsDatasetEof());
    EXPECT_EQ(D()->DatasetFieldStringVal(QStringLiteral("ItemName")), QStringLiteral("sub"));
    D()->DatasetNext();
    EXPECT_TRUE(D()->IsDatasetEof());
    EXPECT_EQ(D()->DatasetFieldStringVal(QStringLiteral("ItemName")), QString());
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("ItemSize")), 0.0);

    // A listing that has rows is not built again.
    WriteFile(Scratch.file(QStringLiteral("z.txt")), "z");
    D()->ActivateDataset();
    EXPECT_EQ(Names(), QStringLiteral("a.csv B.txt c.TXT sub"));
    // Only this lets the new z.txt in: the activation above left the old rows alone, and the cases
    // below expect the file.
    D()->DeactivateDataset();
    EXPECT_FALSE(D()->IsDatasetActive());
    EXPECT_TRUE(D()->IsDatasetEmpty());
    EXPECT_TRUE(D()->DatasetFieldIsNull(QStringLiteral("FullPath")));

    struct TCase {
        const char* Name;
        QString Description;
        const char* Sort;
        const char* Entries;
    };
    // Masks ignore case and may be followed by a blank, so "*.TXT; *.csv" finds B.txt. The value "
    // 1" with its leading blank does not switch hidden entries on. With the largest first, the
    // sizes run 10, 5, 3, 2, 1, 1, and the tie between c.TXT and z.txt is settled by ItemName. The
    // link appears as a folder but is not entered.
    const TCase Cases[] = {
        {"files of two masks in all subfolders; the link back to the root is not followed again",
         Listing(QStringLiteral("FILES"), QStringLiteral("*.TXT; *.csv"), "1"), "",
         "a.csv B.txt c.TXT sub/d.txt sub/deep/e.csv z.txt"},
        {"folders only", Listing(QStringLiteral("folders"), QStringLiteral("*.*"), "1"), "", "sub sub/deep sub/deep/up"},
        {"hidden entries only with exactly 1", Listing(QStringLiteral("FILES"), QStringLiteral("*.txt"), "0", " 1"),
         "", "B.txt c.TXT z.txt"},
        {"hidden entries included", Listing(QStringLiteral("FILES"), QStringLiteral("*.txt"), "0", "1"), "",
         ".hidden.txt B.txt c.TXT z.txt"},
        {"largest first, equal sizes by name", Listing(QStringLiteral("FILES"), QStringLiteral("*.*"), "1"),
         "ItemSize desc; ItemName", "a.csv sub/d.txt B.txt sub/deep/e.csv c.TXT z.txt"},
        {"by type descending then by path", Listing(QStringLiteral("FILES"), QStringLiteral("*.*")),
         "itemtype DESCENDING;FullPath", "B.txt c.TXT z.txt a.csv"},
        {"by name in any case", Listing(QStringLiteral("FILES"), QStringLiteral("?.*")), "ITEMNAME asc",
         "a.csv B.txt c.TXT z.txt"},
    };
    for (const TCase& C : Cases) {
        D()->SetDatasetText(C.Description);
        D()->SetSortOrder(QLatin1String(C.Sort));
        EXPECT_EQ(Activate(), QString()) << C.Name;
        EXPECT_EQ(Names(), QLatin1String(C.Entries)) << C.Name;
        // Sorting keeps the six columns of a row.
        if (D()->IsDatasetActive()) {
            // There are eight field names but six columns, so two of the fields are not columns of
            // their own. The check for an active source comes first because front() needs a row.
            EXPECT_EQ(D()->FileFolderList().front().size(), 6) << C.Name;
        }
    }
}

TEST_F(ReportDataSourcesTest, FileListingFilterAndErrors)
{
    MakeTree();
    Describe(rdstFileSystem, Root());
    D()->SetDatasetText(Listing(QStringLiteral("FILES_AND_FOLDERS"), QStringLiteral("*.*"), "1"));
    // The blanks around the condition must do no harm.
    D()->SetFilter(QStringLiteral("  dataset_field_val(1, 'ItemType') = 'TXT'  "));
    EXPECT_EQ(Activate(), QString());
    EXPECT_EQ(Names(), QStringLiteral("B.txt c.TXT sub/d.txt"));
    // The mark is compared as text, since the function returns a string. The link counts as a
    // folder, so three entries remain, in descending path order.
    D()->SetFilter(QStringLiteral("dataset_field_val(1, 'FileFolderMark') = '0'"));
    D()->SetSortOrder(QStringLiteral("FullPath desc"));
    EXPECT_EQ(Activate(), QString());
    EXPECT_EQ(Names(), QStringLiteral("sub/deep/up sub/deep sub"));
    D()->SetFilter(QString());
    D()->SetSortOrder(QString());

    const QString Missing = Scratch.file(QStringLiteral("none"));
    struct TCase {
        const char* Name;
        QString Folder;
        QString Description;
        const char* Filter;
        const char* Sort;
        QString Message;
    };
    const QString InvalidXml = QStringLiteral("KMR-00001: Invalid XML description of the dataset.");
    // "1 = 1" is a valid expression but reads no field, and that alone makes it an invalid filter.
    // "ItemSize;" fails because the part after the semicolon is empty, so a trailing separator is
    // not tolerated.
    const TCase Cases[] = {
        {"missing folder", Missing, DefaultDatasetText(rdstFileSystem), "", "",
         QStringLiteral("KMR-00002: Folder does not exist:\r\n") + Missing},
        {"a file is no folder", Scratch.file(QStringLiteral("a.csv")), DefaultDatasetText(rdstFileSystem), "", "",
         QStringLiteral("KMR-00002: Folder does not exist:\r\n") + Scratch.file(QStringLiteral("a.csv"))},
        {"no Dataset element", Root(), QStringLiteral("<Source>FILES</Source>"), "", "", InvalidXml},
        {"unclosed Dataset element", Root(), QStringLiteral("<Dataset><Source>FILES</Source>"), "", "", InvalidXml},
        {"unknown source", Root(), QStringLiteral("<dataset><source>DRIVES</source></dataset>"), "", "", InvalidXml},
        {"filter names no field", Root(), DefaultDatasetText(rdstFileSystem), "1 = 1", "",
         QStringLiteral("KMR-00101: Invalid filter condition.")},
        {"unknown sort field", Root(), DefaultDatasetText(rdstFileSystem), "", "ItemSize; Owner desc",
         QStringLiteral("KMR-00100: Invalid sort order.")},
        {"empty sort part", Root(), DefaultDatasetText(rdstFileSystem), "", "ItemSize;",
         QStringLiteral("KMR-00100: Invalid sort order.")},
    };
    for (const TCase& C : Cases) {
        // Repeated for every case, because the folder is part of the connection attributes.
        Describe(rdstFileSystem, C.Folder);
        D()->SetDatasetText(C.Description);
        D()->SetFilter(QLatin1String(C.Filter));
        D()->SetSortOrder(QLatin1String(C.Sort));
        EXPECT_EQ(Activate(), C.Message) << C.Name;
        // An error closes the source.
        EXPECT_FALSE(D()->IsDatasetActive()) << C.Name;
    }
}

TEST_F(ReportDataSourcesTest, FoldersFoundFromTheTemplate)
{
    // The template lies two levels below the root, so "..\.." in the stored names leads back to
    // the scratch folder.
    ASSERT_TRUE(QDir(Root()).mkpath(QStringLiteral("reports/r1")));
    ASSERT_TRUE(QDir(Root()).mkpath(QStringLiteral("data/in")));
    WriteFile(Scratch.file(QStringLiteral("data/list.txt")), "one\r\n");
    WriteFile(Scratch.file(QStringLiteral("reports/r1/local.txt")), "local\r\n");
    Report.SetTemplateFileName(Scratch.file(QStringLiteral("reports/r1/report.dtt")));
    // A stored name counts from the template's folder whether or not anything is there, so a
    // missing file is reported (and never looked for) elsewhere.
    struct TCase {
        const char* Stored;
        QString Path;
    };
    const QString Data = Scratch.file(QStringLiteral("data"));
    // From reports/r1, "../../data\in" climbs to the root and goes down to data/in, whichever
    // separators are mixed. "DATA" comes back as written and is not matched to the existing
    // "data", and the double backslash after the placeholder counts as one separator.
    const TCase Cases[] = {
        {"..\\..\\data", Data},
        {"../../data\\in", Scratch.file(QStringLiteral("data/in"))},
        {"..\\..\\nothing", Scratch.file(QStringLiteral("nothing"))},
        {"..\\..\\data\\list.txt", Scratch.file(QStringLiteral("data/list.txt"))},
        {"<TEMPLATE_DIR>\\..\\..\\data", Data},
        {"<TEMPLATE_DIR>\\..\\..\\DATA", Scratch.file(QStringLiteral("DATA"))},
        {"<template_dir>\\\\local.txt", Scratch.file(QStringLiteral("reports/r1/local.txt"))},
        {"local.txt", Scratch.file(QStringLiteral("reports/r1/local.txt"))},
    };
    for (const TCase& C : Cases) {
        const QString Stored = QLatin1String(C.Stored);
        // Both functions must give the same path for files and folders alike; neither checks what
        // is found there.
        EXPECT_EQ(Report.ResolveFolderPath(Stored), C.Path) << C.Stored;
        EXPECT_EQ(Report.ResolveFilePath(Stored), C.Path) << C.Stored;
    }
    // An existing name stands as it is.
    EXPECT_EQ(Report.ResolveFolderPath(Data), Data);

    // A listing and a text file named relative to the template.
    Describe(rdstFileSystem, QStringLiteral("..\\..\\data"));
    // An empty mask restricts nothing, and FILES leaves out the folder "in", so only list.txt
    // remains.
    D()->SetDatasetText(Listing(QStringLiteral("FILES"), QString()));
    EXPECT_EQ(Activate(), QString());
    EXPECT_EQ(Column(QStringLiteral("ItemName")), QStringLiteral("list.txt"));
    // The dataset text still holds the listing's XML; a text file source takes no notice of it.
    Describe(rdstTextFile, QStringLiteral("<TEMPLATE_DIR>/local.txt"));
    EXPECT_EQ(Activate(), QString());
    EXPECT_EQ(Column(QStringLiteral("ListItem")), QStringLiteral("local"));
}

TEST_F(ReportDataSourcesTest, TextFileLinesInTheirEncodings)
{
    // Mixes CR LF and LF, holds an empty line and ends without a line break, so four lines are
    // expected.
    const QString Text = QStringLiteral("Grüße\r\nzweite € Zeile\n\nletzte");
    // The last argument asks for the byte order mark, by which the reader can tell the encoding.
    auto Bytes = [&](const TEncoding* E) { return WriteTextToBytes(Text, E, true); };
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase Cases[] = {
        {"UTF-8 with its mark", Bytes(TEncoding::UTF8())},
        {"UTF-8 without a mark", Text.toUtf8()},
        {"UTF-16 little-endian", Bytes(TEncoding::Unicode())},
        {"UTF-16 big-endian", Bytes(TEncoding::BigEndianUnicode())},
        {"the ANSI code page for bytes that are no UTF-8", EncodeCodePage(Text, AnsiCodePage())},
    };
    for (const TCase& C : Cases) {
        const QString File = Scratch.file(QStringLiteral("lines.txt"));
        WriteFile(File, C.Bytes);
        Describe(rdstTextFile, File);
        EXPECT_EQ(Activate(), QString()) << C.Name;
        // Checked with ASSERT because the next line dereferences the optional.
        ASSERT_TRUE(D()->DataList().has_value()) << C.Name;
        EXPECT_EQ(D()->DataList()->join(u'|'), QStringLiteral("Grüße|zweite € Zeile||letzte")) << C.Name;
    }

    // Long files are read in pieces: lines, multi-byte characters and CR LF pairs that straddle
    // the pieces come out whole; a last line break adds no empty line; a lone CR breaks a line.
    for (const TEncoding* E : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
        QStringList Expected;
        QString Long;
        // The run of "ü" grows from 0 to 36 characters, so characters and line ends fall at ever
        // different offsets. Six of the lines carry 70000 euro signs, 210000 bytes each in UTF-8.
        // The clef at the end takes four bytes in UTF-8 and a surrogate pair in UTF-16, and either
        // could be cut apart between pieces.
        for (int K = 0; K < 3000; ++K) {
            const QString Line = QStringLiteral("line %1 ").arg(K) + QString(K % 37, QChar(0x00FC)) +
                                 (K % 500 == 0 ? QString(70000, u'€') : QString()) + QStringLiteral("𝄞");
            Expected << Line;
            // The breaks rotate with K % 3 through CR LF, LF and CR. The last line, K = 2999, ends
            // in a lone CR, which must not add an empty line.
            Long += Line + (K % 3 == 0 ? QStringLiteral("\r\n") : K % 3 == 1 ? QStringLiteral("\n") : QStringLiteral("\r"));
        }
        const QString File = Scratch.file(QStringLiteral("long.txt"));
        WriteFile(File, WriteTextToBytes(Long, E, true));
        Describe(rdstTextFile, File);
        EXPECT_EQ(Activate(), QString()) << E->EncodingName().toStdString();
        ASSERT_TRUE(D()->DataList().has_value());
        EXPECT_EQ(D()->DataList()->size(), Expected.size()) << E->EncodingName().toStdString();
        // Compared inside EXPECT_TRUE, so a failure prints the encoding's name and not the two
        // huge lists.
        EXPECT_TRUE(*D()->DataList() == Expected) << E->EncodingName().toStdString();
    }
    // One byte that is no UTF-8 far behind the first piece makes the whole file ANSI.
    QByteArray Mixed = QString(100000, u'a').toUtf8() + "\n\xC3\xBC\n" + QByteArray(100000, 'b') + "\n\xFC";
    WriteFile(Scratch.file(QStringLiteral("mixed.txt")), Mixed);
    Describe(rdstTextFile, Scratch.file(QStringLiteral("mixed.txt")));
    EXPECT_EQ(Activate(), QString());
    ASSERT_EQ(D()->DataList()->size(), 4);
    // On their own these two bytes are valid UTF-8 for "ü". They must still be decoded by the code
    // page, because the 0xFC on the last line rules out UTF-8 for the whole file; a reader that
    // decided piece by piece would get this line wrong.
    EXPECT_EQ(D()->DataList()->at(1), DecodeCodePage("\xC3\xBC", AnsiCodePage()));
    EXPECT_EQ(D()->DataList()->at(3), DecodeCodePage("\xFC", AnsiCodePage()));

    // An empty file has no lines.
    WriteFile(Scratch.file(QStringLiteral("empty.txt")), QByteArray());
    Describe(rdstTextFile, Scratch.file(QStringLiteral("empty.txt")));
    EXPECT_EQ(Activate(), QString());
    // Active and empty are separate states: the file was loaded, it just has no lines.
    EXPECT_TRUE(D()->IsDatasetActive());
    EXPECT_TRUE(D()->IsDatasetEmpty());
    D()->DatasetFirst();
    // The position before the first record is not the end, even with no records; only the next
    // step reaches it.
    EXPECT_FALSE(D()->IsDatasetEof());
    D()->DatasetNext();
    EXPECT_TRUE(D()->IsDatasetEof());

    // A missing file, a folder and a device hold no lines.
    for (const QString& Name : {Scratch.file(QStringLiteral("none.txt")), Root(), QStringLiteral("/dev/zero")}) {
        // The device would never run out of bytes, so it has to be turned away before reading
        // starts.
        Describe(rdstTextFile, Name);
        EXPECT_EQ(Activate(), QStringLiteral("KMR-00003: File does not exist:\r\n") + Name);
        // No value at all, unlike the empty file above, which counts as loaded.
        EXPECT_FALSE(D()->DataList().has_value());
        EXPECT_FALSE(D()->IsDatasetActive());
    }
}

TEST_F(ReportDataSourcesTest, TextFileAndListFilterAndSort)
{
    const QString File = Scratch.file(QStringLiteral("names.txt"));
    WriteFile(File, "delta\r\nAlpha\r\ncharlie\r\nbravo\r\nalpha\r\n");
    Describe(rdstTextFile, File);
    struct TCase {
        const char* Filter;
        const char* Sort;
        const char* Lines;
    };
    // Sorting ignores case but keeps a fixed order for equal names: Alpha before alpha when
    // ascending, the reverse when descending. An unknown word after the field, such as "whatever",
    // means ascending. With > 'b', "bravo" stays, because it is longer than "b", while both
    // spellings of alpha go.
    const TCase Cases[] = {
        {"", "", "delta Alpha charlie bravo alpha"},
        {"", "ListItem", "Alpha alpha bravo charlie delta"},
        {"", "listitem descending", "delta charlie bravo alpha Alpha"},
        {"", "LISTITEM desc", "delta charlie bravo alpha Alpha"},
        {"", "ListItem whatever", "Alpha alpha bravo charlie delta"},
        {"dataset_field_val(1, 'ListItem') <> 'delta'", "", "Alpha charlie bravo alpha"},
        {"dataset_field_val(1, 'LISTITEM') > 'b'", "ListItem desc", "delta charlie bravo"},
    };
    for (const TCase& C : Cases) {
        D()->SetFilter(QLatin1String(C.Filter));
        D()->SetSortOrder(QLatin1String(C.Sort));
        EXPECT_EQ(Activate(), QString()) << C.Filter << C.Sort;
        EXPECT_EQ(Column(QStringLiteral("ListItem")), QLatin1String(C.Lines)) << C.Filter << C.Sort;
    }
    // A loaded file is not read, filtered or sorted again.
    WriteFile(File, "zulu\r\n");
    D()->ActivateDataset();
    EXPECT_EQ(Column(QStringLiteral("listitem")), QStringLiteral("delta charlie bravo"));
    // A listing's field is unknown to a list of lines; three empty values give two blanks.
    EXPECT_EQ(Column(QStringLiteral("FullPath")), QStringLiteral("  "));
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("ListItem")), 0.0);
    EXPECT_EQ(D()->DatasetFieldDataType(QStringLiteral("ListItem")), ftString);
    QStringList Fields{QStringLiteral("old")};
    D()->GetDatasetFieldList(Fields);
    EXPECT_EQ(Fields, QStringList{QStringLiteral("ListItem")});

    struct TError {
        const char* Filter;
        const char* Sort;
        const char* Message;
    };
    // In "Name ListItem" only the first word is taken as the field, so the valid name after it
    // does not help.
    const TError Errors[] = {
        {"1 = 1", "", "KMR-00101: Invalid filter condition."},
        {"", "Name", "KMR-00100: Invalid sort order."},
        {"", "Name ListItem", "KMR-00100: Invalid sort order."},
    };
    for (const TError& E : Errors) {
        D()->SetFilter(QLatin1String(E.Filter));
        D()->SetSortOrder(QLatin1String(E.Sort));
        EXPECT_EQ(Activate(), QLatin1String(E.Message));
        EXPECT_FALSE(D()->IsDatasetActive());
    }

    // A list source: the caller's lines, filtered and sorted once after each filling.
    D()->SetDataSourceType(rdstList);
    D()->SetFilter(QStringLiteral("dataset_field_val(1, 'ListItem') <> 'x'"));
    D()->SetSortOrder(QStringLiteral("ListItem"));
    // Setting the lines also marks them as not yet filtered and sorted, so the filter and order
    // set just before are applied at the next activation.
    D()->SetDataList(QStringList{QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("A"), QStringLiteral("c")});
    D()->ActivateDataset();
    EXPECT_EQ(Column(QStringLiteral("ListItem")), QStringLiteral("A b c"));
    D()->SetSortOrder(QStringLiteral("ListItem desc"));
    D()->ActivateDataset();
    // The new order has no effect, because these lines have already been through their one pass.
    EXPECT_EQ(Column(QStringLiteral("ListItem")), QStringLiteral("A b c"));
    D()->SetDataList(QStringList{QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("A")});
    D()->ActivateDataset();
    // The fresh lines are processed again, now in descending order and without "x".
    EXPECT_EQ(Column(QStringLiteral("ListItem")), QStringLiteral("b A"));
    D()->DeactivateDataset();
    // Deactivating discards the caller's lines, so they have to be set again before the next use.
    EXPECT_FALSE(D()->DataList().has_value());
    D()->ActivateDataset();
    // With no lines set, activation gives an empty source and raises nothing.
    EXPECT_TRUE(D()->IsDatasetActive());
    EXPECT_TRUE(D()->IsDatasetEmpty());
}

TEST_F(ReportDataSourcesTest, DatabaseSourceOverASQLiteFile)
{
    const QString File = Scratch.file(QStringLiteral("data.sqlite"));
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("datasources_fixture"));
        Db.setDatabaseName(File);
        ASSERT_TRUE(Db.open());
        QSqlQuery Q(Db);
        ASSERT_TRUE(Q.exec(QStringLiteral(
            "create table items (id integer primary key, name varchar(20), amount double, data blob, flag boolean)")));
        // The second row brings null values, and the third an empty blob that is not null.
        ASSERT_TRUE(Q.exec(QStringLiteral("insert into items values (1, 'one', 1.5, x'00ff10', 1), "
                                          "(2, 'two', null, null, 0), (3, 'three', 3.25, x'', 1)")));
        Q.finish();
        Db.close();
    }
    // Comes after the block because both Qt objects on this connection must be gone by now.
    QSqlDatabase::removeDatabase(QStringLiteral("datasources_fixture"));

    TConnectionAttrs Attrs;
    Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Attrs.SetParamValue(cprDatabase, File);
    D()->SetConnectionAttrs(&Attrs);
    D()->SetDatasetText(QStringLiteral("select id, name, amount, data, flag from items order by id"));
    QString Error;
    ASSERT_TRUE(D()->OpenDataset(Error)) << Error.toStdString();
    D()->ActivateDataset();
    EXPECT_TRUE(D()->IsDatasetActive());
    EXPECT_FALSE(D()->IsDatasetEmpty());

    // A database source stands on its first record after DatasetFirst(), so the loop reads at
    // once, unlike Column().
    auto Rows = [&] {
        QStringList Values;
        for (D()->DatasetFirst(); !D()->IsDatasetEof(); D()->DatasetNext())
            Values << D()->DatasetFieldStringVal(QStringLiteral("NAME"));
        return Values.join(u' ');
    };
    EXPECT_EQ(Rows(), QStringLiteral("one two three"));
    D()->DatasetFirst();
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("amount")), 1.5);
    // The bytes 00 ff 10 come out as upper-case digits behind "0x".
    EXPECT_EQ(D()->DatasetFieldHexStringVal(QStringLiteral("data")), QStringLiteral("0x00FF10"));
    EXPECT_TRUE(D()->DatasetFieldBooleanVal(QStringLiteral("flag")));
    EXPECT_FALSE(D()->DatasetFieldUnknown(QStringLiteral("Amount")));
    EXPECT_TRUE(D()->DatasetFieldUnknown(QStringLiteral("ListItem")));
    // Asking for the size of a missing field gives 0, while reading its value raises, as checked
    // further down.
    EXPECT_EQ(D()->DatasetFieldSize(QStringLiteral("nothing")), 0);
    D()->DatasetNext();
    EXPECT_TRUE(D()->DatasetFieldIsNull(QStringLiteral("amount")));
    // A null reads as 0.0, so only DatasetFieldIsNull() tells it from a stored zero.
    EXPECT_EQ(D()->DatasetFieldFloatVal(QStringLiteral("amount")), 0.0);
    // A null blob gives an empty string without the "0x".
    EXPECT_EQ(D()->DatasetFieldHexStringVal(QStringLiteral("data")), QString());
    D()->DatasetLast();
    EXPECT_EQ(D()->DatasetFieldStringVal(QStringLiteral("name")), QStringLiteral("three"));
    D()->DatasetPrev();
    EXPECT_EQ(D()->DatasetFieldStringVal(QStringLiteral("name")), QStringLiteral("two"));
    // A database source appends its fields and keeps what the list already held.
    QStringList Fields{QStringLiteral("kept")};
    D()->GetDatasetFieldList(Fields);
    EXPECT_EQ(Fields.join(u','), QStringLiteral("kept,id,name,amount,data,flag"));
    EXPECT_FALSE(RaisedMessage([&] { D()->DatasetFieldStringVal(QStringLiteral("missing")); }).isEmpty());

    // The sort order becomes the query's ORDER BY; the query is left closed for reopening.
    D()->SetSortOrder(QStringLiteral("name desc; id"));
    D()->ApplySortOrder();
    auto* Query = qobject_cast<TKMQuery*>(D()->Dataset());
    ASSERT_NE(Query, nullptr);
    EXPECT_FALSE(Query->Active());
    // The statement's own "order by id" is replaced, not extended, and the semicolon of the sort
    // order becomes a comma.
    EXPECT_EQ(Query->SQL(), QStringLiteral("select id, name, amount, data, flag from items\r\norder by name desc, id"));
    D()->ActivateDataset();
    // Descending by name: two, three, one.
    EXPECT_EQ(Rows(), QStringLiteral("two three one"));
    D()->SetSortOrder(QStringLiteral("nothing desc"));
    EXPECT_EQ(RaisedMessage([&] { D()->ApplySortOrder(); }), QStringLiteral("KMR-00100: Invalid sort order."));
    // A database source stays open after an error.
    EXPECT_TRUE(D()->IsDatasetActive());

    // A filter the data set cannot apply.
    D()->SetFilter(QStringLiteral("name = 'two'"));
    // No filter compiler is installed yet, so the data set cannot evaluate the condition. The next
    // filter names no field and fails with a different message.
    const QString Message = RaisedMessage([&] { D()->ApplyFilter(); });
    EXPECT_TRUE(Message.startsWith(QStringLiteral("KMR-01001: Filter error:\r\n"))) << Message.toStdString();
    D()->SetFilter(QStringLiteral("1 = 1"));
    EXPECT_EQ(RaisedMessage([&] { D()->ApplyFilter(); }), QStringLiteral("KMR-00101: Invalid filter condition."));

    // With a filter the data set understands, the records are those it keeps, and the report
    // notes that the filter goes when the preview ends.
    TDataSet::SetFilterExpressionCompiler([](TDataSet&, const QString& Filter) -> TDataSet::TFilterPredicate {
        // Takes the text between the first pair of quotes: "name = 'two'" gives two. The field
        // name in the filter is not evaluated; the predicate always reads "name".
        const QString Wanted = Filter.section(u'\'', 1, 1);
        return [Wanted](TDataSet& DataSet) { return DataSet.FieldByName(QStringLiteral("name")).AsString() == Wanted; };
    });
    D()->SetFilter(QStringLiteral("name = 'two'"));
    // Cleared beforehand so that the check below proves ApplyFilter() set it.
    Report.SetRemoveFilterOnUnload(false);
    const QString Filtered = RaisedMessage([&] { D()->ApplyFilter(); });
    // The compiler belongs to the class and not to one data set, so it is removed before any check
    // and cannot reach other tests. The message was captured first for that reason.
    TDataSet::SetFilterExpressionCompiler({});
    EXPECT_EQ(Filtered, QString());
    EXPECT_TRUE(Report.RemoveFilterOnUnload());
    EXPECT_EQ(Rows(), QStringLiteral("two"));

    // A table sorts through its index fields.
    D()->SetDataset(nullptr);
    // The filter has to go as well, since nothing is left that could evaluate it.
    D()->SetFilter(QString());
    D()->SetDatasetType(rdstTable);
    D()->SetDatasetText(QStringLiteral("items"));
    ASSERT_TRUE(D()->OpenDataset(Error)) << Error.toStdString();
    D()->SetSortOrder(QStringLiteral("amount:D, id"));
    D()->ApplySortOrder();
    // The order is read with a comma and stored with a semicolon and a blank; ":D" marks a
    // descending field.
    EXPECT_EQ(D()->Dataset()->IndexFieldNames(), QStringLiteral("amount:D; id"));
    // The amounts run 3.25, 1.5, null, so the record without a value comes last.
    EXPECT_EQ(Rows(), QStringLiteral("three one two"));
    D()->SetSortOrder(QStringLiteral("name, nothing"));
    EXPECT_TRUE(RaisedMessage([&] { D()->ApplySortOrder(); }).startsWith(QStringLiteral("KMR-01000: Sort error:\r\n")));

    // A data set reached through ADO sorts on the client by the ADO sort text.
    TConnectionAttrs Ado;
    Ado.Initialize(dbtADO, ddSQLite, dntFile);
    Ado.SetParamValue(cprDatabase, File);
    // Only the description changes: the table opened above stays the data set, and the ADO type
    // alone sends ApplySortOrder() down the other path.
    D()->SetConnectionAttrs(&Ado);
    D()->SetSortOrder(QStringLiteral("[name] DESC; id ASC"));
    D()->ApplySortOrder();
    // The brackets and the ASC are dropped and DESC becomes ":D", this time without a blank after
    // the semicolon.
    EXPECT_EQ(D()->Dataset()->IndexFieldNames(), QStringLiteral("name:D;id"));
    EXPECT_EQ(Rows(), QStringLiteral("two three one"));

    D()->DeactivateDataset();
    EXPECT_FALSE(D()->IsDatasetActive());
}

} // namespace
