// Report templates: the text form (AsText) and the binary form, loading and saving through
// streams and files, tolerant loading with the messages of what failed, the version veto,
// the conversion of older templates, the password in a template, and damaged templates.
#include "ReportTestSupport.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmFiler.h"
#include "kmReportHeaders.h"
#include "kmRtlCodecs.h"
#include "kmStreamText.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <optional>
#include <random>

namespace {

// The chosen form is stored in the report's own options, so a call also changes the report handed
// in. A null Encoding is passed straight through and stands for ANSI in the text form. The
// returned QByteArray shares its data with the buffer, so it stays valid after the local QBuffer
// is gone.
QByteArray Save(TKMReport& Report, TkmReportFormat Format, const TEncoding* Encoding = nullptr)
{
    Report.ReportOptions()->SetFormat(Format);
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    Report.SaveToStream(Buffer, Encoding);
    return Buffer.data();
}

// Takes no format, because LoadFromStream works out from the bytes whether they are text or
// binary. QBuffer ignores setData while it is open, so the bytes go in before open. Exceptions
// from the load pass through to the caller, which the tests for refused templates rely on.
void Load(TKMReport& Report, const QByteArray& Bytes)
{
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    Report.LoadFromStream(Buffer);
}

// Reads four bytes, lowest first, whatever the byte order of the machine. There is no range check,
// so the caller must make sure that Pos + 4 does not pass the end of Bytes.
qint32 Int32At(const QByteArray& Bytes, qsizetype Pos)
{
    return qFromLittleEndian<qint32>(Bytes.constData() + Pos);
}

// Overwrites four bytes that must already exist; the array does not grow. The non-const data()
// detaches the implicitly shared array first, so patching a copy leaves the template it was copied
// from unchanged.
void PutInt32(QByteArray& Bytes, qsizetype Pos, qint32 Value)
{
    qToLittleEndian(Value, Bytes.data() + Pos);
}

// A report with something in every part: options, parameters, a connection with a password,
// a report-level object and objects on two bands, texts with line breaks and non-ASCII
// characters.
void FillSample(TKMReport& R)
{
    TkmReportReportOptions* O = R.ReportOptions();
    // The text mixes characters outside ASCII, a line break and single quotes, which are the
    // things the text form has to escape and the binary form has to encode.
    O->SetDescription(QStringLiteral("Umsätze «Q1»\r\nzweite Zeile 'quoted'"));
    O->SetAuthor(QStringLiteral("Ana"));
    O->SetPrinterCopies(2);
    O->SetDuplexMode(dpmVert);
    O->SetGroupingExpression1(QStringLiteral("dataset_field_val('region')"));
    O->SetVariables({QStringLiteral("TOTAL=0"), QStringLiteral("NAME=x")});
    TkmReportPageOptions* P = R.PageOptions();
    P->SetLandscape(true);
    P->SetColumnCount(2);
    P->SetLeftMarginMM(12.5f);
    TkmReportDataOptions* D = R.DataOptions();
    D->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
    D->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("/data/sales.db"));
    // The marker :region in the query creates the one parameter that the following lines fill in,
    // so this must come before Items(0) is used.
    D->SetDatasetText(QStringLiteral("select * from sales where region = :region"));
    D->SetFilter(QStringLiteral("amount > 0"));
    ASSERT_EQ(D->ParamList()->Count(), 1);
    D->ParamList()->Items(0)->SetDataType(ftString);
    D->ParamList()->Items(0)->SetPromptText(QStringLiteral("Region?"));
    D->ParamList()->Items(0)->SetPossibleValues(QStringLiteral("north;south"));

    // Owned by the report itself and not by a band, which makes it a report-level object that
    // templates store ahead of the bands.
    TKMTestObject* Mark = AddObject(&R, QStringLiteral("Draft"));
    Mark->SetName(QStringLiteral("Watermark"));
    Mark->SetLeftMM(20);
    Mark->SetTopMM(100);
    Mark->SetBackgroundColor(QStringLiteral("#EEEEEE"));
    for (int K = 0; K < 3; ++K) {
        TKMTestObject* T = AddObject(R.Bands(biData), QStringLiteral("Line %1: Größe\t€").arg(K));
        // The three objects land at 10, 40 and 70 mm; the round-trip test looks for the 70 on the
        // last one.
        T->SetLeftMM(10.0f + 30.0f * K);
        T->SetWidthMM(25.5f);
        T->SetHeightMM(4);
        T->SetTopBorderVisible(K == 1);
        // Just the last object gets a link, with an equals sign, an ampersand and quotes in it.
        // The other two are given a null string, so both the set and the unset case are saved.
        T->SetHyperLink(K == 2 ? QStringLiteral("https://example.org/?a=1&b='2'") : QString());
    }
    AddObject(R.Bands(biPageFooter), QStringLiteral("Page <<<page_number()>>>"))->SetAlignToParent(true);
    R.Bands(biGroupHeader)->SetVisible(true);
    // Differs from a new report, so tests can tell from this flag whether the settings of a band
    // were read or skipped.
    R.Bands(biGroupHeader)->SetForceNewPage(true);
}

// The objects of the report and its bands, with owner, class, name and text, in order.
QStringList Outline(TKMReport& R)
{
    QStringList Lines;
    auto Add = [&Lines](const QString& Owner, TKMComponent* C) {
        auto* T = qobject_cast<TKMTestObject*>(C);
        // The arg call with four strings replaces the markers in one pass, so a percent sign and
        // digit inside an object's text is not taken for a marker.
        Lines << QStringLiteral("%1/%2:%3 %4").arg(Owner, C->Name(), C->ClassName(), T ? T->Text() : QString());
    };
    for (int K = 0; K < R.ComponentCount(); ++K)
        Add(QStringLiteral("report"), R.Components(K));
    for (int B = 0; B < ReportBandCount; ++B)
        for (int K = 0; K < R.Bands(B)->ComponentCount(); ++K)
            Add(R.Bands(B)->Name(), R.Bands(B)->Components(K));
    return Lines;
}

// A binary template put together record by record.
struct TBinaryTemplate {
    QByteArray Bytes;
    // Writes the header of 41 bytes: the packed version (4), a length of 9 (4), the name (9), a
    // length of 20 (4) and 20 spaces. Packed is the engine version as one number, for example 4020
    // for 4.0.2.0.
    explicit TBinaryTemplate(qint32 Packed)
    {
        Int(Packed);
        Int(9);
        Bytes.append("TkmReport");
        Int(20);
        Bytes.append(20, ' ');
    }
    void Int(qint32 Value)
    {
        // The position is taken before the four bytes are appended, so that PutInt32 fills exactly
        // the new ones.
        const qsizetype At = Bytes.size();
        Bytes.append(4, '\0');
        PutInt32(Bytes, At, Value);
    }
    // Puts the absolute position where the record ends in front of the images. Directly after the
    // 41-byte header, images of 100 bytes get the end position 41 + 4 + 100 = 145, the 4 being the
    // size of the position itself. Images may hold several components joined together.
    void Record(const QByteArray& Images)
    {
        Int(qint32(Bytes.size() + 4 + Images.size()));
        Bytes.append(Images);
    }
};

// Streams a live component, which lets a test put the default option blocks and bands of a new
// report into a template built by hand. The result has no signature, so images can be joined
// directly within one record.
QByteArray ImageOf(TKMComponent* C)
{
    QByteArray B;
    TWriter W(B);
    W.WriteComponent(C);
    return B;
}

// The image of a component text (its binary form without the signature).
QByteArray ImageOf(const QString& Text)
{
    return ObjectTextToBinary(Text).mid(4);
}

// Each test runs with its own empty key folder, so protected passwords neither depend on nor touch
// a key from elsewhere. The folder setting is global to the process, which is why TearDown puts it
// back.
class ReportTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading creates objects from the class name in the template, so the test class has to be
        // registered before a template that names it is read.
        RegisterTestObjects();
        SetProtectionKeyFolder(Keys.path());
    }
    // Runs before the member Keys is destroyed, so the setting does not go on naming a directory
    // that has been removed.
    void TearDown() override { SetProtectionKeyFolder(QString()); }
    kmtest::ScratchDir Keys;
};

