#pragma once
// TExpOptionsFrm: the export options dialog. It offers one page per export format (prepared
// report, PDF, XLSX, HTML, XLS, text and the picture formats) with the format's options, the
// target file (with the recently used files of the format) and whether the file opens after the
// export. It works modally over the preview, offering only the format chosen in the preview's
// export menu, or embedded in a panel of another window (all formats, an "Export" button and no
// Cancel or Help), where OK asks the main window for a preview run that exports when it has
// formatted.
//
// The options live in the program settings (Unit1.h); the recently used files in the settings
// section "RecentReportExportFiles".
#include "kmReportExportBase.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TCustomImageList;
class TKMButton;

// One recently used export file.
struct TRegistryExportFile {
    TkmReportExportType ExportType = retNone;
    QString FileName;
};
// Most recent first.
using TRegistryExportFiles = QList<TRegistryExportFile>;

// The settings section of the recent export files, and how many entries it keeps.
inline constexpr const char* RecentExportFilesSection = "RecentReportExportFiles";
inline constexpr int MaxRecentExportFiles = 40;

// The document title (PDF and HTML) and author (PDF) of exports; kept for the program run only.
extern QString ExportDocTitle;
extern QString ExportAuthor;
// Set by OK of the dialog: the page range in the settings was chosen for the next export run.
// An export run that starts without the dialog (a command-line export) exports all pages.
extern bool ExportPageRangeChosen;

class TExpOptionsFrm : public QDialog {
    Q_OBJECT
public:
    // Embedded: the dialog is a child of Parent without a frame.
    explicit TExpOptionsFrm(QWidget* AOwner, bool Embedded = false);
    ~TExpOptionsFrm() override;

    // The format the dialog is set for.
    TkmReportExportType ExportType = retNone;

    // The file name in DefaultDir for the report: its file's base name (or "Report") made unique
    // with 1, 2, ... in that folder, with DefaultExt.
    QString InitFileName(const QString& DefaultDir, const QString& DefaultExt) const;
    // Puts the shared controls onto a page and follows the page's format in the file name and
    // the recent files.
    void MoveControls(QWidget* aParentTabSheet);
    // Shows the controls of ExportType.
    void CheckControls();
    // The captions and hints in the language in use (again after the language changes while
    // the dialog is open, as on the main window's Export tab).
    void ApplyLanguageTexts();
    // The page of a format code (text and unknown codes: the text page), and back.
    static int PageIndexOfType(TkmReportExportType Type);
    static TkmReportExportType TypeOfPageIndex(int Index);
    // The page count and the file name of the first showing (run by the first show event).
    void FormShow();
    // OK: checks the entries, stores the options; embedded, starts the export run. False when
    // an entry was refused (the dialog stays).
    bool OKBtnClick();
    void BrowseBtnClick();
    bool Embedded() const { return FEmbedded; }
    // True while the embedded dialog's export run goes on; a dialog closed then is freed after it.
    bool InExportRun() const { return FInExportRun; }
    void CloseAfterExportRun() { FCloseRequested = true; }
    const TRegistryExportFiles& ExportFiles() const { return FExportFiles; }
    qint32 PageCount() const { return FPageCount; }

    // Controls.
    QTabWidget* pgcFileType = nullptr;
    QWidget *tsSTT = nullptr, *tsPDF = nullptr, *tsXLSX = nullptr, *tsHTML = nullptr, *tsXLS = nullptr,
            *tsText = nullptr, *tsBMP = nullptr, *tsPNG = nullptr, *tsJPEG = nullptr, *tsGIF = nullptr;
    QCheckBox* chkPasswordProtection = nullptr;
    QLabel *Label4 = nullptr, *Label6 = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr;
    QCheckBox* chkUnicode = nullptr;
    QLabel *Label10 = nullptr, *Label8 = nullptr;
    QLineEdit *AuthorEdit = nullptr, *DocTitleEdit = nullptr;
    QWidget* FilePanel = nullptr;
    QGroupBox* VirtBox = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label7 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *EncodeEdit = nullptr;
    QSpinBox *ud1 = nullptr, *ud2 = nullptr;
    QComboBox* TrgImgFmtCombo = nullptr;
    QGroupBox* SepGrp = nullptr;
    QRadioButton *SepBtn1 = nullptr, *SepBtn2 = nullptr, *SepBtn3 = nullptr, *SepBtn4 = nullptr, *SepBtn5 = nullptr;
    QLineEdit* SepEdit = nullptr;
    QCheckBox *chkSuppressBlankRows = nullptr, *chkSuppressBlankCols = nullptr;
    QCheckBox* chkSeparatePages = nullptr;
    QLabel* lblLayout = nullptr;
    QRadioButton *rbLayoutDivs = nullptr, *rbLayoutTable = nullptr;
    QWidget* PicturePanel = nullptr;
    QCheckBox* chkGrayScale = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton *RBtn1 = nullptr, *RBtn2 = nullptr, *RBtn3 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lbl1 = nullptr;
    QComboBox* FileEdit = nullptr;
    TKMButton* BrowseBtn = nullptr;
    QCheckBox* chkOpenFile = nullptr;
    TKMButton *OKBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;

    // Embedded there is nothing to cancel: Esc leaves the options in place.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateControls();
    void FormCreate();
    void LoadRecentExportFiles();
    void SaveRecentExportFiles() const;
    void UpdateRecentFileList(bool AddCurrent);
    void PageChange(int Index);
    void UpdateOkButton();
    void PasswordProtectionClick();
    void SepBtnClick();
    void PageRangeClick();
    // The enabled look of an edit: window colours, or the parent's colour with grey (or, for the
    // page range, the parent's colour) text.
    static void SetEditLook(QWidget* Edit, bool Enabled, bool HideText = false);
    bool CheckPageRange(qint32& Start, qint32& End);

    bool FEmbedded = false;
    bool FShown = false;
    bool FInExportRun = false;
    bool FCloseRequested = false;
    qint32 FPageCount = 0;
    TRegistryExportFiles FExportFiles;
};

// The dialog while it exists (the modal one during ShowExportOptions, the embedded one until
// CloseExportOptions).
extern QPointer<TExpOptionsFrm> ExpOptionsFrm;

// Modal (ParentControl null): true when the user accepted; FileName then holds the file.
// Embedded: the dialog fills ParentControl and stays until CloseExportOptions; false.
bool ShowExportOptions(QWidget* Owner, TkmReportExportType ExportType, bool ShowAllTypes, TCustomImageList* Images,
                       QString& FileName, QWidget* ParentControl);
// Hides and frees the dialog held in ExpOptionsFrm, if any.
void CloseExportOptions();
