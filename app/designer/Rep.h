#pragma once
// The designer window: the report the main window edits (MainReport), shown on the design
// surface in the middle, with four docks holding the five tool bars, the main menu, the
// surface's popup menu, the left dock panel where the structure tree and the inspector dock, and
// the status bar. The main window creates it for its designer tab and shows it modally; it
// closes with OK when the user asks for a preview that the main window shows.
//
// Rep.cpp holds the window's parts, creation, showing, closing, caption, page size and
// template loading; Rep_Layout.cpp builds the docks, bars, buttons and menus; Rep_Texts.cpp
// puts the language texts on them; Rep_Placement.cpp stores and restores the placement.
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QEventLoop;
class QLabel;
class QPainter;
class QTimer;
class QUrl;
class QWidget;
class TKMFontCombo;
class TKMReport;
class TkmDock;
class TkmMainMenu;
class TkmMenuItem;
class TkmPopupButton;
class TkmPopupMenu;
class TkmReportDesignerBox;
class TkmSettingsStore;
class TkmSoftButton;
class TkmSplitter;
class TkmToolBar;
class TStatusBar;
class QComboBox;
class QDockWidget;
class QTreeWidgetItem;
class QDragEnterEvent;
class QDropEvent;
class TInspFrm;
class TInspRowModel;
class TKMComponent;
class TKMPrintable;
class TTreeFrm;
struct TDesignerToolHooks;
struct TToolDropTarget;

class TRepFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TRepFrm(QWidget* Parent = nullptr);
    ~TRepFrm() override;

    // The tool windows (null until they are part of the program, and after destruction).
    QPointer<QWidget> TreeFrm;
    QPointer<QWidget> InspFrm;
    // The same windows by their classes (null when gone) and the inspector's rows of the
    // surface's selection.
    TTreeFrm* Tree() const;
    TInspFrm* Insp() const;
    TInspRowModel* InspModel = nullptr;
    bool OnlyTextObjects = false;
    bool OnlyBandObjects = false;
    bool OnlyShapeObjects = false;
    bool MarginsExpanded = false;
    bool FrameExpanded = false;
    bool FontExpanded = false;
    bool HiFontExpanded = false;
    bool BrushExpanded = false;
    bool PenExpanded = false;
    // True while the window is being shown or a template is being loaded.
    bool Loading = false;
    qint32 AbsIndex = -1;
    // The page size in screen pixels last computed by UpdatePageSize.
    qint32 PageW = 0;
    qint32 PageH = 0;
    // Display names of the object kinds.
    QString sExpression, sDBText, sLabel, sImage, sDBImage, sShape, sFileText, sFileImage, sFileIcon, sNone, sBand,
        sPage, sCheckBox, sDBCheckBox;
    QWidget* PopupPanel = nullptr;
    TkmReportDesignerBox* ReportDesignerBox = nullptr;

    // Shows the window modally; the result is 1 (OK) when the user asked for the main window's
    // preview, else 0.
    qint32 ShowModal();
    qint32 ModalResult = 0;
    // After every change of the report: caption, save, undo and redo states, status bar.
    void ReportChanged();

    // The caption: the text before its first " - ", " - ", the template's file name and " *"
    // while the report is modified; unchanged while the report has no file name.
    void UpdateCaption();
    void UpdateControls();
    // Repaints the status bar (its owner-drawn panels show the column and modified states).
    void UpdateColState();
    void ShowToolForms();
    void HideToolForms();
    // Loads a template file into the main report. A missing file is reported and nothing is
    // loaded; a file that fails to load leaves the report as it was (the error goes on to the
    // caller); objects that could not be read are listed in a message.
    void LoadTemplate(const QString& FileName);
    // Recomputes the page size from the printer and the page options and gives it to the
    // report and the surface.
    void UpdatePageSize();
    // The edit commands' enabled states from the focus and the selection.
    void UpdateControlState();
    // Surface, tree and inspector on one selection: the tree selects the node of the surface's
    // selection without echo and the inspector rebuilds its rows on the same current row.
    void UpdateSelection();
    // A tree node was chosen: the surface selects its object (Shift adds), the report, the data
    // source, the page or all bands.
    void TreeChange(QTreeWidgetItem* Node);
    // A tool window docked here was shown or closed: its dock follows, and the panel opens to its
    // minimum width or closes when no tool window is left in it.
    void ShowDockPanel(QWidget* Window, bool MakeVisible);
    // Docking of the tool windows (Rep_Tools.cpp): the dock frame of a tool window, how many are
    // docked and shown, docking one beside the other on a side of a drop zone, the target of a
    // title drag at a screen point and the drop there, the place a tool window floats at.
    QDockWidget* ToolDock(const QWidget* Window) const;
    qint32 DockedToolCount() const;
    void DockBeside(QWidget* Target, QWidget* Dropped, int Side);
    TToolDropTarget FindDropTarget(QDockWidget* Dock, QPoint Global, const QRect& FloatRect) const;
    void DropToolWindow(QDockWidget* Dock, const TToolDropTarget& Target);
    QRect ToolFormPlace(const QWidget* Window) const;
    // The inspector's settings button: the report (ReportNode) or the page properties.
    // The language texts of every caption and hint.
    void ApplyLanguageTexts();

    // Format controls, status bar and dropped templates (Rep_Format.cpp, Rep_Status.cpp).
    // The lines-and-filling controls and the text format controls from the selection.
    void UpdateLayout();
    void UpdateTextControls();
    // The lines-and-filling controls, then the text format controls for a selection of text
    // objects only (else the font boxes are cleared and the text format controls disabled).
    void UpdateFormatControls();
    // The owner-drawn status panels 2 to 4 (columns, modified, data set); panel 1's position
    // text is set on the way.
    void StatusBarDrawPanel(TStatusBar* Bar, qint32 Panel, QPainter& Canvas, const QRect& Rect);
    // A double click on the data set panel opens or closes the report's data set.
    void StatusBarMouseDown(Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos);
    // The hint of the status bar at a point of the bar (empty: none) and the part of the bar it
    // belongs to.
    QString StatusBarHint(const QPoint& Pos, QRect* CursorRect = nullptr) const;
    // The position of the object of the tree's selected node ("%7f:%7f" in millimetres), empty
    // for the report, the data source, the page and bands.
    QString PositionText() const;
    // The selected objects in design order (bands 0 to 12 each with its objects, then the
    // sheet's objects) and their distinct lower-case class names.
    void GetSelInfo(QList<TKMPrintable*>* ObjectList, QStringList* ClassList) const;
    // Loads the first template (".dtt", any case) among dropped files, after the main window's
    // save question; true when one was loaded.
    bool DropTemplates(const QList<QUrl>& Urls);

    // The colour and line-style pickers (Rep_Pickers.cpp, PopupPanel.cpp).
    void ColorBtnClick(TkmPopupButton* Sender);
    void ColorBtnPopup(TkmPopupButton* Sender, bool& Handled);
    void ShowPopupPanel(TkmPopupButton* Sender);
    void PopupBtnClick(TkmSoftButton* Cell);
    void HidePopupPanel();

    // Undo and redo (Rep_Undo.cpp).
    void UndoBtnClick();
    void RedoBtnClick();
    // The report took back or repeated a command group described by AData.
    void ReportUndoRedo(QObject* Sender, const QString& AData);
    // What the last undo-redo notification refreshed, in order: "row <code>" for every row
    // re-read and the names of the refresh steps run (for checks and the bench).
    QStringList LastUndoRefresh;

    // Docks, bars and panels.
    TkmDock* Dock = nullptr;
    TkmDock* DockLeft = nullptr;
    TkmDock* DockBottom = nullptr;
    TkmDock* DockRight = nullptr;
    TkmSplitter* VSplitter = nullptr;
    // The dock site of the tool windows: a main window of its own inside this one, so that the
    // tool windows dock into it as dock widgets and its layout can be stored.
    QMainWindow* LeftDockPanel = nullptr;
    TStatusBar* StatusBar = nullptr;
    QWidget* ClientArea = nullptr;
    TkmToolBar* Panel1 = nullptr;
    TkmToolBar* Panel2 = nullptr;
    TkmToolBar* Panel3 = nullptr;
    TkmToolBar* Panel4 = nullptr;
    TkmToolBar* AlignPanel = nullptr;
    // Panel1.
    TkmSoftButton *LoadBtn = nullptr, *SaveBtn = nullptr, *ViewBtn = nullptr, *CutBtn = nullptr,
                  *CopyBtn = nullptr, *PasteBtn = nullptr, *DelBtn = nullptr, *UndoBtn = nullptr,
                  *RedoBtn = nullptr, *FrontBtn = nullptr, *BackBtn = nullptr, *FindBtn = nullptr;
    TkmPopupButton* RecreateBtn = nullptr;
    // Panel2.
    QWidget* FontPanel = nullptr;
    TKMFontCombo* FontCombo = nullptr;
    QComboBox* FSizeCombo = nullptr;
    TkmPopupButton* FColorBtn = nullptr;
    TkmSoftButton *BoldBtn = nullptr, *ItalicBtn = nullptr, *UnderlineBtn = nullptr, *LeftBtn = nullptr,
                  *CenterBtn = nullptr, *RightBtn = nullptr, *TopBtn = nullptr, *VCenterBtn = nullptr,
                  *BottomBtn = nullptr;
    // Panel3.
    TkmSoftButton *LFrameBtn = nullptr, *RFrameBtn = nullptr, *TFrameBtn = nullptr, *BFrameBtn = nullptr,
                  *FrameBtn = nullptr, *NoFrameBtn = nullptr;
    TkmPopupButton *LColorBtn = nullptr, *ColorBtn = nullptr, *LStyleBtn = nullptr;
    // AlignPanel.
    TkmSoftButton *TBtn = nullptr, *BBtn = nullptr, *LBtn = nullptr, *RBtn = nullptr, *HBtn = nullptr,
                  *WBtn = nullptr;
    // Panel4.
    TkmSoftButton *UnselectBtn = nullptr, *LabelBtn = nullptr, *DBTextBtn = nullptr, *FileTextBtn = nullptr,
                  *ExpressionBtn = nullptr, *ImageBtn = nullptr, *DBImageBtn = nullptr, *FileImageBtn = nullptr,
                  *FileIconBtn = nullptr, *ShapeBtn = nullptr, *CheckBtn = nullptr, *DBCheckBtn = nullptr;

    // The main menu.
    TkmMainMenu* MainMenu = nullptr;
    TkmMenuItem *NFile = nullptr, *NLoad1 = nullptr, *NSave1 = nullptr, *NSaveAs = nullptr,
                *NReportSettings = nullptr, *NPageSettings = nullptr, *NPreview = nullptr, *NExit = nullptr;
    TkmMenuItem *NEdit = nullptr, *NUndo = nullptr, *NRedo = nullptr, *NCut1 = nullptr, *NCopy1 = nullptr,
                *NPaste1 = nullptr, *NDelete1 = nullptr, *NClearAll = nullptr, *NRecreateReport = nullptr,
                *NModern = nullptr, *NClassic = nullptr, *NElegant = nullptr, *NShadowed = nullptr,
                *NRounded = nullptr, *NGrayed = nullptr, *NSelectAll = nullptr, *NFind = nullptr,
                *NFindNext = nullptr;
    TkmMenuItem *NOptions = nullptr, *NToolBars = nullptr, *NStandard = nullptr, *NFormat = nullptr,
                *NLines = nullptr, *NPalette = nullptr, *NAlignment = nullptr, *NTree = nullptr, *NInsp = nullptr,
                *NGrid = nullptr, *NGridShow = nullptr, *N4Units = nullptr, *N8Units = nullptr, *N12Units = nullptr,
                *NBandLabels = nullptr, *NHints = nullptr, *NSelection = nullptr, *NBlack = nullptr,
                *NInverse = nullptr, *NCreating = nullptr;
    TkmMenuItem *NHelp = nullptr, *NHelpTopic = nullptr;
    // The surface's popup menu.
    TkmPopupMenu* TemplatePopup = nullptr;
    TkmMenuItem *NCut = nullptr, *NCopy = nullptr, *NPaste = nullptr, *NDelete = nullptr, *NFont = nullptr,
                *NProperty = nullptr, *NMovetoTop = nullptr, *NMoveToBottom = nullptr, *NAlign = nullptr,
                *NTops = nullptr, *NBottoms = nullptr, *NLefts = nullptr, *NRights = nullptr, *NHeights = nullptr,
                *NWidths = nullptr, *NLoad = nullptr, *NSave = nullptr, *NProperties = nullptr;

    // Handlers of this window's own commands.
    void NExitClick();
    void NStandardClick(TkmMenuItem* Sender);
    void NGridShowClick();
    void N4UnitsClick(TkmMenuItem* Sender);
    void NBandLabelsClick();
    void NBlackClick(TkmMenuItem* Sender);
    void LabelBtnClick(TkmSoftButton* Sender);
    void UnselectBtnClick();
    void TemplatePopupPopup();

    // Report commands, find and help (Rep_Report.cpp). Handlers tell like commands apart by the
    // Tag of the sender (a menu item or button).
    // The report (Tag 0) or page (Tag 1) properties dialog; OK writes its values as one undo
    // step and then has the main window apply the report's printer and paper when they changed.
    void NReportSettingsClick(QObject* Sender);
    // Recreates the report in the scheme of the sender's Tag (0..5); an empty report gets a new
    // default layout from its data set.
    void NModernClick(QObject* Sender);
    void RecreateBtnClick(QObject* Sender);
    void NClearAllClick();
    // Toggles the object hints (a null sender applies the stored setting).
    void NHintsClick(QObject* Sender);
    void NHelpTopicClick();
    void HelpBtnClick();
    // Opens the main window's find dialog; its Find Next reaches FindText.
    void FindBtnClick();
    void NFindNextClick();
    // Selects the next text object (design order, no wrap-around) whose text matches; shows the
    // not-found message and returns false when there is none.
    bool FindText(const QString& Text, bool Down, bool MatchCase, bool WholeWord);

    // Whether the window's controls show tool tips (the Object Hints option).
    bool ShowHint = true;

    // The tree mapping: the node of a component (the report and its report options node 0, the
    // data options node 1, the page options node 2, a band its band row, an object its node) and
    // the component of a node (the report for the report, data source and page nodes; null for
    // the bands node).
    QTreeWidgetItem* GetNodeFromObject(TKMComponent* Component) const;
    TKMComponent* GetObjectFromNode(QTreeWidgetItem* Node) const;

    // Align and size (Rep_Align.cpp): tops, bottoms, lefts, rights, heights, widths by the Tag of
    // the sender (0..5) as one undo step.
    void NTopsClick(QObject* Sender);
    void NSelectAllClick();
    // The check marks of the tool bar menu from the bars' visibility.
    void NToolBarsClick();

    // The surface's events and the window's own input routing (Rep_Events.cpp).
    void ReportDesignerBoxBeforeChangeSelection(QObject* Sender);
    void ReportDesignerBoxDefaultAction(QObject* Sender, TKMPrintable* Obj, const QString& ObjName);
    void ReportDesignerBoxBeforeAddingObject(QObject* Sender);
    void ReportDesignerBoxAfterAddingObject(QObject* Sender);
    void ReportDesignerBoxNeedUpdateTree(QObject* Sender);
    void ReportDesignerBoxDeleteSelection(QObject* Sender);
    void ReportDesignerBoxMouseDown();
    void ReportDesignerBoxMouseUp();
    void ReportDesignerBoxMoveResizeActionEnd(QObject* Sender, bool NeedUpdateSelection);
    void ReportDesignerBoxSelectObject(QObject* Sender, TKMPrintable* Obj, bool AddToSelection, bool IsDataSource,
                                       bool IsPage, bool LeftMargin, bool RightMargin, bool TopMargin,
                                       bool BottomMargin);
    // An open inspector edit ends: the command states follow.
    void EndInspectorEdit();
    // Widens a label just added whose caption was typed, to show it whole within its band.
    void FitNewLabelToText(class TKMLabel* L);
    // The control that a wheel turn over the window scrolls: null while the inspector grid or
    // its object list, or a font box, is being worked with; the tree while it has the focus;
    // else the design surface.
    QWidget* WheelTarget() const;

    // The window's commands (Rep_Commands.cpp). Handlers shared by several menu items and
    // buttons tell them apart by the sender's "Tag" property.
    void LoadBtnClick();
    void SaveBtnClick();
    void NSaveAsClick();
    void ViewBtnClick();
    void NCreatingClick();
    void DelBtnClick(QObject* Sender);
    void NPasteClick(QObject* Sender);
    void FrontBtnClick(QObject* Sender);
    void LeftBtnClick(TkmSoftButton* Sender);
    void TopBtnClick(TkmSoftButton* Sender);
    void BoldBtnClick(TkmSoftButton* Sender);
    void FontComboChange();
    void FSizeComboClick();
    // A size typed into the size box (Enter, or the box losing the focus): applied when it lies in
    // the font size range, else the box shows the selection's size again.
    void FSizeComboApplyTyped();
    void FrameBtnClick(TkmSoftButton* Sender);
    void NPropertiesClick();
    void NPropertyClick(TkmMenuItem* Sender);
    void NEditClick();
    // The window's keys, seen before the focused control; true when the key ran a command (it is
    // then consumed, so that no control runs it again).
    bool FormKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    // The help topic of F1 while adding an object of a kind (empty for no kind).
    static QString AddingHelpTopic(qint32 AddType);
    // The inspector's grid or the structure tree has the keyboard focus.
    bool InspectorHasFocus() const;
    bool TreeHasFocus() const;


    // The placement of the window, its bars and its left dock panel.
    void LoadPlacement();
    void SavePlacement();
    // Forgets that the monitor check of the first opening ran (a new program run, in tests).
    static void ResetPlacementCheck();
    // The bytes of "ReportLeftDock": the left dock panel's layout and its width (32 bits,
    // little-endian), and reading them back (false when the bytes are not such a layout).
    QByteArray LeftDockLayout() const;
    bool RestoreLeftDockLayout(const QByteArray& Bytes, qint32& Width);
    // The texts of the window that read no language text (for checks): object name and text.
    QList<QPair<QString, QString>> EmptyTexts() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void FormCreate();
    // Connects the pickers, the undo commands and the status bar (Rep_Format.cpp).
    void CreateFormatHandlers();
    void UndoRedo(bool Redo);
    // The main window takes over the report's printer and paper, and the printer the report's
    // number of copies.
    void ApplyReportPrinter();
    QTimer* FPopupTimer = nullptr;
    void FormShow();
    void FormClose();
    void FormDestroy();
    void FormResize();
    void CreateLayout();
    void CreateMenus();
    void CreatePopupMenu();
    void CreateToolForms();
    TDesignerToolHooks ToolHooks();
    void SelectionChanged(TKMPrintable* Obj, bool IsDataSource, bool IsPage);
    // Connects the surface's events and the tool windows' settings buttons to their handlers.
    void ConnectSurfaceEvents();
    // The window's wheel turns, tool tips and presses on the surface (Rep_Events.cpp); true when
    // the event was consumed.
    bool FilterSurfaceEvent(QObject* Watched, QEvent* Event);
    // Routes a wheel turn to WheelTarget; true when it went there.
    bool RouteWheel(class QWheelEvent* Event);
    QDockWidget* FTreeDock = nullptr;
    QDockWidget* FInspDock = nullptr;
    // The left dock panel opens (at most a quarter of the client width) or closes with the
    // docked tool windows; parking keeps the tool windows' floating places while they dock.
    void UpdateDockPanel();
    qint32 DockPanelWidth() const;
    void ParkToolForms(bool Park);
    void PlaceToolFormsOnDesignerMonitor();
    QRect FParked[2];
    // New places of floating tool windows that were stored on another monitor.
    QRect FMoveFloating[2];
    void SetLeftDockWidth(qint32 W);
    void Realign();
    void UpdateEditStates();
    // Connects the menus, buttons and boxes to their commands (Rep_Commands.cpp).
    void ConnectCommands();
    // The object of a key sent to this window (not to a floating tool window).
    bool OwnsKeyTarget(QObject* Watched) const;
    // Tab (Back: Shift+Tab) from a control of the design surface, the tree or the inspector: the
    // keyboard goes to the next of them that is shown. False when From is in none of them.
    bool TabToNextPart(QWidget* From, bool Back);
    QEventLoop* FModalLoop = nullptr;
    std::function<void(QObject*)> FOldOnChange;
    // The inspector's data-offset option, kept for the inspector window.
    bool FResizeDetached = false;
    bool FClosed = false;
};

// The one designer window while it exists.
extern QPointer<TRepFrm> RepFrm;
// The event type of the window's own close request, posted while it shows.
constexpr int RepFrmCloseEvent = 5026;
