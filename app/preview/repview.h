#pragma once
// TPreviewFrm: the preview window. It formats the main report page by page into its page
// images while it pumps events (the user can page, zoom, press Esc or close the window while the
// report formats), then pages, zooms, finds text, follows hyperlinks, shows the printer's
// non-printable margins, copies the page picture and reads the report information. It lives
// either as a separate stay-on-top window shown modally or embedded in the main window's
// preview tab ("Integrated Preview").
//
// The two page pictures (100 % and zoomed) are handed to the engine by address while it formats,
// so they live as long as the window; the widgets that show them come and go. The window is never
// freed while the engine formats: closing then only stops the run and hides the window, and the
// report's preview (page stream, page file) is unloaded once FormatPages has returned.
#include "KMReport.h"
#include "kmReportExportBase.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QScrollArea;
class QWidget;
class TkmSoftButton;
class TkmPopupButton;
class TkmPopupMenu;
class TkmMenuItem;
class TStatusBar;
class TRepWarnFrm;

// The widget that shows one page picture (Image1 at 100 %, Image2 zoomed). It takes its size
// from the picture and reports clicks, moves and leaving to the window.
class TKMPreviewImageView : public QWidget {
    Q_OBJECT
public:
    TKMPreviewImageView(TKMPreviewImage* Data, QWidget* Parent);
    TKMPreviewImage* Data() const { return FData; }
    // Takes the picture's size and repaints.
    void Refresh();
    std::function<void(QObject* Sender, const QPoint& Pos)> OnClick;
    std::function<void(QObject* Sender, const QPoint& Pos)> OnMouseMove;
    std::function<void(QObject* Sender)> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    TKMPreviewImage* FData;
};

class TPreviewFrm : public QDialog {
    Q_OBJECT
public:
    // Embedded: the window is made a child of Parent's client area instead of a window of its
    // own (the main window's preview tab); no placement is read or written then.
    explicit TPreviewFrm(QWidget* AOwner = nullptr, bool Embedded = false);
    ~TPreviewFrm() override;

    // Public state.
    qint32 CurPage = 1;
    qint32 ZoomFactor = 100;
    bool Formatting = false;
    bool ShowEdge = false;
    quint16 ProgressValue = 0;
    quint16 PrevProgress = 0;
    TkmReportExportType ExternalExpType = retNone;
    QString ExternalExpFileName;

