// The preview window: creation, formatting, paging, zoom, find, links, borders, copy, keys,
// status bar and placement.
#include "repview.h"

#include "KMButton.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "RepWarn.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "kmFormUtils.h"
#include "kmGraphicUtils.h"
#include "kmControlImages.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmMiscUtils.h"
#include "kmPreviewHost.h"
#include "kmPrinter.h"
#include "kmReportPrinting.h"
#include "kmSettingsStore.h"

#include <QFontMetrics>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

// A QPointer turns null by itself when the window is destroyed, so code holding on to this
// variable can test it after a call that may have closed the preview.
QPointer<TPreviewFrm> PreviewFrm;
// A replaceable function, so links can be sent elsewhere than to the desktop. It may be empty:
// OpenHyperLink tests it before the call.
std::function<bool(const QUrl& Url)> TPreviewFrm::OpenUrl = [](const QUrl& Url) {
    return QDesktopServices::openUrl(Url);
};
// Shared by all preview windows, so the check of the stored position against the screens runs once
// per program run.
bool TPreviewFrm::PlacementChecked = false;

namespace {

const QString SecPlacement = QStringLiteral("Placement");
// Used twice: as the minimum size of a separate window and as the lower limit for a size read from
// the settings.
constexpr qint32 MinTrackWidth = 543;
constexpr qint32 MinTrackHeight = 385;

QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QLatin1String(Default)); }

// What a failed run adds to its error when the user kept obsolete function calls: the calculator
// no longer knows them, which is the likely cause; the note names each kept call and the way out.
QString IgnoredObsoleteFunctionsNote()
{
    // An empty note leaves the error text as it is. Otherwise each kept call adds a line of the
    // form "Component.Property: source".
    if (IgnoredObsoleteFunctions.isEmpty())
        return QString();
    QString Note = QStringLiteral("\n\n") +
                   Text(46230, "The report still calls functions that are no longer supported, because their "
                               "replacement was ignored. Accept the proposed replacements, or change these "
                               "expressions in the designer:");
    for (const TPropertyChangeParam& P : std::as_const(IgnoredObsoleteFunctions))
        Note += QStringLiteral("\n") + P.ComponentName + u'.' + P.PropertyName + QStringLiteral(": ") + P.SourceValue;
    return Note;
}

// The flag that runs and stops formatting and printing: the main window's when it exists.
bool& FormatOkFlag()
{
    // Returned by reference, so callers write the flag through it. The static one stands in
    // without a host and is then shared by all previews.
    static bool Own = false;
    return PreviewHost ? PreviewHost->FormatOkFlag() : Own;
}

} // namespace

// Gives code outside the unnamed namespace the same flag, so that stopping from there reaches the
// running job.
bool& PreviewFormatOkFlag() { return FormatOkFlag(); }

namespace {

// The short part of a hint "short|long".
QString ShortPart(const QString& S) { return S.section(QLatin1Char('|'), 0, 0); }

// A small arrow picture for the paging buttons: Dir -1 left, +1 right; Bar draws the end stop.
QImage ArrowGlyph(int Dir, bool Bar)
{
    QImage Img(16, 16, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0, 0, 128));
    // The triangle points to x 4 for left and x 11 for right, with its base at 10 or 5. The end
    // stop, 2 pixels wide, stands just beyond the tip, at x 2 or 12.
    const int Tip = Dir < 0 ? 4 : 11, Base = Dir < 0 ? 10 : 5;
    P.drawPolygon(QPolygon({QPoint(Base, 3), QPoint(Tip, 8), QPoint(Base, 13)}));
    if (Bar)
        P.drawRect(Dir < 0 ? 2 : 12, 3, 2, 10);
    return Img;
}

// The rectangle of the screen holding most of R, without a nearest-screen fallback.
QScreen* ScreenHolding(const QRect& R)
{
    // Stays null when R touches no screen. Callers depend on this to notice a stored window
    // position that is no longer visible.
    QScreen* Holder = nullptr;
    qint64 Best = 0;
    for (QScreen* S : QGuiApplication::screens()) {
        const QRect I = S->geometry().intersected(R);
        // Computed in 64 bits so large rectangles do not overflow. With equal areas the screen
        // listed first wins, as only a larger area replaces it.
        const qint64 Area = qint64(I.width()) * I.height();
        if (!I.isEmpty() && Area > Best) {
            Best = Area;
            Holder = S;
        }
    }
    return Holder;
}

} // namespace

// --- The page image widget ----------------------------------------------------------------------

TKMPreviewImageView::TKMPreviewImageView(TKMPreviewImage* Data, QWidget* Parent) : QWidget(Parent), FData(Data)
{
    setMouseTracking(true);
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // widget. It can, because Refresh keeps the widget at the size of the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Refresh();
}

// Has to run after the picture behind FData was drawn or replaced, since the view keeps no copy
// and does not notice the change. A missing picture shrinks the view to one pixel.
void TKMPreviewImageView::Refresh()
{
    const QSize S = FData->Picture.isNull() ? QSize(1, 1) : FData->Picture.size();
    if (size() != S)
        resize(S);
    update();
}

void TKMPreviewImageView::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    if (FData->Picture.isNull())
        P.fillRect(rect(), Qt::white);
    else
        P.drawImage(0, 0, FData->Picture);
}

void TKMPreviewImageView::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && OnClick)
        OnClick(this, Event->position().toPoint());
}

void TKMPreviewImageView::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        OnMouseMove(this, Event->position().toPoint());
}

void TKMPreviewImageView::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// --- Creation -----------------------------------------------------------------------------------

TPreviewFrm::TPreviewFrm(QWidget* AOwner, bool Embedded)
    : QDialog(AOwner), FEmbedded(Embedded), FImage1Data(std::make_unique<TKMPreviewImage>()),
      FImage2Data(std::make_unique<TKMPreviewImage>()), FReport(MainReport)
{
    setObjectName(QStringLiteral("PreviewFrm"));
    // F1 anywhere in the preview, also where it is embedded in the main window, opens its page.
    setProperty("HelpTopic", QStringLiteral("report-builder|#preview"));
    if (FEmbedded) {
        setWindowFlags(Qt::Widget);
    } else {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        setMinimumSize(MinTrackWidth, MinTrackHeight);
        resize(760, 560);
    }
    // The order matters: CreateMenus attaches the context menu to the ScrollBox made by
    // CreateControls, and FormCreate sets texts and states on both buttons and menu items.
    CreateControls();
    CreateMenus();
    FormCreate();
}

TPreviewFrm::~TPreviewFrm()
{
    // The report must not call into a window that is gone (a newer preview has its own).
    if (FReport && (PreviewFrm.isNull() || PreviewFrm == this)) {
        // The callbacks set in FormCreate capture this window. They are cleared only when no other
        // preview is registered in PreviewFrm, because otherwise the ones in place may be those of
        // the newer window.
        FReport->OnAfterFormatPage = nullptr;
        FReport->OnFormatProgress = nullptr;
    }
    // Deleted here because the view draws from FImage2Data, which is destroyed as a member before
    // Qt would delete the remaining child widgets.
    delete Image2;
    Image2 = nullptr;
    if (!FEmbedded)
        WritePlacement();
    // These menus were created without a parent, so nobody else frees them.
    delete FileTypePopup;
    delete SizePopup;
    delete PrintPopup;
    delete PopupMenu;
}

