// A combo box built as a pick list or owner-drawn list from the start is the same control as one
// built editable and switched to that style: size, size hints, list and popup, selection.
#include "TCustomComboBox.h"

#include "kmTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// Snapshot of what a combo box settles during construction or a style switch. The defaulted
// comparison covers each field, so one EXPECT_EQ on two snapshots checks them all. StateOf fills
// the fields by position: a new one needs its value at the same place there, or a trailing one
// keeps its default and compares equal unnoticed.
struct TComboState {
    QSize Size, SizeHint, MinimumSizeHint;
    // Resized holds Qt::WA_Resized, which Qt sets on an explicit resize, so it reveals a
    // construction path that fixed the size even when both sizes agree.
    bool Resized = false, Editable = false;
    Qt::ScrollBarPolicy VerticalPolicy = Qt::ScrollBarAsNeeded, HorizontalPolicy = Qt::ScrollBarAsNeeded;
    Qt::FocusPolicy Focus = Qt::NoFocus;
    bool operator==(const TComboState&) const = default;
};

TComboState StateOf(const TCustomComboBox& C)
{
    return {C.size(),
            C.sizeHint(),
            C.minimumSizeHint(),
            C.testAttribute(Qt::WA_Resized),
            C.isEditable(),
            C.view()->verticalScrollBarPolicy(),
            C.view()->horizontalScrollBarPolicy(),
            C.focusPolicy()};
}

} // namespace

TEST(CustomComboBox, ListStyleFromTheStartIsTheSwitchedControl)
{
    for (const TComboBoxStyle Style : {csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable}) {
        SCOPED_TRACE(int(Style));
        QWidget Window;
        Window.resize(400, 300);
        // Starts with the default style and then changes; Direct gets the style in its
        // constructor. Window owns both and deletes them at the end of each round.
        auto* Switched = new TCustomComboBox(&Window);
        Switched->SetStyle(Style);
        auto* Direct = new TCustomComboBox(&Window, Style);
        EXPECT_EQ(Direct->Style(), Style);
        EXPECT_EQ(Direct->lineEdit(), nullptr);
        EXPECT_EQ(StateOf(*Direct), StateOf(*Switched));

        // Filled with more items than the list shows, picked and dropped down in the same place.
        for (TCustomComboBox* C : {Switched, Direct}) {
            for (int I = 0; I < 60; ++I)
                C->AddItem(QStringLiteral("Item %1").arg(I, 3, 10, QLatin1Char('0')), I);
            // Popup geometry is in screen coordinates, so both boxes must share a position for the
            // rectangles to be equal.
            C->move(10, 10);
        }
        Window.show();
        QApplication::processEvents();
        // Compared again because showing a widget can still change its size.
        EXPECT_EQ(StateOf(*Direct), StateOf(*Switched));
        for (TCustomComboBox* C : {Switched, Direct}) {
            // Index 42 gives "Item 042" through the three-digit zero padding, and the stored
            // object is the loop index.
            C->SetItemIndex(42);
            EXPECT_EQ(C->Text(), QStringLiteral("Item 042"));
            EXPECT_EQ(C->ItemObject(C->ItemIndex()), 42);
        }
        QRect Popup[2];
        bool ScrollBar[2] = {};
        for (int I = 0; I < 2; ++I) {
            TCustomComboBox* C = I == 0 ? Switched : Direct;
            C->showPopup();
            QApplication::processEvents();
            ASSERT_TRUE(C->view()->isVisible());
            Popup[I] = C->view()->window()->geometry();
            ScrollBar[I] = C->view()->verticalScrollBar()->isVisible();
            // Closed before the other box opens its own list.
            C->hidePopup();
            QApplication::processEvents();
        }
        EXPECT_EQ(Popup[1], Popup[0]);
        EXPECT_EQ(ScrollBar[1], ScrollBar[0]);
    }
}

TEST(CustomComboBox, EditableStyleKeepsItsEditPart)
{
    for (const TComboBoxStyle Style : {csDropDown, csSimple}) {
        TCustomComboBox C(nullptr, Style);
        EXPECT_EQ(C.Style(), Style);
        ASSERT_NE(C.lineEdit(), nullptr);
        int Changes = 0;
        C.OnChange = [&Changes](QObject*) { ++Changes; };
        QTest::keyClicks(C.lineEdit(), QStringLiteral("ab"));
        EXPECT_EQ(C.Text(), QStringLiteral("ab"));
        // Two keys typed, one change each.
        EXPECT_EQ(Changes, 2);
    }
}
