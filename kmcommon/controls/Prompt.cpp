/*
 * Builds the application's message box and turns the user's choice into an ID such as IDOK or
 * IDNO. ShowPrompt drives it: it splits the text, returns a kept answer if there is one, sets the
 * buttons and symbol, lets AdjustAll lay the box out, and then gets an answer from a script, a
 * callback or the user. Visibility comes before layout, because AdjustAll reads which widgets are
 * hidden to choose sizes and positions. Scripts and owner scopes are global state that nests, each
 * object restoring its predecessor when destroyed.
 */
#include "Prompt.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "KMStrUtils.h"
#include "kmHelp.h"
#include "kmLabel.h"
#include "kmLang.h"
#include "kmSettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>
#include <cstdio>

// Points at the box on ShowPrompt's stack while it waits for an answer. It owns nothing.
QPointer<TPromptFrm> PromptFrm;

namespace {
// The owner a TPromptOwnerScope asks for.
QPointer<QWidget> ScopedPromptOwner;
} // namespace

// Scopes nest through FPrevious, so they must end in the reverse order of their creation. As a
// QPointer, the window turns null by itself if it is destroyed first.
TPromptOwnerScope::TPromptOwnerScope(QWidget* Window) : FPrevious(ScopedPromptOwner) { ScopedPromptOwner = Window; }

TPromptOwnerScope::~TPromptOwnerScope() { ScopedPromptOwner = FPrevious; }
// An event filter on the application that ShowPrompt removes and forgets at its start, so it has
// to be set again after each prompt.
QPointer<QObject> ApplicationMessageHook;
// Answers prompts when no script is active. It receives message and caption, and its return value
// becomes the result unchanged.
std::function<qint32(const QString&, const QString&)> OnUnscriptedPrompt;

namespace {

// The innermost living script, or null. Older ones hang behind it through FPrevious.
TPromptScript* ActiveScript = nullptr;

// The four symbols, 32 x 32 pixels: 0 question, 1 exclamation, 2 information, 3 error.
QPixmap PromptSymbol(int Kind)
{
    QImage Img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(22);
    F.setBold(true);
    P.setFont(F);
    if (Kind == 1) {
        QPainterPath Triangle;
        Triangle.moveTo(16, 2);
        Triangle.lineTo(31, 29);
        Triangle.lineTo(1, 29);
        Triangle.closeSubpath();
        P.fillPath(Triangle, QColor(0xF5, 0xC2, 0x11));
        P.setPen(QPen(QColor(0x9A, 0x74, 0x00), 1));
        P.drawPath(Triangle);
        P.setPen(Qt::black);
        P.drawText(QRect(0, 6, 32, 24), Qt::AlignCenter, QStringLiteral("!"));
    } else {
        const QColor Fill = Kind == 3 ? QColor(0xD9, 0x22, 0x22) : QColor(0x1C, 0x5F, 0xC8);
        P.setBrush(Fill);
        P.setPen(QPen(Fill.darker(130), 1));
        // The circle runs from 1.5 to 30.5, which keeps its one-pixel outline inside the 32
        // pixels.
        P.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        P.setPen(Qt::white);
        if (Kind == 3) {
            P.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
            P.drawLine(QPointF(10, 10), QPointF(22, 22));
            P.drawLine(QPointF(22, 10), QPointF(10, 22));
        } else {
            P.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, Kind == 0 ? QStringLiteral("?") : QStringLiteral("i"));
        }
    }
    P.end();
    return QPixmap::fromImage(Img);
}

