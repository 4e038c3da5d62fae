// The inspector's font dialog: the program's font chooser, the colour and character-set rows,
// and the dialog's OK and Cancel.
#include "InspFontDialog.h"

#include "kmLang.h"
#include "kmFontChooser.h"
#include "kmPropertyValues.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TInspFontDialog::TInspFontDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setProperty("HelpTopic", QStringLiteral("property-font"));
    setWindowTitle(GetLangStr(40241));
    auto* L = new QVBoxLayout(this);
    FontBox = new TkmFontChooser(this);
    L->addWidget(FontBox, 1);

    auto* Rows = new QGridLayout;
    ColorLabel = new QLabel(GetLangStr(40244), this);
    ColorBtn = new QToolButton(this);
    ColorBtn->setObjectName(QStringLiteral("ColorBtn"));
    ColorBtn->setIconSize(QSize(40, 14));
    ColorBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ColorLabel->setBuddy(ColorBtn);
    connect(ColorBtn, &QToolButton::clicked, this, [this] { ChooseColor(); });
    CharsetLabel = new QLabel(GetLangStr(40243), this);
    CharsetCombo = new QComboBox(this);
    CharsetCombo->setObjectName(QStringLiteral("CharsetCombo"));
    // The entries come from the same list that SetCharset searches, so an index found there fits
    // this combo box.
    CharsetCombo->addItems(FontCharsetNames());
    CharsetLabel->setBuddy(CharsetCombo);
    Rows->addWidget(ColorLabel, 0, 0);
    Rows->addWidget(ColorBtn, 0, 1, Qt::AlignLeft);
    Rows->addWidget(CharsetLabel, 1, 0);
    Rows->addWidget(CharsetCombo, 1, 1, Qt::AlignLeft);
    Rows->setColumnStretch(2, 1);
    L->addLayout(Rows);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(GetLangStr(1));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    L->addWidget(Buttons);
    // Must come after FontBox and ColorBtn exist, because it paints the one and hands the colour
    // to the other.
    UpdateColorButton();
}

void TInspFontDialog::SetCurrentFont(const QFont& F) { FontBox->SetCurrentFont(F); }

QFont TInspFontDialog::CurrentFont() const { return FontBox->CurrentFont(); }

// Clears the mark of a chosen colour, so a dialog that is used again does not report an earlier
// choice.
void TInspFontDialog::SetStartColor(const QColor& C)
{
    FColor = C;
    FColorChosen = false;
    UpdateColorButton();
}

// Sets the mark even if the colour equals the one the dialog started with.
void TInspFontDialog::SetColor(const QColor& C)
{
    FColor = C;
    FColorChosen = true;
    UpdateColorButton();
}

void TInspFontDialog::SetCharset(qint32 Charset)
{
    // Goes from number to name to index; indexOf gives -1 for a name that is not in the list,
    // which Qt takes as no current entry.
    CharsetCombo->setCurrentIndex(FontCharsetNames().indexOf(FontCharsetToStr(Charset)));
}

qint32 TInspFontDialog::Charset() const { return StrToFontCharset(CharsetCombo->currentText()); }

// Only hides the row: Charset still returns what the combo box holds.
void TInspFontDialog::SetCharsetVisible(bool Visible)
{
    CharsetLabel->setVisible(Visible);
    CharsetCombo->setVisible(Visible);
}

void TInspFontDialog::ChooseColor()
{
    QColorDialog Dlg(FColor, this);
    Dlg.setObjectName(QStringLiteral("ColorDialog"));
    Dlg.setOption(QColorDialog::DontUseNativeDialog);
    // Cancel leaves both the colour and its mark as they were.
    if (Dlg.exec() == QDialog::Accepted)
        SetColor(Dlg.currentColor());
}

void TInspFontDialog::UpdateColorButton()
{
    QPixmap Pm(ColorBtn->iconSize());
    Pm.fill(FColor);
    QPainter P(&Pm);
    P.setPen(palette().color(QPalette::WindowText));
    // drawRect with a pen one pixel wide reaches one pixel past the given size, so the rectangle
    // is shrunk: the 40 x 14 icon gets its frame on columns 0 and 39 and rows 0 and 13.
    P.drawRect(Pm.rect().adjusted(0, 0, -1, -1));
    // The painter must let go of the pixmap before the icon takes it.
    P.end();
    ColorBtn->setIcon(QIcon(Pm));
    FontBox->SetSampleColor(FColor);
    ColorBtn->setText(FColor.name(QColor::HexRgb).toUpper());
}
