// The HTML report exporter.
#include "kmReportExportHtml.h"
#include "kmRtlFormat.h"
#include "kmLang.h"

#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmException.h"
#include "kmMiscUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

// A colour text as the style sheet may take it: "#" and three or six hexadecimal digits
// (blanks ignored); any other text gives the empty one, so that it never reaches the CSS.
QString CssSafeColor(const QString& Text)
{
    // Counts the hexadecimal digits only. The hash is optional and counts just in front of the
    // first digit, so "#F00" and "FF 00 00" pass, while "12#456" and "#FFFF" give the empty text.
    qsizetype Digits = 0;
    bool Hash = false;
    for (const QChar C : Text) {
        if (C == u' ')
            continue;
        if (C == u'#' && !Hash && Digits == 0) {
            Hash = true;
            continue;
        }
        // Characters beyond ASCII are swapped for 'g', which is no hexadecimal digit. They are
        // refused that way, and isxdigit gets no value outside its range.
        if (!isxdigit(C.unicode() < 128 ? C.toLatin1() : 'g'))
            return QString();
        ++Digits;
    }
    // The text goes back as it came, blanks included. An empty result means "no colour" to the
    // callers.
    return Digits == 3 || Digits == 6 ? Text : QString();
}

// A font name without the characters that could end a CSS value, declaration or rule, or the
// style element.
QString CssSafeFontName(const QString& Name)
{
    QString R;
    R.reserve(Name.size());
    for (const QChar C : Name) {
        if (C.unicode() < 32 || C == u'"' || C == u'\'' || C == u'\\' || C == u';' || C == u'{' || C == u'}' ||
            C == u'<' || C == u'>' || C == u'(' || C == u')')
            continue;
        R += C;
    }
    return R.trimmed();
}

// A path part of a relative address: reserved characters of addresses percent-encoded.
QString UrlPathPart(const QString& Name)
{
    // The listed characters stay as they are. Others that matter in an address do not: a blank
    // becomes %20, "#" becomes %23 and "%" becomes %25. The result is pure ASCII, so reading it as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(Name, "!$&'()*+,;=@"));
}

} // namespace

// Maps a font name to a CSS font-family list by the first test that matches, so the order of the
// tests counts. "Microsoft Sans Serif" and "Arial Black" both end in the Arial list. A name that
// matches none is used alone, without fallback fonts.
QString HtmlFontFamily(const QString& FontName)
{
    const QString Name = CssSafeFontName(FontName);
    const QString L = Name.toLower();
    if ((L.contains(QLatin1String("sans")) && L.contains(QLatin1String("serif"))) || L.contains(QLatin1String("arial")) ||
        L.contains(QLatin1String("helvetica")))
        return QStringLiteral("Arial, Helvetica, sans-serif");
    if (L.startsWith(QLatin1String("times")))
        return QStringLiteral("\"Times New Roman\", Times, serif");
    if (L.contains(QLatin1String("courier")))
        return QStringLiteral("\"Courier New\", Courier, monospace");
    if (L.startsWith(QLatin1String("georgia")))
        return QStringLiteral("Georgia, \"Times New Roman\", Times, serif");
    if (L.startsWith(QLatin1String("verdana")))
        return QStringLiteral("Verdana, Arial, Helvetica, sans-serif");
    if (L.startsWith(QLatin1String("geneva")))
        return QStringLiteral("Geneva, Arial, Helvetica, sans-serif");
    // A name with a blank has to be quoted in CSS. CssSafeFontName has already removed quotes and
    // backslashes, so the name cannot close the quotes early. An empty name stays empty.
    return Name.contains(QLatin1Char(' ')) ? u'"' + Name + u'"' : Name;
}

TkmReportExportHtml::TkmReportExportHtml(TKMReport* AReport) : TkmReportExport(AReport)
{
    SortObjects = false;
}

TkmReportExportHtml::~TkmReportExportHtml() = default;