TEST_F(ReportTemplateTest, NewReportTextIsTheExpectedTemplate)
{
    TKMReport Report;
    // The band heights of a new report follow the text height of the default font (Tahoma, the
    // program's face) at 96 dpi, which the test program pins.
    ASSERT_EQ(Report.Bands(biColumnHeader)->HeightPix(), 14);
    QFile Expected(kmtest::FixturePath(QStringLiteral("templates/new-report.dtt")));
    ASSERT_TRUE(Expected.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Expected.readAll();
    EXPECT_EQ(Report.AsText().toLatin1(), Bytes);
    // Asking for the text must not count as a change, and neither must the building of a new
    // report.
    EXPECT_FALSE(Report.Modified());
    // Saved as text with no encoding (ANSI): the same bytes and no byte-order mark.
    EXPECT_EQ(Save(Report, rfText), Bytes);
    // With UTF-8 the byte-order mark comes first.
    EXPECT_EQ(Save(Report, rfText, TEncoding::UTF8()), QByteArray("\xEF\xBB\xBF") + Bytes);
}

// Saves, loads and saves again in each form and compares bytes, which covers properties that have
// no check of their own. The single checks in between say which part is wrong when the bytes
// differ.
TEST_F(ReportTemplateTest, LoadAndSaveRoundTripInBothForms)
{
    for (TkmReportFormat Format : {rfText, rfBinary}) {
        SCOPED_TRACE(Format == rfText ? "text" : "binary");
        TKMReport Original;
        FillSample(Original);
        const QStringList Objects = Outline(Original);
        // Kept as the reference for both later saves. Saving also has to clear Modified, which
        // filling the sample had set.
        const QByteArray First = Save(Original, Format);
        EXPECT_FALSE(Original.Modified());

        TKMReport Second;
        Load(Second, First);
        EXPECT_TRUE(Second.LastLoadingErrros().isEmpty()) << Second.LastLoadingErrros().join(u'\n').toStdString();
        EXPECT_FALSE(Second.Modified());
        // Loading must leave nothing to undo, must balance its update lock and must reset the
        // global loading flag, or later edits would behave as if a load were still running.
        EXPECT_FALSE(Second.CanUndo());
        EXPECT_EQ(Second.UpdateCount(), 0);
        EXPECT_FALSE(ReportLoadingActive);
        EXPECT_EQ(Outline(Second), Objects);
        EXPECT_EQ(Second.ReportOptions()->Description(), Original.ReportOptions()->Description());
        EXPECT_EQ(Second.ReportOptions()->Variables(), Original.ReportOptions()->Variables());
        EXPECT_EQ(Second.ReportOptions()->DuplexMode(), dpmVert);
        // The format comes back with the loaded report, so saving it again without choosing a
        // format keeps the form it had.
        EXPECT_EQ(Second.ReportOptions()->Format(), Format);
        EXPECT_TRUE(Second.PageOptions()->Landscape());
        EXPECT_FLOAT_EQ(Second.PageOptions()->LeftMarginMM(), 12.5f);
        EXPECT_EQ(Second.DataOptions()->ConnectionAttrs()->DBName(), QStringLiteral("/data/sales.db"));
        ASSERT_EQ(Second.DataOptions()->ParamList()->Count(), 1);
        EXPECT_EQ(Second.DataOptions()->ParamList()->Items(0)->PossibleValues(), QStringLiteral("north;south"));
        EXPECT_TRUE(Second.Bands(biGroupHeader)->ForceNewPage());
        // Index 2 is the object created with K = 2, so its left edge is 10 + 30 * 2 = 70 mm and it
        // is the one with the link.
        auto* Moved = qobject_cast<TKMTestObject*>(Second.Bands(biData)->Components(2));
        ASSERT_NE(Moved, nullptr);
        EXPECT_EQ(Moved->OwnReport(), &Second);
        EXPECT_FLOAT_EQ(Moved->LeftMM(), 70.0f);
        EXPECT_EQ(Moved->HyperLink(), QStringLiteral("https://example.org/?a=1&b='2'"));

        // A byte-for-byte match means that loading neither loses a value nor adds one, and that
        // the order of properties and objects is stable.
        const QByteArray Again = Save(Second, Format);
        EXPECT_EQ(Again, First);
        TKMReport Third;
        Load(Third, Again);
        EXPECT_EQ(Save(Third, Format), First);
        // Comparing the text form in the binary pass as well shows that both forms carry the same
        // content.
        EXPECT_EQ(Third.AsText(), Original.AsText());
    }
}

// The four margins the user set, zero among them, survive a save and a load in both forms.
TEST_F(ReportTemplateTest, MarginsSurviveSaveAndLoadInBothForms)
{
    struct TMargins {
        float Left, Right, Top, Bottom;
    };
    // Zero is a legal margin and must not be mistaken for a value that was left unset and then
    // replaced by a default. The cases put it on all sides, on some of them, and on none.
    const TMargins Cases[] = {{0, 0, 0, 0}, {0, 5.5f, 0, 20}, {14, 0, 3, 0}, {7.25f, 7.25f, 7.25f, 7.25f}};
    for (TkmReportFormat Format : {rfText, rfBinary})
        for (const TMargins& M : Cases) {
            SCOPED_TRACE(testing::Message() << (Format == rfText ? "text " : "binary ") << M.Left << ' ' << M.Right
                                            << ' ' << M.Top << ' ' << M.Bottom);
            TKMReport Original;
            TkmReportPageOptions* P = Original.PageOptions();
            P->SetLeftMarginMM(M.Left);
            P->SetRightMarginMM(M.Right);
            P->SetTopMarginMM(M.Top);
            P->SetBottomMarginMM(M.Bottom);
            TKMReport Loaded;
            Load(Loaded, Save(Original, Format));
            EXPECT_TRUE(Loaded.LastLoadingErrros().isEmpty());
            const TkmReportPageOptions* L = Loaded.PageOptions();
            EXPECT_FLOAT_EQ(L->LeftMarginMM(), M.Left);
            EXPECT_FLOAT_EQ(L->RightMarginMM(), M.Right);
            EXPECT_FLOAT_EQ(L->TopMarginMM(), M.Top);
            EXPECT_FLOAT_EQ(L->BottomMarginMM(), M.Bottom);
            // The pixel values are compared too, because a load has to bring them into line with
            // the millimetres and not leave those of a new report.
            EXPECT_EQ(L->LeftMarginPix(), P->LeftMarginPix());
            EXPECT_EQ(L->BottomMarginPix(), P->BottomMarginPix());
        }
}

// Loading into a new report leaves Modified false, as the round-trip test shows; here the target
// had objects before, and their replacement counts as a change. The object on the totals band
// matters because the source has none there, so it has to be removed and not merely overwritten.
TEST_F(ReportTemplateTest, LoadingIntoAReportWithObjectsReplacesThemAndLeavesItModified)
{
    TKMReport Source;
    FillSample(Source);
    const QByteArray Bytes = Save(Source, rfBinary);
    for (TkmReportFormat Format : {rfText, rfBinary}) {
        TKMReport Target;
        AddObject(Target.Bands(biTotals), QStringLiteral("old"));
        AddObject(Target.Bands(biData), QStringLiteral("old"));
        // Adding the objects has set the flag. Without clearing it, the check after the load would
        // pass even if the load did not touch it.
        Target.SetModified(false);
        Load(Target, Format == rfText ? Source.AsText().toUtf8() : Bytes);
        EXPECT_EQ(Outline(Target), Outline(Source));
        EXPECT_TRUE(Target.Modified());
    }
}

// Fixes the positions and lengths of the binary form for a new report, so an accidental change of
// the layout shows up even when this program could still read its own output.
TEST_F(ReportTemplateTest, BinaryTemplateLayout)
{
    TKMReport Report;
    const QByteArray Bytes = Save(Report, rfBinary);
    // The header takes 41 bytes and the first end position 4 more, so the reads below stay inside
    // the array.
    ASSERT_GT(Bytes.size(), 45);
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first of them. The first four bytes are 0x0FB4 = 4020, lowest byte first, then the 9, the
    // nine letters and the 20: 4 + 4 + 9 + 4 = 21 bytes.
    EXPECT_EQ(Bytes.left(21), QByteArray("\xB4\x0F\x00\x00\x09\x00\x00\x00TkmReport\x14\x00\x00\x00", 21));
    EXPECT_EQ(Bytes.mid(21, 20), QByteArray(20, ' '));

    // Each record: its end position, then images that end exactly there.
    qsizetype Pos = kmBinaryReportHeaderSize;
    // Checks one record and moves Pos to its end, so the calls have to follow the order of the
    // file. It captures Pos by reference for this.
    auto Record = [&](const QList<QPair<QString, QString>>& Images) {
        const qint32 End = Int32At(Bytes, Pos);
        TReader Reader(Bytes, Pos + 4);
        for (const auto& [Class, Name] : Images) {
            const qsizetype Start = Reader.Position();
            quint8 Flags;
            qint32 ChildPos;
            Reader.ReadPrefix(Flags, ChildPos);
            EXPECT_EQ(Reader.ReadStr(), Class);
            EXPECT_EQ(Reader.ReadStr(), Name);
            // Class and name were read just to compare them. SkipComponent needs to begin at the
            // start of the image, so the reader goes back there first.
            Reader.SetPosition(Start);
            Reader.SkipComponent();
        }
        // An image that is too short or too long would leave the reader off the stored end
        // position, and every later record would be read from the wrong place.
        EXPECT_EQ(Reader.Position(), End);
        Pos = End;
    };
    Record({{"TkmReportReportOptions", "ReportOptions"},
            {"TkmReportPageOptions", "PageOptions"},
            {"TkmReportDataOptions", "DataOptions"}});
    // The count of report-level objects. It is written even when it is zero, and so is the count
    // after each band.
    EXPECT_EQ(Int32At(Bytes, Pos), 0);
    Pos += 4;
    for (int B = 0; B < ReportBandCount; ++B) {
        Record({{"TKMBand", Report.Bands(B)->Name()}});
        EXPECT_EQ(Int32At(Bytes, Pos), 0);
        Pos += 4;
    }
    // Nothing may follow the object count of the last band.
    EXPECT_EQ(Pos, Bytes.size());
    EXPECT_FALSE(Report.Modified());
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty());
}

