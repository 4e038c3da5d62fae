// The inspector's ellipsis button: the dialog of the current row (colour, font, expression
// builder, text editor, variables list) and writing its result back through the row.
#include "Insp.h"
#include "KMCtrl_Combos.h"

#include "ExprFrm.h"
#include "InspFontDialog.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_TextObjects.h"
#include "PropEdFrm.h"
#include "kmGdiColor.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"
#include "listf.h"
#include "kmUndoRedo.h"

#include <QColorDialog>
#include <QFontInfo>
#include <QPlainTextEdit>

namespace {

bool IsColourRow(qint32 Code)
{
    for (qint32 C : {101, 112, 163, 222, 225, 244, 1244})
        if (C == Code)
            return true;
    return false;
}

QColor HtmlOr(const QString& Text, const QColor& Fallback)
{
    try {
        const TColor C = HtmlToColor(Text);
        return C == clNone ? Fallback : ToQColor(C);
    } catch (...) {
        return Fallback;
    }
}

TColor ToTColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

} // namespace

void TInspFrm::GridEllipsisClick(bool FromGrid)
{
    const qint32 Row = Grid->Row();
    const qint32 Code = RowCodeOf(Row);
    if (Code < 0 || !Designer)
        return;
    TKMReport* R = Designer->Report();
    const QList<TKMPrintable*> Sel = Designer->SelectedObjects();
    TKMPrintable* Obj = Sel.size() == 1 ? Sel.first() : nullptr;
    const TkmReportDataSourceType DST = R ? R->DataOptions()->DataSourceType() : rdstDB;
    TDataSet* DS = R ? R->DataOptions()->Dataset() : nullptr;
    const QString Cell = Grid->Cells(1, Row);
    auto Put = [this, Row](const QString& Value) {
        SetRowValue(Row, Value);
        ApplyRow(Row);
    };
    if (Hooks.DeactivateApp)
        Hooks.DeactivateApp();

    if (IsColourRow(Code) && Cell.trimmed().startsWith(QLatin1Char('='))) {
        QString E = Cell.trimmed();
        if (EditExpression(E, etyReport, QString(), false, DST, DS, false, this))
            Put(E);
    } else if (IsColourRow(Code)) {
        QColorDialog Dlg(this);
        Dlg.setObjectName(QStringLiteral("ColorDialog"));
        Dlg.setOption(QColorDialog::DontUseNativeDialog);
        const QString T = Cell.trimmed();
        if (T.size() == 7)
            Dlg.setCurrentColor(HtmlOr(T, Qt::black));
        if (Dlg.exec() == QDialog::Accepted)
            Put(ColorToHtml(ToTColor(Dlg.currentColor())));
    } else if (Code == 2 || Code == 16 || Code == 17 || Code == 142 || Code == 162 || Code == 172 || Code == 312) {
        QString E = Cell;
        if (EditExpression(E, etyReport, QString(), Code == 172, DST, DS, false, this))
            Put(E);
    } else if (Code == 161 && Obj) {
        QString E = Obj->OnPrint();
        if (EditExpression(E, etyReportOnPrint, GetLangStr(40073), false, DST, DS, false, this))
            Put(E);
    } else if (Code == 202 && qobject_cast<TKMImage*>(Obj)) {
        auto* Img = qobject_cast<TKMImage*>(Obj);
        TPropEdFrm Dlg(this);
        Dlg.SetPictureMode(GetLangStr(40425), *Img->Bitmap());
        if (Dlg.exec() == QDialog::Accepted) {
            Img->AssignPicture(Dlg.Picture().Image());
            // The row shows the new picture's size and is applied as if typed.
            Designer->Cancelling(Row);
            ApplyRow(Row);
            if (TkmReportDesignerBox* B = Designer->Box())
                B->RedrawArea(darSelection);
        }
    } else if ((Code == 1 || Code == 301) && R) {
        TPropEdFrm Dlg(this);
        auto* L = qobject_cast<TKMLabel*>(Obj);
        if (Designer->AbsIndex == 0)
            Dlg.SetTextMode(GetLangStr(40006), R->ReportOptions()->Description());
        else if (L)
            Dlg.SetTextMode(GetLangStr(40301), L->Text(), L->FontName());
        else
            Dlg.SetTextMode(GetLangStr(40301), Cell);
        Dlg.Memo1->selectAll();
        if (Dlg.exec() == QDialog::Accepted)
            Put(Dlg.Memo1->toPlainText());
    } else if (Code == 0 && R) {
        TListFrm Dlg(parentWidget() && !isWindow() ? window() : this);
        Dlg.IsVariables = true;
        Dlg.setProperty("HelpTopic", QStringLiteral("property-global-variables"));
        Dlg.setWindowTitle(GetLangStr(40642));
        Dlg.SetLines(R->ReportOptions()->Variables());
        if (Dlg.exec() == QDialog::Accepted)
            Put(Dlg.Lines().join(QLatin1Char('\n')));
    } else if ((Code == 241 || Code == 251) && qobject_cast<TKMLabel*>(Obj)) {
        FontDialog(qobject_cast<TKMLabel*>(Obj), Code == 251, Row);
    }

    if (Hooks.ActivateApp)
        Hooks.ActivateApp();
    if (FromGrid && isWindow())
        raise();
}

