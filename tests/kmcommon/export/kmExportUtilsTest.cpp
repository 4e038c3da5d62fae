// Field and table mappings: the write rules, the XML and line forms written and read back,
// mapping files in several encodings, variable expansion, and damaged files that must leave a
// collection exactly as it was.
#include "kmExportUtils.h"

#include "kmException.h"
#include "kmRtlCodecs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Decodes what() as UTF-8, so that a message caught as std::exception can be compared as a QString
// with the expected text.
QString Msg(const std::exception& E)
{
    return QString::fromUtf8(E.what());
}

// Appends three mappings to M and does not clear it first, so callers pass a new collection. Other
// tests rely on the contents: the count of three, the non-Latin source name at index 2, and the
// target file names and totals expression that the HasTarget... checks look for.
void FillFieldMappings(TFieldMappings& M)
{
    M.AddEx(QStringLiteral("ID"), QStringLiteral("CUSTOMER_ID"), QStringLiteral("INTEGER"), ftUnknown, 0, 0, true,
            QStringLiteral("0"), QString(), QString(), QString());
    // The names here hold quotes, ampersands and angle brackets, which XML must escape. This is
    // also the one mapping with a totals expression, so HasTargetTotalsExpressions depends on it
    // after a load.
    M.AddEx(QStringLiteral("kst_expr(dataset_field_val(1, 'PRICE') * 2)"), QStringLiteral("Total & \"more\""),
            QStringLiteral("NUMERIC"), ftUnknown, 12, 2, false, QString(), QStringLiteral("NUMERIC(12,2)"),
            QStringLiteral("out/<a>&b.txt"), QStringLiteral("kst_expr(dataset_sum(1, 0, 'PRICE'))"));
    M.AddEx(QStringLiteral("Gr\u00F6\u00DFe \u20AC"), QStringLiteral("\u0420\u0430\u0437\u043C\u0435\u0440"),
            QStringLiteral("VARCHAR"), ftUnknown, 40, 0, false, QStringLiteral("'n/a'"), QString(),
            QStringLiteral("kst_expr('cell' + dataset_field_val(1, 'ID'))"), QString());
    // The source type and size are written through setters after AddEx, so the round trips have
    // ftInteger and 4 to carry on the source side of mapping 0.
    M.GetItem(0)->SetSrcFieldType(ftInteger);
    M.GetItem(0)->SetSrcFieldSize(4);
}

// ASSERT_EQ leaves only this helper when the counts differ, and the calling test goes on. It must
// stay ahead of the loop, which uses the count of A to index B.
void ExpectSameItems(const TFieldMappings& A, const TFieldMappings& B)
{
    ASSERT_EQ(A.Count(), B.Count());
    for (int I = 0; I < A.Count(); ++I) {
        EXPECT_TRUE(A.GetItem(I)->IsEqualTo(B.GetItem(I)))
            << "mapping " << I << ": " << A.GetItem(I)->SrcFieldName().toStdString() << " / "
            << B.GetItem(I)->SrcFieldName().toStdString();
    }
}

TEST(FieldMappingRules, WritesTrimMarkAndNotify)
{
    TFieldMappings M;
    int Changes = 0;
    M.OnChange = [&](TKMPersistent*) { ++Changes; };
    TFieldMapping* F = M.Add();
    // Add may itself mark the collection and notify, so the state is set to a known start here.
    // The counter is cleared last, which keeps any notification from the two setters out of the
    // count.
    M.SetModified(false);
    M.SetChecked(true);
    Changes = 0;

    // One write shows four effects: the edges are trimmed, the upper-case prefix is still taken as
    // an expression, Modified is set while Checked is dropped, and the handler runs once, not once
    // per effect.
    F->SetSrcFieldName(QStringLiteral("  KST_EXPR(A+B)  "));
    EXPECT_EQ(F->SrcFieldName(), u"KST_EXPR(A+B)");
    EXPECT_TRUE(F->SrcIsExpression());
    EXPECT_TRUE(M.HasExpressions());
    EXPECT_TRUE(M.Modified());
    EXPECT_FALSE(M.Checked());
    EXPECT_EQ(Changes, 1);

    // This write only supplies a value to compare with. The flags and the counter are reset after
    // it, so the next write is measured alone.
    F->SetTrgFieldName(QStringLiteral("NAME"));
    M.SetModified(false);
    M.SetChecked(true);
    Changes = 0;
    F->SetTrgFieldName(QStringLiteral("  NAME "));  // unchanged after trimming
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(M.Modified());
    F->SetTrgFieldSize(10);  // size writes keep Checked
    // Checked was set before the repeated name write, so this holds only if neither that write nor
    // the size write cleared it. The type write that follows does clear it.
    EXPECT_TRUE(M.Checked());
    F->SetTrgFieldType(ftInteger);
    EXPECT_FALSE(M.Checked());

    // Text before "kst_expr" makes no expression.
    F->SetTrgFileName(QStringLiteral("x kst_expr(1)"));
    EXPECT_FALSE(F->TrgFileIsExpression());
    // The text is no expression but is still kept as a file name, and any such name is enough for
    // HasTargetFiles.
    EXPECT_TRUE(M.HasTargetFiles());
}

