/*
 * Writes exported records as an HTML table, or hands the job to a template when one is set. For
 * each table, WriteHeader opens the document and the table, WriteTitle adds the row of names,
 * WriteRowData wraps the base class's output of a record in OpenRow and CloseRow, and WriteFooter
 * closes what is still open. Several records can share one table row, so opening and closing
 * depend on RowsExported and DestCols, with FRowOpened and FAltRow carrying the row's state
 * between the methods. WriteCell turns one value into a td element and asks GetImageTag first
 * whether a picture should take the text's place. The calculator functions serve template
 * expressions, and CreateIndexFile builds a separate page of links by borrowing the same output
 * methods.
 */
#include "kmExport_HTML.h"
#include "kmExport_XmlText.h"
#include "kmFileUtils.h"

#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmGraphicUtils.h"
#include "kmHtml.h"
#include "kmMiscUtils.h"
#include "kmRtlCodecs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
// The constant exists for the side effect of its initialiser, which registers the class at program
// start; its value is never read, hence maybe_unused.
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2HTML>();
    return true;
}();

// Title row colour when no grid supplies one. All three bytes are equal, so the order of red and
// blue does not matter.
constexpr qint32 NoGridTitleColor = 0xD6D6D6;

// Characters that an HTML document cannot hold (C0 controls other than tab and line breaks)
// are left out.
QString WithoutControls(const QString& S)
{
    QString R;
    R.reserve(S.size());
    // The test works on UTF-16 units; both halves of a surrogate pair are above 32, so characters
    // outside the basic plane pass through whole.
    for (const QChar C : S)
        if (C.unicode() >= 32 || C == u'\t' || C == u'\r' || C == u'\n')
            R += C;
    return R;
}

// Used for element text and for attribute values alike, so everything that goes through it loses
// its control characters before the escaping.
QString Escaped(const QString& S) { return HtmlEscape(WithoutControls(S)); }
} // namespace

TKMExport2HTML::TKMExport2HTML(QObject* Parent) : TKMExport(Parent) {}

void TKMExport2HTML::ExportToFile(const QString& FileName)
{
    // A template replaces the table layout completely, so this choice is made once, before
    // anything is written.
    if (FTemplate.isEmpty())
        TKMExport::ExportToFile(FileName);
    else
        ExportTemplate(FileName);
}

