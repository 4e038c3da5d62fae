// The edit with buttons and drop-down list: typing and prefix search, the keys that open, close
// and step through the list, the list's size and place on the screen, the button widths and
// pictures, the mouse on the buttons and in the list, the pick-list mode and its painting.
#include "KMCtrl_Edit.h"

#include "kmTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace {

// A shown window holding one focused edit.
struct TEditForm {
    QWidget Form;
    TKMEdit* Edit;
    explicit TEditForm(const QStringList& Items = {}, QPoint Pos = {100, 100})
    {
        Form.setGeometry(Pos.x(), Pos.y(), 220, 60);
        Edit = new TKMEdit(&Form);
        Edit->setGeometry(10, 10, 160, 22);
        Edit->SetItems(Items);
        Form.show();
        Form.activateWindow();
        Edit->setFocus();
        QCoreApplication::processEvents();
    }
};

// Pixels darker than mid grey inside a rectangle of an image.
int DarkPixels(const QImage& Img, const QRect& R)
{
    int N = 0;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            if (qGray(Img.pixel(X, Y)) < 80)
                ++N;
    return N;
}

} // namespace

TEST(KMEdit, TypingSearchesThePrefixAndEnterTakesTheItem)
{
    struct TCase {
        const char* Typed;
        int Selected;        // in the open list
        const char* Result;  // the text after Enter
        bool Changed;
    };
    const TCase Cases[] = {
        {"ab", 0, "Abc", true},  // first prefix match, case ignored
        {"AB", 0, "Abc", true},
        {"x", 2, "x", false},    // the item is the text already
        {"abz", -1, "", true},   // no item begins with it: Enter empties the text
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed);
        TEditForm F({QStringLiteral("Abc"), QStringLiteral("abd"), QStringLiteral("x")});
        int Changes = 0;
        F.Edit->OnChange = [&](QObject* Sender) {
            EXPECT_EQ(Sender, F.Edit);
            ++Changes;
        };
        QTest::keyClicks(F.Edit, QLatin1String(C.Typed));
        ASSERT_TRUE(F.Edit->DroppedDown());
        ASSERT_TRUE(F.Edit->PickList()->isVisible());
        EXPECT_EQ(F.Edit->PickList()->ItemIndex(), C.Selected);
        EXPECT_EQ(F.Edit->text(), QLatin1String(C.Typed));  // the list does not type over the text
        F.Edit->setModified(false);
        Changes = 0;
        QTest::keyClick(F.Edit, Qt::Key_Return);
        EXPECT_FALSE(F.Edit->DroppedDown());
        EXPECT_FALSE(F.Edit->PickList()->isVisible());
        EXPECT_EQ(F.Edit->text(), QLatin1String(C.Result));
        EXPECT_EQ(F.Edit->isModified(), C.Changed);
        EXPECT_EQ(Changes > 0, C.Changed);
        if (C.Changed) {
            EXPECT_EQ(F.Edit->selectedText(), F.Edit->text());
        }
    }
    // Backspace searches again with the shorter text.
    TEditForm F({QStringLiteral("Abc"), QStringLiteral("abd"), QStringLiteral("x")});
    QTest::keyClicks(F.Edit, QStringLiteral("abd"));
    EXPECT_EQ(F.Edit->PickList()->ItemIndex(), 1);
    QTest::keyClick(F.Edit, Qt::Key_Backspace);
    EXPECT_EQ(F.Edit->PickList()->ItemIndex(), 0);
    // Down in the open list moves its selection, not the text.
    QTest::keyClick(F.Edit, Qt::Key_Down);
    EXPECT_EQ(F.Edit->PickList()->ItemIndex(), 1);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("ab"));
    QTest::keyClick(F.Edit, Qt::Key_Enter);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("abd"));
}