TEST_F(ReportTemplateTest, TextBlocksThatFailAreReportedWithTheirLineAndTheRestLoads)
{
    // After the head line, blocks of 10 and 5 lines, then one with a syntax error in its third
    // line, then an unknown class between two objects that load.
    const QString Text = QStringLiteral(
        "object TKMReport\r\n"
        "  object ReportOptions: TkmReportReportOptions\r\n"
        "    FontName = 'Arial'\r\n"
        "    DocumentTitle = 'Lines'\r\n"
        "    Description = 'ten lines'\r\n"
        "    Author = 'A'\r\n"
        "    ChangedBy = 'B'\r\n"
        "    EngineVersion = '4.0.2.0'\r\n"
        "    PrinterName = 'P'\r\n"
        "    ReportVersion = '1.0.0.0'\r\n"
        "  end\r\n"
        "  object PageOptions: TkmReportPageOptions\r\n"
        "    Landscape = True\r\n"
        "    ColumnCount = 2\r\n"
        "    RecordsPerPage = 5\r\n"
        "  end\r\n"
        "  object PageHeaderBand: TKMBand\r\n"
        "    HeightMM = 5s\r\n"
        "    Visible = = True\r\n"
        "  end\r\n"
        "  object DataBand: TKMBand\r\n"
        "    HeightMM = 7s\r\n"
        "  end\r\n"
        "  object Item1: TKMTestObject\r\n"
        "    Text = 'after the error'\r\n"
        "  end\r\n"
        "  object Item2: TKMNoSuchClass\r\n"
        "    Text = 'x'\r\n"
        "  end\r\n"
        "  object Item3: TKMTestObject\r\n"
        "    Text = 'after the unknown class'\r\n"
        "    NoSuchProperty = 1\r\n"
        "  end\r\n"
        "end\r\n");
    TKMReport Report;
    Load(Report, Text.toUtf8());
    // The expected numbers add up from the blocks: 1 head line + 10 + 5 + 3 gives 19 for the
    // doubled equals sign; the band blocks of 4 and 3 lines and Item1 with 3 put the head of Item2
    // on 27; NoSuchProperty is the third line of Item3, which starts on 30, so 32.
    const QStringList& Errors = Report.LastLoadingErrros();
    // One message for each failing block. A second message from the same block would mean that
    // reading went on inside it and did not resume at the next one.
    ASSERT_EQ(Errors.size(), 3) << Errors.join(u'\n').toStdString();
    // Lines count in the whole template, the report's head line included.
    EXPECT_TRUE(Errors[0].endsWith(QLatin1String(" on line 19"))) << Errors[0].toStdString();
    EXPECT_EQ(Errors[1], QStringLiteral("Class TKMNoSuchClass not found on line 27"));
    EXPECT_TRUE(Errors[2].contains(QLatin1String("NoSuchProperty"))) << Errors[2].toStdString();
    EXPECT_TRUE(Errors[2].endsWith(QLatin1String(" on line 32"))) << Errors[2].toStdString();
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("A"));
    EXPECT_EQ(Report.PageOptions()->RecordsPerPage(), 5);
    // The band after the broken one is read normally, so the reader found its way back to the
    // start of a block. The s behind a number in the template marks a single-precision value.
    EXPECT_FLOAT_EQ(Report.Bands(biData)->HeightMM(), 7.0f);
    // A partly read object stays; the objects after the band belong to it.
    EXPECT_EQ(Outline(Report), QStringList({"DataBand/Item1:TKMTestObject after the error",
                                            "DataBand/Item3:TKMTestObject after the unknown class"}));
    EXPECT_FALSE(ReportLoadingActive);
    EXPECT_EQ(Report.UpdateCount(), 0);
}

