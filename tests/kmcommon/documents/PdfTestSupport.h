#pragma once
// What the PDF writer tests share: documents written into memory or files, and the checks of
// independent tools (qpdf, poppler's pdftotext, pdfinfo, pdffonts, pdfimages).
#include "kmPDF.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QString>

#include <functional>

namespace pdftest {

// A4 in points, margins of 36 points.
constexpr qint32 PageW = 595;
constexpr qint32 PageH = 842;

// The bytes of a document: Register runs before the header, Pages after it.
inline QByteArray WriteDoc(bool Compress, bool Unicode,
                           const std::function<void(TkmPDFDocument&)>& Register,
                           const std::function<void(TkmPDFDocument&)>& Pages,
                           const QString& Author = QStringLiteral("Author"),
                           const QString& Title = QStringLiteral("Title"))
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    Doc.SetCreationDate(45000.5);
    if (Register)
        Register(Doc);
    Doc.WriteHeader(Compress, Unicode, PageH, PageW, 36, 36, 36, 36, Author,
                    QStringLiteral("Kexvorant Software"), QStringLiteral("Kestrimund"), Title);
    if (Pages)
        Pages(Doc);
    Doc.WriteFooter();
    return Bytes;
}

inline QString SaveFile(const kmtest::ScratchDir& Dir, const QString& Name, const QByteArray& Bytes)
{
    const QString Path = Dir.file(Name);
    QFile F(Path);
    if (F.open(QIODevice::WriteOnly))
        F.write(Bytes);
    return Path;
}

// qpdf --check output; empty when the file passes with no error and no warning.
inline QString QpdfProblems(const QString& Path)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--check"), Path});
    const QString Out = QString::fromUtf8(R.out + R.err);
    if (!R.started)
        return QStringLiteral("qpdf did not start");
    if (R.exitCode != 0 || Out.contains(QLatin1String("WARNING"), Qt::CaseInsensitive) ||
        !Out.contains(QLatin1String("No syntax or stream encoding errors found")))
        return Out;
    return QString();
}

// The advance widths of the characters of Text in a font file, in thousandths of the font size
// as PDF width arrays hold them, read by fontTools from the file's own tables; the error
// output when it fails.
inline std::string FontToolsWidths(const QString& FontFile, const QString& Text)
{
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1], fontNumber=0, lazy=True)\n"
        "upem = f['head'].unitsPerEm\ncmap = f.getBestCmap()\n"
        "print(' '.join(str(int(f['hmtx'][cmap[ord(c)]][0] * 1000 / upem + 0.5)) for c in sys.argv[2]))"),
        {FontFile, Text});
    if (R.exitCode != 0)
        return "fontTools failed: " + R.err.toStdString();
    return R.out.trimmed().toStdString();
}

inline bool HaveFontTools() { return kmtest::RunPython(QStringLiteral("import fontTools.ttLib")).exitCode == 0; }

inline QString Tool(const QString& Program, const QStringList& Args)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(Program, Args);
    EXPECT_TRUE(R.started) << Program.toStdString();
    EXPECT_EQ(R.exitCode, 0) << Program.toStdString() << ": " << R.err.toStdString();
    return QString::fromUtf8(R.out);
}

inline QString PdfText(const QString& Path)
{
    return Tool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), Path, QStringLiteral("-")});
}

inline bool HaveTools()
{
    for (const char* P : {"qpdf", "pdftotext", "pdfinfo", "pdffonts", "pdfimages"})
        if (!kmtest::HaveProgram(QLatin1String(P)))
            return false;
    return true;
}

} // namespace pdftest

#define KM_REQUIRE_PDF_TOOLS() KM_REQUIRE(pdftest::HaveTools(), "qpdf and poppler-utils are not installed")