TEST(FieldMappingRules, LookupAssignAndCheck)
{
    TFieldMappings M;
    M.AddEx(QStringLiteral("\"Last Name\""), QStringLiteral("L"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    M.AddEx(QStringLiteral("X"), QStringLiteral("Y"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    // The lookup ignores case and the quotes of the stored name, so last name finds "Last Name" at
    // 0. Quotes in the searched text are not dropped: "X" in quotes does not find the stored X,
    // while a plain x does.
    EXPECT_EQ(M.IndexOfSrcName(QStringLiteral("last name")), 0);
    EXPECT_EQ(M.IndexOfSrcName(QStringLiteral("\"X\"")), -1);
    EXPECT_EQ(M.IndexOfSrcName(QStringLiteral("x")), 1);

    TFieldMappings L;
    // Each string is split at its equals sign. Without one the whole text is the source name, and
    // with nothing before the sign the text also stays whole, so =D becomes a source named =D.
    // AddAsString is stricter and rejects such a line.
    L.Assign(QStringList{QStringLiteral("A=B"), QStringLiteral("C"), QStringLiteral("=D")});
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L[0]->TrgFieldName(), u"B");
    EXPECT_EQ(L[1]->SrcFieldName(), u"C");
    EXPECT_EQ(L[2]->SrcFieldName(), u"=D");
    EXPECT_EQ(L.Style(), mpNames);

    // The position in the message counts from zero. Mapping 0 passes because a file name stands in
    // for its empty target name, mapping 1 has both names, and mapping 2 has a source of blanks
    // only.
    TFieldMappings Bad;
    Bad.AddEx(QStringLiteral("A"), {}, {}, ftUnknown, 0, 0, false, {}, {}, QStringLiteral("a.txt"), {});
    Bad.AddEx(QStringLiteral("B"), QStringLiteral("B"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    Bad.AddEx(QStringLiteral("  "), QStringLiteral("C"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    try {
        Bad.CheckForInvalid();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"MapErr-00006: Invalid mapping in position 2.");
    }
    // The SQL column type built for a string source without size.
    TFieldMappings S;
    TFieldMapping* F = S.Add();
    F->SetSrcFieldType(ftString);
    // With no size on the source, the length in the column type has to come from a default, 254.
    // Only that number is checked, not the type name around it.
    EXPECT_TRUE(F->GetTrgSQLSpecification().contains(QLatin1String("254"))) << F->GetTrgSQLSpecification().toStdString();
}

TEST(TableMappingRules, WritesAndLookups)
{
    TTableMappings T;
    TTableMapping* M = T.Add();
    T.SetModified(false);
    // Step numbers below 1 are raised to 1. The property list further down shows the same for the
    // 0 given to AddEx.
    M->SetTrgHtmlStepNo(-5);
    EXPECT_EQ(M->TrgHtmlStepNo(), 1);
    EXPECT_TRUE(T.Modified());
    // The setter removes blanks inside the id as well as at its edges, giving maintable. AddEx
    // only trims the same text, giving main table, so the two ways of writing an id are not
    // interchangeable.
    M->SetTrgHtmlTableId(QStringLiteral(" main table "));
    EXPECT_EQ(M->TrgHtmlTableId(), u"maintable");
    TTableMapping* N = T.AddEx(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral(" out.xlsx "), {}, {},
                               QStringLiteral(" main table "), 0, {}, {}, {});
    EXPECT_EQ(N->TrgHtmlTableId(), u"main table");
    // AddEx has trimmed the stored file name and the lookup ignores case, so OUT.XLSX finds the
    // second mapping.
    EXPECT_EQ(T.IndexOfTrgFileName(QStringLiteral("OUT.XLSX")), 1);
    QStringList Steps;
    T.GetPropertyList(QStringLiteral("TrgHtmlStepNo"), Steps);
    EXPECT_EQ(Steps, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    // Steps still holds two entries from the call above. An empty result therefore shows that the
    // list is cleared for each request, and that this name yields no values.
    T.GetPropertyList(QStringLiteral("Exported"), Steps);
    EXPECT_TRUE(Steps.isEmpty());
    N->FieldMappings()->AddEx(QStringLiteral("A"), QStringLiteral("B"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    // Clearing the target attributes keeps the source table name but drops the field mappings, as
    // they describe target columns too.
    T.ClearTrgAttrs();
    EXPECT_EQ(N->SrcTableName(), u"S");
    EXPECT_EQ(N->FieldMappings()->Count(), 0);
}

TEST(MappingFiles, FieldMappingsRoundTripInEveryEncoding)
{
    QTemporaryDir Dir;
    struct Case {
        const char* Encoding;
        bool Bom;
    };
    // Both UTF-16 cases carry a byte order mark. Loaded is never told the encoding, so
    // LoadFromFile has to find it from the file alone.
    const Case Cases[] = {{"UTF-8", true}, {"UTF-8", false}, {"UTF-16", true}, {"UTF-16BE", true}};
    for (const Case& C : Cases) {
        TFieldMappings Saved;
        FillFieldMappings(Saved);
        Saved.SetEncoding(QString::fromLatin1(C.Encoding));
        Saved.SetIncludeBOM(C.Bom);
        // The flag becomes 1 or 0 in the name, as in fields-UTF-8-1.xml, so the two UTF-8 cases
        // use separate files.
        const QString File = Dir.filePath(QStringLiteral("fields-%1-%2.xml").arg(QLatin1String(C.Encoding)).arg(C.Bom));
        Saved.SaveToFile(File);
        EXPECT_FALSE(Saved.Modified());

        TFieldMappings Loaded;
        Loaded.LoadFromFile(File);
        SCOPED_TRACE(C.Encoding);
        ExpectSameItems(Saved, Loaded);
        EXPECT_EQ(Loaded.GetItem(2)->SrcFieldName(), QStringLiteral("Gr\u00F6\u00DFe \u20AC"));
        EXPECT_TRUE(Loaded.HasTargetFiles());
        EXPECT_TRUE(Loaded.HasTargetTotalsExpressions());
        EXPECT_TRUE(Loaded.TargetTypesInitialized());
        EXPECT_FALSE(Loaded.Modified());
    }
}

// What is read is written so that it reads back the same: an empty collection (its item list
// is empty), and names with control characters inside and at their edges.
TEST(MappingFiles, WrittenFormReadsBackTheSame)
{
    auto Written = [](auto& M) {
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        M.SaveToStream(Out);
        return Out.data();
    };
    // Errors from LoadFromStream pass through this lambda, which lets ASSERT_NO_THROW around the
    // call see them.
    auto Read = [](auto& M, const QByteArray& Bytes) {
        QBuffer In;
        In.setData(Bytes);
        In.open(QIODevice::ReadOnly);
        M.LoadFromStream(In);
    };
    // Some literals are split because a hex escape takes in every hex digit after it: written in
    // one piece, \x01 followed by A would be read as the single escape \x01A.
    for (const QByteArray& Text : {QByteArray(), QByteArrayLiteral("\x02" "2"), QByteArrayLiteral("\x01" "A=B\x1f"),
                                   QByteArrayLiteral("A\x02" "B=C"), QByteArrayLiteral("<name>\x03x</name>=<name>y</name>")}) {
        SCOPED_TRACE(Text.toHex().toStdString());
        TFieldMappings F1, F2;
        ASSERT_NO_THROW(Read(F1, Text));
        const QByteArray FText = Written(F1);
        Read(F2, FText);
        ASSERT_EQ(F2.Count(), F1.Count());
        for (int I = 0; I < F1.Count(); ++I) {
            // The first read may keep blanks at the edges that are gone after writing, so its
            // names are trimmed before comparing. trimmed() strips white space only, so a
            // character such as \x1f at the end of a name has to survive.
            EXPECT_EQ(F2[I]->SrcFieldName(), F1[I]->SrcFieldName().trimmed());
            EXPECT_EQ(F2[I]->TrgFieldName(), F1[I]->TrgFieldName().trimmed());
        }
        // The bytes first read need not match what is written, but a second write must equal the
        // first byte for byte.
        EXPECT_EQ(Written(F2), FText);
        if (Text.startsWith('<'))
            continue;  // a field mapping's tags
        TTableMappings T1, T2;
        ASSERT_NO_THROW(Read(T1, Text));
        const QByteArray TText = Written(T1);
        Read(T2, TText);
        ASSERT_EQ(T2.Count(), T1.Count());
        for (int I = 0; I < T1.Count(); ++I)
            EXPECT_EQ(T2[I]->SrcTableName(), T1[I]->SrcTableName().trimmed());
        EXPECT_EQ(Written(T2), TText);
    }
}

TEST(MappingFiles, XmlFormLayout)
{
    TFieldMappings M;
    M.AddEx(QStringLiteral("ID"), QStringLiteral("CUSTOMER_ID"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    // Without the document header the text starts at the root element, which the layout check
    // needs. Lines end in CR LF and each level adds two spaces, so FieldName, four levels below
    // the root, is indented by eight.
    M.SetIncludeXMLDocHeader(false);
    const QString Xml = M.AsXml(0);
    EXPECT_TRUE(Xml.startsWith(QLatin1String("<FieldMappings>\r\n  <Items>\r\n    <FieldMapping>\r\n")));
    EXPECT_TRUE(Xml.contains(QLatin1String("\r\n        <FieldName>ID</FieldName>\r\n")));
    // The mapping was added with no type name and ftUnknown, and is written as VARCHAR.
    EXPECT_TRUE(Xml.contains(QLatin1String("<FieldType>VARCHAR</FieldType>")));
    // The style decides the form: under mpNames even AsXml returns plain name lines.
    M.SetStyle(mpNames);
    EXPECT_EQ(M.AsXml(0), u"ID=CUSTOMER_ID\r\n");
}

TEST(MappingFiles, TableMappingsRoundTripWithFieldMappings)
{
    QTemporaryDir Dir;
    // Every driver gets the checks of names and field mappings; the HTML and sheet attributes are
    // checked only for the driver that uses them. Both mappings share one file, so their sheet
    // names must differ to keep the file-sheet pair unique.
    for (TDBDrv Drv : {ddHTML, ddExcelXlsx, ddBdeStd}) {
        TTableMappings Saved;
        Saved.SetTrgDBDrv(Drv);
        TTableMapping* A = Saved.AddEx(QStringLiteral("ORDERS"), QStringLiteral("ORDERS_OUT"),
                                       QStringLiteral("book & \"data\".xlsx"), QStringLiteral("Orders <2026>"),
                                       QStringLiteral("Doc"), QStringLiteral("t1"), 2, QStringLiteral("Sheet A"),
                                       QStringLiteral("rec.log"), QStringLiteral("bad.log"));
        FillFieldMappings(*A->FieldMappings());
        Saved.AddEx(QStringLiteral("ITEMS"), QStringLiteral("ITEMS_OUT"), QStringLiteral("book & \"data\".xlsx"), {},
                    {}, {}, 1, QStringLiteral("Sheet B"), {}, {});
        const QString File = Dir.filePath(QStringLiteral("tables.xml"));
        Saved.SaveToFile(File);
        TTableMappings Loaded;
        // The driver is set before the load, to the same value the file was saved with.
        Loaded.SetTrgDBDrv(Drv);
        Loaded.LoadFromFile(File);
        ASSERT_EQ(Loaded.Count(), 2);
        const TTableMapping* L = Loaded.GetItem(0);
        EXPECT_EQ(L->SrcTableName(), u"ORDERS");
        EXPECT_EQ(L->TrgFileName(), u"book & \"data\".xlsx");
        EXPECT_EQ(L->BadRecordLogFileName(), u"bad.log");
        ExpectSameItems(*A->FieldMappings(), *L->FieldMappings());
        if (Drv == ddHTML) {
            // Full equality is not required for HTML: the loaded mapping may instead have lost its
            // sheet name, Sheet A.
            EXPECT_TRUE(A->IsEqualTo(L) || L->TrgSheetName().isEmpty());
            EXPECT_EQ(L->TrgHtmlStepNo(), 2);
            EXPECT_EQ(L->TrgTableTitle(), u"Orders <2026>");
        }
        if (Drv == ddExcelXlsx) {
            EXPECT_EQ(L->TrgSheetName(), u"Sheet A");
            EXPECT_EQ(Loaded.GetItem(1)->TrgSheetName(), u"Sheet B");
        }
    }
}

TEST(MappingFiles, LineForm)
{
    struct Case {
        QString Line;
        QString Src;
        QString Trg;
        qint32 TrgSize;
        QString Error;  // empty: the line is read
    };
    const QString E1 = QStringLiteral("MapErr-00001: Invalid mapping in line 1.");
    // In the plain form the source loses its trailing blank but the target keeps its leading one,
    // so ID = CUSTOMER_ID gives a target that starts with a space. An equals sign inside the
    // parentheses of a source expression does not split the line; a second one outside them is an
    // error, as are parentheses in a plain name, an expression as target, and a repeated tag.
    const Case Cases[] = {
        {QStringLiteral("ID=CUSTOMER_ID"), QStringLiteral("ID"), QStringLiteral("CUSTOMER_ID"), 0, {}},
        {QStringLiteral("ID = CUSTOMER_ID"), QStringLiteral("ID"), QStringLiteral(" CUSTOMER_ID"), 0, {}},
        {QStringLiteral("kst_expr(IIF(QTY = 0, 1, QTY)) = AMOUNT"), QStringLiteral("kst_expr(IIF(QTY = 0, 1, QTY))"),
         QStringLiteral(" AMOUNT"), 0, {}},
        {QStringLiteral("<name>ID</name>=<name>CUSTOMER_ID</name><size>10</size>"), QStringLiteral("ID"),
         QStringLiteral("CUSTOMER_ID"), 10, {}},
        {QStringLiteral("A = kst_expr(1)"), {}, {}, 0, E1},
        {QStringLiteral("A (B) = C"), {}, {}, 0, E1},
        {QStringLiteral("A = B = C"), {}, {}, 0, E1},
        {QStringLiteral("= B"), {}, {}, 0, E1},
        {QStringLiteral("<name>ID</name>=<size>1</size><size>2</size>"), {}, {}, 0, E1},
        {QStringLiteral("<name></name>=<name>B</name>"), {}, {}, 0, E1},
        {QStringLiteral("<name>A</name>=<size>x</size>"), {}, {}, 0, E1 + QStringLiteral("\r\n")},
        // A source of blanks and control characters alone would be written as nothing.
        {QStringLiteral("<name>\t</name>=<name>B</name>"), {}, {}, 0, E1},
        {QStringLiteral("<name>\x01\x02</name>=<name>B</name>"), {}, {}, 0, E1},
        {QStringLiteral("\x7f = B"), {}, {}, 0, E1},
        {QStringLiteral("\x01" "A=B"), QStringLiteral("\x01" "A"), QStringLiteral("B"), 0, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Line.toStdString());
        TFieldMappings M;
        try {
            M.AddAsString(C.Line);
            ASSERT_TRUE(C.Error.isEmpty()) << "no error";
            ASSERT_EQ(M.Count(), 1);
            EXPECT_EQ(M[0]->SrcFieldName(), C.Src);
            EXPECT_EQ(M[0]->TrgFieldName(), C.Trg);
            EXPECT_EQ(M[0]->TrgFieldSize(), C.TrgSize);
        } catch (const Exception& E) {
            ASSERT_FALSE(C.Error.isEmpty()) << E.Message().toStdString();
            // Only the start is compared, because the message for a bad size goes on after the
            // line break with further text.
            EXPECT_TRUE(E.Message().startsWith(C.Error)) << E.Message().toStdString();
            // A rejected line must add nothing, not even a partly filled mapping.
            EXPECT_EQ(M.Count(), 0);
        }
    }
    // A table mapping line with a target element on the source side.
    TTableMappings T;
    EXPECT_THROW(T.AddAsString(QStringLiteral("<filename>a</filename>=<tablename>B</tablename>")), Exception);
    EXPECT_THROW(T.AddAsString(QStringLiteral("<tablename>\x0b</tablename>=<tablename>B</tablename>")), Exception);
    EXPECT_THROW(T.AddAsString(QStringLiteral("\x1f=B")), Exception);
    T.AddAsString(QStringLiteral("<tablename>A</tablename>=<tablename>B</tablename><sheetname>S</sheetname>"));
    // A count of one also shows that the three rejected lines above left nothing behind.
    ASSERT_EQ(T.Count(), 1);
    EXPECT_EQ(T[0]->TrgSheetName(), u"S");
}

TEST(MappingFiles, DamagedTextsChangeNothing)
{
    struct Case {
        QString Text;
        QString Error;
    };
    const Case FieldCases[] = {
        {QStringLiteral("<FieldMappings><Source></Source></FieldMappings>"),
         QStringLiteral("MapErr-00004: Invalid field mappings structure.")},
        {QStringLiteral("A=B\r\nC=D\r\n; comment\r\n\r\nE = F = G\r\nH=I"),
         QStringLiteral("MapErr-00001: Invalid mapping in line 5.")},
        {QStringLiteral("<FieldMappings a=\"1\"><Items/></FieldMappings>"),
         QStringLiteral("MapErr-00001: Invalid mapping in line 1.")},
        // A character code that is half of a surrogate pair names no character.
        {QStringLiteral("A=B\r\nC#55555=D"), QStringLiteral("MapErr-00001: Invalid mapping in line 2.")},
        {QStringLiteral("<FieldMappings><Items><FieldMapping><Source><FieldName>A</FieldName>"
                        "<FieldSize>x</FieldSize></Source></FieldMapping></Items></FieldMappings>"),
         QString()},
        // XML holds no NUL: a name with one would not read back as it was written.
        {QStringLiteral("<FieldMappings><Items><FieldMapping><Source><FieldName>A") + QChar(0)
             + QStringLiteral("B</FieldName></Source></FieldMapping></Items></FieldMappings>"),
         QStringLiteral("MapErr-00004: Invalid field mappings structure.")},
    };
    for (const Case& C : FieldCases) {
        SCOPED_TRACE(C.Text.toStdString());
        TFieldMappings M;
        FillFieldMappings(M);
        TFieldMappings Before;
        // Before is a separate copy, so the comparison after the failed load covers the whole
        // content of M and not just its count.
        Before.Assign(&M);
        QByteArray Bytes = C.Text.toUtf8();
        // QBuffer works directly on the array it is given, so Bytes has to be a named variable
        // that outlives the stream.
        QBuffer Stream(&Bytes);
        Stream.open(QIODevice::ReadOnly);
        try {
            M.LoadFromStream(Stream);
            FAIL() << "no error";
        } catch (const std::exception& E) {
            if (!C.Error.isEmpty()) {
                EXPECT_EQ(Msg(E), C.Error);
            }
        }
        EXPECT_TRUE(M.IsEqualTo(&Before));
    }

    {
        TTableMappings T;
        // The bytes c2 a0 are a no-break space in UTF-8, so the NUL stands between two blanks at
        // the start of the name. It is still rejected, here with the message for table mappings.
        QByteArray Nul = QByteArrayLiteral("<TableMappings><Items><TableMapping><Source><TableName>\xc2\xa0");
        Nul += QByteArray(1, '\0') + QByteArrayLiteral("\xc2\xa0X</TableName></Source></TableMapping></Items></TableMappings>");
        QBuffer NulStream(&Nul);
        NulStream.open(QIODevice::ReadOnly);
        try {
            T.LoadFromStream(NulStream);
            FAIL() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), u"MapErr-00005: Invalid table mappings structure.");
        }
        EXPECT_EQ(T.Count(), 0);
    }

    // Two table mappings naming the same sheet of one file.
    TTableMappings T;
    T.AddEx(QStringLiteral("KEEP"), QStringLiteral("K"), {}, {}, {}, {}, 1, {}, {}, {});
    // File and sheet names are compared without regard to case, so f.xlsx with S and F.XLSX with s
    // are the same pair.
    const QString Dup = QStringLiteral("<tablename>A</tablename>=<filename>f.xlsx</filename><sheetname>S</sheetname>\n"
                                       "<tablename>B</tablename>=<filename>F.XLSX</filename><sheetname>s</sheetname>");
    QByteArray Bytes = Dup.toUtf8();
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    try {
        T.LoadFromStream(Stream);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"MapErr-00008: Each file-sheet pair must be unique.");
    }
    ASSERT_EQ(T.Count(), 1);
    EXPECT_EQ(T[0]->SrcTableName(), u"KEEP");
    // Without the second sheet name they load, and a missing file name takes the table name.
    QByteArray Ok = QByteArrayLiteral("<tablename>A</tablename>=<filename>f.xlsx</filename><sheetname>S</sheetname>\n"
                                      "<tablename>B</tablename>=<filename>F.XLSX</filename>\nC=D");
    QBuffer OkStream(&Ok);
    OkStream.open(QIODevice::ReadOnly);
    T.LoadFromStream(OkStream);
    // A successful load replaces the contents: the three lines give three mappings and KEEP is
    // gone. The last line, C=D, names no file, so its file name becomes D.
    ASSERT_EQ(T.Count(), 3);
    EXPECT_EQ(T[2]->TrgFileName(), u"D");
}

TEST(MappingFiles, EnvironmentReferencesExpandOnlyWhenAsked)
{
    // The environment belongs to the whole process, so both variables are removed again at the end
    // of the test.
    qputenv("KMT_OUT", "/data/out");
    TFieldMappings Source;
    // The two reference forms, %NAME% and $(NAME), are each used once.
    Source.AddEx(QStringLiteral("ID"), QStringLiteral("%KMT_OUT%"), {}, ftUnknown, 0, 0, false, {}, {},
                 QStringLiteral("$(KMT_OUT)/id.txt"), {});
    QByteArray Text;
    {
        QBuffer Out(&Text);
        Out.open(QIODevice::WriteOnly);
        Source.SaveToStream(Out);
    }
    auto Load = [&](TFieldMappings& M) {
        QByteArray Copy = Text;
        QBuffer S(&Copy);
        S.open(QIODevice::ReadOnly);
        M.LoadFromStream(S);
    };
    // A value inherited from the environment would switch expansion on, so the variable is removed
    // before the plain load.
    qunsetenv("IS_KEXVORANT_ACTION");
    TFieldMappings Plain;
    Load(Plain);
    EXPECT_EQ(Plain[0]->TrgFileName(), u"$(KMT_OUT)/id.txt");
    EXPECT_EQ(Plain[0]->TrgFieldName(), u"%KMT_OUT%");
    // With the value Y the same bytes load differently: $(KMT_OUT)/id.txt becomes
    // /data/out/id.txt.
    qputenv("IS_KEXVORANT_ACTION", "Y");
    TFieldMappings Expanded;
    Load(Expanded);
    EXPECT_EQ(Expanded[0]->TrgFileName(), u"/data/out/id.txt");
    EXPECT_EQ(Expanded[0]->TrgFieldName(), u"/data/out");

    // An expansion that fails leaves the mappings as they were.
    TFieldMappings Kept;
    FillFieldMappings(Kept);
    // IS_KEXVORANT_ACTION must still be Y here, since the failure comes from expanding. The target
    // would grow to /data/out plus 20000 characters, 20009 in all, and the load throws with the
    // three earlier mappings still in place.
    QByteArray Long = QByteArrayLiteral("ID=$(KMT_OUT)") + QByteArray(20000, 'x');
    QBuffer S(&Long);
    S.open(QIODevice::ReadOnly);
    EXPECT_ANY_THROW(Kept.LoadFromStream(S));
    EXPECT_EQ(Kept.Count(), 3);
    qunsetenv("IS_KEXVORANT_ACTION");
    qunsetenv("KMT_OUT");
}

} // namespace