void TPreviewFrm::CreateControls()
{
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    ToolPanel = new QWidget(this);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    auto* Tools = new QHBoxLayout(ToolPanel);
    Tools->setContentsMargins(4, 3, 4, 3);
    Tools->setSpacing(2);
    TCustomImageList* Images = PreviewHost ? PreviewHost->ButtonImages() : nullptr;
    // Tag is read back by the paging buttons' shared handler, which passes it to
    // MoveToPageBtnClick. An image index of -1, or a missing host, leaves the button without a
    // list picture.
    auto Soft = [&](const char* Name, qint32 Image, qint32 Tag = 0) {
        auto* B = new TkmSoftButton(ToolPanel);
        B->setObjectName(QLatin1String(Name));
        B->setProperty("Tag", Tag);
        B->setFixedSize(25, 25);
        if (Images && Image >= 0) {
            B->SetImages(Images);
            B->SetImageIndex(Image);
        }
        Tools->addWidget(B);
        return B;
    };
    auto Popup = [&](const char* Name, qint32 Image, qint32 Width) {
        auto* B = new TkmPopupButton(ToolPanel);
        B->setObjectName(QLatin1String(Name));
        B->setFixedSize(Width, 25);
        if (Images && Image >= 0) {
            B->SetImages(Images);
            B->SetImageIndex(Image);
        }
        Tools->addWidget(B);
        return B;
    };
    FirstBtn = Soft("FirstBtn", -1, 1);
    FirstBtn->SetGlyph(ArrowGlyph(-1, true));
    PrevBtn = Soft("PrevBtn", -1, 2);
    PrevBtn->SetGlyph(ArrowGlyph(-1, false));
    NextBtn = Soft("NextBtn", -1, 3);
    NextBtn->SetGlyph(ArrowGlyph(1, false));
    LastBtn = Soft("LastBtn", -1, 4);
    LastBtn->SetGlyph(ArrowGlyph(1, true));
    Tools->addSpacing(6);
    SaveBtn = Popup("SaveBtn", ciSave, 36);
    CopyBtn = Soft("CopyBtn", ciCopy);
    PrintBtn = Popup("PrintBtn", ciPrint, 38);
    // The two parts of the button act differently: a click on the main part prints through
    // PrintBtnClick, while the arrow opens the list of print commands.
    PrintBtn->SetSeparateDropDown(true);
    Tools->addSpacing(6);
    SizeBtn = Popup("SizeBtn", -1, 64);
    SizeBtn->SetCaption(QStringLiteral("100%"));
    EdgeBtn = Soft("EdgeBtn", ciPreview);
    InfoBtn = Soft("InfoBtn", ciAbout);
    FindBtn = Soft("FindBtn", ciFind);
    Tools->addSpacing(6);
    RepBuilderBtn = Soft("RepBuilderBtn", ciNew);
    HelpBtn = Soft("HelpBtn", ciHelp);
    Tools->addStretch(1);
    Layout->addWidget(ToolPanel);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // The scroll area must not stretch the holder, because UpdateImages sets its size from the
    // visible page picture and the scroll range follows from it.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    auto* Holder = new QWidget;
    Holder->setObjectName(QStringLiteral("PageHolder"));
    ScrollBox->setWidget(Holder);
    ScrollBox->viewport()->installEventFilter(this);
    Layout->addWidget(ScrollBox, 1);

    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->SetPanelCount(4);
    StatusBar->SetPanelWidth(1, 50);
    StatusBar->SetPanelWidth(3, 50);
    StatusBar->OnDrawPanel = [this](TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect) {
        StatusBarDrawPanel(Bar, Index, Canvas, Rect);
    };
    StatusBar->OnMouseDown = [this](QObject*, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos) {
        StatusBarMouseDown(Button, DoubleClick, Pos);
    };
    Layout->addWidget(StatusBar);

    // Paging stays off until PreviewAfterFormatPage reports pages. MoveToPageBtnClick relies on
    // these enabled states to keep the page number within the report.
    for (TkmSoftButton* B : {FirstBtn, PrevBtn, NextBtn, LastBtn}) {
        B->setEnabled(false);
        B->OnClick = [this](QObject* Sender) { MoveToPageBtnClick(Sender->property("Tag").toInt()); };
    }
    CopyBtn->OnClick = [this](QObject*) { CopyBtnClick(); };
    EdgeBtn->OnClick = [this](QObject*) { EdgeBtnClick(true); };
    InfoBtn->OnClick = [this](QObject*) { InfoBtnClick(); };
    // Export and find work on formatted pages: both wait for the end of formatting (the context
    // menu follows the buttons).
    FindBtn->setEnabled(false);
    SaveBtn->setEnabled(false);
    FindBtn->OnClick = [this](QObject*) { FindBtnClick(); };
    RepBuilderBtn->OnClick = [this](QObject*) { RepBuilderBtnClick(); };
    HelpBtn->OnClick = [this](QObject*) { HelpBtnClick(); };
    PrintBtn->OnClick = [this](QObject*) { PrintBtnClick(0); };
    // Handled tells the button that the window shows the list itself. The list is rebuilt from the
    // context menu's sub-menu at each opening.
    SaveBtn->OnPopup = [this](QObject*, bool& Handled) {
        Handled = true;
        ShowDropDown(SaveBtn, FileTypePopup, NExport);
    };
    SizeBtn->OnPopup = [this](QObject*, bool& Handled) {
        Handled = true;
        ShowDropDown(SizeBtn, SizePopup, NZoom);
    };
    PrintBtn->OnPopup = [this](QObject*, bool& Handled) {
        Handled = true;
        ShowDropDown(PrintBtn, PrintPopup, NPopupPrint);
    };
    // Export and zoom have no default action, so a click on the button itself opens the list as
    // well.
    SaveBtn->OnClick = [this](QObject*) { ShowDropDown(SaveBtn, FileTypePopup, NExport); };
    SizeBtn->OnClick = [this](QObject*) { ShowDropDown(SizeBtn, SizePopup, NZoom); };
}

void TPreviewFrm::CreateMenus()
{
    PopupMenu = new TkmPopupMenu(nullptr);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    FileTypePopup = new TkmPopupMenu(nullptr);
    FileTypePopup->setObjectName(QStringLiteral("FileTypePopup"));
    SizePopup = new TkmPopupMenu(nullptr);
    SizePopup->setObjectName(QStringLiteral("SizePopup"));
    PrintPopup = new TkmPopupMenu(nullptr);
    PrintPopup->setObjectName(QStringLiteral("PrintPopup"));
    // The window owns the items, whichever menu shows them. Tag carries the command's data: a page
    // move, an export format or a negative percentage. Without a parent the item lands on the top
    // level of the context menu.
    auto Item = [this](TkmMenuItem* Parent, const char* Name, qint32 Tag, qint32 Image = -1) {
        auto* I = new TkmMenuItem(QString(), this);
        I->setObjectName(QLatin1String(Name));
        I->setProperty("Tag", Tag);
        I->SetImageIndex(Image);
        if (Parent)
            Parent->Add(I);
        else
            PopupMenu->addAction(I);
        return I;
    };
    if (PreviewHost)
        PopupMenu->Look.Images = PreviewHost->ButtonImages();
    NFirstPage = Item(nullptr, "NFirstPage", 1);
    NPrevPage = Item(nullptr, "NPrevPage", 2);
    NNextPage = Item(nullptr, "NNextPage", 3);
    NLastPage = Item(nullptr, "NLastPage", 4);
    PopupMenu->addSeparator();
    NExport = Item(nullptr, "NExport", 0, ciSave);
    NSTT = Item(NExport, "NSTT", 10);
    NExport->menu()->addSeparator();
    NPDF = Item(NExport, "NPDF", 3);
    NXLSX = Item(NExport, "NXLSX", 4);
    NHTML = Item(NExport, "NHTML", 1);
    NXLS = Item(NExport, "NXLS", 2);
    NText = Item(NExport, "NText", 0);
    NExport->menu()->addSeparator();
    NBMP = Item(NExport, "NBMP", 20);
    NPNG = Item(NExport, "NPNG", 25);
    NJPG = Item(NExport, "NJPG", 22);
    NGIF = Item(NExport, "NGIF", 24);
    NEMF = Item(NExport, "NEMF", 23);
    // The item exists so that texts and pictures can be set on it like the others. ShowDropDown
    // copies the visibility, so it is missing from the button's list too.
    NEMF->setVisible(false);
    NCopy = Item(nullptr, "NCopy", 0, ciCopy);
    NPopupPrint = Item(nullptr, "NPopupPrint", 0, ciPrint);
    NPrintQuick = Item(NPopupPrint, "NPrintQuick", 0, ciPrint);
    NPrintQuick->SetDefault(true);
    CreatePrintItems();
    NZoom = Item(nullptr, "NZoom", 0);
    auto* Group = new QActionGroup(this);
    // The percentages are negative tags: -125 stands for 125%. The handler, the item text and Zoom
    // each negate the tag again.
    for (auto [Ptr, Name, Tag] : {std::tuple{&N125, "N125", -125}, std::tuple{&N100, "N100", -100},
                                  std::tuple{&N75, "N75", -75}, std::tuple{&N50, "N50", -50},
                                  std::tuple{&N25, "N25", -25}, std::tuple{&N10, "N10", -10}}) {
        TkmMenuItem* I = Item(NZoom, Name, Tag);
        I->setCheckable(true);
        I->SetRadioItem(true);
        Group->addAction(I);
        *Ptr = I;
    }
    N100->setChecked(true);
    NZoom->menu()->addSeparator();
    NZoomIn = Item(NZoom, "NZoomIn", 0);
    NZoomOut = Item(NZoom, "NZoomOut", 0);
    // Ctrl + the plus and minus keys of the main keyboard; the window's key handler runs them.
    NZoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    NZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // The shortcut is there to be shown beside the text. With the window-wide default context Qt
    // would trigger the action itself, in competition with FormKeyDown, which handles these keys.
    NZoomIn->setShortcutContext(Qt::WidgetShortcut);
    NZoomOut->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu->addSeparator();
    NNonprintableArea = Item(nullptr, "NNonprintableArea", 0, ciPreview);
    NInfo = Item(nullptr, "NInfo", 0, ciAbout);
    NFind = Item(nullptr, "NFind", 0, ciFind);
    NEdit = Item(nullptr, "NEdit", 0, ciNew);
    NHelp = Item(nullptr, "NHelp", 0, ciHelp);

    for (TkmMenuItem* I : {NFirstPage, NPrevPage, NNextPage, NLastPage})
        connect(I, &QAction::triggered, this, [this, I] { MoveToPageBtnClick(I->property("Tag").toInt()); });
    for (TkmMenuItem* I : {N125, N100, N75, N50, N25, N10})
        connect(I, &QAction::triggered, this, [this, I] { Zoom(-I->property("Tag").toInt()); });
    connect(NZoomIn, &QAction::triggered, this, [this] { ZoomIn(); });
    connect(NZoomOut, &QAction::triggered, this, [this] { ZoomOut(); });
    connect(NCopy, &QAction::triggered, this, [this] { CopyBtnClick(); });
    connect(NNonprintableArea, &QAction::triggered, this, [this] { EdgeBtnClick(true); });
    connect(NInfo, &QAction::triggered, this, [this] { InfoBtnClick(); });
    connect(NEdit, &QAction::triggered, this, [this] { RepBuilderBtnClick(); });
    connect(NHelp, &QAction::triggered, this, [this] { HelpBtnClick(); });
    connect(NFind, &QAction::triggered, this, [this] { FindBtnClick(); });
    ConnectExportItems();
    // A last update right before the menu shows; in between, eventFilter keeps the items in step
    // with the buttons.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    // The sub-menus belong to the window, as its other commands do.
    for (TkmMenuItem* I : {NExport, NPopupPrint, NZoom})
        if (QMenu* Sub = I->menu())
            Sub->setParent(this, Sub->windowFlags());
    // With this policy Qt sends a signal instead of a menu event. The position comes in the scroll
    // area's coordinates and has to be mapped to the screen.
    ScrollBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ScrollBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { PopupMenu->popup(ScrollBox->mapToGlobal(P)); });
}

