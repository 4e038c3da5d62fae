// The XLSX writer: package, workbook, sheets, document properties and packing.
#include "kmXlsx.h"

#include "kmExportTargetFile.h"
#include "kmStreamErrors.h"
#include "kmXlsxDeflate.h"
#include "kmZipLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Level 5: on sheet markup (long runs of alike cells) within 1% of the size of level 6 in less
// than half its time (level 6 follows far longer match chains for little gain), still smaller
// than other writers' files of the same cells.
constexpr zip_uint32_t XlsxDeflateLevel = 5;
// NsRel and NsPkgRel serve both as XML namespaces and as the start of relationship type URIs,
// where the callers append a tail such as "/worksheet". They therefore carry no trailing slash.
constexpr char NsMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char NsRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char NsPkgRel[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char NsMc[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr char NsX14ac[] = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
constexpr char NsX15[] = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
constexpr char XmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

QByteArray Num(qint64 N) { return QByteArray::number(N); }

// Writes one attribute, so Quoted("min", 3) gives min="3". The value is a number and needs no
// escaping; Name goes out as it stands.
QByteArray Quoted(const char* Name, qint64 N)
{
    return QByteArray(Name) + "=\"" + Num(N) + '"';
}

// Whether XML 1.0 can hold the code point.
bool XmlAllowed(char32_t C)
{
    // Leaves out the control characters other than tab, LF and CR, the surrogates D800 to DFFF,
    // and FFFE and FFFF. AppendXlsxEscaped relies on 0xFFFF being refused here.
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) || (C >= 0xE000 && C <= 0xFFFD) ||
           (C >= 0x10000 && C <= 0x10FFFF);
}

bool IsHexDigit(QChar C)
{
    return (C >= QLatin1Char('0') && C <= QLatin1Char('9')) || (C >= QLatin1Char('a') && C <= QLatin1Char('f')) ||
           (C >= QLatin1Char('A') && C <= QLatin1Char('F'));
}

// The name goes into docProps/app.xml, which gets the fixed name when the application has set
// none.
QString ApplicationTitle()
{
    const QString Name = QCoreApplication::applicationName();
    return Name.isEmpty() ? QStringLiteral("Kestrimund") : Name;
}

} // namespace

// --- Unit routines ------------------------------------------------------------------------

void AppendXlsxEscaped(QByteArray& Out, const QString& Text, bool Spreadsheet)
{
    // Turns UTF-16 into escaped UTF-8 in one pass and appends it, so what Out already holds is
    // kept. With Spreadsheet set, characters XML cannot hold become "_xHHHH_"; without it they are
    // dropped, since that notation has a meaning only in spreadsheet text.
    const qsizetype N = Text.size();
    const QChar* P = Text.constData();
    // Room for the longest form of every unit ("_xHHHH_"), written through a pointer and cut
    // to the length used.
    const qsizetype Start = Out.size();
    Out.resize(Start + 7 * N);
    // Both pointers stay valid only because Out is not resized again before the final cut. Seven
    // bytes a unit is enough: the longest entity takes six, a single unit takes up to three bytes
    // of UTF-8, and a surrogate pair takes four bytes for its two units.
    char* const Begin = Out.data();
    char* W = Begin + Start;
    const auto Put = [&W](const char* S, int Len) {
        std::memcpy(W, S, size_t(Len));
        W += Len;
    };
    const auto Hex4 = [&W](quint32 V) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        *W++ = '_';
        *W++ = 'x';
        // Takes the four hex digits from the highest down, with shifts of 12, 8, 4 and 0, so 0x0B
        // comes out as "_x000B_".
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            *W++ = Digits[(V >> Shift) & 0xF];
        *W++ = '_';
    };
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t U = P[I].unicode();
        if (U < 0x80) {
            // The underscore is held back from this short path because it may begin a literal
            // "_xHHHH_". The signs that need an entity all lie below 0x40 and go through the
            // switch.
            if (U >= 0x40 && U != u'_') {   // letters and most signs: as they are
                *W++ = char(U);
                continue;
            }
            switch (U) {
            case u'&': Put("&amp;", 5); continue;
            case u'<': Put("&lt;", 4); continue;
            case u'>': Put("&gt;", 4); continue;
            case u'"': Put("&quot;", 6); continue;
            case u'\'': Put("&apos;", 6); continue;
            // A reader's XML parser turns a literal CR (and CR LF) into LF; a reference survives.
            case u'\r': Put("&#13;", 5); continue;
            default: break;
            }
            // Tab and LF pass through as literal characters. The other control characters have no
            // legal form in XML 1.0, not even as a numeric reference, hence the spreadsheet
            // notation or nothing.
            if (U < 0x20 && U != 0x9 && U != 0xA && U != 0xD) {
                if (Spreadsheet)
                    Hex4(U);
                continue;
            }
            // A literal "_xHHHH_" would be read back as an escaped character: its underscore is
            // escaped itself.
            if (Spreadsheet && U == u'_' && I + 6 < N && P[I + 1] == QLatin1Char('x') && IsHexDigit(P[I + 2]) &&
                IsHexDigit(P[I + 3]) && IsHexDigit(P[I + 4]) && IsHexDigit(P[I + 5]) && P[I + 6] == QLatin1Char('_')) {
                // Only the underscore is replaced; the loop then goes on with the "x" after it.
                // The text "_x0041_" thus becomes "_x005F_x0041_", which reads back as the seven
                // original characters and not as "A".
                Hex4(U);
                continue;
            }
            *W++ = char(U);
            continue;
        }
        char32_t C = U;
        if (QChar::isHighSurrogate(U) && I + 1 < N && QChar::isLowSurrogate(P[I + 1].unicode())) {
            C = QChar::surrogateToUcs4(U, P[I + 1].unicode());
            ++I;
        } else if (QChar::isSurrogate(U)) {
            C = 0xFFFF;   // a lone surrogate is no character
        }
        // Reached by lone surrogates and by U+FFFE and U+FFFF. A joined pair always passes, so U
        // is the whole character here and its own code is written: a lone D83D gives "_xD83D_".
        if (!XmlAllowed(C)) {
            if (Spreadsheet)
                Hex4(quint32(U));
            continue;
        }
        // UTF-8 by hand, in two, three or four bytes; one-byte characters were dealt with above.
        // The euro sign, 0x20AC, takes the middle branch and gives E2 82 AC.
        if (C < 0x800) {
            *W++ = char(0xC0 | (C >> 6));
            *W++ = char(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            *W++ = char(0xE0 | (C >> 12));
            *W++ = char(0x80 | ((C >> 6) & 0x3F));
            *W++ = char(0x80 | (C & 0x3F));
        } else {
            *W++ = char(0xF0 | (C >> 18));
            *W++ = char(0x80 | ((C >> 12) & 0x3F));
            *W++ = char(0x80 | ((C >> 6) & 0x3F));
            *W++ = char(0x80 | (C & 0x3F));
        }
    }
    // Drops the unused room. The length counts from the start of Out, so the text that was there
    // before stays.
    Out.resize(W - Begin);
}

