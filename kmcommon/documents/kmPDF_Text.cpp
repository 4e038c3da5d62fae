// Fonts, text boxes and watermarks of the PDF writer.
#include "kmPDF.h"
#include "kmPDFFontFile.h"

#include "KMStrUtils.h"
#include "kmRtlCodecs.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The standard fonts' text is WinAnsi, which is code page 1252.
constexpr int WinAnsiCodePage = 1252;

// Plain ASCII has the same bytes in Latin-1 and code page 1252, so the code page conversion is
// needed only once a character from 0x80 up turns up.
QByteArray ToWinAnsi(const QString& S)
{
    bool Ascii = true;
    for (QChar C : S)
        if (C.unicode() >= 0x80) {
            Ascii = false;
            break;
        }
    return Ascii ? S.toLatin1() : EncodeCodePage(S, WinAnsiCodePage);
}

// The screen font that measures the text of a font name.
QString MeasureFontName(const QString& Name)
{
    const QString N = Name.toLower();
    if (N == QLatin1String("symbol"))
        return QStringLiteral("Symbol");
    if (N == QLatin1String("zapfdingbats"))
        return QStringLiteral("ZapfDingbats");
    if (N.startsWith(QLatin1String("time")))
        return QStringLiteral("Times New Roman");
    if (N.startsWith(QLatin1String("courier")))
        return QStringLiteral("Courier");
    return QStringLiteral("Helvetica");
}

// Four upper-case hex digits: the extra bit 0x10000 keeps the leading zeros, so 0x41 becomes 10041
// and then 0041. Only the low 16 bits of V are used.
QByteArray Hex4(quint32 V)
{
    return QByteArray::number((V & 0xFFFF) | 0x10000, 16).mid(1).toUpper();
}

// The character at I (a surrogate pair counts as one), advancing I past it.
char32_t NextCodePoint(const QString& S, qsizetype& I)
{
    const QChar C = S.at(I++);
    if (C.isHighSurrogate() && I < S.size() && S.at(I).isLowSurrogate())
        return QChar::surrogateToUcs4(C, S.at(I++));
    return C.unicode();
}

} // namespace

// --- Font names ------------------------------------------------------------------------------

QString TkmPDFDocument::PDFFontName(const QString& FontName, bool Bold, bool Italic)
{
    // Each family name ends up as one of twelve standard font names. Courier New is caught by the
    // prefix with its space, while Times New Roman has to match as a whole; other names fall
    // through to Helvetica.
    const QString N = FontName.toLower();
    if (N == QLatin1String("courier") || N.startsWith(QLatin1String("courier "))) {
        if (Bold && Italic)
            return QStringLiteral("Courier-BoldOblique");
        if (Bold)
            return QStringLiteral("Courier-Bold");
        if (Italic)
            return QStringLiteral("Courier-Oblique");
        return QStringLiteral("Courier");
    }
    if (N == QLatin1String("times new roman")) {
        if (Bold && Italic)
            return QStringLiteral("Times-BoldItalic");
        if (Bold)
            return QStringLiteral("Times-Bold");
        if (Italic)
            return QStringLiteral("Times-Italic");
        return QStringLiteral("Times-Roman");
    }
    if (Bold && Italic)
        return QStringLiteral("Helvetica-BoldOblique");
    if (Bold)
        return QStringLiteral("Helvetica-Bold");
    if (Italic)
        return QStringLiteral("Helvetica-Oblique");
    return QStringLiteral("Helvetica");
}

QString TkmPDFDocument::PDFFontName(const QFont& Font)
{
    return PDFFontName(Font.family(), Font.bold(), Font.italic());
}