// Runs at creation and again at each change of language, so it has to set texts from scratch and
// must not append to what a control already shows.
void TPreviewFrm::ApplyTexts()
{
    // The file name comes first, then the document title. With neither, the window title is the
    // plain "Report preview" without a dash.
    QString Caption = MainReport ? MainReport->TemplateFileName() : QString();
    if (Caption.isEmpty() && MainReport)
        Caption = MainReport->ReportOptions()->DocumentTitle();
    if (!Caption.isEmpty())
        Caption += QStringLiteral(" - ");
    setWindowTitle(Caption + Text(40731, "Report preview"));

    // The keys named as the menus name them, in the language of Qt's catalogues.
    const QString Ctrl = QStringLiteral("  (") + KeyText(QKeySequence(Qt::CTRL | Qt::Key_C)) + u')';
    const QString CtrlF = QStringLiteral("  (") + KeyText(QKeySequence(Qt::CTRL | Qt::Key_F)) + u')';
    FirstBtn->setToolTip(Text(40732, "First page"));
    PrevBtn->setToolTip(Text(40733, "Previous page"));
    NextBtn->setToolTip(Text(40734, "Next page"));
    LastBtn->setToolTip(Text(40735, "Last page"));
    SaveBtn->setToolTip(Text(40737, "Export"));
    CopyBtn->setToolTip(Text(40738, "Copy page") + Ctrl);
    ApplyPrintTexts();
    SizeBtn->setToolTip(Text(40763, "Zoom"));
    EdgeBtn->setToolTip(Text(40740, "Non-printable area"));
    InfoBtn->setToolTip(Text(40079, "Report information"));
    FindBtn->setToolTip(Text(40497, "Find") + CtrlF);
    RepBuilderBtn->setToolTip(Text(40739, "Report designer"));

    NFirstPage->setText(Text(40732, "First page"));
    NPrevPage->setText(Text(40733, "Previous page"));
    NNextPage->setText(Text(40734, "Next page"));
    NLastPage->setText(Text(40735, "Last page"));
    NExport->setText(Text(40737, "Export"));
    NCopy->setText(Text(40738, "Copy page") + Ctrl);
    NPopupPrint->setText(Text(40736, "Print"));
    NZoom->setText(Text(40763, "Zoom"));
    for (TkmMenuItem* I : {N125, N100, N75, N50, N25, N10})
        I->setText(QString::number(-I->property("Tag").toInt()) + QStringLiteral("%"));
    NZoomIn->setText(Text(40745, "Zoom in"));
    NZoomOut->setText(Text(40746, "Zoom out"));
    NNonprintableArea->setText(Text(40740, "Non-printable area"));
    NInfo->setText(Text(40079, "Report information"));
    NFind->setText(Text(40497, "Find") + CtrlF);
    NEdit->setText(Text(40739, "Report designer"));
    // The help text carries the accelerator of a button caption; hint and item show it without.
    QString HelpText = Text(40741, "Help");
    // Only the first ampersand is removed: "&Help" becomes "Help".
    const qsizetype Amp = HelpText.indexOf(QLatin1Char('&'));
    if (Amp >= 0)
        HelpText.remove(Amp, 1);
    HelpBtn->setToolTip(HelpText);
    NHelp->setText(HelpText);
    NSTT->setText(ShortPart(Text(41001, "Prepared report")));
    NPDF->setText(ShortPart(Text(41002, "PDF")) + QStringLiteral(" (Beta)"));
    NXLSX->setText(ShortPart(Text(41003, "Excel workbook (XLSX)")));
    NHTML->setText(ShortPart(Text(41004, "HTML")));
    NXLS->setText(ShortPart(Text(41005, "Excel 97 (XLS)")));
    NText->setText(ShortPart(Text(41006, "Text")));
    NBMP->setText(ShortPart(Text(41011, "BMP picture")));
    NPNG->setText(ShortPart(Text(41012, "PNG picture")));
    NJPG->setText(ShortPart(Text(41013, "JPEG picture")));
    NGIF->setText(ShortPart(Text(41014, "GIF picture")));
    NEMF->setText(ShortPart(Text(41015, "EMF picture")));
}

void TPreviewFrm::FormCreate()
{
    ZoomFactor = 100;
    ExternalExpType = retNone;
    ExternalExpFileName.clear();
    FFoundRect = QRect();
    FMouseRect = QRect();
    FPrinterChanged = false;
    ShowEdge = false;
    if (!FEmbedded)
        ReadPlacement();
    ApplyTexts();
    if (MainReport) {
        // Both callbacks run from inside FormatPages, so they work on a report that is only partly
        // formatted. The destructor has to take them back.
        MainReport->OnAfterFormatPage = [this](QObject*, qint32 PageCount, bool& NeedAbort) {
            PreviewAfterFormatPage(PageCount, NeedAbort);
        };
        MainReport->OnFormatProgress = [this](QObject*, qint32 RecCount) { PreviewFormatProgress(RecCount); };
    }
    ApplyExportPictures();
    PopupMenuPopup();
    // Stays set until FormatReport is through. Meanwhile links are off, "Last page" stops short of
    // the end, and DrawCurrentPage gives the engine its own page back.
    Formatting = true;
    CurPage = 1;
    StatusBar->SetPanelText(0, Text(40783, "Formatting..."));
    InitImage();
    SkinFormControls(this);
    // A filter on the application sees the events of every widget in the program, so eventFilter
    // must check that a widget belongs to this window before acting.
    qApp->installEventFilter(this);
    // A separate window formats once it runs (its start-up message); an embedded one is
    // formatted by the main window.
    if (!FEmbedded) {
        // Formatting processes events, so the window may be deleted before FormatReport returns.
        // The guarded pointer is tested after it, where a captured this would dangle.
        QPointer<TPreviewFrm> Self(this);
        QTimer::singleShot(0, this, [Self] {
            if (!Self || Self->FClosed)
                return;
            Self->FormatReport();
            if (!Self)
                return;
            // The flag still being set means formatting succeeded. It is then cleared, since
            // LinksActive takes a set flag as a running job. A flag already cleared means failure
            // or a stop by the user, and the window closes.
            if (FormatOkFlag())
                FormatOkFlag() = false;
            else if (Self->isVisible())
                Self->close();
        });
    }
}

void TPreviewFrm::ApplyExportPictures()
{
    // Without a host there are no pictures: the indexes become -1 and the menu keeps an empty
    // image list.
    TCustomImageList* Images = PreviewHost ? PreviewHost->ExportImages() : nullptr;
    if (auto* Sub = qobject_cast<TkmPopupMenu*>(NExport->menu()))
        Sub->Look.Images = Images;
    // The picture of a format is the one at its export type code minus 1.
    for (TkmMenuItem* I : {NSTT, NPDF, NXLSX, NHTML, NXLS, NText, NBMP, NPNG, NJPG, NGIF, NEMF})
        I->SetImageIndex(Images ? qint32(ExportTypeOfTag(I->property("Tag").toInt())) - 1 : -1);
}

