/*
 * Builds and runs a small modal notice: a plain text that can scroll, an OK button and a button
 * that opens a web page. ShowUpdateNotice drives it. The constructor creates the controls and
 * calls FormCreate for the translated texts, then the caller's caption, text and address are set
 * before exec. SetText measures the wrapped text and fixes the window's height between the design
 * height and the limit from MaxHeight. When UpdateNoticeOpenUrl is set, it opens the page in place
 * of the desktop's handler.
 */
#include "Update.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>

std::function<void(const QString& Url)> UpdateNoticeOpenUrl;

namespace {

// The text column comes to 463 - 90 - 5 * 12 = 313 pixels, from x = 12 to 325; the buttons start
// at 463 - 12 - 90 = 361.
constexpr int FormWidth = 463, FormHeight = 223, Margin = 12;
// The text's column: the window less the buttons and the margins.
constexpr int TextWidth = FormWidth - 90 - 5 * Margin;

} // namespace

TUpdateFrm::TUpdateFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("UpdateFrm"));
    setProperty("HelpTopic", QStringLiteral("options|#updates"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    // The notice's text scrolls inside the window: an answer of any length keeps the window
    // within the screen.
    TextArea = new QScrollArea(this);
    TextArea->setObjectName(QStringLiteral("TextArea"));
    TextArea->setFrameShape(QFrame::NoFrame);
    TextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // SetText gives the label its size itself; a resizable widget would be resized by the scroll
    // area instead.
    TextArea->setWidgetResizable(false);
    TextArea->setGeometry(Margin, Margin, TextWidth, 40);
    Label1 = new QLabel(TextArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Label1->resize(TextWidth, 40);
    TextArea->setWidget(Label1);
    BtnOk = new TKMButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setText(QStringLiteral("OK"));
    BtnOk->setDefault(true);
    BtnOk->SetCancel(true);
    BtnOk->SetModalResult(QDialog::Accepted);
    BtnOk->setGeometry(FormWidth - Margin - 90, Margin, 90, 25);
    BtnSite = new TKMButton(this);
    BtnSite->setObjectName(QStringLiteral("BtnSite"));
    BtnSite->setText(QStringLiteral("Visit Site"));
    BtnSite->setGeometry(FormWidth - Margin - 90, Margin + 33, 90, 25);
    setFixedSize(FormWidth, FormHeight);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnSite, &QPushButton::clicked, this, [this] { BtnSiteClick(); });

    FormCreate();
}

void TUpdateFrm::FormCreate()
{
    setWindowTitle(GetLangStrDef(2601, QStringLiteral("A New Version Is Available")));
    // The text set in the constructor serves as the default, so FormCreate has to run after the
    // buttons exist.
    BtnSite->setText(GetLangStrDef(545, BtnSite->text()));
    // The notice comes from a background check: the program comes to the front for it.
    if (QWidget* Main = MainForm)
        if (Main->isVisible())
            Main->activateWindow();
}

int TUpdateFrm::MaxHeight() const
{
    const QScreen* S = parentWidget() ? parentWidget()->screen() : screen();
    if (!S)
        S = QGuiApplication::primaryScreen();
    // With 1040 pixels available the result is 1040 - 24 - 40 = 976; below 287 available pixels
    // the design height of 223 wins.
    const int Available = S ? S->availableGeometry().height() : 600;
    // Room for the window frame and title bar.
    return std::max(FormHeight, Available - 2 * Margin - 40);
}

void TUpdateFrm::SetText(const QString& Text)
{
    Label1->setText(Text);
    const int Room = MaxHeight() - 2 * Margin;
    int LabelWidth = TextWidth;
    int LabelHeight = Label1->heightForWidth(LabelWidth);
    if (LabelHeight > Room) {
        // The scroll bar takes its width from the text.
        LabelWidth -= TextArea->verticalScrollBar()->sizeHint().width();
        LabelHeight = Label1->heightForWidth(LabelWidth);
    }
    Label1->resize(LabelWidth, std::max(LabelHeight, 1));
    // A text 60 high still gets an area of 223 - 24 = 199, which keeps the window at 223; one 400
    // high gives a window of 424 if the screen has room.
    const int AreaHeight = std::min(std::max(LabelHeight, FormHeight - 2 * Margin), Room);
    TextArea->setGeometry(Margin, Margin, TextWidth, AreaHeight);
    setFixedSize(width(), std::max(FormHeight, AreaHeight + 2 * Margin));
}

void TUpdateFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // leaves the window where the user put it.
    if (!Event->spontaneous())
        CenterOnParentForm(this);
}

void TUpdateFrm::keyPressEvent(QKeyEvent* Event)
{
    // QDialog itself would reject on Esc, and ShowUpdateNotice would then return false.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TUpdateFrm::BtnSiteClick()
{
    if (Url.isEmpty())
        return;
    if (UpdateNoticeOpenUrl)
        UpdateNoticeOpenUrl(Url);
    else
        QDesktopServices::openUrl(QUrl(Url));
}

bool ShowUpdateNotice(QWidget* Owner, const QString& Caption, const QString& Text, const QString& Url)
{
    TUpdateFrm Frm(Owner);
    if (!Caption.isEmpty())
        Frm.setWindowTitle(Caption);
    // The height has to be final before exec, because showEvent centres the window by its size.
    Frm.SetText(Text);
    Frm.Url = Url;
    return Frm.exec() == QDialog::Accepted;
}
