// Owner drawing of the combo boxes that list registered connections and data sources.
#include "kmConnAttrGrid.h"

#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmImageList.h"

#include <QPainter>

namespace kmConnAttrGrid {
const TCustomImageList* ControlImages = nullptr;
QImage ODBCDataSourcePicture;
QImage DataSourcePicture;
} // namespace kmConnAttrGrid

namespace {

constexpr int ImgDatabase = 23;
constexpr int ImgFolder = 38;
// Text starts 18 pixels from the item's left edge, past the picture, which is as wide as the item
// is high: an item of 16 pixels leaves a gap of 2, while one higher than 18 would let the picture
// run under the text.
constexpr int TextLeft = 18;

// A picture with the pixels of one colour made transparent, as bitmaps with a key colour are
// drawn.
QImage WithTransparentColor(const QImage& Picture, QColor Key)
{
    // The conversion gives a copy with 32 bits per pixel, which the QRgb access below needs, and
    // leaves the shared picture unchanged.
    QImage Img = Picture.convertToFormat(QImage::Format_ARGB32);
    // The alpha byte is masked off on both sides, so only red, green and blue are compared; olive
    // (128, 128, 0) gives the key 0x808000. A matching pixel becomes 0, which is fully
    // transparent.
    const QRgb K = Key.rgb() & 0xFFFFFF;
    for (int Y = 0; Y < Img.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
        for (int X = 0; X < Img.width(); ++X)
            if ((Line[X] & 0xFFFFFF) == K)
                Line[X] = 0;
    }
    return Img;
}

// The square at the left of an item, as high as the item.
QRect PictureSquare(const QRect& Rect) { return {Rect.left(), Rect.top(), Rect.height(), Rect.height()}; }

void DrawItemText(QPainter& Canvas, const QRect& Rect, int Left, const QString& Text)
{
    Canvas.drawText(QRect(Rect.left() + Left, Rect.top(), Rect.width() - Left, Rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
}

// A list item is drawn on the colours of its state; the edit part comes prepared by the combo
// box (its information text has a colour of its own).
void PrepareItem(QWidget* Control, QPainter& Canvas, const QRect& Rect, TOwnerDrawState State)
{
    if (State & odComboBoxEdit)
        return;
    const bool Sel = State & odSelected;
    Canvas.fillRect(Rect, Control->palette().color(Sel ? QPalette::Highlight : QPalette::Base));
    Canvas.setPen(Control->palette().color(Sel ? QPalette::HighlightedText : QPalette::Text));
}

} // namespace

void DrawDatabaseComboItem(QWidget* Control, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    auto* Combo = qobject_cast<QComboBox*>(Control);
    auto* KMCombo = qobject_cast<TKMCombobox*>(Control);
    if (!Combo)
        return;
    PrepareItem(Control, Canvas, Rect, State);
    QString Text;
    // A negative index means nothing is selected. Only a TKMCombobox has a text for that case;
    // another combo box keeps Text empty and gets neither picture nor text.
    if (Index >= 0)
        Text = Combo->itemText(Index);
    else if (KMCombo)
        Text = KMCombo->NewText();
    Canvas.setBackgroundMode(Qt::TransparentMode);
    if (!Text.isEmpty()) {
        int Picture = ImgDatabase;
        if (const TDBConnectionInfoList* List = kmConnAttrGrid::RegisteredConnections) {
            // The connection is found by the item's text, so a text that names no registered
            // connection, such as NewText, keeps the database picture.
            const int I = List->IndexOfName(Text);
            const TDBConnectionInfo* Info = I >= 0 ? List->GetItem(I) : nullptr;
            if (Info && Info->ConnectionAttrs() && Info->ConnectionAttrs()->DBInterface() == dbtFileSystem)
                Picture = ImgFolder;
        }
        if (kmConnAttrGrid::ControlImages) {
            const QImage Img = kmConnAttrGrid::ControlImages->GetImage(Picture);
            if (!Img.isNull())
                Canvas.drawImage(PictureSquare(Rect), Img);
        }
        // The text keeps its place even when no picture could be drawn, so the items stay aligned.
        DrawItemText(Canvas, Rect, TextLeft, Text);
    } else if (KMCombo && (State & odComboBoxEdit)) {
        // The information text has no picture beside it, so it starts 2 pixels in.
        DrawItemText(Canvas, Rect, 2, KMCombo->InfoText());
    }
}

void DrawDSNComboItem(QWidget* Control, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    auto* Combo = qobject_cast<QComboBox*>(Control);
    if (!Combo)
        return;
    const QString Text = Index >= 0 ? Combo->itemText(Index) : QString();
    const QString Kind = Index >= 0 ? Combo->itemData(Index, Qt::UserRole).toString() : QString();
    const bool Sel = State & odSelected;
    // Unlike PrepareItem, this fills the background of the edit part too.
    Canvas.fillRect(Rect, Control->palette().color(Sel ? QPalette::Highlight : QPalette::Base));
    const QRect R = Rect.adjusted(1, 0, 0, 0);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const bool Odbc = Kind == QLatin1String("ODBC");
    const QImage& Picture = Odbc ? kmConnAttrGrid::ODBCDataSourcePicture : kmConnAttrGrid::DataSourcePicture;
    // The two pictures have different key colours, so picture and colour are both chosen by Odbc.
    if (!Picture.isNull())
        Canvas.drawImage(PictureSquare(R),
                         WithTransparentColor(Picture, Odbc ? QColor(128, 128, 0) : QColor(255, 0, 255)));
    Canvas.setPen(kmGdiColor::ToQColor(ColorToRGB(Sel ? clHighlightText : clWindowText)));
    DrawItemText(Canvas, R, TextLeft, Text);
}