QByteArray XlsxEscape(const QString& Text, bool Spreadsheet)
{
    QByteArray Out;
    AppendXlsxEscaped(Out, Text, Spreadsheet);
    return Out;
}

TXlsxFontStyle MakeXlsxFontStyle(const QString& Name, qint32 Size, bool Bold, bool Italic, bool Underline,
                                 bool Strikeout, TColor Color)
{
    return TXlsxFontStyle{Name, Size, Bold, Italic, Underline, Strikeout, Color};
}

TXlsxFillStyle MakeXlsxFillStyle(TColor Color)
{
    return TXlsxFillStyle{Color};
}

TXlsxBorderStyle MakeXlsxBorderStyle(TXlsxCellBorderStyle LeftStyle, TXlsxCellBorderStyle RightStyle,
                                     TXlsxCellBorderStyle TopStyle, TXlsxCellBorderStyle BottomStyle,
                                     TColor LeftColor, TColor RightColor, TColor TopColor, TColor BottomColor)
{
    return TXlsxBorderStyle{LeftStyle, RightStyle, TopStyle, BottomStyle, LeftColor, RightColor, TopColor, BottomColor};
}

TXlsxCellAlignment MakeXlsxCellAlignment(TXlsxHorzAlignment Horz, TXlsxVertAlignment Vert, qint32 Rotation,
                                         bool WrapText)
{
    return TXlsxCellAlignment{Horz, Vert, Rotation, WrapText};
}

// The mask is kept only with the ID 0. With another ID the predefined format decides, and the mask
// is dropped so that it cannot make two otherwise equal styles differ.
TxlsxNumberStyle MakeXlsxNumberStyle(qint32 PredefinedID, const QString& Mask)
{
    return TxlsxNumberStyle{PredefinedID, PredefinedID == 0 ? Mask : QString()};
}

TXlsxColSetting MakeXlsxColSetting(qint32 StartIndex, qint32 EndIndex, qint32 Width, qint32 ActualMaxCharWidth,
                                   bool CustomWidth)
{
    // CloseSheet works out the written column width from ActualMaxCharWidth, not from Width, and
    // expects the start and end index to count from one.
    return TXlsxColSetting{StartIndex, EndIndex, float(Width), ActualMaxCharWidth, CustomWidth};
}

float PixelsToXlsxColWidth(qint32 Pixels)
{
    // Up to 12 pixels, negative values included, the width stays at the floor of 0.67. Above that,
    // six pixels make one unit, and the two branches meet at 12: 72 pixels give 60 / 6 + 0.67 =
    // 10.67.
    if (Pixels <= 12)
        return 0.67f;
    return float((Pixels - 12) / 6.0 + 0.67);
}

TXlsxHorzAlignment AlignmentToXlsxHorz(TAlignment Alignment)
{
    switch (Alignment) {
    case taRightJustify: return xhaRight;
    case taCenter: return xhaCenter;
    default: return xhaLeft;
    }
}

QString ColorToXlsxArgb(TColor Color)
{
    // clNone has no color of its own and is written as white. The alpha is always FF, so red 255,
    // green 128, blue 0 gives "FFFF8000".
    const QColor C = Color == kmGdiColor::clNone ? QColor(Qt::white) : kmGdiColor::ToQColor(Color);
    return QString::asprintf("FF%02X%02X%02X", C.red(), C.green(), C.blue());
}

QString XlsxBorderStyleName(TXlsxCellBorderStyle Style)
{
    // The enum value is the index into this table, so the order here must follow
    // TXlsxCellBorderStyle. A value past the end gives "none" instead of a read outside the array.
    static const char* const Names[] = {"none",   "thin",    "medium",     "thick",         "dotted",
                                        "dashed", "dashDot", "dashDotDot", "double",        "hair",
                                        "mediumDashDot", "mediumDashDotDot", "mediumDashed", "slantDashDot"};
    return quint8(Style) < std::size(Names) ? QString::fromLatin1(Names[Style]) : QStringLiteral("none");
}

QString XlsxHorzAlignmentName(TXlsxHorzAlignment Horz)
{
    switch (Horz) {
    case xhaRight: return QStringLiteral("right");
    case xhaCenter: return QStringLiteral("center");
    default: return QStringLiteral("left");
    }
}

QString XlsxVertAlignmentName(TXlsxVertAlignment Vert)
{
    switch (Vert) {
    case xvaTop: return QStringLiteral("top");
    case xvaCenter: return QStringLiteral("center");
    default: return QStringLiteral("bottom");
    }
}

