// The BIFF worksheet records.
#include "kmBiff.h"

#include "kmRtlCodecs.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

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

QByteArray BOF(quint16 StreamType)
{
    QByteArray Data;
    PutWord(Data, Biff8Version);
    PutWord(Data, StreamType);
    // Build and year of the writer, then the history and lowest-version fields: none.
    Data.append(12, '\0');
    return Record(RecBOF, Data);
}

QByteArray EOFRecord() { return Record(RecEOF, QByteArray()); }

QByteArray WorkbookStart()
{
    QByteArray CodePage;
    PutWord(CodePage, CodePageUtf16);
    const QByteArray SheetName("Sheet1");
    const QByteArray Globals = BOF(StreamWorkbookGlobals) + Record(RecCodePage, CodePage);
    // BOUNDSHEET: the sheet BOF's offset from the stream start, visible worksheet, the name as
    // a short string of one-byte characters.
    const qint32 SheetAt = qint32(Globals.size()) + 4 + 8 + SheetName.size() + 4;
    QByteArray Sheet;
    char Pos[4];
    qToLittleEndian(quint32(SheetAt), Pos);
    Sheet.append(Pos, 4);
    Sheet.append('\0');
    Sheet.append('\0');
    Sheet.append(char(SheetName.size()));
    Sheet.append('\0');
    Sheet.append(SheetName);
    const QByteArray Start = Globals + Record(RecBoundSheet, Sheet) + EOFRecord();
    Q_ASSERT(Start.size() == SheetAt);
    // DIMENSIONS: first and last-plus-one row (32-bit) and column (16-bit), all 0: not given.
    return Start + BOF(StreamWorksheet) + Record(RecDimensions, QByteArray(14, '\0'));
}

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
    const bool OneByte = std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() < 0x100; });
    if (OneByte) {
        const QByteArray Bytes = Text.left(MaxLabelBytes).toLatin1();
        PutWord(Data, quint16(Bytes.size()));
        Data.append('\0');
        Data.append(Bytes);
        return Record(RecLabel, Data);
    }
    qsizetype N = std::min<qsizetype>(Text.size(), MaxLabelBytes / 2);
    if (N > 0 && N < Text.size() && Text.at(N).isLowSurrogate() && Text.at(N - 1).isHighSurrogate())
        --N;
    PutWord(Data, quint16(N));
    Data.append('\1');
    for (qsizetype I = 0; I < N; ++I) {
        char16_t U = Text.at(I).unicode();
        // A surrogate that is not half of a pair is no character: readers refuse it.
        if (QChar::isHighSurrogate(U) ? !(I + 1 < Text.size() && Text.at(I + 1).isLowSurrogate())
                                      : (QChar::isLowSurrogate(U) && !(I > 0 && Text.at(I - 1).isHighSurrogate())))
            U = 0xFFFD;
        PutWord(Data, U);
    }
    return Record(RecLabel, Data);
}

QByteArray AnsiLabel(quint16 Row, quint16 Col, quint16 XF, const QString& Text)
{
    QByteArray Data = CellHeader(Row, Col, XF);
    const QByteArray Bytes = AnsiBytesWithin(Text, MaxAnsiLabelBytes);
    PutWord(Data, quint16(Bytes.size()));
    Data.append(Bytes);
    return Record(RecLabel, Data);
}

bool FindWorksheetEnd(QIODevice& Stream, TWorksheetEnd& End, QString& Error)
{
    End = TWorksheetEnd();
    const qint64 Size = Stream.size();
    char Head[8];
    const auto WordAt = [&](int P) { return qFromLittleEndian<quint16>(Head + P); };
    // Reads the header of the record at P and, when it has them, the first four data bytes.
    const auto ReadHead = [&](qint64 P) {
        std::memset(Head, 0, sizeof Head);
        return Stream.seek(P) && Stream.read(Head, std::min<qint64>(8, Size - P)) >= 4;
    };
    if (Size < 4 || !ReadHead(0) || WordAt(0) != RecBOF) {
        Error = QStringLiteral("The file is not an XLS worksheet of the kind this program writes.");
        return false;
    }
    qint64 P = 0;
    // A workbook: its globals end with an EOF that the worksheet's BOF follows.
    if (WordAt(6) == StreamWorkbookGlobals) {
        for (;;) {
            const quint16 Len = WordAt(2);
            const bool GlobalsEnd = WordAt(0) == RecEOF;
            P += 4 + Len;
            if (P + 4 > Size || !ReadHead(P)) {
                Error = QStringLiteral("The file is not a complete XLS worksheet (no end record was found).");
                return false;
            }
            if (GlobalsEnd)
                break;
            if (WordAt(0) == RecBOF) {
                Error = QStringLiteral("The file is not an XLS worksheet of the kind this program writes.");
                return false;
            }
        }
        if (WordAt(0) != RecBOF || WordAt(6) != StreamWorksheet) {
            Error = QStringLiteral("The file is not an XLS worksheet of the kind this program writes.");
            return false;
        }
    }
    End.Biff8 = WordAt(2) >= 2 && WordAt(4) == Biff8Version;
    const qint64 SheetBOF = P;
    qint32 LastRow = -1;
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
        if (P > SheetBOF && Id == RecBOF)
            break;   // a further sub-stream: a workbook of several sheets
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