// Estimates how many characters fit into a width equal to the font size; WriteTextBox multiplies
// by the box width and divides by the font size. Bold, and for Times also italic, lowers it, as
// such text is taken to run wider: bold Helvetica gets 2.14 / 1.09, about 1.96.
float TkmPDFDocument::PDFTextLenCoef(const QString& FontName, bool Bold, bool Italic)
{
    if (FontName.startsWith(QLatin1String("courier"), Qt::CaseInsensitive))
        return 1.5f;
    if (FontName.startsWith(QLatin1String("times"), Qt::CaseInsensitive)) {
        if (Bold && Italic)
            return float(double(2.32f) / 1.04);
        if (Bold)
            return float(double(2.32f) / 1.06);
        if (Italic)
            return float(double(2.32f) / 1.01);
        return 2.32f;
    }
    if (Bold)
        return float(double(2.14f) / 1.09);
    return 2.14f;
}

// --- Registration ----------------------------------------------------------------------------

QString TkmPDFDocument::CheckAddFont(const QString& AName, bool ABold, bool AItalic)
{
    // Std already carries the style, so comparing it and the family name is enough to tell bold,
    // italic and plain apart.
    const QString Std = PDFFontName(AName, ABold, AItalic);
    for (const TPDFFont& F : std::as_const(FFonts))
        if (F.PDFName == Std && F.Name == AName)
            return F.InternalName;
    // The number is the font's place in the list: the first is F0, which PDFFontInternalName falls
    // back to.
    const QString Internal = QStringLiteral("F%1").arg(FFonts.size());
    AddFont(AName, Std, Internal, ABold, AItalic);
    return Internal;
}

QString TkmPDFDocument::CheckAddFont(const QFont& F)
{
    return CheckAddFont(F.family(), F.bold(), F.italic());
}

void TkmPDFDocument::AddFont(const QString& AName, const QString& APDFName,
                             const QString& AInternalName, bool ABold, bool AItalic)
{
    CheckNotNumbered("fonts");
    TPDFFont F;
    F.Name = AName;
    F.PDFName = APDFName;
    F.InternalName = AInternalName;
    F.Bold = ABold;
    F.Italic = AItalic;
    FFonts.append(std::move(F));
    ++FReservedObjectNumbersCount;
}

QString TkmPDFDocument::PDFFontInternalName(const QString& AName, bool ABold, bool AItalic) const
{
    const QString Std = PDFFontName(AName, ABold, AItalic);
    for (const TPDFFont& F : FFonts)
        if (F.PDFName == Std && F.Bold == ABold && F.Italic == AItalic)
            return F.InternalName;
    return QStringLiteral("F0");
}

QString TkmPDFDocument::PDFFontInternalName(const QFont& F) const
{
    return PDFFontInternalName(F.family(), F.bold(), F.italic());
}

// An unknown name is answered with the first font; -1 means that no font is registered, and
// callers must test for it before they index FFonts.
qint32 TkmPDFDocument::FontIndex(const QString& InternalName) const
{
    for (qsizetype I = 0; I < FFonts.size(); ++I)
        if (FFonts[I].InternalName == InternalName)
            return qint32(I);
    return FFonts.isEmpty() ? -1 : 0;
}

// --- Unicode text ------------------------------------------------------------------------------

void TkmPDFDocument::LoadFontFile(TPDFFont& F)
{
    // FontFileLooked is kept apart from FontFile, since a search that found nothing leaves
    // FontFile null and must not be repeated for every character.
    if (F.FontFileLooked)
        return;
    F.FontFileLooked = true;
    F.FontFile = TkmPdfFontFile::Find(F.Name, F.Bold, F.Italic, true);
}

