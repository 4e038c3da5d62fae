// The designer window comes back where the user left it: its bounds and maximised state, the
// five tool bars, the tool windows, and the layout of the left dock panel ("ReportLeftDock":
// the panel's own layout bytes followed by its width as a 32-bit little-endian integer).
#include "Rep.h"

#include "Insp.h"
#include "KMCtrl_Splitter.h"
#include "kmDesignerHost.h"
#include "kmDock.h"
#include "kmMenu.h"
#include "kmSettingsStore.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtEndian>

namespace {

const QString SecPlacement = QStringLiteral("Placement");
const QString SecSettings = QStringLiteral("Settings");

// Set at the first opening of a program run: the monitor check runs only before it.
bool PlacementChecked = false;

// The monitor that holds the largest part of R; null when R lies outside every monitor.
QScreen* ScreenOf(const QRect& R)
{
    QScreen* Best = nullptr;
    qint64 BestArea = 0;
    for (QScreen* S : QGuiApplication::screens()) {
        const QRect I = S->geometry().intersected(R);
        const qint64 Area = qint64(I.width()) * I.height();
        if (!I.isEmpty() && Area > BestArea) {
            BestArea = Area;
            Best = S;
        }
    }
    return Best;
}

} // namespace

void TRepFrm::ResetPlacementCheck()
{
    PlacementChecked = false;
}

QByteArray TRepFrm::LeftDockLayout() const
{
    QByteArray Bytes = LeftDockPanel->saveState();
    const qint32 W = LeftDockPanel->width();
    char Le[4];
    qToLittleEndian<qint32>(W, Le);
    Bytes.append(Le, 4);
    return Bytes;
}

bool TRepFrm::RestoreLeftDockLayout(const QByteArray& Bytes, qint32& Width)
{
    if (Bytes.size() < 4)
        return false;
    Width = qFromLittleEndian<qint32>(Bytes.constData() + Bytes.size() - 4);
    // Settings come from outside: a width beyond any screen is no layout of this panel.
    if (Width < 0 || Width > 100000)
        return false;
    return LeftDockPanel->restoreState(Bytes.left(Bytes.size() - 4));
}

void TRepFrm::LoadPlacement()
{
    TkmSettingsStore Ini;
    FResizeDetached = true;
    const QRect Cur = geometry();
    const qint32 L = Ini.ReadInteger(SecPlacement, QStringLiteral("RBuilderLeft"), Cur.left());
    const qint32 T = Ini.ReadInteger(SecPlacement, QStringLiteral("RBuilderTop"), Cur.top());
    const qint32 R = Ini.ReadInteger(SecPlacement, QStringLiteral("RBuilderRight"), Cur.left() + Cur.width());
    const qint32 B = Ini.ReadInteger(SecPlacement, QStringLiteral("RBuilderBottom"), Cur.top() + Cur.height());
    const bool Maximized = Ini.ReadBool(SecPlacement, QStringLiteral("RBuilderMaximized"), false);
    QRect Rect(L, T, qMax(0, R - L), qMax(0, B - T));
    if (!PlacementChecked) {
        QScreen* A = DesignerHost ? ScreenOf(DesignerHost->HostFrame()) : nullptr;
        QScreen* S = ScreenOf(Rect);
        if (A && (!S || S != A))
            Rect = A->availableGeometry();
        else if (!A && !S && QGuiApplication::primaryScreen())
            Rect = QGuiApplication::primaryScreen()->availableGeometry();
        PlacementChecked = true;
    }
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(Rect);
    if (Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    FResizeDetached = false;

    for (TkmToolBar* Bar : {Panel1, Panel2, Panel3, Panel4, AlignPanel})
        LoadToolBarPlacement(Bar, Ini);
    Dock->AdjustBounds();
    Realign();

    // The tool windows; their flags while they are not part of the window yet come from the
    // same values.
    bool InspFlag = Ini.ReadBool(QStringLiteral("Form/InspFrm"), QStringLiteral("Visible"), true);
    bool TreeFlag = Ini.ReadBool(QStringLiteral("Form/TreeFrm"), QStringLiteral("Visible"), true);
    if (InspFrm)
        LoadFormPlacement(InspFrm, Ini, InspFlag);
    if (TreeFrm)
        LoadFormPlacement(TreeFrm, Ini, TreeFlag);
    ParkToolForms(true);
    if (TInspFrm* I = Insp())
        I->OffsetCheck->setChecked(Ini.ReadBool(SecSettings, QStringLiteral("Data Offset"), false));
    NInsp->setChecked(InspFlag);
    NTree->setChecked(TreeFlag);

    bool Restored = false;
    const qint32 Size = Ini.ReadInteger(SecPlacement, QStringLiteral("ReportLeftDockSize"), 0);
    if (Size > 0 && Ini.ValueExists(SecPlacement, QStringLiteral("ReportLeftDock"))) {
        const QByteArray Bytes = QByteArray::fromHex(
            Ini.ReadString(SecPlacement, QStringLiteral("ReportLeftDock"), QString()).toLatin1());
        qint32 W = 0;
        if (Bytes.size() >= Size && RestoreLeftDockLayout(Bytes.left(Size), W)) {
            const bool Docked = !LeftDockPanel->findChildren<QDockWidget*>().isEmpty();
            if (W < VSplitter->MinSize() && Docked && (InspFlag || TreeFlag))
                W = VSplitter->MinSize();
            SetLeftDockWidth(W);
        }
        Restored = true;
    }
    if (!Restored) {
        // The first opening: 80, 60 and five sixths of the screen.
        FResizeDetached = true;
        const QRect Screen = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(80, 60, Screen.width() / 6 * 5, Screen.height() / 6 * 5);
        FResizeDetached = false;
    }
    // A tool window switched off keeps its dock closed.
    if (QDockWidget* D = TreeFrm ? qobject_cast<QDockWidget*>(TreeFrm->parentWidget()) : nullptr)
        D->setVisible(TreeFlag);
    if (QDockWidget* D = InspFrm ? qobject_cast<QDockWidget*>(InspFrm->parentWidget()) : nullptr)
        D->setVisible(InspFlag);
    // The left dock panel shows with its splitter only while a tool window is docked in it. At
    // the first opening it is as wide as the inspector: a quarter of the screen.
    const bool Docked = !LeftDockPanel->findChildren<QDockWidget*>().isEmpty();
    if (!Restored) {
        const qint32 W = (screen() ? screen()->geometry().width() : 1024) / 4;
        SetLeftDockWidth(Docked && (InspFlag || TreeFlag) ? qMax(W, VSplitter->MinSize()) + 4 : 0);
        // The tree and the inspector are each a third of the screen high, so they share the
        // panel's height evenly.
        // The share is set once the window is laid out: the panel sizes its docks from their
        // size hints when it first shows.
        if (FTreeDock && FInspDock && TreeFlag && InspFlag && !FTreeDock->isFloating() && !FInspDock->isFloating()) {
            QTimer::singleShot(0, this, [this] {
                if (!FTreeDock || !FInspDock || FTreeDock->isFloating() || FInspDock->isFloating())
                    return;
                const int H = qMax(1, (FTreeDock->height() + FInspDock->height()) / 2);
                LeftDockPanel->resizeDocks({FTreeDock, FInspDock}, {H, H}, Qt::Vertical);
            });
        }
    }
    // A stored layout that could not be read (or one from before the tool windows docked here)
    // still leaves the shown tool windows room.
    if (Restored && Docked && (InspFlag || TreeFlag) && LeftDockPanel->width() < VSplitter->MinSize())
        SetLeftDockWidth(VSplitter->MinSize());
    VSplitter->setVisible(Docked && LeftDockPanel->width() > 0);
    LeftDockPanel->setVisible(Docked);
    PlaceToolFormsOnDesignerMonitor();
    ParkToolForms(false);
    Realign();
}

void TRepFrm::PlaceToolFormsOnDesignerMonitor()
{
    // A tool window stored on another monitor than the designer's, or on one that is gone, comes
    // back on the designer's monitor: the tree at its top-left corner, the inspector a third of
    // its height lower, each a quarter of its width and a third of its height.
    QScreen* M = ScreenOf(geometry());
    if (!M)
        M = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!M)
        return;
    const QRect G = M->geometry();
    const QWidget* W[2] = {TreeFrm.data(), InspFrm.data()};
    for (int I = 0; I < 2; ++I) {
        FMoveFloating[I] = QRect();
        if (!W[I] || !FParked[I].isValid())
            continue;
        if (ScreenOf(FParked[I]) != M)
            FParked[I] = QRect(G.left(), G.top() + (I == 0 ? 0 : G.height() / 3), G.width() / 4, G.height() / 3);
        // A floating frame is only as large as its title while its window is hidden, so
        // ShowToolForms moves it to its stored place once the window shows.
        if (QDockWidget* D = ToolDock(W[I]); D && D->isFloating())
            FMoveFloating[I] = FParked[I];
    }
}