QString TKMExport2HTML::ColorToHtml(qint32 Color)
{
    // clNone stands for no colour and has no channels to convert, so it is written as black.
    if (Color == kmGdiColor::clNone)
        return QStringLiteral("000000");
    const QColor Q = kmGdiColor::ToQColor(Color);
    // Each channel is padded to two digits, or a small value would shift the others: red 255,
    // green 128, blue 0 gives FF8000. The number sign is not included; callers put it in front.
    return QStringLiteral("%1%2%3")
        .arg(Q.red(), 2, 16, QLatin1Char('0'))
        .arg(Q.green(), 2, 16, QLatin1Char('0'))
        .arg(Q.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString TKMExport2HTML::AlignmentName(TAlignment A)
{
    if (A == taRightJustify)
        return QStringLiteral("right");
    if (A == taCenter)
        return QStringLiteral("center");
    // Left is also the answer for an alignment value that is neither right nor centre.
    return QStringLiteral("left");
}

QString TKMExport2HTML::FormatCellText(const QString& Text, const QFont& Font)
{
    // Escaping has to come before the line breaks are converted, otherwise the inserted br
    // elements would themselves be escaped and show up as text.
    QString T = LineBreaksToBr(Escaped(Text));
    if (T.isEmpty())
        T = QStringLiteral("&nbsp;");
    QString Style = QStringLiteral("color: #000000");
    // pointSize is -1 for a font sized in pixels, so no size is written then. Sizes 10 to 13 are
    // left to the browser's default: 9 and 14 each get a font-size entry, 11 gets none.
    const int Size = Font.pointSize();
    if (Size > 0 && (Size < 10 || Size > 13))
        Style += QStringLiteral("; font-size: %1pt").arg(Size);
    const QString Family = Font.family();
    if (!Family.isEmpty()) {
        // Quotes in a family name would end the attribute or the CSS string.
        QString Name = Family;
        Name.remove(u'"').remove(u'\'').remove(u';').remove(u'<').remove(u'>').remove(u'&');
        // A name with a space is put in single quotes, as the style attribute itself is delimited
        // by double quotes.
        Style += QStringLiteral("; font-family: ") + (Name.contains(u' ') ? u'\'' + Name + u'\'' : Name);
    }
    Style += u';';
    T = QStringLiteral("<span style=\"") + Style + QStringLiteral("\">") + T + QStringLiteral("</span>");
    // Opening tags are appended and closing tags prepended, so the elements nest properly: bold
    // and italic open as b, i and close as i, b around the span.
    QString Open, Close;
    if (Font.bold()) {
        Open += QStringLiteral("<b>");
        Close.prepend(QStringLiteral("</b>"));
    }
    if (Font.italic()) {
        Open += QStringLiteral("<i>");
        Close.prepend(QStringLiteral("</i>"));
    }
    if (Font.underline()) {
        Open += QStringLiteral("<u>");
        Close.prepend(QStringLiteral("</u>"));
    }
    if (Font.strikeOut()) {
        Open += QStringLiteral("<s>");
        Close.prepend(QStringLiteral("</s>"));
    }
    return Open + T + Close;
}

void TKMExport2HTML::WriteDocumentHead()
{
    // The byte order mark must be the first thing in the file, ahead of the doctype.
    WriteBOM();
    PutLine(QStringLiteral("<!DOCTYPE html>"));
    PutLine(QStringLiteral("<html>"));
    PutLine(QStringLiteral("<head>"));
    // The name of the encoding the bytes are in ("UTF-8" for the system code page), not the name
    // the user gave it (browsers know no "ANSI"), also where none was given: without it a
    // browser reads the bytes in its own default encoding.
    PutLine(QStringLiteral("<meta charset=\"") + Escaped(kmExportXml::EncodingLabel(EncodingObj()))
            + QStringLiteral("\">"));
    if (!FTitle.trimmed().isEmpty())
        PutLine(QStringLiteral("<title>") + Escaped(FTitle) + QStringLiteral("</title>"));
    PutLine(QStringLiteral("<style>"));
    // Borders and padding are set once here for the whole document; the cells carry only their own
    // width, alignment and colours.
    PutLine(QStringLiteral("table, th, td {border: 1px solid silver;}"));
    PutLine(QStringLiteral("th, td {padding: 2px;}"));
    PutLine(QStringLiteral("</style>"));
    PutLine(QStringLiteral("</head>"));
    PutLine(QStringLiteral("<body style=\"background-color:#FFFFFF;\">"));
}

void TKMExport2HTML::WriteHeader()
{
    // Needed before WriteDocumentHead, which writes the byte order mark and names the encoding
    // taken from EncodingObj.
    PrepareEncoding();
    // In a run into one file only the first table writes the document head. The index is 0 for
    // that table and negative when no table mapping is active; from 1 on the document is already
    // open.
    const bool FirstOfDocument = !MultipleToOneFile() || MultiExportItemIndex() <= 0;
    // Picture numbers run on over every table of one document.
    if (FirstOfDocument)
        FImageCounter = 0;
    FAltRow = false;
    if (FirstOfDocument)
        WriteDocumentHead();
    if (OnAfterWriteHeader)
        OnAfterWriteHeader(this);
    // The index is checked against both ends of the list; without a matching mapping TM stays null
    // and the table gets neither heading nor id.
    const TTableMapping* TM = (MultiExportItemIndex() >= 0 && TableMappings()
                               && MultiExportItemIndex() < TableMappings()->Count())
        ? TableMappings()->GetItem(MultiExportItemIndex()) : nullptr;
    if (TM && !TM->TrgTableTitle().isEmpty())
        PutLine(QStringLiteral("<h2>") + Escaped(TM->TrgTableTitle()) + QStringLiteral("</h2>"));
    QString Line = QStringLiteral("<table");
    if (TM && !TM->TrgHtmlTableId().trimmed().isEmpty())
        Line += QStringLiteral(" id=\"") + Escaped(TM->TrgHtmlTableId().trimmed()) + u'"';
    // The table element stays open from here until WriteFooter.
    PutLine(Line + u'>');
}

void TKMExport2HTML::WriteTitle()
{
    if (Mappings()->Count() == 0)
        return;
    const qint32 Color = DBGrid() ? DBGrid()->GridColor() : NoGridTitleColor;
    PutLine(QStringLiteral("<tr style=\"background-color:#") + ColorToHtml(Color) + QStringLiteral(";\">"));
    // The names are repeated for every record that shares a row: two mappings with DestCols 3 give
    // six title cells.
    for (int C = 0; C < DestCols(); ++C)
        for (int I = 0; I < Mappings()->Count(); ++I) {
            const TFieldMapping* M = Mappings()->GetItem(I);
            const qint32 Width = GetColumnWidth(I);
            QFont Font;
            QString Align;
            // The grid's general font is the starting point; a mapping found as a grid column then
            // takes that column's font and alignment. An expression has no column, so it keeps the
            // grid font and writes no alignment. Without a grid a default QFont is used.
            if (DBGrid()) {
                Font = DBGrid()->GridFont();
                const int Col = M->SrcIsExpression() ? -1 : DBGrid()->ColIndexByName(M->SrcFieldName());
                if (Col >= 0) {
                    TDBGridCellParams P;
                    DBGrid()->ColumnCellLooks(Col, P);
                    Font = P.Font;
                    Align = QStringLiteral(";text-align:") + AlignmentName(P.Alignment);
                }
            }
            PutText(QStringLiteral("  <td style=\"width:%1px").arg(Width) + Align + QStringLiteral("\">")
                    + FormatCellText(M->TrgFieldName(), Font));
            PutLine(QStringLiteral("</td>"));
        }
    PutLine(QStringLiteral("</tr>"));
}

void TKMExport2HTML::OpenRow()
{
    // RowsExported counts the records finished before this one, so with DestCols 3 the records
    // that open a row are those at counts 0, 3 and 6; the others continue the open row.
    if (RowsExported() % DestCols() != 0)
        return;
    QString Line = QStringLiteral("<tr");
    // The division gives the zero-based table row, and odd rows are shaded: with DestCols 3, the
    // records at counts 3 to 5 form row 1. FAltRow makes WriteCell leave out its own background
    // for these cells.
    if ((RowsExported() / DestCols()) % 2 == 1 && AlternateRowColor() != kmExportNoColor) {
        Line += QStringLiteral(" style=\"background-color:#") + ColorToHtml(AlternateRowColor()) + QStringLiteral(";\"");
        FAltRow = true;
    }
    PutLine(Line + u'>');
    FRowOpened = true;
}

void TKMExport2HTML::CloseRow()
{
    // Runs after the record has been counted, so the same test now means the row is full: with
    // DestCols 3 it closes at counts 3 and 6. A last row that is not full is completed by
    // WriteFooter.
    if (RowsExported() % DestCols() != 0)
        return;
    PutLine(QStringLiteral("</tr>"));
    FAltRow = false;
    FRowOpened = false;
}

void TKMExport2HTML::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    // The caller's NoFlush goes to WriteFormatRow only; the inner call is given true. Opening tag,
    // cells and closing tag are thus produced inside one formatted row.
    WriteFormatRow(NoFlush, [&] {
        OpenRow();
        TKMExport::WriteRowData(true, -1, true);
        CloseRow();
    });
}

void TKMExport2HTML::HandleRowError(const QString& ErrorMessage, const QString& TargetName, qint32 RowNum,
                                    bool& SkipRow, bool RaiseIt)
{
    // The row's output is taken back from the buffer: a row left open by the failed record is
    // forgotten.
    const bool WasOpen = FRowOpened;
    // The base class may throw, so the row flags are put right on both ways out.
    try {
        TKMExport::HandleRowError(ErrorMessage, TargetName, RowNum, SkipRow, RaiseIt);
    } catch (...) {
        // A remainder of 0 means the failed record was the first of its row, so the opening tag
        // was its own output. With DestCols 3 and a remainder of 1, an earlier record opened the
        // row, and it has to stay open.
        if (WasOpen && RowsExported() % DestCols() == 0) {
            FRowOpened = false;
            FAltRow = false;
        }
        throw;
    }
    // The flags are reset only when the record is given up, by skipping it or because the run has
    // ended; otherwise they stay as they are.
    if ((SkipRow || !InProgress()) && WasOpen && RowsExported() % DestCols() == 0) {
        FRowOpened = false;
        FAltRow = false;
    }
}

QString TKMExport2HTML::PictureFolder(const QString& ExportFile)
{
    const QFileInfo Info(ExportFile);
    // completeBaseName drops only the last suffix, so "a.b.html" gives "a.b_files".
    return QDir(Info.absolutePath()).filePath(Info.completeBaseName() + QStringLiteral("_files"));
}

QString TKMExport2HTML::GetImageTag(const TField* Field, QString& Alignment)
{
    // An empty result tells WriteCell to write the cell's text instead.
    if (!FIncludeImages || ExportFileName().isEmpty() || !Field)
        return QString();
    QByteArray Data;
    TGraphicFileKind Kind = gfkBitmap;
    // Besides the decoded picture, the call fills in the bytes and the kind of the source, which
    // allow the file to be written below without encoding it again.
    const QImage Picture = ExportFieldPicture(Field, &Data, &Kind);
    if (Picture.isNull())
        return QString();
    QString Ext;
    bool AsIs = false;
    TGraphicFileKind Target = Kind;
    switch (FTargetImageFormat) {
    case tifUseSource:
        AsIs = true;
        break;
    case tifUseGridSettings:
        // GIF and PNG keep their format and everything else becomes JPEG; a source that is already
        // JPEG is still written from its own bytes.
        Target = (Kind == gfkGif || Kind == gfkPng) ? Kind : gfkJpeg;
        AsIs = Target == Kind;
        break;
    case tifBitmap: Target = gfkBitmap; break;
    case tifJPEG: Target = gfkJpeg; break;
    case tifGIF: Target = gfkGif; break;
    case tifPNG: Target = gfkPng; break;
    case tifMetafile: Target = gfkMetafile; break;
    case tifIcon: Target = gfkIcon; break;
    }
    // When the wanted format is the one the source has, the source bytes are written unchanged,
    // which avoids a lossy second compression.
    AsIs = AsIs || Target == Kind;
    switch (Target) {
    case gfkGif: Ext = QStringLiteral(".gif"); break;
    case gfkPng: Ext = QStringLiteral(".png"); break;
    case gfkBitmap: Ext = QStringLiteral(".bmp"); break;
    case gfkMetafile: Ext = QStringLiteral(".emf"); break;
    case gfkIcon: Ext = QStringLiteral(".ico"); break;
    default: Ext = QStringLiteral(".jpg"); break;
    }
    // Counted up before use, so the first picture of a document is dbnexp000001 followed by the
    // extension.
    ++FImageCounter;
    const QString Name = QStringLiteral("dbnexp") + QString::number(FImageCounter).rightJustified(6, u'0') + Ext;
    const QString Folder = PictureFolder(ExportFileName());
    // mkpath also succeeds when the folder exists, so this can run for every picture, and an
    // export without pictures creates no folder.
    if (!QDir().mkpath(Folder))
        throw EFCreateError(CannotCreateFolderMessage(Folder));
    const QString File = QDir(Folder).filePath(Name);
    if (AsIs) {
        QFile F(File);
        // A write that stores fewer bytes than given counts as a failure too.
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data) != Data.size())
            throw EFCreateError(CannotCreateFileMessage(File, F.errorString()));
    } else {
        ExportGraphicFile(Picture, File, GraphicFileKindToExportKind(Target));
    }
    // Set only once a picture has been written; WriteCell takes an empty Alignment as a sign to
    // use the column's own.
    Alignment = QStringLiteral("center");
    // The address is relative, such as report_files/dbnexp000001.png, so document and folder can
    // be moved together. The arg calls apply to the last literal alone, so a percent sign in the
    // folder name is not taken for a placeholder.
    return QStringLiteral("<img src=\"") + Escaped(QFileInfo(Folder).fileName() + u'/' + Name)
        + QStringLiteral("\" width=\"%1\" height=\"%2\">").arg(Picture.width()).arg(Picture.height());
}

