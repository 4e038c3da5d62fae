/*
 * Lets the user choose a format, its settings and a target file for an export, either in a modal
 * dialog or as a form embedded in a panel. ShowExportOptions creates the form, sets ExportType and
 * arranges the controls by calling MoveControls and CheckControls, which a tab change later
 * reaches through PageChange. The constructor loads values from Settings and MainReport, while the
 * first show fills in the file name and page count. OKBtnClick checks the input and then writes
 * Settings, the report password and the Export globals. After that the modal caller exports,
 * whereas the embedded form runs the export itself through PreviewHost.
 */
#include "ExpOptions.h"

#include "KMButton.h"
#include "KMReport.h"
#include "DialogControls.h"
#include "KMReport_Options.h"
#include "TControlAlign.h"
#include "Prompt.h"
#include "kmProgramSettings.h"
#include "kmDialog.h"
#include "kmFileUtils.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmImageList.h"
#include "kmLang.h"
#include "kmPreviewHost.h"
#include "kmReportExport.h"
#include "kmSettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QApplication>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Title and author travel to the export in these globals instead of in Settings. OK sets both for
// PDF but just the title for HTML, so ExportAuthor then keeps its earlier value.
QString ExportDocTitle;
QString ExportAuthor;
// Set when OK stores a page range, and cleared again after an embedded run.
bool ExportPageRangeChosen = false;
// A QPointer because an embedded form is owned by widgets of its host panel: if the panel goes
// first, the pointer turns null instead of dangling.
QPointer<TExpOptionsFrm> ExpOptionsFrm;

namespace {

QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QString::fromUtf8(Default)); }

// A range test on the enum: the picture types have to stay next to each other, with retBmp first
// and retEmf last.
bool IsImageType(TkmReportExportType T) { return T >= retBmp && T <= retEmf; }

// The new control is owned by Parent, and Rect is in Parent's coordinates, so moving a panel to
// another tab page takes its controls along unchanged.
template <class T>
T* Make(QWidget* Parent, const char* Name, const QRect& Rect)
{
    auto* W = new T(Parent);
    W->setObjectName(QLatin1String(Name));
    W->setGeometry(Rect);
    return W;
}

// An edit that takes digits only.
QLineEdit* DigitsEdit(QWidget* Parent, const char* Name, const QRect& Rect, int MaxLength)
{
    auto* E = Make<QLineEdit>(Parent, Name, Rect);
    // The pattern accepts empty text on purpose. QLineEdit emits editingFinished only for
    // acceptable input, and the handlers that turn an empty edit into 1 depend on that signal.
    E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
    E->setMaxLength(MaxLength);
    return E;
}

struct TPageDef {
    const char* Name;
    const char* Caption;
};
// The order is fixed in several places: the Pages array in CreateControls, PageIndexOfType,
// TypeOfPageIndex and the tab images in ShowExportOptions all use the same index. A new format has
// to be added to each of them, and to the loop bound of 10.
constexpr TPageDef PageDefs[] = {{"tsSTT", "STT"},   {"tsPDF", "PDF (Beta)"}, {"tsXLSX", "XLSX"}, {"tsHTML", "HTML"},
                                 {"tsXLS", "XLS"},   {"tsText", "Text"},      {"tsBMP", "BMP"},   {"tsPNG", "PNG"},
                                 {"tsJPEG", "JPEG"}, {"tsGIF", "GIF"}};

constexpr int RowH = 21;

} // namespace

// Runs before ShowExportOptions has set ExportType, so whatever depends on the format waits for
// MoveControls, CheckControls or FormShow.
TExpOptionsFrm::TExpOptionsFrm(QWidget* AOwner, bool Embedded) : QDialog(AOwner), FEmbedded(Embedded)
{
    setObjectName(QStringLiteral("ExpOptionsFrm"));
    if (Embedded)
        setWindowFlags(Qt::Widget);
    else
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    CreateControls();
    FormCreate();
}

// The recent list is written back however the form ends, Cancel included; the entries themselves
// change only in UpdateRecentFileList(true).
TExpOptionsFrm::~TExpOptionsFrm()
{
    SaveRecentExportFiles();
}