// A damaged block of an example template spoils that block only: a misspelt keyword loses its
// object, an unterminated string at most its object, and the error names the damaged line.
TEST_F(ReportTemplateTest, ADamagedBlockOfAnExampleTemplateLosesOnlyItsObject)
{
    // Apply changes Line in place and returns true, or returns false and leaves it alone, so the
    // search below can offer it one line after another. Head is true for the line that opens the
    // object.
    struct TDamage {
        const char* Name;
        // Changes the line of the third object of a band; false when the line does not fit.
        bool (*Apply)(QString& Line, bool Head);
    };
    const TDamage Damages[] = {
        {"misspelt keyword",
         [](QString& Line, bool Head) {
             // The keyword stands in the line that opens the object, so the property lines are
             // turned down.
             if (!Head)
                 return false;
             Line.replace(QStringLiteral("object "), QStringLiteral("objekt "));
             return true;
         }},
        {"unterminated string",
         [](QString& Line, bool Head) {
             // Looks for a property line whose value starts and ends with a quote, so that
             // dropping the last character really leaves a string open.
             const qsizetype Eq = Line.indexOf(QStringLiteral(" = '"));
             if (Head || Eq < 0 || !Line.trimmed().endsWith(u'\''))
                 return false;
             // Trimming removes the indentation along with a possible line end, so the spaces are
             // put back: "    Text = 'abc'" has its trimmed part at index 4 and becomes four
             // spaces and "Text = 'abc".
             Line = Line.trimmed().chopped(1).prepend(QString(Line.indexOf(Line.trimmed()), u' '));
             return true;
         }},
    };
    const QStringList Examples = QDir(kmtest::SourceDir() + QStringLiteral("/examples/reports"))
                                     .entryList({QStringLiteral("*.dtt")}, QDir::Files, QDir::Name);
    // Without this a wrong source directory would give an empty list, and the test would pass
    // without checking anything.
    ASSERT_GE(Examples.size(), 3);
    for (const QString& Example : Examples) {
        QFile F(kmtest::SourceDir() + QStringLiteral("/examples/reports/") + Example);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QString Pristine = QString::fromUtf8(F.readAll());
        TKMReport Whole;
        Whole.SetAsText(Pristine);
        // The undamaged example must load without messages, or the single message expected below
        // could come from the example itself.
        ASSERT_TRUE(Whole.LastLoadingErrros().isEmpty()) << Example.toStdString();
        const QStringList All = Outline(Whole);
        for (const TDamage& D : Damages) {
            SCOPED_TRACE(Example.toStdString() + ": " + D.Name);
            // The third object block that is no band and no option block, and in it the first
            // line the damage fits.
            QStringList Lines = Pristine.split(QStringLiteral("\r\n"));
            int Objects = 0, Damaged = -1;
            QString Victim;
            for (int K = 0; K < Lines.size() && Damaged < 0; ++K) {
                // The increment stands last in the condition, so it counts just those lines that
                // got past the other tests. The third one goes on to the body and the rest take
                // the continue. The two leading spaces limit the search to blocks directly below
                // the report.
                if (!Lines[K].startsWith(QLatin1String("  object ")) || Lines[K].contains(QLatin1String("Options:")) ||
                    Lines[K].endsWith(QLatin1String(": TKMBand")) || ++Objects != 3)
                    continue;
                // The text "  object " has 9 characters, so "  object Label3: TKMLabel" gives
                // Label3.
                Victim = Lines[K].mid(9).section(u':', 0, 0);
                // Stops at the line that closes this object, so the damage cannot slip into the
                // next one. If no line fits, Damaged stays at -1 and the assertion below fails.
                for (int L = K; L < Lines.size() && Damaged < 0 && Lines[L] != QLatin1String("  end"); ++L)
                    if (D.Apply(Lines[L], L == K))
                        Damaged = L;
            }
            ASSERT_GE(Damaged, 0);
            TKMReport R;
            R.SetAsText(Lines.join(QStringLiteral("\r\n")));
            const QStringList& Errors = R.LastLoadingErrros();
            ASSERT_EQ(Errors.size(), 1) << Errors.join(u'\n').toStdString();
            // Damaged is an index from zero, while messages count lines from one.
            EXPECT_TRUE(Errors[0].endsWith(QStringLiteral(" on line %1").arg(Damaged + 1))) << Errors[0].toStdString();
            // Every other object is there, in its band, in order; what is left of the damaged
            // one (a partly read object stays) is at most one more.
            QStringList Others = All;
            Others.erase(std::remove_if(Others.begin(), Others.end(),
                                        [&](const QString& O) { return O.contains(QStringLiteral("/") + Victim + QStringLiteral(":")); }),
                         Others.end());
            // Shows that the victim was found in the outline exactly once; otherwise the
            // comparison below would prove little.
            ASSERT_EQ(All.size() - Others.size(), 1);
            const QStringList Got = Outline(R);
            // Filters the loaded outline down to the undamaged objects and keeps its order.
            // Equality with Others then covers missing objects, changed owners and changed order,
            // while a remainder of the victim is left out.
            QStringList Kept;
            for (const QString& O : Got)
                if (Others.contains(O))
                    Kept << O;
            EXPECT_EQ(Kept, Others);
            EXPECT_LE(Got.size(), Others.size() + 1) << Got.join(u'\n').toStdString();
            EXPECT_EQ(R.PageOptions()->LeftMarginMM(), Whole.PageOptions()->LeftMarginMM());
        }
    }
}

TEST_F(ReportTemplateTest, TextTemplateOddities)
{
    // An object before the first band is a report-level object; a band the report does not
    // have is skipped; a class that is no report object is refused.
    TKMReport Report;
    Report.SetAsText(QStringLiteral("object TKMReport\r\n"
                                    "  object ReportOptions: TkmReportReportOptions\r\n"
                                    "    EngineVersion = '4.0.2.0'\r\n"
                                    "  end\r\n"
                                    "  object Top1: TKMTestObject\r\n"
                                    "    Text = 'on the page'\r\n"
                                    "  end\r\n"
                                    "  object NoSuchBand: TKMBand\r\n"
                                    "  end\r\n"
                                    "  object Inner: TkmReportDataOptions\r\n"
                                    "  end\r\n"
                                    "  object B: TKMBand\r\n"
                                    "  end\r\n"
                                    "  object Wrong: TKMReport\r\n"
                                    "  end\r\n"
                                    "end\r\n"));
    EXPECT_EQ(Outline(Report), QStringList({"report/Top1:TKMTestObject on the page"}));
    // The block was named Inner in the template. An option block is recognised by its class, and
    // the report's own object keeps its name.
    EXPECT_EQ(Report.DataOptions()->Name(), QStringLiteral("DataOptions"));
    // In the text form the unknown band and the object of the wrong class are passed over without
    // a message. The binary form does report such a class, as the next test shows.
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty()) << Report.LastLoadingErrros().join(u'\n').toStdString();

    // With NonVisualOnly only the three option blocks are read.
    TKMReport Source;
    FillSample(Source);
    TKMReport Options;
    // Has to be set before the load, because it decides which blocks are read.
    Options.SetNonVisualOnly(true);
    Options.SetAsText(Source.AsText());
    EXPECT_TRUE(Outline(Options).isEmpty());
    EXPECT_EQ(Options.ReportOptions()->Author(), QStringLiteral("Ana"));
    // The sample sets this flag, so false means that the settings of the bands were skipped as
    // well as the objects on them.
    EXPECT_FALSE(Options.Bands(biGroupHeader)->ForceNewPage());
    Options.ReportOptions()->SetFormat(rfBinary);
    TKMReport FromBinary;
    FromBinary.SetNonVisualOnly(true);
    Load(FromBinary, Save(Source, rfBinary));
    EXPECT_TRUE(Outline(FromBinary).isEmpty());
    EXPECT_EQ(FromBinary.DataOptions()->ParamList()->Count(), 1);

    // Nine bytes are too few, even for a text.
    TKMReport Small;
    EXPECT_EQ(RaisedMessage([&] { Load(Small, "object  T"); }), QStringLiteral("KMR-00004: Invalid report structure."));

    // A text template is read from the stream's position on, after other data.
    QBuffer Buffer;
    Buffer.setData(QByteArray("leading bytes|") + Source.AsText().toUtf8());
    Buffer.open(QIODevice::ReadOnly);
    // The text in front, "leading bytes|", is 14 bytes long, so reading begins at the first letter
    // of the template.
    Buffer.seek(14);
    TKMReport Later;
    Later.LoadFromStream(Buffer);
    EXPECT_EQ(Outline(Later), Outline(Source));
}

TEST_F(ReportTemplateTest, UnknownClassInABinaryRecordIsSkipped)
{
    TKMReport Source;
    AddObject(Source.Bands(biData), QStringLiteral("first"));
    AddObject(Source.Bands(biData), QStringLiteral("second"));
    AddObject(Source.Bands(biData), QStringLiteral("third"));
    QByteArray Bytes = Save(Source, rfBinary);
    // The class name of the second object, renamed to one that is not registered.
    const qsizetype First = Bytes.indexOf("TKMTestObject");
    const qsizetype Second = Bytes.indexOf("TKMTestObject", First + 1);
    ASSERT_GT(Second, First);
    // The name has 13 letters, so index 12 is the last one. Replacing a letter keeps the length,
    // and the stored end positions still hold.
    Bytes[Second + 12] = 'X';
    // And a report object record that names the band class.
    TKMReport Target;
    Load(Target, Bytes);
    // The message has no line number here, because a binary template has no lines. The third
    // object still loads, since the record's end position tells the reader where to go on.
    EXPECT_EQ(Target.LastLoadingErrros(), QStringList({"Class TKMTestObjecX not found"}));
    EXPECT_EQ(Outline(Target), QStringList({"DataBand/TestObject1:TKMTestObject first",
                                            "DataBand/TestObject3:TKMTestObject third"}));
    EXPECT_FALSE(ReportLoadingActive);

    // Records that name a class which is no report object are refused the same way.
    TKMReport Empty;
    TBinaryTemplate T(4020);
    T.Record(ImageOf(Empty.ReportOptions()) + ImageOf(Empty.PageOptions()) + ImageOf(Empty.DataOptions()));
    // Three records follow, and the two refused ones count as well: the number says how many
    // records to read and not how many objects result.
    T.Int(3);
    T.Record(ImageOf(QStringLiteral("object X: TKMBand\r\nend\r\n")));
    T.Record(ImageOf(QStringLiteral("object Y: TKMReport\r\nend\r\n")));
    T.Record(ImageOf(QStringLiteral("object Z: TKMTestObject\r\n  Text = 'z'\r\nend\r\n")));
    for (int B = 0; B < ReportBandCount; ++B) {
        T.Record(ImageOf(Empty.Bands(B)));
        T.Int(0);
    }
    TKMReport Refused;
    Load(Refused, T.Bytes);
    // Two wrong classes give two messages in file order, and neither prevents the third record
    // from loading.
    EXPECT_EQ(Refused.LastLoadingErrros(), QStringList({"Class TKMBand is not a report object class",
                                                        "Class TKMReport is not a report object class"}));
    EXPECT_EQ(Outline(Refused), QStringList({"report/Z:TKMTestObject z"}));
}

