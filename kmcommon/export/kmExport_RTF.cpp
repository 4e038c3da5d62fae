/*
 * Renders rows as RTF table markup and wraps the collected bodies into one document.
 * ExportToStream runs the base export against a local cache; WriteTitle, WriteRowData, WriteCell
 * and WriteFooter emit the body there, while GetColorIndex and GetFontIndex number colours and
 * fonts as they come up. The head is built afterwards, when both tables are complete.
 * WriteRowDefinition opens a brace group for a table row, and the row end written by WriteTitle,
 * WriteRowData or WriteFooter closes it. FBodies, FColorTbl and FFontTbl live on between the
 * tables of a multi-table file, so index numbers in earlier bodies stay valid.
 */
#include "kmExport_RTF.h"
#include "kmFileUtils.h"

#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmExportCells.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QtEndian>

namespace {
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2RTF>();
    return true;
}();

constexpr qint32 NoGridColor = 0xD6D6D6;
constexpr qint32 BtnFace = 0xF0F0F0;

QString Hex(const QByteArray& B) { return QString::fromLatin1(B.toHex().toUpper()); }

// The picture as a device-independent bitmap: the 40-byte header and bottom-up 24-bit rows.
QByteArray DibBytes(const QImage& Source)
{
    const QImage Img = Source.convertToFormat(QImage::Format_RGB888);
    const int W = Img.width(), H = Img.height();
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const int Stride = (W * 3 + 3) & ~3;
    QByteArray B(40, '\0');
    auto Put32 = [&](int At, quint32 V) { qToLittleEndian(V, B.data() + At); };
    auto Put16 = [&](int At, quint16 V) { qToLittleEndian(V, B.data() + At); };
    Put32(0, 40);
    Put32(4, quint32(W));
    // A positive height tells a reader that the rows run from bottom to top, which the loop below
    // keeps to.
    Put32(8, quint32(H));
    Put16(12, 1);
    Put16(14, 24);
    Put32(20, quint32(Stride * H));
    Put32(24, 3780);
    Put32(28, 3780);
    for (int Y = H - 1; Y >= 0; --Y) {
        const uchar* Line = Img.constScanLine(Y);
        QByteArray Row(Stride, '\0');
        for (int X = 0; X < W; ++X) {
            Row[X * 3] = char(Line[X * 3 + 2]);
            Row[X * 3 + 1] = char(Line[X * 3 + 1]);
            Row[X * 3 + 2] = char(Line[X * 3]);
        }
        B += Row;
    }
    return B;
}
} // namespace

TKMExport2RTF::TKMExport2RTF(QObject* Parent) : TKMExport(Parent) {}

QString TKMExport2RTF::EscapeText(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (qsizetype K = 0; K < Text.size(); ++K) {
        const QChar C = Text.at(K);
        const ushort U = C.unicode();
        if (C == u'\\' || C == u'{' || C == u'}') {
            R += u'\\';
            R += C;
        } else if (C == u'\r') {
            // CR LF counts as one line break; without skipping the LF the text would get two of
            // them.
            if (K + 1 < Text.size() && Text.at(K + 1) == u'\n')
                ++K;
            R += QStringLiteral("\\line ");
        } else if (C == u'\n') {
            R += QStringLiteral("\\line ");
        } else if (C == u'\t') {
            R += QStringLiteral("\\tab ");
        } else if (U < 32) {
            // Other control characters have no meaning in a document.
        } else if (U > 127) {
            R += QStringLiteral("\\u%1?").arg(qint16(U));
        } else {
            R += C;
        }
    }
    return R;
}

qint32 TKMExport2RTF::GetColorIndex(qint32 Color)
{
    const QColor Q = Color == kmGdiColor::clNone ? QColor(Qt::white) : kmGdiColor::ToQColor(Color);
    // Three places per channel, padded with blanks, make a fixed-width key that ExportToStream
    // cuts apart again: pure red is "255  0  0". clNone shares the entry of white.
    const QString Entry = QString::asprintf("%3d%3d%3d", Q.red(), Q.green(), Q.blue());
    qint32 I = qint32(FColorTbl.indexOf(Entry));
    if (I < 0) {
        FColorTbl << Entry;
        I = qint32(FColorTbl.size() - 1);
    }
    return I;
}