    // Formats MainReport into the window.
    void FormatReport();
    // Shows the page at sz percent.
    void Zoom(qint32 sz);
    // Drops the formatted pages from the window; with NeedUnload also ends the report's preview.
    void CloseReport(bool NeedUnload);
    // A new Image1 widget.
    void InitImage();
    // Prints pages startp to endp of the formatted report on the printer chosen by the main
    // window; false when nothing (or not everything) was printed.
    bool PrintReport(qint32 startp, qint32 endp, bool aStretchPrint);
    // The export command of every export menu item: the item's Tag gives the format; the export
    // options dialog asks for the options and the file, then the report is exported.
    void NTextClick(QObject* Sender);
    // Exports the formatted report to FileName with the options of the program settings (also run
    // after formatting when the window was opened with an export request).
    void ExportReport(TkmReportExportType FileType, const QString& FileName);
    // The format of an export menu item's Tag (any unknown Tag: text).
    static TkmReportExportType ExportTypeOfTag(qint32 Tag);
    // The page progress of an export: one call per page written.
    void ExportProgress(QObject* Sender, qint32 Done, qint32 Total);
    // The progress calls of the last export run.
    qint32 ExportProgressCount = 0;
    // Searches the next occurrence of Text on the current page (the main window's find dialog
    // calls it with its options).
    void NFindNextClick(const QString& Text, bool Down, bool MatchCase, bool WholeWord);
    // Find (FindBtn, NFind, Ctrl+F): the main window's find dialog, whose Find Next searches
    // this window's page.
    void FindBtnClick();
    // Find again (F3): the next occurrence of the find dialog's text; the dialog opens when
    // nothing was searched yet.
    void FindNextClick();
    // Paging by Tag: 1 first, 2 previous, 3 next, 4 last.
    void MoveToPageBtnClick(qint32 Tag);
    void ZoomIn();
    void ZoomOut();
    // Toggles (Toggle true) or redraws the non-printable area borders.
    void EdgeBtnClick(bool Toggle);
    void CopyBtnClick();
    void InfoBtnClick();
    void HelpBtnClick();
    void RepBuilderBtnClick();
    // Shows the report warnings in view mode.
    void ShowWarnings();
    // True while FormatPages runs inside FormatReport.
    bool InFormatPages() const { return FInFormatPages; }
    // True while the window formats or prints: it must not be freed then.
    bool Busy() const { return FInFormatPages || FPrinting; }
    // The number of preview windows formatting or printing now (also those already closed).
    static int Running() { return FRunning; }
    // Closing while the window is busy: it is freed once the run has returned.
    void FreeWhenFormatted() { FFreeWhenFormatted = true; }
    bool Embedded() const { return FEmbedded; }
    // What a report's hyperlink may do: web pages and mail addresses open at once; a local
    // document opens after a question that shows the whole target; programs, scripts, desktop
    // entries, folders, missing files and every other scheme are refused.
    enum class THyperLinkVerdict { Open, AskFirst, Refuse };
    struct THyperLinkJudgement {
        THyperLinkVerdict Verdict = THyperLinkVerdict::Refuse;
        // What the desktop is handed (Open and AskFirst).
        QUrl Url;
        // The target as the user is shown it: the full path of a local file.
        QString Target;
    };
    static THyperLinkJudgement JudgeHyperLink(const QString& Link);
    // Opens a report's hyperlink with the desktop as JudgeHyperLink decides; a refused link
    // shows a message instead.
    static void OpenHyperLink(const QString& Link);
    // The rectangle of the text last found, and of the hyperlink object marked under the mouse.
    QRect FoundRect() const { return FFoundRect; }
    QRect MouseRect() const { return FMouseRect; }
    TKMPreviewImage* Image1Data() const { return FImage1Data.get(); }
    TKMPreviewImage* Image2Data() const { return FImage2Data.get(); }

    // Controls.
    QWidget* ToolPanel = nullptr;
    TkmSoftButton* FirstBtn = nullptr;
    TkmSoftButton* PrevBtn = nullptr;
    TkmSoftButton* NextBtn = nullptr;
    TkmSoftButton* LastBtn = nullptr;
    TkmPopupButton* SaveBtn = nullptr;
    TkmSoftButton* CopyBtn = nullptr;
    TkmPopupButton* PrintBtn = nullptr;
    TkmPopupButton* SizeBtn = nullptr;
    TkmSoftButton* EdgeBtn = nullptr;
    TkmSoftButton* InfoBtn = nullptr;
    TkmSoftButton* FindBtn = nullptr;
    TkmSoftButton* RepBuilderBtn = nullptr;
    TkmSoftButton* HelpBtn = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TKMPreviewImageView* Image1 = nullptr;
    TKMPreviewImageView* Image2 = nullptr;
    TStatusBar* StatusBar = nullptr;
    TkmPopupMenu* PopupMenu = nullptr;
    TkmPopupMenu* FileTypePopup = nullptr;
    TkmPopupMenu* SizePopup = nullptr;
    TkmPopupMenu* PrintPopup = nullptr;
    TkmMenuItem *NFirstPage = nullptr, *NPrevPage = nullptr, *NNextPage = nullptr, *NLastPage = nullptr,
                *NExport = nullptr, *NCopy = nullptr, *NPopupPrint = nullptr, *NPrintQuick = nullptr,
                *NZoom = nullptr, *N125 = nullptr, *N100 = nullptr, *N75 = nullptr, *N50 = nullptr,
                *N25 = nullptr, *N10 = nullptr, *NZoomIn = nullptr, *NZoomOut = nullptr,
                *NNonprintableArea = nullptr, *NInfo = nullptr, *NFind = nullptr, *NEdit = nullptr,
                *NHelp = nullptr;
    TkmMenuItem *NPrint = nullptr, *NPrintOld = nullptr, *NPrintFromFile = nullptr, *NCheckPrnSettings = nullptr;
    // The print command by the Tag of its button or menu item: 0 quick print, 1 the platform's
    // print dialog, 2 the program's own print dialog, 3 a file printed unchanged.
    void PrintBtnClick(qint32 Tag);
    void NCheckPrnSettingsClick();
    // The outcome of the last platform print dialog: another printer or page geometry.
    bool PrinterChanged() const { return FPrinterChanged; }
    TkmMenuItem *NSTT = nullptr, *NPDF = nullptr, *NXLSX = nullptr, *NHTML = nullptr, *NXLS = nullptr,
                *NText = nullptr, *NBMP = nullptr, *NPNG = nullptr, *NJPG = nullptr, *NGIF = nullptr,
                *NEMF = nullptr;

