/*
 * Builds the About dialog, fills it with texts from the language pack and opens its links. The
 * constructor creates the controls with English default texts and lays them out, then calls
 * FormCreate, which replaces those defaults where the pack has a translation. The link labels
 * share one handler, Label8Click, which turns the label's visible text into an address through
 * AboutLinkAddress and hands it to the desktop. The system information is put into Label6 once,
 * and the Copy button takes it from there.
 */
#include "About.h"

#include "AppIdentity.h"
#include "KMButton.h"
#include "KMReport_Types.h"
#include "KMStrUtils.h"
#include "kmADOUtils.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmODBC.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

TAboutLinkLabel* MakeLink(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* L = new TAboutLinkLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

} // namespace

TAboutLinkLabel::TAboutLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent)
{
    // Links are blue; on a dark window a light blue keeps them readable.
    QPalette P = palette();
    // Lightness runs from 0 to 255, so 128 splits the range in the middle. The colour is chosen
    // once, here; a palette change while the dialog is open does not choose it again.
    const bool Dark = P.color(QPalette::Window).lightness() < 128;
    P.setColor(QPalette::WindowText, Dark ? QColor(110, 170, 255) : QColor(0, 0, 255));
    setPalette(P);
    QFont F = font();
    F.setUnderline(true);
    setFont(F);
    setCursor(Qt::PointingHandCursor);
    // QLabel takes no focus by default. Without this policy Tab would skip the link and
    // keyPressEvent would never see Enter or Space.
    setFocusPolicy(Qt::TabFocus);
}

void TAboutLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    // The release must still be over the label, so a user who pressed by mistake can drag off it
    // and let go without opening anything. OnClick may be unset; then the label acts as a plain
    // one.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick(this);
    QLabel::mouseReleaseEvent(Event);
}

void TAboutLinkLabel::keyPressEvent(QKeyEvent* Event)
{
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Space) &&
        OnClick) {
        OnClick(this);
        // The key is used up here. Passed on to the base class, Enter would travel up to the
        // dialog and press its default button, which closes the box.
        return;
    }
    QLabel::keyPressEvent(Event);
}

QString AboutLinkAddress(const QString& Text, qint32 LangIndex)
{
    QString Address = Text;
    const bool Mail = Address.contains(u'@');
    if (Mail)
        Address.prepend(QStringLiteral("mailto:"));
    else if (Address.startsWith(QStringLiteral("www"), Qt::CaseInsensitive))
        Address.prepend(QStringLiteral("https://"));
    // The host-name fragment stands after the first character (a leading fragment is no host).
    auto HasFragment = [&](const QString& Fragment) {
        // Position 0 does not count as a match, so at least one character, such as the scheme
        // added above, must stand before the fragment.
        return Address.indexOf(Fragment, 0, Qt::CaseInsensitive) >= 1;
    };
    // Language 0 keeps the bare address. A higher index makes sure of one closing slash, and index
    // 1 adds "ua" behind it; an address that ends in a slash already does not get a second one.
    if (LangIndex > 0 && !Mail && (HasFragment(ProductHostFragment) || HasFragment(MakerHostFragment))) {
        if (!Address.endsWith(u'/'))
            Address += u'/';
        if (LangIndex == 1)
            Address += QStringLiteral("ua");
    }
    return Address;
}

QString AboutSystemInfo()
{
    return QStringLiteral("ADO:  ") + ADOVersionToStr(GetADOVersion()) + u'\n' + QStringLiteral("ODBC: ") +
           ODBCVersionText;
}

