// The connection-attribute grid behaviour: editor buttons by driver, limits, masking,
// read-only picks, the Server pick list and the cell look, on a real string grid.
#include "kmConnAttrGrid.h"

#include "kmCombobox.h"

#include "kmDBConnection.h"
#include "kmTestSupport.h"

#include <QPainter>

namespace {

// A two-column grid listing Attrs: parameter name, value.
void Fill(TkmStringGrid& G, const TConnectionAttrs& A)
{
    G.SetFixedRows(0);
    G.SetFixedCols(0);
    G.SetColCount(2);
    G.SetRowCount(A.Count());
    for (int I = 0; I < A.Count(); ++I) {
        G.SetCells(0, I, ConnectionParameterToStr(A.GetItem(I)->Parameter()));
        G.SetCells(1, I, A.GetItem(I)->StoredValue());
    }
}

void Build(TConnectionAttrs& A, TDBDrv Drv)
{
    A.Add(cprName, QString(), true, false, QStringLiteral("conn"), QString(), QString(), false, false, QString());
    A.Add(cprDbType, QString(), false, false, DBDrvToStr(Drv), QString(), QString(), false, false, QString());
    A.Add(cprDbEngine, QString(), false, false, DbEngineToStr(dbtFireDAC), QString(), QString(), false, false, QString());
    A.Add(cprDatabase, QString(), false, false, QStringLiteral("db"), QString(), QString(), false, false, QString());
    A.Add(cprServer, QString(), false, false, QString(), QString(), QString(), false, false, QString());
    A.Add(cprVendorLib, QString(), false, false, QString(), QString(), QString(), false, false, QStringLiteral("libx.so"));
    A.Add(cprCharSet, QString(), false, false, QString(), QString(), QStringLiteral("UTF8;WIN1252"), false, false, QString());
}

int RowOf(const TkmStringGrid& G, const char* Name)
{
    for (qint32 R = 0; R < G.RowCount(); ++R)
        if (G.Cells(0, R) == QLatin1String(Name))
            return R;
    return -1;
}

} // namespace

TEST(ConnAttrGrid, ButtonStylesByDriverAndReadOnlyGrid)
{
    struct TCase {
        TDBDrv Drv;
        const char* Param;
        TInplaceButtonStyle Style;
    };
    const TCase Cases[] = {
        {ddSQLite, "Database", ibAutoEllipsis}, {ddMYSQL, "Database", ibAuto}, {ddORA, "Database", ibNone},
        {ddSQLite, "Name", ibAuto},             {ddSQLite, "Server", ibAuto},  {ddSQLite, "VendorLib", ibAutoEllipsis},
        {ddSQLite, "CharacterSet", ibAuto},     {ddSQLite, "DatabaseType", ibNone},
    };
    for (const TCase& K : Cases) {
        TConnectionAttrs A;
        Build(A, K.Drv);
        TkmStringGrid G;
        Fill(G, A);
        TInplaceButtonStyle S = ibNone;
        ConnAttrGridEditButtonStyle(&G, 1, RowOf(G, K.Param), S, A);
        EXPECT_EQ(S, K.Style) << K.Param << " " << int(K.Drv);
        G.SetReadOnly(true);
        S = ibNone;
        ConnAttrGridEditButtonStyle(&G, 1, RowOf(G, K.Param), S, A);
        EXPECT_EQ(S, ibNone);
    }
}

TEST(ConnAttrGrid, LimitsMaskingPicksAndLook)
{
    TConnectionAttrs A;
    Build(A, ddPGSQL);
    A.Add(cprPassword, QString(), false, false, QString(), QString(), QString(), false, false, QString());
    TkmStringGrid G;
    Fill(G, A);
    G.SetRow(RowOf(G, "Name"));
    qint32 Max = 0;
    ConnAttrGridEditLimit(&G, Max, A);
    EXPECT_EQ(Max, 128);

    bool Masked = false;
    ConnAttrGridEditProtected(&G, 1, RowOf(G, "Password"), Masked, A);
    EXPECT_TRUE(Masked);
    Masked = false;
    ConnAttrGridEditProtected(&G, 0, RowOf(G, "Password"), Masked, A);
    EXPECT_FALSE(Masked);

    bool RO = false;
    ConnAttrGridEditReadOnly(&G, 1, RowOf(G, "CharacterSet"), RO, A);
    EXPECT_TRUE(RO);

    QStringList Picks{QStringLiteral("stale")};
    ConnAttrGridPickList(&G, 1, RowOf(G, "Server"), Picks, A);
    EXPECT_EQ(Picks, QStringList({"127.0.0.1", "localhost"}));
    ConnAttrGridPickList(&G, 1, RowOf(G, "CharacterSet"), Picks, A);
    EXPECT_EQ(Picks, QStringList({"UTF8", "WIN1252"}));

    TCellParams P;
    ConnAttrGridCellParams(&G, 0, RowOf(G, "DatabaseType"), P, A);
    EXPECT_TRUE(P.Font.bold());
    P = TCellParams();
    ConnAttrGridCellParams(&G, 0, RowOf(G, "Name"), P, A);
    EXPECT_FALSE(P.Font.bold());
    EXPECT_EQ(P.Font.Color, clMaroon);
    P = TCellParams();
    ConnAttrGridCellParams(&G, 1, RowOf(G, "VendorLib"), P, A);
    EXPECT_EQ(P.Text, QStringLiteral("<folder>\\libx.so"));
    EXPECT_EQ(P.Font.Color, clGrayText);

    // An empty grid answers nothing.
    TkmStringGrid Empty;
    Empty.SetColCount(2);
    Max = 0;
    ConnAttrGridEditLimit(&Empty, Max, A);
    EXPECT_EQ(Max, 0);
}

