// The design surface: restyling a table-like report in one of six schemes.
//
// The restyle is worked out on a copy of the report (direct changes, no undo commands) and
// then brought into the report as one undo step: every object of the styled bands and of the
// sheet is replaced by its restyled text, and the band heights and column mode are set through
// their setters. One Undo therefore brings back the report exactly as it was, the user's own
// shapes included.
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmComponentStreams.h"
#include "kmReportCommands.h"

#include <QGuiApplication>
#include <QSet>
#include <cmath>

namespace {

// Rounding to the nearest integer, halves to even.
qint32 Round(double V) { return qint32(std::nearbyint(V)); }

// Leaves out index 0 and the page footer, so the objects of those two bands are neither restyled
// nor replaced in the report.
bool IsStyledBand(qint32 Index) { return Index >= 1 && Index <= 12 && Index != biPageFooter; }

// Returns the first shape or null. Callers delete the result and search again from the start, so
// no index is held across a change of the component list.
TKMShape* FindFirstShape(TKMComponent* Parent)
{
    for (int i = 0; i < Parent->ComponentCount(); ++i)
        if (auto* Shape = qobject_cast<TKMShape*>(Parent->Components(i)))
            return Shape;
    return nullptr;
}

// Works on a copy of the report, in a fixed order: old shapes out, band heights, objects, then the
// shadow shapes. The later steps read what the earlier ones set.
class TSchemeStyler {
public:
    TSchemeStyler(TKMReport* Report, qint32 Scheme, bool Enlarged) : R(Report), S(Scheme), C(Enlarged) {}

    void Run()
    {
        for (qint32 b = 1; b <= 12; ++b) {
            if (!IsStyledBand(b))
                continue;
            // Shapes go first so that applying a scheme twice does not stack a second set of
            // shadows on the first.
            while (TKMShape* Shape = FindFirstShape(R->Bands(b)))
                delete Shape;
        }
        while (TKMShape* Shape = FindFirstShape(R))
            delete Shape;
        for (qint32 b = 1; b <= 12; ++b) {
            if (!IsStyledBand(b))
                continue;
            TKMBand* Band = R->Bands(b);
            // The band grows before its objects are styled, because title objects take their
            // height from the band.
            if (C)
                Band->SetHeightMM(Band->HeightMM() * 1.4f);
            for (int i = 0; i < Band->ComponentCount(); ++i)
                if (auto* Obj = qobject_cast<TKMPrintable*>(Band->Components(i)))
                    ApplySchemeToObject(Obj, b);
        }
        for (int i = 0; i < R->ComponentCount(); ++i)
            if (auto* Obj = qobject_cast<TKMPrintable*>(R->Components(i)))
                ApplySchemeToObject(Obj, -1);
        // Shadows come last since they copy the final position and size of each object. The data
        // band gets none.
        if (S == 3 || S == 4) {
            for (qint32 b = 1; b <= 12; ++b)
                if (IsStyledBand(b) && b != biData)
                    AddShadowShapes(R->Bands(b));
            AddShadowShapes(R);
        }
    }

private:
    // B is the band index, or -1 for objects lying on the sheet itself. Sheet and title share the
    // first branch, which leaves left, top and width alone even when enlarging.
    void ApplySchemeToObject(TKMPrintable* Obj, qint32 B)
    {
        auto* Label = qobject_cast<TKMLabel*>(Obj);
        if (B <= 1) {
            const bool Title = B == 1;
            if (Label) {
                // A title label in scheme 3 gets 8 + 1 + 1 = 10, and a sheet label in scheme 0
                // gets 8. When enlarging, the label's own size counts instead: 9 gives 12.6,
                // rounded to 13.
                Label->SetFontSize(C ? Round(Label->FontSize() * 1.4) : 8 + (S >= 2 ? 1 : 0) + (Title ? 1 : 0));
                Label->SetVertAlign(2);
            }
            if (qobject_cast<TKMShape*>(Obj))
                return;
            if (S == 3 || S == 4) {
                if (Title)
                    Obj->SetHeightMM(R->Bands(biReportTitle)->HeightMM() - 1.5f);
                // Scheme 4 keeps the object's own background and frame here; scheme 3 sets both.
                if (S == 3) {
                    Obj->SetBackgroundColor(QStringLiteral("#FFFFFF"));
                    Obj->SetFrame(15);
                }
            } else {
                if (Title)
                    Obj->SetHeightMM(R->Bands(biReportTitle)->HeightMM());
                Obj->SetBackgroundColor(QString());
                Obj->SetFrame(0);
            }
            return;
        }
        // B is 2 or more from here on, so the lookup cannot give null.
        TKMBand* Band = R->Bands(B);
        // Schemes 0 and 1 differ just in the column header, by its line colour and the alignment
        // of its labels.
        if (S == 0 || S == 1) {
            Obj->SetFrame(15);
            Obj->SetTopPix(0);
            if (Label)
                Label->SetFontSize(C ? Round(Label->FontSize() * 1.4) : 8);
            if (B == biColumnHeader) {
                Obj->SetBackgroundColor(QStringLiteral("#FFFFDD"));
                if (Label) {
                    Label->SetForegroundColor(QStringLiteral("#800000"));
                    Label->SetVertAlign(2);
                    Label->SetAlign(S == 1 ? 2 : 0);
                }
                Obj->SetLineColor(S == 1 ? QStringLiteral("#CCCC00") : QStringLiteral("#FF8000"));
            } else {
                Obj->SetBackgroundColor(B == biTotals ? QStringLiteral("#FFFFDD") : QStringLiteral("#FFFFFF"));
                Obj->SetLineColor(QStringLiteral("#CCCCBB"));
                if (Label)
                    Label->SetVertAlign(2);
            }
        } else {
            // Scheme 3 frames all of these bands alike. In schemes 2, 4 and 5 the column and group
            // headers get 8, the data band 0 and the remaining bands, subgroup headers included,
            // 4.
            quint16 Frame = 0;
            if (S == 3)
                Frame = 15;
            else if (B == biColumnHeader || B == biGroupHeader)
                Frame = 8;
            else if (B != biData)
                Frame = 4;
            Obj->SetFrame(Frame);
            Obj->SetTopPix(S == 3 ? 0 : 1);
            if (B == biColumnHeader || B == biTotals) {
                Obj->SetBackgroundColor(S == 5   ? QStringLiteral("#C0C0C0")
                                        : S == 3 ? QStringLiteral("#FFFFDD")
                                                 : QString());
                // The totals share the background of the column header but keep their own line
                // colour.
                if (B == biColumnHeader)
                    Obj->SetLineColor(QStringLiteral("#000000"));
            } else
                Obj->SetBackgroundColor(S == 3 || S == 4 ? QStringLiteral("#FFFFFF") : QString());
            if (Label) {
                Label->SetForegroundColor(B == biData           ? QStringLiteral("#000000")
                                          : B == biColumnHeader ? QStringLiteral("#000080")
                                                                : QStringLiteral("#800000"));
                if (B == biColumnHeader)
                    Label->SetAlign(2);
                Label->SetFontSize(C ? Round(Label->FontSize() * 1.4) : 9);
            }
        }
        // For a band of 20 pixels the object becomes 20 high in schemes 0 and 1, 19 in scheme 2
        // and 18 from scheme 3 on. In scheme 3 the object sits at 0 and its shadow at 2, so the
        // shadow ends exactly at the band's lower edge.
        if (!C)
            Obj->SetHeightPix(Band->HeightPix() - (S >= 2 ? 1 : 0) - (S >= 3 ? 1 : 0));
        else {
            // Left and width are rounded separately, so touching objects can end up a pixel apart:
            // left 11 and width 6 become 15 and 8, ending at 23, while a neighbour at 17 moves to
            // 24.
            Obj->SetHeightPix(Round(Obj->HeightPix() * 1.4));
            Obj->SetWidthPix(Round(Obj->WidthPix() * 1.4));
            Obj->SetLeftPix(Round(Obj->LeftPix() * 1.4));
        }
    }

