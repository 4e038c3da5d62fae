// The example report templates in examples/reports, run on the example database: each one
// reads back into the same bytes in the text and the binary form and equals what the engine
// saves; each formats with its own connection, found relative to the template's folder; the
// grouped list's totals agree with the sqlite3 tool, the invoice's page footer counts the real
// pages, the labels stand in three columns, the product list draws its pictures, and a
// prepared copy of the grouped list draws the same first page.
//
// The templates are built by BuildExample (examples/ExampleReports.cpp); the build target
// write_example_reports writes them into the sources again.
#include "KMReport.h"
#include "KMReport_Pictures.h"
#include "KMReport_TextObjects.h"
#include "ExampleReportsTestSupport.h"
#include "ReportPagesTestSupport.h"
#include "ReportTestSupport.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmReportCellPos.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <memory>

namespace {

using namespace exampletest;

QByteArray FileBytes(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QByteArray Save(TKMReport& R, TkmReportFormat Format)
{
    R.ReportOptions()->SetFormat(Format);
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    R.SaveToStream(B);
    return B.data();
}

void Load(TKMReport& R, const QByteArray& Bytes)
{
    QBuffer B;
    B.setData(Bytes);
    B.open(QIODevice::ReadOnly);
    R.LoadFromStream(B);
}

// Whether reading Bytes as a template fails or leaves errors.
bool ReadsAsDamaged(const QByteArray& Bytes, QString* FirstError = nullptr)
{
    TKMReport R;
    try {
        Load(R, Bytes);
    } catch (const std::exception& E) {
        if (FirstError)
            *FirstError = QString::fromUtf8(E.what());
        return true;
    }
    if (FirstError && !R.LastLoadingErrros().isEmpty())
        *FirstError = R.LastLoadingErrros().first();
    return !R.LastLoadingErrros().isEmpty();
}

// The positions in a binary template where one of its records ends: the options record, each
// object record and each band record, walked by the record ends and counts the file holds.
QList<qsizetype> BinaryRecordEnds(const QByteArray& Bin)
{
    auto Int = [&](qsizetype At) { return qsizetype(qFromLittleEndian<qint32>(Bin.constData() + At)); };
    QList<qsizetype> Ends;
    qsizetype P = 4;
    P += 4 + Int(P);  // the class name
    P += 4 + Int(P);  // the reserved text
    Ends << P;
    P = Int(P);
    Ends << P;
    auto Objects = [&] {
        const qsizetype Count = Int(P);
        P += 4;
        Ends << P;
        for (qsizetype K = 0; K < Count; ++K) {
            P = Int(P);
            Ends << P;
        }
    };
    Objects();
    for (int B = 0; B < ReportBandCount; ++B) {
        P = Int(P);
        Ends << P;
        Objects();
    }
    return Ends;
}

// --- Running a template ------------------------------------------------------------------------

class ExampleReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        ASSERT_TRUE(QFile::exists(QStringLiteral(KM_EXAMPLE_DB)));
    }
    void TearDown() override
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        R.reset();
    }
    // Loads the build tree's copy of a template and formats it with its own connection.
    void Run(int Which)
    {
        R = std::make_unique<TKMReport>();
        FormatExample(*R, Which);
    }
    std::unique_ptr<TkmReportCellPositions> Positions(qint32 Page = 0) { return reporttest::PagePositions(*R, Page); }
    QString TextAt(quint32 Pos) { return reporttest::RecordText(*R, Pos); }
    // Texts of a band, in the order printed, and the texts of page Page.
    QStringList BandTexts(int BandIndex, qint32 Page = 0)
    {
        QStringList Result;
        auto P = Positions(Page);
        for (int K = 0; K < P->Count(); ++K)
            if (P->Items(K)->BandIndex() == BandIndex && P->Items(K)->ObjectType() % 100 == 1)
                Result << TextAt(P->Items(K)->StreamPos()).trimmed();
        return Result;
    }
    QImage DrawPage(TKMReport& Report, qint32 Page)
    {
        QImage Image(Report.PageOptions()->PageW(), Report.PageOptions()->PageH(), QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Painter(&Image);
        Report.DrawPageEx(&Painter, nullptr, false, Page, Image.width(), Image.height());
        return Image;
    }
    std::unique_ptr<TKMReport> R;
};

} // namespace

