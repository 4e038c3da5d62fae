// The column layout file of the data grid: writing it and reading it back with every value
// checked before anything is applied.
#include "KMDBGrid.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// The first number in the file. ReadColumnLayout refuses any other value, so a change to the order
// or size of the stored values needs a new number here.
constexpr qint32 LayoutFormat = 10;
const QString WrapperClass = QStringLiteral("TColumnsWrapper");
// The three limits bind both sides: the writer cuts longer data down to them, and the reader
// refuses larger counts before it sets memory aside.
constexpr qint32 MaxColumns = 4096;
constexpr qint32 MaxText = 4096;
constexpr qint32 MaxPickItems = 4096;

// Appends values without names or tags, so the order of the calls is the file format. Numbers are
// little-endian on every machine.
class TLayoutWriter {
public:
    explicit TLayoutWriter(QByteArray& Out) : FOut(Out) {}
    void Int(qint32 V)
    {
        char B[4];
        qToLittleEndian<qint32>(V, B);
        FOut.append(B, 4);
    }
    void Byte(quint8 V) { FOut.append(char(V)); }
    void Bool(bool V) { Byte(V ? 1 : 0); }
    // The length counts UTF-16 units, not bytes: "ab" is stored as 2 in four bytes, then two bytes
    // for each letter, 8 bytes in all.
    void Text(const QString& S)
    {
        const QString T = S.left(MaxText);
        Int(qint32(T.size()));
        for (const QChar C : T) {
            char B[2];
            qToLittleEndian<quint16>(C.unicode(), B);
            FOut.append(B, 2);
        }
    }

private:
    QByteArray& FOut;
};

// Reads what TLayoutWriter wrote, in the same order. It keeps only a reference, so the bytes must
// outlive the reader. Need runs before the bytes are touched, and a failed check throws.
class TLayoutReader {
public:
    explicit TLayoutReader(const QByteArray& Data) : FData(Data) {}
    qint64 Pos() const { return FPos; }
    qint32 Int()
    {
        Need(4);
        const qint32 V = qFromLittleEndian<qint32>(FData.constData() + FPos);
        FPos += 4;
        return V;
    }
    // Both limits are allowed values. What goes into the error message to name the value that was
    // refused.
    qint32 IntIn(qint32 Lo, qint32 Hi, const char* What)
    {
        const qint32 V = Int();
        if (V < Lo || V > Hi)
            Fail(QStringLiteral("%1 out of range (%2)").arg(QLatin1String(What)).arg(V));
        return V;
    }
    quint8 Byte()
    {
        Need(1);
        return quint8(FData.at(FPos++));
    }
    quint8 ByteIn(quint8 Hi, const char* What)
    {
        const quint8 V = Byte();
        if (V > Hi)
            Fail(QStringLiteral("%1 out of range (%2)").arg(QLatin1String(What)).arg(V));
        return V;
    }
    bool Bool(const char* What) { return ByteIn(1, What) != 0; }
    QString Text(const char* What)
    {
        // The length is checked against MaxText and then against the bytes left before the string
        // is created, so a damaged length cannot ask for a huge one.
        const qint32 N = IntIn(0, MaxText, What);
        Need(qint64(N) * 2);
        QString S(N, Qt::Uninitialized);
        for (qint32 I = 0; I < N; ++I)
            S[I] = QChar(qFromLittleEndian<quint16>(FData.constData() + FPos + 2 * I));
        FPos += qint64(N) * 2;
        return S;
    }
    [[noreturn]] static void Fail(const QString& Why)
    {
        throw EColumnLayoutError(QStringLiteral("The column layout file is damaged: %1").arg(Why));
    }

private:
    void Need(qint64 N) const
    {
        // Reading up to the exact end is allowed: with 54 bytes and FPos 50, four bytes pass and
        // five fail.
        if (N < 0 || FPos + N > FData.size())
            Fail(QStringLiteral("it ends too early"));
    }
    const QByteArray& FData;
    qint64 FPos = 0;
};

// ReadItem must read the same values in the same order; a value added, removed or moved here has
// to change there as well, or everything after it is misread.
void WriteItem(TLayoutWriter& W, const TColumnLayoutItem& C)
{
    W.Text(C.FieldName);
    W.Int(C.Width);
    W.Bool(C.Visible);
    W.Int(C.Color);
    W.Int(C.FontColor);
    W.Text(C.FontName);
    W.Int(C.FontSize);
    W.Byte(C.FontStyle);
    W.Byte(quint8(C.Alignment));
    W.Bool(C.AlignmentAssigned);
    W.Bool(C.ReadOnly);
    W.Byte(quint8(C.ButtonStyle));
    W.Int(C.DropDownRows);
    W.Bool(C.Expanded);
    // The count and the loop below use the same limit, so the number stored equals the number of
    // texts that follow.
    W.Int(qint32(std::min<qsizetype>(C.PickList.size(), MaxPickItems)));
    for (qsizetype I = 0; I < C.PickList.size() && I < MaxPickItems; ++I)
        W.Text(C.PickList[I]);
    W.Text(C.TitleCaption);
    W.Bool(C.TitleCaptionAssigned);
    W.Byte(quint8(C.TitleAlignment));
    W.Int(C.TitleColor);
    W.Int(C.TitleFontColor);
    W.Text(C.TitleFontName);
    W.Int(C.TitleFontSize);
    W.Byte(C.TitleFontStyle);
}

