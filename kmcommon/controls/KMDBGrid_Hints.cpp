// TKMDBGrid hints: the corner button's hint, the field name, type and size over a title, and the
// whole value over a cell whose text is cut off; all shown in the program's hint window.
#include "KMDBGrid.h"

#include "kmHint.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QScreen>

namespace {

// Field types whose values get no hint over a data cell. CellHint then never reads the field, so
// its text stays empty.
bool HintlessType(TFieldType T)
{
    return T == ftUnknown || T == ftBlob || T == ftGraphic || T == ftFmtMemo || T == ftParadoxOle ||
           T == ftDBaseOle || T == ftTypedBinary;
}

// Counts only together with FRowHeightsMultiplier > 0: CellHint then gives no value hint for these
// types, while numbers and dates still get theirs.
bool IsTextType(TFieldType T)
{
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar || T == ftMemo ||
           T == ftOraClob || T == ftWideMemo;
}

QString WithoutTrailingBlanks(QString S)
{
    qsizetype N = S.size();
    // Testing N first keeps the loop off position -1, so a value of blanks alone becomes an empty
    // string, which CellHint treats as no hint.
    while (N > 0 && S.at(N - 1).isSpace())
        --N;
    S.truncate(N);
    return S;
}

// The style of the grid's cells while the pointer is over them: hints come after 25 ms (the
// pause before the next one is the platform's short one). Other widgets keep their own pauses.
class TGridHintPauses : public QProxyStyle {
public:
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* ReturnData) const override
    {
        if (Hint == SH_ToolTip_WakeUpDelay)
            return 25;
        return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
    }
};

} // namespace

void TKMDBGrid::enterEvent(QEnterEvent* Event)
{
    // Made once, when the pointer first enters. QWidget::setStyle does not take ownership of a
    // style, so the grid is made its parent and deletes it.
    if (!FHintPauses) {
        FHintPauses = new TGridHintPauses;
        FHintPauses->setParent(this);
        viewport()->setStyle(FHintPauses);
    }
    TDBGrid::enterEvent(Event);
}

// Looks at the grid as a whole: one column whose caption differs from its field name puts the
// bracketed caption into the title hints of all columns. Columns without a field do not count.
bool TKMDBGrid::HasCustomTitles() const
{
    for (int I = 0; I < Columns().Count(); ++I) {
        const TColumn* C = Columns()[I];
        if (C->Field() && C->Title().Caption() != C->FieldName())
            return true;
    }
    return false;
}

