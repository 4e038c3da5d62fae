// The BIFF worksheet records.
#include "kmBiff.h"

#include "kmRtlCodecs.h"

#include <QtEndian>

#include <algorithm>

namespace kmBiff {
namespace {
void PutWord(QByteArray& B, quint16 V)
{
    char W[2];
    qToLittleEndian(V, W);
    B.append(W, 2);
}
} // namespace

QByteArray Record(quint16 Type, const QByteArray& Data)
{
    QByteArray B;
    B.reserve(4 + Data.size());
    PutWord(B, Type);
    PutWord(B, quint16(Data.size()));
    B.append(Data);
    return B;
}

QByteArray BOF()
{
    QByteArray Data;
    PutWord(Data, 0);
    PutWord(Data, 0x0010);
    PutWord(Data, 0);
    PutWord(Data, 0);
    return Record(RecBOF, Data);
}

QByteArray EOFRecord() { return Record(RecEOF, QByteArray()); }

QByteArray CellHeader(quint16 Row, quint16 Col, quint16 XF)
{
    QByteArray B;
    PutWord(B, Row);
    PutWord(B, Col);
    PutWord(B, XF);
    return B;
}

QByteArray Blank(quint16 Row, quint16 Col, quint16 XF) { return Record(RecBlank, CellHeader(Row, Col, XF)); }

QByteArray Number(quint16 Row, quint16 Col, quint16 XF, double Value)
{
    QByteArray Data = CellHeader(Row, Col, XF);
    char V[8];
    qToLittleEndian(Value, V);
    Data.append(V, 8);
    return Record(RecNumber, Data);
}

QByteArray RK(quint16 Row, quint16 Col, quint16 XF, qint32 Value)
{
    QByteArray Data = CellHeader(Row, Col, XF);
    const quint32 V = (quint32(Value) << 2) | 2u;
    char B[4];
    qToLittleEndian(V, B);
    Data.append(B, 4);
    return Record(RecRK, Data);
}

QByteArray AnsiBytesWithin(const QString& Text, qint32 Limit)
{
    QByteArray Bytes = ToAnsiCodePage(Text);
    if (Bytes.size() <= Limit)
        return Bytes;
    // Single-byte code pages give one byte per character; others are cut character by
    // character (a surrogate pair stays whole).
    qsizetype N = std::min<qsizetype>(Text.size(), Limit);
    for (;;) {
        if (N > 0 && N < Text.size() && Text.at(N).isLowSurrogate())
            --N;
        Bytes = ToAnsiCodePage(Text.left(N));
        if (Bytes.size() <= Limit || N == 0)
            return Bytes;
        N -= std::max<qsizetype>(1, (Bytes.size() - Limit) / 2);
    }
}

QByteArray Label(quint16 Row, quint16 Col, quint16 XF, const QString& Text)
{
    QByteArray Data = CellHeader(Row, Col, XF);
    const QByteArray Bytes = AnsiBytesWithin(Text, MaxLabelBytes);
    PutWord(Data, quint16(Bytes.size()));
    Data.append(Bytes);
    return Record(RecLabel, Data);
}

bool FindWorksheetEnd(QIODevice& Stream, TWorksheetEnd& End, QString& Error)
{
    End = TWorksheetEnd();
    const qint64 Size = Stream.size();
    char Head[6];
    const auto WordAt = [&](int P) { return qFromLittleEndian<quint16>(Head + P); };
    // Reads the header of the record at P and, when it has them, the first two data bytes.
    const auto ReadHead = [&](qint64 P) {
        return Stream.seek(P) && Stream.read(Head, std::min<qint64>(6, Size - P)) >= 4;
    };
    if (Size < 4 || !ReadHead(0) || WordAt(0) != RecBOF) {
        Error = QStringLiteral("The file is not an XLS worksheet of the kind this program writes.");
        return false;
    }
    qint32 LastRow = -1;
    qint64 P = 0;
    while (P + 4 <= Size && ReadHead(P)) {
        const quint16 Id = WordAt(0);
        const quint16 Len = WordAt(2);
        if (P + 4 + Len > Size)
            break;
        if (Id == RecEOF) {
            End.EOFPos = P;
            End.NextRow = LastRow + 1;
            return true;
        }
        if (P > 0 && Id == RecBOF)
            break;   // a second sub-stream: a workbook, not a single worksheet
        // The cell records of a worksheet start with their 16-bit row number.
        switch (Id) {
        case RecBlank: case RecNumber: case RecLabel: case RecRK:
        case 0x0205 /* BOOLERR */: case 0x00FD /* LABELSST */: case 0x00BD /* MULRK */:
        case 0x00BE /* MULBLANK */: case 0x0006 /* FORMULA */: case 0x00D6 /* RSTRING */:
            if (Len >= 2)
                LastRow = std::max<qint32>(LastRow, WordAt(4));
            break;
        default:
            break;
        }
        P += 4 + Len;
    }
    Error = QStringLiteral("The file is not a complete XLS worksheet (no end record was found).");
    return false;
}

} // namespace kmBiff