// Builds the controls at fixed pixel positions and connects them last. FilePanel, PicturePanel,
// chkSeparatePages and the document title exist once each and are shared: the page they are
// created on is just their first parent, and MoveControls takes them to the page in use.
void TExpOptionsFrm::CreateControls()
{
    pgcFileType = Make<QTabWidget>(this, "pgcFileType", QRect(8, 8, 504, 232));
    pgcFileType->setUsesScrollButtons(false);
    QWidget** Pages[] = {&tsSTT, &tsPDF, &tsXLSX, &tsHTML, &tsXLS, &tsText, &tsBMP, &tsPNG, &tsJPEG, &tsGIF};
    for (int I = 0; I < 10; ++I) {
        auto* P = new QWidget;
        P->setObjectName(QLatin1String(PageDefs[I].Name));
        pgcFileType->addTab(P, QLatin1String(PageDefs[I].Caption));
        *Pages[I] = P;
    }

    // Prepared report.
    chkPasswordProtection = Make<QCheckBox>(tsSTT, "chkPasswordProtection", QRect(8, 8, 400, 17));
    Label4 = Make<QLabel>(tsSTT, "Label4", QRect(24, 38, 140, 15));
    Edit5 = Make<QLineEdit>(tsSTT, "Edit5", QRect(170, 35, 180, RowH));
    Label6 = Make<QLabel>(tsSTT, "Label6", QRect(24, 66, 140, 15));
    Edit6 = Make<QLineEdit>(tsSTT, "Edit6", QRect(170, 63, 180, RowH));
    for (QLineEdit* E : {Edit5, Edit6})
        E->setEchoMode(QLineEdit::Password);
    // The buddy gives the label's "&" shortcut an edit to focus, since a label cannot take the
    // focus itself.
    Label4->setBuddy(Edit5);
    Label6->setBuddy(Edit6);

    // PDF.
    chkUnicode = Make<QCheckBox>(tsPDF, "chkUnicode", QRect(8, 8, 200, 17));
    chkUnicode->setText(QStringLiteral("Unicode"));
    chkUnicode->setChecked(true);
    // Checked and disabled: it tells the user that the PDF is Unicode but offers no choice.
    chkUnicode->setEnabled(false);
    Label10 = Make<QLabel>(tsPDF, "Label10", QRect(8, 38, 140, 15));
    AuthorEdit = Make<QLineEdit>(tsPDF, "AuthorEdit", QRect(150, 35, 260, RowH));
    Label10->setBuddy(AuthorEdit);
    Label8 = Make<QLabel>(tsPDF, "Label8", QRect(8, 0, 140, 15));
    // The y of 0 is provisional; MoveControls places the title edit and its label each time the
    // PDF or HTML page is chosen.
    DocTitleEdit = Make<QLineEdit>(tsPDF, "DocTitleEdit", QRect(150, 0, 260, RowH));
    Label8->setBuddy(DocTitleEdit);

    // HTML layout.
    lblLayout = Make<QLabel>(tsHTML, "lblLayout", QRect(8, 34, 100, 17));
    rbLayoutDivs = Make<QRadioButton>(tsHTML, "rbLayoutDivs", QRect(110, 34, 140, 17));
    rbLayoutTable = Make<QRadioButton>(tsHTML, "rbLayoutTable", QRect(260, 34, 140, 17));
    rbLayoutDivs->setChecked(true);

    chkSeparatePages = Make<QCheckBox>(tsXLSX, "chkSeparatePages", QRect(8, 8, 400, 17));

    // The panel of the table-like formats.
    FilePanel = Make<QWidget>(tsXLSX, "FilePanel", QRect(0, 34, 420, 170));
    VirtBox = Make<QGroupBox>(FilePanel, "VirtBox", QRect(8, 0, 400, 50));
    Label1 = Make<QLabel>(VirtBox, "Label1", QRect(10, 22, 90, 15));
    Edit1 = DigitsEdit(VirtBox, "Edit1", QRect(100, 19, 30, RowH), 2);
    ud1 = Make<QSpinBox>(VirtBox, "ud1", QRect(130, 19, 18, RowH));
    Label2 = Make<QLabel>(VirtBox, "Label2", QRect(200, 22, 90, 15));
    Edit2 = DigitsEdit(VirtBox, "Edit2", QRect(290, 19, 30, RowH), 2);
    ud2 = Make<QSpinBox>(VirtBox, "ud2", QRect(320, 19, 18, RowH));
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    // Each pair is an edit that holds the number and a narrow spin box that supplies the arrows.
    // The three connections below keep the two in step within 0 to 12.
    for (auto [E, U] : {std::pair{Edit1, ud1}, std::pair{Edit2, ud2}}) {
        U->setRange(0, 12);
        U->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // The up-down buttons step the edit beside them; the spin box's own text is not shown.
        if (auto* Inner = U->findChild<QLineEdit*>())
            Inner->setMaximumWidth(0);
        QLineEdit* Ed = E;
        QSpinBox* Ud = U;
        connect(Ud, &QSpinBox::valueChanged, Ed, [Ed](int V) {
            if (Ed->text() != QString::number(V))
                Ed->setText(QString::number(V));
        });
        // Typed text goes to the spin box with its signals blocked. Otherwise typing "05" would
        // set the value to 5, and valueChanged would rewrite the edit to "5" under the user's
        // cursor. Numbers above 12 are left alone until editing ends.
        connect(Ed, &QLineEdit::textChanged, Ud, [Ud](const QString& T) {
            bool Ok = false;
            const int V = T.toInt(&Ok);
            if (Ok && V >= 0 && V <= 12) {
                const QSignalBlocker Block(Ud);
                Ud->setValue(V);
            }
        });
        // Empty text becomes 1 and a number above 12 becomes 12. The explicit setText matters when
        // the spin box already stands at 12: if "40" is pasted then, setValue(12) changes nothing,
        // emits nothing, and the edit would keep "40".
        connect(Ed, &QLineEdit::editingFinished, Ed, [Ed, Ud] {
            if (Ed->text().trimmed().isEmpty())
                Ed->setText(QStringLiteral("1"));
            bool Ok = false;
            const int V = Ed->text().toInt(&Ok);
            if (Ok && V > 12)
                Ud->setValue(12), Ed->setText(QStringLiteral("12"));
        });
    }
    Label3 = Make<QLabel>(FilePanel, "Label3", QRect(8, 62, 120, 15));
    EncodeEdit = Make<QLineEdit>(FilePanel, "EncodeEdit", QRect(150, 59, 140, RowH));
    Label3->setBuddy(EncodeEdit);
    Label7 = Make<QLabel>(FilePanel, "Label7", QRect(8, 90, 120, 15));
    TrgImgFmtCombo = Make<QComboBox>(FilePanel, "TrgImgFmtCombo", QRect(150, 87, 90, RowH));
    TrgImgFmtCombo->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
    Label7->setBuddy(TrgImgFmtCombo);
    // Shares its place with the encoding and picture format rows above (y 56 to 132 against 59 to
    // 108), so CheckControls shows either the group or those rows, never both.
    SepGrp = Make<QGroupBox>(FilePanel, "SepGrp", QRect(8, 56, 400, 76));
    SepBtn1 = Make<QRadioButton>(SepGrp, "SepBtn1", QRect(10, 20, 120, 17));
    SepBtn2 = Make<QRadioButton>(SepGrp, "SepBtn2", QRect(140, 20, 120, 17));
    SepBtn3 = Make<QRadioButton>(SepGrp, "SepBtn3", QRect(270, 20, 120, 17));
    SepBtn4 = Make<QRadioButton>(SepGrp, "SepBtn4", QRect(10, 46, 120, 17));
    SepBtn5 = Make<QRadioButton>(SepGrp, "SepBtn5", QRect(140, 46, 100, 17));
    SepEdit = Make<QLineEdit>(SepGrp, "SepEdit", QRect(245, 44, 30, RowH));
    SepEdit->setMaxLength(1);
    chkSuppressBlankRows = Make<QCheckBox>(FilePanel, "chkSuppressBlankRows", QRect(8, 140, 190, 17));
    chkSuppressBlankCols = Make<QCheckBox>(FilePanel, "chkSuppressBlankCols", QRect(210, 140, 190, 17));
    // Hidden, but still loaded from Settings and stored back on OK, so the saved values survive
    // the dialog.
    chkSuppressBlankRows->hide();
    chkSuppressBlankCols->hide();

    // The panel of the picture formats.
    PicturePanel = Make<QWidget>(tsBMP, "PicturePanel", QRect(0, 34, 420, 150));
    chkGrayScale = Make<QCheckBox>(PicturePanel, "chkGrayScale", QRect(8, 0, 400, 17));
    GroupBox1 = Make<QGroupBox>(PicturePanel, "GroupBox1", QRect(8, 26, 400, 100));
    RBtn1 = Make<QRadioButton>(GroupBox1, "RBtn1", QRect(10, 20, 300, 17));
    RBtn2 = Make<QRadioButton>(GroupBox1, "RBtn2", QRect(10, 44, 300, 17));
    RBtn3 = Make<QRadioButton>(GroupBox1, "RBtn3", QRect(10, 70, 120, 17));
    // Nine digits at most: 999999999 still fits the qint32 that CheckPageRange converts to.
    // FormShow narrows the limit further.
    Edit3 = DigitsEdit(GroupBox1, "Edit3", QRect(135, 68, 60, RowH), 9);
    Label5 = Make<QLabel>(GroupBox1, "Label5", QRect(202, 71, 40, 15));
    Edit4 = DigitsEdit(GroupBox1, "Edit4", QRect(245, 68, 60, RowH), 9);
    // Checked before the toggled connections exist, so PageRangeClick does not run here;
    // FormCreate calls it instead.
    RBtn1->setChecked(true);
    for (QLineEdit* E : {Edit3, Edit4})
        connect(E, &QLineEdit::editingFinished, E, [E] {
            if (E->text().trimmed().isEmpty())
                E->setText(QStringLiteral("1"));
        });

    // Common.
    lbl1 = Make<QLabel>(this, "lbl1", QRect(8, 252, 100, 15));
    FileEdit = Make<QComboBox>(this, "FileEdit", QRect(8, 270, 476, RowH + 2));
    FileEdit->setEditable(true);
    FileEdit->setInsertPolicy(QComboBox::NoInsert);
    lbl1->setBuddy(FileEdit);
    BrowseBtn = Make<TKMButton>(this, "BrowseBtn", QRect(487, 270, 25, RowH + 2));
    BrowseBtn->setText(QStringLiteral("..."));
    chkOpenFile = Make<QCheckBox>(this, "chkOpenFile", QRect(8, 302, 504, 17));
    OKBtn = Make<TKMButton>(this, "OKBtn", QRect(276, 330, 75, 25));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = Make<TKMButton>(this, "CancelBtn", QRect(356, 330, 75, 25));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    HelpBtn = Make<TKMButton>(this, "HelpBtn", QRect(436, 330, 75, 25));
    resize(520, 364);

    // Connected after the tabs and panels are built. Adding the first tab already emits
    // currentChanged, and PageChange would then work on panels that do not exist yet.
    connect(pgcFileType, &QTabWidget::currentChanged, this, [this](int I) { PageChange(I); });
    connect(FileEdit, &QComboBox::editTextChanged, this, [this] { UpdateOkButton(); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    // A refused check leaves the dialog open for correction. The embedded form is not accepted
    // either, because it stays in its tab after the export.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick() && !FEmbedded)
            accept();
    });
    // reject is virtual, so this reaches the override below, which ignores the call when embedded.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("export")); });
    connect(chkPasswordProtection, &QCheckBox::toggled, this, [this] { PasswordProtectionClick(); });
    // A change of choice emits toggled twice, once for the button going off and once for the one
    // going on; the test on On keeps one call.
    for (QRadioButton* B : {SepBtn1, SepBtn2, SepBtn3, SepBtn4, SepBtn5})
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                SepBtnClick();
        });
    for (QRadioButton* B : {RBtn1, RBtn2, RBtn3})
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                PageRangeClick();
        });
    // One connection covers both layouts: the two buttons are exclusive on the HTML page, so
    // choosing the table also toggles this one.
    connect(rbLayoutDivs, &QRadioButton::toggled, this, [this] { CheckControls(); });
}