QString XlsxCellTypeName(TxlsxDataType DataType)
{
    // "s" means that the cell holds an index into the shared strings, while "inlineStr" means the
    // text stands in the cell itself. Integers and floats share "n", as the format has one numeric
    // type. A type not listed gives an empty name.
    switch (DataType) {
    case xdtText: return QStringLiteral("s");
    case xdtInlineText: return QStringLiteral("inlineStr");
    case xdtInt:
    case xdtFloat: return QStringLiteral("n");
    case xdtBoolean: return QStringLiteral("b");
    case xdtDate: return QStringLiteral("d");
    default: return QString();
    }
}

// Looks a paper name up and returns its code for the paperSize attribute, or 0 when the name is
// not in the table.
quint8 XlsxPaperSizeFromName(const QString& Name)
{
    struct TPaper {
        quint8 Code;
        const char* Names[2];
    };
    static const TPaper Papers[] = {
        {1, {"Letter", nullptr}},
        {2, {"Letter Small", nullptr}},
        {3, {"Tabloid", nullptr}},
        {4, {"Ledger", nullptr}},
        {5, {"Legal", nullptr}},
        {6, {"Statement", nullptr}},
        {7, {"Executive", nullptr}},
        {8, {"A3", nullptr}},
        {9, {"A4", nullptr}},
        {10, {"A4 small", nullptr}},
        {11, {"A5", nullptr}},
        {12, {"B4", nullptr}},
        {13, {"B5", nullptr}},
        {14, {"Folio", nullptr}},
        {15, {"Quarto", nullptr}},
        {16, {"10x14", nullptr}},
        {17, {"10x17", nullptr}},
        {18, {"Note", nullptr}},
        {19, {"#9 Envelope", "Envelope #9"}},
        {20, {"#10 Envelope", "Envelope #10"}},
        {21, {"#11 Envelope", "Envelope #11"}},
        {22, {"#12 Envelope", "Envelope #12"}},
        {23, {"#14 Envelope", "Envelope #14"}},
        {24, {"C Size Sheet", "C Sheet"}},
        {25, {"D Size Sheet", "D Sheet"}},
        {26, {"E Size Sheet", "E Sheet"}},
        {27, {"DL Envelope", "Envelope DL"}},
        {28, {"C5 Envelope", "Envelope C5"}},
        {29, {"C3 Envelope", "Envelope C3"}},
        {30, {"C4 Envelope", "Envelope C4"}},
        {31, {"C6 Envelope", "Envelope C6"}},
        {32, {"C65 Envelope", "Envelope C65"}},
        {33, {"B4 Envelope", "Envelope B4"}},
        {34, {"B5 Envelope", "Envelope B5"}},
        {35, {"B6 Envelope", "Envelope B6"}},
        {36, {"Italy Envelope", "Envelope Invite"}},
        {37, {"Monarch Envelope", "Envelope Monarch"}},
        {38, {"6 3/4 Envelope", "Envelope 6 3/4"}},
        {39, {"US Standard Fanfold", "US Std Fanfold"}},
        {40, {"German Std. Fanfold", "German Std Fanfold"}},
        {41, {"German Legal Fanfold", nullptr}},
    };
    // The whole name must match, apart from case, so "A4" does not hit "A4 small". The null second
    // entries of papers with one name are skipped.
    for (const TPaper& P : Papers)
        for (const char* N : P.Names)
            if (N && Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
                return P.Code;
    return 0;
}

// Gives the letters for a column counted from one: 1 is "A" and 26 is "Z". A number outside the
// sheet gives an empty string.
QString XlsxColumnName(qint32 N)
{
    qint32 M = N - 1;
    if (M < 0 || M > MaxXlsxColIndex)
        return QString();
    QString S(1, QChar(u'A' + M % 26));
    // Letters have no zero digit, hence the "- 1" after each division. For N = 28, M is 27: 27 %
    // 26 = 1 gives "B", then 27 / 26 - 1 = 0 gives "A", so the result is "AB". N = 703 goes round
    // twice and gives "AAA".
    while (M > 25) {
        M = M / 26 - 1;
        S.prepend(QChar(u'A' + M % 26));
    }
    return S;
}

// Row and Col count from zero, so (0, 0) is "A1". The row is widened before 1 is added, which
// keeps the largest qint32 from overflowing. Limits are not checked here: a column outside the
// sheet yields a bare row number, so check first, as XlsxRangeRef does.
QString XlsxCellRef(qint32 Row, qint32 Col)
{
    return XlsxColumnName(Col + 1) + QString::number(qint64(Row) + 1);
}

// Builds a reference from two opposite corners, counted from zero and given in either order: (4,
// 2, 0, 0) gives "A1:C5". A corner outside the sheet gives an empty string, which callers must
// test for before writing it.
QString XlsxRangeRef(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2)
{
    if (Row1 < 0 || Col1 < 0 || Row2 < 0 || Col2 < 0 || Row1 > MaxXlsxRowIndex || Row2 > MaxXlsxRowIndex ||
        Col1 > MaxXlsxColIndex || Col2 > MaxXlsxColIndex)
        return QString();
    if (Row2 < Row1)
        std::swap(Row1, Row2);
    if (Col2 < Col1)
        std::swap(Col1, Col2);
    // One cell is written as "A1", not "A1:A1".
    if (Row1 == Row2 && Col1 == Col2)
        return XlsxCellRef(Row1, Col1);
    return XlsxCellRef(Row1, Col1) + QLatin1Char(':') + XlsxCellRef(Row2, Col2);
}

QString XlsxDateTimeText(const QDateTime& Value)
{
    // The "Z" says universal time, so the moment is converted to it.
    return Value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString XlsxFloatText(double Value)
{
    // Fifteen significant digits are what a double holds reliably in decimal; more would show
    // binary noise, such as 0.1 ending in stray digits. The decimal sign is a point whatever the
    // user's locale, as XML numbers need.
    return QString::number(Value, 'g', 15);
}

// --- Document -----------------------------------------------------------------------------

TkmXlsxDocument::TkmXlsxDocument() = default;

TkmXlsxDocument::~TkmXlsxDocument()
{
    // Open files are closed before they are removed, since Windows refuses to delete an open file.
    // FRows is still set only when a sheet was not closed; its file name has to be read before the
    // stream goes.
    FStream.reset();
    if (FRows) {
        const QString RowFile = FRows->FileName();
        FRows.reset();
        QFile::remove(RowFile);
    }
    // The row files are removed one by one because the folder may be the caller's, in which case
    // no QTemporaryDir clears it. The other parts written to such a folder are not removed here.
    for (const auto& P : FDeflatedParts)
        QFile::remove(P->RowsFile);
    // The QTemporaryDir removes the folder the document made, with everything in it.
    FOwnTempDir.reset();
}

// Brings the version to the form digits, point, up to four digits. " 2.13.4501 " becomes
// "2.134501" and is then cut to "2.1345"; "7" becomes "7.0"; blank text becomes "0.0". Only points
// and length are dealt with: letters pass through unchanged.
void TkmXlsxDocument::SetAppVersion(const QString& Value)
{
    const QString V = Value.trimmed();
    if (V == FAppVersion)
        return;
    if (V.isEmpty()) {
        FAppVersion = QStringLiteral("0.0");
        return;
    }
    QString S;
    bool HavePoint = false;
    for (QChar C : V) {
        if (C == QLatin1Char('.')) {
            // Later points are left out, but the digits after them stay and join the first
            // fraction.
            if (HavePoint)
                continue;
            HavePoint = true;
        }
        S += C;
    }
    if (!HavePoint)
        S += QStringLiteral(".0");
    const qsizetype Point = S.indexOf(QLatin1Char('.'));
    // Point + 5 keeps the point itself and four characters after it.
    if (S.size() - Point - 1 > 4)
        S.truncate(Point + 5);
    FAppVersion = S;
}

// Needs TempFolder to be set, which WriteHeader sees to. With an empty folder the path would be
// relative to the current directory.
QString TkmXlsxDocument::PartPath(const QString& RelPath) const
{
    return QDir(TempFolder).filePath(RelPath);
}

void TkmXlsxDocument::MakeFolder(const QString& RelPath)
{
    // Creates missing parents too, and a folder that already exists is no error. The result is not
    // looked at: if the folder is missing, OpenPartFile throws when it cannot create the file.
    QDir().mkpath(PartPath(RelPath));
}

// Starts a new part on disk. Only one part is open at a time, so a part still open is finished
// first. With AddToFiles the relative path joins FFiles, the list from which PackFiles fills the
// archive, in this order and under these names.
void TkmXlsxDocument::OpenPartFile(const QString& RelPath, bool AddToFiles)
{
    ClosePartFile();
    auto F = std::make_unique<QFile>(PartPath(RelPath));
    if (!F->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(F->fileName(), F->errorString()));
    // The member is set only after the file has opened, so a failed open leaves no half-made
    // stream behind.
    FStream = std::move(F);
    WritePart(XmlDeclaration);
    if (AddToFiles)
        FFiles.append(RelPath);
}

// The single way out for part markup. While CloseSheet has FPartText set, the text is gathered in
// memory; otherwise it goes to the open part file, so OpenPartFile must have been called. Empty
// text returns before either is touched.
void TkmXlsxDocument::WritePart(const QByteArray& Text)
{
    if (Text.isEmpty())
        return;
    if (FPartText) {
        *FPartText += Text;
        return;
    }
    if (FStream->write(Text) != Text.size())
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FStream->fileName(), FStream->errorString()));
}