// Also sets SortObjects, because WriteTableObject only moves forward through rows and columns and
// drops what comes too late, while divs are placed absolutely and need no order. A caller who
// wants another SortObjects value must set it after this call.
void TkmReportExportHtml::SetDocumentLayout(THtmlDocumentLayout Value)
{
    if (Value == FDocumentLayout)
        return;
    FDocumentLayout = Value;
    SortObjects = Value == hdlTable;
}

// Derives the picture folder from the target name by dropping the last extension only:
// "out/report.v2.html" gives "out/report.v2_files". QFileInfo reports the path of a bare file name
// as ".", and then the folder name is returned without a path.
QString TkmReportExportHtml::ImageFolder(const QString& FileName)
{
    const QFileInfo Info(FileName);
    const QString Name = Info.completeBaseName() + QStringLiteral("_files");
    const QString Dir = Info.path();
    return Dir.isEmpty() || Dir == QLatin1String(".") ? Name : QDir(Dir).filePath(Name);
}

// --- Document -------------------------------------------------------------------------------

void TkmReportExportHtml::BeginExport()
{
    // The base comes first because it creates FStream. The encoding must be chosen before the
    // preamble and the first text are written.
    TkmReportExport::BeginExport();
    SelectEncoding();
    WritePreamble();
    // Compared with "PNG" in ImageMarkup. Any other value, the empty one included, gives JPEG
    // files.
    FTargetImageType = TargetImageType.trimmed().toUpper();
    FImageCounter = 0;
    FRowOpened = false;
    FPrevPageLastRow = -1;
    FPageOffset = 0;
    FObjectMaxBottom = 0;
    // Style indexes are 1-based and 0 means no style, so rows opened before the first band stay
    // unstyled.
    FLastBandStyleIndex = 0;
    FImageFolder = ImageFolder(FileName);
    // The folder is made when the first picture is saved, so a report without pictures leaves no
    // empty folder behind.
    FImageFolderReady = false;
    QIODevice& S = *FStream;
    if (HTMLVer >= 5.0f)
        WriteLine(S, QStringLiteral("<!DOCTYPE html>"));
    else if (HTMLVer >= 4.0f)
        WriteLine(S, QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"));
    else
        WriteLine(S, QString());
    WriteLine(S, QStringLiteral("<html>"));
    WriteLine(S, QStringLiteral("<head>"));
    if (!Encoding.isEmpty()) {
        const QString Name = HtmlEscape(Encoding);
        if (HTMLVer >= 5.0f)
            WriteLine(S, QStringLiteral("<meta charset=\"") + Name + QStringLiteral("\">"));
        else
            WriteLine(S, QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=") + Name +
                             QStringLiteral("\">"));
    }
    WriteLine(S, QStringLiteral("<title>") + HtmlEscape(DocTitle) + QStringLiteral("</title>"));
    // Collects the table rows page by page. The style sheet belongs in the head but is complete
    // only after the last object, so the body is held back, rows here and divs in FHtmlDivs, until
    // EndExport has written the styles. The head stays open until then.
    FMemoryStream = std::make_unique<QBuffer>();
    FMemoryStream->open(QIODevice::ReadWrite);
    FCellStyles.clear();
    FHtmlDivs.clear();
    FPageTableRows.clear();
}

// Writes what the pages collected in the order the document needs: the styles, the end of the
// head, the divs and, in the table layout, the table. In that layout the divs are the objects that
// lie outside a band.
void TkmReportExportHtml::EndExport()
{
    if (FRowOpened)
        CloseRow();
    QIODevice& S = *FStream;
    if (!FCellStyles.isEmpty())
        WriteStr(S, CssStylesToStyleSheet(FCellStyles, FDocumentLayout, LineSeparator, QStringLiteral("  "),
                                          LineSeparator, HTMLVer));
    WriteLine(S, QStringLiteral("</head>"));
    WriteLine(S, QStringLiteral("<body>"));
    // In pieces, so that a long report never needs its whole body as one text.
    for (qsizetype K = 0; K < FHtmlDivs.size(); K += 1000)
        WriteStr(S, HtmlDivsToStr(FHtmlDivs.mid(K, 1000), FCellStyles, LineSeparator));
    if (FDocumentLayout == hdlTable) {
        const TkmReportPageOptions* PO = Report()->PageOptions();
        // The last column bound is the right edge of the grid and so the width of the table. An
        // empty grid gives 0.
        const qint32 Width = FColumnPositions.isEmpty() ? 0 : FColumnPositions.last();
        WriteLine(S, QStringLiteral("<table style=\"width:%1px; background:#FFFFFF; border-spacing:0; "
                                    "border-collapse:collapse; padding:0; margin:%2px %3px %4px %5px;\">")
                         .arg(Width)
                         .arg(PO->TopMarginPix())
                         .arg(PO->RightMarginPix())
                         .arg(PO->BottomMarginPix())
                         .arg(PO->LeftMarginPix()));
        // The rows were already encoded by WriteStr when EndPage put them into the buffer, so
        // their bytes are copied as they are. Sending them through WriteStr again would encode
        // them twice.
        if (FMemoryStream)
            S.write(FMemoryStream->data());
        FMemoryStream.reset();
        WriteLine(S, QStringLiteral("</table>"));
    }
    WriteLine(S, QStringLiteral("</body>"));
    WriteLine(S, QStringLiteral("</html>"));
    // The base commits the file last, once everything is written.
    TkmReportExport::EndExport();
}

// --- Pages, rows and cells ------------------------------------------------------------------

void TkmReportExportHtml::BeginPage(qint32 PageNum)
{
    // Rows are kept for one page at a time. IsCellCovered therefore sees only rows of the current
    // page, and a row span has no effect on the next one.
    FPageTableRows.clear();
    // Later pages follow the earlier ones: a page height apart, or, without separate pages,
    // right under the lowest object of the page before (the page header and column header,
    // which are left out, take no room). The first page of the range stays where it is.
    if (PageNum > FFirstPage) {
        if (SeparatePages) {
            FPageOffset += Report()->PageOptions()->PageH();
        } else {
            // FObjectMaxBottom is measured within the page, without FPageOffset. With a lowest
            // edge of 900, a top margin of 40, a page header of 60 and a column header of 30, the
            // step is 770. The first object below the headers, at 130 on its page, then lands at
            // 900, right under the previous page.
            qint32 Step = FObjectMaxBottom - Report()->PageOptions()->TopMarginPix();
            for (const TKMBandIndex Band : {biPageHeader, biColumnHeader}) {
                const TKMBand* B = Report()->Bands(Band);
                if (B && B->Visible())
                    Step -= B->HeightPix();
            }
            FPageOffset += Step;
        }
        // Starts again for each page, since WriteDivObject only ever raises it.
        FObjectMaxBottom = 0;
    }
    TkmReportExport::BeginPage(PageNum);
}

void TkmReportExportHtml::EndPage()
{
    TkmReportExport::EndPage();
    if (!FPageTableRows.isEmpty())
        WriteStr(*FMemoryStream, HtmlTableRowsToStr(FPageTableRows, LineSeparator));
    FPrevPageLastRow = FCurRow;
}

void TkmReportExportHtml::OpenRow()
{
    TkmReportExport::OpenRow();
    if (FDocumentLayout == hdlTable) {
        // The row takes the style of the latest band. WriteTableObject sets that style before it
        // opens rows, so the blank rows in front of a band carry the style of that band as well.
        THtmlTableRow Row;
        Row.StyleIndex = FLastBandStyleIndex;
        FPageTableRows.append(Row);
    }
    FRowOpened = true;
}

void TkmReportExportHtml::CloseRow()
{
    // Makes a second call harmless, as WriteObject and EndExport both close a row that may be
    // open.
    if (!FRowOpened)
        return;
    TkmReportExport::CloseRow();
    if (FDocumentLayout == hdlTable && !FPageTableRows.isEmpty()) {
        // Five column bounds enclose four columns, 0 to 3, so filling stops when FCurCol reaches
        // 4. FCurCol moves on even where AddEmptyCell adds nothing because a row span from above
        // holds the place.
        while (FCurCol < qint32(FColumnPositions.size()) - 1) {
            AddEmptyCell();
            ++FCurCol;
        }
        THtmlTableRow& Row = FPageTableRows.last();
        // A height set beforehand, as AddEmptyRow does, is kept. Otherwise the tallest cell style
        // decides. Style indexes are 1-based, hence the test above 0 and the minus 1.
        if (Row.Height == 0) {
            qint32 Height = 0;
            for (const THtmlTableCell& C : std::as_const(Row.Cells))
                if (C.StyleIndex > 0 && C.StyleIndex <= FCellStyles.size())
                    Height = std::max(Height, FCellStyles.at(C.StyleIndex - 1).Height);
            if (Height > 0)
                Row.Height = Height;
        }
    }
    FRowOpened = false;
}

// Adds up the widths of Count columns from Col on and cuts the span at the last bound. With bounds
// 0, 50, 120 and 200, column 1 with a count of 2 gives 70 + 80 = 150, and column 2 with a count of
// 5 gives 80.
qint32 TkmReportExportHtml::GetColSpanWidth(qint32 Col, qint32 Count) const
{
    const qint32 Bounds = qint32(FColumnPositions.size());
    if (Col < 0 || Col >= Bounds || Count < 1)
        return 0;
    qint32 Width = 0;
    for (qint32 K = Col; K < Col + Count && K + 1 < Bounds; ++K)
        Width += FColumnPositions.at(K + 1) - FColumnPositions.at(K);
    return Width;
}

// Tells whether a cell of an earlier row of this page reaches into column Col of the current row.
// The row argument is ignored. A cell in row 2 at column 1 with ColSpan 2 and RowSpan 3 covers
// columns 1 and 2 down to row 4, but not row 5. All earlier rows have to be searched, because a
// span may start far above.
bool TkmReportExportHtml::IsCellCovered(qint32, qint32 Col) const
{
    // Rows are counted within the page's table; the current row is the last.
    const qint32 Current = qint32(FPageTableRows.size()) - 1;
    for (qint32 I = Current - 1; I >= 0; --I) {
        for (const THtmlTableCell& C : FPageTableRows.at(I).Cells) {
            // Relies on the cells of a row being stored by rising Index, which holds because they
            // are appended from left to right.
            if (C.Index > Col)
                break;
            // A span of 0 counts as 1.
            const qint32 ColSpan = std::max(C.ColSpan, 1), RowSpan = std::max(C.RowSpan, 1);
            if (C.Index <= Col && Col <= C.Index + ColSpan - 1 && I <= Current && Current <= I + RowSpan - 1)
                return true;
        }
    }
    return false;
}

void TkmReportExportHtml::AddEmptyCell()
{
    // A place covered by a row span must get no cell: the browser already keeps it occupied, and
    // an extra cell would push the rest of the row to the right. The callers advance FCurCol
    // themselves.
    if (FCurRow < 0 || FCurCol < 0 || FPageTableRows.isEmpty() || IsCellCovered(FCurRow, FCurCol))
        return;
    THtmlTableCell Cell;
    Cell.Index = FCurCol;
    Cell.ColSpan = 1;
    Cell.RowSpan = 1;
    Cell.StyleIndex = AddCssStyle(cpStatic, QString(), 0, QString(), 0, 0, 2, 0, true, QString(), QString(), 0, 0, 0,
                                  0, GetColSpanWidth(FCurCol, 1), 0, 0, 0);
    FPageTableRows.last().Cells.append(Cell);
}

// Uses the row that OpenRow appends, which happens only in the table layout, so it must not be
// called for divs. Row bounds of 40 and 60 give a height of 20. The height is set before CloseRow
// so that CloseRow leaves it alone.
void TkmReportExportHtml::AddEmptyRow()
{
    OpenRow();
    if (FCurRow >= 0 && FCurRow + 1 < FRowPositions.size())
        FPageTableRows.last().Height = FRowPositions.at(FCurRow + 1) - FRowPositions.at(FCurRow);
    CloseRow();
}

// --- Styles ---------------------------------------------------------------------------------

qint32 TkmReportExportHtml::AddCssStyle(TCssPosition Position, const QString& Color, qint32 FontSize,
                                        const QString& FontName, qint32 FontStyle, qint32 Align, qint32 VertAlign,
                                        qint32 Rotation, bool WordWrap, const QString& Background,
                                        const QString& BorderColor, qint32 BorderSides, qint32 BorderWidth,
                                        qint32 BorderPenStyle, qint32 Height, qint32 Width, qint32 Left, qint32 Top,
                                        qint32 Padding)
{
    // Font sizes 10 to 13 count as the default here, as does 0. A style that differs from the
    // default in nothing else gets index 0 and is not stored. Border colour, width and pen are not
    // looked at, since they matter only with a border side.
    const bool PlainSize = FontSize == 0 || (FontSize >= 10 && FontSize <= 13);
    if (Color.isEmpty() && FontName.isEmpty() && PlainSize && FontStyle == 0 && Align <= 0 && VertAlign == 2 &&
        Rotation == 0 && WordWrap && Background.isEmpty() && BorderSides <= 0 && Height <= 0 && Width <= 0 &&
        Left <= 0 && Top <= 0 && Padding <= 0 && Position == cpStatic)
        return 0;
    TCssStyle S;
    S.Position = Position;
    if (!Color.isEmpty())
        S.TextStyle.Color = NormalizeHtmlColor(Color);
    if (!Background.isEmpty())
        S.Background = NormalizeHtmlBackColor(Background);
    S.TextStyle.FontSize = FontSize;
    if (!FontName.isEmpty())
        S.TextStyle.FontFamily = HtmlFontFamily(FontName);
    // FontStyle is a set of bits: 1 bold, 2 italic, 4 line-through, 8 underline. So 3 is bold
    // italic, while 12 gives line-through alone, because only one decoration is kept.
    if (FontStyle & 1)
        S.TextStyle.FontWeight = cfwBold;
    if (FontStyle & 2)
        S.TextStyle.FontStyle = cfsItalic;
    if (FontStyle & 4)
        S.TextStyle.TextDecoration = tdLineThrough;
    else if (FontStyle & 8)
        S.TextStyle.TextDecoration = ctdUnderline;
    // Values other than 1 and 2 fall back to left and to top.
    S.TextHorzAlign = Align == 1 ? chaRight : Align == 2 ? chaCenter : chaLeft;
    S.VertAlign = VertAlign == 1 ? cvaBottom : VertAlign == 2 ? cvaMiddle : cvaTop;
    S.RotationAngle = Rotation;
    S.WordWrap = WordWrap;
    S.Height = Height;
    S.Width = Width;
    S.Left = Left;
    S.Top = Top;
    S.Padding = Padding;
    // BorderSides is a set of bits as well: 1 left, 2 right, 4 top, 8 bottom. So 15 is a full
    // frame and 5 draws left and top. All chosen sides share one width, colour and pen.
    if (BorderSides > 0) {
        TCssCellBorderStyle B;
        B.Width = std::max(BorderWidth, 0);
        B.Color = BorderColor;
        B.Style = BorderPenStyle == 1 ? cbsDashed : BorderPenStyle == 2 ? cbsDotted : cbsSolid;
        if (BorderSides & 1)
            S.BorderLeft = B;
        if (BorderSides & 2)
            S.BorderRight = B;
        if (BorderSides & 4)
            S.BorderTop = B;
        if (BorderSides & 8)
            S.BorderBottom = B;
    }
    // Equal styles share one entry, and the result is its position plus 1. Rows, cells and divs
    // keep these numbers until the document is written, so entries must not be removed or
    // reordered during an export. The search is linear and runs for each styled object and each
    // blank cell.
    for (qsizetype K = 0; K < FCellStyles.size(); ++K)
        if (SameCssStyle(FCellStyles.at(K), S))
            return qint32(K + 1);
    FCellStyles.append(S);
    return qint32(FCellStyles.size());
}

qint32 TkmReportExportHtml::AddObjectStyle(TKMPrintable* Obj, TCssPosition Position, qint32 Height, qint32 Width,
                                           qint32 Left, qint32 Top)
{
    // Colours pass CssSafeColor before they reach AddCssStyle, so an unusable colour text acts
    // like no colour at all.
    const QString Back = CssSafeColor(Obj->BackgroundColor());
    const QString Line = CssSafeColor(Obj->LineColor());
    if (qobject_cast<TKMBand*>(Obj))
        return AddCssStyle(Position, QString(), 0, QString(), 0, 0, 2, 0, true, Back, Line, Obj->Frame(),
                           Obj->PenWidth(), Obj->PenStyle(), Height, Width, Left, Top, 0);
    // The text angle changes its sign on the way into the style, so 90 becomes -90. The text
    // indent becomes the padding.
    if (auto* L = qobject_cast<TKMLabel*>(Obj))
        return AddCssStyle(Position, CssSafeColor(L->ForegroundColor()), L->FontSize(), L->FontName(), L->FontStyle(),
                           L->Align(), L->VertAlign(), -L->TextAngle(), L->WordWrap(), Back, Line, L->Frame(),
                           L->PenWidth(), L->PenStyle(), Height, Width, Left, Top, L->TextIndent());
    // A shape gets position and size only. Its look is in the picture that ImageMarkup makes of
    // it, and a background or border here would be drawn in addition.
    if (qobject_cast<TKMShape*>(Obj))
        return AddCssStyle(Position, QString(), 0, QString(), 0, 0, 2, 0, true, QString(), QString(), 0, 0, 0, Height,
                           Width, Left, Top, 0);
    // Other objects, pictures among them, are centred in both directions.
    return AddCssStyle(Position, QString(), 0, QString(), 0, 2, 2, 0, true, Back, Line, Obj->Frame(), Obj->PenWidth(),
                       Obj->PenStyle(), Height, Width, Left, Top, 0);
}

// --- Markup ---------------------------------------------------------------------------------

namespace {

// Markup inside an anchor when the object has a link that may be one; as it is otherwise.
QString WrapInLink(const QString& Markup, const QString& HyperLink)
{
    const QString Link = HyperLink.trimmed();
    // An address that is refused costs only the link; the object's own markup is still written.
    if (Link.isEmpty() || !IsAllowedLinkAddress(Link))
        return Markup;
    return QStringLiteral("<a href=\"") + HtmlEscape(Link) + QStringLiteral("\">") + Markup + QStringLiteral("</a>");
}

} // namespace

// Saves the object's picture as a file and returns the img tag for it. Each call that finds a
// picture writes a new file, so call it once per written object.
QString TkmReportExportHtml::ImageMarkup(TKMPrintable* Obj)
{
    QImage Bitmap;
    auto* Picture = qobject_cast<TKMImage*>(Obj);
    // An unstretched picture is saved from its own bitmap in its own size. Stretched pictures,
    // shapes and check boxes are drawn by GetBitmap instead.
    if (Picture && !Picture->Stretch()) {
        if (Picture->Bitmap() && !Picture->Bitmap()->Empty())
            Bitmap = Picture->Bitmap()->Image();
    } else if (!Picture || (Picture->Bitmap() && !Picture->Bitmap()->Empty())) {
        // A picture object without a picture has nothing to draw.
        Obj->GetBitmap(false, &Bitmap);
    }
    // Leaves before the counter moves, so objects without a picture make no gap in the file
    // numbers.
    if (Bitmap.isNull() || Bitmap.width() <= 0)
        return QString();
    ++FImageCounter;
    const bool Png = FTargetImageType == QLatin1String("PNG");
    // The number is padded to six digits: the seventh picture is kmrepexp000007.jpg or .png.
    const QString Name = QStringLiteral("kmrepexp%1.%2")
                             .arg(FImageCounter, 6, 10, QLatin1Char('0'))
                             .arg(Png ? QStringLiteral("png") : QStringLiteral("jpg"));
    if (!FImageFolderReady) {
        // One level only; a folder that cannot be made fails the export rather than leaving a
        // report without its pictures.
        const QFileInfo Folder(FImageFolder);
        // The folder is looked for first because mkdir also reports failure when it already
        // exists. Pictures of an earlier export with the same names are overwritten.
        if (!Folder.isDir() && !QDir().mkdir(FImageFolder))
            throw EFCreateError(
                Format(GetLangStrDef(61085, QStringLiteral("Cannot create the image folder \"%s\".")), {FImageFolder}));
        FImageFolderReady = true;
    }
    if (!Png && Bitmap.hasAlphaChannel()) {
        // JPEG has no transparency: the object's background (white without one) shows through
        // instead of black.
        QImage Opaque(Bitmap.size(), QImage::Format_RGB32);
        const QString Back = CssSafeColor(Obj->BackgroundColor());
        // NormalizeHtmlBackColor gives the digits without a hash, so QColor needs one put in
        // front.
        Opaque.fill(Back.isEmpty() ? QColor(Qt::white) : QColor(u'#' + NormalizeHtmlBackColor(Back)));
        QPainter P(&Opaque);
        P.drawImage(0, 0, Bitmap);
        P.end();
        Bitmap = Opaque;
    }
    // A JPEG of 200 by 1 pixels becomes 200 by 2. The tag below reads its size from Bitmap after
    // this step and so matches the saved file.
    if (!Png && Bitmap.height() == 1)
        Bitmap = Bitmap.copy(0, 0, Bitmap.width(), 2);
    const QString Path = QDir(FImageFolder).filePath(Name);
    if (!Bitmap.save(Path, Png ? "PNG" : "JPEG"))
        throw EFCreateError(
            Format(GetLangStrDef(61086, QStringLiteral("Cannot write the image file \"%s\".")), {Path}));
    // Only the last part of the folder path goes into the address, for example
    // report_files/kmrepexp000001.jpg. The address is relative to the document, so both can be
    // moved together.
    const QString Src = UrlPathPart(QFileInfo(FImageFolder).fileName()) + u'/' + Name;
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"\">")
        .arg(HtmlEscape(Src))
        .arg(Bitmap.width())
        .arg(Bitmap.height());
}