// A two-cell glyph (normal, disabled) of 16 x 16 cells on a magenta background that the
// button leaves out: two sheets for copying, or a question mark for help.
QImage ButtonGlyph(bool Help)
{
    QImage Img(32, 16, QImage::Format_RGB32);
    Img.fill(QColor(255, 0, 255));
    QPainter P(&Img);
    for (int Cell = 0; Cell < 2; ++Cell) {
        // Cell 0 is drawn at X 0 in the normal colour, cell 1 at X 16 in grey.
        const QColor Ink = Cell == 0 ? QColor(0x20, 0x40, 0x80) : QColor(0x90, 0x90, 0x90);
        const int X = Cell * 16;
        if (Help) {
            QFont F(QStringLiteral("DejaVu Sans"));
            F.setPixelSize(13);
            F.setBold(true);
            P.setFont(F);
            P.setPen(Ink);
            P.drawText(QRect(X, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        } else {
            P.setPen(Ink);
            P.setBrush(Qt::white);
            P.drawRect(X + 2, 1, 8, 10);
            // Drawn second, so its white fill covers the overlapping corner of the first sheet.
            P.drawRect(X + 6, 4, 8, 10);
        }
    }
    P.end();
    return Img;
}

// The symbol starts hidden; ShowPrompt shows at most one. The left edge of 8 also matters
// elsewhere, as AdjustAll reads it from ErrImage as the margin for the whole box.
QLabel* MakeSymbol(QWidget* Parent, const char* Name, int Kind)
{
    auto* Image = new QLabel(Parent);
    Image->setObjectName(QLatin1String(Name));
    Image->setGeometry(8, 8, 33, 33);
    Image->setAlignment(Qt::AlignCenter);
    Image->setAttribute(Qt::WA_TranslucentBackground);
    Image->setPixmap(PromptSymbol(Kind));
    Image->hide();
    return Image;
}

// Result is the modal result a click gives. Top 105 and width 92 are the starting geometry from
// which AdjustAll computes.
TKMButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption, int Left, int Result)
{
    auto* Button = new TKMButton(Parent);
    Button->setObjectName(QLatin1String(Name));
    Button->setGeometry(Left, 105, 92, 26);
    Button->setText(Caption);
    Button->SetModalResult(Result);
    Button->SetLeftText(false);
    Button->SetDoFocusText(false);
    Button->SetFlat(false);
    Button->setAutoDefault(true);
    return Button;
}

int TextWidth(const QFont& Font, const QString& Text)
{
    QRect R(0, 0, 0, 0);
    // Without prefix handling an ampersand counts as an ordinary character, as it does when
    // AdjustAll measures wrapped text.
    kmGdi::CalcTextRect(Font, Text, R, kmGdi::dtCalcRect | kmGdi::dtSingleLine | kmGdi::dtNoPrefix);
    return R.width();
}

// A value rounded to the nearest integer, halves to the even neighbour.
int RoundEven(double Value)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(Value));
}

} // namespace

