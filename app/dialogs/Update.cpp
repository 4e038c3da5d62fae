#include "Update.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QKeyEvent>
#include <QShowEvent>
#include <QUrl>

std::function<void(const QString& Url)> UpdateNoticeOpenUrl;

namespace {

constexpr int FormWidth = 463, FormHeight = 223, Margin = 12;

} // namespace

TUpdateFrm::TUpdateFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("UpdateFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(Margin, Margin, 300, 40);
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
    BtnSite->setText(GetLangStrDef(545, BtnSite->text()));
    // The notice comes from a background check: the program comes to the front for it.
    if (QWidget* Main = MainForm)
        if (Main->isVisible())
            Main->activateWindow();
}

void TUpdateFrm::SetText(const QString& Text)
{
    Label1->setText(Text);
    const int LabelWidth = width() - BtnOk->width() - 5 * Label1->x();
    const int LabelHeight = Label1->heightForWidth(LabelWidth);
    Label1->setGeometry(Label1->x(), Label1->y(), LabelWidth, LabelHeight);
    if (height() - 2 * Label1->y() < LabelHeight)
        setFixedSize(width(), LabelHeight + 2 * Label1->y());
}

void TUpdateFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        CenterOnParentForm(this);
}

void TUpdateFrm::keyPressEvent(QKeyEvent* Event)
{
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
    Frm.SetText(Text);
    Frm.Url = Url;
    return Frm.exec() == QDialog::Accepted;
}
