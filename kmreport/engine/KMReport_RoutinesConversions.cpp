// Conversions of the values old report files store: image type names, font style bits, frame
// bits, alignments, character set indexes, duplex modes, band positions, and text lines.
#include "KMReport_Routines.h"

#include <array>
#include <utility>

namespace {

// Character sets of old report files by index.
constexpr std::array<qint32, 19> CharsetTable{
    0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};

} // namespace

// Ends the last line with a break too, so TextToStrings gives back the same list, even with an
// empty last line, as long as no line contains a break itself.
QString StringsToText(const QStringList& Lines)
{
    QString Result;
    for (const QString& Line : Lines)
        Result += Line + QStringLiteral("\r\n");
    return Result;
}

// Accepts CR, LF or CR LF as a break. A break at the very end adds no empty line, while two breaks
// in a row do give one between them.
QStringList TextToStrings(const QString& Text)
{
    QStringList Result;
    qsizetype Start = 0;
    const qsizetype N = Text.size();
    while (Start < N) {
        qsizetype End = Start;
        while (End < N && Text[End] != u'\r' && Text[End] != u'\n')
            ++End;
        Result << Text.mid(Start, End - Start);
        // The CR LF pair is stepped over as one break; otherwise its LF would produce an extra
        // empty line.
        if (End < N && Text[End] == u'\r' && End + 1 < N && Text[End + 1] == u'\n')
            ++End;
        Start = End + 1;
    }
    return Result;
}

// --- Image types ---------------------------------------------------------------------------

QString StripLowerCasePrefix(const QString& S)
{
    // "itBitmap" yields "Bitmap"; text without a capital from A to Z comes back whole.
    for (qsizetype K = 0; K < S.size(); ++K)
        if (S[K] >= u'A' && S[K] <= u'Z')
            return S.mid(K);
    return S;
}

void GetImageTypeNames(QStringList& List)
{
    // Names are appended, so whatever the list held before stays in front.
    for (TKMImageType T : {itAutoDetect, itBitmap, itPNG, itJPEG, itGIF, itIcon, itMetafile})
        List << (T == itAutoDetect ? QStringLiteral("AutoDetect") : ImageTypeToStr(T));
}

QString ImageTypeToStr(TKMImageType ImageType)
{
    switch (ImageType) {
    case itBitmap: return QStringLiteral("Bitmap");
    case itPNG: return QStringLiteral("PNG");
    case itJPEG: return QStringLiteral("JPEG");
    case itGIF: return QStringLiteral("GIF");
    case itIcon: return QStringLiteral("Icon");
    case itMetafile: return QStringLiteral("Metafile");
    default: return QStringLiteral("AutoDetect");
    }
}

TKMImageType StrToImageType(const QString& S)
{
    const QString T = S.trimmed().toLower();
    const std::pair<const char*, TKMImageType> Order[] = {
        {"bitmap", itBitmap}, {"metafile", itMetafile}, {"icon", itIcon},
        {"jpeg", itJPEG},     {"gif", itGIF},           {"png", itPNG}};
    // The search is for a substring, so "itPNG" is recognised as well as "PNG"; when several words
    // occur, the earlier entry wins.
    for (const auto& [Word, Type] : Order)
        if (T.contains(QLatin1String(Word)))
            return Type;
    return itAutoDetect;
}

// --- Conversions ---------------------------------------------------------------------------

TFontStyles LabelFontStyleToFontStyles(qint32 FontStyle)
{
    // Strikeout is bit 4 and underline bit 8, so 5 gives bold with strikeout.
    TFontStyles Result;
    Result.setFlag(fsBold, FontStyle & 1);
    Result.setFlag(fsItalic, FontStyle & 2);
    Result.setFlag(fsStrikeOut, FontStyle & 4);
    Result.setFlag(fsUnderline, FontStyle & 8);
    return Result;
}

void SplitFrameFlags(quint16 Frame, bool& Left, bool& Right, bool& Top, bool& Bottom)
{
    Left = Frame & 1;
    Right = Frame & 2;
    Top = Frame & 4;
    Bottom = Frame & 8;
}

// Inverse of SplitFrameFlags for the low four bits: left and bottom give 1 + 8 = 9. Higher bits of
// a split value are lost.
quint16 MakeFrameFlags(bool Left, bool Right, bool Top, bool Bottom)
{
    return quint16((Left ? 1 : 0) | (Right ? 2 : 0) | (Top ? 4 : 0) | (Bottom ? 8 : 0));
}

TAlignment LabelAlignToAlignment(qint32 Align)
{
    // The stored numbers put the far edge at 1 and the centre at 2, here as in the vertical case;
    // other values fall back to the near edge.
    return Align == 1 ? taRightJustify : Align == 2 ? taCenter : taLeftJustify;
}

TTextLayout LabelVertAlignToTextLayout(qint32 VertAlign)
{
    return VertAlign == 1 ? tlBottom : VertAlign == 2 ? tlCenter : tlTop;
}

qint32 CharsetIndexToCharset(qint32 Index)
{
    // Index 7 gives 134. A value outside the table, such as 204, is returned unchanged.
    if (Index >= 0 && Index < qint32(CharsetTable.size()))
        return CharsetTable[size_t(Index)];
    return Index;
}

TDuplexMode IntToDuplexMode(qint32 N)
{
    switch (N) {
    case 1: return dpmSimplex;
    case 2: return dpmHorz;
    case 3: return dpmVert;
    default: return dpmNone;
    }
}

qint32 DuplexModeToInt(TDuplexMode Mode)
{
    // The cast relies on the enumerator values, so renumbering TDuplexMode would change the result
    // and break the match with IntToDuplexMode.
    return qint32(Mode);
}

QString DuplexModeName(qint32 N)
{
    switch (N) {
    case 1: return QStringLiteral("Simplex");
    case 2: return QStringLiteral("Horizontal");
    case 3: return QStringLiteral("Vertical");
    default: return QString();
    }
}

qint32 BandIndexToPosition(TKMBandIndex BandIndex)
{
    for (qint32 K = 0; K < ReportBandCount; ++K)
        if (ReportDesignOrder[size_t(K)] == BandIndex)
            return K;
    // Zero is also the first position, so callers cannot tell a band missing from the design order
    // from the first one.
    return 0;
}