void TExpOptionsFrm::ApplyLanguageTexts()
{
    setWindowTitle(Text(20701, "Export Options"));
    chkPasswordProtection->setText(Text(20016, "Protect with a &password"));
    Label4->setText(Text(20004, "&Password") + u':');
    Label6->setText(Text(20006, "&Repeat password:"));
    Label10->setText(Text(40010, "Author") + u':');
    Label8->setText(Text(40012, "Document title") + u':');
    VirtBox->setTitle(Text(20709, "Cell tolerance in pixels"));
    Label1->setText(Text(20710, "&Horizontal:"));
    Label2->setText(Text(20711, "&Vertical:"));
    Label3->setText(Text(20702, "&Encoding:"));
    Label7->setText(Text(20712, "&Pictures as:"));
    SepGrp->setTitle(Text(20703, "Separator"));
    SepBtn1->setText(Text(20704, "&Tab"));
    SepBtn2->setText(Text(20705, "&Blank"));
    SepBtn3->setText(Text(20706, "&Comma"));
    SepBtn4->setText(Text(20707, "&Semicolon"));
    SepBtn5->setText(Text(20708, "&Other:"));
    chkSeparatePages->setText(Text(40764, "&Separate the pages"));
    lblLayout->setText(Text(40778, "Layout:"));
    rbLayoutDivs->setText(Text(40779, "&Divisions"));
    rbLayoutTable->setText(Text(40780, "T&able"));
    chkGrayScale->setText(Text(40766, "&Grey scale"));
    GroupBox1->setTitle(Text(40753, "Pages"));
    RBtn1->setText(Text(40754, "&All pages"));
    RBtn2->setText(Text(40755, "&Current page"));
    RBtn3->setText(Text(40756, "Pages &from"));
    Label5->setText(Text(40757, "to"));
    lbl1->setText(Text(40172, "&File name") + u':');
    SetControlHint(BrowseBtn, Text(505, "Browse"));
    chkOpenFile->setText(Text(40777, "&Open the file after the export"));
    CancelBtn->setText(Text(1, "Cancel"));
    HelpBtn->setText(Text(2, "&Help"));
    // Embedded in the main window's tab, OK runs the export.
    if (FEmbedded)
        OKBtn->setText(Text(565, "Export"));
}