TPromptFrm::TPromptFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("PromptFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    // The height of 143 is the base that AdjustAll enlarges for long texts and for the check box.
    resize(353, 143);

    PromptImage = MakeSymbol(this, "PromptImage", 0);
    ExclamImage = MakeSymbol(this, "ExclamImage", 1);
    InfImage = MakeSymbol(this, "InfImage", 2);
    ErrImage = MakeSymbol(this, "ErrImage", 3);

    Label1 = new TkmLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(51, 8);
    Label1->SetWordWrap(true);

    CopyBtn = new TkmSoftButton(this);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    CopyBtn->setGeometry(323, 8, 22, 22);
    CopyBtn->SetGlyph(ButtonGlyph(false));
    CopyBtn->OnClick = [this](QObject*) { CopyBtnClick(); };
    HelpBtn = new TkmSoftButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setGeometry(301, 8, 22, 22);
    HelpBtn->SetGlyph(ButtonGlyph(true));
    HelpBtn->OnClick = [this](QObject*) { HelpBtnClick(); };

    YesBtn = MakeButton(this, "YesBtn", QStringLiteral("&Yes"), 70, IDYES);
    NoBtn = MakeButton(this, "NoBtn", QStringLiteral("&No"), 190, IDNO);
    // No takes Esc by default, which suits Yes/No boxes; ShowPrompt moves this role for the other
    // button sets.
    NoBtn->SetCancel(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"), 296, IDCANCEL);
    CancelBtn->hide();

    Check = new QCheckBox(this);
    Check->setObjectName(QStringLiteral("Check"));
    // At 150 this lies below the 143-pixel box. AdjustAll adds 32 pixels when it is shown, and 16
    // more for Label2, giving 191.
    Check->setGeometry(8, 150, 180, 17);
    Check->hide();
    Label2 = new TkmLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(24, 168);
    Label2->hide();

    FormCreate();
}

// Must run after the widgets exist, since their present captions serve as the defaults for the
// language strings.
void TPromptFrm::FormCreate()
{
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    YesBtn->setText(GetLangStrDef(5, YesBtn->text()));
    NoBtn->setText(GetLangStrDef(6, NoBtn->text()));
    CopyBtn->setToolTip(GetLangStrDef(514, QStringLiteral("Copy the message")));
    // The string carries an accelerator mark, which has no meaning in a tooltip.
    HelpBtn->setToolTip(StripAmpersand(GetLangStrDef(2, QStringLiteral("&Help"))));
    SkinFormControls(this);
}

// Sizes the box around the text, using the hidden state of the widgets, so buttons, symbol, check
// box and CheckID must be set before the call. It may call itself once more with the text moved
// down.
void TPromptFrm::AdjustAll(const QString& Title, const QString& Mes)
{
    const int M = ErrImage->x();
    const int B = NoBtn->width();
    setWindowTitle(Title);
    // Tests isHidden, not isVisible: children of a box that is not yet on screen all report not
    // visible.
    const bool AnySymbol = !PromptImage->isHidden() || !ExclamImage->isHidden() || !InfImage->isHidden()
                           || !ErrImage->isHidden();
    if (!AnySymbol)
        Label1->move(M, Label1->y());
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    const int MaxW = (Screen ? Screen->geometry().width() : 1024) - 2 * Label1->x();
    // Three buttons' width, 276, holds two buttons with their gaps; all three buttons need 368.
    int MinW = 3 * CancelBtn->width();
    if (!YesBtn->isHidden() && !NoBtn->isHidden() && !CancelBtn->isHidden())
        MinW = 4 * CancelBtn->width();
    if (!Check->isHidden()) {
        const int Wanted = std::max(TextWidth(font(), Check->text()) + 2 * Check->x(), Check->sizeHint().width());
        if (Check->width() < Wanted)
            Check->resize(Wanted, Check->height());
        MinW = std::max(MinW, Check->width() + 2 * Check->x());
        MinW = std::max(MinW, Label2->width() + Check->x() + Label2->x());
    }
    const QFontMetrics Metrics(font());
    const int LineH = Metrics.ascent() + Metrics.descent();

    // The label gets the widest allowed width before its caption, and the size read afterwards is
    // taken as the text's natural size.
    Label1->resize(MaxW, Label1->height());
    Label1->SetCaption(Mes);
    Label1->resize(std::min(Label1->width(), MaxW), Label1->height());
    // With MinW 276 the limit is 496.8 pixels; wider text is wrapped, by one rule for a single
    // line and another for several.
    if (Label1->width() > 1.8 * MinW) {
        auto Measured = [&](int Width) {
            QRect R(0, 0, Width, 0);
            kmGdi::CalcTextRect(font(), Mes, R, kmGdi::dtCalcRect | kmGdi::dtWordBreak | kmGdi::dtNoPrefix);
            return R.height();
        };
        if (Label1->height() == LineH) {
            const int W = RoundEven(1.8 * MinW);
            // The designed height leaves room for two lines; a longer line that wraps into
            // more gets the height it needs.
            const int H = std::max(int(1.8 * Label1->height()) + LineH, Measured(W));
            Label1->resize(W, H);
        } else {
            // The pair \r\n comes first in the pattern so that it counts as one break, not two.
            const QStringList Lines = Mes.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            double Sum = 0;
            int Count = 0;
            const int LabelW = Label1->width();
            for (const QString& Line : Lines) {
                const int W = std::max(TextWidth(font(), QStringLiteral(" ")), TextWidth(font(), Line));
                Sum += W;
                // A line wider than the label counts as several: 4000 pixels in a label of 1818
                // gives 2 + 1 = 3. Blank lines count as one, with the width of a space.
                Count += W > LabelW ? W / LabelW + 1 : 1;
            }
            // The average line width sets the label width: lines of 600 and 300 give 450 + 10 =
            // 460, so the longer one wraps.
            const int W = std::max(RoundEven(Sum / std::max(Count, 1)) + 10, MinW);
            Label1->resize(W, Measured(W));
        }
    }
    const int ClientW = std::max(Label1->x() + Label1->width() + M, MinW);
    // A second run for a text moved below the copy button starts from the box as the first left it.
    int ClientH = height();

    if (!CancelBtn->isHidden() && !NoBtn->isHidden()) {
        // No sits in the middle with gaps of 24 around it. At the minimum width of 368, Yes starts
        // at 22, No at 138 and Cancel at 254.
        NoBtn->move(ClientW / 2 - B / 2, NoBtn->y());
        YesBtn->move(NoBtn->x() - B - 3 * M, YesBtn->y());
        CancelBtn->move(NoBtn->x() + B + 3 * M, CancelBtn->y());
    } else if (!NoBtn->isHidden() || !CancelBtn->isHidden()) {
        YesBtn->move(ClientW / 2 - B - 3 * M, YesBtn->y());
        TKMButton* Second = !NoBtn->isHidden() ? NoBtn : CancelBtn;
        Second->move(ClientW / 2 + 3 * M, Second->y());
    } else {
        YesBtn->move(ClientW / 2 - B / 2, YesBtn->y());
    }
    // The text has 105 - 24 = 81 pixels above the buttons. A label 100 high gives D = 19, moving
    // the buttons to 124 and adding 19 to the height. A second run measures from the moved
    // buttons, so only further growth is added.
    const int D = Label1->height() - (YesBtn->y() - 3 * M);
    if (D > 0) {
        ClientH += D;
        for (QWidget* W : {static_cast<QWidget*>(YesBtn), static_cast<QWidget*>(NoBtn),
                           static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(Check),
                           static_cast<QWidget*>(Label2)})
            W->move(W->x(), W->y() + D);
    }
    // Centres the text in the area above the buttons, so it has to follow their move.
    Label1->move(Label1->x(), YesBtn->y() / 2 - Label1->height() / 2);
    if (!Check->isHidden()) {
        ClientH += 4 * M;
        if (!Label2->isHidden())
            ClientH += 2 * M;
        SetCheckStatus();
    }
    CopyBtn->move(ClientW - CopyBtn->width() - M, CopyBtn->y());
    HelpBtn->move(CopyBtn->x() - HelpBtn->width(), HelpBtn->y());
    setFixedSize(ClientW, ClientH);

    // The width left for text beside the copy and help buttons.
    const int Free = CopyBtn->x() - (!HelpBtn->isHidden() ? HelpBtn->width() : 0) - Label1->x();
    if (Label1->y() < CopyBtn->y() + CopyBtn->height()) {
        // If the first line would run under the buttons, two breaks are put before the text and
        // the layout runs again. The first line is then empty, so this cannot repeat.
        const QString First = Label1->Caption().section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
        if (!First.isEmpty() && TextWidth(font(), First) > Free) {
            AdjustAll(Title, QStringLiteral("\r\r") + Mes);
            return;
        }
    }
    if (Label1->height() == LineH && Label1->width() < Free)
        Label1->move(ClientW / 2 - Label1->width() / 2, Label1->y());
}

namespace {

const QString CheckSection = QStringLiteral("Messages");

QString CheckName(qint32 CheckID)
{
    return QStringLiteral("Check%1").arg(CheckID);
}

} // namespace

// Returns 0 for no kept answer. An ID of zero or less has none, and a stored value other than OK,
// Yes or No is ignored.
qint32 TPromptFrm::KeptAnswer(qint32 CheckID)
{
    if (CheckID <= 0)
        return 0;
    const TkmSettingsStore Store;
    const qint32 Answer = Store.ReadInteger(CheckSection, CheckName(CheckID), 0);
    return Answer == IDOK || Answer == IDYES || Answer == IDNO ? Answer : 0;
}

void TPromptFrm::SetCheckStatus()
{
    Check->setChecked(KeptAnswer(CheckID) != 0);
}

void TPromptFrm::ApplyCheckStatus(qint32 Answer)
{
    if (CheckID <= 0)
        return;
    // Cancel is never kept, even with the box ticked.
    const bool Keep = Check->isChecked() && Answer != IDCANCEL;
    // Stops when the store already agrees. Ticked with Yes and nothing kept writes; unticked with
    // Yes kept and Yes answered deletes; unticked with nothing kept does neither.
    if (Keep == (KeptAnswer(CheckID) == Answer))
        return;
    TkmSettingsStore Store;
    if (Keep)
        Store.WriteInteger(CheckSection, CheckName(CheckID), Answer);
    else
        Store.DeleteValue(CheckSection, CheckName(CheckID));
    Store.Flush();
}

void TPromptFrm::CopyBtnClick()
{
    if (QClipboard* Clipboard = QGuiApplication::clipboard())
        Clipboard->setText(Label1->Caption());
}

void TPromptFrm::HelpBtnClick()
{
    if (!HelpTopicID.isEmpty())
        ShowHelpTopic(HelpTopicID);
}

// QDialog would end with 0 here; closing the window has to yield the Cancel ID instead.
void TPromptFrm::reject()
{
    done(IDCANCEL);
}

void TPromptFrm::FormKeyDown(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier)
        CopyBtnClick();
    else if (Event->key() == Qt::Key_F1)
        HelpBtnClick();
}