void TkmXlsxDocument::ClosePartFile()
{
    if (!FStream)
        return;
    // QFile buffers its writes, so a full disk may show only at this flush. The result, name and
    // error text are taken before the reset destroys the stream, and the throw comes last so that
    // the file is closed even on failure.
    const bool Ok = FStream->flush();
    const QString Name = FStream->fileName();
    const QString Error = FStream->errorString();
    FStream.reset();
    if (!Ok)
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(Name, Error));
}

// Must run before any part or sheet is written: it settles TempFolder and makes the folders the
// later parts go into.
void TkmXlsxDocument::WriteHeader()
{
    if (!TempFolder.isEmpty()) {
        QDir().mkpath(TempFolder);
    } else {
        // A private folder (mode 0700) with a random name: another user can neither guess it
        // nor place links in it.
        auto Dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("_kmxlsx-XXXXXX")));
        if (!Dir->isValid())
            throw EFCreateError(QStringLiteral("Cannot create a temporary folder. %1").arg(Dir->errorString()));
        // From here on PartPath works the same for a private folder and a given one. FOwnTempDir
        // is set only for the private one, so only that folder is deleted with the document.
        TempFolder = Dir->path();
        FOwnTempDir = std::move(Dir);
    }
    MakeFolder(QStringLiteral("_rels"));
    // The root relationships name three parts that WriteFooter writes later. The targets must stay
    // equal to the paths used in WriteWorkbook, WriteCoreProperties and WriteAppProperties, or
    // readers will not find them.
    OpenPartFile(QStringLiteral("_rels/.rels"));
    WritePart(QByteArray("<Relationships xmlns=\"") + NsPkgRel + "\">" +
              "<Relationship Id=\"rId3\" Type=\"" + NsRel +
              "/extended-properties\" Target=\"docProps/app.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + NsPkgRel +
              "/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
              "<Relationship Id=\"rId1\" Type=\"" + NsRel +
              "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    ClosePartFile();
    MakeFolder(QStringLiteral("docProps"));
    MakeFolder(QStringLiteral("xl/worksheets"));
    FCreated = QDateTime::currentDateTime();
}