// Loads the controls from Settings and MainReport. Several handlers are called by hand because
// setting a control to the value it already has emits no signal.
void TExpOptionsFrm::FormCreate()
{
    ApplyLanguageTexts();
    BrowseBtn->setFixedHeight(FileEdit->height());

    ud1->setValue(SettingsFixes::CellDiff(Settings.ExportHorzCellDiff));
    ud2->setValue(SettingsFixes::CellDiff(Settings.ExportVertCellDiff));
    // Written even though valueChanged fills the edits: a spin box starts at 0, so a stored
    // tolerance of 0 emits nothing and the edit would stay empty.
    Edit1->setText(QString::number(ud1->value()));
    Edit2->setText(QString::number(ud2->value()));
    EncodeEdit->setText(Settings.ExportEncoding);

    const QString Sep = Settings.ExportTextSeparator;
    // An empty setting means a tab, and just the first character counts. The four common
    // separators select their own button; another one, such as "|", goes to the Other button and
    // its edit.
    const QChar C = Sep.isEmpty() ? QChar(u'\t') : Sep.at(0);
    if (C == u'\t')
        SepBtn1->setChecked(true);
    else if (C == u' ')
        SepBtn2->setChecked(true);
    else if (C == u',')
        SepBtn3->setChecked(true);
    else if (C == u';')
        SepBtn4->setChecked(true);
    else {
        SepBtn5->setChecked(true);
        SepEdit->setText(QString(C));
    }
    SepBtnClick();

    chkSeparatePages->setChecked(Settings.ExportSeparatePages);
    chkGrayScale->setChecked(Settings.ExportGrayScale);
    chkOpenFile->setChecked(Settings.ExportOpenFile);
    chkSuppressBlankRows->setChecked(Settings.ExportSuppressBlankRows);
    chkSuppressBlankCols->setChecked(Settings.ExportSuppressBlankCols);

    // A report read from a current file knows only a check value of its password: the box is
    // checked with empty edits then, and empty edits keep that password on OK.
    const bool Protected = MainReport && MainReport->HasStaticPassword();
    if (Protected) {
        Edit5->setText(MainReport->StaticPassword());
        Edit6->setText(MainReport->StaticPassword());
    }
    chkPasswordProtection->setChecked(Protected);
    // Needed for an unprotected report: the box was already unchecked, so setChecked sent no
    // signal and the password edits would still look enabled.
    PasswordProtectionClick();

    // A stored format other than PNG, an empty one included, selects JPEG. The comparison ignores
    // case, as does the one for the layout, where anything but TABLE means divisions.
    TrgImgFmtCombo->setCurrentIndex(
        Settings.ExportTargetImageFormat.compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0 ? 0 : 1);
    if (Settings.ExportLayout.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0)
        rbLayoutTable->setChecked(true);
    else
        rbLayoutDivs->setChecked(true);
    if (MainReport) {
        AuthorEdit->setText(MainReport->ReportOptions()->Author());
        DocTitleEdit->setText(MainReport->ReportOptions()->DocumentTitle());
    }
    PageRangeClick();
    // Fills just the list in memory; the combo box gets its items when MoveControls calls
    // UpdateRecentFileList, once the format is known.
    LoadRecentExportFiles();
    SkinFormControls(this);
}

// Embedded, the form is a plain child widget, and QDialog's own reject, which Escape also
// triggers, would hide it and leave the tab blank.
void TExpOptionsFrm::reject()
{
    if (!FEmbedded)
        QDialog::reject();
}

void TExpOptionsFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Once per form: an embedded form is shown again whenever its tab comes back, and a second
    // FormShow would overwrite the file name and page range the user typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The part of the set-up that needs ExportType and the report's page count, which is why it runs
// at the first show and not in the constructor.
void TExpOptionsFrm::FormShow()
{
    FPageCount = MainReport ? MainReport->PageCount() : 0;
    const int Digits = int(QString::number(std::max(FPageCount, 1)).size());
    for (QLineEdit* E : {Edit3, Edit4})
        E->setMaxLength(Digits);
    Edit3->setText(QStringLiteral("1"));
    Edit4->setText(QString::number(FPageCount));
    QString Folder = Settings.LastExportFolder;
    if (Folder.isEmpty())
        Folder = QDir::currentPath();
    // Replaces whatever the edit holds with a name built for the current format. The extension is
    // passed with its dot here, while MoveControls and the save dialog ask for it without.
    FileEdit->setEditText(InitFileName(Folder, ExportFormatFileExt(ExportType, true)));
    UpdateOkButton();
}

// The suggestion is named after the report's template without its last extension ("a.b.c" gives
// "a.b"), or "Report" when there is no report or it has no file name yet.
QString TExpOptionsFrm::InitFileName(const QString& DefaultDir, const QString& DefaultExt) const
{
    QString Base = MainReport ? QFileInfo(MainReport->TemplateFileName()).completeBaseName() : QString();
    if (Base.isEmpty())
        Base = QStringLiteral("Report");
    return GetUniqueFileName(DefaultDir, Base, DefaultExt, true, true, 0);
}

// Types without a tab of their own, retEmf among them, land on the Text page at index 5.
int TExpOptionsFrm::PageIndexOfType(TkmReportExportType Type)
{
    switch (Type) {
    case retStt: return 0;
    case retPdf: return 1;
    case retXlsx: return 2;
    case retHtml: return 3;
    case retXls: return 4;
    case retBmp: return 6;
    case retPng: return 7;
    case retJpeg: return 8;
    case retGif: return 9;
    default: return 5;
    }
}

// Adds 1 to the tab index, so enum values 1 to 10 have to run in tab order for this to undo
// PageIndexOfType. An index outside 0 to 9 gives RetText.
TkmReportExportType TExpOptionsFrm::TypeOfPageIndex(int Index)
{
    return Index >= 0 && Index <= 9 ? TkmReportExportType(Index + 1) : RetText;
}

void TExpOptionsFrm::PageChange(int Index)
{
    // QTabWidget reports -1 when it has no current page.
    if (Index < 0)
        return;
    // ExportType comes first because MoveControls picks the panel and the file extension from it.
    // CheckControls comes last: MoveControls has shown the panel again, and CheckControls decides
    // what is visible inside it.
    ExportType = TypeOfPageIndex(Index);
    MoveControls(pgcFileType->widget(Index));
    CheckControls();
}