QString TkmReportExportHtml::ObjectMarkup(TKMPrintable* Obj)
{
    // A band has no content of its own; it shows through its style only.
    if (qobject_cast<TKMBand*>(Obj))
        return QString();
    if (auto* L = qobject_cast<TKMLabel*>(Obj)) {
        // Escaping must come before the line breaks are turned into tags, or the new tags would be
        // escaped too and appear as text.
        QString Markup = HtmlEscape(L->Text());
        if (L->WordWrap())
            Markup = LineBreaksToBr(Markup);
        return WrapInLink(Markup, L->HyperLink());
    }
    if (qobject_cast<TKMImage*>(Obj) || qobject_cast<TKMShape*>(Obj) || qobject_cast<TKMCheckbox*>(Obj))
        return WrapInLink(ImageMarkup(Obj), Obj->HyperLink());
    return WrapInLink(QString(), Obj->HyperLink());
}

// --- Objects --------------------------------------------------------------------------------

void TkmReportExportHtml::WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect&,
                                      const TkmCellPos& Position)
{
    if (FDocumentLayout == hdlDivs)
        WriteDivObject(Obj, Position);
    else
        WriteTableObject(Obj, OutsideBand, Position);
}

void TkmReportExportHtml::WriteDivObject(TKMPrintable* Obj, const TkmCellPos& Position)
{
    // As one continuous document, the report drops page headers and footers on every page and
    // keeps the column header of page 1 only. Dropped objects return before FObjectMaxBottom is
    // raised, so they do not push the next page down.
    if (!SeparatePages) {
        const qint32 Band = Position.BandIndex();
        if (Band == biPageHeader || Band == biPageFooter || (Band == biColumnHeader && Position.PageNum() > 1))
            return;
    }
    THtmlDiv Div;
    // Position and size are left out of the style and stored in the div, so that objects of the
    // same look share one style wherever they stand.
    Div.StyleIndex = AddObjectStyle(Obj, cpAbsolute, 0, 0, 0, 0);
    Div.Left = Obj->LeftPix();
    Div.Top = FPageOffset + Obj->TopPix();
    Div.Width = Obj->WidthPix();
    Div.Height = Obj->HeightPix();
    Div.Data = ObjectMarkup(Obj);
    // Objects come in stored order and may overlap; the z-index keeps the right one on top.
    Div.ZIndex = Position.ZOrder();
    Div.UseZIndex = true;
    FHtmlDivs.append(Div);
    FObjectMaxBottom = std::max(FObjectMaxBottom, Obj->TopPix() + Obj->HeightPix());
}