qint32 TKMExport2RTF::GetFontIndex(const QString& FontName)
{
    // Characters that would end the font entry are left out of the name.
    QString Name = FontName;
    Name.remove(u';').remove(u'{').remove(u'}').remove(u'\\');
    qint32 I = qint32(FFontTbl.indexOf(Name));
    if (I < 0) {
        FFontTbl << Name;
        I = qint32(FFontTbl.size() - 1);
    }
    return I;
}

// An inch has 1440 twips, so a pixel is 1440 / 96 = 15 twips and a 64-pixel column is 960 wide.
qint32 TKMExport2RTF::MappingTwips(qint32 MappingIndex) const
{
    // 96 pixels per inch.
    return GetColumnWidth(MappingIndex) * 15;
}

void TKMExport2RTF::WriteTextRun(const QFont& Font, const QString& Text, qint32 BackColor, bool IsPicture)
{
    // \fs counts half points: 10 pt gives \fs20. A font sized in pixels reports a point size of
    // -1, which qMax turns into \fs2.
    QString S = QStringLiteral("\\fs%1").arg(qMax(1, Font.pointSize()) * 2);
    if (Font.bold())
        S += QStringLiteral("\\b");
    if (Font.italic())
        S += QStringLiteral("\\i");
    if (Font.strikeOut())
        S += QStringLiteral("\\strike");
    if (Font.underline())
        S += QStringLiteral("\\ul");
    // Asking for the indexes also registers the font and the colours, so the text has to be
    // written before the document head. The blank at the end closes the last control word.
    S += QStringLiteral("\\f%1\\cf%2\\cb%3 ")
             .arg(GetFontIndex(Font.family()))
             .arg(GetColorIndex(kmGdiColor::clBlack))
             .arg(GetColorIndex(BackColor));
    // A picture is finished markup already; escaping it would turn its braces and backslashes into
    // visible text.
    PutText(S + (IsPicture ? Text : EscapeText(Text)));
}

// The border colour 0 relies on black being the first colour entry, which ExportToStream ensures
// by registering it first.
void TKMExport2RTF::WriteCellBorders()
{
    for (const char* Side : {"l", "t", "b", "r"})
        PutLine(QStringLiteral("\\clbrdr") + QLatin1String(Side) + QStringLiteral("\\brdrs\\brdrcf0"));
}

void TKMExport2RTF::WriteRowDefinition(bool IsTitle)
{
    PutText(QStringLiteral("\\trowd"));
    PutLine(QStringLiteral("\\trgaph40"));
    qint32 X = 0;
    // Shading alternates by table row, not by record: with DestCols() 2, records 2 and 3 both give
    // 1 after the division and take the alternate colour.
    const bool Alt = !IsTitle && (RowsExported() / DestCols()) % 2 == 1 && AlternateRowColor() != kmExportNoColor;
    for (int K = 0; K < DestCols(); ++K)
        for (int I = 0; I < Mappings()->Count(); ++I) {
            // Mappings without a target name write no cell.
            if (Mappings()->GetItem(I)->TrgFieldName().isEmpty())
                continue;
            WriteCellBorders();
            qint32 Back = IsTitle ? NoGridColor : (Alt ? AlternateRowColor() : kmGdiColor::clNone);
            if (DBGrid() && !IsTitle && !Alt)
                Back = DBGrid()->GridColor();
            // \cellx is a right edge measured from the row's start, so widths add up: columns of
            // 64 and 100 pixels end at 960 and 2460. It completes a cell's definition, so borders
            // and shading have to come before it.
            X += MappingTwips(I);
            PutLine(QStringLiteral("\\clshdng10000\\clcfpat%1\\cellx%2").arg(GetColorIndex(Back)).arg(X));
        }
    // This group stays open for the cells until "\row}" closes it. The cells that follow must
    // match the \cellx entries above in number, which is why the other methods skip the same
    // mappings.
    PutLine(QStringLiteral("{\\trrh0"));
}