// Brings the shared controls to the given page and adapts the file name to ExportType.
// QWidget::setParent hides a widget, so each move is followed by a show or setVisible call.
void TExpOptionsFrm::MoveControls(QWidget* aParentTabSheet)
{
    const bool NoFilePanel = aParentTabSheet == tsSTT || aParentTabSheet == tsPDF;
    chkSeparatePages->setVisible(!NoFilePanel);

    // The document title: below the author on the PDF page, below the picture format on HTML.
    const int Gap = Label10->x();
    if (aParentTabSheet == tsPDF) {
        Label8->setParent(tsPDF);
        DocTitleEdit->setParent(tsPDF);
        // With the positions from CreateControls the edit lands at 35 + 21 + 8 = 64. The label
        // keeps the 3 pixel offset the author's label has to its edit, so it goes to 67.
        DocTitleEdit->move(AuthorEdit->x(), AuthorEdit->y() + AuthorEdit->height() + Gap);
        Label8->move(Label10->x(), DocTitleEdit->y() + (Label10->y() - AuthorEdit->y()));
    } else if (aParentTabSheet == tsHTML) {
        Label8->setParent(FilePanel);
        DocTitleEdit->setParent(FilePanel);
        // The same rule measured from the picture format row: 87 + 21 + 8 = 116 for the edit and
        // 119 for the label, in FilePanel's coordinates.
        DocTitleEdit->move(TrgImgFmtCombo->x(), TrgImgFmtCombo->y() + TrgImgFmtCombo->height() + Gap);
        Label8->move(Label7->x(), DocTitleEdit->y() + (Label7->y() - TrgImgFmtCombo->y()));
    }
    const bool TitleShown = aParentTabSheet == tsPDF || aParentTabSheet == tsHTML;
    Label8->setVisible(TitleShown);
    DocTitleEdit->setVisible(TitleShown);

    if (!NoFilePanel) {
        chkSeparatePages->setParent(aParentTabSheet);
        chkSeparatePages->move(8, 8);
        chkSeparatePages->show();
        // Chosen by type and not by page, so retEmf gets the picture panel although it sits on the
        // Text tab.
        QWidget* Panel = IsImageType(ExportType) ? PicturePanel : FilePanel;
        Panel->setParent(aParentTabSheet);
        // One and a half rows of clearance: with a 17 pixel button the step is qRound(25.5) = 26,
        // which puts the panel at 8 + 26 = 34, or at 34 + 26 = 60 below the layout buttons on the
        // HTML page.
        const int LayoutH = rbLayoutDivs->height();
        int Top;
        if (aParentTabSheet == tsHTML)
            Top = rbLayoutDivs->y() + qRound(LayoutH * 1.5);
        else
            Top = chkSeparatePages->y() + qRound(LayoutH * 1.5);
        Panel->move(0, Top);
        Panel->show();
        // The check box comes first in the tab order, the panel after it (after the layout
        // buttons on the HTML page).
        QWidget* First = chkSeparatePages;
        if (aParentTabSheet == tsHTML) {
            setTabOrder(chkSeparatePages, rbLayoutDivs);
            setTabOrder(rbLayoutDivs, rbLayoutTable);
            First = rbLayoutTable;
        }
        setTabOrder(First, Panel);
    }

    // The file name follows the format ("x.htm" stays for HTML).
    QString Name = FileEdit->currentText();
    // An empty name stays empty, so OK stays disabled and no bare extension appears in the edit.
    if (!Name.trimmed().isEmpty() && ExportType != retNone) {
        const QFileInfo Info(Name);
        const QString Ext = Info.suffix();
        const QString Want = ExportFormatFileExt(ExportType, false);
        const bool KeepHtm = ExportType == retHtml && Ext.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
        // "sales.stt" becomes "sales.pdf" when the PDF tab is chosen, and "sales" becomes
        // "sales.pdf". An extension that differs only in case is kept as typed.
        if (Ext.compare(Want, Qt::CaseInsensitive) != 0 && !KeepHtm) {
            if (!Ext.isEmpty() && Name.endsWith(u'.' + Ext))
                Name.chop(Ext.size() + 1);
            Name += u'.' + Want;
            FileEdit->setEditText(Name);
        }
    }
    // The combo box lists recent files of one format at a time, so it is refilled for the new one;
    // the name just set stays in the edit.
    UpdateRecentFileList(false);
}

// Shows and enables what fits ExportType without moving anything. It also runs when the HTML
// layout changes, because the cell tolerance applies to the table layout but not to divisions.
void TExpOptionsFrm::CheckControls()
{
    const bool Image = IsImageType(ExportType);
    if (Image) {
        chkUnicode->hide();
        FilePanel->hide();
        PicturePanel->show();
        PageRangeClick();
    } else if (ExportType == retPdf) {
        PicturePanel->hide();
        FilePanel->hide();
        chkUnicode->show();
    } else {
        FilePanel->show();
        chkUnicode->hide();
        const bool Html = ExportType == retHtml;
        for (QWidget* W : std::initializer_list<QWidget*>{Label3, EncodeEdit, Label7, TrgImgFmtCombo})
            W->setVisible(Html);
        SepGrp->setVisible(ExportType == RetText);
    }
    // True for each type other than HTML, and for HTML just with the table layout.
    const bool Cells = rbLayoutTable->isChecked() || ExportType != retHtml;
    VirtBox->setEnabled(Cells);
    for (QWidget* E : std::initializer_list<QWidget*>{Edit1, Edit2})
        SetEditLook(E, Cells);
}

// Gives a disabled edit the background of its parent, so it looks like part of the form. With
// HideText the text takes that colour as well: the value is still there but cannot be seen.
void TExpOptionsFrm::SetEditLook(QWidget* Edit, bool Enabled, bool HideText)
{
    Edit->setEnabled(Enabled);
    QWidget* Parent = Edit->parentWidget();
    QPalette P = Edit->palette();
    const QPalette Base = QApplication::palette();
    if (Enabled) {
        // setColor without a group writes all colour groups, which also replaces the Disabled
        // colours left by an earlier call with Enabled false.
        P.setColor(QPalette::Base, Base.color(QPalette::Base));
        P.setColor(QPalette::Text, Base.color(QPalette::Text));
    } else {
        const QColor Back = Parent ? Parent->palette().color(QPalette::Window) : Base.color(QPalette::Window);
        P.setColor(QPalette::Disabled, QPalette::Base, Back);
        P.setColor(QPalette::Disabled, QPalette::Text, HideText ? Back : Base.color(QPalette::Disabled, QPalette::Text));
    }
    Edit->setPalette(P);
}