// Gives each character of a font a number on first use. CMap, Glyphs and CWidths grow together, so
// entry K belongs to CID K + 1, and CID 0 stays free for the missing glyph. If the first text is
// "Hii", H gets 1 and i gets 2.
qint32 TkmPDFDocument::CharToCID(char32_t C, TPDFFont& F)
{
    auto It = F.CIDs.constFind(C);
    if (It != F.CIDs.constEnd())
        return It.value();
    LoadFontFile(F);
    QString Units;
    if (QChar::requiresSurrogates(C)) {
        // The map back to Unicode wants UTF-16 units: U+1F600 is stored as D83DDE00.
        Units = Hex4(QChar::highSurrogate(C)) + Hex4(QChar::lowSurrogate(C));
    } else {
        Units = QString::fromLatin1(Hex4(C));
    }
    const quint16 Glyph = F.FontFile ? F.FontFile->GlyphIndex(C) : 0;
    F.CMap.append(Units);
    F.Glyphs.append(Glyph);
    // 600 is also the default width that WriteUnicodeFont writes for a font without a face.
    F.CWidths.append(F.FontFile ? F.FontFile->PdfWidth(Glyph) : 600);
    const qint32 CID = qint32(F.CMap.size());
    F.CIDs.insert(C, CID);
    return CID;
}

// The result holds CIDs, not Unicode values: four hex digits per character, so "Hii" as the first
// text becomes 000100020002. Characters new to the font are added to it on the way.
QByteArray TkmPDFDocument::ToUnicode(const QString& S, TPDFFont& F)
{
    QByteArray Out;
    Out.reserve(S.size() * 4);
    for (qsizetype I = 0; I < S.size();)
        Out += Hex4(quint32(CharToCID(NextCodePoint(S, I), F)));
    return Out;
}

// In Unicode mode this changes F as well: a character that was never encoded for the font has no
// CID, no width and no place in its character map.
QByteArray TkmPDFDocument::EncodeLine(const QString& Line, TPDFFont& F)
{
    if (FUnicode)
        return '<' + ToUnicode(Line, F) + '>';
    const QByteArray Ansi = ToWinAnsi(Line);
    QByteArray Out;
    Out.reserve(Ansi.size() + 8);
    Out.append('(');
    AppendEscapedText(Out, Ansi);
    Out.append(')');
    return Out;
}

// In Unicode mode the width comes from the face that can be embedded; otherwise, or when there is
// none, an installed face like the standard font is used, with or without TrueType outlines, since
// it is only measured.
double TkmPDFDocument::MeasureText(TPDFFont& F, const QString& Line, qint32 FontSize)
{
    std::shared_ptr<const TkmPdfFontFile> Font;
    if (FUnicode) {
        LoadFontFile(F);
        Font = F.FontFile;
    }
    if (!Font)
        Font = TkmPdfFontFile::Find(MeasureFontName(F.Name), F.Bold, F.Italic, false);
    if (Font)
        return Font->TextWidth(Line, FontSize);
    // Ten characters at size 12 count as 60 points.
    return Line.size() * FontSize * 0.5;   // no font installed at all: an average width
}

double TkmPDFDocument::TextWidth(const QString& PDFFontInternalName, const QString& Line, qint32 FontSize)
{
    const qint32 Index = FontIndex(PDFFontInternalName);
    return Index < 0 ? 0 : MeasureText(FFonts[Index], Line, std::max(FontSize, 1));
}

// Characters up to U+00FF pass as they are; Extra lists what code page 1252 holds beyond them.
// Halves of surrogate pairs are not in it, so an emoji gives false.
bool PdfFitsStandardFonts(const QString& S)
{
    static const char16_t Extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (const QChar C : S) {
        if (C.unicode() <= 0xFF)
            continue;
        if (std::find(std::begin(Extra), std::end(Extra), C.unicode()) == std::end(Extra))
            return false;
    }
    return true;
}

// --- Text boxes --------------------------------------------------------------------------------

namespace {

// N in decimal, as QByteArray::number writes it.
void WriteInteger(TkmPdfWriter& W, qint32 N)
{
    // Room for the longest value, -2147483648 with 11 characters, so the conversion cannot fail;
    // no terminator is written and the length comes from End.
    char Buf[16];
    const auto [End, Err] = std::to_chars(Buf, Buf + sizeof Buf, N);
    Q_UNUSED(Err);
    W.Write(Buf, qint64(End - Buf));
}

// Whether upper-casing leaves the text as it is; plain ASCII is answered without a copy.
bool IsUpperCaseText(const QString& Text)
{
    for (const QChar C : Text) {
        if (C.unicode() >= 0x80)
            return Text == Text.toUpper();
        if (C >= QLatin1Char('a') && C <= QLatin1Char('z'))
            return false;
    }
    return true;
}

} // namespace

