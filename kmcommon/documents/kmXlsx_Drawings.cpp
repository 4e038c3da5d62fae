// The XLSX writer: pictures as media files and the drawing parts that anchor them in cells.
#include "kmXlsx.h"

#include "kmStreamErrors.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <cmath>

namespace {

// QByteArray::number gives plain digits without locale grouping, as the XML values need.
QByteArray Num(qint64 N) { return QByteArray::number(N); }

// Screen pixels per inch for picture sizes; 96 without a screen.
double ScreenDpi()
{
    // A screen can be asked for only under a GUI application. With a plain QCoreApplication, no
    // screen or a DPI of 0, the fallback below still gives usable picture sizes.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            const double Dpi = Screen->logicalDotsPerInch();
            if (Dpi > 0)
                return Dpi;
        }
    }
    return 96.0;
}

} // namespace

// Writes FileData unchanged into xl/media and records where the current sheet shows it. The number
// in the name counts from 1 over the whole document, while the result is the index in FMedias: the
// first picture is Image1 and gives 0. A failed write throws before any of the lists has changed.
qint32 TkmXlsxDocument::AddMedia(const QByteArray& FileData, const QString& Ext, qint32 Col, qint32 Row,
                                 qint32 Width, qint32 Height)
{
    MakeFolder(QStringLiteral("xl/media"));
    const qint32 K = qint32(FMedias.size() + 1);
    const QString Name = QStringLiteral("Image%1").arg(K);
    const QString File = Name + QLatin1Char('.') + Ext;
    const QString Rel = QStringLiteral("xl/media/") + File;
    QFile F(PartPath(Rel));
    // flush() pushes the buffered bytes out while a failure, such as a full disk, can still be
    // reported; close() returns nothing.
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(FileData) != FileData.size() || !F.flush())
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(F.fileName(), F.errorString()));
    F.close();
    FFiles.append(Rel);
    // Pictures added one after another on one sheet share a drawing part, and a change of sheet
    // starts a new one. This must come before DrawingNum is set, which is the list's size and so
    // the 1-based number of the last drawing.
    if (FDrawings.isEmpty() || FDrawings.last().SheetNum != FCurrentSheet)
        FDrawings.append(TXlsxDrawing{FCurrentSheet});
    TXlsxMedia M;
    M.Name = Name;
    M.FileName = File;
    M.SheetNum = FCurrentSheet;
    M.DrawingNum = qint32(FDrawings.size());
    // The anchor is held within the sheet's limits: a Row of -1 becomes 0. Both corners start on
    // the same cell.
    M.Row1 = M.Row2 = qBound(0, Row, MaxXlsxRowIndex);
    M.Col1 = M.Col2 = qBound(0, Col, MaxXlsxColIndex);
    M.Width = Width;
    M.Height = Height;
    M.Anchor = xiaOneCellAnchor;
    FMedias.append(M);
    return K - 1;
}

// Encodes the picture as PNG in memory and leaves the rest to AddMedia. A null image or a failed
// encoding gives -1 and adds nothing.
qint32 TkmXlsxDocument::AddImage(const QImage& Image, qint32 Col, qint32 Row, qint32 ImageWidth, qint32 ImageHeight)
{
    if (Image.isNull())
        return -1;
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&Buffer, "PNG"))
        return -1;
    if (ImageWidth == 0 && ImageHeight == 0) {
        ImageWidth = Image.width();
        ImageHeight = Image.height();
    }
    return AddMedia(Png, QStringLiteral("png"), Col, Row, ImageWidth, ImageHeight);
}