    // A shape behind each label, picture, check box and rich text of the parent: a black shadow
    // 2 pixels down and right (Shadowed) or a rounded grey plate (Rounded). Each new shape goes
    // to the front of the drawing order, so the scan meets the object again at the next
    // position; the names already handled make it skip it.
    void AddShadowShapes(TKMComponent* Parent)
    {
        QSet<QString> Done;
        // The count is read anew on each pass because the list grows. With A and B, position 0
        // handles A and gives S1, A, B; position 1 skips A; position 2 handles B and gives S2, S1,
        // A, B; position 3 skips B.
        for (int p = 0; p <= 200 && p < Parent->ComponentCount(); ++p) {
            auto* Obj = qobject_cast<TKMPrintable*>(Parent->Components(p));
            if (!Obj || Done.contains(Obj->Name()))
                continue;
            // Shapes are not among these classes, so a new shadow gets no shadow of its own.
            if (!(qobject_cast<TKMLabel*>(Obj) || qobject_cast<TKMImage*>(Obj) || qobject_cast<TKMCheckbox*>(Obj)
                  || qobject_cast<TKMRichText*>(Obj)))
                continue;
            const QRect Rect(Obj->LeftPix(), Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix());
            auto* Shape = new TKMShape(Parent);
            // The copy hands out the name, and the create commands later carry it into the report.
            Shape->SetName(R->CompNameCreate(QStringLiteral("Shape")));
            Shape->SetWidthPix(Rect.width());
            Shape->SetHeightPix(Rect.height());
            if (S == 4) {
                Shape->SetBackgroundColor(QStringLiteral("#CCCCBB"));
                Shape->SetShape(1);
                Shape->SetTopPix(0);
                Shape->SetLeftPix(Rect.x());
            } else {
                Shape->SetBackgroundColor(QStringLiteral("#000000"));
                Shape->SetTopPix(2);
                Shape->SetLeftPix(Rect.x() + 2);
            }
            Shape->SetZOrder(0);
            Done.insert(Obj->Name());
        }
    }