void TKMDBGrid::CellHint(const QPoint& Pos, QString& HintText, QString& HintData, QRect& HintRect)
{
    // The results are cleared first, so that each early return below means "no hint";
    // viewportEvent tests nothing but the text.
    HintText.clear();
    HintData.clear();
    HintRect = QRect();
    if (wheelpan || !FShowHint)
        return;
    TGridState Sizing;
    qint32 Index, SizingPos = 0, SizingOfs = 0;
    TGridSizingInfo Info;
    CalcSizingState(Pos.x(), Pos.y(), Sizing, Index, SizingPos, SizingOfs, Info);
    // At a place where the mouse would size something in the grid, the state is not gsNormal and
    // no hint is given.
    if (Sizing != gsNormal)
        return;
    const TGridCoord Cell = MouseCoord(Pos.x(), Pos.y());
    if (Cell.X < 0 || Cell.Y < 0)
        return;
    // Cell 0,0 is the corner button only when there is an indicator column. With IndicatorOffset()
    // 0 the same cell belongs to the first data column and is handled by the branch below.
    if (Cell.X == 0 && Cell.Y == 0 && IndicatorOffset() && FEnableCornerButton && !FCornerButtonHint.isEmpty() &&
        !FTracking) {
        HintText = FCornerButtonHint;
    } else if (Cell.X >= IndicatorOffset() && (FDataHints || FColumnHints) && !FTracking && DataLink()->Active()) {
        const TColumn* C = GetColumnAt(Cell.X);
        const TField* F = C ? C->Field() : nullptr;
        if (!F)
            return;
        if (Cell.Y < TitleOffset()) {
            if (FColumnHints) {
                // For caption Customer, field CUST, type text T and size 30 the hint reads
                // "[Customer] CUST : T(30)"; when no column has a caption of its own it reads
                // "CUST : T(30)". A size of 0 is left out.
                if (HasCustomTitles())
                    HintText = QLatin1Char('[') + C->Title().Caption() + QStringLiteral("] ");
                HintText += F->FieldName() + QStringLiteral(" : ") + FieldTypeToStr(F->DataType());
                if (F->Size() > 0)
                    HintText += QLatin1Char('(') + QString::number(F->Size()) + QLatin1Char(')');
                HintData = QStringLiteral(" : ");
            }
        } else if (FDataHints && Cell.Y > 0 && Cell.Y - TitleOffset() < DataLink()->RecordCount()) {
            const TFieldType T = F->DataType();
            const bool NoText = HintlessType(T) || (IsTextType(T) && FRowHeightsMultiplier > 0);
            if (!NoText) {
                // The record of the cell, for the time of the reading.
                TDataLinkRecordGuard Guard(*DataLink());
                // Rows count from the top of the grid, records from the first one below the title:
                // with TitleOffset() 1, Cell.Y 3 is record 2. The condition above has already kept
                // the number below RecordCount().
                DataLink()->SetActiveRecord(Cell.Y - TitleOffset());
                try {
                    HintText = F->AsString();
                } catch (...) {
                    // A value that cannot be read just has no hint; an exception must not leave a
                    // Qt event handler.
                    HintText.clear();
                }
            }
            // This changes the text shown in the hint. The measuring below drops trailing blanks
            // in either case, so blanks alone never make a text count as cut off.
            if (FTrimTrailingSpaces)
                HintText = WithoutTrailingBlanks(HintText);
            if (!HintText.isEmpty()) {
                // A text that fits its cell needs no hint.
                QFont Measure = C->Font();
                const QFontMetrics M(Measure);
                // The rectangle is large enough that nothing wraps, but line breaks in the value
                // still start new lines and add to the height.
                const QRect Size = M.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                                                  WithoutTrailingBlanks(HintText));
                // Both directions have to fit. In a cell 80 wide and 17 high a text of 75 by 15
                // gets no hint, while one of 90 by 15 or 40 by 30 does.
                if (C->Width() >= Size.width() && DefaultRowHeight() >= Size.height())
                    HintText.clear();
            }
        }
    }
    // One pixel larger than the cell on each side, in viewport coordinates. Without a text the
    // rectangle stays empty.
    if (!HintText.isEmpty())
        HintRect = CellRect(Cell.X, Cell.Y).adjusted(-1, -1, 1, 1);
}

void TKMDBGrid::HideHintWindow()
{
    if (FHintWindow && FHintWindow->isVisible())
        FHintWindow->hide();
}

bool TKMDBGrid::viewportEvent(QEvent* Event)
{
    // Tool tip events end here, with or without a text; the base class gets the other events.
    if (Event->type() == QEvent::ToolTip) {
        const auto* He = static_cast<QHelpEvent*>(Event);
        QString Text, Data;
        QRect R;
        CellHint(He->pos(), Text, Data, R);
        if (Text.isEmpty()) {
            HideHintWindow();
            Event->ignore();
            return true;
        }
        // Made for the first hint and used again for later ones, which is why HideHintWindow has
        // to allow for a null pointer.
        if (!FHintWindow) {
            FHintWindow = new TkmHint(this);
            FHintWindow->setObjectName(QStringLiteral("GridHint"));
        }
        const QScreen* S = screen();
        QRect HR = FHintWindow->CalcHintRect(S ? S->geometry().width() : 800, Text, Data);
        // A value's hint lies over its cell; the others below the pointer.
        const TGridCoord Cell = MouseCoord(He->pos().x(), He->pos().y());
        // R is in viewport coordinates and the window needs global ones. Title and corner hints go
        // 20 pixels below the pointer instead, so that it does not cover them.
        if (Cell.Y > 0 && Cell.Y >= TitleOffset() && !(Cell.X == 0 && Cell.Y == 0))
            HR.moveTopLeft(viewport()->mapToGlobal(R.topLeft()));
        else
            HR.moveTopLeft(He->globalPos() + QPoint(0, 20));
        FHintRect = R;
        FHintWindow->ActivateHintData(HR, Text, Data);
        return true;
    }
    return TDBGrid::viewportEvent(Event);
}

void TKMDBGrid::leaveEvent(QEvent* Event)
{
    HideHintWindow();
    TDBGrid::leaveEvent(Event);
}
