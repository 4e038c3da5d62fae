#pragma once
// What the tests of the text, XLS and HTML exports share: a report on a list of lines, the
// records of a BIFF worksheet stream read back byte by byte, and the readers nobody here wrote
// (xlrd, LibreOffice, tidy, xmllint).
#include "../engine/ReportPagesTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "KMReport.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <memory>

namespace tableexporttest {

// A report on a list of lines, A4 at 96 dpi, 10 mm margins, all bands hidden.
class TableExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        R = reporttest::NewBlankReport();
    }
    void TearDown() override
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        R.reset();
    }
    void UseLines(const QStringList& Lines)
    {
        R->DataOptions()->SetDataSourceType(rdstList);
        R->DataOptions()->SetDataList(Lines);
    }
    TKMBand* ShowBand(int Index, float HeightMM) { return reporttest::ShowBand(*R, Index, HeightMM); }
    template <class T = TKMLabel>
    T* AddText(TKMComponent* Owner, const QString& Text, float LeftMM = 0, float TopMM = 0, float WidthMM = 30,
               float HeightMM = 5)
    {
        return reporttest::AddText<T>(Owner, Text, LeftMM, TopMM, WidthMM, HeightMM);
    }
    TKMCheckbox* AddCheckbox(TKMComponent* Owner, bool Checked, float LeftMM, float TopMM = 0)
    {
        auto* C = new TKMCheckbox(Owner);
        C->SetChecked(Checked);
        C->SetLeftMM(LeftMM);
        C->SetTopMM(TopMM);
        C->SetWidthMM(5);
        C->SetHeightMM(5);
        return C;
    }
    bool Format() { return R->FormatPages(100, nullptr, nullptr, nullptr, nullptr); }
    QByteArray Read(const QString& Name) const
    {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    kmtest::ScratchDir Scratch;
    std::unique_ptr<TKMReport> R;
};

// One record of a BIFF8 stream; cells give their row, column and value (a double for NUMBER,
// the text for LABEL, read from its one-byte or UTF-16 characters).
struct TXlsRecord {
    quint16 Type = 0;
    quint16 Length = 0;
    qint32 Row = -1;
    qint32 Col = -1;
    double Number = 0;
    QString Text;
};

inline QList<TXlsRecord> XlsRecords(const QByteArray& B)
{
    QList<TXlsRecord> Records;
    qsizetype At = 0;
    while (At + 4 <= B.size()) {
        TXlsRecord Rec;
        Rec.Type = qFromLittleEndian<quint16>(B.constData() + At);
        Rec.Length = qFromLittleEndian<quint16>(B.constData() + At + 2);
        const char* D = B.constData() + At + 4;
        if (At + 4 + Rec.Length > B.size())
            break;
        if (Rec.Type == 0x0201 || Rec.Type == 0x0203 || Rec.Type == 0x0204) {
            Rec.Row = qFromLittleEndian<quint16>(D);
            Rec.Col = qFromLittleEndian<quint16>(D + 2);
        }
        if (Rec.Type == 0x0203)
            Rec.Number = qFromLittleEndian<double>(D + 6);
        if (Rec.Type == 0x0204 && Rec.Length >= 9) {
            const quint16 Chars = qFromLittleEndian<quint16>(D + 6);
            if (D[8] & 1)
                Rec.Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(D + 9),
                                              qMin<qsizetype>(Chars, (Rec.Length - 9) / 2));
            else
                Rec.Text = QString::fromLatin1(D + 9, qMin<qsizetype>(Chars, Rec.Length - 9));
        }
        Records.append(Rec);
        At += 4 + Rec.Length;
    }
    return Records;
}

// The cells of the first sheet as xlrd reads them: one object per non-empty cell with its
// row, column, kind ("text", "number", "bool") and value. The file names its own code page.
inline QJsonArray XlrdCells(const QString& File, QString* Error = nullptr)
{
    static const char* Script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BOOLEAN: "bool"}
cells = []
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype in kinds:
            cells.append({"row": r, "col": c, "kind": kinds[cell.ctype], "value": cell.value})
print(json.dumps(cells))
)";
    const kmtest::ProcessResult P = kmtest::RunPython(QString::fromLatin1(Script), {File});
    if (Error)
        *Error = QString::fromUtf8(P.err);
    return QJsonDocument::fromJson(P.out).array();
}

// The rows of a spreadsheet or document converted by LibreOffice to Format ("csv", "pdf", ...)
// in OutDir; the converted file's path, empty when the conversion failed.
inline QString SofficeConvert(const QString& File, const QString& Format, const QString& OutDir)
{
    const QString Profile = QDir(OutDir).filePath(QStringLiteral("lo-profile"));
    const kmtest::ProcessResult P = kmtest::RunProcess(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Profile, QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), Format, QStringLiteral("--outdir"), OutDir, File},
        {}, 180000);
    const QString Out = QDir(OutDir).filePath(QFileInfo(File).completeBaseName() + u'.' + Format.section(u':', 0, 0));
    return P.exitCode == 0 && QFile::exists(Out) ? Out : QString();
}

#define KM_REQUIRE_XLRD()                                                                  \
    KM_REQUIRE(kmtest::RunPython(QStringLiteral("import xlrd")).exitCode == 0,             \
               "python3-xlrd is not installed (scripts/install-deps.sh installs it)")

} // namespace tableexporttest