// R.Left and R.Right bound the text; R.Top is the baseline reference of the first line (its
// baseline lies at R.Top + 1) and R.Bottom the lower limit of the bottom and centre layouts.
// Lines are broken by an estimated number of characters per line; those below the bottom
// margin are not drawn but handed back in RemainingText. After the call R.Bottom - R.Top (top
// layout) is the height of the block.
void TkmPDFDocument::WriteTextBox(const QString& Text, bool CalcOnly,
                                  const QString& PDFFontInternalName, qint32 FontSize,
                                  TColor FontColor, TAlignment AAlignment,
                                  TTextLayout AVertAlignment, bool AWordWrap, bool AClipRect,
                                  const TRectF& ClipRect, TRectF& R, TStringArray& RemainingText)
{
    const qint32 Index = FontIndex(PDFFontInternalName);
    if (Index < 0)
        return;   // no font registered: nothing can be written
    TPDFFont& F = FFonts[Index];
    FontSize = std::max(FontSize, 1);

    float Coef = PDFTextLenCoef(F.PDFName, F.Bold, F.Italic);
    // Capitals are wider, so fewer fit: 2.14 becomes 1.95. A plain number has no lower-case
    // letters either and would pass the test, hence the check that leaves its estimate alone.
    if (F.PDFName != QLatin1String("Courier") && IsUpperCaseText(Text)) {
        double Number = 0;
        if (!TryStrToFloat(Text, Number, TFormatSettings::Invariant()))
            Coef = float(double(Coef) / 1.1);
    }
    // Helvetica at size 10 in a box 200 wide gives 2.14 * 200 / 10 = 42.8, rounded to 43, and less
    // one that is 42 characters.
    const qint32 MaxChars = qint32(Round(double(Coef) * (R.Right - R.Left) / FontSize)) - 1;
    const qint32 LineGap = qint32(Round(FontSize * 0.1));
    const qint32 LineHeight = FontSize + LineGap;
    // The page height cancels out, which leaves the room between R.Top and the bottom margin. With
    // R.Top 100, a margin of 50 and size 10 the line height is 11, 50 / 11 gives 4, and 2 more
    // make 6 lines.
    const qint32 MaxLines = std::max<qint32>(
        0, qint32(Round(FPageHeight - FPageMarginBottom - (FPageHeight - R.Top))) / LineHeight + 2);

    QStringList Lines;
    // Empty text with lines in RemainingText means that a box is carried on: those lines were
    // broken by an earlier call and are drawn as they are.
    if (Text.isEmpty() && !RemainingText.isEmpty())
        Lines = RemainingText;
    else if (AClipRect && !AWordWrap)
        Lines.append(Text);
    else
        WrapTextLines(Text, MaxChars, AWordWrap, AAlignment == taRightJustify,
                      AAlignment == taLeftJustify, AAlignment == taRightJustify, Lines);

    const qint32 Count = std::min<qint32>(qint32(Lines.size()), MaxLines);
    // Y grows upwards, so the block hangs down from R.Top. Centred between 100 and 60, two lines
    // of height 11 start at 80 + 11 = 91.
    switch (AVertAlignment) {
    case tlCenter: R.Top = (R.Top + R.Bottom) / 2 + double(LineHeight) * Count / 2; break;
    case tlBottom: R.Top = R.Bottom + double(LineHeight) * Count; break;
    case tlTop: R.Bottom = R.Top + double(LineHeight) * Count; break;
    }
    // R is already set at this point; RemainingText and the font's character map stay untouched.
    if (CalcOnly)
        return;

    // A clip path can only be widened again by restoring the state, so it gets its own q, matched
    // by the last Q below.
    if (AClipRect) {
        Stream_WriteLine("q");
        Stream_Rectangle(ClipRect.Left, ClipRect.Top, ClipRect.Right - ClipRect.Left,
                         ClipRect.Bottom - ClipRect.Top);
        Stream_WriteLine("W n");
    }
    Stream_WriteLine("q");
    Stream_SetFillColor(FontColor);
    Stream_WriteLine("BT");
    if (F.PdfInternalName.isEmpty() || F.PdfInternalNameOf != F.InternalName) {
        F.PdfInternalName = PdfName(F.InternalName);
        F.PdfInternalNameOf = F.InternalName;
    }
    CheckPageOpen();
    FPDFWriter->Write('/');
    FPDFWriter->Write(F.PdfInternalName);
    FPDFWriter->Write(' ');
    WriteInteger(*FPDFWriter, FontSize);
    FPDFWriter->Write(" Tf\r\n", 5);

    TStringArray Rest;
    double PrevX = 0;
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        // Every line is encoded, drawn or not, so that its characters enter the font's map.
        const QByteArray Encoded = EncodeLine(Lines[I], F);
        if (I >= MaxLines) {
            Rest.append(Lines[I]);
            continue;
        }
        double X = R.Left;
        if (AAlignment != taLeftJustify) {
            const double Width = MeasureText(F, Lines[I], FontSize);
            X = AAlignment == taCenter ? (R.Left + R.Right) / 2 - Width / 2 : R.Right - Width;
        }
        // After BT the position is the origin, so the first move is absolute. Later moves count
        // from the start of the line before, hence X - PrevX: centred lines of width 60 and 40 in
        // a box from 0 to 100 start at 20 and 30, so the second moves by 10.
        if (I == 0) {
            FPDFWriter->WriteFixed2(X);
            FPDFWriter->Write(' ');
            FPDFWriter->WriteFixed2(R.Top + 1);
            FPDFWriter->Write(" Td\r\n", 5);
        } else {
            FPDFWriter->WriteFixed2(X - PrevX);
            FPDFWriter->Write(" -", 2);
            WriteInteger(*FPDFWriter, FontSize + 1);
            FPDFWriter->Write(" TD\r\n", 5);
        }
        PrevX = X;
        FPDFWriter->Write(Encoded);
        FPDFWriter->Write(" Tj\r\n", 5);
    }
    Stream_WriteLine("ET");
    Stream_WriteLine("Q");
    if (AClipRect)
        Stream_WriteLine("Q");
    // Empty when all lines were drawn; otherwise the caller can pass it back with an empty Text to
    // draw the rest.
    RemainingText = Rest;
}