qint32 TkmXlsxDocument::AddImage(const QByteArray& ImageData, qint32 Col, qint32 Row, qint32 ImageWidth,
                                 qint32 ImageHeight)
{
    if (ImageData.isEmpty())
        return -1;
    QBuffer Buffer;
    Buffer.setData(ImageData);
    Buffer.open(QIODevice::ReadOnly);
    // The reader takes format and size from the data itself, without decoding the pixels, so PNG,
    // JPEG and GIF data can be stored byte for byte.
    QImageReader Reader(&Buffer);
    const QByteArray Format = Reader.format().toLower();
    const QSize Size = Reader.size();
    QString Ext;
    if (Format == "png")
        Ext = QStringLiteral("png");
    else if (Format == "jpeg" || Format == "jpg")
        Ext = QStringLiteral("jpg");
    else if (Format == "gif")
        Ext = QStringLiteral("gif");
    if (Ext.isEmpty() || !Size.isValid()) {
        // Other formats (or data that only decoding can size) are stored as PNG.
        QImage Image;
        if (!Image.loadFromData(ImageData))
            return -1;
        return AddImage(Image, Col, Row, ImageWidth, ImageHeight);
    }
    if (ImageWidth == 0 && ImageHeight == 0) {
        ImageWidth = Size.width();
        ImageHeight = Size.height();
    }
    return AddMedia(ImageData, Ext, Col, Row, ImageWidth, ImageHeight);
}

// Writes the relationship parts first, then the drawings. K runs on across all drawings and
// restarts only for the second pass, so both passes must visit the pictures in the same order for
// the rId values to match. Two pictures in drawing 1 and one in drawing 2 get rId1, rId2 and rId3.
void TkmXlsxDocument::WriteDrawings()
{
    if (FMedias.isEmpty())
        return;
    MakeFolder(QStringLiteral("xl/drawings/_rels"));
    qint32 K = 0;
    // J counts from 1 because it is compared with DrawingNum and also numbers the part files.
    for (qsizetype J = 1; J <= FDrawings.size(); ++J) {
        OpenPartFile(QStringLiteral("xl/drawings/_rels/drawing%1.xml.rels").arg(J));
        WritePart("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        for (const TXlsxMedia& M : FMedias) {
            if (M.DrawingNum != J)
                continue;
            ++K;
            WritePart("<Relationship Id=\"rId" + Num(K) +
                      "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"../media/" + XlsxEscape(M.FileName) + "\"/>");
        }
        WritePart("</Relationships>");
        ClosePartFile();
    }
    const double P = ScreenDpi();
    // Two pixels in EMU, of which 914400 make an inch: 1828800 / 96 = 19050 at 96 DPI. It moves
    // the picture off the cell's borders.
    const qint64 O = qint64(std::nearbyint(1828800 / P));
    K = 0;
    for (qsizetype J = 1; J <= FDrawings.size(); ++J) {
        OpenPartFile(QStringLiteral("xl/drawings/drawing%1.xml").arg(J));
        WritePart("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">");
        for (const TXlsxMedia& M : FMedias) {
            if (M.DrawingNum != J)
                continue;
            ++K;
            // Pixels to EMU: a width of 200 at 96 DPI gives 200 * 914400 / 96 = 1905000.
            const QByteArray CX = Num(qint64(std::nearbyint(M.Width * 914400.0 / P)));
            const QByteArray CY = Num(qint64(std::nearbyint(M.Height * 914400.0 / P)));
            const bool TwoCell = M.Anchor == xiaTwoCellAnchor;
            QByteArray E = TwoCell ? "<xdr:twoCellAnchor editAs=\"oneCell\">" : "<xdr:oneCellAnchor>";
            E += "<xdr:from><xdr:col>" + Num(M.Col1) + "</xdr:col><xdr:colOff>" + Num(O) + "</xdr:colOff><xdr:row>" +
                 Num(M.Row1) + "</xdr:row><xdr:rowOff>" + Num(O) + "</xdr:rowOff></xdr:from>";
            // A two-cell anchor ends at the top left corner of its second cell, while a one-cell
            // anchor states its size here. The a:xfrm element below carries CX and CY in both
            // cases.
            if (TwoCell)
                E += "<xdr:to><xdr:col>" + Num(M.Col2) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
                     Num(M.Row2) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>";
            else
                E += "<xdr:ext cx=\"" + CX + "\" cy=\"" + CY + "\"/>";
            E += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + Num(K) + "\" name=\"Image " + Num(K) +
                 "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
                 "<xdr:blipFill><a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "r:embed=\"rId" + Num(K) + "\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\">"
                 "<a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/>"
                 "</a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
                 "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + CX + "\" cy=\"" + CY +
                 "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>";
            E += TwoCell ? "</xdr:twoCellAnchor>" : "</xdr:oneCellAnchor>";
            WritePart(E);
        }
        WritePart("</xdr:wsDr>");
        ClosePartFile();
    }
}