// Places an object in the table by moving FCurRow and FCurCol forward to its cell and filling the
// gaps. A band only opens its row and sets the row style. Objects outside a band become absolutely
// placed divs and leave the row and column counters untouched.
void TkmReportExportHtml::WriteTableObject(TKMPrintable* Obj, bool OutsideBand, const TkmCellPos& P)
{
    if (OutsideBand) {
        THtmlDiv Div;
        Div.StyleIndex = AddObjectStyle(Obj, cpAbsolute, Obj->HeightPix(), GetColSpanWidth(P.Col(), P.ColSpan()),
                                        Obj->LeftPix(), Obj->TopPix());
        Div.Data = ObjectMarkup(Obj);
        Div.ZIndex = P.ZOrder();
        Div.UseZIndex = true;
        FHtmlDivs.append(Div);
        return;
    }
    const bool IsBand = qobject_cast<TKMBand*>(Obj) != nullptr;
    if (IsBand)
        FLastBandStyleIndex = AddObjectStyle(Obj, cpStatic, 0, 0, 0, 0);
    if (FCurRow < P.Row()) {
        if (FRowOpened)
            CloseRow();
        // With FCurRow at 2 and an object in row 5, blank rows are added until FCurRow is 4, then
        // OpenRow starts the object's own row. This class does not change FCurRow itself, so the
        // loop ends only because the base's row methods, called by the overrides, advance it.
        while (FCurRow < P.Row() - 1)
            AddEmptyRow();
        OpenRow();
    }
    if (IsBand)
        return;
    // An object whose row was passed already (a grid without rows, an object placed above the
    // one before it) has no row of this page to go into.
    if (FPageTableRows.isEmpty() || !FRowOpened)
        return;
    // FCurCol is the next free column. An object whose place is already passed or covered from
    // above is left out, as HTML cells cannot overlap. No picture file is written for it, since
    // ObjectMarkup is called further down.
    if (FCurCol > P.Col() || IsCellCovered(FCurRow, P.Col()))
        return;
    while (FCurCol < P.Col()) {
        AddEmptyCell();
        ++FCurCol;
    }
    // Points to the last column of the span; the increment at the end moves to the next free one.
    // Column 2 with a span of 3 gives 4 here and 5 afterwards.
    FCurCol = P.Col() + P.ColSpan() - 1;
    THtmlTableCell Cell;
    Cell.Index = P.Col();
    Cell.StyleIndex = AddObjectStyle(Obj, cpStatic, 0, GetColSpanWidth(P.Col(), P.ColSpan()), 0, 0);
    Cell.ColSpan = P.ColSpan();
    // IsCellCovered reads this span when the rows below are filled.
    Cell.RowSpan = P.RowSpan();
    Cell.Data = ObjectMarkup(Obj);
    FPageTableRows.last().Cells.append(Cell);
    ++FCurCol;
}