// --- Watermarks ----------------------------------------------------------------------------------

void TkmPDFDocument::WriteWatermark(const QString& AText, TWatermarkType AType, TColor AColor)
{
    if (AType == wmtComment) {
        // A comment ends at the end of the line: line breaks in the text must not end it.
        QByteArray Comment = ToWinAnsi(AText);
        for (char& C : Comment)
            if (C == '\r' || C == '\n')
                C = ' ';
        Stream_WriteLine('%' + Comment);
        return;
    }
    if (FFonts.isEmpty())
        return;   // a visible watermark needs the first font
    TPDFFont& F = FFonts[0];
    Stream_WriteLine("q");
    Stream_SetFillColor(AColor);
    Stream_WriteLine("BT");
    Stream_WriteLine('/' + PdfName(F.InternalName) + " 10 Tf");
    switch (AType) {
    case wmtTopLeft: Stream_SetTextMatrix(0, FPageMarginLeft, FPageHeight - 10); break;
    case wmtRightLeft: Stream_SetTextMatrix(270, FPageWidth - 10, FPageHeight - FPageMarginTop); break;
    case wmtBottomLeft: Stream_SetTextMatrix(0, FPageMarginLeft, 0); break;
    default: Stream_SetTextMatrix(90, 10, FPageMarginBottom); break;
    }
    // This may add characters to the first font, so in Unicode mode a watermark has to be written
    // before WriteFonts runs.
    Stream_WriteLine(EncodeLine(AText, F) + " Tj");
    Stream_WriteLine("ET");
    Stream_WriteLine("Q");
}