// The handler vetoes every load. It must receive the version of the template before anything in
// the report changes, in both forms.
TEST_F(ReportTemplateTest, VetoedLoadKeepsTheReportAndSaysWhy)
{
    struct TCase {
        const char* Version;
        qint32 Packed;
        QStringList Errors;
    };
    const TCase Cases[] = {
        {"5.0.0.0", 5000, {"Abort: Report Version = 5.0.0.0"}},
        {"1.2.0.0", 1200, {"Abort: Report version is unknown"}},
        {"4.0.1.0", 4010, {}},
    };
    TKMReport Source;
    AddObject(Source.Bands(biData), QStringLiteral("new content"));
    for (const TCase& C : Cases) {
        for (TkmReportFormat Format : {rfText, rfBinary}) {
            SCOPED_TRACE(std::string(C.Version) + (Format == rfText ? " text" : " binary"));
            QByteArray Bytes = Save(Source, Format);
            if (Format == rfText)
                Bytes.replace("EngineVersion = '4.0.2.0'", QByteArray("EngineVersion = '") + C.Version + "'");
            else
                PutInt32(Bytes, 0, C.Packed);
            TKMReport Report;
            AddObject(Report.Bands(biTotals), QStringLiteral("kept"));
            Report.ReportOptions()->SetAuthor(QStringLiteral("kept"));
            Report.SetModified(false);
            // The text of the whole report serves as a snapshot. Any property or object touched by
            // the vetoed load would show up as a difference.
            const QString Before = Report.AsText();
            QString Asked;
            Report.OnBeforeLoad = [&](QObject*, const QString& Version, bool& NeedAbort) {
                Asked = Version;
                NeedAbort = true;
            };
            Load(Report, Bytes);
            EXPECT_EQ(Asked, QLatin1String(C.Version));
            EXPECT_EQ(Report.LastLoadingErrros(), C.Errors);
            EXPECT_EQ(Report.AsText(), Before);
            EXPECT_FALSE(Report.Modified());
            EXPECT_EQ(Report.UpdateCount(), 0);
            EXPECT_FALSE(ReportLoadingActive);

            // Without a veto the same template loads, except a binary one older than version 2.
            Report.OnBeforeLoad = nullptr;
            if (Format == rfBinary && C.Packed < 2000) {
                // Refused by an exception and not by a message in the list, and before the report
                // is changed. The text form of the same version does load, through the conversion.
                EXPECT_EQ(RaisedMessage([&] { Load(Report, Bytes); }),
                          QStringLiteral("KMR-00004: Invalid report structure."));
                EXPECT_EQ(Report.AsText(), Before);
                continue;
            }
            Load(Report, Bytes);
            EXPECT_EQ(Outline(Report), Outline(Source));
        }
    }
}

// Checks three things in both forms: the clear password does not appear in the output, the same
// key restores it, and another key yields an unreadable but harmlessly loaded template.
TEST_F(ReportTemplateTest, PasswordTravelsProtectedAndReadsBackForTheSameUser)
{
    // The ö is encoded differently in UTF-8 and Latin-1, so the search below has to look for
    // several byte forms, and also for the plain ASCII pieces on either side of it.
    const QString Password = QStringLiteral("Pa55-wörd-Secret");
    for (TkmReportFormat Format : {rfText, rfBinary}) {
        SCOPED_TRACE(Format == rfText ? "text" : "binary");
        TKMReport Report;
        FillSample(Report);
        Report.DataOptions()->ConnectionAttrs()->SetParamValue(cprUserName, QStringLiteral("ana"));
        Report.DataOptions()->ConnectionAttrs()->SetParamValue(cprPassword, Password);
        // Taken before saving. The protected password is put in as an extra attribute for the time
        // of the save, and comparing the counts shows that it was removed again.
        const int AttrCount = Report.DataOptions()->ConnectionAttrs()->Count();
        const QByteArray Bytes = Save(Report, Format);
        EXPECT_TRUE(Bytes.contains("PassKey") || Bytes.contains("cprPassKey"));
        for (const QByteArray& Clear :
             {Password.toUtf8(), Password.toLatin1(),
              QByteArray(reinterpret_cast<const char*>(Password.utf16()), Password.size() * 2),
              QByteArray("Pa55-w"), QByteArray("rd-Secret")})
            EXPECT_FALSE(Bytes.contains(Clear)) << Clear.toStdString();
        EXPECT_FALSE(Report.AsText().contains(QLatin1String("Secret")));
        // The hidden attribute is gone again after saving.
        EXPECT_EQ(Report.DataOptions()->ConnectionAttrs()->Count(), AttrCount);
        EXPECT_EQ(Report.DataOptions()->ConnectionAttrs()->AttrByParam(cprPassKey), nullptr);

        TKMReport Loaded;
        Load(Loaded, Bytes);
        TConnectionAttrs* Attrs = Loaded.DataOptions()->ConnectionAttrs();
        EXPECT_EQ(Attrs->Password(), Password);
        EXPECT_EQ(Attrs->User_Name(), QStringLiteral("ana"));
        // The protected value is turned back into the password during the load, and its attribute
        // does not stay behind.
        EXPECT_EQ(Attrs->AttrByParam(cprPassKey), nullptr);
        EXPECT_FALSE(Loaded.Modified());

        // Another user (another key) cannot read it.
        kmtest::ScratchDir OtherUser;
        SetProtectionKeyFolder(OtherUser.path());
        TKMReport Foreign;
        Load(Foreign, Bytes);
        // The flag separates a password that could not be read from one that was never set; in
        // both cases Password is empty. The rest of the template loads without an exception.
        EXPECT_TRUE(Foreign.DataOptions()->ConnectionAttrs()->PasswordUnreadable());
        EXPECT_TRUE(Foreign.DataOptions()->ConnectionAttrs()->Password().isEmpty());
        // Has to happen before OtherUser is removed at the end of the pass, and the next format
        // needs the first key again.
        SetProtectionKeyFolder(Keys.path());
    }
}

// The report remembers the file it was saved to or loaded from, but saving to a stream drops the
// name, since the newest copy is then no longer that file.
TEST_F(ReportTemplateTest, SavingAndLoadingFilesKeepTheFileName)
{
    kmtest::ScratchDir Dir;
    const QString FileName = Dir.file(QStringLiteral("sales.dtt"));
    TKMReport Report;
    FillSample(Report);
    int Changes = 0;
    // Installed after the sample is filled, so building the report is not counted. The expected
    // single call covers both SetFormat and SaveToFile.
    Report.OnChange = [&](QObject*) { ++Changes; };
    Report.ReportOptions()->SetFormat(rfBinary);
    Report.SaveToFile(FileName);
    EXPECT_EQ(Report.TemplateFileName(), FileName);
    EXPECT_FALSE(Report.Modified());
    EXPECT_EQ(Changes, 1);  // the binary form clears Modified after unlocking
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    Report.SaveToStream(Buffer);
    EXPECT_TRUE(Report.TemplateFileName().isEmpty());

    TKMReport Loaded;
    Loaded.LoadFromFile(FileName);
    EXPECT_EQ(Loaded.TemplateFileName(), FileName);
    EXPECT_EQ(Outline(Loaded), Outline(Report));
    TKMReport Missing;
    // The exception must also leave no name behind, or a later save could go to a file that was
    // never opened.
    EXPECT_THROW(Missing.LoadFromFile(Dir.file(QStringLiteral("missing.dtt"))), EFOpenError);
    EXPECT_TRUE(Missing.TemplateFileName().isEmpty());
}