void TKMExport2RTF::ExportToStream(QIODevice* AStream)
{
    const bool Continued = MultipleToOneFile() && MultiExportItemIndex() > 0 && !FBodies.isEmpty();
    if (!Continued) {
        FColorTbl.clear();
        FFontTbl.clear();
        FBodies.clear();
        GetColorIndex(kmGdiColor::clBlack);
        GetColorIndex(kmGdiColor::clWhite);
        GetColorIndex(BtnFace);
        // The document is written from StartStreamPos, or from the beginning (also when an
        // existing file is appended to: two documents in one file would be no document).
        FDocStart = (StartStreamPos() > 0 && AStream->size() >= StartStreamPos()) ? StartStreamPos() : 0;
    }
    QBuffer Cache;
    Cache.open(QIODevice::ReadWrite);
    // Rows go through the driver's output buffer into the cache, so that a dropped record is
    // taken back before it reaches the cache.
    try {
        TKMExport::ExportToStream(&Cache);
        FlushMemoryStream(&Cache);
    } catch (...) {
        // Cache is about to go out of scope, so FStream goes back to the caller's stream.
        // Leftovers of the failed run are dropped so that they can't turn up in a later one.
        FStream = AStream;
        if (FMemoryStream) {
            FMemoryStream->buffer().clear();
            FMemoryStream->seek(0);
        }
        throw;
    }
    FStream = AStream;
    FBodies << Cache.data();

    QByteArray Doc = "{\\rtf0\\ansi\r\n{\\colortbl";
    for (const QString& E : FColorTbl) {
        const int R = E.mid(0, 3).trimmed().toInt(), G = E.mid(3, 3).trimmed().toInt(), B = E.mid(6, 3).trimmed().toInt();
        Doc += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(R).arg(G).arg(B).toLatin1();
    }
    Doc += "}\r\n{\\fonttbl";
    for (int I = 0; I < FFontTbl.size(); ++I)
        Doc += QStringLiteral("\\f%1\\fnil %2;").arg(I).arg(EscapeText(FFontTbl.at(I))).toLatin1();
    Doc += "}\r\n";
    // For the third table of one file FBodies holds three bodies, and the whole document is
    // written over the previous one from FDocStart.
    for (const QByteArray& Body : FBodies)
        Doc += Body;
    Doc += '}';
    if (!AStream->seek(FDocStart) || AStream->write(Doc) != Doc.size())
        throw EFCreateError(StreamWriteErrorMessage(AStream->errorString()));
    // Nothing of an older, longer file stays behind the document's closing brace.
    if (auto* File = qobject_cast<QFile*>(AStream)) {
        if (File->size() > AStream->pos() && !File->resize(AStream->pos()))
            throw EFCreateError(StreamWriteErrorMessage(File->errorString()));
    }
    SetCurrentStreamPos(AStream->pos());
    if (!(MultipleToOneFile() && TableMappings() && MultiExportItemIndex() < TableMappings()->Count() - 1))
        FBodies.clear();
}

void TKMExport2RTF::WriteTitle()
{
    QString Title;
    // Within a multi-table export the table's own title counts even when it is empty; FTitle
    // doesn't stand in for it.
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        Title = TableMappings()->GetItem(MultiExportItemIndex())->TrgTableTitle();
    else if (!FTitle.trimmed().isEmpty())
        Title = FTitle;
    if (!Title.isEmpty())
        PutLine(QStringLiteral("\\pard\\b\\f%1\\fs24 ").arg(GetFontIndex(QFont().family())) + EscapeText(Title)
                + QStringLiteral("\\b0\\par"));
    if (Mappings()->Count() == 0)
        return;
    WriteRowDefinition(true);
    const QFont Font = DBGrid() ? DBGrid()->GridFont() : QFont();
    for (int K = 0; K < DestCols(); ++K)
        for (int I = 0; I < Mappings()->Count(); ++I) {
            if (Mappings()->GetItem(I)->TrgFieldName().isEmpty())
                continue;
            PutText(QStringLiteral("\\pard\\intbl{\\ql\\sb24\\sa24"));
            WriteTextRun(Font, Mappings()->GetItem(I)->TrgFieldName(), NoGridColor);
            PutLine(QStringLiteral("\\cell}"));
        }
    PutLine(QStringLiteral("\\pard\\intbl\\row}"));
}