// --- Font objects --------------------------------------------------------------------------------

void TkmPDFDocument::WriteFonts()
{
    // Has to run after the last text: widths, subsets and character maps are built from what
    // EncodeLine collected. One CIDSystemInfo object is shared by all Unicode fonts.
    qint32 SystemInfoNo = 0;
    if (FUnicode) {
        SystemInfoNo = NextObjectNo();
        BeginObject(SystemInfoNo);
        WriteDocLine("<< /Registry (Adobe)");
        WriteDocLine("/Ordering (Identity)");
        WriteDocLine("/Supplement 0");
        WriteDocLine(">>");
        EndObject();
    }
    for (qsizetype I = 0; I < FFonts.size(); ++I) {
        const qint32 FontObjectNo = FFontStartingObjectNo + qint32(I);
        TPDFFont& F = FFonts[I];
        if (FUnicode) {
            WriteUnicodeFont(FontObjectNo, F, SystemInfoNo);
            continue;
        }
        BeginObject(FontObjectNo);
        WriteDocLine("<< /Type /Font");
        WriteDocLine("/Subtype /Type1");
        WriteDocLine("/BaseFont /" + PdfName(F.PDFName));
        WriteDocLine("/Encoding /WinAnsiEncoding");
        WriteDocLine(">>");
        EndObject();
    }
}

