// The connection-attribute grid behaviour: editor buttons by driver, limits, masking,
// read-only picks, the Server pick list and the cell look, on a real string grid.
#include "kmConnAttrGrid.h"

#include "kmDBConnection.h"
#include "kmTestSupport.h"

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

// Fills the list for one driver; only the DbType value depends on Drv. Server, VendorLib and
// CharSet have empty values, VendorLib carries a library name in its last argument, and CharSet a
// list parted by semicolons. The tests below rely on these.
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

// Searches for the text that ConnectionParameterToStr gave, so cprCharSet is found as
// CharacterSet. The result is -1 if no row has the name.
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
    // The button of Database depends on the driver: an ellipsis for SQLite, ibAuto for MySQL, none
    // for Oracle. The other parameters are tried with SQLite alone.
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
        // Cleared again, or the style from the first call could remain in S and be taken for the
        // answer of the read-only grid.
        S = ibNone;
        ConnAttrGridEditButtonStyle(&G, 1, RowOf(G, K.Param), S, A);
        EXPECT_EQ(S, ibNone);
    }
}

TEST(ConnAttrGrid, LimitsMaskingPicksAndLook)
{
    TConnectionAttrs A;
    Build(A, ddPGSQL);
    // Build adds no password, so it is added here, before Fill, to get a row in the grid.
    A.Add(cprPassword, QString(), false, false, QString(), QString(), QString(), false, false, QString());
    TkmStringGrid G;
    Fill(G, A);
    // The limit handler is given no row and works from the grid's current one, so Name has to be
    // selected first.
    G.SetRow(RowOf(G, "Name"));
    qint32 Max = 0;
    ConnAttrGridEditLimit(&G, Max, A);
    EXPECT_EQ(Max, 128);

    bool Masked = false;
    ConnAttrGridEditProtected(&G, 1, RowOf(G, "Password"), Masked, A);
    EXPECT_TRUE(Masked);
    Masked = false;
    // Column 0 holds the parameter's name, which stays readable; only the value in column 1 is
    // masked.
    ConnAttrGridEditProtected(&G, 0, RowOf(G, "Password"), Masked, A);
    EXPECT_FALSE(Masked);

    bool RO = false;
    ConnAttrGridEditReadOnly(&G, 1, RowOf(G, "CharacterSet"), RO, A);
    EXPECT_TRUE(RO);

    // The old entry shows that the handler replaces the list instead of adding to it. The second
    // call starts with the two hosts still in Picks and has to drop them as well.
    QStringList Picks{QStringLiteral("stale")};
    ConnAttrGridPickList(&G, 1, RowOf(G, "Server"), Picks, A);
    EXPECT_EQ(Picks, QStringList({"127.0.0.1", "localhost"}));
    ConnAttrGridPickList(&G, 1, RowOf(G, "CharacterSet"), Picks, A);
    EXPECT_EQ(Picks, QStringList({"UTF8", "WIN1252"}));

    TCellParams P;
    ConnAttrGridCellParams(&G, 0, RowOf(G, "DatabaseType"), P, A);
    EXPECT_TRUE(P.Font.bold());
    // A fresh P keeps the bold font of the previous call from leaking into this check.
    P = TCellParams();
    ConnAttrGridCellParams(&G, 0, RowOf(G, "Name"), P, A);
    EXPECT_FALSE(P.Font.bold());
    EXPECT_EQ(P.Font.Color, clMaroon);
    P = TCellParams();
    ConnAttrGridCellParams(&G, 1, RowOf(G, "VendorLib"), P, A);
    // The stored value is empty, so the cell shows the library name given in Build behind a folder
    // placeholder, in grey as a hint.
    EXPECT_EQ(P.Text, QStringLiteral("<folder>\\libx.so"));
    EXPECT_EQ(P.Font.Color, clGrayText);

    // An empty grid answers nothing.
    TkmStringGrid Empty;
    Empty.SetColCount(2);
    // Set back from 128, because the handler is expected to leave Max alone here.
    Max = 0;
    ConnAttrGridEditLimit(&Empty, Max, A);
    EXPECT_EQ(Max, 0);
}