TEST_F(ExampleReports, TemplatesReadBackIntoTheSameBytesInBothForms)
{
    for (int K = 0; K < ExampleCount; ++K) {
        SCOPED_TRACE(ExampleFiles[K]);
        const QByteArray Committed = FileBytes(SourceFile(K));
        ASSERT_FALSE(Committed.isEmpty());
        TKMReport Built;
        BuildExample(Built, K);
        EXPECT_EQ(Save(Built, rfText), Committed) << "the template no longer matches BuildExample";
        for (TkmReportFormat Format : {rfText, rfBinary}) {
            SCOPED_TRACE(Format == rfText ? "text" : "binary");
            TKMReport First;
            First.LoadFromFile(SourceFile(K));
            EXPECT_TRUE(First.LastLoadingErrros().isEmpty()) << First.LastLoadingErrros().join(u'\n').toStdString();
            EXPECT_FALSE(First.Modified());
            if (Format == rfText) {
                EXPECT_EQ(Save(First, rfText), Committed);
            }
            const QByteArray Saved = Save(First, Format);
            TKMReport Second;
            Load(Second, Saved);
            EXPECT_FALSE(Second.Modified());
            EXPECT_TRUE(Second.LastLoadingErrros().isEmpty());
            EXPECT_EQ(Save(Second, Format), Saved);
            EXPECT_EQ(Save(Second, rfText), Committed);
        }
        // The build tree's copy is the committed file.
        EXPECT_EQ(FileBytes(BuildFile(K)), Committed);
    }
}

TEST_F(ExampleReports, EachTemplateFormatsOnTheExampleDatabase)
{
    for (int K = 0; K < ExampleCount; ++K) {
        SCOPED_TRACE(ExampleFiles[K]);
        Run(K);
        EXPECT_FALSE(BandTexts(biData).isEmpty());
        R->UnloadPreview();
        R.reset();
    }
}

TEST_F(ExampleReports, GroupTotalsAndGrandTotalEqualSqlGroupBy)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    Run(exOrderLines);
    const QString Where =
        QStringLiteral(" FROM order_line_details WHERE order_date >= '2025-07-01' AND status <> 'cancelled'");
    // Pairs of key and sum per totals band, amounts as the tool prints them.
    auto Pairs = [this](int Band) {
        QStringList T = BandTexts(Band), Out;
        for (int K = 0; K + 1 < T.size(); K += 2)
            Out << T[K].mid(6) + u'|' + QString(T[K + 1]).remove(u',');
        return Out.join(u'\n');
    };
    EXPECT_EQ(Pairs(biGroupTotals),
              ExampleSql(QStringLiteral("SELECT customer_no, printf('%.2f', SUM(amount))") + Where +
                        QStringLiteral(" GROUP BY customer_no ORDER BY customer_no")));
    const QStringList Grand = BandTexts(biTotals);
    ASSERT_EQ(Grand.size(), 2);
    EXPECT_EQ(QString(Grand[1]).remove(u','), ExampleSql(QStringLiteral("SELECT printf('%.2f', SUM(amount))") + Where));
}

TEST_F(ExampleReports, InvoicePageFootersCountTheRealPages)
{
    Run(exInvoices);
    const int Pages = R->PageCount();
    const int Invoices =
        ExampleSql(QStringLiteral("SELECT COUNT(*) FROM orders WHERE status = 'shipped' AND order_date >= '2025-12-01'"))
            .toInt();
    ASSERT_GT(Invoices, 1);
    EXPECT_GE(Pages, Invoices);  // each invoice starts a page
    R->SetCurrentPage(Pages);
    const QString Last = QStringLiteral("Page %1 of %1").arg(Pages);
    EXPECT_FALSE(R->PreviewFindTextStatic(QRect(), Last, true, true, false).isEmpty()) << Last.toStdString();
    R->SetCurrentPage(1);
    const QString First = QStringLiteral("Page 1 of %1").arg(Pages);
    EXPECT_FALSE(R->PreviewFindTextStatic(QRect(), First, true, true, false).isEmpty());
}