// A Type 0 font over a CID-keyed TrueType font. CIDs are numbered 1, 2, ... in order of first
// use; the embedded subset keeps the face's glyph numbers, and a CIDToGIDMap leads from one to
// the other. Without an installed TrueType face the font is named but not embedded; a font that
// carries no text (the default font when every text has its own) is named only too, so that no
// empty subset is embedded.
void TkmPDFDocument::WriteUnicodeFont(qint32 FontObjectNo, TPDFFont& F, qint32 SystemInfoNo)
{
    if (!F.Glyphs.isEmpty())
        LoadFontFile(F);
    // FontFile may be set although no character was written, since MeasureText loads it too; the
    // test on Glyphs keeps such a font from being embedded.
    const TkmPdfFontFile* Face = F.Glyphs.isEmpty() ? nullptr : F.FontFile.get();
    QByteArray Name = PdfName(F.Name);
    if (Face) {
        // A subset is named with a tag of six capitals taken from what it holds.
        QCryptographicHash Hash(QCryptographicHash::Sha1);
        Hash.addData(Face->PostScriptName().toUtf8());
        for (quint16 G : std::as_const(F.Glyphs))
            Hash.addData(QByteArray::number(G) + ',');
        const QByteArray Digest = Hash.result();
        QByteArray Tag;
        // The cast matters where char is signed, as a negative remainder would leave the range of
        // capitals; a byte of 90 gives 90 % 26 = 12, the letter M.
        for (int K = 0; K < 6; ++K)
            Tag.append(char('A' + uchar(Digest[K]) % 26));
        Name = Tag + '+' + PdfName(Face->PostScriptName().isEmpty() ? F.Name : Face->PostScriptName());
    }

    // The numbers are taken up front because the objects name each other before all of them are
    // written; the descriptor refers to the font file that comes later.
    const qint32 DescriptorNo = NextObjectNo();
    const qint32 CMapNo = NextObjectNo();
    const qint32 CIDFontNo = NextObjectNo();
    const qint32 FontFileNo = Face ? NextObjectNo() : 0;
    const qint32 GidMapNo = Face ? NextObjectNo() : 0;

    BeginObject(DescriptorNo);
    WriteDocLine("<< /Type /FontDescriptor");
    WriteDocLine("/FontName /" + Name);
    WriteDocLine("/FontFamily " + PdfTextString(F.Name));
    if (Face) {
        // The bits add up: 32 marks a nonsymbolic font, 1 fixed pitch and 64 italic, so a slanted
        // fixed-pitch face gets 97.
        qint32 Flags = 32;
        if (Face->FixedPitch())
            Flags |= 1;
        if (F.Italic || Face->ItalicAngle() != 0)
            Flags |= 64;
        WriteDocLine("/Flags " + QByteArray::number(Flags));
        WriteDocLine("/FontBBox [" + QByteArray::number(Face->BBox(0)) + ' ' +
                     QByteArray::number(Face->BBox(1)) + ' ' + QByteArray::number(Face->BBox(2)) +
                     ' ' + QByteArray::number(Face->BBox(3)) + ']');
        WriteDocLine("/ItalicAngle " + PdfNumberText(Face->ItalicAngle()));
        WriteDocLine("/Ascent " + QByteArray::number(Face->Ascent()));
        WriteDocLine("/Descent " + QByteArray::number(Face->Descent()));
        WriteDocLine("/Leading " + QByteArray::number(Face->LineGap()));
        WriteDocLine("/CapHeight " + QByteArray::number(Face->CapHeight()));
        WriteDocLine("/StemV " + QByteArray::number(F.Bold ? 120 : 80));
        WriteDocLine("/AvgWidth " + QByteArray::number(Face->AvgWidth()));
        WriteDocLine("/MaxWidth " + QByteArray::number(Face->MaxWidth()));
        WriteDocLine("/MissingWidth " + QByteArray::number(Face->PdfWidth(0)));
        WriteDocLine("/FontFile2 " + QByteArray::number(FontFileNo) + " 0 R");
    } else {
        // Fixed figures for a font that is only named; the 600 agrees with the width that
        // CharToCID records without a face.
        WriteDocLine("/Flags 32");
        WriteDocLine("/FontBBox [-122 -680 623 1021 ]");
        WriteDocLine("/ItalicAngle 0");
        WriteDocLine("/Ascent 613");
        WriteDocLine("/Descent -188");
        WriteDocLine("/Leading 117");
        WriteDocLine("/CapHeight 1133");
        WriteDocLine("/StemV 88");
        WriteDocLine("/AvgWidth 600");
        WriteDocLine("/MaxWidth 744");
        WriteDocLine("/MissingWidth 600");
    }
    WriteDocLine(">>");
    EndObject();

    WriteToUnicodeCMap(CMapNo, F);

    BeginObject(CIDFontNo);
    WriteDocLine("<< /Type /Font");
    WriteDocLine("/Subtype /CIDFontType2");
    WriteDocLine("/BaseFont /" + Name);
    WriteDocLine("/CIDSystemInfo " + QByteArray::number(SystemInfoNo) + " 0 R");
    WriteDocLine("/FontDescriptor " + QByteArray::number(DescriptorNo) + " 0 R");
    if (Face) {
        WriteDocLine("/DW " + QByteArray::number(Face->PdfWidth(0)));
        WriteDocLine("/CIDToGIDMap " + QByteArray::number(GidMapNo) + " 0 R");
    } else {
        WriteDocLine("/DW 600");
    }
    // One run from CID 1 with the width of every character written.
    QByteArray W = "/W [";
    // CIDs run without gaps from 1, so one start number is enough: widths 722 and 222 give /W [1
    // [722 222]], and a font without text gives an empty array.
    if (!F.CWidths.isEmpty()) {
        W += "1 [";
        for (qsizetype K = 0; K < F.CWidths.size(); ++K) {
            if (K)
                W += ' ';
            W += QByteArray::number(F.CWidths[K]);
        }
        W += ']';
    }
    WriteDocLine(W + ']');
    WriteDocLine(">>");
    EndObject();

    if (Face) {
        BeginObject(FontFileNo);
        WriteDocLine("<<");
        // The same list goes into the subset and the map below; Subset does not renumber, so the
        // glyph numbers in the map stay right.
        WriteStreamBody(Face->Subset(F.Glyphs), false, true);
        EndObject();

        // Two bytes per CID, high byte first, with a zero entry for CID 0 in front: glyphs 43 and
        // 300 give 00 00 00 2B 01 2C.
        QByteArray Map(2 * (F.Glyphs.size() + 1), '\0');
        for (qsizetype K = 0; K < F.Glyphs.size(); ++K) {
            Map[2 * (K + 1)] = char(F.Glyphs[K] >> 8);
            Map[2 * (K + 1) + 1] = char(F.Glyphs[K] & 0xFF);
        }
        BeginObject(GidMapNo);
        WriteDocLine("<<");
        WriteStreamBody(Map, false, false);
        EndObject();
    }

    // This object carries the number reserved in AddFont. Identity-H reads the text as two-byte
    // codes and takes them as CIDs, which is why ToUnicode writes four hex digits for each
    // character.
    BeginObject(FontObjectNo);
    WriteDocLine("<< /Type /Font");
    WriteDocLine("/Subtype /Type0");
    WriteDocLine("/BaseFont /" + Name);
    WriteDocLine("/Encoding /Identity-H");
    WriteDocLine("/DescendantFonts [" + QByteArray::number(CIDFontNo) + " 0 R]");
    WriteDocLine("/ToUnicode " + QByteArray::number(CMapNo) + " 0 R");
    WriteDocLine(">>");
    EndObject();
}

