#pragma once
// Reading enhanced metafiles back in tests: the record list with a check of the file's
// structure, and LibreOffice's view of the picture (converted to PDF, its text by pdftotext).
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace emftest {

struct TEmfRecord {
    quint32 Type = 0;
    QByteArray Data; // the whole record, type and size included

    quint32 U32(int Offset) const { return qFromLittleEndian<quint32>(Data.constData() + Offset); }
    qint32 I32(int Offset) const { return qFromLittleEndian<qint32>(Data.constData() + Offset); }
};

struct TEmfFile {
    std::vector<TEmfRecord> Records;
    // What is wrong with the file's structure; empty for a sound file.
    QString Problems;

    std::vector<const TEmfRecord*> OfType(quint32 Type) const
    {
        std::vector<const TEmfRecord*> Result;
        for (const TEmfRecord& R : Records)
            if (R.Type == Type)
                Result.push_back(&R);
        return Result;
    }
    // The texts of the EMR_EXTTEXTOUTW records, in order.
    QStringList Texts() const
    {
        QStringList Result;
        for (const TEmfRecord* R : OfType(84)) {
            const quint32 Chars = R->U32(44);
            const quint32 Off = R->U32(48);
            Result << QString(reinterpret_cast<const QChar*>(R->Data.constData() + Off), qsizetype(Chars));
        }
        return Result;
    }
};

// The records of an EMF file; Problems names every rule of the format that the file breaks:
// the header first with its signature, sizes that are multiples of 4 and stay inside the file,
// the header's byte and record counts, and one end record at the end.
inline TEmfFile ReadEmf(const QString& FileName)
{
    TEmfFile Result;
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Result.Problems = QStringLiteral("cannot open");
        return Result;
    }
    const QByteArray All = F.readAll();
    QStringList Problems;
    qsizetype At = 0;
    while (At + 8 <= All.size()) {
        TEmfRecord R;
        R.Type = qFromLittleEndian<quint32>(All.constData() + At);
        const quint32 Size = qFromLittleEndian<quint32>(All.constData() + At + 4);
        if (Size < 8 || Size % 4 || At + Size > All.size()) {
            Problems << QStringLiteral("record %1 at %2 has size %3").arg(R.Type).arg(At).arg(Size);
            break;
        }
        R.Data = All.mid(At, Size);
        Result.Records.push_back(R);
        At += Size;
        if (R.Type == 14)
            break;
    }
    if (At != All.size())
        Problems << QStringLiteral("%1 bytes after the records").arg(All.size() - At);
    if (Result.Records.empty() || Result.Records.front().Type != 1)
        Problems << QStringLiteral("no header first");
    else {
        const TEmfRecord& H = Result.Records.front();
        if (H.U32(40) != 0x464D4520u)
            Problems << QStringLiteral("no signature");
        if (H.U32(48) != quint32(All.size()))
            Problems << QStringLiteral("header says %1 bytes, file has %2").arg(H.U32(48)).arg(All.size());
        if (H.U32(52) != quint32(Result.Records.size()))
            Problems << QStringLiteral("header says %1 records, file has %2").arg(H.U32(52)).arg(Result.Records.size());
    }
    if (Result.Records.empty() || Result.Records.back().Type != 14)
        Problems << QStringLiteral("no end record last");
    Result.Problems = Problems.join(QStringLiteral("; "));
    return Result;
}

inline bool HaveLibreOffice() { return kmtest::HaveProgram(QStringLiteral("soffice")); }

// The picture opened by LibreOffice and written as a PDF file into Folder; the PDF's path, empty
// when the conversion failed (Log says why).
inline QString EmfToPdf(const QString& FileName, const QString& Folder, std::string* Log = nullptr)
{
    // A profile of its own, so that conversions running at the same time do not meet.
    const QString Profile = QDir(Folder).filePath(QStringLiteral("lo-profile"));
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Profile, QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), Folder, FileName},
        {}, 180000);
    const QString Pdf = QDir(Folder).filePath(QFileInfo(FileName).completeBaseName() + QStringLiteral(".pdf"));
    if (Log)
        *Log = R.out.toStdString() + R.err.toStdString();
    return QFile::exists(Pdf) ? Pdf : QString();
}

// What pdftotext reads from a PDF file, laid out by lines.
inline QString PdfText(const QString& Pdf)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), Pdf,
                                      QStringLiteral("-")});
    return QString::fromUtf8(R.out);
}

} // namespace emftest