void TPreviewFrm::ReadPlacement()
{
    TkmSettingsStore Store;
    // Without a stored rectangle the window opens centred on the work area of the main window's
    // screen, at its own size or, when larger, most of the work area.
    QScreen* HostScreen = PreviewHost ? ScreenHolding(PreviewHost->HostFrame()) : nullptr;
    // The main window may be missing or off every screen. The primary screen takes over, and if
    // there is none either, a fixed area of 800 by 600.
    if (!HostScreen)
        HostScreen = QGuiApplication::primaryScreen();
    const QRect HostWork = HostScreen ? HostScreen->availableGeometry() : QRect(0, 0, 800, 600);
    // Each dimension is the larger of the window's own and three quarters of the work area. On
    // 1920 by 1040 that gives 1440 by 780; on 800 by 600 the window keeps its 760 by 560.
    const QRect G = CentredClientRect(size().expandedTo(HostWork.size() * 3 / 4), ExpectedFrameMargins(), HostWork);
    const qint32 L = Store.ReadInteger(SecPlacement, QStringLiteral("RPreviewLeft"), G.left());
    const qint32 T = Store.ReadInteger(SecPlacement, QStringLiteral("RPreviewTop"), G.top());
    // Right and bottom are stored as left + width and top + height, one more than QRect::right()
    // and bottom() return. WritePlacement uses the same convention, so the size does not shrink
    // from run to run.
    const qint32 R = Store.ReadInteger(SecPlacement, QStringLiteral("RPreviewRight"), G.left() + G.width());
    const qint32 B = Store.ReadInteger(SecPlacement, QStringLiteral("RPreviewBottom"), G.top() + G.height());
    const bool Maximized = Store.ReadBool(SecPlacement, QStringLiteral("RPreviewMaximized"), false);
    // The lower limits also catch stored values where right lies left of left: the negative width
    // is replaced by the minimum of 543.
    QRect Rect(QPoint(L, T), QSize(std::max(R - L, MinTrackWidth), std::max(B - T, MinTrackHeight)));
    // The first preview of a run must open on the main window's screen, otherwise it takes that
    // screen's whole work area. If the main window's screen is unknown, a stored rectangle is
    // dropped only when it lies on no screen at all.
    if (!PlacementChecked) {
        PlacementChecked = true;
        QScreen* MainScreen = PreviewHost ? ScreenHolding(PreviewHost->HostFrame()) : nullptr;
        QScreen* Stored = ScreenHolding(Rect);
        if (MainScreen && Stored != MainScreen)
            Rect = MainScreen->availableGeometry();
        else if (!MainScreen && !Stored && QGuiApplication::primaryScreen())
            Rect = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // The frame, not only the client area, lies in the work area.
    PlaceOnWorkArea(this, Rect);
    // Maximizing comes after the placement, so the window has a normal rectangle to return to.
    if (Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TPreviewFrm::WritePlacement()
{
    TkmSettingsStore Store;
    // For a maximized window geometry() would be the full screen area. The normal rectangle is
    // stored instead, and the maximized state goes into a value of its own.
    const QRect N = normalGeometry().isValid() ? normalGeometry() : geometry();
    Store.WriteInteger(SecPlacement, QStringLiteral("RPreviewLeft"), N.left());
    Store.WriteInteger(SecPlacement, QStringLiteral("RPreviewTop"), N.top());
    Store.WriteInteger(SecPlacement, QStringLiteral("RPreviewRight"), N.left() + N.width());
    Store.WriteInteger(SecPlacement, QStringLiteral("RPreviewBottom"), N.top() + N.height());
    Store.WriteBool(SecPlacement, QStringLiteral("RPreviewMaximized"), isMaximized());
    Store.Flush();
}

void TPreviewFrm::InitImage()
{
    // May be null, which delete accepts. CloseReport removes the view, and calling this method
    // again builds a new one on the same image data.
    delete Image1;
    Image1 = new TKMPreviewImageView(FImage1Data.get(), ScrollBox->widget());
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->OnClick = [this](QObject*, const QPoint& P) { ImageClick(P); };
    Image1->OnMouseMove = [this](QObject*, const QPoint& P) { ImageMouseMove(P); };
    // After leaving, the real cursor position lies outside the marked link, so passing it on makes
    // ImageMouseMove take the frame and the hand cursor away.
    Image1->OnMouseLeave = [this](QObject*) { ImageMouseMove(Image1->mapFromGlobal(QCursor::pos())); };
    Image1->setVisible(FImage1Data->Visible);
    UpdateImages();
}

// Call it after anything that draws a page or changes which view shows. It passes new picture
// sizes on to the views and fits the holder around the visible ones, which sets the scroll range.
void TPreviewFrm::UpdateImages()
{
    QWidget* Holder = ScrollBox->widget();
    // A holder without a visible view keeps one pixel rather than an empty size.
    QSize S(1, 1);
    if (Image1) {
        Image1->Refresh();
        // Asks whether the view would show inside the holder. Plain isVisible() is false while the
        // window itself is still hidden, and the size would be wrong at the first showing.
        if (Image1->isVisibleTo(Holder))
            S = S.expandedTo(Image1->size());
    }
    if (Image2) {
        Image2->Refresh();
        if (Image2->isVisibleTo(Holder))
            S = S.expandedTo(QSize(Image2->x() + Image2->width() + 6, Image2->y() + Image2->height() + 6));
    }
    if (Holder->size() != S)
        Holder->resize(S);
}

// --- Formatting ---------------------------------------------------------------------------------

QStringList CommandLineVariableValues(const QString& NamesText, const QString& ValuesText)
{
    // The separator has three characters, which is where the + 3 in the steps below comes from.
    // Names "A%#%B" with values "1%#%2" give "A=1" and "B=2".
    static const QString Sep = QStringLiteral("%#%");
    QStringList List, Names;
    QString N = NamesText, V = ValuesText;
    while (!N.isEmpty()) {
        QString Name, Value;
        const qsizetype NP = N.indexOf(Sep);
        if (NP < 0) {
            // The last name takes all that is left of the values, separators included: name "A"
            // with values "1%#%2" gives "A=1%#%2".
            Name = N.trimmed();
            Value = V.trimmed();
            N.clear();
        } else {
            Name = N.left(NP).trimmed();
            N = N.mid(NP + 3);
            const qsizetype VP = V.indexOf(Sep);
            // With fewer values than names, the last value goes to the current name and the names
            // after it get empty ones.
            Value = VP < 0 ? V : V.left(VP);
            V = VP < 0 ? QString() : V.mid(VP + 3);
        }
        // The value was already taken off the list, so a rejected or repeated name is dropped
        // together with its value and the later pairs stay aligned.
        if (IsValidNewVariableName(Name, Names)) {
            Names << Name;
            List << Name + QLatin1Char('=') + Value;
        }
    }
    return List;
}

std::unique_ptr<QStringList> TPreviewFrm::CommandLineVariables() const
{
    // Null tells the engine that there are no variables, which is also the answer when the
    // arguments name none.
    if (!CmdLineRun)
        return nullptr;
    QString Names, Values;
    const QStringList Args = QCoreApplication::arguments();
    for (qsizetype I = 1; I < Args.size(); ++I) {
        // The lower-case copy serves only to recognise the option. The text itself is cut from the
        // original argument, after 10 or 11 characters of prefix, so the case of names and values
        // survives.
        const QString Lower = Args[I].toLower();
        if (Lower.startsWith(QLatin1String("/varnames=")))
            Names = Args[I].mid(10).trimmed();
        else if (Lower.startsWith(QLatin1String("/varvalues=")))
            Values = Args[I].mid(11);
        if (!Names.isEmpty() && !Values.isEmpty())
            break;
    }
    if (Names.trimmed().isEmpty())
        return nullptr;
    return std::make_unique<QStringList>(CommandLineVariableValues(Names, Values));
}

// Runs the whole formatting and whatever was ordered to follow it. The engine calls back into this
// window and events are processed meanwhile, so the user may page, stop or close before
// FormatPages returns. The steps after it therefore check for a closed window first, then update
// the controls, and only then print or export.
void TPreviewFrm::FormatReport()
{
    if (!MainReport)
        return;
    QPointer<TPreviewFrm> Self(this);
    PrepareTime = GetTickCount();
    // Must be set before the engine starts: PreviewAfterFormatPage aborts the run at the first
    // page that finds it cleared.
    FormatOkFlag() = true;
    ProgressValue = 0;
    PrevProgress = 0;
    RepBuilderBtn->setEnabled(!MainReport->Static());
    // Tells FormClose and CloseReport that the engine is using the page stream, so they leave the
    // unloading to this method.
    FInFormatPages = true;
    UpdateFormattedCommands();
    if (PreviewHost)
        PreviewHost->SetPreviewFormatting(true);
    bool Ok = false;
    {
        // The engine gets a bare pointer to this list, so the list has to live until FormatPages
        // has returned; the enclosing block provides for that.
        const std::unique_ptr<QStringList> Vars = CommandLineVariables();
        FInFormatPages = true;
        ++FRunning;
        // Emptied before each run, so the note added to an error names only calls kept in this
        // run.
        IgnoredObsoleteFunctions.clear();
        try {
            Ok = MainReport->FormatPages(ZoomFactor, FImage1Data.get(), FImage2Data.get(), nullptr, Vars.get());
            if (!Ok)
                FormatOkFlag() = false;
        } catch (const std::exception& E) {
            FormatOkFlag() = false;
            Ok = false;
            // A window of its own stays on top: the box about it is its own, in front of it.
            const TPromptOwnerScope Owner(FEmbedded ? nullptr : this);
            ShowPrompt(QString::fromUtf8(E.what()) + IgnoredObsoleteFunctionsNote(), MB_OK, MB_ICONERROR);
        }
        FInFormatPages = false;
        --FRunning;
    }
    if (PreviewHost)
        PreviewHost->SetPreviewFormatting(false);

    // Closed while the engine ran: the preview ends now that the page stream is no longer used.
    if (FClosed || FFreeWhenFormatted) {
        // The flag is cleared so that the caller takes the run as not completed, even if the
        // engine itself ended well.
        FormatOkFlag() = false;
        if (MainReport->InPreview())
            MainReport->UnloadPreview();
        Formatting = false;
        // Not a plain delete, because this method and its callers are still running on the object;
        // Qt frees it later from the event loop.
        if (FFreeWhenFormatted)
            deleteLater();
        CmdLineRun = false;
        return;
    }

    if (Ok) {
        if (PreviewHost && PreviewHost->CloseDatasetAfterFormatting() && MainReport->DataOptions()->Dataset())
            PreviewHost->CloseDataSet();
        ShowPageInfo(QString::number(CurPage), QString::number(MainReport->PageCount()));
        StatusBar->SetPanelText(3, Text(40781, "Warnings: %d")
                                       .replace(QStringLiteral("%d"), QString::number(ReportWarnings.size())));
        // The engine shows page 1 when it ends; the page the user went to comes back.
        if (CurPage != 1)
            DrawCurrentPage();
        UpdateImages();
        NextBtn->setEnabled(CurPage < MainReport->PageCount());
        LastBtn->setEnabled(CurPage < MainReport->PageCount());
    }
    // UpdateFormattedCommands reads this flag, so it has to be cleared before the call; otherwise
    // export and find would stay disabled.
    Formatting = false;
    ProgressValue = 0;
    UpdateFormattedCommands();
    // The texts are only cosmetic. An exception from them is swallowed so that a print or export
    // ordered on the command line still runs.
    try {
        StatusBar->SetPanelText(0, Text(161, "Ready"));
        StatusBar->SetPanelText(1, ElapsedTimeStr(PrepareTime));
        LayoutStatusPanels();
    } catch (...) {
    }
    if (Ok) {
        if (CmdPrint) {
            bool Printed = false;
            // Printing starts only if the host could apply the printer options. Otherwise Printed
            // stays false, and that is what the host is told.
            if (PreviewHost && PreviewHost->ApplyPrinterOptions())
                Printed = PrintReport(1, MainReport->PageCount(), CmdStretch);
            CmdPrint = false;
            CmdPrinterName.clear();
            if (PreviewHost)
                PreviewHost->CommandLinePrintDone(Printed);
            // Printing and the call to the host may have ended this window, so the pointer is
            // tested before any member is read again.
            if (Self && CmdCloseWhenDone) {
                if (!FEmbedded)
                    close();
                if (PreviewHost)
                    PreviewHost->CloseWhenDone();
            }
        }
        // An export handed over by the export tab or the command line runs now.
        if (Self && ExternalExpType != retNone && !ExternalExpFileName.trimmed().isEmpty())
            ExportReport(ExternalExpType, ExternalExpFileName.trimmed());
    }
    CmdLineRun = false;
}

void TPreviewFrm::PreviewAfterFormatPage(qint32 PageCount, bool& NeedAbort)
{
    ShowPageInfo(QString::number(CurPage), QString::number(PageCount));
    StatusBar->SetPanelText(1, ElapsedTimeStr(PrepareTime));
    LayoutStatusPanels();
    // The total grows with each call, so "next" and "last" can become available for a user waiting
    // on the newest page.
    if (PageCount >= 1) {
        // The first pages show while the rest formats; paging is possible meanwhile.
        FirstBtn->setEnabled(CurPage > 1);
        PrevBtn->setEnabled(CurPage > 1);
        NextBtn->setEnabled(CurPage < PageCount);
        LastBtn->setEnabled(CurPage < PageCount);
    }
    UpdateImages();
    // Here the user's clicks and keys get their turn during formatting. The flag is read
    // afterwards, so an Esc or a close handled in this call stops the engine at this page already.
    QCoreApplication::processEvents();
    NeedAbort = !FormatOkFlag();
}

void TPreviewFrm::PreviewFormatProgress(qint32 RecCount)
{
    const qint32 Total = MainReport ? MainReport->RecordCount() : 0;
    // 50 of 200 records give 25. An unknown total gives 0, and the clamp covers a count that runs
    // past the total.
    ProgressValue = Total > 0 ? quint16(std::clamp(qRound(double(RecCount) / Total * 100.0), 0, 100)) : 0;
    // The bar is repainted only when the whole percentage changes, not for each record.
    if (ProgressValue != PrevProgress) {
        StatusBar->update();
        PrevProgress = ProgressValue;
    }
}

void TPreviewFrm::ShowPageInfo(const QString& CurPageText, const QString& PageCountText)
{
    QString F = Text(40782, "Page %s of %s");
    F.replace(F.indexOf(QStringLiteral("%s")), 2, CurPageText);
    // Searched again after the first replacement, since positions have shifted. "Page %s of %s"
    // becomes "Page 3 of 12"; a translation with one placeholder shows the current page alone.
    const qsizetype Second = F.indexOf(QStringLiteral("%s"));
    if (Second >= 0)
        F.replace(Second, 2, PageCountText);
    StatusBar->SetPanelText(2, F);
}

// --- Paging and zoom ----------------------------------------------------------------------------

void TPreviewFrm::DrawCurrentPage()
{
    if (!MainReport || !MainReport->InPreview())
        return;
    // During formatting the report's current page belongs to the engine. It is borrowed for
    // drawing and put back, or the engine would go on at the page the user looks at. Afterwards
    // the shown page stays the current one.
    const qint32 Saved = MainReport->CurrentPage();
    MainReport->SetCurrentPage(CurPage);
    MainReport->DrawPage(false, false, CurPage, ZoomFactor, FImage1Data.get(), FImage2Data.get(), nullptr);
    if (Formatting)
        MainReport->SetCurrentPage(Saved);
}

void TPreviewFrm::MoveToPageBtnClick(qint32 Tag)
{
    if (!MainReport)
        return;
    // The marks are forgotten rather than inverted back, since the page is about to be drawn anew
    // without them.
    FFoundRect = QRect();
    FMouseRect = QRect();
    if (Image1)
        Image1->setCursor(Qt::ArrowCursor);
    const qint32 Count = MainReport->PageCount();
    // Back and forward do not check the limits here. The buttons and menu items are enabled only
    // while such a page exists, so another caller has to make sure of that itself.
    switch (Tag) {
    case 1: CurPage = 1; break;
    case 2: CurPage = CurPage - 1; break;
    case 3: CurPage = CurPage + 1; break;
    case 4:
        // While the report still grows, "last" stays two pages behind the newest: with 10 pages it
        // goes to 8. With one or two pages the current page stays.
        if (Formatting) {
            if (Count > 2)
                CurPage = Count - 2;
        } else
            CurPage = Count;
        break;
    default: return;
    }
    DrawCurrentPage();
    FirstBtn->setEnabled(CurPage > 1);
    PrevBtn->setEnabled(CurPage > 1);
    // Drawing the page has wiped the border, so it is drawn again with the setting unchanged. This
    // has to follow DrawCurrentPage.
    if (ShowEdge)
        EdgeBtnClick(false);
    LastBtn->setEnabled(CurPage < Count);
    NextBtn->setEnabled(CurPage < Count);
    ShowPageInfo(QString::number(CurPage), QString::number(Count));
    UpdateImages();
}

void TPreviewFrm::Zoom(qint32 sz)
{
    // Inverting a second time removes the search mark. It needs the old rectangle, so it has to
    // come before the reset.
    InvertFound();
    FFoundRect = QRect();
    // The page is drawn anew: a link mark on it is gone.
    FMouseRect = QRect();
    if (Image1)
        Image1->setCursor(Qt::ArrowCursor);
    TkmMenuItem* Items[] = {N125, N100, N75, N50, N25, N10};
    bool Listed = false;
    for (TkmMenuItem* I : Items)
        if (-I->property("Tag").toInt() == sz) {
            I->setChecked(true);
            Listed = true;
        }
    // Wheel zoom reaches percentages without a menu item, such as 95. No item may then stay
    // marked.
    if (!Listed) {
        // Radio items of one exclusive group cannot all be cleared while the group is exclusive.
        QActionGroup* G = N100->actionGroup();
        G->setExclusive(false);
        for (TkmMenuItem* I : Items)
            I->setChecked(false);
        G->setExclusive(true);
    }
    // At 100% the page shows in Image1, at any other size in Image2. The data's own flag is kept
    // equal to the widget's, as InitImage and CopyBtnClick read it.
    FImage1Data->Visible = sz == 100;
    if (Image1)
        Image1->setVisible(sz == 100);
    ZoomFactor = sz;
    if (sz != 100) {
        delete Image2;
        const QSize Full = FImage1Data->Picture.size();
        // A full page of 794 by 1123 gives 397 by 562 at 50%. If the result has no width or height
        // the picture stays null, and the view paints itself white.
        const qint32 W = qRound(double(sz) * Full.width() / 100.0), H = qRound(double(sz) * Full.height() / 100.0);
        FImage2Data->Picture = W > 0 && H > 0 ? QImage(W, H, QImage::Format_RGB32) : QImage();
        if (!FImage2Data->Picture.isNull())
            FImage2Data->Picture.fill(Qt::white);
        Image2 = new TKMPreviewImageView(FImage2Data.get(), ScrollBox->widget());
        Image2->setObjectName(QStringLiteral("Image2"));
        Image2->OnClick = [this](QObject*, const QPoint& P) { ImageClick(P); };
        Image2->move(6, 6);
        Image2->lower();
        Image2->show();
        FImage1Data->Font = QFont(QStringLiteral("Arial"));
        // Fills the new picture at the new size. Returning to 100% needs no drawing here: Image2
        // is hidden and Image1 shows its picture again.
        DrawCurrentPage();
    } else if (Image2) {
        Image2->hide();
    }
    SizeBtn->SetCaption(QString::number(sz) + QStringLiteral("%"));
    // The limits are those of the menu, 10 and 125. The keyboard handler tests the same two items
    // before it zooms.
    NZoomIn->setEnabled(ZoomFactor < 125);
    NZoomOut->setEnabled(ZoomFactor > 10);
    UpdateImages();
}

// Walks up the menu's percentages, where 10 reaches 25 through the default branch. At 125 the item
// is disabled, so the menu and the keys do not come here.
void TPreviewFrm::ZoomIn()
{
    switch (ZoomFactor) {
    case 25: Zoom(50); break;
    case 50: Zoom(75); break;
    case 75: Zoom(100); break;
    case 100: Zoom(125); break;
    default: Zoom(25); break;
    }
}

// The counterpart of ZoomIn: 125 reaches 100 through the default branch, and from 10 down the item
// is disabled.
void TPreviewFrm::ZoomOut()
{
    switch (ZoomFactor) {
    case 25: Zoom(10); break;
    case 50: Zoom(25); break;
    case 75: Zoom(50); break;
    case 100: Zoom(75); break;
    default: Zoom(100); break;
    }
}

// Reports the event as used on each path, so the scroll area does not scroll a second time by
// itself.
bool TPreviewFrm::WheelZoom(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    // A purely horizontal turn has no vertical part and is swallowed without effect.
    if (Delta == 0)
        return true;
    const Qt::KeyboardModifiers Mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Mods == Qt::ControlModifier) {
        // Ctrl alone zooms in steps of 5 between 4 and 100: 7 goes to 4 and 98 to 100. From 125
        // the wheel leads down only, first to 120.
        if (Delta < 0 && ZoomFactor > 4)
            Zoom(std::max(4, ZoomFactor - 5));
        else if (Delta > 0 && ZoomFactor < 100)
            Zoom(std::min(100, ZoomFactor + 5));
    } else {
        QScrollBar* V = ScrollBox->verticalScrollBar();
        const int Step = 6 * V->singleStep();
        V->setValue(Delta < 0 ? std::min(V->maximum(), V->value() + Step) : std::max(0, V->value() - Step));
    }
    return true;
}

// The buttons are the only place where a command's availability is decided; the menu items copy
// it. A change made directly on an item is lost at the next update.
void TPreviewFrm::PopupMenuPopup()
{
    NFirstPage->setEnabled(FirstBtn->isEnabled());
    NPrevPage->setEnabled(PrevBtn->isEnabled());
    NNextPage->setEnabled(NextBtn->isEnabled());
    NLastPage->setEnabled(LastBtn->isEnabled());
    NExport->setEnabled(SaveBtn->isEnabled());
    NCopy->setEnabled(CopyBtn->isEnabled());
    NPopupPrint->setEnabled(PrintBtn->isEnabled());
    NZoom->setEnabled(SizeBtn->isEnabled());
    NNonprintableArea->setEnabled(EdgeBtn->isEnabled());
    NInfo->setEnabled(InfoBtn->isEnabled());
    NFind->setEnabled(FindBtn->isEnabled());
    NEdit->setEnabled(RepBuilderBtn->isEnabled());
    NHelp->setEnabled(HelpBtn->isEnabled());
}

void TPreviewFrm::ShowDropDown(TkmPopupButton* Button, TkmPopupMenu* Popup, TkmMenuItem* Source)
{
    // Fresh copies of the sub-menu's items, so the drop-down shows its current state.
    Popup->clear();
    for (QObject* C : Popup->children())
        if (qobject_cast<TkmMenuItem*>(C))
            delete C;
    // The sub-menu's own pictures (the export formats have theirs).
    auto* SourceMenu = qobject_cast<TkmPopupMenu*>(Source->menu());
    // A sub-menu without an image list of its own, such as zoom, uses the one of the context menu.
    Popup->Look.Images = SourceMenu && SourceMenu->Look.Images ? SourceMenu->Look.Images : PopupMenu->Look.Images;
    for (QAction* A : Source->menu()->actions()) {
        if (A->isSeparator()) {
            Popup->addSeparator();
            continue;
        }
        auto* S = qobject_cast<TkmMenuItem*>(A);
        auto* I = new TkmMenuItem(A->text(), Popup);
        I->setObjectName(A->objectName());
        I->setToolTip(A->toolTip());
        I->setVisible(A->isVisible());
        I->setEnabled(A->isEnabled());
        I->setProperty("Tag", A->property("Tag"));
        I->setCheckable(A->isCheckable());
        I->setChecked(A->isChecked());
        if (S) {
            I->SetImageIndex(S->ImageIndex());
            I->SetBitmap(S->Bitmap());
            I->SetDefault(S->Default());
            I->SetRadioItem(S->RadioItem());
        }
        // The copy only passes the click on, so the command runs in the original's handler. With
        // the original as context, the connection ends when that item is gone.
        connect(I, &QAction::triggered, A, [A] { A->trigger(); });
        Popup->addAction(I);
    }
    // The lower left corner of the button, first in its parent's coordinates and then on the
    // screen, so the list opens directly below it.
    const QPoint P = Button->parentWidget()->mapToGlobal(QPoint(Button->x(), Button->y() + Button->height()));
    Popup->popup(P);
}

// --- Links, find, borders, copy, information -----------------------------------------------------

bool TPreviewFrm::LinksActive() const
{
    // Object positions are those of the unscaled page, which is why links work at 100% only. A
    // running format or print job uses the same report, so they rest until it is over.
    return !Formatting && ZoomFactor == 100 && !FormatOkFlag() && !FPrinting;
}

void TPreviewFrm::InvertFrame(const QRect& R)
{
    QPainter P(&FImage1Data->Picture);
    // Exclusive-or with white flips each pixel, so drawing the same frame again restores the
    // picture. Calls must come in pairs with the same rectangle unless the page is redrawn in
    // between.
    P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Right and bottom are exclusive here. The four strips, 2 pixels thick, must not overlap, or
    // the corners would flip back: for 10 by 10 at the origin the top covers rows 0 and 1, the
    // bottom 8 and 9, and the sides 2 to 7.
    const int L = R.left(), T = R.top(), Rt = R.left() + R.width(), B = R.top() + R.height();
    for (const QRect& S : {QRect(QPoint(L, T), QPoint(Rt - 1, T + 1)), QRect(QPoint(L, B - 2), QPoint(Rt - 1, B - 1)),
                           QRect(QPoint(L, T + 2), QPoint(L + 1, B - 3)),
                           QRect(QPoint(Rt - 2, T + 2), QPoint(Rt - 1, B - 3))})
        P.fillRect(S, Qt::white);
    P.end();
    if (Image1)
        Image1->update();
}

void TPreviewFrm::ImageMouseMove(const QPoint& Pos)
{
    if (!LinksActive() || !MainReport || !MainReport->InPreview())
        return;
    if (FMouseRect.left() < FMouseRect.right()) {
        // Still on the marked link, so nothing changes. This spares a search in the report for
        // each small movement.
        if (FMouseRect.contains(Pos))
            return;
        // The old frame is taken off before its rectangle is forgotten; after that the position is
        // searched for another link, so moving straight from one link to the next works.
        InvertFrame(FMouseRect);
        FMouseRect = QRect();
        Image1->setCursor(Qt::ArrowCursor);
    }
    const std::unique_ptr<TKMPrintable> Obj = MainReport->PreviewObjectAtPos(Pos, false);
    if (Obj && !Obj->HyperLink().isEmpty()) {
        FMouseRect = Obj->ClientRect();
        InvertFrame(FMouseRect);
        Image1->setCursor(Qt::PointingHandCursor);
    }
}

void TPreviewFrm::ImageClick(const QPoint& Pos)
{
    // The next search starts at the top of the page again; its mark goes.
    InvertFound();
    FFoundRect = QRect();
    if (!LinksActive() || !MainReport || !MainReport->InPreview())
        return;
    // The report hands over an object owned here and freed on return. The link text is passed on
    // while it still exists.
    const std::unique_ptr<TKMPrintable> Obj = MainReport->PreviewObjectAtPos(Pos, false);
    if (Obj && !Obj->HyperLink().isEmpty())
        OpenHyperLink(Obj->HyperLink());
}

namespace {

// File name endings of programs, scripts, installers, shortcuts and desktop entries: the
// desktop would run them rather than show them.
bool RunnableSuffix(const QString& FileName)
{
    static const QStringList Suffixes = {
        QStringLiteral("desktop"), QStringLiteral("sh"),      QStringLiteral("bash"),    QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),     QStringLiteral("fish"),    QStringLiteral("run"),
        QStringLiteral("bin"),     QStringLiteral("appimage"), QStringLiteral("exe"),    QStringLiteral("com"),
        QStringLiteral("bat"),     QStringLiteral("cmd"),     QStringLiteral("msi"),     QStringLiteral("ps1"),
        QStringLiteral("vbs"),     QStringLiteral("vbe"),     QStringLiteral("js"),      QStringLiteral("jse"),
        QStringLiteral("mjs"),     QStringLiteral("wsf"),     QStringLiteral("wsh"),     QStringLiteral("hta"),
        QStringLiteral("scr"),     QStringLiteral("pif"),     QStringLiteral("lnk"),     QStringLiteral("url"),
        QStringLiteral("jar"),     QStringLiteral("py"),      QStringLiteral("pyw"),     QStringLiteral("pyc"),
        QStringLiteral("pl"),      QStringLiteral("rb"),      QStringLiteral("php"),     QStringLiteral("lua"),
        QStringLiteral("tcl"),     QStringLiteral("command"), QStringLiteral("apk"),     QStringLiteral("deb"),
        QStringLiteral("rpm"),     QStringLiteral("flatpakref"), QStringLiteral("so"),   QStringLiteral("elf"),
        QStringLiteral("x86_64"),  QStringLiteral("out"),     QStringLiteral("reg"),     QStringLiteral("inf"),
        QStringLiteral("service"), QStringLiteral("action"),  QStringLiteral("workflow")};
    // Only the last part of the path counts, and of that what follows the last dot:
    // "report.pdf.exe" is judged as "exe". A name without a dot is not runnable by this test.
    const QString Name = FileName.section(QLatin1Char('/'), -1);
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot >= 0 && Suffixes.contains(Name.mid(Dot + 1), Qt::CaseInsensitive);
}

// A content type the desktop runs rather than shows: programs, libraries, scripts of any
// language, desktop entries, installers and shortcuts.
bool RunnableMimeType(const QMimeType& Type)
{
    static const QStringList Types = {
        QStringLiteral("application/x-executable"),   QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),    QStringLiteral("application/x-object"),
        QStringLiteral("application/x-shellscript"),  QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),          QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-appimage"),     QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),         QStringLiteral("application/x-php"),
        QStringLiteral("application/javascript"),     QStringLiteral("text/javascript"),
        QStringLiteral("text/x-python"),              QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-python-bytecode"), QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-bat"),          QStringLiteral("application/x-deb"),
        QStringLiteral("application/x-rpm"),          QStringLiteral("application/vnd.android.package-archive"),
        QStringLiteral("application/vnd.flatpak.ref")};
    // An unknown type is no proof of a program; the caller combines this answer with its other
    // tests.
    if (!Type.isValid())
        return false;
    // The name test covers script and executable types that the list does not name.
    if (Type.name().contains(QLatin1String("script"), Qt::CaseInsensitive) ||
        Type.name().contains(QLatin1String("executable"), Qt::CaseInsensitive))
        return true;
    // A type derived from a listed one counts as well, since the desktop may handle it like its
    // parent. The aliases below cover types the MIME database registers under another name.
    for (const QString& T : Types)
        if (Type.inherits(T))
            return true;
    for (const QString& Alias : Type.aliases())
        if (Types.contains(Alias, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// Decides what a click on a link may do, without opening anything. Web and mail addresses may open
// at once, and a local file only after a question. Every other way out returns J with the verdict
// it starts with, so a new kind of link has to be admitted by a branch of its own.
TPreviewFrm::THyperLinkJudgement TPreviewFrm::JudgeHyperLink(const QString& Link)
{
    THyperLinkJudgement J;
    QString T = Link.trimmed();
    // Set before the first return, because a refused link is shown to the user too. The branches
    // replace it by the address or file really meant.
    J.Target = T;
    if (T.isEmpty())
        return J;
    // A web address without its scheme is meant for the browser.
    if (T.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        T = QStringLiteral("http://") + T;
    QString LocalPath;
    const QUrl Url(T, QUrl::TolerantMode);
    // An unparsable link has an empty scheme, so it is accepted only if it names an existing file.
    const QString Scheme = Url.isValid() ? Url.scheme().toLower() : QString();
    // A leading slash makes it a path whatever else the text looks like. A relative name counts
    // only when the file exists, and is completed from the current directory.
    if (T.startsWith(QLatin1Char('/')) || (Scheme.isEmpty() && QFileInfo::exists(T))) {
        LocalPath = QFileInfo(T).absoluteFilePath();
    } else if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")) {
        if (Url.host().isEmpty())
            return J;
        J.Verdict = THyperLinkVerdict::Open;
        J.Url = Url;
        J.Target = Url.toString();
        return J;
    } else if (Scheme == QLatin1String("mailto")) {
        if (Url.path().isEmpty())
            return J;
        J.Verdict = THyperLinkVerdict::Open;
        J.Url = Url;
        J.Target = Url.toString();
        return J;
    } else if (Scheme == QLatin1String("file")) {
        // Only a file of this machine; a file of another host goes through a network share.
        const QString Host = Url.host().toLower();
        if (!Host.isEmpty() && Host != QLatin1String("localhost"))
            return J;
        // Decoded because the disk knows the plain name: "%20" in the link is a space in the path.
        LocalPath = Url.path(QUrl::FullyDecoded);
    } else {
        return J;
    }
    // A local file: the document itself (links resolved) is judged and shown.
    if (LocalPath.isEmpty())
        return J;
    const QFileInfo Named(LocalPath);
    // Resolves symbolic links and is empty when the file does not exist. In that case the message
    // shows the absolute name instead.
    const QString Real = Named.canonicalFilePath();
    J.Target = Real.isEmpty() ? Named.absoluteFilePath() : Real;
    if (Real.isEmpty())
        return J;
    const QFileInfo File(Real);
    // Both names are tested: a link "guide.pdf" may lead to "setup.sh", and a link "setup.sh" may
    // lead to a file with a harmless name. Folders and files with the execute permission are left
    // out as well.
    if (!File.isFile() || File.isExecutable() || RunnableSuffix(LocalPath) || RunnableSuffix(Real))
        return J;
    const QMimeDatabase Mimes;
    // Three views of the type: by name and content together, by content alone, and by the ending
    // of the name used in the link. A script saved as "notes.txt" can show up in the second.
    if (RunnableMimeType(Mimes.mimeTypeForFile(Real)) ||
        RunnableMimeType(Mimes.mimeTypeForFile(Real, QMimeDatabase::MatchContent)) ||
        RunnableMimeType(Mimes.mimeTypeForFile(LocalPath, QMimeDatabase::MatchExtension)))
        return J;
    J.Verdict = THyperLinkVerdict::AskFirst;
    // Built from the resolved path, so the file that opens is the one judged here and named in the
    // question.
    J.Url = QUrl::fromLocalFile(Real);
    return J;
}

void TPreviewFrm::OpenHyperLink(const QString& Link)
{
    // The desktop gets one URL, never a command line, and only what JudgeHyperLink allows.
    const THyperLinkJudgement J = JudgeHyperLink(Link);
    switch (J.Verdict) {
    case THyperLinkVerdict::Refuse:
        ShowPrompt(Text(40747, "This link cannot be opened:") + QStringLiteral("\n") + J.Target, MB_OK,
                   MB_ICONWARNING);
        return;
    case THyperLinkVerdict::AskFirst:
        // Anything but an explicit yes, such as closing the box, leaves the file unopened.
        if (ShowPrompt(Text(40748, "The link leads to this file. Open it?") + QStringLiteral("\n") + J.Target, MB_YESNO,
                       MB_ICONQUESTION) != IDYES)
            return;
        break;
    case THyperLinkVerdict::Open:
        break;
    }
    if (OpenUrl)
        OpenUrl(J.Url);
}

// Flips the search mark, so one call draws it and the next removes it. Each change of FFoundRect
// therefore needs a call before it, while the old rectangle is still known, and one after it to
// show the new mark.
void TPreviewFrm::InvertFound()
{
    // A rectangle without height has its bottom one above its top in Qt's counting. Nothing is
    // marked then, and the call does nothing.
    if (FFoundRect.top() == FFoundRect.bottom() + 1 || FFoundRect.isEmpty())
        return;
    {
        QPainter P(&FImage1Data->Picture);
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        P.fillRect(FFoundRect, Qt::white);
    }
    if (Image1)
        Image1->update();
    if (Image2 && !FImage2Data->Picture.isNull() && !FImage1Data->Picture.isNull()) {
        QPainter P(&FImage2Data->Picture);
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // The found rectangle is in the coordinates of the full page. The painter scales it to the
        // zoomed picture, whose page area is 4 pixels smaller each way and starts at 1,1.
        SetCanvasScale(P, FImage1Data->Picture.width(), FImage1Data->Picture.height(),
                       FImage2Data->Picture.width() - 4, FImage2Data->Picture.height() - 4);
        P.setViewport(QRect(1, 1, FImage2Data->Picture.width() - 4, FImage2Data->Picture.height() - 4));
        P.fillRect(FFoundRect, Qt::white);
        P.end();
        Image2->update();
    }
}

void TPreviewFrm::NFindNextClick(const QString& SearchText, bool Down, bool MatchCase, bool WholeWord)
{
    if (!MainReport || !MainReport->InPreview())
        return;
    // Removes the old mark while FFoundRect still describes it; the search below overwrites the
    // rectangle.
    InvertFound();
    // As when drawing, the engine's page is borrowed during formatting and put back after the
    // search.
    const qint32 Saved = MainReport->CurrentPage();
    MainReport->SetCurrentPage(CurPage);
    FFoundRect = MainReport->PreviewFindTextStatic(FFoundRect, SearchText, Down, MatchCase, WholeWord);
    if (Formatting)
        MainReport->SetCurrentPage(Saved);
    // With nothing found the rectangle is reset, so the next search does not go on from the last
    // hit.
    if (FFoundRect.isEmpty()) {
        FFoundRect = QRect();
        return;
    }
    InvertFound();
    // Scrolls only as far as needed, and only at 100%, where the rectangle matches the view. A hit
    // ending at 900 in a viewport 600 high, scrolled to 100, moves it to 300; a hit above the
    // visible part moves to the upper edge.
    if (ZoomFactor == 100 && Image1) {
        QScrollBar* V = ScrollBox->verticalScrollBar();
        QScrollBar* H = ScrollBox->horizontalScrollBar();
        const int CH = ScrollBox->viewport()->height(), CW = ScrollBox->viewport()->width();
        const int Bottom = FFoundRect.top() + FFoundRect.height(), Right = FFoundRect.left() + FFoundRect.width();
        if (V->value() < Bottom - CH)
            V->setValue(std::min(Image1->height() - CH, Bottom - CH));
        else if (FFoundRect.top() < V->value())
            V->setValue(std::max(0, FFoundRect.top()));
        if (H->value() < Right - CW)
            H->setValue(std::min(Image1->width() - CW, Right - CW));
        else if (FFoundRect.left() < H->value())
            H->setValue(std::max(0, FFoundRect.left()));
    }
}

void TPreviewFrm::FindBtnClick()
{
    if (!FindBtn->isEnabled() || !PreviewHost)
        return;
    PreviewHost->ShowPreviewFindDialog();
}

void TPreviewFrm::FindNextClick()
{
    if (!FindBtn->isEnabled() || !PreviewHost)
        return;
    bool Down = true, MatchCase = false, WholeWord = false;
    const QString S = PreviewHost->FindDialogText(Down, MatchCase, WholeWord);
    if (S.isEmpty()) {
        // Nothing searched yet: the dialog asks for the text.
        FindBtnClick();
        return;
    }
    NFindNextClick(S, Down, MatchCase, WholeWord);
}

// Drawn by inversion, so the same call shows or removes the border. MoveToPageBtnClick passes
// false to put it on a freshly drawn page without changing the setting.
void TPreviewFrm::EdgeBtnClick(bool Toggle)
{
    if (Toggle)
        ShowEdge = !ShowEdge;
    // The setting has already changed at this point, so it holds for the next page even if there
    // is no picture to draw on yet.
    if (FImage1Data->Picture.isNull() || !MainReport)
        return;
    const qint32 x = MainReport->PageOptions()->osx(), y = MainReport->PageOptions()->osy();
    const qint32 W = FImage1Data->Picture.width(), H = FImage1Data->Picture.height(), p = 1;
    {
        QPainter P(&FImage1Data->Picture);
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen Pen(Qt::white, 1, Qt::DashDotLine);
        P.setPen(Pen);
        // The offsets count from both sides: with a width of 800 and x = 20 the lines stand at 20
        // and 779. The last point repeats the first to close the frame.
        P.drawPolyline(QPolygon({QPoint(x, y), QPoint(W - x - p, y), QPoint(W - x - p, H - y - p),
                                 QPoint(x, H - y - p), QPoint(x, y)}));
    }
    if (Image1)
        Image1->update();
}

void TPreviewFrm::CopyBtnClick()
{
    // Shift is read from the keyboard at this moment, so it works for the button, the menu and
    // Ctrl+Shift+C alike. With it the zoomed picture is copied, provided one is showing; otherwise
    // the full page.
    const bool Shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    if (Shift && !FImage1Data->Visible && Image2)
        QGuiApplication::clipboard()->setImage(FImage2Data->Picture);
    else
        QGuiApplication::clipboard()->setImage(FImage1Data->Picture);
}

void TPreviewFrm::InfoBtnClick()
{
    if (!MainReport)
        return;
    const TkmReportReportOptions* O = MainReport->ReportOptions();
    const QString Gap = QStringLiteral("\n\n");
    const QString Version = O->ReportVersion();
    const QString Msg = Text(40079, "Report information") + QStringLiteral(":") + Gap +
                        Text(40001, "Description") + QStringLiteral(": ") + O->Description() + Gap +
                        Text(40021, "Version") + QStringLiteral(": ") + Version + Gap + Text(40010, "Author") +
                        QStringLiteral(": ") + O->Author() + Gap + Text(40015, "Changed by") + QStringLiteral(": ") +
                        O->ChangedBy() + Gap + Text(40003, "Engine version") + QStringLiteral(": ") +
                        O->EngineVersion();
    // The window stays on top of others and could cover the message box, so it gives that up until
    // the box is closed.
    SetTopBand(false);
    ShowPrompt(Msg, MB_OK, 0);
    SetTopBand(true);
}

void TPreviewFrm::SetTopBand(bool On)
{
    // The platform window's flag changes in place: changing the widget's flags would hide the
    // window, which ends a modal run.
    if (FEmbedded)
        return;
    // The platform window exists only once the widget has been created natively; before that there
    // is nothing to change.
    if (QWindow* W = windowHandle())
        W->setFlag(Qt::WindowStaysOnTopHint, On);
}

void TPreviewFrm::HelpBtnClick() { ShowHelpTopic(property("HelpTopic").toString()); }

void TPreviewFrm::RepBuilderBtnClick()
{
    if (FEmbedded) {
        // Once this command is done: the main window frees this window.
        QTimer::singleShot(0, qApp, [] {
            if (PreviewHost)
                PreviewHost->ShowTemplate();
        });
    } else {
        // done() is overridden, so this also ends the preview through FormClose. Accepted lets
        // whoever runs the window tell this command from a plain close, which gives Rejected.
        done(QDialog::Accepted);
    }
}

void TPreviewFrm::ShowWarnings()
{
    if (ReportWarnings.isEmpty())
        return;
    SetTopBand(false);
    try {
        TRepWarnFrm Dlg(this);
        Dlg.SetViewMode();
        Dlg.exec();
    } catch (...) {
        // Restored on an exception as well, or the preview would no longer stay on top for the
        // rest of its life.
        SetTopBand(true);
        throw;
    }
    SetTopBand(true);
}

// --- Printing -----------------------------------------------------------------------------------

// The print commands and the print loop: Preview_Print.cpp.

// --- Closing, keys, status bar ------------------------------------------------------------------

void TPreviewFrm::CloseReport(bool NeedUnload)
{
    if (Image2)
        Image2->hide();
    // The list is shared by the whole program. Emptied here, a double click on the status bar no
    // longer opens warnings of a report that is gone.
    ReportWarnings.clear();
    // While the engine formats, the pages are still in use; FormatReport unloads them itself if
    // the window was closed.
    if (MainReport && MainReport->InPreview() && NeedUnload && !FInFormatPages)
        MainReport->UnloadPreview();
    delete Image1;
    // The other methods test this pointer before they use the view, so it must not keep pointing
    // to the deleted one.
    Image1 = nullptr;
    for (qint32 I = 0; I < 4; ++I)
        StatusBar->SetPanelText(I, QString());
    for (TkmSoftButton* B : {FirstBtn, PrevBtn, NextBtn, LastBtn, FindBtn})
        B->setEnabled(false);
    SaveBtn->setEnabled(false);
}

void TPreviewFrm::UpdateFormattedCommands()
{
    // Both flags are needed because they end at different moments: FInFormatPages when the engine
    // returns, Formatting only after FormatReport has finished its work. A report without pages
    // keeps both commands off.
    const bool Ready = !Formatting && !FInFormatPages && !FClosed && MainReport && MainReport->InPreview() &&
                       MainReport->PageCount() > 0;
    SaveBtn->setEnabled(Ready);
    FindBtn->setEnabled(Ready);
}

// Can run twice for one closing, since QDialog's close event itself leads to done(). That does no
// harm: the flags are merely set again, and the unloading is guarded by InPreview.
void TPreviewFrm::FormClose()
{
    // The running job notices this flag at its next check, so the job winds itself up instead of
    // being cut off here.
    FormatOkFlag() = false;
    FClosed = true;
    // While the engine formats, its page stream stays until FormatPages has returned.
    if (MainReport && MainReport->InPreview() && !FInFormatPages && !FPrinting)
        MainReport->UnloadPreview();
}

void TPreviewFrm::closeEvent(QCloseEvent* Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TPreviewFrm::done(int Result)
{
    // Every end of the window (close button, Esc, the designer command) ends the preview.
    FormClose();
    QDialog::done(Result);
}

void TPreviewFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A window shown again counts as open, so FormatReport does not take a new run for one that
    // was closed.
    FClosed = false;
    // Embedded, the window fills the client area of its panel from its first showing (the
    // panel docks only the children that show).
    if (FEmbedded && parentWidget())
        RealignControls(parentWidget());
}

// Returns true if the key was used; the callers hand any other key on to the focused control or to
// QDialog. A command whose button is disabled returns false, so its key goes on as well.
bool TPreviewFrm::FormKeyDown(QKeyEvent* Event)
{
    // The keypad modifier is masked out, so plus and minus on the number pad count as the same
    // keys.
    const Qt::KeyboardModifiers Mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool Ctrl = Mods == Qt::ControlModifier;
    QScrollBar* V = ScrollBox->verticalScrollBar();
    switch (Event->key()) {
    case Qt::Key_Escape:
        // Cleared first in either case, which stops formatting or printing. During a print job the
        // window stays open and only says that it is stopping; without one, or once the job was
        // aborted, it closes.
        FormatOkFlag() = false;
        if (!FPrinting || FPrintAborted) {
            close();
        } else {
            StatusBar->SetPanelText(0, Text(40785, "Stopping..."));
            ProgressValue = 0;
            StatusBar->repaint();
        }
        return true;
    case Qt::Key_PageUp:
        // Moves by 28 scroll steps, limited to the start of the range; Page Down mirrors it at the
        // other end.
        V->setValue(std::max(0, V->value() - 28 * V->singleStep()));
        return true;
    case Qt::Key_PageDown:
        V->setValue(std::min(V->maximum(), V->value() + 28 * V->singleStep()));
        return true;
    case Qt::Key_Home:
        V->setValue(0);
        return true;
    case Qt::Key_End:
        V->setValue(V->maximum());
        return true;
    case Qt::Key_C:
        if (Ctrl && CopyBtn->isEnabled()) {
            CopyBtnClick();
            return true;
        }
        // The same command with Shift: CopyBtnClick looks at the key itself and then takes the
        // zoomed picture.
        if (Mods == (Qt::ControlModifier | Qt::ShiftModifier) && CopyBtn->isEnabled()) {
            CopyBtnClick();
            return true;
        }
        return false;
    case Qt::Key_F:
        if (Ctrl && FindBtn->isEnabled()) {
            FindBtn->Click();
            return true;
        }
        return false;
    case Qt::Key_F3:
        if (Mods == Qt::NoModifier && FindBtn->isEnabled()) {
            FindNextClick();
            return true;
        }
        return false;
    case Qt::Key_F1:
        HelpBtnClick();
        return true;
    case Qt::Key_Plus:
    // On a US keyboard the plus key pressed without Shift reports the equals sign, so both count
    // as zooming in.
    case Qt::Key_Equal:
        if (Ctrl && NZoomIn->isEnabled()) {
            ZoomIn();
            return true;
        }
        return false;
    case Qt::Key_Minus:
        if (Ctrl && NZoomOut->isEnabled()) {
            ZoomOut();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TPreviewFrm::keyPressEvent(QKeyEvent* Event)
{
    if (!FormKeyDown(Event))
        QDialog::keyPressEvent(Event);
}

bool TPreviewFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Null for objects that are not widgets. The filter hears from those too, so each test below
    // allows for it.
    auto* W = qobject_cast<QWidget*>(Watched);
    // The status bar takes its width from the window's layout, also after the window's own
    // resize (an embedded window is laid out when it first shows).
    if (W == StatusBar && Event->type() == QEvent::Resize)
        LayoutStatusPanels();
    // Each context menu item follows its button at once, not only when the menu opens.
    if (Event->type() == QEvent::EnabledChange && W && W->parentWidget() == ToolPanel)
        PopupMenuPopup();
    // Widgets of other windows also pass through here. Their keys and wheel turns must go on
    // untouched.
    const bool Mine = W && (W == this || isAncestorOf(W));
    // Keys sent to the window itself are left out, because keyPressEvent calls FormKeyDown for
    // them and the command would otherwise run twice.
    if (Mine && Event->type() == QEvent::KeyPress && W != this) {
        // The window sees the keys of its controls first.
        if (FormKeyDown(static_cast<QKeyEvent*>(Event)))
            return true;
    }
    // Covers the viewport and all within it, that is the holder and the page views. The wheel over
    // the tool bar or the status bar keeps its usual effect.
    if (Mine && Event->type() == QEvent::Wheel && (W == ScrollBox->viewport() || ScrollBox->isAncestorOf(W)))
        return WheelZoom(static_cast<QWheelEvent*>(Event));
    return QDialog::eventFilter(Watched, Event);
}

bool TPreviewFrm::event(QEvent* Event)
{
    // A language chosen in the main window: buttons, menus and status texts take it.
    if (Event->type() == QEvent::LanguageChange && !FClosed) {
        ApplyTexts();
        // During formatting the running callbacks renew the page text anyway, and the other panels
        // are filled when the run ends.
        if (!Formatting && MainReport && MainReport->InPreview()) {
            ShowPageInfo(QString::number(CurPage), QString::number(MainReport->PageCount()));
            StatusBar->SetPanelText(3, Text(40781, "Warnings: %d")
                                           .replace(QStringLiteral("%d"), QString::number(ReportWarnings.size())));
            // A formatted preview's first panel says it is ready, unless printing or an export
            // has cleared it.
            if (!StatusBar->Panel(0).Text.isEmpty())
                StatusBar->SetPanelText(0, Text(161, "Ready"));
        }
    }
    // Qt asks with this event whether a key is wanted before it looks for shortcuts. Accepting Esc
    // makes it arrive as an ordinary key press, so it reaches FormKeyDown.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->key() == Qt::Key_Escape) {
            Event->accept();
            return true;
        }
    }
    return QDialog::event(Event);
}

void TPreviewFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // The panel widths are fractions of the bar, so they are computed again after each change of
    // size.
    LayoutStatusPanels();
}

void TPreviewFrm::LayoutStatusPanels()
{
    const qint32 W = StatusBar->width();
    // Half the bar goes to the status text and a quarter to the page panel: 400 and 200 of 800
    // pixels. The time panel is measured by its text, and the warnings panel keeps the width it
    // was created with.
    StatusBar->SetPanelWidth(0, W / 2);
    // The elapsed time shows whole in the bar's font: at least as wide as its longest usual
    // text and its current one, with the frame and the text's indent.
    const QFontMetrics Metrics = StatusBar->fontMetrics();
    const qint32 TimeText = std::max(Metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                                     Metrics.horizontalAdvance(StatusBar->Panel(1).Text));
    // Has to run again after the elapsed time changes, as a longer text may need more room. The 50
    // pixels set at creation remain the lower limit.
    StatusBar->SetPanelWidth(1, std::max(50, TimeText + 12));
    StatusBar->SetPanelWidth(2, W / 4);
}

void TPreviewFrm::StatusBarDrawPanel(TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect)
{
    const QString T = Bar->Panel(Index).Text;
    // An empty first panel also hides the progress blocks, which is how a cleared status bar stays
    // blank.
    if (T.isEmpty())
        return;
    Canvas.setPen(palette().color(QPalette::WindowText));
    // The bar hands every panel to its drawing handler: the elapsed time, the page and the
    // warnings are plain text; the status panel adds the progress blocks.
    if (Index != 0) {
        Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, T);
        return;
    }
    Canvas.drawText(Rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, T);
    DrawProgressBlocks(Canvas, Rect, ProgressValue);
}

void TPreviewFrm::StatusBarMouseDown(Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos)
{
    if (Button != Qt::LeftButton || !DoubleClick)
        return;
    // The warnings panel begins where the first three end: with widths of 400, 60 and 200 a double
    // click counts beyond x = 660. Taken from the panels at the time of the click, the limit
    // follows each new layout.
    const qint32 Left = StatusBar->Panel(0).Width + StatusBar->Panel(1).Width + StatusBar->Panel(2).Width;
    if (Pos.x() > Left && !ReportWarnings.isEmpty())
        ShowWarnings();
}