// The map from CIDs back to Unicode; a font through which nothing was written gets a map with
// no entries, so that its reference is never left dangling.
void TkmPDFDocument::WriteToUnicodeCMap(qint32 ObjectNo, const TPDFFont& F)
{
    QByteArray Data;
    {
        QBuffer Buffer(&Data);
        Buffer.open(QIODevice::WriteOnly);
        TkmPdfWriter W(&Buffer);
        W.WriteLine("/CIDInit /ProcSet findresource begin");
        W.WriteLine("12 dict begin");
        W.WriteLine("begincmap");
        W.WriteLine("/CIDSystemInfo");
        W.WriteLine("<< /Registry (Adobe)");
        W.WriteLine("/Ordering (UCS)");
        W.WriteLine("/Supplement 0");
        W.WriteLine(">> def");
        W.WriteLine("/CMapName /" + PdfName(F.Name) + " def");
        W.WriteLine("/CMapType 2 def");
        W.WriteLine("1 begincodespacerange");
        W.WriteLine("<0000> <FFFF>");
        W.WriteLine("endcodespacerange");
        // Sections are kept to 99 entries, under the limit of 100 for one bfchar block: 250
        // characters give 99, 99 and 52.
        for (qsizetype Start = 0; Start < F.CMap.size(); Start += 99) {
            const qsizetype End = std::min<qsizetype>(Start + 99, F.CMap.size());
            W.WriteLine(QByteArray::number(End - Start) + " beginbfchar");
            // Entry K belongs to CID K + 1: an A that was the third new character maps 0003 to
            // 0041.
            for (qsizetype K = Start; K < End; ++K)
                W.WriteLine('<' + Hex4(quint32(K + 1)) + "> <" + F.CMap[K].toLatin1() + '>');
            W.WriteLine("endbfchar");
        }
        W.WriteLine("endcmap");
        W.WriteLine("CMapName currentdict /CMap defineresource pop");
        W.WriteLine("end");
        W.WriteLine("end");
        W.Save();
    }
    BeginObject(ObjectNo);
    WriteDocLine("<<");
    WriteStreamBody(Data, false, true);
    EndObject();
}