void TExpOptionsFrm::PasswordProtectionClick()
{
    const bool On = chkPasswordProtection->isChecked();
    Label4->setEnabled(On);
    Label6->setEnabled(On);
    SetEditLook(Edit5, On);
    SetEditLook(Edit6, On);
    // The focus moves just when the edit can be seen, so the call from FormCreate does not take it
    // while the form is being built.
    if (On && isVisible() && pgcFileType->currentWidget() == tsSTT)
        Edit5->setFocus();
}

void TExpOptionsFrm::SepBtnClick()
{
    const bool Other = SepBtn5->isChecked();
    SetEditLook(SepEdit, Other);
    if (Other && SepEdit->isVisible())
        SepEdit->setFocus();
}

void TExpOptionsFrm::PageRangeClick()
{
    const bool Range = RBtn3->isChecked();
    // The page numbers are hidden, not cleared, while another choice is active; they reappear when
    // the range button is checked again.
    SetEditLook(Edit3, Range, true);
    SetEditLook(Edit4, Range, true);
    Label5->setEnabled(Range);
    if (Range && Edit3->isVisible())
        Edit3->setFocus();
}

// Blanks alone do not count as a file name. The edit's signal calls this, and so do the places
// that set the name from code.
void TExpOptionsFrm::UpdateOkButton()
{
    OKBtn->setEnabled(!FileEdit->currentText().trimmed().isEmpty());
}

// Picking a file only changes the edit; nothing is stored or exported before OK.
void TExpOptionsFrm::BrowseBtnClick()
{
    TKMSaveDialog Dlg(this);
    Dlg.SetOverwritePrompt(true);
    Dlg.SetTitle(IsImageType(ExportType) ? Text(215, "Save the Pictures As") : Text(223, "Export the Report As"));
    QString Filter;
    switch (ExportType) {
    case retStt: Filter = Text(244, "Prepared reports|*.stt"); break;
    case retPdf: Filter = Text(218, "PDF documents|*.pdf"); break;
    case retXlsx: Filter = Text(233, "Excel workbooks|*.xlsx"); break;
    case retHtml: Filter = Text(224, "HTML pages|*.html;*.htm"); break;
    case retXls: Filter = Text(231, "Excel 97 workbooks|*.xls"); break;
    case retBmp: Filter = Text(220, "BMP pictures|*.bmp"); break;
    case retPng: Filter = Text(248, "PNG pictures|*.png"); break;
    case retJpeg: Filter = Text(221, "JPEG pictures|*.jpg;*.jpeg"); break;
    case retGif: Filter = Text(247, "GIF pictures|*.gif"); break;
    case retEmf: Filter = Text(239, "Enhanced metafiles|*.emf"); break;
    default: Filter = Text(207, "Text files|*.txt;*.csv"); break;
    }
    Dlg.SetFilter(Filter);
    Dlg.SetFilterIndex(1);
    // MoveControls has already matched the current name to the format; this extension serves names
    // typed in the save dialog.
    Dlg.SetDefaultExt(ExportFormatFileExt(ExportType, false));
    const QString Current = FileEdit->currentText().trimmed();
    if (!Current.isEmpty()) {
        const QFileInfo Info(Current);
        // The full text is the fallback. It is split into folder and name just when the folder
        // exists, so a path to a missing folder remains visible in the dialog.
        Dlg.SetFileName(Current);
        if (!Info.path().isEmpty() && QFileInfo(Info.path()).isDir()) {
            Dlg.SetInitialDir(Info.path());
            Dlg.SetFileName(Info.fileName());
        }
    } else {
        QString Dir = Dlg.InitialDir();
        if (Dir.isEmpty())
            Dir = QDir::currentPath();
        Dlg.SetFileName(InitFileName(Dir, u'.' + Dlg.DefaultExt()));
    }
    if (Dlg.Execute()) {
        FileEdit->setEditText(Dlg.FileName());
        UpdateOkButton();
    }
}

// Reads the range from the edits and returns false after a message, with the focus on the edit to
// correct. In a dialog over a 12 page report, 3 to 5 passes, 5 to 3 and 5 to 13 are refused. Start
// and End may already be changed on a refusal, so the caller must not use them then.
bool TExpOptionsFrm::CheckPageRange(qint32& Start, qint32& End)
{
    auto Refuse = [](QLineEdit* Focus, qint32 Id, const char* Default) {
        ShowPrompt(Text(Id, Default), MB_OK, MB_ICONERROR);
        Focus->setFocus();
        return false;
    };
    const QString From = Edit3->text().trimmed(), To = Edit4->text().trimmed();
    if (From.isEmpty())
        return Refuse(Edit3, 40793, "Enter the first page to export.");
    Start = From.toInt();
    // An empty last page means a single page: 5 and nothing gives 5 to 5.
    End = To.isEmpty() ? Start : To.toInt();
    // Page numbers start at 1.
    if (Start < 1)
        return Refuse(Edit3, 40794, "The pages to export must lie within the report's pages.");
    // Embedded, the report is formatted anew before it exports: its pages are checked then.
    if (!FEmbedded && Start > FPageCount)
        return Refuse(Edit3, 40794, "The pages to export must lie within the report's pages.");
    if (!To.isEmpty() && !FEmbedded && End > FPageCount)
        return Refuse(Edit4, 40794, "The pages to export must lie within the report's pages.");
    if (!To.isEmpty() && End < Start)
        return Refuse(Edit3, 40795, "The last page to export comes before the first.");
    return true;
}