// Must be called before the new sheet joins FSheets, as OpenSheet does: otherwise the name would
// clash with itself and the number in the fallback name would be one too high.
QString TkmXlsxDocument::UniqueSheetName(const QString& SheetName) const
{
    // Sheet names hold at most 31 characters, none of []:*?/\ and no control character, and
    // neither start nor end with an apostrophe.
    QString Name;
    for (QChar C : SheetName) {
        if (C.unicode() < 0x20 || QStringLiteral("[]:*?/\\").contains(C))
            Name += QLatin1Char('_');
        else
            Name += C;
    }
    while (Name.startsWith(QLatin1Char('\'')))
        Name.remove(0, 1);
    // Shortens to Max UTF-16 units without leaving half a surrogate pair. Apostrophes are taken
    // off after the cut, because the cut itself can bring one to the end.
    const auto Cut = [](QString S, qsizetype Max) {
        if (S.size() > Max) {
            S.truncate(Max);
            if (!S.isEmpty() && S.back().isHighSurrogate())
                S.chop(1);
        }
        while (S.endsWith(QLatin1Char('\'')))
            S.chop(1);
        return S;
    };
    Name = Cut(Name, 31);
    // A name of nothing but blanks or apostrophes ends up here and becomes "Sheet" with the number
    // of the sheet about to be added.
    if (Name.trimmed().isEmpty())
        Name = QStringLiteral("Sheet%1").arg(FSheets.size() + 1);
    const auto Taken = [this](const QString& S) {
        // Compared without case, since spreadsheet programs take "Data" and "DATA" for the same
        // sheet.
        for (const TXlsxSheet& Sh : FSheets)
            if (Sh.Name.compare(S, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString Result = Name;
    // A third sheet called "Data" finds "Data" and "Data (2)" taken and becomes "Data (3)". Each
    // try starts from Name, not from the last result, so suffixes do not pile up. Room is made for
    // the suffix first: " (2)" has four characters, so a long name is cut to 27 to stay within 31.
    for (qint32 K = 2; Taken(Result); ++K) {
        const QString Suffix = QStringLiteral(" (%1)").arg(K);
        Result = Cut(Name, 31 - Suffix.size()) + Suffix;
    }
    return Result;
}

void TkmXlsxDocument::AddSheet(const QString& SheetName, qint32 PaperSize, bool IsLandscape, float LeftMargin,
                               float RightMargin, float TopMargin, float BottomMargin)
{
    // Only one sheet can be open, as the row stream and the row state are shared members; the one
    // before is therefore finished first.
    if (FSheetOpened)
        CloseSheet();
    OpenSheet(SheetName, PaperSize, IsLandscape, LeftMargin, RightMargin, TopMargin, BottomMargin);
}

void TkmXlsxDocument::OpenSheet(const QString& SheetName, qint32 PaperSize, bool IsLandscape, float LeftMargin,
                                float RightMargin, float TopMargin, float BottomMargin)
{
    // FCurrentSheet counts from one and matches the place in FSheets: CloseSheet reads FSheets[N -
    // 1] and names the part sheetN.xml.
    ++FCurrentSheet;
    // -1 means that no row has been started, which CloseSheet takes as nothing left to flush.
    FRow = -1;
    FCol = -1;
    // The rows are deflated into a file of their own while they arrive, so a large sheet need not
    // be held in memory. The markup around them is made only in CloseSheet, when the dimension and
    // column widths are known.
    FRows = std::make_unique<TXlsxDeflateStream>(
        PartPath(QStringLiteral("xl/worksheets/_sheet%1.rows").arg(FCurrentSheet)), int(XlsxDeflateLevel));
    FSheets.append(TXlsxSheet{UniqueSheetName(SheetName), PaperSize, IsLandscape, LeftMargin, RightMargin,
                              TopMargin, BottomMargin});
    FSheetOpened = true;
}

// Writes the relationships of one sheet and returns the id number of its drawing, or 0 without
// one. Hyperlinks take the ids from 1 in list order and the drawing follows: with two links it
// gets rId3 and the result is 3. A sheet with neither gets no file.
qint32 TkmXlsxDocument::WriteSheetRels(qint32 SheetNum)
{
    bool HasDrawing = false;
    for (const TXlsxDrawing& D : FDrawings)
        HasDrawing = HasDrawing || D.SheetNum == SheetNum;
    if (FHyperlinks.isEmpty() && !HasDrawing)
        return 0;
    MakeFolder(QStringLiteral("xl/worksheets/_rels"));
    OpenPartFile(QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(SheetNum));
    WritePart(QByteArray("<Relationships xmlns=\"") + NsPkgRel + "\">");
    qint32 Id = 0;
    for (const TXlsxHyperlink& H : FHyperlinks) {
        ++Id;
        // The External mode is needed for a web address; without it a reader would look for the
        // target as a part inside the package.
        WritePart("<Relationship Id=\"rId" + Num(Id) + "\" Type=\"" + NsRel + "/hyperlink\" Target=\"" +
                  XlsxEscape(H.URL) + "\" TargetMode=\"External\"/>");
    }
    qint32 D = 0;
    // FDrawings spans the whole document while FHyperlinks holds only the sheet being closed. The
    // drawing file is numbered by its place in the full list, J + 1, as in WriteContentTypes.
    for (qsizetype J = 0; J < FDrawings.size(); ++J) {
        if (FDrawings[J].SheetNum != SheetNum)
            continue;
        D = ++Id;
        WritePart("<Relationship Id=\"rId" + Num(D) + "\" Type=\"" + NsRel +
                  "/drawing\" Target=\"../drawings/drawing" + Num(J + 1) + ".xml\"/>");
    }
    WritePart("</Relationships>");
    ClosePartFile();
    return D;
}

void TkmXlsxDocument::CloseSheet()
{
    if (!FSheetOpened)
        return;
    const qint32 N = FCurrentSheet;
    // A pending row goes out first, then the buffered text, and only then is the row stream
    // finished: the checksum and sizes read from FRows further down must cover the last row too.
    if (FRow >= 0)
        FlushRow();
    FCurrentRow.Data = QByteArray();
    FlushMemoryStream();
    FMemoryStream = QByteArray();
    FRows->Finish();
    // Has to run before FPartText is set. After that, WritePart would put the relationship markup
    // into the sheet text instead of its own file.
    const qint32 D = WriteSheetRels(N);
    const TXlsxSheet& Sheet = FSheets[N - 1];

    // The markup before and after the rows is collected and deflated as segments around the
    // rows already deflated.
    auto Part = std::make_unique<TXlsxDeflatedPart>();
    Part->Name = QStringLiteral("xl/worksheets/sheet%1.xml").arg(N);
    QByteArray Text = XmlDeclaration;
    FPartText = &Text;
    // FPartText points at a local variable. The destructor clears it if something below throws, so
    // later WritePart calls do not write to a dead object.
    struct TCollectEnd {
        QByteArray*& Target;
        ~TCollectEnd() { Target = nullptr; }
    } CollectEnd{FPartText};
    // The elements from here to the end follow the order the worksheet schema demands: dimension,
    // views, format, columns, rows, merged cells, links, margins, page setup, drawing. Excel
    // reports a file with another order as damaged.
    WritePart(QByteArray("<worksheet xmlns=\"") + NsMain + "\" xmlns:r=\"" + NsRel + "\" xmlns:mc=\"" + NsMc +
              "\" mc:Ignorable=\"x14ac\" xmlns:x14ac=\"" + NsX14ac + "\">");
    QString Dimension = QStringLiteral("A1");
    // -1 in all four limits means that no cell was recorded. If only some are -1, XlsxRangeRef
    // returns an empty string, which the next check turns into "A1".
    if (!(FMinRowIndex == -1 && FMinColIndex == -1 && FMaxRowIndex == -1 && FMaxColIndex == -1))
        Dimension = XlsxRangeRef(FMinRowIndex, FMinColIndex, FMaxRowIndex, FMaxColIndex);
    if (Dimension.isEmpty())
        Dimension = QStringLiteral("A1");   // rows without cells: an empty ref is no valid reference
    WritePart("<dimension ref=\"" + Dimension.toLatin1() + "\"/>");
    // Only the first sheet is marked as selected. Several selected tabs would open as a group, in
    // which an edit to one sheet changes the others.
    WritePart(QByteArray("<sheetViews><sheetView ") + (N == 1 ? "tabSelected=\"1\" " : "") +
              "workbookViewId=\"0\"/></sheetViews>");
    WritePart("<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>");
    QByteArray Cols;
    for (const TXlsxColSetting& C : FSheetColSettings) {
        // For ten characters this gives (70 + 5) / 7 = 10.7142857142857. A negative count can make
        // it zero or less, and such a column is skipped below.
        const double W = (C.ActualMaxCharWidth * 7.0 + 5) / 7;
        // A range outside the sheet's columns would make the file unreadable.
        if (!(W > 0) || C.StartIndex < 1 || C.EndIndex < C.StartIndex || C.EndIndex > MaxXlsxColIndex + 1)
            continue;
        Cols += "<col " + Quoted("min", C.StartIndex) + ' ' + Quoted("max", C.EndIndex) + " width=\"" +
                XlsxFloatText(W).toLatin1() + "\" customWidth=\"" + (C.CustomWidth ? "1" : "0") + "\"/>";
    }
    // An empty cols element is not allowed by the schema, so it is written only when a column
    // passed the checks.
    if (!Cols.isEmpty())
        WritePart("<cols>" + Cols + "</cols>");
    FSheetColSettings.clear();
    WritePart("<sheetData>");
    // The false says that more of the deflate stream follows; the tail passes true to end it. Crc
    // and Size start with this segment, take in the rows next and the tail last, so the calls must
    // keep the order of the bytes in the part.
    Part->Head = XlsxDeflateSegment(Text, int(XlsxDeflateLevel), false, Part->Crc, Part->Size);
    // The rows' checksum joins those of the markup around them.
    XlsxCombineCrc(Part->Crc, Part->Size, FRows->Crc(), FRows->Size());
    Part->RowsFile = FRows->FileName();
    Part->RowsSize = FRows->CompressedSize();
    // Empties the text already deflated into Head. FPartText still points here, so the markup
    // after the rows is gathered in the same variable.
    Text.clear();
    WritePart("</sheetData>");
    if (!FSheetMergedCells.isEmpty()) {
        QByteArray M;
        // Counted apart from the list because ranges outside the sheet are skipped, and the count
        // attribute should match the elements written. With none left, the element is omitted.
        qint32 Count = 0;
        for (const TXlsxMergedRange& R : FSheetMergedCells) {
            const QString Ref = XlsxRangeRef(R.Row1, R.Col1, R.Row2, R.Col2);
            if (Ref.isEmpty())
                continue;
            M += "<mergeCell ref=\"" + Ref.toLatin1() + "\"/>";
            ++Count;
        }
        if (Count > 0)
            WritePart("<mergeCells " + Quoted("count", Count) + ">" + M + "</mergeCells>");
        FSheetMergedCells.clear();
    }
    if (!FHyperlinks.isEmpty()) {
        WritePart("<hyperlinks>");
        // The ids must match those from WriteSheetRels, which numbers the same list from 1. That
        // is why FHyperlinks is cleared only at the end.
        for (qsizetype I = 0; I < FHyperlinks.size(); ++I)
            WritePart("<hyperlink ref=\"" + FHyperlinks[I].Ref.toLatin1() + "\" r:id=\"rId" + Num(I + 1) + "\"/>");
        WritePart("</hyperlinks>");
    }
    // The margins are floats widened to double, so 0.7 is written as 0.699999988079071.
    WritePart("<pageMargins left=\"" + XlsxFloatText(Sheet.LeftMargin).toLatin1() + "\" right=\"" +
              XlsxFloatText(Sheet.RightMargin).toLatin1() + "\" top=\"" + XlsxFloatText(Sheet.TopMargin).toLatin1() +
              "\" bottom=\"" + XlsxFloatText(Sheet.BottomMargin).toLatin1() + "\" header=\"0.3\" footer=\"0.3\"/>");
    // 9 is A4 in the table of XlsxPaperSizeFromName. Portrait A4 is left without a pageSetup
    // element; another size or landscape writes one.
    if (Sheet.IsLandscape || Sheet.PaperSize != 9)
        WritePart("<pageSetup " + Quoted("paperSize", Sheet.PaperSize) +
                  (Sheet.IsLandscape ? " orientation=\"landscape\"" : "") + "/>");
    if (D > 0)
        WritePart("<drawing r:id=\"rId" + Num(D) + "\"/>");
    WritePart("</worksheet>");
    FPartText = nullptr;
    Part->Tail = XlsxDeflateSegment(Text, int(XlsxDeflateLevel), true, Part->Crc, Part->Size);
    // Closes the row file but leaves it on disk: PackFiles still reads it through RowsFile, and
    // the destructor removes it.
    FRows.reset();
    // The name has to be copied to FFiles before the part is moved away. PackFiles later uses it
    // to find the deflated part again.
    FFiles.append(Part->Name);
    FDeflatedParts.push_back(std::move(Part));
    FHyperlinks.clear();
    FSheetOpened = false;
}

void TkmXlsxDocument::WriteFooter()
{
    // The last sheet is still open at this point, as AddSheet closes only the one before. It must
    // be closed first so that its part is in FFiles.
    if (FSheetOpened)
        CloseSheet();
    WriteStyles();
    WriteWorkbook();
    WriteDrawings();
    WriteWorkbookRels();
    WriteAppProperties();
    WriteContentTypes();
    WriteSharedStrings();
    // Taken as late as possible, just before the part that records it. PackFiles comes last
    // because it reads the finished parts from disk.
    FModified = QDateTime::currentDateTime();
    WriteCoreProperties();
    ClosePartFile();
    PackFiles();
}

void TkmXlsxDocument::WriteWorkbook()
{
    OpenPartFile(QStringLiteral("xl/workbook.xml"));
    // The path is that of the folder the target goes to, absolute and with a closing separator.
    // The root folder already ends with one, hence the check.
    QString Folder = QFileInfo(FileName).absolutePath();
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    WritePart(QByteArray("<workbook xmlns=\"") + NsMain + "\" xmlns:r=\"" + NsRel + "\" xmlns:mc=\"" + NsMc +
              "\" mc:Ignorable=\"x15\" xmlns:x15=\"" + NsX15 + "\">" +
              "<fileVersion appName=\"xl\" lastEdited=\"6\" lowestEdited=\"6\" rupBuild=\"14420\"/>"
              "<workbookPr defaultThemeVersion=\"153222\"/>"
              "<mc:AlternateContent xmlns:mc=\"" + NsMc + "\"><mc:Choice Requires=\"x15\">" +
              "<x15ac:absPath url=\"" + XlsxEscape(QDir::toNativeSeparators(Folder)) +
              "\" xmlns:x15ac=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac\"/></mc:Choice>"
              "</mc:AlternateContent><bookViews>"
              "<workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"15315\" windowHeight=\"4635\"/>"
              "</bookViews><sheets>");
    for (qsizetype I = 0; I < FSheets.size(); ++I)
        WritePart("<sheet name=\"" + XlsxEscape(FSheets[I].Name) + "\" " + Quoted("sheetId", I + 1) +
                  " r:id=\"rId" + Num(I + 1) + "\"/>");
    WritePart(QByteArray("</sheets><calcPr calcId=\"152511\"/><extLst>"
                         "<ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" xmlns:x15=\"") +
              NsX15 + "\"><x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst></workbook>");
    ClosePartFile();
}

void TkmXlsxDocument::WriteWorkbookRels()
{
    MakeFolder(QStringLiteral("xl/_rels"));
    OpenPartFile(QStringLiteral("xl/_rels/workbook.xml.rels"));
    WritePart(QByteArray("<Relationships xmlns=\"") + NsPkgRel + "\">");
    // The sheets take rId1 to rIdS, so the other ids start after them: with three sheets the
    // styles are rId4 and the shared strings rId5.
    const qsizetype S = FSheets.size();
    for (qsizetype I = 1; I <= S; ++I)
        WritePart("<Relationship Id=\"rId" + Num(I) + "\" Type=\"" + NsRel +
                  "/worksheet\" Target=\"worksheets/sheet" + Num(I) + ".xml\"/>");
    WritePart("<Relationship Id=\"rId" + Num(S + 1) + "\" Type=\"" + NsRel +
              "/styles\" Target=\"styles.xml\"/>");
    if (UseSharedStrings)
        WritePart("<Relationship Id=\"rId" + Num(S + 2) + "\" Type=\"" + NsRel +
                  "/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    WritePart("</Relationships>");
    ClosePartFile();
}

void TkmXlsxDocument::WriteAppProperties()
{
    OpenPartFile(QStringLiteral("docProps/app.xml"));
    // Stands both as the number of worksheets and as the size of the title list, so it must equal
    // the number of names written by the loop below.
    const QByteArray S = Num(FSheets.size());
    WritePart(QByteArray("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">") +
              "<Application>" + XlsxEscape(ApplicationTitle()) + "</Application>" +
              "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs>"
              "<vt:vector size=\"2\" baseType=\"variant\">"
              "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
              "<vt:variant><vt:i4>" + S + "</vt:i4></vt:variant></vt:vector></HeadingPairs>"
              "<TitlesOfParts><vt:vector size=\"" + S + "\" baseType=\"lpstr\">");
    for (const TXlsxSheet& Sh : FSheets)
        WritePart("<vt:lpstr>" + XlsxEscape(Sh.Name) + "</vt:lpstr>");
    WritePart("</vt:vector></TitlesOfParts><Company>" + XlsxEscape(Company) +
              "</Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
              "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>" + XlsxEscape(FAppVersion) +
              "</AppVersion></Properties>");
    ClosePartFile();
}

void TkmXlsxDocument::WriteContentTypes()
{
    OpenPartFile(QStringLiteral("[Content_Types].xml"));
    WritePart("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    QStringList Exts;
    for (const TXlsxMedia& M : FMedias) {
        const QString Ext = QFileInfo(M.FileName).suffix().toLower();
        // An extension may be declared only once in a package, so ten PNG files give a single
        // entry, image/png. Lower case makes "PNG" and "png" count as one.
        if (!Ext.isEmpty() && !Exts.contains(Ext)) {
            Exts.append(Ext);
            WritePart("<Default Extension=\"" + XlsxEscape(Ext) + "\" ContentType=\"image/" + XlsxEscape(Ext) + "\"/>");
        }
    }
    WritePart("<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    // An Override names one part and goes before the Default for "xml". The part names must match
    // those CloseSheet gives, with a leading slash added.
    for (qsizetype I = 1; I <= FSheets.size(); ++I)
        WritePart("<Override PartName=\"/xl/worksheets/sheet" + Num(I) +
                  ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    WritePart("<Override PartName=\"/xl/styles.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    if (UseSharedStrings)
        WritePart("<Override PartName=\"/xl/sharedStrings.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    for (qsizetype J = 1; J <= FDrawings.size(); ++J)
        WritePart("<Override PartName=\"/xl/drawings/drawing" + Num(J) +
                  ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>");
    WritePart("<Override PartName=\"/docProps/core.xml\" "
              "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
              "<Override PartName=\"/docProps/app.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>");
    ClosePartFile();
}

// A cell refers to a string by its position, so the entries go out in list order. count is the
// number of uses in cells, uniqueCount the number of entries: "Yes" in three cells adds three to
// the first and one to the second. The entries are written as they are, so they must be escaped
// when added.
void TkmXlsxDocument::WriteSharedStrings()
{
    OpenPartFile(QStringLiteral("xl/sharedStrings.xml"));
    WritePart(QByteArray("<sst xmlns=\"") + NsMain + "\" " + Quoted("count", FSharedStringCount) + ' ' +
              Quoted("uniqueCount", FSharedStrings.size()) + ">");
    QByteArray Buf;
    for (const QByteArray& S : FSharedStrings) {
        // Leading or trailing blanks are kept only with xml:space.
        const bool Keep = !S.isEmpty() && (std::isspace(uchar(S.front())) || std::isspace(uchar(S.back())));
        Buf += Keep ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        Buf += S;
        Buf += "</t></si>";
        // Gathers small entries into blocks of about 64 KB, so the file is not written to once per
        // string. The rest goes out after the loop.
        if (Buf.size() >= 65536) {
            WritePart(Buf);
            Buf.clear();
        }
    }
    WritePart(Buf);
    WritePart("</sst>");
    ClosePartFile();
}

void TkmXlsxDocument::WriteCoreProperties()
{
    OpenPartFile(QStringLiteral("docProps/core.xml"));
    WritePart("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
              "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
              "<dc:creator>" + XlsxEscape(Creator) + "</dc:creator><cp:lastModifiedBy>" +
              XlsxEscape(LastModifiedBy) + "</cp:lastModifiedBy>"
              "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + XlsxDateTimeText(FCreated).toLatin1() +
              "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" +
              XlsxDateTimeText(FModified).toLatin1() + "</dcterms:modified></cp:coreProperties>");
    ClosePartFile();
}

void TkmXlsxDocument::PackFiles()
{
    // The archive is written under a temporary name in the target's folder and renamed over
    // the target only when it is complete; it then gets the mode of the file it replaces, or
    // that of a new file under the umask.
    if (FileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot write the XLSX file: no file name."));
    // Always throws, so the code after a call to it can rely on the check having passed.
    const auto Fail = [&](const QString& Why) {
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Why));
    };
    QString Why;
    if (!LoadZipLib(Why))
        Fail(Why);
    TExportTargetFile Target(FileName, false);
    if (!Target.Open(Why))
        Fail(Why);
    // libzip opens the temporary file by name, so our own handle is closed first. The file already
    // exists at this point, which is why zip_open is told to truncate it.
    Target.File().close();
    const QString TempName = Target.TempFileName();
    int Error = 0;
    zip_t* Zip = zip_open(QFile::encodeName(TempName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    if (!Zip)
        Fail(ZipErrorText(Error));
    // libzip only notes the sources here and reads them in zip_close. The part files and the
    // entries of FDeflatedParts must stay in place until then.
    for (const QString& Rel : FFiles) {
        TXlsxDeflatedPart* Deflated = nullptr;
        for (const auto& P : FDeflatedParts)
            if (P->Name == Rel)
                Deflated = P.get();
        zip_source_t* Src = nullptr;
        if (Deflated)
            Src = XlsxDeflatedPartSource(Zip, *Deflated);
        else
            Src = zip_source_file(Zip, QFile::encodeName(PartPath(Rel)).constData(), 0, -1);
        zip_int64_t Index = Src ? zip_file_add(Zip, Rel.toUtf8().constData(), Src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        // After a successful add the archive owns the source; after a failed one it is still ours
        // to free. The error text belongs to the archive, so it is read before zip_discard
        // destroys it.
        if (Index < 0) {
            if (Src)
                zip_source_free(Src);
            Why = ZipArchiveErrorText(Zip);
            zip_discard(Zip);
            Fail(Why);
        }
        // A sheet is deflated already and stored as it is.
        if (!Deflated)
            zip_set_file_compression(Zip, zip_uint64_t(Index), ZIP_CM_DEFLATE, XlsxDeflateLevel);
    }
    // The reading, deflating and writing happen here, so a full disk or a missing part file shows
    // only now. A failed close leaves the archive open, and it must be discarded.
    if (zip_close(Zip) != 0) {
        Why = ZipArchiveErrorText(Zip);
        zip_discard(Zip);
        Fail(Why);
    }
    // Only now does the finished archive take the target's place. After an error above, this line
    // is not reached and an existing target keeps its old contents.
    if (!Target.Commit(Why))
        Fail(Why);
}
