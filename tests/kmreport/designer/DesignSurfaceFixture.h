/*
 * Gives the surface's tests a live designer widget bound to a report, a text record of the events
 * it fires, and independent geometry to check it against. A test calls Open first, because the
 * surface does not exist until then; the other helpers that touch the surface dereference it
 * unchecked. Mouse and key input then drives the widget, whose callbacks append lines to the log,
 * and the test drains the log and compares. Rectangles the surface reports are held against ones
 * computed from the report's own pixel geometry.
 */
#pragma once
// The design surface on a shown report: the fixture that the surface's tests share.
#include "kmReportDesigner.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace kmDesignerTest {

inline QString ExampleTemplate(const char* Name)
{
    return kmtest::SourceDir() + QStringLiteral("/examples/reports/") + QLatin1String(Name);
}

// One fired event, as a short text: "before", "select:<name or nil>[:ds][:page:LRTB]",
// "delete", "tree", "moved".
struct TEventLog {
    QStringList Lines;
    // The handlers capture this log's address, so the log must not be moved or destroyed while the
    // surface can still fire events.
    void Attach(TkmReportDesignerBox& Box)
    {
        Box.BeforeChangeSelection = [this](QObject*) { Lines << QStringLiteral("before"); };
        Box.OnSelectObject = [this](QObject*, TKMPrintable* Obj, bool, bool IsDataSource, bool IsPage, bool L, bool R,
                                    bool T, bool B) {
            QString S = QStringLiteral("select:") + (Obj ? Obj->Name() : QStringLiteral("nil"));
            if (IsDataSource)
                S += QStringLiteral(":ds");
            // The four digits are the left, right, top and bottom flags in that order: a hit on
            // left and top gives ":page:1010".
            if (IsPage)
                S += QStringLiteral(":page:%1%2%3%4").arg(int(L)).arg(int(R)).arg(int(T)).arg(int(B));
            Lines << S;
        };
        Box.OnDeleteSelection = [this](QObject*) { Lines << QStringLiteral("delete"); };
        Box.OnNeedUpdateTree = [this](QObject*) { Lines << QStringLiteral("tree"); };
        Box.OnMoveResizeActionEnd = [this](QObject*, bool Update) {
            Lines << QStringLiteral("moved:%1").arg(int(Update));
        };
    }
    // Reading also empties the log, so the next check sees only later events.
    QStringList Take()
    {
        QStringList L = Lines;
        Lines.clear();
        return L;
    }
};

class DesignSurface : public ::testing::Test {
protected:
    // The clipboard is shared by the whole process, so content copied by an earlier test would
    // otherwise still be there.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    // A report on a surface of the given client size, in design mode, shown and focused.
    void Open(const QString& File, QSize Size = QSize(600, 500))
    {
        // An empty name skips loading and keeps the report as it stands.
        if (!File.isEmpty())
            Report.LoadFromFile(File);
        if (Report.PageOptions()->PageW() <= 0)
            Report.Sizing(794, 1123);
        Report.LoadBuilder();
        Box = std::make_unique<TkmReportDesignerBox>();
        for (int i = 0; i < 13; ++i)
            Box->BandNames() << QStringLiteral("Band%1").arg(i);
        for (int i = 0; i < 13; ++i)
            Box->ObjectTypeNames() << QStringLiteral("Kind%1").arg(i);
        Box->SpecialHints() << QStringLiteral("Hint0") << QStringLiteral("Hint1") << QStringLiteral("Hint2")
                            << QStringLiteral("Hint3");
        Box->SetReport(&Report);
        Box->SetPageWidth(Report.PageOptions()->PageW());
        Box->SetPageHeight(Report.PageOptions()->PageH());
        // The viewport's size is the client size: add the frame.
        Box->resize(Size + QSize(2 * Box->frameWidth(), 2 * Box->frameWidth()));
        Box->show();
        // A failed ASSERT returns from Open only; the calling test runs on, with no log attached.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
        Box->activateWindow();
        Box->setFocus();
        QApplication::processEvents();
        // Attached last, so that events fired while the surface is set up and shown do not reach
        // the log.
        Log.Attach(*Box);
    }

    template <class T = TKMPrintable>
    T* Obj(const char* Name)
    {
        // The cast gives null both for a missing name and for an object of another type; EXPECT
        // records the failure but null is still returned.
        auto* C = qobject_cast<T*>(Report.FindComponentByName(QLatin1String(Name)));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }

    // The keyboard state that a click or key with modifiers left behind, back to none (the
    // surface reads Shift from it, as from a real keyboard).
    void ReleaseModifiers() { QTest::keyClick(Box.get(), Qt::Key_F24); }

    QImage Grab()
    {
        Box->PaintBox()->repaint();
        // RGB32 drops alpha, so pixel comparisons depend on colour alone.
        return Box->PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The client rectangle from the engine's own band geometry and the scroll offsets.
    QRect Expected(TKMPrintable* P)
    {
        // A bar with no range counts as offset 0.
        const int SX = Box->horizontalScrollBar()->maximum() > 0 ? Box->horizontalScrollBar()->value() : 0;
        const int SY = Box->verticalScrollBar()->maximum() > 0 ? Box->verticalScrollBar()->value() : 0;
        if (P->Owner() == &Report)
            return QRect(P->LeftPix() - Box->horizontalScrollBar()->value(),
                         P->TopPix() - Box->verticalScrollBar()->value(), P->WidthPix(), P->HeightPix());
        if (auto* B = qobject_cast<TKMBand*>(P))
            return Report.BandRect(B->BandIndex()).translated(-SX, -SY);
        // Anything reaching this point must be owned by a band. With the band at (50, 100), the
        // object at (40, 40) and a horizontal scroll of 16, the result starts at (74, 140).
        auto* B = qobject_cast<TKMBand*>(P->Owner());
        return QRect(Report.BandRect(B->BandIndex()).topLeft() + QPoint(P->LeftPix(), P->TopPix()) - QPoint(SX, SY),
                     QSize(P->WidthPix(), P->HeightPix()));
    }

    void CheckAllRects(const char* Where)
    {
        for (int b = 0; b < 13; ++b) {
            TKMBand* B = Report.Bands(b);
            // Skipping a hidden band skips the objects in it too.
            if (!B->Visible())
                continue;
            EXPECT_EQ(Box->GetSelectedObjectScreenRect(B), Expected(B)) << Where << " band " << b;
            for (int i = 0; i < B->ComponentCount(); ++i) {
                auto* P = qobject_cast<TKMPrintable*>(B->Components(i));
                EXPECT_EQ(Box->GetSelectedObjectScreenRect(P), Expected(P)) << Where << " " << P->Name().toStdString();
            }
        }
        for (int i = 0; i < Report.ComponentCount(); ++i) {
            auto* P = qobject_cast<TKMPrintable*>(Report.Components(i));
            EXPECT_EQ(Box->GetSelectedObjectScreenRect(P), Expected(P)) << Where << " " << P->Name().toStdString();
        }
    }

    QStringList Names(const QList<TKMPrintable*>& L)
    {
        QStringList N;
        for (TKMPrintable* P : L)
            N << P->Name();
        return N;
    }

    // Members are destroyed in reverse order, so the surface goes before the report it points to.
    TKMReport Report;
    std::unique_ptr<TkmReportDesignerBox> Box;
    TEventLog Log;
};

// P must lie inside the image, as QImage::pixel gives no defined result outside it.
inline QColor At(const QImage& Img, QPoint P) { return QColor(Img.pixel(P)); }

} // namespace kmDesignerTest

using namespace kmDesignerTest;