TEST(KMEdit, UpDownAndWheelStepThroughTheItemsWhileClosed)
{
    TEditForm F({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    F.Edit->setText(QStringLiteral("typed"));
    QTest::keyClick(F.Edit, Qt::Key_Up);  // not an item: nothing to go up to
    EXPECT_EQ(F.Edit->ItemIndex(), -1);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("typed"));
    QTest::keyClick(F.Edit, Qt::Key_Down);
    EXPECT_EQ(F.Edit->ItemIndex(), 0);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("one"));
    EXPECT_TRUE(F.Edit->isModified());
    EXPECT_EQ(F.Edit->selectedText(), QStringLiteral("one"));
    EXPECT_FALSE(F.Edit->DroppedDown());
    for (int I = 0; I < 4; ++I)
        QTest::keyClick(F.Edit, Qt::Key_Down);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("three"));  // stops at the last item
    F.Edit->setText(QStringLiteral("TWO"));  // found ignoring case
    QTest::keyClick(F.Edit, Qt::Key_Up);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("one"));

    // The wheel: down goes to the next item, up to the one before, both stop at the ends.
    const QPoint C = F.Edit->rect().center();
    auto Wheel = [&](int Delta) {
        QWheelEvent E(C, F.Edit->mapToGlobal(C), {}, {0, Delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(F.Edit, &E);
    };
    Wheel(-120);
    EXPECT_EQ(F.Edit->ItemIndex(), 1);
    Wheel(-120);
    Wheel(-120);
    EXPECT_EQ(F.Edit->ItemIndex(), 2);
    Wheel(120);
    Wheel(120);
    Wheel(120);
    EXPECT_EQ(F.Edit->ItemIndex(), 0);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("one"));
}

TEST(KMEdit, ItemIndexItemsAndClear)
{
    TKMEdit E;
    E.SetItems({QStringLiteral("a"), QStringLiteral("b")});
    struct TCase {
        int Set, Index;
        const char* Text;
    };
    for (const TCase& C : {TCase{1, 1, "b"}, TCase{7, 1, "b"}, TCase{-5, -1, ""}, TCase{0, 0, "a"}}) {
        E.SetItemIndex(C.Set);
        EXPECT_EQ(E.ItemIndex(), C.Index);
        EXPECT_EQ(E.text(), QLatin1String(C.Text));
    }
    // New items leave the text alone and make no item current.
    E.SetItems({QStringLiteral("c")});
    EXPECT_EQ(E.ItemIndex(), -1);
    EXPECT_EQ(E.text(), QStringLiteral("a"));
    // Clearing empties the text even when it is no item, and the items.
    E.setText(QStringLiteral("free text"));
    E.Clear();
    EXPECT_EQ(E.text(), QString());
    EXPECT_TRUE(E.Items().isEmpty());
    // Without items the list never opens.
    E.DropDown();
    EXPECT_FALSE(E.DroppedDown());
}

TEST(KMEdit, AltDownEscapeAndTheWindowsButtons)
{
    QDialog Dlg;
    Dlg.setGeometry(100, 100, 240, 100);
    auto* Layout = new QVBoxLayout(&Dlg);
    auto* Edit = new TKMEdit(&Dlg);
    Edit->SetItems({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
    Edit->setText(QStringLiteral("green"));
    auto* Ok = new QPushButton(QStringLiteral("OK"), &Dlg);
    Ok->setDefault(true);
    Layout->addWidget(Edit);
    Layout->addWidget(Ok);
    int OkClicks = 0;
    QObject::connect(Ok, &QPushButton::clicked, [&] { ++OkClicks; });
    Dlg.show();
    Dlg.activateWindow();
    Edit->setFocus();
    QCoreApplication::processEvents();

    QTest::keyClick(Edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit->DroppedDown());
    EXPECT_EQ(Edit->PickList()->ItemIndex(), 1);  // the list shows the current text
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Escape);  // closes without taking "blue"
    EXPECT_FALSE(Edit->DroppedDown());
    EXPECT_EQ(Edit->text(), QStringLiteral("green"));
    EXPECT_TRUE(Dlg.isVisible());  // the Escape went to the list, not the window

    QTest::keyClick(Edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Up, Qt::AltModifier);  // closes taking "blue"
    EXPECT_FALSE(Edit->DroppedDown());
    EXPECT_EQ(Edit->text(), QStringLiteral("blue"));
    EXPECT_EQ(OkClicks, 0);

    // With the list closed, Enter and Escape reach the window's default and cancel buttons.
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(OkClicks, 1);
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Dlg.result(), QDialog::Rejected);
}