void TRepFrm::SavePlacement()
{
    TkmSettingsStore Ini;
    // A tool window's values are its floating place, also while it is docked.
    for (QWidget* W : {TreeFrm.data(), InspFrm.data()}) {
        if (!W)
            continue;
        SaveFormPlacement(W, Ini);
        const QRect P = ToolFormPlace(W);
        const QString S = QStringLiteral("Form/") + W->objectName();
        Ini.WriteInteger(S, QStringLiteral("X"), P.x());
        Ini.WriteInteger(S, QStringLiteral("Y"), P.y());
        Ini.WriteInteger(S, QStringLiteral("Width"), P.width());
        Ini.WriteInteger(S, QStringLiteral("Height"), P.height());
    }
    if (TInspFrm* I = Insp())
        Ini.WriteBool(SecSettings, QStringLiteral("Data Offset"), I->OffsetCheck->isChecked());
    const QRect Normal = (isMaximized() || isMinimized()) && normalGeometry().isValid() ? normalGeometry() : geometry();
    Ini.WriteInteger(SecPlacement, QStringLiteral("RBuilderLeft"), Normal.left());
    Ini.WriteInteger(SecPlacement, QStringLiteral("RBuilderTop"), Normal.top());
    Ini.WriteInteger(SecPlacement, QStringLiteral("RBuilderRight"), Normal.left() + Normal.width());
    Ini.WriteInteger(SecPlacement, QStringLiteral("RBuilderBottom"), Normal.top() + Normal.height());
    Ini.WriteBool(SecPlacement, QStringLiteral("RBuilderMaximized"), isMaximized());
    for (TkmToolBar* Bar : {Panel1, Panel2, Panel3, Panel4, AlignPanel}) {
        SaveToolBarPlacement(Bar, Ini);
        // No floating bar stays on the screen after the window closed.
        if (Bar->IsFloat())
            Bar->SetIsVisible(false);
    }
    const QByteArray Bytes = LeftDockLayout();
    Ini.WriteInteger(SecPlacement, QStringLiteral("ReportLeftDockSize"), qint32(Bytes.size()));
    Ini.WriteString(SecPlacement, QStringLiteral("ReportLeftDock"), QString::fromLatin1(Bytes.toHex()));
    Ini.Flush();
}