TAboutFrm::TAboutFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("AboutFrm"));
    // F1 opens the overview of the program.
    setProperty("HelpTopic", QStringLiteral("overview"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setMinimumSize(399, 371);

    Image1 = MakeLabel(this, "Image1", QString());
    Image1->setFixedSize(32, 32);
    Label1 = MakeLabel(this, "Label1", QString());
    Label1->setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -19, true));
    Label7 = MakeLabel(this, "Label7", QString());

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setMinimumSize(383, 157);
    // The pages are created without a parent because addTab below gives them to the tab widget,
    // which then owns them.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Author"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Special thanks to"));
    PageControl1->addTab(TabSheet3, QStringLiteral("System info"));

    Label10 = MakeLabel(TabSheet1, "Label10", QString());
    Label11 = MakeLabel(TabSheet1, "Label11", QStringLiteral("All rights reserved."));
    Label11->setAlignment(Qt::AlignHCenter);
    Label3 = MakeLabel(TabSheet1, "Label3", QStringLiteral("Email:"));
    Label19 = MakeLink(TabSheet1, "Label19", MakerEmail);
    Label5 = MakeLabel(TabSheet1, "Label5", QStringLiteral("Web:"));
    Label20 = MakeLink(TabSheet1, "Label20", WebSiteAddress());
    Label2 = MakeLink(TabSheet1, "Label2", ProductSiteLink);
    Label18 = MakeLink(TabSheet1, "Label18", MakerSiteLink);
    auto* Author = new QGridLayout(TabSheet1);
    Author->addWidget(Label10, 0, 0, 1, 2);
    Author->addWidget(Label11, 1, 0, 1, 2);
    Author->addWidget(Label3, 2, 0);
    Author->addWidget(Label19, 2, 1);
    Author->addWidget(Label5, 3, 0);
    Author->addWidget(Label20, 3, 1);
    auto* Sites = new QHBoxLayout;
    Sites->addWidget(Label2);
    Sites->addStretch();
    Sites->addWidget(Label18);
    Author->addLayout(Sites, 4, 0, 1, 2);
    Author->setColumnStretch(1, 1);
    Author->setRowStretch(5, 1);

    Label14 = MakeLabel(TabSheet2, "Label14", QString());
    Label14->setWordWrap(true);
    Label15 = MakeLink(TabSheet2, "Label15", QStringLiteral("www.qt.io"));
    Label16 = MakeLabel(TabSheet2, "Label16", QString());
    Label16->setWordWrap(true);
    Label17 = MakeLink(TabSheet2, "Label17", QStringLiteral("www.riverbankcomputing.com/software/qscintilla/"));
    auto* Thanks = new QVBoxLayout(TabSheet2);
    Thanks->addWidget(Label14);
    Thanks->addWidget(Label15);
    Thanks->addSpacing(8);
    Thanks->addWidget(Label16);
    Thanks->addWidget(Label17);
    Thanks->addStretch();

    Label6 = MakeLabel(TabSheet3, "Label6", QString());
    Label6->setFont(kmGdi::CreateGdiFont(QStringLiteral("Courier New"), -13));
    Label6->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CopyBtn = new TKMButton(TabSheet3);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    CopyBtn->setText(QStringLiteral("Copy"));
    auto* Info = new QVBoxLayout(TabSheet3);
    Info->addWidget(Label6);
    Info->addStretch();
    auto* InfoButtons = new QHBoxLayout;
    InfoButtons->addStretch();
    InfoButtons->addWidget(CopyBtn);
    Info->addLayout(InfoButtons);

    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    OKBtn->setMinimumWidth(75);

    auto* Head = new QGridLayout;
    Head->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    Head->addWidget(Label1, 0, 1);
    Head->addWidget(Label7, 1, 1);
    Head->setColumnStretch(1, 1);
    Head->setHorizontalSpacing(12);
    auto* Bottom = new QHBoxLayout;
    Bottom->addStretch();
    Bottom->addWidget(OKBtn);
    Bottom->addStretch();
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(8, 8, 8, 8);
    Main->addLayout(Head);
    Main->addSpacing(8);
    Main->addWidget(PageControl1, 1);
    Main->addLayout(Bottom);

    // The label passes itself as Sender, so this one handler serves all six links and needs no
    // table of addresses.
    for (TAboutLinkLabel* L : {Label19, Label20, Label2, Label18, Label15, Label17})
        L->OnClick = [this](QObject* Sender) { Label8Click(Sender); };
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Has to come last: FormCreate reads the English texts set above as defaults and writes to
    // controls of all three tabs.
    FormCreate();
}

void TAboutFrm::FormCreate()
{
    setWindowTitle(StripAmpersand(GetLangStrDef(319, QStringLiteral("&About..."))));
    // The text the control already has is passed as the default, so a language pack without this
    // id leaves the English word standing. The tab titles and the captions below work the same
    // way.
    CopyBtn->setText(GetLangStrDef(514, CopyBtn->text()));
    PageControl1->setTabText(0, GetLangStrDef(46101, PageControl1->tabText(0)));
    PageControl1->setTabText(1, GetLangStrDef(46102, PageControl1->tabText(1)));
    PageControl1->setTabText(2, GetLangStrDef(46103, PageControl1->tabText(2)));
    Label3->setText(GetLangStrDef(46104, Label3->text()));
    Label5->setText(GetLangStrDef(46105, Label5->text()));
    Label11->setText(GetLangStrDef(46106, Label11->text()));
    Label14->setText(GetLangStrDef(46107, QStringLiteral("The Qt toolkit, on which the windows are built:")));
    Label16->setText(GetLangStrDef(46108, QStringLiteral("QScintilla, the component of the code editors:")));
    Label10->setText(GetLangStrDef(46109, QStringLiteral("Copyright \u00A9")) + u' ' + ProductYears + u' ' +
                     RightsHolder);
    Label1->setText(ProductName() + u' ' + ProgramVersion() + u' ' + QStringLiteral("64") + QStringLiteral("-bit"));
    Label7->setText(GetLangStrDef(40018, QStringLiteral("Report engine version")) + QStringLiteral(": ") +
                    ReportEngineVersion);
    // The program's own icon; none leaves the picture empty.
    const QIcon Icon = QApplication::windowIcon();
    if (!Icon.isNull())
        Image1->setPixmap(Icon.pixmap(32, 32));
    Label6->setText(AboutSystemInfo());
    SkinFormControls(this);
}

void TAboutFrm::Label8Click(QObject* Sender)
{
    const auto* L = qobject_cast<QLabel*>(Sender);
    if (!L)
        return;
    // The address is made from the text on display, so changing a link label's text also changes
    // where it leads. LanguageIndex is read at the click.
    QDesktopServices::openUrl(QUrl(AboutLinkAddress(L->text(), LanguageIndex)));
}

void TAboutFrm::CopyBtnClick()
{
    if (QClipboard* Clip = QGuiApplication::clipboard())
        Clip->setText(Label6->text());
}

void ShowAboutBox(QWidget* Owner)
{
    // The form lives on the stack and exec returns only when it is closed, so it must not be given
    // WA_DeleteOnClose.
    TAboutFrm Frm(Owner);
    CenterOnParentForm(&Frm);
    Frm.exec();
}