void TKMExport2HTML::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    // A mapping without a target name gets no cell, but its value can still go to a file of its
    // own further down.
    if (!M->TrgFieldName().isEmpty()) {
        const TDBGridCellParams& P = CellParams();
        QString Image, Align;
        // Only a plain field in a data row can yield a picture; totals, expressions and raw output
        // stay text.
        if (!IsTotals && !M->SrcIsExpression() && !FUseRawData)
            Image = GetImageTag(ExportCellField(*this, Column, MappingIndex, IsTotals), Align);
        // Raw output bypasses FormatCellText, so the text is neither escaped nor styled and may
        // contain markup of its own.
        if (FUseRawData) {
            PutText(QStringLiteral(" <td>") + P.Text);
        } else {
            if (Align.isEmpty())
                Align = AlignmentName(P.Alignment);
            // Fallback width for totals, expressions and exports without a grid; a data cell with
            // a grid column takes that column's width.
            QString Width = QStringLiteral("width:88px;");
            QString Background;
            if (!IsTotals && DBGrid() && !M->SrcIsExpression() && Column >= 0) {
                Width = QStringLiteral("width:%1px;").arg(DBGrid()->ColumnWidth(Column));
                // A cell background would cover the shading of an alternate row, and one equal to
                // the grid's colour is left out.
                if (!FAltRow && P.BackColor != DBGrid()->GridColor())
                    Background = QStringLiteral("background-color:#") + ColorToHtml(P.BackColor) + u';';
            }
            PutText(QStringLiteral(" <td style=\"text-align:") + Align + u';' + Width + Background + QStringLiteral("\">")
                    + (Image.isEmpty() ? FormatCellText(P.Text, P.Font) : Image));
        }
        PutLine(QStringLiteral("</td>"));
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2HTML::WriteFooter()
{
    // Fills up a row that ended early: with DestCols 3 and four records, K runs from 2 to 3 and
    // adds two groups of empty cells, one cell for each mapping. Clearing the flag lets the next
    // table start without an open row.
    if (FRowOpened) {
        for (qint32 K = RowsExported() % DestCols() + 1; K <= DestCols(); ++K)
            for (int I = 0; I < Mappings()->Count(); ++I)
                PutLine(QStringLiteral(" <td></td>"));
        PutLine(QStringLiteral("</tr>"));
        FRowOpened = false;
    }
    if (Mappings()->HasTargetTotalsExpressions()) {
        PutLine(QStringLiteral("<tr>"));
        for (int I = 0; I < Mappings()->Count(); ++I)
            PutLine(QStringLiteral(" <td></td>"));
        PutLine(QStringLiteral("</tr>"));
    }
    PutLine(QStringLiteral("</table>"));
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
    // In a run into one file the document is closed by the last table only: with three mappings,
    // indexes 0 and 1 leave body and html open and index 2 closes them.
    if (!(MultipleToOneFile() && TableMappings() && MultiExportItemIndex() < TableMappings()->Count() - 1)) {
        PutLine(QStringLiteral("</body>"));
        PutLine(QStringLiteral("</html>"));
    }
    EndTextTable();
}

void TKMExport2HTML::SeekAppendPosition(QIODevice* Stream)
{
    const qint64 Size = Stream->size();
    // A known start position takes precedence over the search for the old table's end, and the
    // file is not cut.
    if (StartStreamPos() >= 1 && Size >= StartStreamPos()) {
        Stream->seek(StartStreamPos());
        return;
    }
    if (ExportMode() != emAppend || Size <= 0)
        return;
    // Only the last 1000 bytes are searched, so the closing table tag has to lie within them to be
    // found.
    const qint64 Window = qMin<qint64>(Size, 1000);
    Stream->seek(Size - Window);
    const QByteArray Tail = Stream->read(Window);
    // The tag is plain ASCII, so a byte search finds it in UTF-8 and in single-byte code pages;
    // lowering the case first also finds an upper-case tag.
    qsizetype At = Tail.toLower().indexOf("</table>");
    if (At >= 0) {
        // At counts from the start of the window: in a file of 5000 bytes a match at 960 means
        // position 4000 + 960 = 4960. Writing continues there, inside the old table.
        Stream->seek(Size - Window + At);
        // The appended rows and the new end overwrite the old end: the rest is cut off.
        if (auto* File = qobject_cast<QFile*>(Stream))
            File->resize(Size - Window + At);
        return;
    }
    // In UTF-16 a zero byte sits beside each ASCII letter, so the byte search misses the tag. The
    // tail is read again as 16-bit units in the machine's byte order.
    const QString Wide = QString::fromUtf16(reinterpret_cast<const char16_t*>(Tail.constData()), Tail.size() / 2);
    At = Wide.indexOf(QStringLiteral("</table>"), 0, Qt::CaseInsensitive);
    if (At >= 0) {
        // This index counts 16-bit units, so it is doubled to get bytes: a match at 480 lies 960
        // bytes into the window.
        Stream->seek(Size - Window + At * 2);
        if (auto* File = qobject_cast<QFile*>(Stream))
            File->resize(Size - Window + At * 2);
        return;
    }
    // No table export to continue: the rows are written behind the old content.
    Stream->seek(Size);
}

void TKMExport2HTML::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    // The text ends up in an HTML comment, which a browser does not display, so type and colour
    // have nothing to act on. It is not escaped, because entities are not decoded inside a
    // comment.
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
    if (AText.isEmpty())
        return;
    // "--" would end the comment early.
    QString T = WithoutControls(AText);
    T.replace(QStringLiteral("--"), QStringLiteral("- -"));
    PutLine(QStringLiteral("<!-- ") + T + QStringLiteral(" -->"));
}