TEST(KMEdit, ClickKeysReachTheirButtonsOnlyWhenShown)
{
    struct TCase {
        TButtonKind Kind;
        bool Items;
        int EditClicks;  // after Ctrl+Down
    };
    const TCase Cases[] = {
        {bkBoth, false, 1}, {bkCustom, false, 1}, {bkAuto, false, 0}, {bkNone, false, 0},
        // Items do not turn the edit button's key into a step through them.
        {bkBoth, true, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Kind));
        TEditForm F(C.Items ? QStringList{QStringLiteral("a"), QStringLiteral("b")} : QStringList{});
        F.Edit->SetButtonKind(C.Kind);
        int Clicks = 0;
        F.Edit->OnEditButtonClick = [&](QObject*) { ++Clicks; };
        QTest::keyClick(F.Edit, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(Clicks, C.EditClicks);
        EXPECT_EQ(F.Edit->text(), QString());
    }
    // Another key can be given to the edit button.
    TEditForm F;
    int Clicks = 0;
    F.Edit->OnEditButtonClick = [&](QObject*) { ++Clicks; };
    F.Edit->SetEditClickKey(scCtrl | 0x4F);  // Ctrl+O
    QTest::keyClick(F.Edit, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(F.Edit, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Clicks, 1);
}

TEST(KMEdit, ListHeightWidthAndPlacement)
{
    QStringList Thirty;
    for (int I = 0; I < 30; ++I)
        Thirty << QStringLiteral("item %1").arg(I);
    {
        TEditForm F(Thirty);
        F.Edit->DropDown();
        TAutoList* L = F.Edit->PickList();
        ASSERT_TRUE(F.Edit->DroppedDown());
        EXPECT_EQ(L->height(), 8 * L->ItemHeight() + 4);
        EXPECT_EQ(L->ItemHeight(), qMax(9, QFontMetrics(F.Edit->font()).height() + 1));
        // Below the edit, right edges together.
        const QPoint P = F.Edit->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(L->geometry().top(), P.y() + F.Edit->height());
        EXPECT_EQ(L->geometry().right(), P.x() + F.Edit->width() - 1);
        EXPECT_TRUE(F.Edit->hasFocus());
        // A few items: as many rows as items; a larger item height wins over the font's.
        F.Edit->CloseList(false);
        F.Edit->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        F.Edit->SetItemHeight(30);
        F.Edit->DropDown();
        EXPECT_EQ(L->height(), 3 * 30 + 4);
        EXPECT_EQ(L->ItemHeight(), 30);
    }
    {
        // Near the bottom of the screen the list opens above the edit.
        const QRect Screen = QGuiApplication::primaryScreen()->geometry();
        TEditForm F(Thirty, QPoint(100, Screen.height() - 70));
        F.Edit->DropDown();
        TAutoList* L = F.Edit->PickList();
        const QPoint P = F.Edit->mapToGlobal(QPoint(0, 0));
        ASSERT_GT(P.y() + F.Edit->height() + L->height(), Screen.height());
        EXPECT_EQ(L->geometry().top(), P.y() - L->height());
    }
    {
        // IntegralWidth widens the list to its widest item, at most 400 pixels inside; the
        // right edges stay together and the list stays on the screen.
        QString Long;
        while (QFontMetrics(QApplication::font()).horizontalAdvance(Long) < 600)
            Long += QStringLiteral("wide ");
        TEditForm F({QStringLiteral("a"), Long}, QPoint(20, 100));
        F.Edit->SetIntegralWidth(true);
        F.Edit->DropDown();
        TAutoList* L = F.Edit->PickList();
        EXPECT_EQ(L->ClientWidth(), 400);
        EXPECT_GE(L->geometry().left(), 0);
        const QPoint P = F.Edit->mapToGlobal(QPoint(0, 0));
        // The list does not fit to the left of the edit's right edge: it starts at the edit.
        EXPECT_EQ(L->geometry().left(), P.x());
        F.Edit->CloseList(false);
        F.Edit->SetItems({QStringLiteral("a"), QStringLiteral("bb")});
        F.Edit->DropDown();
        EXPECT_EQ(L->width(), F.Edit->width());  // never narrower than the edit
    }
}

TEST(KMEdit, ButtonWidthsAndGlyphs)
{
    TKMEdit E;
    const int Sb = TCustomKMEdit::ScrollBarWidth();
    EXPECT_EQ(E.ButtonKind(), bkBoth);
    EXPECT_EQ(E.AutoButtonWidth(), Sb);
    EXPECT_EQ(E.EditButtonWidth(), E.height() - 2);
    EXPECT_EQ(E.AutoButtonRect().right() + 1, E.EditButtonRect().left());
    EXPECT_EQ(E.EditButtonRect().right(), E.ClientRect().right());

    struct TKindCase {
        TButtonKind Kind;
        bool Edit, Auto;
    };
    for (const TKindCase& C : {TKindCase{bkNone, false, false}, TKindCase{bkAuto, false, true},
                               TKindCase{bkCustom, true, false}, TKindCase{bkBoth, true, true}}) {
        E.SetButtonKind(C.Kind);
        EXPECT_EQ(E.EditButtonWidth(), C.Edit ? E.ClientRect().height() : 0);
        EXPECT_EQ(E.AutoButtonWidth(), C.Auto ? Sb : 0);
    }
    // A scroll bar width that is not below the width less 4 leaves the auto button as it was.
    E.SetButtonKind(bkCustom);
    E.resize(Sb + 3, E.height());
    E.SetButtonKind(bkAuto);
    EXPECT_EQ(E.AutoButtonWidth(), 0);
    E.resize(Sb + 5, E.height());
    E.SetButtonKind(bkAuto);
    EXPECT_EQ(E.AutoButtonWidth(), Sb);
    E.resize(121, 21);
    E.SetEditButtonWidth(200);  // wider than the edit: refused
    EXPECT_EQ(E.EditButtonWidth(), 0);
    E.SetEditButtonWidth(30);
    EXPECT_EQ(E.EditButtonWidth(), 30);

    // NumGlyphs stays within 1..5; a glyph of square cells side by side sets it.
    struct TNumCase {
        int Set, Got;
    };
    for (const TNumCase& C : {TNumCase{9, 5}, TNumCase{0, 1}, TNumCase{3, 3}, TNumCase{-2, 1}}) {
        E.SetNumGlyphs(C.Set);
        EXPECT_EQ(E.NumGlyphs(), C.Got);
    }
    E.SetGlyph(QImage(64, 16, QImage::Format_RGB32));
    EXPECT_EQ(E.NumGlyphs(), 4);
    E.SetGlyph(QImage(20, 16, QImage::Format_RGB32));  // not whole cells: unchanged
    EXPECT_EQ(E.NumGlyphs(), 4);
    EXPECT_EQ(E.GlyphKind(), gkCustom);
    // The default picture's width decides the edit button's least width.
    E.SetGlyph(QImage(64, 16, QImage::Format_RGB32));
    E.SetEditButtonWidth(5);
    E.SetGlyphKind(gkDefault);
    EXPECT_EQ(E.EditButtonWidth(), 64 / 4 + 6);
    EXPECT_EQ(E.ButtonGlyph().size(), QSize(16, 13));
    E.SetGlyphKind(gkAuto);
    EXPECT_EQ(E.EditButtonWidth(), Sb);

    // The edit keeps a height its text fits in.
    TEditForm F;
    F.Edit->resize(100, 3);
    EXPECT_EQ(F.Edit->height(), F.Edit->MinimumEditHeight());
    F.Edit->resize(100, 40);
    EXPECT_EQ(F.Edit->height(), 40);
}

TEST(KMEdit, ButtonsArePaintedAndTheTextStaysClearOfThem)
{
    TKMEdit E;
    E.resize(160, 24);
    E.SetButtonKind(bkBoth);
    E.setText(QString(60, QLatin1Char('W')));
    E.setCursorPosition(0);
    const QImage Img = E.grab().toImage();
    const QRect Eb = E.EditButtonRect(), Ab = E.AutoButtonRect();
    // The three dots and the arrow are dark marks in the middle of their buttons.
    EXPECT_GT(DarkPixels(Img, Eb.adjusted(3, 3, -3, -3)), 6);
    EXPECT_GT(DarkPixels(Img, Ab.adjusted(3, 3, -3, -3)), 6);
    // The arrow points down: its widest row is above its narrowest.
    const QRect Mid = Ab.adjusted(3, 3, -3, -3);
    int TopRow = -1, Widest = 0, LastRow = -1;
    for (int Y = Mid.top(); Y <= Mid.bottom(); ++Y) {
        const int N = DarkPixels(Img, QRect(Mid.left(), Y, Mid.width(), 1));
        if (N > Widest) {
            Widest = N;
            TopRow = Y;
        }
        if (N > 0)
            LastRow = Y;
    }
    EXPECT_LT(TopRow, LastRow);
    // The long text is cut before the buttons: the face colour shows there, not text.
    E.SetButtonKind(bkNone);
    const QImage Plain = E.grab().toImage();
    EXPECT_GT(DarkPixels(Plain, Ab.adjusted(3, 3, -3, -3)), 0);  // text runs on without buttons
    EXPECT_EQ(DarkPixels(Plain, QRect(Ab.left() - 1, 0, 1, 1)), DarkPixels(Img, QRect(Ab.left() - 1, 0, 1, 1)));
    const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
    if (!Dir.isEmpty())
        Img.save(QDir(Dir).filePath(QStringLiteral("kmedit.png")));
}

TEST(KMEdit, MouseOnTheButtonsAndInTheList)
{
    TEditForm F({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    int Clicks = 0;
    F.Edit->OnEditButtonClick = [&](QObject*) { ++Clicks; };
    const QPoint EditBtn = F.Edit->EditButtonRect().center();
    const QPoint AutoBtn = F.Edit->AutoButtonRect().center();

    // The edit button is pressed while the mouse is down on it and clicks on release there.
    QTest::mousePress(F.Edit, Qt::LeftButton, {}, EditBtn);
    EXPECT_TRUE(F.Edit->EditButtonDown());
    QTest::mouseRelease(F.Edit, Qt::LeftButton, {}, EditBtn);
    EXPECT_FALSE(F.Edit->EditButtonDown());
    EXPECT_EQ(Clicks, 1);
    // Released elsewhere it does not click.
    QTest::mousePress(F.Edit, Qt::LeftButton, {}, EditBtn);
    QTest::mouseRelease(F.Edit, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // The auto button drops the list down; a left release on an item takes it.
    QTest::mousePress(F.Edit, Qt::LeftButton, {}, AutoBtn);
    EXPECT_TRUE(F.Edit->DroppedDown());
    QTest::mouseRelease(F.Edit, Qt::LeftButton, {}, AutoBtn);
    EXPECT_TRUE(F.Edit->DroppedDown());
    TAutoList* L = F.Edit->PickList();
    QWidget* Vp = L->viewport();
    const QPoint Second = L->ItemRect(1).center();
    QTest::mousePress(Vp, Qt::LeftButton, {}, Second);
    QTest::mouseRelease(Vp, Qt::LeftButton, {}, Second);
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("beta"));

    // A right release closes the list without taking anything.
    F.Edit->DropDown();
    QTest::mousePress(Vp, Qt::LeftButton, {}, L->ItemRect(2).center());
    QTest::mouseRelease(Vp, Qt::RightButton, {}, L->ItemRect(2).center());
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("beta"));

    // A press in the edit while the list is open closes it without taking anything.
    F.Edit->DropDown();
    L->SetItemIndex(0);
    QTest::mouseClick(F.Edit, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("beta"));

    // Losing the focus closes the list without taking anything.
    auto* Other = new QPushButton(&F.Form);
    Other->setGeometry(10, 35, 40, 20);
    Other->show();
    F.Edit->DropDown();
    L->SetItemIndex(2);
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("beta"));

    // A press on another control of the form, one that takes no focus, closes it too.
    auto* Label = new QLabel(QStringLiteral("label"), &F.Form);
    Label->setGeometry(60, 35, 60, 20);
    Label->show();
    F.Edit->setFocus();
    F.Edit->DropDown();
    L->SetItemIndex(2);
    QTest::mouseClick(Label, Qt::LeftButton);
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("beta"));

    // Items drawn by the form's handler.
    int Drawn = 0;
    F.Edit->OnDrawPopupListItem = [&](QObject* Sender, QPainter&, qint32, const QRect&, TOwnerDrawState) {
        EXPECT_EQ(Sender, L);
        ++Drawn;
    };
    F.Edit->setFocus();
    F.Edit->DropDown();
    (void)L->grab();
    EXPECT_GE(Drawn, 3);
    EXPECT_EQ(L->viewport()->height(), 3 * L->ItemHeight());  // every row shows whole
}

