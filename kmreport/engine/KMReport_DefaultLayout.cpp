/*
 * Fills a report's bands with a ready-made layout: group headers, a title, a page footer and one
 * column for each usable field, drawn in one of several looks. BuildDefaultReport first fixes the
 * band heights, since the objects made later take their own heights from them. It then works in
 * two passes over the columns: the first settles type and width for the whole row, the second
 * creates header, data and totals objects from left to right. The helpers before it hold what
 * those passes share, such as type tests, frames, cell heights and the page width available. Looks
 * are compared by order as well as by equality, so the numeric order of the scheme constants
 * matters throughout.
 */
#include "KMReport_DefaultLayout.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmCalculator.h"
#include "kmPascalParser.h"

#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace {

// Memo columns get the widest starting width and a text object that wraps and stretches. A type
// listed here must also pass IsColumnType, or its column is dropped before this test is made.
bool IsMemoType(TFieldType T)
{
    return T == ftMemo || T == ftOraClob || T == ftWideMemo;
}

// Decides the alignment of the data and whether a field can be summed. ftAutoInc counts as numeric
// for the alignment, and BuildDefaultReport excludes it again when it makes the totals.
bool IsNumericType(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint:
    case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

// The field types that make a column; any other is left out.
bool IsColumnType(TFieldType T)
{
    switch (T) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
    case ftMemo: case ftGraphic: case ftFixedChar: case ftWideString: case ftLargeint:
    case ftOraClob: case ftTimeStamp: case ftFMTBcd: case ftFixedWideChar: case ftWideMemo:
    case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

// Besides showing the four borders this moves the object to the top of its band, so a caller that
// wants another top must set it afterwards.
void FullFrame(TKMPrintable* P)
{
    P->SetLeftBorderVisible(true);
    P->SetRightBorderVisible(true);
    P->SetTopBorderVisible(true);
    P->SetBottomBorderVisible(true);
    P->SetTopPix(0);
}

// The shape behind a header, totals or title object of the shadowed and rounded looks.
void AddColumnShape(TKMBand* Band, qint32 Scheme, qint32 Left, qint32 Width)
{
    // Callers create the shape before the label or expression that covers it, with the same left
    // and width.
    auto* S = new TKMShape(Band);
    if (Scheme == dsRounded) {
        S->SetBackgroundColor(QStringLiteral("#FFFFDD"));
        S->SetShape(1);
        S->SetTopPix(0);
        S->SetLeftPix(Left);
        S->SetHeightPix(Band->HeightPix());
    } else {
        S->SetBackgroundColor(QString());
        // The shadow is the object's outline moved two pixels right and down. In a band of 20
        // pixels the covering object spans 0 to 18 and the shape 2 to 20, so a strip shows below
        // and the shadow still ends with the band. On the right it reaches two pixels into the gap
        // between columns.
        S->SetTopPix(2);
        S->SetLeftPix(Left + 2);
        S->SetHeightPix(Band->HeightPix() - 2);
    }
    S->SetWidthPix(Width);
}

// The height of the header and totals objects: a pixel over the band in the classic look, one
// or two under it in the others.
qint32 CellHeight(const TKMBand* Band, qint32 Scheme, bool ShadowedLess)
{
    // For a band of 20 pixels the classic look gives 21 and a look ordered before it keeps 20.
    // Elegant gives 19, and the looks after it give 18 for headers and totals but 19 for data,
    // where ShadowedLess is false.
    qint32 H = Band->HeightPix();
    if (Scheme == dsTableClassic)
        H += 1;
    else if (Scheme > dsTableClassic)
        H -= 1;
    if (ShadowedLess && Scheme > dsElegant)
        H -= 1;
    return H;
}

// The caption font of a column header in the given look.
void SetHeaderFont(TKMLabel* H, qint32 Scheme)
{
    // Applied both to the real header labels and to the probe that measures captions. The two must
    // keep the same font, or the measured widths would not fit the captions drawn.
    if (Scheme > dsTableClassic)
        H->SetFontSize(9);
    H->SetFontBold(true);
}

// The width a band of a column band has on the page the report's page options describe: the
// paper in its orientation less the margins, shared by the page's columns.
qint32 ColumnBandWidth(const TKMReport* Report)
{
    const TkmReportPageOptions* PO = Report->PageOptions();
    const TKMDeviceMetrics& M = DeviceMetrics();
    qint32 PaperW = PO->WidthPix(), PaperH = PO->HeightPix();
    // Without a usable paper size A4 is assumed, 210 by 297 mm. If the screen metrics are missing
    // too, 96 dots per inch stand in, which makes 793 by 1122 pixels after truncation.
    if (PaperW <= 0 || PaperH <= 0) {
        const float PerMM = M.ScreenPixPerMMX > 0 ? M.ScreenPixPerMMX : 96.0f / 25.4f;
        PaperW = qint32(210 * PerMM);
        PaperH = qint32(297 * PerMM);
    }
    // The orientation alone decides which side runs across, whichever way round the two sizes are
    // stored.
    const qint32 Across = PO->Landscape() ? std::max(PaperW, PaperH) : std::min(PaperW, PaperH);
    // At least one column, which also keeps the division below from dividing by zero.
    const qint32 Columns = std::max(PO->ColumnCount(), 1);
    const qint32 Width = Across - PO->LeftMarginPix() - PO->RightMarginPix();
    // The spaces between columns come off before the division, and the remainder is dropped. With
    // 718 pixels between the margins, two columns and a space of 10, each column gets (718 - 10) /
    // 2 = 354.
    return (Width - (Columns - 1) * PO->ColumnSpace()) / Columns;
}

} // namespace

// The names stand in the order of the scheme constants, so a new look needs its name at the
// matching place. A number out of range gives an empty string.
QString DefaultSchemeName(qint32 Scheme)
{
    static const char* const Names[DefaultSchemeCount] = {"Table Look Modern", "Table Look Classic", "Elegant",
                                                          "Shadowed",          "Rounded",            "Grayed"};
    return Scheme >= 0 && Scheme < DefaultSchemeCount ? QString::fromLatin1(Names[Scheme]) : QString();
}

// For level 0 and the field PRICE the result is a dataset_sum call with the arguments 1, 0 and the
// quoted name. The caller passes 1 for group totals, -1 for page totals and 0 for report totals.
QString DefaultTotalsExpression(qint32 Level, const QString& FieldName)
{
    // The field name is a string literal of the calculator: a quote inside it is doubled, so
    // that a name such as it's still parses.
    return QStringLiteral("dataset_sum(1, ") + QString::number(Level) + QStringLiteral(", ") + QuoteStringLiteral(FieldName) +
           QLatin1Char(')');
}

void BuildDefaultReport(const QStringList* FieldList, const QString& Title, qint32 Scheme, bool ShowTitle,
                        bool ShowFileName, bool ShowTotals, bool ShowGroupHeaders, bool ShowGroupFooters,
                        bool ShowPageTotals, bool ShowPageNumbers, TKMReport* Report)
{
    // Supplies Tahoma 8 as the form font, which the other overload uses only to work out the band
    // heights.
    BuildDefaultReport(FieldList, Title, Scheme, ShowTitle, ShowFileName, ShowTotals, ShowGroupHeaders,
                       ShowGroupFooters, ShowPageTotals, ShowPageNumbers, Report, QFont(QStringLiteral("Tahoma"), 8));
}

void BuildDefaultReport(const QStringList* FieldList, const QString& Title, qint32 Scheme, bool ShowTitle,
                        bool ShowFileName, bool ShowTotals, bool ShowGroupHeaders, bool ShowGroupFooters,
                        bool ShowPageTotals, bool ShowPageNumbers, TKMReport* Report, const QFont& FormFont)
{
    // A null report is ignored. Otherwise objects are added to whatever the bands already hold;
    // nothing is cleared here, so a second call on the same report adds a second set. Measuring
    // the font needs a running QGuiApplication.
    if (!Report)
        return;
    TkmReportReportOptions* RO = Report->ReportOptions();
    TkmReportDataOptions* DO = Report->DataOptions();

    // 3. Band heights: the text height of the forms' font and a little air.
    const float PixPerMM = DeviceMetrics().ScreenPixPerMMY > 0 ? DeviceMetrics().ScreenPixPerMMY : 96.0f / 25.4f;
    // Font metrics are in pixels while band heights are set in millimetres. A font 13 pixels high
    // at 96 dots per inch gives 16 / 3.78, about 4.2 mm; the title band then gets 2 mm more, and
    // the looks after the classic one add 1 mm to each band.
    const float BaseMM = float(QFontMetrics(FormFont).height() + 3) / PixPerMM;
    for (qint32 I = 0; I < ReportBandCount; ++I) {
        float H = BaseMM;
        if (I == biReportTitle)
            H += 2;
        if (Scheme > dsTableClassic)
            H += 1;
        Report->Bands(I)->SetHeightMM(H);
    }

    // 1. Grouping levels with an expression get their header and totals bands.
    const struct {
        QString Expression;
        TKMBandIndex Header;
        TKMBandIndex Totals;
    } Levels[3] = {{RO->GroupingExpression1(), 3, 5}, {RO->GroupingExpression2(), 9, 11}, {RO->GroupingExpression3(), 10, 12}};
    // A level without an expression is skipped, which leaves the visibility of its two bands as it
    // was. The band numbers of the second and third level do not follow on from the first, so each
    // level names its own pair.
    for (const auto& Level : Levels) {
        if (Level.Expression.isEmpty())
            continue;
        TKMBand* Header = Report->Bands(Level.Header);
        Header->SetVisible(ShowGroupHeaders);
        Report->Bands(Level.Totals)->SetVisible(ShowGroupFooters);
        if (ShowGroupHeaders) {
            auto* E = new TKMExpression(Header);
            E->SetText(Level.Expression);
            E->SetFontBold(true);
            E->SetTopMM(0);
            E->SetHeightMM(Header->HeightMM());
            E->SetWidthMM(24);
            E->SetAutoSize(true);
        }
    }

    // 2. Only the classic look evens the bottoms of the data band's objects.
    Report->Bands(biData)->SetAdjustBottoms(Scheme == dsTableClassic);

    // 4. Title.
    if (ShowTitle) {
        TKMBand* Band = Report->Bands(biReportTitle);
        auto* T = new TKMLabel(Band);
        T->SetText(Title);
        T->SetFontBold(true);
        if (Scheme > dsTableClassic) {
            T->SetFontSize(10);
            T->SetVertAlign(2);
        }
        T->SetAlign(2);
        T->SetLeftMM(40);
        T->SetTopMM(0);
        T->SetWidthMM(80);
        // The 1.5 mm kept free at the bottom leaves room for the shadow, which starts two pixels
        // lower than the label but has the same height.
        const float ShapeHeight = Band->HeightMM() - 1.5f;
        T->SetHeightMM(Scheme == dsShadowed || Scheme == dsRounded ? ShapeHeight : Band->HeightMM());
        if (Scheme == dsShadowed) {
            T->SetBackgroundColor(QStringLiteral("#FFFFFF"));
            FullFrame(T);
        }
        T->SetWordWrap(true);
        T->SetAlignToParent(true);
        if (Scheme == dsShadowed || Scheme == dsRounded) {
            // The shape takes its place from the label's pixel position, so it can only be made
            // once the label's left and width are set. For a label at 150 that is 302 wide, the
            // rounded shape runs from 148 with a width of 306, while the shadow starts at 152 and
            // keeps 302.
            auto* S = new TKMShape(Band);
            if (Scheme == dsRounded) {
                S->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                S->SetShape(1);
                S->SetTopPix(0);
                S->SetLeftPix(T->LeftPix() - 2);
                S->SetWidthPix(T->WidthPix() + 4);
            } else {
                S->SetBackgroundColor(QString());
                S->SetTopPix(2);
                S->SetLeftPix(T->LeftPix() + 2);
                S->SetWidthPix(T->WidthPix());
            }
            S->SetHeightMM(ShapeHeight);
            // Created after its label, unlike the column shapes, the shape needs its z-order set
            // to lie behind the text.
            S->SetZOrder(0);
        }
    }

    // 5. Page footer: the report file name and the page number.
    {
        TKMBand* Band = Report->Bands(biPageFooter);
        Band->SetVisible(ShowFileName || ShowPageNumbers);
        if (ShowFileName) {
            auto* E = new TKMExpression(Band);
            // This text and the page number's are names the calculator evaluates when the report
            // runs, not literal captions.
            E->SetText(QStringLiteral("report_file_name"));
            E->SetTopMM(0);
            E->SetHeightMM(Band->HeightMM());
            E->SetFontSize(7);
            E->SetWidthMM(24);
            E->SetAutoSize(true);
            E->SetAlignToParent(true);
        }
        if (ShowPageNumbers) {
            auto* E = new TKMExpression(Band);
            E->SetText(QStringLiteral("page_number"));
            E->SetAlign(1);
            E->SetTopMM(0);
            E->SetHeightMM(Band->HeightMM());
            E->SetWidthMM(24);
            E->SetAlignToParent(true);
        }
    }

    // 6. The columns.
    QStringList DatasetFields;
    const QStringList* Fields = FieldList;
    // A list passed by the caller wins, even an empty one. With neither a list nor an active
    // dataset Fields stays null and no columns are made, though the title, group headers and
    // footer remain.
    if (!Fields && DO && DO->IsDatasetActive()) {
        DO->GetDatasetFieldList(DatasetFields);
        Fields = &DatasetFields;
    }
    if (Fields) {
        TKMBand* HeaderBand = Report->Bands(biColumnHeader);
        TKMBand* DataBand = Report->Bands(biData);

        // First the columns and their widths. A caption wider than its column widens the
        // column as long as the row stays on the page; one that finds no room there wraps.
        struct TColumn {
            // The field name, or for an expression column the expression text. It serves as the
            // header caption in its original case.
            QString F;
            TFieldType Type;
            bool IsExpr;
            // The column's width in pixels, before Narrower is taken off for the objects in it.
            qint32 W;
            bool Wrap = false;
        };
        std::vector<TColumn> Columns;
        for (const QString& Entry : *Fields) {
            QString F = Entry;
            // The prefix marks a computed column, in upper or lower case. Its text is unescaped
            // and passed through CalcInlineExpression before its type is looked up, and that
            // result replaces the entry from here on.
            const bool IsExpr = F.toLower().startsWith(QLatin1String("kst_expr"));
            TFieldType Type;
            if (IsExpr) {
                F = CalcInlineExpression(kmPascalParser::UnescapeLineBreaks(F));
                Type = GetExpressionDataType(F, Report);
            } else {
                Type = DO->DatasetFieldDataType(F);
            }
            if (!IsColumnType(Type))
                continue;
            qint32 W;
            // The order of the tests matters: memo and boolean widths apply to expressions too,
            // while any other expression gets 80 before the string rule is reached. A check box
            // gets 10 pixels for each letter of its name, so ACTIVE gets 60. A string gets 3
            // pixels for each character of the field size, kept within 60 to 140: size 10 gives
            // 60, size 30 gives 90 and size 100 gives 140.
            if (IsMemoType(Type))
                W = 140;
            else if (Type == ftBoolean)
                W = std::min<qint32>(80, 10 * qint32(F.size()));
            else if (IsExpr)
                W = 80;
            else if (Type == ftString || Type == ftWideString)
                W = std::max<qint32>(60, std::min<qint32>(140, 3 * DO->DatasetFieldSize(F)));
            else
                W = 80;
            Columns.push_back({F, Type, IsExpr, W});
        }
        // Gap and Narrower work with the step of W - 1 + Gap between columns. For a W of 80 the
        // two table looks make objects 79 wide and start the next column at 79, so the cells
        // touch. The other looks make objects 80 wide and start the next at 85, which leaves five
        // blank pixels.
        const qint32 Gap = Scheme > dsTableClassic ? 6 : 0;
        const qint32 Narrower = Scheme <= dsTableClassic ? 1 : 0;
        // What is left of the page width once each column has its starting width. It goes negative
        // when the row is already too wide, and then no column is widened.
        qint32 Room = ColumnBandWidth(Report);
        for (const TColumn& C : Columns)
            Room -= C.W - 1 + Gap;
        {
            // A label outside any band, framed and with the header font, used only to measure
            // captions.
            TKMLabel Probe(nullptr);
            FullFrame(&Probe);
            SetHeaderFont(&Probe, Scheme);
            // The fitting width leaves room for a blank after the text; a caption needs none.
            const qint32 Blank = Probe.FittingWidth(QStringLiteral(" ")) - Probe.FittingWidth(QString());
            for (TColumn& C : Columns) {
                // A check box column is already measured by its name's letters.
                if (C.Type == ftBoolean)
                    continue;
                // Narrower is added because the header label will be that much slimmer than its
                // column. A fitting width of 104 with a blank of 3 needs 102 in a table look.
                const qint32 Need = Probe.FittingWidth(C.F) - Blank + Narrower;
                if (Need <= C.W)
                    continue;
                // Room is handed out from left to right. With 30 pixels left, a column of 80 that
                // needs 102 takes 22 and leaves 8; a later one short of 10 has to wrap, yet one
                // after it that is short of 5 can still be widened.
                if (Need - C.W <= Room) {
                    Room -= Need - C.W;
                    C.W = Need;
                } else {
                    C.Wrap = true;
                }
            }
        }

        // Collects the tallest need over all captions. The band itself keeps its height during the
        // loop, because each header object takes its own height from it through CellHeight.
        qint32 HeaderHeight = HeaderBand->HeightPix();
        qint32 L = 0;
        for (const TColumn& C : Columns) {
            const QString& F = C.F;
            const TFieldType Type = C.Type;
            const bool IsExpr = C.IsExpr;
            const qint32 W = C.W;
            const bool Numeric = IsNumericType(Type);
            // Totals use the same alignment value as numeric data, so a sum lines up with the
            // figures above it.
            const qint32 Align = Numeric ? 1 : 0;
            const qint32 CellWidth = W - Narrower;
            // Header.
            if (Scheme == dsShadowed || Scheme == dsRounded)
                AddColumnShape(HeaderBand, Scheme, L, W);
            auto* H = new TKMLabel(HeaderBand);
            H->SetText(F);
            if (Scheme > dsTableClassic) {
                if (Scheme == dsGrayed)
                    H->SetBackgroundColor(QStringLiteral("#C0C0C0"));
                else if (Scheme == dsShadowed)
                    H->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                if (Scheme == dsShadowed)
                    FullFrame(H);
                else
                    H->SetBottomBorderVisible(true);
                H->SetForegroundColor(QStringLiteral("#000080"));
                H->SetAlign(2);
                // The shadowed header stays at the top because its shadow shows below it. The
                // others start one pixel down, which leaves the rounded shape visible above and
                // below the label.
                H->SetTopPix(Scheme == dsShadowed ? 0 : 1);
            } else {
                H->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                H->SetForegroundColor(QStringLiteral("#800000"));
                FullFrame(H);
                H->SetVertAlign(2);
                H->SetAlign(Scheme == dsTableClassic ? 2 : 0);
                H->SetLineColor(Scheme == dsTableClassic ? QStringLiteral("#CCCC00") : QStringLiteral("#FF8000"));
            }
            SetHeaderFont(H, Scheme);
            H->SetLeftPix(L);
            H->SetWidthPix(CellWidth);
            H->SetHeightPix(CellHeight(HeaderBand, Scheme, true));
            if (C.Wrap) {
                // The wrapped caption's height decides the header band's.
                H->SetWordWrap(true);
                // Stretching is on only while AdjustBounds works out the height the wrapped text
                // needs at the width set above. Afterwards the label has a fixed height again,
                // which the end of the function raises together with the band.
                H->SetAutoStretch(true);
                const qint32 Lines = H->AdjustBounds(nullptr, F, false).height();
                H->SetAutoStretch(false);
                // Adds back the difference between band and label, which is negative in the
                // classic look. With a band of 20, a label of 18 and text 32 high, the band needs
                // 34.
                HeaderHeight = std::max(HeaderHeight, Lines + HeaderBand->HeightPix() - H->HeightPix());
            }

            // Data.
            TKMPrintable* D;
            // Stays null for pictures and check boxes, which have no text settings; the text-only
            // calls below test it for that reason.
            TKMLabel* DText = nullptr;
            // Tested before the type, so a computed column is always a TKMExpression, even when
            // its result is boolean or a picture. Its text is kept as written, while field names
            // are put in upper case for the data objects.
            if (IsExpr) {
                auto* E = new TKMExpression(DataBand);
                E->SetText(F);
                DText = E;
                D = E;
            } else if (Type == ftGraphic) {
                auto* I = new TKMDBImage(DataBand);
                I->SetSource(F.toUpper());
                I->SetSourceType(1);
                I->SetStretch(true);
                D = I;
            } else if (Type == ftBoolean) {
                auto* Check = new TKMDBCheckbox(DataBand);
                Check->SetSource(F.toUpper());
                D = Check;
            } else {
                auto* T = new TKMDBText(DataBand);
                T->SetText(F.toUpper());
                DText = T;
                D = T;
            }
            // Lets the object grow with the text of the row instead of cutting it at one line.
            if (DText && IsMemoType(Type)) {
                DText->SetAutoStretch(true);
                DText->SetWordWrap(true);
            }
            if (Scheme > dsTableClassic) {
                if (DText)
                    DText->SetFontSize(9);
                D->SetTopPix(1);
            } else {
                FullFrame(D);
                D->SetLineColor(QStringLiteral("#CCCCBB"));
                if (DText)
                    DText->SetVertAlign(2);
            }
            if (DText)
                DText->SetAlign(Align);
            D->SetLeftPix(L);
            D->SetWidthPix(CellWidth);
            D->SetHeightPix(CellHeight(DataBand, Scheme, false));

            // Totals of numeric fields (not of counters nor of computed columns).
            if (!IsExpr && Numeric && Type != ftAutoInc) {
                // Each row ties a caller's flag to the band that shows the sum, the level passed
                // to DefaultTotalsExpression and the calculation type that goes with that band.
                const struct {
                    bool Show;
                    TKMBandIndex Band;
                    qint32 Level;
                    qint32 CalcType;
                } Totals[3] = {{ShowGroupFooters, biGroupTotals, 1, 2},
                               {ShowPageTotals, biPageTotals, -1, 1},
                               {ShowTotals, biTotals, 0, 0}};
                for (const auto& T : Totals) {
                    if (!T.Show)
                        continue;
                    TKMBand* Band = Report->Bands(T.Band);
                    // The page and report totals bands are switched on only here, so asking for
                    // totals does not show them when no column can be summed.
                    Band->SetVisible(true);
                    if (Scheme == dsShadowed || Scheme == dsRounded)
                        AddColumnShape(Band, Scheme, L, W);
                    auto* E = new TKMExpression(Band);
                    E->SetText(DefaultTotalsExpression(T.Level, F));
                    E->SetCalcType(T.CalcType);
                    if (Scheme > dsTableClassic) {
                        if (Scheme == dsGrayed)
                            E->SetBackgroundColor(QStringLiteral("#C0C0C0"));
                        else if (Scheme == dsShadowed)
                            E->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                        if (Scheme == dsShadowed)
                            FullFrame(E);
                        else
                            E->SetTopBorderVisible(true);
                        E->SetForegroundColor(QStringLiteral("#800000"));
                        E->SetFontSize(9);
                        E->SetTopPix(Scheme == dsShadowed ? 0 : 1);
                    } else {
                        E->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                        E->SetLineColor(QStringLiteral("#CCCCBB"));
                        FullFrame(E);
                        E->SetVertAlign(2);
                    }
                    E->SetFontBold(true);
                    E->SetAlign(1);
                    E->SetLeftPix(L);
                    E->SetWidthPix(CellWidth);
                    E->SetHeightPix(CellHeight(Band, Scheme, true));
                }
            }
            // Must agree with the sum that gave Room before the loop, or the widened columns would
            // no longer end within the page.
            L += W - 1 + Gap;
        }
        // A wrapped caption makes the header band and everything on it taller.
        const qint32 Taller = HeaderHeight - HeaderBand->HeightPix();
        // Every printable object in the band grows by the same amount, shapes included, so the
        // offsets between a label and its shadow stay as they were. In the example of 34 against
        // 20, a label of 18 becomes 32, just what its text needs. Objects that were in the band
        // before the call grow as well.
        if (Taller > 0) {
            HeaderBand->SetHeightPix(HeaderHeight);
            for (int K = 0; K < HeaderBand->ComponentCount(); ++K)
                if (auto* P = qobject_cast<TKMPrintable*>(HeaderBand->Components(K)))
                    P->SetHeightPix(P->HeightPix() + Taller);
        }
    }

    // 7.
    Report->SetModified(false);
}