// Stores the form's choices, and for the embedded form runs the export too. False means a check
// failed and Settings, the report and the recent list are untouched.
bool TExpOptionsFrm::OKBtnClick()
{
    // Everything is checked before anything is stored.
    if (ExportType == retStt && chkPasswordProtection->isChecked() && Edit5->text() != Edit6->text()) {
        ShowPrompt(Text(79, "The two passwords do not match."), MB_OK, MB_ICONERROR);
        Edit5->setFocus();
        return false;
    }
    // Embedded, the page count is that of an earlier run: "all pages" is stored as the
    // exporters' all-pages form and resolved when the new run has formatted.
    qint32 Start = FEmbedded ? 0 : 1, End = FEmbedded ? 0 : FPageCount;
    // The range controls exist on the picture pages alone, so the other formats keep the all-pages
    // values: 1 to 12 for a 12 page report in the dialog, 0 to 0 when embedded.
    if (IsImageType(ExportType)) {
        if (RBtn3->isChecked()) {
            if (!CheckPageRange(Start, End))
                return false;
        } else if (RBtn2->isChecked()) {
            // The lower bound of 1 keeps a report without a current page from yielding page 0,
            // which would read as the all-pages form.
            Start = End = MainReport ? std::max(MainReport->CurrentPage(), 1) : 1;
        }
    }

    if (ExportType == retStt && MainReport) {
        if (!chkPasswordProtection->isChecked())
            MainReport->SetStaticPassword(QString());
        else if (!Edit5->text().isEmpty() || !MainReport->HasStaticPassword())
            MainReport->SetStaticPassword(Edit5->text());
        // Empty edits over a password known only by its check value keep that password.
    }
    Settings.ExportPageStart = Start;
    Settings.ExportPageEnd = End;
    ExportPageRangeChosen = true;
    Settings.ExportSeparatePages = chkSeparatePages->isChecked();
    Settings.ExportOpenFile = chkOpenFile->isChecked();
    Settings.ExportSuppressBlankRows = chkSuppressBlankRows->isChecked();
    Settings.ExportSuppressBlankCols = chkSuppressBlankCols->isChecked();
    // Taken from the edits, whose text is what the user sees. Empty text converts to 0, and
    // CellDiff is applied here as it is on loading.
    Settings.ExportHorzCellDiff = SettingsFixes::CellDiff(Edit1->text().toInt());
    Settings.ExportVertCellDiff = SettingsFixes::CellDiff(Edit2->text().toInt());
    switch (ExportType) {
    case retPdf:
        ExportAuthor = AuthorEdit->text();
        ExportDocTitle = DocTitleEdit->text();
        break;
    case retXlsx:
    case retXls: break;
    case retHtml:
        Settings.ExportEncoding = EncodeEdit->text();
        Settings.ExportTargetImageFormat =
            TrgImgFmtCombo->currentIndex() <= 0 ? QStringLiteral("PNG") : QStringLiteral("JPEG");
        Settings.ExportLayout = rbLayoutTable->isChecked() ? QStringLiteral("TABLE") : QStringLiteral("DIVISIONS");
        ExportDocTitle = DocTitleEdit->text();
        break;
    case retBmp:
    case retPng:
    case retJpeg:
    case retGif:
    case retEmf: Settings.ExportGrayScale = chkGrayScale->isChecked(); break;
    default:
        // Reached by each type without a case above, so retStt stores the separator as well, as it
        // stands on the hidden Text page. The Other button with an empty or blank edit falls back
        // to a tab.
        if (SepBtn2->isChecked())
            Settings.ExportTextSeparator = QStringLiteral(" ");
        else if (SepBtn3->isChecked())
            Settings.ExportTextSeparator = QStringLiteral(",");
        else if (SepBtn4->isChecked())
            Settings.ExportTextSeparator = QStringLiteral(";");
        else if (SepBtn5->isChecked() && !SepEdit->text().trimmed().isEmpty())
            Settings.ExportTextSeparator = SepEdit->text().left(1);
        else
            Settings.ExportTextSeparator = QStringLiteral("\t");
        break;
    }
    // The file becomes a recent one and its folder the next export's, once it is written:
    // here, where the preview exports later, and on the export tab after its run.
    const auto Remember = [this] {
        // Leaves the edit's text as it was, so the next line still reads the exported file's
        // folder.
        UpdateRecentFileList(true);
        Settings.LastExportFolder = QFileInfo(FileEdit->currentText().trimmed()).absolutePath();
    };
    if (!FEmbedded) {
        Remember();
    } else {
        if (PreviewHost) {
            // The run pumps events: the dialog closed meanwhile goes once the run has returned.
            const qint32 WrittenBefore = ExportFilesWritten;
            FInExportRun = true;
            PreviewHost->RunExportPreview(ExportType, FileEdit->currentText().trimmed());
            FInExportRun = false;
            // A changed counter is the sign that the run wrote something; a cancelled or failed
            // run adds no recent file and leaves the last folder alone.
            if (ExportFilesWritten != WrittenBefore)
                Remember();
        }
        // A run that did not get to export leaves no range for the next one.
        ExportPageRangeChosen = false;
        // Deferred because this runs inside OKBtn's click handler, which still reads FEmbedded
        // after the return; deleting the form here would pull both the button and the form from
        // under it.
        if (FCloseRequested)
            deleteLater();
    }
    // Means the choices were accepted. It does not say that an embedded run wrote a file.
    return true;
}

// --- Recent export files ------------------------------------------------------------------------

void TExpOptionsFrm::LoadRecentExportFiles()
{
    // Entries are stored as a two-digit key with the value "type name;file name". Sorting the
    // joined lines restores the saved order, newest first, since "02" sorts before "10".
    FExportFiles.clear();
    const TkmSettingsStore Store;
    const QString Section = QLatin1String(RecentExportFilesSection);
    QStringList Lines;
    for (const QString& Name : Store.ReadSection(Section))
        Lines << Name + u'=' + Store.ReadString(Section, Name, QString());
    Lines.sort();
    for (qsizetype I = 0; I < Lines.size() && I < MaxRecentExportFiles; ++I) {
        const QString Value = Lines[I].mid(Lines[I].indexOf(u'=') + 1);
        // Split at the first semicolon, so file names may contain more of them: "X;/tmp/a;b" gives
        // type name X and file /tmp/a;b. A value without one is taken whole as the file name.
        const qsizetype Semi = Value.indexOf(u';');
        TRegistryExportFile F;
        F.ExportType = ExportFormatFromName(Semi < 0 ? QString() : Value.left(Semi));
        F.FileName = Semi < 0 ? Value : Value.mid(Semi + 1);
        FExportFiles << F;
    }
}

