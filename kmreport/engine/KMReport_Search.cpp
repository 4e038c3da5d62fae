// The preview's text search and hit testing on the current page: the page's records become cell
// positions in reading order, and the objects are read back from their records one by one.
#include "KMReport.h"
#include "KMReport_PageStream.h"

#include "KMReport_TextObjects.h"
#include "kmReportCellPos.h"

// Walks the page's label positions in sorted order and returns the rectangle of the first match
// strictly after StartRect's top left corner. From (40, 100), a label at left 41, top 100 is
// tried, one at exactly (40, 100) is not. An empty result means no page stream or no match.
QRect TKMReport::PreviewFindTextStatic(const QRect& StartRect, const QString& SearchText, bool Down, bool MatchCase,
                                       bool WholeWord)
{
    Q_UNUSED(Down);
    QIODevice* S = PageStream();
    if (!S)
        return QRect();
    TkmPageStreamPositionGuard Guard(S);
    TkmReportCellPositions Positions;
    Positions.SetReportEngineVersion(FReportOptions->EngineVersion());
    Positions.SetHorzCellDiff(1);
    Positions.SetVertCellDiff(1);
    GetPageCellPositions(FFormatState.CurrentPage, TStringArray{QStringLiteral("TkmLabel")}, Positions);
    Positions.Sort();

    // All four values are tested because a zero-sized rectangle elsewhere, such as (5, 9, 0, 0),
    // is still a real start point.
    const bool StartEmpty =
        StartRect.x() == 0 && StartRect.y() == 0 && StartRect.width() == 0 && StartRect.height() == 0;
    const QString Wanted = MatchCase ? SearchText : SearchText.toLower();
    for (int K = 0; K < Positions.Count(); ++K) {
        const TkmReportCellPosition* P = Positions.Items(K);
        if (P->PageNum() != FFormatState.CurrentPage)
            continue;
        // From the empty rectangle every position of the page counts, (0, 0) included.
        if (!StartEmpty &&
            !(P->Top() > StartRect.y() || (P->Top() == StartRect.y() && P->Left() > StartRect.x())))
            continue;
        // The position leads to the record's kind, which has to be read before TakePageRecord goes
        // on with the rest.
        S->seek(P->StreamPos());
        const qint32 Kind = ReadStreamInt32(*S);
        QRect Rect;
        bool Read;
        std::unique_ptr<TKMPrintable> Obj = TakePageRecord(Kind, nullptr, Rect, Read);
        auto* Label = qobject_cast<TKMLabel*>(Obj.get());
        if (!Read || !Label)
            continue;
        QString Text;
        Label->GetSearchText(Text);
        if (!MatchCase)
            Text = Text.toLower();
        if (WholeWord ? Text == Wanted : Text.contains(Wanted))
            return Rect;
    }
    return QRect();
}

// Returns the first object in sorted order whose rectangle holds P, so order decides between
// overlapping ones. The caller owns the rebuilt object.
std::unique_ptr<TKMPrintable> TKMReport::PreviewObjectAtPos(const QPoint& P, bool AllObjects)
{
    QIODevice* S = PageStream();
    if (!S)
        return nullptr;
    TkmPageStreamPositionGuard Guard(S);
    TkmReportCellPositions Positions;
    Positions.SetReportEngineVersion(FReportOptions->EngineVersion());
    Positions.SetHorzCellDiff(1);
    Positions.SetVertCellDiff(1);
    GetPageCellPositions(FFormatState.CurrentPage, TStringArray(), Positions);
    Positions.Sort();

    for (int K = 0; K < Positions.Count(); ++K) {
        const TkmReportCellPosition* Pos = Positions.Items(K);
        // Types 101, 204 or 307 pass; 100 and 200 leave remainder 0 and need AllObjects. Testing
        // here spares rebuilding objects that would be refused.
        const qint32 T = Pos->ObjectType() % 100;
        const bool Common = Pos->ObjectType() > 100 && (T == 1 || T == 4 || T == 6 || T == 7);
        if (!Common && !AllObjects)
            continue;
        S->seek(Pos->StreamPos());
        const qint32 Kind = ReadStreamInt32(*S);
        QRect Rect;
        bool Read;
        std::unique_ptr<TKMPrintable> Obj = TakePageRecord(Kind, nullptr, Rect, Read);
        // Right and bottom edges are outside: x 10 with width 5 covers 10 to 14.
        if (Read && P.x() >= Rect.x() && P.x() < Rect.x() + Rect.width() && P.y() >= Rect.y() &&
            P.y() < Rect.y() + Rect.height())
            return Obj;
    }
    return nullptr;
}