// The function reads one value out of the template text without loading the template. Names match
// without regard to case, blanks and quotes around the value are removed, and no match gives an
// empty string.
TEST_F(ReportTemplateTest, ExtractTextValueReadsTheFirstMatchingLine)
{
    struct TCase {
        const char* Text;
        const char* Name;
        const char* Value;
    };
    // In the second case two lines match and the first one wins, giving 3.1 and not 9; it also
    // shows that a value without quotes and plain line feeds are accepted.
    const TCase Cases[] = {
        {"  EngineVersion = '4.0.2.0'\r\n  end\r\n", "engineversion", "4.0.2.0"},
        {"a\nENGINEVERSION=  3.1 \nEngineVersion = '9'\n", "EngineVersion", "3.1"},
        {"EngineVersion = '4.0.2.0'\r\n", "EngineVersion", ""},  // no line follows the value
        {"EngineVersionX = '1'\n", "EngineVersion", ""},     // no "=" right after the name
        {"Title = 'x'\n", "EngineVersion", ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(TKMReport::ExtractTextValue(QString::fromLatin1(C.Text), QString::fromLatin1(C.Name)),
                  QString::fromLatin1(C.Value))
            << C.Text;
}

// A binary template of an engine before version 4: the report's own properties in the options
// record, an object whose frame bits become border flags.
TEST_F(ReportTemplateTest, OlderTemplatesAreConverted)
{
    // Serves as the writer of the old form: its old properties are set here and then streamed as a
    // single image.
    TKMReport Old;
    Old.SetDataSourceType(dstFireDAC);
    Old.SetDBName(QStringLiteral("/data/old.fdb"));
    Old.SetDBUserName(QStringLiteral("sysdba"));
    Old.SetDBPassword(QStringLiteral("masterkey"));
    // A plain name turns into a table data set, while the text below that starts with an XML tag
    // turns into an XML description.
    Old.SetDSName(QStringLiteral("customers"));
    Old.SetFilter(QStringLiteral("id > 1"));
    Old.SetLandscape(true);
    Old.SetColumns(3);
    Old.SetLeftMarginMM(11);
    Old.SetDocTitle(QStringLiteral("Old title"));
    Old.SetDrawBool(true);
    Old.SetGroupExpression(QStringLiteral("g1"));
    Old.SetSubgroupExpression2(QStringLiteral("g3"));
    Old.SetFormat(QStringLiteral("BINARY"));
    Old.SetDuplexMode(2);
    Old.SetEngineVersion(QStringLiteral("3.0.1.0"));
    Old.SetReportMajorVersion(2);
    Old.Parameters()->Add(QStringLiteral("p"), QString(), QStringLiteral("1"), false, false, ftInteger, QString());

    TBinaryTemplate T(3010);
    T.Record(ImageOf(&Old));
    T.Int(0);
    for (int B = 0; B < ReportBandCount; ++B) {
        T.Record(ImageOf(Old.Bands(B)));
        // The count must agree with the number of records written next, so it is 1 just for the
        // data band.
        T.Int(B == biData ? 1 : 0);
        if (B == biData)
            T.Record(ImageOf(QStringLiteral("object Framed: TKMTestObject\r\n  Frame = 5\r\nend\r\n")));
    }
    const QByteArray Bytes = T.Bytes;

    TKMReport Report;
    Load(Report, Bytes);
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty()) << Report.LastLoadingErrros().join(u'\n').toStdString();
    // The report was empty before, so the flag comes from the conversion: the content no longer
    // matches the saved template.
    EXPECT_TRUE(Report.Modified());
    TkmReportDataOptions* D = Report.DataOptions();
    EXPECT_EQ(D->DataSourceType(), rdstDB);
    EXPECT_EQ(D->DatasetText(), QStringLiteral("customers"));
    EXPECT_EQ(D->DatasetType(), rdstTable);
    EXPECT_EQ(D->Filter(), QStringLiteral("id > 1"));
    EXPECT_EQ(D->ConnectionAttrs()->DBInterface(), dbtFireDAC);
    EXPECT_EQ(D->ConnectionAttrs()->DBName(), QStringLiteral("/data/old.fdb"));
    EXPECT_EQ(D->ConnectionAttrs()->User_Name(), QStringLiteral("sysdba"));
    EXPECT_EQ(D->ConnectionAttrs()->Password(), QStringLiteral("masterkey"));
    ASSERT_EQ(D->ParamList()->Count(), 1);
    EXPECT_EQ(D->ParamList()->Items(0)->Name(), QStringLiteral("p"));
    // The parameters were moved into the data options. Leaving them here as well would keep two
    // lists of the same thing.
    EXPECT_EQ(Report.Parameters()->Count(), 0);
    TkmReportReportOptions* O = Report.ReportOptions();
    EXPECT_EQ(O->DocumentTitle(), QStringLiteral("Old title"));
    EXPECT_TRUE(O->BoolAsCheckboxes());
    EXPECT_EQ(O->GroupingExpression1(), QStringLiteral("g1"));
    // The second subgroup becomes the third grouping level, because the main group takes the
    // first.
    EXPECT_EQ(O->GroupingExpression3(), QStringLiteral("g3"));
    EXPECT_EQ(O->Format(), rfBinary);
    EXPECT_EQ(O->DuplexMode(), dpmHorz);
    // The old version stays visible after loading. It is replaced when the report is saved, as the
    // check of the reloaded copy shows.
    EXPECT_EQ(O->EngineVersion(), QStringLiteral("3.0.1.0"));
    EXPECT_EQ(O->ReportMajorVersion(), 2);
    TkmReportPageOptions* P = Report.PageOptions();
    EXPECT_TRUE(P->Landscape());
    EXPECT_EQ(P->ColumnCount(), 3);
    EXPECT_FLOAT_EQ(P->LeftMarginMM(), 11.0f);
    // The pixel value has to be worked out when the millimetres are moved, not left at zero.
    EXPECT_GT(P->LeftMarginPix(), 0);
    // The old properties are reset once moved.
    EXPECT_TRUE(Report.DBName().isEmpty());
    EXPECT_TRUE(Report.DBPassword().isEmpty());
    EXPECT_EQ(Report.DataSourceType(), dstBDE);
    EXPECT_FALSE(Report.Landscape());
    EXPECT_TRUE(Report.DocTitle().isEmpty());
    auto* Framed = qobject_cast<TKMPrintable*>(Report.Bands(biData)->FindComponent(QStringLiteral("Framed")));
    ASSERT_NE(Framed, nullptr);
    EXPECT_TRUE(Framed->LeftBorderVisible());
    EXPECT_FALSE(Framed->RightBorderVisible());
    EXPECT_TRUE(Framed->TopBorderVisible());
    EXPECT_FALSE(Framed->BottomBorderVisible());
    // Saved again, the template is one of this engine.
    TKMReport Current;
    Load(Current, Save(Report, rfText));
    EXPECT_EQ(Current.ReportOptions()->EngineVersion(), ReportEngineVersion);
    // The old template held the password as it was typed. It has now been through a save and a
    // load under the same key.
    EXPECT_EQ(Current.DataOptions()->ConnectionAttrs()->Password(), QStringLiteral("masterkey"));

    // A text template of an old engine without option blocks is read as one block of the
    // report and converted the same way.
    TKMReport FromText;
    FromText.SetAsText(QStringLiteral("object TKMReport\r\n"
                                      "  DBName = 'list.txt'\r\n"
                                      "  DSName = '<xml/>'\r\n"
                                      "  DataSourceType = dstFolderAndFile\r\n"
                                      "  Columns = 2\r\n"
                                      "  EngineVersion = '3.0.0.0'\r\n"
                                      "end\r\n"));
    EXPECT_TRUE(FromText.LastLoadingErrros().isEmpty()) << FromText.LastLoadingErrros().join(u'\n').toStdString();
    EXPECT_EQ(FromText.DataOptions()->DataSourceType(), rdstFileSystem);
    EXPECT_EQ(FromText.DataOptions()->DatasetType(), rdstXmlDescription);
    EXPECT_EQ(FromText.DataOptions()->ConnectionAttrs()->DBInterface(), dbtFileSystem);
    EXPECT_EQ(FromText.DataOptions()->ConnectionAttrs()->DBName(), QStringLiteral("list.txt"));
    EXPECT_EQ(FromText.PageOptions()->ColumnCount(), 2);
    EXPECT_TRUE(FromText.Modified());

    // Without an EngineVersion line a template counts as version 1.0.0.0: its option blocks
    // are read, then replaced by the report's old properties.
    TKMReport NoVersion;
    NoVersion.SetAsText(QStringLiteral("object TKMReport\r\n"
                                       "  object DataOptions: TkmReportDataOptions\r\n"
                                       "    DatasetText = 'select 1'\r\n"
                                       "  end\r\n"
                                       "  object DataBand: TKMBand\r\n"
                                       "    HeightMM = 9s\r\n"
                                       "  end\r\n"
                                       "end\r\n"));
    // The text 'select 1' was read and then overwritten by the old property, which is empty here.
    // The band below keeps its height, since the conversion replaces just the options.
    EXPECT_TRUE(NoVersion.DataOptions()->DatasetText().isEmpty());
    EXPECT_FLOAT_EQ(NoVersion.Bands(biData)->HeightMM(), 9.0f);
    EXPECT_EQ(NoVersion.ReportOptions()->EngineVersion(), QString());
    EXPECT_TRUE(NoVersion.Modified());
}

// Every report object class of the engine, with settings of its own, goes through both forms
// and comes back the same.
// One object of every report object class of the engine, with settings of its own, and a
// picture held by the template itself.
const char* const EngineObjectClasses[] = {
    "TKMLabel",     "TKMDBText",     "TKMFileText",   "TKMExpression", "TKMCheckbox", "TKMDBCheckbox",
    "TKMShape",     "TKMBarcode",    "TKMDBBarcode",  "TKMChart",      "TKMDBChart",  "TKMRichText",
    "TKMDBRichText", "TKMImage",     "TKMDBImage",    "TKMFileImage",  "TKMFileIcon"};

// Needs the classes to be registered. A failing ASSERT leaves just this function, and the calling
// test continues with the objects created so far.
void FillEngineObjects(TKMReport& Original)
{
    int K = 0;
    for (const char* Name : EngineObjectClasses) {
        TPersistentClass C = GetClass(QLatin1String(Name));
        ASSERT_NE(C, nullptr) << Name;
        ASSERT_TRUE(IsReportObjectClass(C)) << Name;
        // Alternately on the data band, the page footer and the page itself.
        TKMComponent* Owner = K % 3 == 0 ? static_cast<TKMComponent*>(&Original)
                                         : Original.Bands(K % 3 == 1 ? biData : biPageFooter);
        auto* P = qobject_cast<TKMPrintable*>(C->Create(Owner));
        ASSERT_NE(P, nullptr) << Name;
        P->SetLeftMM(3.5f * float(K));
        P->SetTopMM(1.25f);
        P->SetWidthMM(30);
        P->SetHeightMM(6);
        P->SetRightBorderVisible(K % 2 == 0);
        P->SetHint(QStringLiteral("Hint «%1»").arg(K));
        // The meta-object is asked first, because setProperty with an undeclared name would
        // quietly create a dynamic property on the object.
        for (const char* Property : {"Text", "Source", "Mask", "ConditionTrue"})
            if (P->metaObject()->indexOfProperty(Property) >= 0)
                P->setProperty(Property, QStringLiteral("%1 of %2 'x'").arg(QLatin1String(Property), P->Name()));
        // The cast also succeeds for classes derived from TKMLabel, so those get the font and
        // colour settings too.
        if (auto* L = qobject_cast<TKMLabel*>(P)) {
            L->SetFontBold(true);
            L->SetAlign(2);
            L->SetForegroundColor(QStringLiteral("#123456"));
        }
        if (auto* S = qobject_cast<TKMShape*>(P))
            S->SetShape(3);
        if (auto* B = qobject_cast<TKMCheckbox*>(P))
            B->SetChecked(true);
        ++K;
    }
    // A picture held by the template itself.
    auto* Picture = qobject_cast<TKMImage*>(Original.FindComponentByName(QStringLiteral("Image1")));
    ASSERT_NE(Picture, nullptr);
    QImage Dots(7, 5, QImage::Format_RGB32);
    Dots.fill(Qt::white);
    // A single coloured dot on white makes a picture whose loss or change alters the saved bytes.
    Dots.setPixel(3, 2, qRgb(200, 10, 20));
    Picture->AssignPicture(Dots);
}

TEST_F(ReportTemplateTest, EngineObjectsRoundTripInBothForms)
{
    TKMReport Original;
    FillEngineObjects(Original);
    const QString Text = Original.AsText();
    // Makes sure that each class really was written. If one were dropped on saving, the two
    // reports compared below could agree without it.
    for (const char* Name : EngineObjectClasses)
        EXPECT_TRUE(Text.contains(QStringLiteral(": %1\r\n").arg(QLatin1String(Name)))) << Name;
    for (TkmReportFormat Format : {rfText, rfBinary}) {
        SCOPED_TRACE(Format == rfText ? "text" : "binary");
        const QByteArray First = Save(Original, Format);
        TKMReport Loaded;
        Load(Loaded, First);
        EXPECT_TRUE(Loaded.LastLoadingErrros().isEmpty()) << Loaded.LastLoadingErrros().join(u'\n').toStdString();
        EXPECT_FALSE(Loaded.Modified());
        EXPECT_EQ(Outline(Loaded), Outline(Original));
        // Outline shows no text for these classes, so their properties and the picture data are
        // compared through the saved bytes.
        EXPECT_EQ(Save(Loaded, Format), First);
        EXPECT_EQ(Loaded.AsText(), Original.AsText());
        auto* Back = qobject_cast<TKMImage*>(Loaded.FindComponentByName(QStringLiteral("Image1")));
        ASSERT_NE(Back, nullptr);
        auto* Label = qobject_cast<TKMLabel*>(Loaded.FindComponentByName(QStringLiteral("Label1")));
        ASSERT_NE(Label, nullptr);
        EXPECT_TRUE(Label->FontBold());
        EXPECT_EQ(Label->ForegroundColor(), QStringLiteral("#123456"));
        EXPECT_EQ(Label->OwnReport(), &Loaded);
    }
}

// Older text templates were saved in the ANSI code page: their labels keep their characters,
// read from a stream, from a file and as UTF-8 with or without its mark.
TEST_F(ReportTemplateTest, TextTemplatesInTheAnsiCodePageKeepTheirCharacters)
{
    ASSERT_EQ(AnsiCodePage(), 1252);
    TKMReport Original;
    FillEngineObjects(Original);
    auto* Label = qobject_cast<TKMLabel*>(Original.FindComponentByName(QStringLiteral("Label1")));
    ASSERT_NE(Label, nullptr);
    // The program writes other characters as codes (#246); an older program wrote them as
    // they stand, in its code page.
    Label->SetText(QStringLiteral("Marker"));
    QString Text = Original.AsText();
    // The text must occur once, so that the replacement changes this label and nothing else in the
    // template.
    ASSERT_EQ(Text.count(QLatin1String("'Marker'")), 1);
    Text.replace(QLatin1String("'Marker'"), QString::fromUtf8("'Größe'"));
    Label->SetText(QString::fromUtf8("Größe"));
    const QByteArray Ansi = EncodeCodePage(Text, 1252);
    // Confirms that the bytes are not UTF-8: in code page 1252 the ö is the single byte F6, while
    // UTF-8 would need C3 B6.
    ASSERT_FALSE(Ansi.contains(QByteArray("Gr\xC3\xB6")));

    // Returns a marker text when the label is missing, so a failed load shows up as a readable
    // difference and not as a crash.
    const auto LabelText = [](TKMReport& R) {
        auto* L = qobject_cast<TKMLabel*>(R.FindComponentByName(QStringLiteral("Label1")));
        return L ? L->Text() : QStringLiteral("<no label>");
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"cp1252", Ansi},
        {"UTF-8", Text.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + Text.toUtf8()},
    };
    kmtest::ScratchDir Dir;
    for (const auto& C : Cases) {
        TKMReport FromStream;
        Load(FromStream, C.Bytes);
        EXPECT_EQ(LabelText(FromStream), QString::fromUtf8("Größe")) << C.Name;
        EXPECT_EQ(Outline(FromStream), Outline(Original)) << C.Name;

        const QString FileName = Dir.file(QStringLiteral("label.dtt"));
        QFile F(FileName);
        // The same file is used for each case, so the content of the case before must be cut off.
        // It is closed before loading so that buffered bytes reach the disk.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(C.Bytes);
        F.close();
        TKMReport FromFile;
        FromFile.LoadFromFile(FileName);
        EXPECT_EQ(LabelText(FromFile), QString::fromUtf8("Größe")) << C.Name;
    }
}

