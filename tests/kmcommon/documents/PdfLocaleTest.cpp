// The writer's bytes do not depend on the process locale: the same document written in child
// processes under a comma-decimal locale and under C is byte for byte the same.
#include "PdfTestSupport.h"

#include <QImage>

#include <cstdio>

namespace {

// A document with numbers that have decimals everywhere: positions, line widths, colours,
// text matrices, link rectangles, centred text, in both kinds of font.
QByteArray LocaleSample(bool Unicode)
{
    QImage Image(8, 8, QImage::Format_RGB32);
    Image.fill(qRgb(10, 200, 30));
    return pdftest::WriteDoc(
        true, Unicode,
        [](TkmPDFDocument& D) {
            D.CheckAddFont(QStringLiteral("Arial"), false, false);
            D.CheckAddFont(QStringLiteral("Times New Roman"), true, true);
            D.CheckAddHyperlink(QStringLiteral("http://example.com/"), {10.25, 20.5, 30.75, 40.125}, 1);
        },
        [&](TkmPDFDocument& D) {
            D.AddXObject(1, 0, 0, Image);
            D.WritePageHeader();
            D.Stream_SetLineWidth(0.5);
            D.Stream_SetFillColor(0x7F3F1F);
            D.Stream_Rectangle(10.5, 20.25, 30.125, 40.0625);
            D.Stream_WriteLine("q");
            D.Stream_SetImageBox(100.5, 200.5, 50.25, 50.25);
            D.Stream_WriteLine("/Img1 Do");
            D.Stream_WriteLine("Q");
            D.WriteWatermark(QStringLiteral("Entwurf 1,5"), wmtRightLeft, 0x808080);
            TStringArray Rest;
            TRectF R{72.3, 700.7, 300.1, 600.9};
            D.WriteTextBox(QStringLiteral("Preis 1.234,56 € – zentriert über zwei Zeilen hinweg"), false,
                           QStringLiteral("F1"), 11, 0x336699, taCenter, tlCenter, true, true,
                           {70.5, 590.5, 310.5, 710.5}, R, Rest);
            D.Pages().last().XObjectStartIndex = 0;
            D.Pages().last().XObjectEndIndex = 0;
        });
}

// Run in the children: writes both documents to the files that KM_PDF_LOCALE_OUT names.
KM_CHILD_TEST(PdfLocaleChild, WritesTheSampleDocuments)
{
    const QString Out = qEnvironmentVariable("KM_PDF_LOCALE_OUT");
    ASSERT_FALSE(Out.isEmpty());
    char CNumber[32];
    std::snprintf(CNumber, sizeof CNumber, "%.1f", 1.5);
    std::printf("c-number=[%s]\n", CNumber);
    for (bool Unicode : {false, true}) {
        QFile F(Out + (Unicode ? QStringLiteral(".unicode.pdf") : QStringLiteral(".standard.pdf")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(LocaleSample(Unicode));
    }
}

TEST(PdfLocale, OutputIsTheSameUnderGermanAndC)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    kmtest::ScratchDir Dir;
    const struct {
        const char* Locale;
        const char* Mark;
    } Runs[] = {{"de_DE.UTF-8", "c-number=[1,5]"}, {"C", "c-number=[1.5]"}};
    QList<QByteArray> Files;
    for (const auto& Run : Runs) {
        const QString Base = Dir.file(QLatin1String(Run.Locale));
        const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
            Run.Locale, QStringLiteral("PdfLocaleChild.*"),
            {{QStringLiteral("KM_PDF_LOCALE_OUT"), Base}, kmtest::ChildEnv("PdfLocaleChild", "WritesTheSampleDocuments")});
        EXPECT_EQ(Child.exitCode, 0) << Run.Locale << "\n" << Child.out.toStdString();
        EXPECT_TRUE(Child.out.contains(Run.Mark)) << Run.Locale << "\n" << Child.out.toStdString();
        for (const char* Kind : {".standard.pdf", ".unicode.pdf"}) {
            QFile F(Base + QLatin1String(Kind));
            ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << F.fileName().toStdString();
            Files.append(F.readAll());
        }
    }
    ASSERT_EQ(Files.size(), 4);
    EXPECT_FALSE(Files[0].isEmpty());
    EXPECT_TRUE(Files[0] == Files[2]) << "standard fonts";
    EXPECT_TRUE(Files[1] == Files[3]) << "Unicode fonts";
    // And the same as this process writes.
    EXPECT_TRUE(Files[2] == LocaleSample(false));
}

} // namespace
