/*
 * Shows the current printer's settings as plain text that cannot be edited. Ten labels form five
 * rows, with captions at even indexes and values at odd ones. The constructor and FormCreate
 * supply the captions; the values stay blank until Fill is called, which has to happen before
 * exec.
 */
#include "PrnSettings.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "KMReport_Routines.h"

#include <QGridLayout>
#include <QLabel>

TPrnSettingsFrm::TPrnSettingsFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("PrnSettingsFrm"));
    setProperty("HelpTopic", QStringLiteral("printing|#printer-settings"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    auto* Grid = new QGridLayout(this);
    Grid->setSizeConstraint(QLayout::SetFixedSize);
    // Two labels to a row: index 5 goes to row 2, column 1, and is named Label6.
    for (int I = 0; I < 10; ++I) {
        Labels[I] = new QLabel(this);
        Labels[I]->setObjectName(QStringLiteral("Label%1").arg(I + 1));
        Grid->addWidget(Labels[I], I / 2, I % 2);
    }
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(QDialog::Rejected);
    // Row 5 is the first one below the labels, which take rows 0 to 4.
    Grid->addWidget(OKBtn, 5, 1, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TPrnSettingsFrm::FormCreate()
{
    const QString Colon = QStringLiteral(":");
    setWindowTitle(GetLangStrDef(40004, QStringLiteral("Printer")));
    Labels[0]->setText(GetLangStrDef(40004, QStringLiteral("Printer")) + Colon);
    Labels[2]->setText(GetLangStrDef(40041, QStringLiteral("Page size")) + Colon);
    Labels[4]->setText(GetLangStrDef(40039, QStringLiteral("Orientation")) + Colon);
    Labels[6]->setText(GetLangStrDef(40014, QStringLiteral("Paper source")) + Colon);
    Labels[8]->setText(GetLangStrDef(40013, QStringLiteral("Duplex")) + Colon);
    SkinFormControls(this);
}

// Reads the printer once, so the values do not follow a change made while the dialog is open.
void TPrnSettingsFrm::Fill()
{
    TPrinter& P = Printer();
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    P.GetPrinter(Device, Mode);
    const QSize Pixels = P.PageSizePixels();
    Labels[1]->setText(Device);
    // The numbers are put into the literal before it is joined on, so a percent sign in a paper
    // name is left alone.
    Labels[3]->setText(GetCurrentPaperName() + QStringLiteral(" (%1 x %2 pixels)").arg(Pixels.width()).arg(Pixels.height()));
    // Orientation counts only if the mode exists and its DM_ORIENTATION bit says the field is set;
    // in all other cases Portrait is shown.
    const bool Landscape = Mode && (Mode->dmFields & DM_ORIENTATION) && Mode->dmOrientation == DMORIENT_LANDSCAPE;
    Labels[5]->setText(Landscape ? GetLangStrDef(40085, QStringLiteral("Landscape"))
                                 : GetLangStrDef(40084, QStringLiteral("Portrait")));
    Labels[7]->setText(GetCurrentBinName());
    // The duplex mode is asked for only when the printer supports duplex.
    Labels[9]->setText(PrinterSupportsDuplex() ? DuplexModeName(GetPrinterDuplexMode())
                                               : GetLangStrDef(40797, QStringLiteral("not supported")));
}