TEST_F(ExampleReports, LabelsStandInThreeColumns)
{
    Run(exLabels);
    auto P = Positions(1);
    QSet<qint32> Lefts;
    int Labels = 0;
    for (int K = 0; K < P->Count(); ++K)
        if (P->Items(K)->ObjectType() == biData) {
            Lefts << P->Items(K)->Left();
            ++Labels;
        }
    EXPECT_EQ(Lefts.size(), 3);
    EXPECT_GE(Labels, 18);  // at least six rows of three on an A4 page
    const int Customers = ExampleSql(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
    EXPECT_EQ(BandTexts(biData).size(), 2 * Customers);
}

TEST_F(ExampleReports, ProductPicturesAreDrawn)
{
    Run(exProducts);
    const QImage Page = DrawPage(*R, 1);
    // The pictures' rectangles of page 1 hold coloured pixels.
    auto P = Positions(1);
    int Pictures = 0;
    for (int K = 0; K < P->Count(); ++K) {
        const TkmReportCellPosition* C = P->Items(K);
        if (C->BandIndex() != biData || C->ObjectType() == biData || C->ObjectType() % 100 == 1)
            continue;
        const QRect Rect(C->Left(), C->Top(), C->Width(), C->Height());
        int Coloured = 0;
        for (int Y = Rect.top(); Y <= Rect.bottom(); Y += 2)
            for (int X = Rect.left(); X <= Rect.right(); X += 2)
                if (Page.pixel(X, Y) != qRgb(255, 255, 255))
                    ++Coloured;
        EXPECT_GT(Coloured, Rect.width() * Rect.height() / 16) << "picture at " << Rect.x() << "," << Rect.y();
        ++Pictures;
    }
    EXPECT_GE(Pictures, 3);
}

TEST_F(ExampleReports, APreparedGroupedReportDrawsTheSameFirstPage)
{
    Run(exOrderLines);
    kmtest::ScratchDir Dir;
    const QString Stt = Dir.file(QStringLiteral("order-lines.stt"));
    const QImage Before = DrawPage(*R, 1);
    const int Pages = R->PageCount();
    R->SaveStaticReport(Stt);
    TKMReport Prepared;
    Prepared.OpenStaticReport(Stt);
    EXPECT_EQ(Prepared.PageCount(), Pages);
    Prepared.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f, float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    const QImage After = DrawPage(Prepared, 1);
    EXPECT_EQ(After, Before);
    Prepared.UnloadPreview();
}

// A template's files count from the template's own folder, never from the current one: from a
// folder that holds another file of the database's name, from the root folder, from the
// examples folder (the template named relative to it) and from the reports folder (the
// template named by its bare name), every example reads the example database and prints the
// rows it prints from anywhere else.
TEST_F(ExampleReports, TemplatesFindTheirDatabaseWhateverTheCurrentFolder)
{
    kmtest::ScratchDir Decoy;
    {
        // Another database of the same name: empty, so a report that opened it would fail.
        QFile Other(Decoy.file(QStringLiteral("kestrimund.sqlite")));
        ASSERT_TRUE(Other.open(QIODevice::WriteOnly));
    }
    const QString Database = QFileInfo(QStringLiteral(KM_EXAMPLE_DB)).absoluteFilePath();
    const QString Examples = QFileInfo(Database).path();
    enum TNaming { Full, UnderExamples, Bare };
    struct TCase {
        const char* Name;
        QString Folder;
        TNaming Naming;
    };
    const TCase Cases[] = {
        {"a folder holding another kestrimund.sqlite", Decoy.path(), Full},
        {"the root folder", QStringLiteral("/"), Full},
        {"the examples folder", Examples, UnderExamples},
        {"the examples folder, full name", Examples, Full},
        {"the reports folder", Examples + QStringLiteral("/reports"), Bare},
    };
    for (int K = 0; K < ExampleCount; ++K) {
        SCOPED_TRACE(ExampleFiles[K]);
        Run(K);
        const QStringList Expected = BandTexts(biData);
        ASSERT_FALSE(Expected.isEmpty());
        R->UnloadPreview();
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Name);
            kmtest::TCurrentFolder Here(C.Folder);
            const QString File = QLatin1String(ExampleFiles[K]);
            R = std::make_unique<TKMReport>();
            R->LoadFromFile(C.Naming == Full            ? BuildFile(K)
                            : C.Naming == UnderExamples ? QStringLiteral("reports/") + File
                                                        : File);
            ASSERT_TRUE(R->LastLoadingErrros().isEmpty()) << R->LastLoadingErrros().join(u'\n').toStdString();
            EXPECT_EQ(R->ResolveFilePath(R->DataOptions()->ConnectionAttrs()->DBName()), Database);
            QString Error;
            ASSERT_TRUE(R->DataOptions()->OpenDataset(Error)) << Error.toStdString();
            R->LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                           float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
            ASSERT_TRUE(R->FormatPages(100, nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(BandTexts(biData), Expected);
            R->UnloadPreview();
        }
    }
    // Nothing was made in the current folders tried.
    EXPECT_EQ(QDir(Decoy.path()).entryList(QDir::Files), QStringList{QStringLiteral("kestrimund.sqlite")});
    EXPECT_EQ(QFileInfo(Decoy.file(QStringLiteral("kestrimund.sqlite"))).size(), 0);
}

// A template cut short is damaged, never taken for a whole one: the text form cut at any line
// end (before or after its line break, so also right after one of its objects' "end") and the
// binary form cut at any record end either fail to read or read with errors; the whole file
// reads without any.
TEST_F(ExampleReports, ATemplateCutShortIsNeverTakenForWhole)
{
    int Invoices = -1;
    for (int K = 0; K < ExampleCount; ++K)
        if (QLatin1String(ExampleFiles[K]) == QLatin1String("invoices.dtt"))
            Invoices = K;
    ASSERT_GE(Invoices, 0);
    const QByteArray Whole = FileBytes(SourceFile(Invoices));
    ASSERT_TRUE(Whole.endsWith("end\r\n"));
    EXPECT_FALSE(ReadsAsDamaged(Whole));

    QList<qsizetype> Cuts;
    for (qsizetype P = Whole.indexOf('\n'); P >= 0 && P + 1 < Whole.size(); P = Whole.indexOf('\n', P + 1))
        Cuts << P + 1 << (Whole.at(P - 1) == '\r' ? P - 1 : P);
    ASSERT_GT(Cuts.size(), 600);
    for (const qsizetype Cut : std::as_const(Cuts))
        EXPECT_TRUE(ReadsAsDamaged(Whole.left(Cut))) << "text cut after byte " << Cut << ", line "
                                                     << Whole.left(Cut).count('\n') + 1;
    // Cut right after the last object's "end", the report's own "end" missing: the message
    // says what is wrong.
    QString Message;
    ASSERT_TRUE(ReadsAsDamaged(Whole.left(Whole.size() - 5), &Message));
    EXPECT_TRUE(Message.contains(QLatin1String("incomplete"))) << Message.toStdString();

    TKMReport Full;
    Full.LoadFromFile(SourceFile(Invoices));
    const QByteArray Binary = Save(Full, rfBinary);
    EXPECT_FALSE(ReadsAsDamaged(Binary));
    const QList<qsizetype> Ends = BinaryRecordEnds(Binary);
    ASSERT_EQ(Ends.last(), Binary.size());
    for (const qsizetype Cut : Ends)
        if (Cut < Binary.size())
            EXPECT_TRUE(ReadsAsDamaged(Binary.left(Cut))) << "binary cut after byte " << Cut;
}

// Errors about a template or prepared report file name the file: one cut short (its load
// errors), one too short to be either (the exception).
TEST_F(ExampleReports, ErrorsAboutAFileNameIt)
{
    kmtest::ScratchDir Dir;
    const QByteArray Whole = FileBytes(SourceFile(0));
    auto Write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile F(Dir.file(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return QDir::toNativeSeparators(Dir.file(Name));
    };
    const QString Cut = Write(QStringLiteral("cut.dtt"), Whole.left(Whole.size() - 5));
    TKMReport CutReport;
    CutReport.LoadFromFile(Cut);
    ASSERT_EQ(CutReport.LastLoadingErrros().size(), 1);
    EXPECT_TRUE(CutReport.LastLoadingErrros().first().contains(Cut)) << CutReport.LastLoadingErrros().first().toStdString();

    // A prepared report cut short: opened by its file, or read by its header and formatted.
    Run(0);
    R->SaveStaticReport(Dir.file(QStringLiteral("whole.stt")));
    R->UnloadPreview();
    const QByteArray Prepared = FileBytes(Dir.file(QStringLiteral("whole.stt")));
    ASSERT_GT(Prepared.size(), 1000);
    const QString CutPrepared = Write(QStringLiteral("cut.stt"), Prepared.left(Prepared.size() * 2 / 3));
    for (const bool ByHeader : {false, true}) {
        SCOPED_TRACE(ByHeader ? "read by its header and formatted" : "opened");
        TKMReport S;
        try {
            if (ByHeader) {
                S.HeaderFromFile(CutPrepared);
                S.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                              float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
                S.FormatPages(100, nullptr, nullptr, nullptr, nullptr);
            } else {
                S.OpenStaticReport(CutPrepared);
            }
            ADD_FAILURE() << "read without an error";
        } catch (const std::exception& E) {
            const QString M = QString::fromUtf8(E.what());
            EXPECT_TRUE(M.contains(CutPrepared)) << M.toStdString();
        }
        if (S.InPreview())
            S.UnloadPreview();
    }

    const QString Tiny = Write(QStringLiteral("tiny.stt"), "object");
    for (const bool Header : {false, true}) {
        SCOPED_TRACE(Header ? "prepared report" : "template");
        TKMReport T;
        try {
            if (Header)
                T.HeaderFromFile(Tiny);
            else
                T.LoadFromFile(Tiny);
            ADD_FAILURE() << "read without an error";
        } catch (const std::exception& E) {
            const QString M = QString::fromUtf8(E.what());
            EXPECT_TRUE(M.contains(QLatin1String("KMR-00004")) && M.contains(Tiny)) << M.toStdString();
        }
    }
}