void TKMExport2RTF::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    WriteFormatRow(NoFlush, [&] {
        // The base call between the two tests counts the record. With DestCols() 3 a definition
        // comes before records 0, 3 and 6, and the row is closed once the count reaches 3, 6 and
        // 9.
        if (RowsExported() % DestCols() == 0)
            WriteRowDefinition(false);
        TKMExport::WriteRowData(true, -1, true);
        if (RowsExported() % DestCols() == 0)
            PutLine(QStringLiteral("\\pard\\intbl\\row}"));
    });
}

QString TKMExport2RTF::PictureText(const QImage& Picture, qint32 Room) const
{
    const qint32 W = Picture.width(), H = Picture.height();
    qint32 GoalW = W * 15, GoalH = H * 15;
    // A picture wider than its room shrinks in proportion: 300 x 100 pixels in a room of 88 gives
    // a height of 100 * 88 / 300 = 29 pixels, so goals of 1320 and 435 twips. The 64-bit product
    // can't overflow.
    if (Room < W) {
        GoalW = Room * 15;
        GoalH = qint32(qint64(H) * Room / W) * 15;
    }
    if (FConvertImagesToBMP)
        return QStringLiteral("{\\pict\\dibitmap0\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4 ")
                   .arg(W).arg(H).arg(GoalW).arg(GoalH)
            + Hex(DibBytes(Picture)) + QStringLiteral(" }");
    QByteArray Png;
    QBuffer B(&Png);
    B.open(QIODevice::WriteOnly);
    Picture.save(&B, "PNG");
    // The line break ends the last control word, as the blank does in the bitmap branch; without
    // it the first hex digits would run into the \pichgoal number.
    return QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4").arg(W).arg(H).arg(GoalW).arg(GoalH)
        + LineTerminator() + Hex(Png) + QStringLiteral(" }");
}

void TKMExport2RTF::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (!M->TrgFieldName().isEmpty()) {
        const TDBGridCellParams& P = CellParams();
        QString Picture;
        if (!IsTotals && !M->SrcIsExpression() && FIncludeImages) {
            const QImage Image = ExportFieldPicture(ExportCellField(*this, Column, MappingIndex, IsTotals));
            if (!Image.isNull()) {
                // Transparent areas are laid over white. The temporary QPainter ends with its
                // statement, so Flat is finished before PictureText reads it.
                QImage Flat(Image.size(), QImage::Format_RGB32);
                Flat.fill(Qt::white);
                QPainter(&Flat).drawImage(0, 0, Image);
                const qint32 Room = DBGrid() && Column >= 0 ? DBGrid()->ColumnWidth(Column) - 6 : 88;
                Picture = PictureText(Flat, Room);
            }
        }
        QString Align = QStringLiteral("\\qc");
        if (Picture.isEmpty())
            Align = P.Alignment == taRightJustify ? QStringLiteral("\\qr")
                : P.Alignment == taCenter         ? QStringLiteral("\\qc")
                                                  : QStringLiteral("\\ql");
        PutText(QStringLiteral("\\pard\\intbl{") + Align + QStringLiteral("\\sb24\\sa24"));
        if (Picture.isEmpty())
            WriteTextRun(P.Font, P.Text, P.BackColor);
        else
            WriteTextRun(P.Font, Picture, P.BackColor, true);
        PutLine(QStringLiteral("\\cell}"));
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2RTF::WriteFooter()
{
    // An unfinished table row is completed with empty cells.
    if (RowsExported() % DestCols() != 0) {
        // With 7 records and DestCols() 3, one record stands in the last row, so K runs over 2 and
        // 3 and two sets of empty cells fill it up.
        for (qint32 K = RowsExported() % DestCols() + 1; K <= DestCols(); ++K)
            for (int I = 0; I < Mappings()->Count(); ++I) {
                if (Mappings()->GetItem(I)->TrgFieldName().isEmpty())
                    continue;
                PutLine(QStringLiteral("\\pard\\intbl{\\ql\\sb24\\sa24 \\cell}"));
            }
        PutLine(QStringLiteral("\\pard\\intbl\\row}"));
    }
    EndTextTable();
}