void TKMExport2HTML::GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName,
                                      const TFunctionParams& FunctionParams, TFunctionValue& FunctionValue,
                                      bool& CancelCalcExpression, QString& ErrMsg)
{
    if (FunctionName.compare(QStringLiteral("doc_title"), Qt::CaseInsensitive) == 0) {
        FunctionValue.AValue = FTitle;
        FunctionValue.AType = fptString;
        return;
    }
    const bool Img = FunctionName.compare(QStringLiteral("kst_make_img_tag"), Qt::CaseInsensitive) == 0;
    const bool Loop = FunctionName.compare(QStringLiteral("kst_loop_start"), Qt::CaseInsensitive) == 0;
    if (Img || Loop) {
        // An exception raised while the arguments are handled is reported through ErrMsg and does
        // not leave this method.
        try {
            // Numeric, six strings, numeric, numeric; or numeric, string, numeric, numeric.
            const QList<TFunctionParamType> Types = Img
                ? QList<TFunctionParamType>{fptNumeric, fptString, fptString, fptString, fptString, fptString,
                                            fptString, fptNumeric, fptNumeric}
                : QList<TFunctionParamType>{fptNumeric, fptString, fptNumeric, fptNumeric};
            // The number of arguments is compared first, so the loop, which stops at the first
            // mismatch, never reads past the end of either list.
            bool Match = FunctionParams.size() == Types.size();
            for (qsizetype I = 0; Match && I < Types.size(); ++I)
                Match = FunctionParams.at(I).ParamType == Types.at(I);
            if (!Match) {
                ErrMsg = QStringLiteral("CalcErr-00001: Type mismatch in '%1' function.").arg(FunctionName);
                return;
            }
            // The first argument names the step the call belongs to; in another step the
            // expression is cancelled without an error message.
            if (FunctionParams.at(0).ParamValue.trimmed() != StepNo()) {
                CancelCalcExpression = true;
                return;
            }
            QStringList Parts;
            for (qsizetype I = 0; I < FunctionParams.size(); ++I) {
                QString V = FunctionParams.at(I).ParamValue;
                if (Types.at(I) == fptString)
                    V = UnquoteStringLiteral(V);
                // Positions count from 0: the third argument of the image function and the second
                // of the loop function are lowered, so their case does not matter.
                if (I == (Img ? 2 : 1))
                    V = V.toLower();
                if (Img && I >= 2 && I <= 5)
                    V = V.trimmed();
                Parts << V;
            }
            // A function returns a single value, so the prepared arguments are joined into one
            // string, with a marker that lets the receiver split them again.
            FunctionValue.AValue = Parts.join(QStringLiteral("<kmExportParamBreak>"));
            FunctionValue.AType = fptString;
        } catch (const std::exception& E) {
            ErrMsg = QString::fromUtf8(E.what());
        }
        return;
    }
    TKMExport::GetFunctionValue(Sender, FunctionName, FunctionParams, FunctionValue, CancelCalcExpression, ErrMsg);
}