void TPromptFrm::keyPressEvent(QKeyEvent* Event)
{
    FormKeyDown(Event);
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Esc presses the cancel button, whose result is the answer.
        if (TKMButton* Cancel = FindCancelButton(this))
            Cancel->click();
        // Esc must not reach QDialog, which would reject the box. This way it answers No in a
        // Yes/No box and OK in a box with OK alone.
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Scripts stack like owner scopes and must be destroyed in reverse order.
TPromptScript::TPromptScript() : FPrevious(ActiveScript)
{
    ActiveScript = this;
}

TPromptScript::~TPromptScript()
{
    ActiveScript = FPrevious;
}

// Returns the ID of the answer. A kept answer returns before any box is made, so an active script
// neither records that prompt nor uses up a queue entry.
qint32 ShowPrompt(const QString& Text, qint32 Buttons, qint32 Icon, qint32 CheckID, const QString& HelpTopic)
{
    if (ApplicationMessageHook && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(ApplicationMessageHook);
    ApplicationMessageHook = nullptr;

    QString Message = Text;
    QString Caption = QApplication::applicationDisplayName();
    const qsizetype Bar = Text.indexOf(QLatin1Char('|'));
    // "Disk full|Copy" shows "Disk full" under the title "Copy". Text with a spaced bar anywhere
    // stays whole under the application's name.
    if (Bar >= 0 && !Text.contains(QLatin1String(" | "))) {
        Message = Text.left(Bar);
        Caption = Text.mid(Bar + 1);
    }

    // The user asked not to see this message again: the answer given then.
    if (CheckID > 0)
        if (const qint32 Kept = TPromptFrm::KeptAnswer(CheckID))
            return Kept;

    // The scoped owner wins only while visible; otherwise the active window is used, and a hidden
    // one is dropped, leaving the box without a parent.
    QWidget* Owner = ScopedPromptOwner && ScopedPromptOwner->isVisible() ? ScopedPromptOwner.data()
                                                                           : QApplication::activeWindow();
    if (Owner && !Owner->isVisible())
        Owner = nullptr;
    TPromptFrm Box(Owner);
    PromptFrm = &Box;
    switch (Buttons) {
    case MB_OKCANCEL:
        // The button still yields IDYES; its caption, compared with this exact "OK" further down,
        // turns the answer into IDOK. Changing the text here alone would make the box return
        // IDYES.
        Box.YesBtn->setText(QStringLiteral("OK"));
        Box.NoBtn->hide();
        Box.NoBtn->SetCancel(false);
        Box.CancelBtn->SetCancel(true);
        Box.CancelBtn->show();
        break;
    case MB_YESNOCANCEL:
        Box.NoBtn->SetCancel(false);
        Box.CancelBtn->SetCancel(true);
        Box.CancelBtn->show();
        break;
    case MB_YESNO:
        break;
    default:
        Box.YesBtn->setText(QStringLiteral("OK"));
        Box.NoBtn->hide();
        Box.NoBtn->SetCancel(false);
        // The only button also takes Esc.
        Box.YesBtn->SetCancel(true);
        break;
    }
    switch (Icon) {
    case MB_ICONERROR: Box.ErrImage->show(); break;
    case MB_ICONQUESTION: Box.PromptImage->show(); break;
    case MB_ICONWARNING: Box.ExclamImage->show(); break;
    case MB_ICONINFORMATION: Box.InfImage->show(); break;
    default: break;
    }
    if (CheckID > 0) {
        Box.Check->setText(GetLangStrDef(193, QStringLiteral("Do not show this message again")));
        Box.Check->show();
        Box.Label2->SetCaption(QLatin1Char('(') + GetLangStrDef(14, QStringLiteral("you can change it later")) + QLatin1Char(')'));
        Box.Label2->show();
        // Set before AdjustAll, which uses it to set the tick.
        Box.CheckID = CheckID;
    }
    Box.HelpTopicID = HelpTopic.trimmed();
    Box.HelpBtn->setVisible(!Box.HelpTopicID.isEmpty());
    Box.AdjustAll(Caption, Message);
    // Centring needs the final size, so it follows the layout.
    if (Owner)
        CenterOnParentForm(&Box);

    qint32 ModalResult = IDCANCEL;
    // -1 means that the script has given no number yet.
    qint32 Result = -1;
    if (TPromptScript* Script = ActiveScript) {
        if (!Script->FQueue.isEmpty()) {
            // An entry is either the answer itself or a function that works on the box, which is
            // never executed here.
            auto Entry = Script->FQueue.takeFirst();
            if (std::holds_alternative<qint32>(Entry)) {
                Result = std::get<qint32>(Entry);
            } else {
                // A function that leaves the box unfinished keeps this 0, which is read as Cancel
                // below.
                Box.setResult(0);
                std::get<1>(Entry)(Box);
                ModalResult = Box.result();
            }
        }
        // An empty queue also arrives here, with ModalResult still IDCANCEL.
        if (Result < 0)
            Result = ModalResult == IDCANCEL || ModalResult == 0 ? IDCANCEL
                     : ModalResult == IDYES ? (Box.YesBtn->text() == QLatin1String("OK") ? IDOK : IDYES)
                                            : IDNO;
        Script->FShown.append({Message, Caption, Buttons, Icon, Box.HelpTopicID, Result});
        if (Script->OnShown)
            Script->OnShown(Script->FShown.constLast());
    } else if (OnUnscriptedPrompt) {
        Result = OnUnscriptedPrompt(Message, Caption);
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // On the offscreen platform nobody can click, and exec would wait forever, so the message
        // goes to stderr and the answer is Cancel.
        const QByteArray Shown = Message.toLocal8Bit();
        std::fprintf(stderr, "%s\n", Shown.constData());
        std::fflush(stderr);
        Result = IDCANCEL;
    } else {
        Box.raise();
        ModalResult = Box.exec();
        Result = ModalResult == IDCANCEL ? IDCANCEL
                 : ModalResult == IDYES  ? (Box.YesBtn->text() == QLatin1String("OK") ? IDOK : IDYES)
                                         : IDNO;
    }
    // Applies to scripted answers too, so a script function that ticks the box has its answer
    // kept.
    if (Box.CheckID > 0)
        Box.ApplyCheckStatus(Result);
    PromptFrm = nullptr;
    return Result;
}

void InstallPromptServices()
{
    // Language pack messages appear as error boxes with OK alone, and the answer is dropped.
    OnLanguagePackMessage = [](const QString& Text) { ShowPrompt(Text, MB_OK, MB_ICONERROR); };
}
