// Owner drawing of the combo boxes of registered connections and data sources: the picture by
// kind of connection or source, the text beside it, the text shown while nothing is selected
// and the information text of the edit part.
#include "kmCombobox.h"
#include "kmConnAttrGrid.h"
#include "kmDBConnection.h"
#include "kmImageList.h"

#include "kmTestSupport.h"

#include <QPainter>

namespace {

QImage Filled(QColor C, QColor Centre = {})
{
    QImage Img(16, 16, QImage::Format_RGB32);
    Img.fill(C);
    if (Centre.isValid())
        for (int Y = 6; Y < 10; ++Y)
            for (int X = 6; X < 10; ++X)
                Img.setPixelColor(X, Y, Centre);
    return Img;
}

// Pictures 23 (red) and 38 (blue) among grey ones, and the two data-source bitmaps, set for
// one test.
struct TPictures {
    TCustomImageList Images;
    TPictures()
    {
        for (int I = 0; I < 40; ++I)
            Images.Add(Filled(I == 23 ? Qt::red : I == 38 ? Qt::blue : Qt::gray));
        kmConnAttrGrid::ControlImages = &Images;
        kmConnAttrGrid::ODBCDataSourcePicture = Filled(QColor(128, 128, 0), Qt::green);
        kmConnAttrGrid::DataSourcePicture = Filled(QColor(255, 0, 255), Qt::cyan);
    }
    ~TPictures()
    {
        kmConnAttrGrid::ControlImages = nullptr;
        kmConnAttrGrid::ODBCDataSourcePicture = {};
        kmConnAttrGrid::DataSourcePicture = {};
    }
};

template <class F>
QImage Draw(F&& Paint)
{
    QImage Img(200, 16, QImage::Format_RGB32);
    Img.fill(Qt::yellow);  // what was there before: every item paints over it
    QPainter P(&Img);
    Paint(P, QRect(0, 0, 200, 16));
    return Img;
}

// Whether some pixel right of X differs from the item's background (the text is there).
bool HasInkFrom(const QImage& Img, int X, QColor Background)
{
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int I = X; I < Img.width(); ++I)
            if (Img.pixelColor(I, Y) != Background)
                return true;
    return false;
}

} // namespace

TEST(DatabaseCombos, RegisteredConnectionItems)
{
    TPictures Pics;
    TDBConnectionInfoList List;
    List.Add(QStringLiteral("Sales"), {}, {}, {}, ddPGSQL, dntAlias, dbtFireDAC);
    List.Add(QStringLiteral("Exports"), {}, {}, {}, ddCSV, dntFolder, dbtFileSystem);
    kmConnAttrGrid::RegisteredConnections = &List;
    TKMCombobox Combo;
    Combo.AddItem(QStringLiteral("Sales"));
    Combo.AddItem(QStringLiteral("Exports"));
    Combo.AddItem(QStringLiteral("Unknown"));
    const QColor Base = Combo.palette().color(QPalette::Base);
    struct TCase {
        int Index;
        QColor Picture;
    };
    for (const TCase& C : {TCase{0, Qt::red}, TCase{1, Qt::blue}, TCase{2, Qt::red}}) {
        SCOPED_TRACE(C.Index);
        const QImage Img = Draw([&](QPainter& P, QRect R) { DrawDatabaseComboItem(&Combo, P, C.Index, R, {}); });
        EXPECT_EQ(Img.pixelColor(8, 8), C.Picture);
        EXPECT_EQ(Img.pixelColor(17, 8), Base);       // the picture is a square as high as the item
        EXPECT_TRUE(HasInkFrom(Img, 18, Base));       // the text beside it
        EXPECT_FALSE(HasInkFrom(Img, 150, Base));     // on the item's background, nothing left over
    }
    // Nothing selected: the combo box's NewText with its picture, else the information text in
    // the edit part only.
    Combo.SetNewText(QStringLiteral("Exports"));
    QImage Img = Draw([&](QPainter& P, QRect R) { DrawDatabaseComboItem(&Combo, P, -1, R, {}); });
    EXPECT_EQ(Img.pixelColor(8, 8), QColor(Qt::blue));
    Combo.SetNewText(QString());
    Combo.SetInfoText(QStringLiteral("choose a database"));
    Img = Draw([&](QPainter& P, QRect R) {
        P.fillRect(R, Qt::white);
        P.setPen(Qt::black);
        DrawDatabaseComboItem(&Combo, P, -1, R, TOwnerDrawState(odComboBoxEdit));
    });
    EXPECT_TRUE(HasInkFrom(Img, 2, Qt::white));
    EXPECT_FALSE(HasInkFrom(Img, 150, Qt::white));
    Img = Draw([&](QPainter& P, QRect R) { DrawDatabaseComboItem(&Combo, P, -1, R, {}); });
    EXPECT_FALSE(HasInkFrom(Img, 2, Base));
    kmConnAttrGrid::RegisteredConnections = nullptr;
}

TEST(DatabaseCombos, DataSourceItems)
{
    TPictures Pics;
    TKMCombobox Combo;
    Combo.addItem(QStringLiteral("warehouse"), QStringLiteral("ODBC"));
    Combo.addItem(QStringLiteral("local"), QString());
    const QColor Base = Combo.palette().color(QPalette::Base);
    const QColor Hl = Combo.palette().color(QPalette::Highlight);
    struct TCase {
        int Index;
        bool Selected;
        QColor Centre;
    };
    for (const TCase& C : {TCase{0, false, Qt::green}, TCase{1, false, Qt::cyan}, TCase{0, true, Qt::green}}) {
        SCOPED_TRACE(C.Index);
        const QColor Back = C.Selected ? Hl : Base;
        const QImage Img = Draw([&](QPainter& P, QRect R) {
            DrawDSNComboItem(&Combo, P, C.Index, R, C.Selected ? TOwnerDrawState(odSelected) : TOwnerDrawState());
        });
        EXPECT_EQ(Img.pixelColor(0, 8), Back);        // one pixel in from the left
        EXPECT_EQ(Img.pixelColor(9, 8), C.Centre);    // the picture...
        EXPECT_EQ(Img.pixelColor(2, 1), Back);        // ...with its key colour transparent
        EXPECT_TRUE(HasInkFrom(Img, 19, Back));
        EXPECT_FALSE(HasInkFrom(Img, 150, Back));
    }
}