// A text template of engine 2: palette colours, frame bits and font-style bits of the objects
// become colour texts and flags.
TEST_F(ReportTemplateTest, ObjectsOfOldTemplatesAreConverted)
{
    using kmReportColor::ColorToHtml;
    TKMReport Report;
    Report.SetAsText(QStringLiteral("object TKMReport\r\n"
                                    "  EngineVersion = '2.0.0.0'\r\n"
                                    "  object OldLabel: TKMLabel\r\n"
                                    "    Frame = 5\r\n"
                                    "    BrushColor = 3\r\n"
                                    "    PenColor = 1\r\n"
                                    "    FontColor = 4\r\n"
                                    "    HighlightFontColor = 2\r\n"
                                    "    FontStyle = 9\r\n"
                                    "    HighlightFontStyle = 6\r\n"
                                    "    Text = 'old'\r\n"
                                    "  end\r\n"
                                    "  object OldShape: TKMShape\r\n"
                                    "    BrushColor = 2\r\n"
                                    "  end\r\n"
                                    "end\r\n"));
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty()) << Report.LastLoadingErrros().join(u'\n').toStdString();
    auto* Label = qobject_cast<TKMLabel*>(Report.FindComponentByName(QStringLiteral("OldLabel")));
    auto* Shape = qobject_cast<TKMShape*>(Report.FindComponentByName(QStringLiteral("OldShape")));
    ASSERT_NE(Label, nullptr);
    ASSERT_NE(Shape, nullptr);
    EXPECT_EQ(Label->Owner(), &Report);
    // A label's old brush index counts one too high, so 3 becomes palette entry 2. The indexes for
    // pen, font and highlighted font are used unchanged.
    EXPECT_EQ(Label->BackgroundColor(), ColorToHtml(ColorIndexToColor(2)));
    EXPECT_EQ(Label->LineColor(), ColorToHtml(ColorIndexToColor(1)));
    EXPECT_EQ(Label->ForegroundColor(), ColorToHtml(ColorIndexToColor(4)));
    EXPECT_EQ(Label->HighlightForegroundColor(), ColorToHtml(ColorIndexToColor(2)));
    EXPECT_TRUE(Label->LeftBorderVisible() && Label->TopBorderVisible());
    EXPECT_FALSE(Label->RightBorderVisible() || Label->BottomBorderVisible());
    // The style 9 is 1 + 8 and stands for bold and underline; the highlighted style 6 is 2 + 4 and
    // stands for italic and strike-out. Together they use each of the four bits once.
    EXPECT_TRUE(Label->FontBold() && Label->FontUnderline());
    EXPECT_FALSE(Label->FontItalic() || Label->FontStrikeOut());
    EXPECT_TRUE(Label->HighlightFontItalic() && Label->HighlightFontStrikeOut());
    EXPECT_FALSE(Label->HighlightFontBold() || Label->HighlightFontUnderline());
    // A shape's palette index counts one further.
    EXPECT_EQ(Shape->BrushColor(), 3);
    EXPECT_EQ(Shape->BackgroundColor(), ColorToHtml(ColorIndexToColor(3)));
    EXPECT_TRUE(Report.Modified());
    // Saved again, the template has the colour texts and flags only.
    const QString Text = Report.AsText();
    // This search text also matches HighlightFontColor, so it covers both old colour properties.
    EXPECT_FALSE(Text.contains(QLatin1String("FontColor = ")));
    EXPECT_FALSE(Text.contains(QLatin1String("Frame = ")));
    EXPECT_TRUE(Text.contains(QLatin1String("FontBold = True")));
}