    TKMReport* R;
    qint32 S;
    bool C;
};

} // namespace

void TkmReportDesignerBox::RecreateReportBySchema(qint32 Schema)
{
    // The Ctrl key counts if it is down at the moment of this call. Callers that must not depend
    // on the keyboard use the overload with two arguments.
    RecreateReportBySchema(Schema, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

void TkmReportDesignerBox::RecreateReportBySchema(qint32 Schema, bool Enlarged)
{
    if (!FReport)
        return;
    // The restyle on a copy with the same page geometry, its objects read from their texts so
    // that every millimetre value is kept exactly.
    TKMReport Copy;
    const TkmReportPageOptions* Page = FReport->PageOptions();
    // The styler mixes pixels and millimetres, so the copy needs the report's own scale before any
    // object is read into it.
    Copy.PageOptions()->SetScreenPixInMM(Page->ScreenPixInMMx(), Page->ScreenPixInMMy());
    Copy.PageOptions()->Assign(Page);
    Copy.Sizing(Page->PageW(), Page->PageH());
    const auto CopyObjects = [&Copy](TKMComponent* From, TKMComponent* To, qint32 BandIndex) {
        TReportLoadingScope Loading(&Copy, BandIndex);
        for (int i = 0; i < From->ComponentCount(); ++i) {
            TKMComponent* C = From->Components(i);
            // Components that are not printable are passed over here and in both loops below, so
            // they stay in the report untouched.
            if (!qobject_cast<TKMPrintable*>(C))
                continue;
            TPersistentClass Class = FindClass(C->ClassName());
            TKMPersistent* Created = Class->Create ? Class->Create(To) : nullptr;
            auto* Obj = qobject_cast<TKMComponent*>(Created);
            // No command has been queued yet, so an unknown class ends the restyle with the
            // report's objects unchanged.
            if (!Obj) {
                delete Created;
                throw EClassNotFound(C->ClassName());
            }
            DfmTextToComponent(ComponentToDfmText(C), Obj);
        }
    };
    // Bands that are not styled are copied too, which lets the copy know the names of their
    // objects when it makes up names for new shapes.
    for (qint32 b = 0; b < ReportBandCount; ++b) {
        TKMBand* Band = Copy.Bands(b);
        Band->SetVisible(FReport->Bands(b)->Visible());
        Band->SetHeightMM(FReport->Bands(b)->HeightMM());
        CopyObjects(FReport->Bands(b), Band, b);
    }
    CopyObjects(FReport, &Copy, -1);
    TSchemeStyler(&Copy, Schema, Enlarged).Run();

    // Into the report as one step: the old objects of each styled owner go, the restyled ones
    // come in their order with their names.
    SelectReport();
    // Parallel lists: entry o of one is the counterpart of entry o of the other.
    QList<TKMComponent*> Owners;
    QList<TKMComponent*> CopyOwners;
    for (qint32 b = 1; b <= 12; ++b)
        if (IsStyledBand(b)) {
            Owners << FReport->Bands(b);
            CopyOwners << Copy.Bands(b);
        }
    Owners << FReport;
    CopyOwners << &Copy;
    {
        TDesignTransaction Transaction(FReport);
        TUndoRedoManager* Manager = FReport->UndoRedoManager();
        // The deletions are queued ahead of the creations, so the old names are free when the
        // restyled objects arrive with the same ones.
        for (TKMComponent* Owner : Owners)
            for (int i = Owner->ComponentCount() - 1; i >= 0; --i)
                if (qobject_cast<TKMPrintable*>(Owner->Components(i)))
                    Manager->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
                        FReport, Owner->Components(i), QString(), Owner, false, false, false, QString(), QString()));
        for (qsizetype o = 0; o < Owners.size(); ++o) {
            TKMComponent* From = CopyOwners[o];
            for (int i = 0; i < From->ComponentCount(); ++i) {
                TKMComponent* C = From->Components(i);
                if (!qobject_cast<TKMPrintable*>(C))
                    continue;
                // The text, name and class are taken from the copy now, so the command does not
                // depend on the copy, which ends with this function. List order keeps the shadows
                // behind their objects.
                Manager->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
                    FReport, nullptr, ComponentToDfmText(C), Owners[o], false, false, false, C->Name(),
                    C->ClassName()));
            }
        }
        // Without enlarging, the styler leaves the band heights alone and there is nothing to
        // carry over.
        if (Enlarged)
            for (qint32 b = 1; b <= 12; ++b)
                if (IsStyledBand(b))
                    FReport->Bands(b)->SetHeightMM(Copy.Bands(b)->HeightMM());
        FReport->ReportOptions()->SetEnableColumns(true);
        // Executes the queue and closes the transaction. If something above throws, the destructor
        // closes it instead.
        Transaction.Run();
    }
    FReport->SetModified(true);
    if (OnNeedUpdateTree)
        OnNeedUpdateTree(this);
    SelectReport();
    RedrawArea(darAll);
}