void TInspFrm::FontDialog(TKMLabel* L, bool Highlight, qint32 Row)
{
    const QString OldName = Highlight ? L->HighlightFontName() : L->FontName();
    QFont F(OldName);
    F.setPointSize(std::max(1, Highlight ? L->HighlightFontSize() : L->FontSize()));
    F.setBold(Highlight ? L->HighlightFontBold() : L->FontBold());
    F.setItalic(Highlight ? L->HighlightFontItalic() : L->FontItalic());
    F.setUnderline(Highlight ? L->HighlightFontUnderline() : L->FontUnderline());
    F.setStrikeOut(Highlight ? L->HighlightFontStrikeOut() : L->FontStrikeOut());
    // The colour text may be empty or an expression: the dialog then starts from window text,
    // and the text stays as it is unless the user chooses a colour in the dialog.
    const QString OldColour = Highlight ? L->HighlightForegroundColor() : L->ForegroundColor();
    const QString Colour = OldColour.trimmed();
    const QColor WindowText = ToQColor(clWindowText);
    TInspFontDialog Dlg(this);
    // The list shows the family the label is drawn with (a name that no installed family has is
    // drawn with another one); that family kept, the label keeps its own name.
    const QString Drawn = TKMFontCombo::FamilyName(QFontInfo(F).family());
    QFont Start(F);
    Start.setFamily(Drawn);
    Dlg.SetCurrentFont(Start);
    Dlg.SetStartColor(Colour.isEmpty() || Colour.startsWith(QLatin1Char('=')) ? WindowText : HtmlOr(Colour, WindowText));
    Dlg.SetCharsetVisible(!Highlight);
    if (!Highlight)
        Dlg.SetCharset(L->FontCharset());
    if (Dlg.exec() != QDialog::Accepted)
        return;
    const QFont N = Dlg.CurrentFont();
    const QString Chosen = TKMFontCombo::FamilyName(N.family());
    const QString NewName = Chosen.compare(Drawn, Qt::CaseInsensitive) == 0 ? OldName : Chosen;
    const QString NewColour = Dlg.ColorChosen() ? ColorToHtml(ToTColor(Dlg.Color())) : OldColour;
    TKMReport* R = Designer->Report();
    // Every value of the dialog is one undoable step.
    R->UndoRedoManager()->RunAsOneStep([&](const auto& Execute) {
        if (Highlight) {
            L->SetHighlightFontName(NewName);
            L->SetHighlightFontSize(N.pointSize());
            L->SetHighlightFontBold(N.bold());
            L->SetHighlightFontItalic(N.italic());
            L->SetHighlightFontUnderline(N.underline());
            L->SetHighlightFontStrikeOut(N.strikeOut());
            L->SetHighlightForegroundColor(NewColour);
        } else {
            L->SetFontName(NewName);
            L->SetFontCharset(Dlg.Charset());
            L->SetFontSize(N.pointSize());
            L->SetFontBold(N.bold());
            L->SetFontItalic(N.italic());
            L->SetFontUnderline(N.underline());
            L->SetFontStrikeOut(N.strikeOut());
            L->SetForegroundColor(NewColour);
        }
        Execute();
        if (!Highlight && L->AutoSize()) {
            L->AdjustBounds(nullptr, L->Text(), true);
            Execute();
        }
    });
    // The step is on the undo list only now: the designer's undo and save commands follow it.
    if (R->OnChange)
        R->OnChange(this);
    if (TkmReportDesignerBox* B = Designer->Box()) {
        B->RedrawArea(darSelection);
        B->UpdateSelectRect();
        B->RedrawArea(darSelection);
    }
    // The rows below show the new values; the one right below the font row is applied, which
    // refreshes the designer's format controls.
    for (qint32 I = Row + 1; I < Grid->RowCount(); ++I)
        Designer->Cancelling(I);
    if (Row + 1 < Grid->RowCount())
        ApplyRow(Row + 1);
}