// Writes at most MaxRecentExportFiles entries. The list in memory may grow past that during a
// session, and its oldest entries are dropped here.
void TExpOptionsFrm::SaveRecentExportFiles() const
{
    TkmSettingsStore Store;
    const QString Section = QLatin1String(RecentExportFilesSection);
    // The section is cleared first, as a shorter list would otherwise leave old entries under the
    // higher keys.
    Store.EraseSection(Section);
    for (qsizetype I = 0; I < FExportFiles.size() && I < MaxRecentExportFiles; ++I)
        Store.WriteString(Section, QStringLiteral("%1").arg(I, 2, 10, QLatin1Char('0')),
                          ExportFormatName(FExportFiles[I].ExportType) + u';' + FExportFiles[I].FileName);
    Store.Flush();
}

// Refills the combo box with the files of the current format. With AddCurrent the name in the edit
// first moves to the front of the list, replacing an entry of the same type whose name differs at
// most in case.
void TExpOptionsFrm::UpdateRecentFileList(bool AddCurrent)
{
    const QString Current = FileEdit->currentText();
    if (AddCurrent) {
        for (qsizetype I = 0; I < FExportFiles.size(); ++I)
            if (FExportFiles[I].ExportType == ExportType &&
                FExportFiles[I].FileName.compare(Current, Qt::CaseInsensitive) == 0) {
                FExportFiles.removeAt(I);
                break;
            }
        FExportFiles.prepend({ExportType, Current});
    }
    // clear and the first addItem change the edit's text for a moment. Blocked signals keep that
    // from reaching UpdateOkButton, and the text is put back at the end.
    const QSignalBlocker Block(FileEdit);
    FileEdit->clear();
    for (const TRegistryExportFile& F : FExportFiles)
        if (F.ExportType == ExportType)
            FileEdit->addItem(F.FileName);
    FileEdit->setCurrentIndex(-1);
    FileEdit->setEditText(Current);
}

// --- Entry routines -----------------------------------------------------------------------------

bool ShowExportOptions(QWidget* Owner, TkmReportExportType ExportType, bool ShowAllTypes, TCustomImageList* Images,
                       QString& FileName, QWidget* ParentControl)
{
    // The old form goes first: its destructor writes the recent list that the new form's
    // constructor reads. If its export run is still going, it is freed later.
    CloseExportOptions();
    const bool Embedded = ParentControl != nullptr;
    auto* Frm = new TExpOptionsFrm(Embedded ? ParentControl : Owner, Embedded);
    ExpOptionsFrm = Frm;
    Frm->ExportType = ExportType;
    const int Index = TExpOptionsFrm::PageIndexOfType(ExportType);
    {
        // PageChange must not run here, as it would derive ExportType from the tab. For retEmf,
        // shown on page 5, that would turn the type into the one of the Text page. MoveControls
        // and CheckControls are called directly below instead.
        const QSignalBlocker Block(Frm->pgcFileType);
        Frm->pgcFileType->setCurrentIndex(Index);
    }
    // Images are matched to tabs by index; tabs beyond the end of the list get no icon. Without
    // ShowAllTypes just the requested format's tab stays visible, so the user cannot switch
    // formats.
    for (int I = 0; I < Frm->pgcFileType->count(); ++I) {
        if (Images && I < Images->Count())
            Frm->pgcFileType->setTabIcon(I, QIcon(QPixmap::fromImage(Images->GetImage(I))));
        if (!ShowAllTypes)
            Frm->pgcFileType->setTabVisible(I, I == Index);
    }
    Frm->MoveControls(Frm->pgcFileType->widget(Index));
    Frm->CheckControls();

    if (Embedded) {
        Frm->OKBtn->SetModalResult(0);
        // With Help and Cancel hidden, the button moves to the left edge below the check boxes.
        Frm->OKBtn->move(Frm->chkOpenFile->x(), Frm->OKBtn->y());
        Frm->HelpBtn->hide();
        Frm->CancelBtn->hide();
        Frm->CancelBtn->setEnabled(false);
        // Fills the panel; a panel smaller than the dialog scrolls.
        auto* Scroll = new QScrollArea(ParentControl);
        Scroll->setObjectName(QStringLiteral("ExpOptionsScroll"));
        Scroll->setFrameShape(QFrame::NoFrame);
        Scroll->setWidgetResizable(true);
        // A resizable scroll area would otherwise shrink the form along with the panel. With this
        // minimum the form grows with the panel, and scroll bars appear when there is too little
        // room.
        Frm->setMinimumSize(Frm->size());
        Scroll->setWidget(Frm);
        // The scroll area exists for this form alone; without the connection, deleting the form
        // would leave an empty one in the panel.
        QObject::connect(Frm, &QObject::destroyed, Scroll, &QObject::deleteLater);
        // A panel that docks its children (the export tab below its heading) gives the dialog
        // what its other children leave; any other panel gets a layout.
        bool Docking = false;
        for (QWidget* C : ParentControl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            Docking = Docking || (C != Scroll && ControlAlign(C) != alNone);
        if (Docking && !ParentControl->layout()) {
            SetControlAlign(Scroll, alClient);
            Scroll->show();
            RealignControls(ParentControl);
        } else {
            if (!ParentControl->layout()) {
                auto* L = new QVBoxLayout(ParentControl);
                L->setContentsMargins(0, 0, 0, 0);
            }
            ParentControl->layout()->addWidget(Scroll);
        }
        Scroll->show();
        Frm->show();
        // False, with FileName unchanged: the embedded form has just been shown, and it exports by
        // itself when its button is clicked.
        return false;
    }

    bool Accepted = false;
    // The form is freed on both ways out. The file name has to be copied before that, since it
    // lives in the form's combo box.
    try {
        CenterOnParentForm(Frm);
        Accepted = Frm->exec() == QDialog::Accepted;
        if (Accepted)
            FileName = Frm->FileEdit->currentText();
    } catch (...) {
        ExpOptionsFrm = nullptr;
        delete Frm;
        throw;
    }
    ExpOptionsFrm = nullptr;
    delete Frm;
    return Accepted;
}

// Closes the current form, embedded or not, and does nothing when there is none, so it can be
// called more than once.
void CloseExportOptions()
{
    if (!ExpOptionsFrm)
        return;
    TExpOptionsFrm* Frm = ExpOptionsFrm;
    // Cleared before hiding and deleting, so code that runs meanwhile and looks at ExpOptionsFrm
    // finds no form instead of one on its way out.
    ExpOptionsFrm = nullptr;
    Frm->hide();
    // A dialog whose export run is still going is freed when the run has returned.
    if (Frm->InExportRun())
        Frm->CloseAfterExportRun();
    else
        delete Frm;
}