// Templates come from anywhere: cut or damaged ones must load or be refused with a message,
// never crash or read out of bounds (this test is meant to run under the address and
// undefined-behaviour sanitizers).
TEST_F(ReportTemplateTest, DamagedTemplatesLoadOrAreRefused)
{
    TKMReport Source;
    FillSample(Source);
    FillEngineObjects(Source);
    // The seed is fixed and the sequence of this generator is laid down by the C++ standard, so a
    // failing case comes up again in the next run.
    std::mt19937 Random(20240611);
    for (TkmReportFormat Format : {rfText, rfBinary}) {
        SCOPED_TRACE(Format == rfText ? "text" : "binary");
        const QByteArray Good = Save(Source, Format);
        QList<QByteArray> Damaged;
        // The step limits the cuts to about 500 whatever the size: with 10000 bytes it is 1 + 20 =
        // 21, which gives 477 cuts. It starts with an empty template.
        for (qsizetype Cut = 0; Cut < Good.size(); Cut += 1 + Good.size() / 500)
            Damaged << Good.left(Cut);
        for (int K = 0; K < 300; ++K) {
            QByteArray B = Good;
            const int Flips = 1 + int(Random() % 4);
            for (int F = 0; F < Flips; ++F) {
                const qsizetype At = qsizetype(Random() % quint32(B.size()));
                // Every third copy gets random bytes, the others single flipped bits, which keep
                // more of the structure intact and so get deeper into the reader.
                B[At] = char(K % 3 == 0 ? Random() % 256 : quint8(B[At]) ^ (1u << (Random() % 8)));
            }
            Damaged << B;
        }
        // Lengths, end positions and counts at their extremes.
        if (Format == rfBinary) {
            for (qint32 Value : {-1, 0x7FFFFFFF, 0, 41, 4020}) {
                // Position 4 holds the length of the name, 17 (4 + 4 + 9) the length of the blank
                // text and 41 the end position of the first record; the last choice is the final
                // four bytes. The value 41 makes that record end where it begins.
                for (qsizetype At : {qsizetype(4), qsizetype(17), qsizetype(41), qsizetype(Good.size() - 4)}) {
                    QByteArray B = Good;
                    PutInt32(B, At, Value);
                    Damaged << B;
                }
            }
        }
        // Texts built to exhaust a reader: objects, lists and collections nested without end,
        // a string of many pieces.
        if (Format == rfText) {
            // The beginning is well formed and current, so reading gets as far as the object with
            // the endless value.
            const QString Head = QStringLiteral("object TKMReport\r\n  object ReportOptions: TkmReportReportOptions\r\n"
                                                "    EngineVersion = '4.0.2.0'\r\n  end\r\n"
                                                "  object DataBand: TKMBand\r\n  end\r\n");
            const QString Object = QStringLiteral("object X: TKMTestObject\r\n Text = ");
            for (const QString& Repeated : {QStringLiteral("object A: TKMTestObject\r\n"), QStringLiteral("("),
                                            QStringLiteral("<item Text = "), QStringLiteral("'a' + ")}) {
                QString Body;
                for (int K = 0; K < 20000; ++K)
                    Body += Repeated;
                Damaged << (Head + Object + Body + QStringLiteral("'z'\r\nend\r\nend\r\n")).toUtf8();
            }
        }
        TKMReport Reused;
        int Loaded = 0, Refused = 0;
        for (qsizetype N = 0; N < Damaged.size(); ++N) {
            const QByteArray& B = Damaged.at(N);
            // Mostly into one report, whatever the loads before left in it; now and then into
            // a new one.
            std::optional<TKMReport> Fresh;
            QList<TKMReport*> Targets{&Reused};
            if (N % 4 == 0)
                Targets << &Fresh.emplace();
            for (TKMReport* R : Targets) {
                // Only exceptions derived from std::exception are accepted as a refusal, and they
                // must carry a message; anything else ends the test as a failure.
                try {
                    Load(*R, B);
                    ++Loaded;
                } catch (const std::exception& E) {
                    ++Refused;
                    EXPECT_FALSE(ExceptionMessage(E).isEmpty());
                }
                // Checked after both outcomes, because an exception in the middle of a load must
                // release the lock and the flag just as a normal end does. A leftover would also
                // spoil the following loads into Reused.
                EXPECT_FALSE(ReportLoadingActive);
                EXPECT_EQ(R->UpdateCount(), 0);
                // Whatever was read, the report stays whole: it can be written again.
                EXPECT_FALSE(R->AsText().isEmpty());
                Save(*R, rfBinary);
            }
        }
        // Both outcomes have to occur. If all templates were refused or all accepted, the damage
        // would not be exercising the reader in the way intended.
        EXPECT_GT(Loaded, 0);
        EXPECT_GT(Refused, 0);
    }
}

} // namespace