void TKMExport2HTML::GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName,
                                           qint32& FunctionParamCount, TFunctionParamDefs& FunctionParamDefs)
{
    // These counts have to agree with the type lists in GetFunctionValue, which rejects a call of
    // any other length. -1 marks a function that is left to the base class.
    const qint32 Count = FunctionName.compare(QStringLiteral("doc_title"), Qt::CaseInsensitive) == 0 ? 0
        : FunctionName.compare(QStringLiteral("kst_make_img_tag"), Qt::CaseInsensitive) == 0       ? 9
        : FunctionName.compare(QStringLiteral("kst_loop_start"), Qt::CaseInsensitive) == 0         ? 4
                                                                                                   : -1;
    if (Count >= 0) {
        FunctionParamCount = Count;
        FunctionParamDefs = TFunctionParamDefs(Count);
        return;
    }
    TKMExport::GetFunctionParamCount(Sender, FunctionName, FunctionParamCount, FunctionParamDefs);
}

bool TKMExport2HTML::CreateIndexFile(const QStringList& FileMappings, QString& FileName)
{
    const QFileInfo Last(LastExportFileName());
    // The page takes over the suffix of the last export file: out/b.html leads to out/index.html,
    // and a file without suffix to plain index.
    FileName = QDir(Last.absolutePath()).filePath(QStringLiteral("index") + (Last.suffix().isEmpty()
                                                                             ? QString() : u'.' + Last.suffix()));
    // The handler is asked only if the page exists, prompting is on and a handler is set; in the
    // other cases an existing page is replaced without a question.
    if (QFile::exists(FileName) && PromptDropTarget() && BeforeDropTarget) {
        bool Skip = false, Cancel = false, YesToAll = false;
        TExportMode Mode = ExportMode();
        BeforeDropTarget(this, FileName, Mode, Skip, Cancel, YesToAll);
        if (Skip || Cancel)
            return false;
        // The answer also holds for later targets, as prompting is switched off on the exporter
        // itself.
        if (YesToAll)
            SetPromptDropTarget(false);
    }
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(CannotCreateFileMessage(FileName, File.errorString()));
    PrepareEncoding();
    // WriteDocumentHead takes the page title from this member.
    FTitle = QStringLiteral("Index");
    // The output methods write through members, so both are set aside and FStream is pointed at
    // the index file. They must be put back on every way out, because File is a local object and
    // FStream would be left pointing at it after the return.
    QIODevice* Saved = FStream;
    std::unique_ptr<QBuffer> SavedBuffer = std::move(FMemoryStream);
    FStream = &File;
    try {
        WriteDocumentHead();
        QStringList Seen;
        for (const QString& Line : FileMappings) {
            if (Line.isEmpty())
                continue;
            // The first equals sign splits the line, so "a.html=x=y" has the caption "x=y"; a line
            // without one is all name.
            const qsizetype Eq = Line.indexOf(u'=');
            const QString Name = Eq < 0 ? Line : Line.left(Eq);
            // A file is listed once: of "a.html=One" and "a.html=Two" only the first makes an
            // entry.
            if (Seen.contains(Name))
                continue;
            Seen << Name;
            // The value of the first line with this name.
            const QString Value = Eq < 0 ? QString() : Line.mid(Eq + 1);
            // A target that is no plain file name or allowed address (a script link) stays text.
            if (IsAllowedLinkTarget(Name))
                PutText(QStringLiteral("<a href=\"") + Escaped(Name) + QStringLiteral("\" target=\"_blank\">")
                        + Escaped(Value) + QStringLiteral("</a>"));
            else
                PutText(Escaped(Value.isEmpty() ? Name : Value));
            PutLine(QStringLiteral("<br>"));
        }
        PutLine(QStringLiteral("</body>"));
        PutLine(QStringLiteral("</html>"));
    } catch (...) {
        // Restored before the exception travels on, since File is destroyed as the function is
        // left.
        FStream = Saved;
        FMemoryStream = std::move(SavedBuffer);
        throw;
    }
    FStream = Saved;
    FMemoryStream = std::move(SavedBuffer);
    // Flushed explicitly so that a failed write, on a full disk for example, is reported; close
    // returns no result.
    if (!File.flush())
        throw EFCreateError(CannotWriteFileMessage(FileName, File.errorString()));
    File.close();
    if (LogFileWriter())
        WriteLogText(QString(), QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(" Index file created\r\n"),
                     true, LogFileWriter());
    return true;
}