    // The desktop opener of hyperlinks (QDesktopServices::openUrl; tests may watch it through a
    // URL handler of their own scheme).
    static std::function<bool(const QUrl& Url)> OpenUrl;
    // The placement check against the attached screens runs for the first preview of a run only.
    static bool PlacementChecked;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;
    void done(int Result) override;

private:
    void FormCreate();
    // Closing: stops a run, ends the report's preview unless the engine still uses it.
    void FormClose();
    void CreateControls();
    void CreateMenus();
    void ApplyTexts();
    void ReadPlacement();
    void WritePlacement();
    // The handlers the window installs on the report.
    void PreviewAfterFormatPage(qint32 PageCount, bool& NeedAbort);
    void PreviewFormatProgress(qint32 RecCount);
    void ShowPageInfo(const QString& CurPageText, const QString& PageCountText);
    // Panel 0 takes half and panel 2 a quarter of the status bar's width.
    void LayoutStatusPanels();
    void DrawCurrentPage();
    void UpdateImages();
    void PopupMenuPopup();
    void ShowDropDown(TkmPopupButton* Button, TkmPopupMenu* Popup, TkmMenuItem* Source);
    void StatusBarDrawPanel(TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect);
    void StatusBarMouseDown(Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos);
    bool FormKeyDown(QKeyEvent* Event);
    bool WheelZoom(QWheelEvent* Event);
    void ImageMouseMove(const QPoint& Pos);
    void ImageClick(const QPoint& Pos);
    bool LinksActive() const;
    void InvertFrame(const QRect& R);
    void InvertFound();
    // The variable values of the command line (null when none are given).
    std::unique_ptr<QStringList> CommandLineVariables() const;
    void CreatePrintItems();
    void ApplyPrintTexts();
    void PrintWithSystemDialog(qint32 startp, qint32 endp);
    void PrintWithOwnDialog();
    void ConnectExportItems();
    // The export items' pictures from the main window's list of format pictures.
    void ApplyExportPictures();
    // Export and find are offered once a report with pages is formatted.
    void UpdateFormattedCommands();
    // Takes a separate window out of the topmost band around a dialog, and back.
    void SetTopBand(bool On);

    static inline int FRunning = 0;
    bool FEmbedded = false;
    bool FPrinterChanged = false;
    QRect FFoundRect;
    QRect FMouseRect;
    quint32 PrepareTime = 0;
    bool FInFormatPages = false;
    bool FFreeWhenFormatted = false;
    bool FClosed = false;
    bool FPrinting = false;
    bool FPrintAborted = false;
    std::unique_ptr<TKMPreviewImage> FImage1Data;
    std::unique_ptr<TKMPreviewImage> FImage2Data;
    QPointer<TKMReport> FReport;
};

// The flag that runs and stops formatting and printing (the main window's when it exists).
bool& PreviewFormatOkFlag();

// The preview window while it exists.
extern QPointer<TPreviewFrm> PreviewFrm;
// The command-line run's variable values cut into NAME=VALUE lines: the names and values texts
// split in step at "%#%", names trimmed, the last value trimmed, invalid names dropped.
QStringList CommandLineVariableValues(const QString& Names, const QString& Values);