// The first bad value throws and the half-filled item is lost with it, so the caller never sees a
// partly read column.
TColumnLayoutItem ReadItem(TLayoutReader& R)
{
    TColumnLayoutItem C;
    C.FieldName = R.Text("field name");
    C.Width = R.IntIn(-1, 100000, "width");
    C.Visible = R.Bool("visibility");
    // Colours may be any 32-bit number, so they are read without a range check.
    C.Color = R.Int();
    C.FontColor = R.Int();
    C.FontName = R.Text("font name");
    C.FontSize = R.IntIn(0, 1000, "font size");
    // 15 is 1 + 2 + 4 + 8, all four bits that FontStylesOf can set.
    C.FontStyle = R.ByteIn(15, "font style");
    // The byte is checked before it becomes an enum value. The limit is the highest value
    // accepted, so an alignment numbered above taCenter would be refused until the limit is
    // raised.
    C.Alignment = TAlignment(R.ByteIn(taCenter, "alignment"));
    C.AlignmentAssigned = R.Bool("alignment flag");
    C.ReadOnly = R.Bool("read-only flag");
    C.ButtonStyle = TColumnButtonStyle(R.ByteIn(cbsNone, "button style"));
    C.DropDownRows = R.IntIn(0, 10000, "drop-down rows");
    C.Expanded = R.Bool("expanded flag");
    const qint32 Picks = R.IntIn(0, MaxPickItems, "pick list size");
    for (qint32 I = 0; I < Picks; ++I)
        C.PickList << R.Text("pick list item");
    C.TitleCaption = R.Text("title caption");
    C.TitleCaptionAssigned = R.Bool("title caption flag");
    C.TitleAlignment = TAlignment(R.ByteIn(taCenter, "title alignment"));
    C.TitleColor = R.Int();
    C.TitleFontColor = R.Int();
    C.TitleFontName = R.Text("title font name");
    C.TitleFontSize = R.IntIn(0, 1000, "title font size");
    C.TitleFontStyle = R.ByteIn(15, "title font style");
    return C;
}

} // namespace

void WriteColumnLayout(QIODevice& Out, const TColumnLayout& Layout)
{
    // Everything is put together in memory first, because the block's end is known only after the
    // columns are written, and the device then needs a single write.
    QByteArray Data;
    TLayoutWriter W(Data);
    W.Int(LayoutFormat);
    W.Int(4);  // end of the column block, set below
    W.Text(WrapperClass);
    W.Int(qint32(std::min<size_t>(Layout.Columns.size(), MaxColumns)));
    for (size_t I = 0; I < Layout.Columns.size() && I < size_t(MaxColumns); ++I)
        WriteItem(W, Layout.Columns[I]);
    // Offset 4 lies just behind the format number. The size at this moment is the end of the
    // columns, counted from the start of the file; the two numbers written next are not part of
    // it.
    qToLittleEndian<qint32>(qint32(Data.size()), Data.data() + 4);
    W.Int(Layout.FixedColumns);
    W.Int(Layout.SelectedIndex);
    // A write that takes only some of the bytes is an error as well.
    if (Out.write(Data) != Data.size())
        throw EColumnLayoutError(QStringLiteral("Cannot write the column layout: %1").arg(Out.errorString()));
}

TColumnLayout ReadColumnLayout(const QByteArray& Data)
{
    TLayoutReader R(Data);
    const qint32 Format = R.Int();
    if (Format != LayoutFormat)
        TLayoutReader::Fail(QStringLiteral("unknown format %1").arg(Format));
    const qint32 End = R.Int();
    // Two numbers of four bytes follow the block, hence the 8. A layout without columns has 8
    // bytes of header, 34 for the class name and 4 for the count, so End is 46 and the file has 54
    // bytes. The sum is made in 64 bits so that a large End cannot overflow.
    if (End < 8 || qint64(End) + 8 != Data.size())
        TLayoutReader::Fail(QStringLiteral("the column block ends at a wrong offset (%1)").arg(End));
    // Only the column wrapper is accepted: the file names no other class to create.
    if (R.Text("class name") != WrapperClass)
        TLayoutReader::Fail(QStringLiteral("it does not hold columns"));
    TColumnLayout L;
    const qint32 Count = R.IntIn(0, MaxColumns, "column count");
    L.Columns.reserve(size_t(Count));
    for (qint32 I = 0; I < Count; ++I)
        L.Columns.push_back(ReadItem(R));
    // Shows that the columns used exactly the bytes the header promised; a wrong count that still
    // gave readable values is caught here.
    if (R.Pos() != End)
        TLayoutReader::Fail(QStringLiteral("the column block does not end where the file says"));
    // These two numbers fill the 8 bytes left after End, so no further check for surplus data is
    // needed.
    L.FixedColumns = R.IntIn(0, MaxColumns, "frozen column count");
    L.SelectedIndex = R.IntIn(-1, MaxColumns, "selected column");
    return L;
}

// One bit for each style: bold and underline together give 1 + 4 = 5.
quint8 FontStylesOf(const QFont& Font)
{
    return quint8((Font.bold() ? 1 : 0) | (Font.italic() ? 2 : 0) | (Font.underline() ? 4 : 0) |
                  (Font.strikeOut() ? 8 : 0));
}

// The reverse of FontStylesOf. It also switches off the styles whose bit is missing: 5 sets bold
// and underline and clears italic and strike-out.
void SetFontStyles(QFont& Font, quint8 Styles)
{
    Font.setBold(Styles & 1);
    Font.setItalic(Styles & 2);
    Font.setUnderline(Styles & 4);
    Font.setStrikeOut(Styles & 8);
}