TEST(KMEdit, PickListMode)
{
    TEditForm F({QStringLiteral("first"), QStringLiteral("second")});
    F.Edit->setText(QStringLiteral("SECOND"));
    F.Edit->SetDropDownList(true);
    EXPECT_TRUE(F.Edit->isReadOnly());
    EXPECT_EQ(F.Edit->ItemIndex(), 1);
    // Typing neither changes the text nor opens the list.
    QTest::keyClicks(F.Edit, QStringLiteral("fi"));
    EXPECT_EQ(F.Edit->text(), QStringLiteral("SECOND"));
    EXPECT_FALSE(F.Edit->DroppedDown());
    // A press anywhere opens the list; taking an item sets the item index.
    QTest::mouseClick(F.Edit, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(F.Edit->DroppedDown());
    QTest::keyClick(F.Edit, Qt::Key_Up);
    QTest::keyClick(F.Edit, Qt::Key_Return);
    EXPECT_EQ(F.Edit->text(), QStringLiteral("first"));
    EXPECT_EQ(F.Edit->ItemIndex(), 0);
    // Switching the mode off keeps the edit read-only.
    F.Edit->SetDropDownList(false);
    EXPECT_TRUE(F.Edit->isReadOnly());
}

TEST(KMEdit, PickListModePaintsTheTextOnTheHighlightWhenFocused)
{
    TEditForm F({QStringLiteral("first")});
    F.Edit->SetDropDownList(true);
    F.Edit->SetItemIndex(0);
    F.Edit->setFocus();
    ASSERT_TRUE(F.Edit->Focused());
    const QColor Hl = F.Edit->palette().color(QPalette::Highlight);
    QImage Img = F.Edit->grab().toImage();
    const QRect Text = F.Edit->ClientRect().adjusted(0, 0, -(F.Edit->EditButtonWidth() + F.Edit->AutoButtonWidth()), 0);
    int HlPixels = 0;
    for (int X = Text.left(); X < Text.right(); ++X)
        for (int Y = Text.top(); Y <= Text.bottom(); ++Y)
            if (Img.pixelColor(X, Y) == Hl)
                ++HlPixels;
    EXPECT_GT(HlPixels, Text.width() * Text.height() / 3);
    // The form's handler draws the current item in the edit.
    int Calls = 0;
    TOwnerDrawState Got;
    F.Edit->OnDrawPopupListItem = [&](QObject* Sender, QPainter& P, qint32 Index, const QRect& R, TOwnerDrawState S) {
        EXPECT_EQ(Sender, F.Edit);
        EXPECT_EQ(Index, 0);
        P.fillRect(R, Qt::red);
        Got = S;
        ++Calls;
    };
    Img = F.Edit->grab().toImage();
    EXPECT_GT(Calls, 0);
    EXPECT_TRUE(Got & odSelected);
    EXPECT_EQ(Img.pixelColor(Text.center()), QColor(Qt::red));
}

TEST(KMEdit, HintsOfTheButtons)
{
    TEditForm F;
    F.Edit->SetEditButtonHint(QStringLiteral("Browse"));
    F.Edit->SetAutoButtonHint(QStringLiteral("Pick"));
    F.Edit->SetHint(QStringLiteral("Text"));
    struct TCase {
        QPoint At;
        const char* Hint;
    };
    const TCase Cases[] = {{F.Edit->EditButtonRect().center(), "Browse"},
                           {F.Edit->AutoButtonRect().center(), "Pick"},
                           {QPoint(5, 5), "Text"}};
    for (const TCase& C : Cases) {
        QHelpEvent E(QEvent::ToolTip, C.At, F.Edit->mapToGlobal(C.At));
        QApplication::sendEvent(F.Edit, &E);
        EXPECT_EQ(QToolTip::text(), QLatin1String(C.Hint));
        QToolTip::hideText();
    }
}

// On an X server the list is a window of its own, drawn over the form below the edit; a drag
// from the auto button into the list picks the item where the button is released.
KM_CHILD_TEST(XvfbKMEdit, Shown)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TEditForm F({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}, QPoint(40, 40));
    F.Form.resize(220, 140);
    F.Edit->setText(QStringLiteral("beta"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    F.Edit->DropDown();
    TAutoList* L = F.Edit->PickList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(L));
    // Painted: what the windows drew reached the X server before the grab's request.
    QCoreApplication::processEvents();
    QScreen* Scr = F.Form.screen();
    const QImage Shot = Scr->grabWindow(0, 0, 0, 400, 300).toImage();
    const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
    if (!Dir.isEmpty())
        Shot.save(QDir(Dir).filePath(QStringLiteral("kmedit-list.png")));
    // The selected row ("beta") shows the highlight colour on the screen, below the edit.
    const QPoint Row = L->viewport()->mapToGlobal(L->ItemRect(1).topLeft() + QPoint(L->ItemRect(1).width() - 4, 3));
    EXPECT_EQ(Shot.pixelColor(Row), L->palette().color(QPalette::Highlight));
    EXPECT_GT(Row.y(), F.Edit->mapToGlobal(QPoint(0, F.Edit->height())).y());

    // Press on the auto button, drag into the list onto "gamma", release there.
    F.Edit->CloseList(false);
    const QPoint Btn = F.Edit->AutoButtonRect().center();
    QTest::mousePress(F.Edit, Qt::LeftButton, {}, Btn);
    ASSERT_TRUE(F.Edit->DroppedDown());
    const QPoint Gamma = F.Edit->mapFromGlobal(L->viewport()->mapToGlobal(L->ItemRect(2).center()));
    QMouseEvent Move(QEvent::MouseMove, Gamma, F.Edit->mapToGlobal(Gamma), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(F.Edit, &Move);
    EXPECT_EQ(L->ItemIndex(), 2);
    QTest::mouseRelease(F.Edit, Qt::LeftButton, {}, Gamma);
    EXPECT_FALSE(F.Edit->DroppedDown());
    EXPECT_EQ(F.Edit->text(), QStringLiteral("gamma"));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(XvfbKMEdit, ListInARealWindow)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("xvfb-run")), "xvfb-run is not installed (package xvfb)");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("XvfbKMEdit", "Shown", "1024x768x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