TEST(ConnAttrGrid, DatabaseAndDataSourceComboItems)
{
    TDBConnectionInfoList Registered;
    Registered.Add(QStringLiteral("Folder"), QString(), QString(), QString(), ddCSV, dntFolder, dbtFileSystem);
    Registered.Add(QStringLiteral("Sales"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    kmConnAttrGrid::RegisteredConnections = &Registered;
    // Icons and bitmaps in plain colours, so that the pixels tell which one was drawn.
    auto Solid = [](QColor C) {
        QPixmap P(16, 16);
        P.fill(C);
        return P;
    };
    kmConnAttrGrid::ControlImage = [&](qint32 I) { return Solid(I == 38 ? Qt::green : Qt::red); };
    kmConnAttrGrid::BitmapResource = [](qint32 Id) {
        // The right half is the key colour of the picture's kind, the left half blue or cyan.
        QImage B(16, 16, QImage::Format_RGB32);
        B.fill(QColor(Id == 6003 ? Qt::darkYellow : Qt::magenta));
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 0; X < 8; ++X)
                B.setPixel(X, Y, QColor(Id == 6003 ? Qt::blue : Qt::cyan).rgb());
        return B;
    };
    struct Reset {
        ~Reset()
        {
            kmConnAttrGrid::RegisteredConnections = nullptr;
            kmConnAttrGrid::ControlImage = nullptr;
            kmConnAttrGrid::BitmapResource = nullptr;
        }
    } ResetHooks;

    TKMCombobox Combo;
    Combo.addItem(QStringLiteral("Folder"));
    Combo.addItem(QStringLiteral("Other"));
    const QRect Rect(0, 0, 120, 20);
    auto Draw = [&](auto Routine, qint32 Index, TOwnerDrawState State) {
        QImage Img(Rect.size(), QImage::Format_RGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        Routine(&Combo, P, Index, Rect, State);
        P.end();
        return Img;
    };
    auto HasDark = [](const QImage& Img, int FromX) {
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = FromX; X < Img.width(); ++X)
                if (qGray(Img.pixel(X, Y)) < 100)
                    return true;
        return false;
    };
    // A folder connection shows icon 38, any other name icon 23, in a square as high as the item;
    // the text starts 18 pixels in.
    QImage Img = Draw(DrawDatabaseComboItem, 0, TOwnerDrawState());
    EXPECT_EQ(QColor(Img.pixel(10, 10)), QColor(Qt::green));
    EXPECT_TRUE(HasDark(Img, 20));
    Img = Draw(DrawDatabaseComboItem, 1, TOwnerDrawState());
    EXPECT_EQ(QColor(Img.pixel(10, 10)), QColor(Qt::red));
    // Without a text, the edit part shows the info text from 2 pixels in; an item shows nothing.
    Combo.SetInfoText(QStringLiteral("Pick a database"));
    Img = Draw(DrawDatabaseComboItem, -1, TOwnerDrawState(odComboBoxEdit));
    EXPECT_TRUE(HasDark(Img, 0));
    EXPECT_NE(QColor(Img.pixel(10, 10)), QColor(Qt::red));
    Img = Draw(DrawDatabaseComboItem, -1, TOwnerDrawState());
    EXPECT_FALSE(HasDark(Img, 0));

    // Data sources: the kind attached to the item picks the picture; its key colour lets the
    // background through.
    TKMCombobox Dsn;
    Dsn.addItem(QStringLiteral("TC_PG"), QStringLiteral("ODBC"));
    Dsn.addItem(QStringLiteral("local.db"));
    auto DrawDsn = [&](qint32 Index, TOwnerDrawState State) {
        QImage I(Rect.size(), QImage::Format_RGB32);
        I.fill(Qt::black);
        QPainter P(&I);
        DrawDSNComboItem(&Dsn, P, Index, Rect, State);
        P.end();
        return I;
    };
    Img = DrawDsn(0, TOwnerDrawState());
    EXPECT_EQ(QColor(Img.pixel(5, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(Img.pixel(16, 10)), Dsn.palette().color(QPalette::Base));
    Img = DrawDsn(1, TOwnerDrawState(odSelected));
    EXPECT_EQ(QColor(Img.pixel(5, 10)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(Img.pixel(0, 10)), Dsn.palette().color(QPalette::Base));   // left edge moved in by 1
}
