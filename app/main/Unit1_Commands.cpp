// The main window's commands that belong to no other part: the window-wide keys, the overflow
// popup of the editor tool bar, the hints, the status bar, the editing lock, the view and look
// options, Explore, the help pages, About and Exit.
#include "Unit1.h"

#include "About.h"
#include "AddWizard.h"
#include "ExpOptions.h"
#include "Options.h"
#include "Password.h"
#include "kmConnStrUtils.h"
#include "kmCrypt.h"
#include "kmMiscUtils.h"
#include "kmSettingsStore.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "kmCombobox.h"
#include "repview.h"
#include "kmDBConnection.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmHint.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <climits>
#include <utility>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusTipEvent>
#include <QUrl>

void AppException(const QString& Message)
{
    const QString Text = Message.trimmed();
    ShowPrompt(Text.isEmpty() ? GetLangStrDef(149, QStringLiteral("An error occurred.")) : Text, MB_OK,
               MB_ICONERROR);
}

void TForm1::UpdateCaption()
{
    QString Caption = ProductName();
    if (ReportRepositoryList && ReportRepositoryList->ItemIndex() >= 0)
        Caption = ReportRepositoryList->GetItem(ReportRepositoryList->ItemIndex())->Name() + QStringLiteral(" - ") +
                  ProductName();
    setWindowTitle(Caption);
}

void TForm1::UpdateMRUDBList()
{
    if (!DBConnectionInfoList)
        return;
    const QString Current = DSCombo->currentText();
    QStringList Names;
    DBConnectionInfoList->GetAliasList(Names, true);
    const QSignalBlocker Block(DSCombo);
    DSCombo->clear();
    DSCombo->addItems(Names);
    DSCombo->setCurrentIndex(Names.indexOf(Current));
}

bool TForm1::DataSetActive() const
{
    return MainReport && MainReport->DataOptions() && MainReport->DataOptions()->IsDatasetActive();
}

void TForm1::UpdateStatus()
{
    OpenDSBtn->SetAllowAllUp(OpenDSBtn->Down());
    OpenDSBtn->SetDown(DataSetActive());
    OpenDSBtn->SetAllowAllUp(OpenDSBtn->Down());
    UpdateStatusTexts();
}

void TForm1::UpdateStatusTexts()
{
    ShowRepositoryStatus(FLastStatusMs);
    StatusBar->SetPanelText(4, OpenDSBtn->Down() ? GetLangStrDef(165, QStringLiteral("Data set open"))
                                                 : GetLangStrDef(166, QStringLiteral("Data set closed")));
    StatusBar->update();
}

void TForm1::SetStatusText(const QString& Text)
{
    StatusBar->SetPanelText(1, Text);
    StatusBar->repaint();
}

void TForm1::AppOnHint(const QString& Hint)
{
    StatusBar->SetPanelText(1, LongHint(Hint));
}

bool TForm1::event(QEvent* Event)
{
    // The long part of the hint of the control under the mouse goes to status panel 1.
    if (Event->type() == QEvent::StatusTip) {
        AppOnHint(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    if (Event->type() == QEvent::Paint && !FFirstPainted) {
        FFirstPainted = true;
        // The children paint in the same pass and the frame is flushed after it, so a zero timer
        // runs the deferred start-up right after the first frame is on screen.
        if (FDeferredStartupWaits)
            QTimer::singleShot(0, this, &TForm1::RunDeferredStartupOnce);
    }
    return QMainWindow::event(Event);
}

// ---------------------------------------------------------------------------------------------
// Keys

namespace {

// The application-wide hook that exists while the overflow popup shows.
class TPopupHook : public QObject {
public:
    explicit TPopupHook(TForm1* Form) : QObject(Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        return FForm->PopupPanelAppMessage(Watched, Event);
    }

private:
    TForm1* FForm;
};

} // namespace

QString TForm1::DSComboHint(const QString& DatabaseName) const
{
    const qint32 Index =
        DBConnectionInfoList && !DatabaseName.isEmpty() ? DBConnectionInfoList->IndexOfName(DatabaseName) : -1;
    const auto AsHint = [](const TConnectionAttrs* Attrs) {
        return Attrs->GetAsList(QStringLiteral(": "), true, false, false, false, false, true, false).trimmed();
    };
    if (Index >= 0)
        return AsHint(DBConnectionInfoList->GetItem(Index)->ConnectionAttrs());
    if (!MainReport || !IsReportOwnConnection(DatabaseName))
        return QString();
    // The report's connection comes from whoever wrote the report: a password written into its
    // connection string stays out of the hint too.
    TConnectionAttrs Shown;
    Shown.OnTranslateConnectionAttrName = [this](TConnectionParameter P, QString& N) { TranslateConnectionAttrName(P, N); };
    const TConnectionAttrs* Own = MainReport->DataOptions()->ConnectionAttrs();
    for (int I = 0; I < Own->Count(); ++I)
        Shown.Add()->Assign(Own->GetItem(I));
    if (!Shown.ConnectionString().isEmpty())
        Shown.SetParamValue(cprConnectionString, kmConnStr::WithoutPassword(Shown.ConnectionString()));
    Shown.SetParamValue(cprName, FReportConnectionName);
    return AsHint(&Shown);
}

QWidget* TForm1::DSComboHintWindow() const
{
    return FDSComboHint && FDSComboHint->isVisible() ? FDSComboHint.data() : nullptr;
}

bool TForm1::ShowDSComboHint(TKMCombobox* Combo, const QPoint& At)
{
    const QString Hint = DSComboHint(Combo->currentText().trimmed());
    if (Hint.isEmpty())
        return false;
    auto* Window = qobject_cast<TkmHintPropertyList*>(FDSComboHint.data());
    if (!Window) {
        Window = new TkmHintPropertyList(this);
        Window->setObjectName(QStringLiteral("DSComboHint"));
        FDSComboHint = Window;
        auto* Timer = new QTimer(Window);
        Timer->setObjectName(QStringLiteral("HideTimer"));
        Timer->setSingleShot(true);
        connect(Timer, &QTimer::timeout, Window, &QWidget::hide);
    }
    // The window splits each line at the separator into a bold name and its value.
    const QString Data = QStringLiteral("<ListItemSeparator>: </ListItemSeparator>");
    const QScreen* Screen = QGuiApplication::screenAt(At);
    const int MaxWidth = Screen ? Screen->availableGeometry().width() / 2 : 600;
    QRect R = Window->CalcHintRect(MaxWidth, Hint, Data);
    R.moveTopLeft(At + QPoint(0, 20));
    Window->ActivateHintData(R, Hint, Data);
    // Shown for six seconds, or until the pointer leaves the combo.
    if (auto* Timer = Window->findChild<QTimer*>(QStringLiteral("HideTimer")))
        Timer->start(6000);
    return true;
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip && Watched->objectName() == QLatin1String("DSCombo")) {
        // The database combos of this window and of the wizard: the registered database's
        // connection instead of the plain hint.
        auto* Combo = qobject_cast<TKMCombobox*>(Watched);
        QWidget* Owner = Combo ? Combo->window() : nullptr;
        if (Combo && (Owner == this || qobject_cast<TAddWizardFrm*>(Owner)) &&
            ShowDSComboHint(Combo, static_cast<QHelpEvent*>(Event)->globalPos()))
            return true;
    }
    if (Event->type() == QEvent::Leave && FDSComboHint && Watched->objectName() == QLatin1String("DSCombo"))
        FDSComboHint->hide();
    if (Watched == DesignToolPanel && Event->type() == QEvent::Resize && !PopupPanel->isVisible())
        ArrangeEditorToolPanel();
    if (Event->type() == QEvent::KeyPress) {
        // The window sees every key of its own controls before them.
        auto* W = qobject_cast<QWidget*>(Watched);
        if (W && (W == this || (!W->isWindow() && W->window() == this)) &&
            FormKeyDown(static_cast<QKeyEvent*>(Event), W))
            return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TForm1::FormKeyDown(QKeyEvent* Event, QWidget* Target)
{
    const Qt::KeyboardModifiers Mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Event->key()) {
    case Qt::Key_Escape:
        if (PreviewFormatting && FormatOk) {
            // Stops the running format at its next page.
            FormatOk = false;
            return true;
        }
        if (PopupPanel->isVisible()) {
            HidePopupPanel();
            return true;
        }
        return false;
    case Qt::Key_F:
        // Ctrl+F in the repository grid finds a report there.
        if (Mods == Qt::ControlModifier && Grid->hasFocus() && NFindRep->isEnabled()) {
            Guarded([this] { FindBtnClick(Grid); });
            return true;
        }
        return false;
    case Qt::Key_F3:
        if (Mods == Qt::NoModifier && Grid->hasFocus() && NFindRepNext->isEnabled()) {
            Guarded([this] { EFindNextClick(Grid); });
            return true;
        }
        return false;
    case Qt::Key_F1:
        if (Mods == Qt::NoModifier) {
            // A control with a help context opens its page (the data set editor carries 20, the
            // data source; the description editor 1); others name their topic (the template
            // editor, the export tab); anything else opens the contents.
            int Context = 0;
            QString Topic;
            for (QWidget* P = Target; P && !Context && Topic.isEmpty(); P = P->parentWidget()) {
                Context = P->property("HelpContext").toInt();
                Topic = P->property("HelpTopic").toString();
            }
            if (Context > 0 && ShowHelpContext(Context))
                return true;
            Guarded([&] { ShowHelpTopic(Topic); });
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TForm1::keyPressEvent(QKeyEvent* Event)
{
    if (!FormKeyDown(Event, this))
        QMainWindow::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// The overflow popup of the editor tool bar

void TForm1::MoreBtnClick()
{
    if (PopupPanel->isVisible()) {
        HidePopupPanel();
        return;
    }
    const int H = PopupPanel->height();
    QList<QWidget*> Controls = DesignToolPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int N = 0;
    for (QWidget* C : Controls)
        if (!C->objectName().startsWith(QStringLiteral("MoreBtn")) && C->isVisible())
            ++N;
    // The hidden buttons, in their order, move to the popup.
    PopupDelta = 0;
    bool First = true;
    while (N < Controls.size() - 1) {
        QWidget* C = Controls.takeAt(N);
        if (C == MoreBtn2)
            break;
        PopupDelta = First ? C->x() - 3 : qMin(PopupDelta, C->x() - 3);
        First = false;
        C->setParent(PopupPanel);
    }
    int W = 0;
    for (QWidget* C : PopupPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        C->move(C->x() - PopupDelta, C->y());
        C->show();
        W = qMax(W, C->x() + C->width());
    }
    W += 4;
    // Below the button, or above it when the popup would leave the screen at the bottom.
    const QPoint Global = MoreBtn2->mapToGlobal(QPoint(0, 0));
    const QScreen* Screen = MoreBtn2->screen();
    const int ScreenBottom = Screen ? Screen->geometry().bottom() + 1 : INT_MAX;
    int YGlobal = Global.y() + MoreBtn2->height();
    if (YGlobal + H > ScreenBottom)
        YGlobal = Global.y() - H;
    QPoint P = mapFromGlobal(QPoint(Global.x(), YGlobal));
    if (P.x() + W > width() - 2)
        P.setX(width() - W - 2);
    if (P.y() < 0) {
        P.setY(0);
        P.setX(MoreBtn2->mapTo(this, QPoint(0, 0)).x() - W);
    }
    PopupPanel->setGeometry(P.x(), P.y(), W, H);
    PopupPanel->raise();
    PopupPanel->show();
    PopupPanel->setFocus();
    if (!FPopupHook)
        FPopupHook = new TPopupHook(this);
    qApp->installEventFilter(FPopupHook);
    ApplicationMessageHook = FPopupHook;
}

bool TForm1::PopupPanelAppMessage(QObject* Watched, QEvent* Event)
{
    if (!PopupPanel->isVisible())
        return false;
    if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonDblClick &&
        Event->type() != QEvent::NonClientAreaMouseButtonPress)
        return false;
    auto* W = qobject_cast<QWidget*>(Watched);
    if (!W)
        return false;
    const bool Inside = W == PopupPanel || PopupPanel->isAncestorOf(W);
    const Qt::MouseButton Button = static_cast<QMouseEvent*>(Event)->button();
    if (Event->type() == QEvent::NonClientAreaMouseButtonPress || Button != Qt::LeftButton || !Inside) {
        HidePopupPanel();
        return true;
    }
    return false;
}

void TForm1::HidePopupPanel()
{
    if (PopupPanel && PopupPanel->isVisible()) {
        PopupPanel->hide();
        if (FPopupHook) {
            qApp->removeEventFilter(FPopupHook);
            if (ApplicationMessageHook == FPopupHook)
                ApplicationMessageHook = nullptr;
        }
        for (QWidget* C : PopupPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            C->setParent(DesignToolPanel);
            C->move(C->x() + PopupDelta, C->y());
            C->show();
        }
        MoreBtn2->raise();
    }
    ArrangeEditorToolPanel();
}

void TForm1::FocusChanged(QWidget*, QWidget* Now)
{
    // Losing the focus closes the popup.
    if (PopupPanel && PopupPanel->isVisible() && Now && Now != PopupPanel && !PopupPanel->isAncestorOf(Now))
        HidePopupPanel();
}

// ---------------------------------------------------------------------------------------------
// Status bar

void TForm1::StatusBarMouseDown(Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos)
{
    if (Button != Qt::LeftButton || !DoubleClick)
        return;
    int Left = 0;
    for (int I = 0; I < 4; ++I)
        Left += StatusBar->Panel(I).Width;
    if (Pos.x() <= Left || Pos.x() >= Left + StatusBar->Panel(4).Width)
        return;
    Guarded([&] {
        if (DataSetActive())
            CloseDS();
        else
            OpenDS();
    });
    UpdateStatus();
    StatusBar->repaint();
}

// ---------------------------------------------------------------------------------------------
// Editing lock

bool TForm1::EditingAllowed() const
{
    return Settings.CanEdit && !CmdReadOnly;
}

void TForm1::ShowEditingDisabledMessage()
{
    ShowPrompt(GetLangStr(37) + QStringLiteral("\n\n") + GetLangStr(553), MB_OK, MB_ICONWARNING);
}

QString TForm1::EditingNoteText(bool Static) const
{
    if (CmdReadOnly)
        return GetLangStr(571);
    if (Static)
        return GetLangStrDef(554, QStringLiteral("A prepared report cannot be edited."));
    return GetLangStrDef(553, Label3->text());
}

bool TForm1::SelectedIsPrepared() const
{
    return QFileInfo(SelectedReportFile()).suffix().toLower() == QStringLiteral("stt");
}

void TForm1::UpdateEditingState()
{
    NDisableEditing->setChecked(!Settings.CanEdit);
    NDisableEditing->setEnabled(!CmdReadOnly);
    const QString File = SelectedReportFile();
    const bool Static = SelectedIsPrepared();
    Label3->setText(EditingNoteText(Static));
    // Decided by the state, not by what is on the screen: before the window is first shown no
    // child counts as visible, and the first frame would show the editing-lock note.
    const bool Design = EditingAllowed() && (File.isEmpty() || !Static);
    DesignPages->setVisible(Design);
    Label3->setVisible(!Design);
    RealignControls(DesignSheet);
}

namespace {

// Whether Typed unlocks the editing lock. The lock keeps a salted hash of its password; a value
// in the older scrambled form is still compared as it was.
bool EditLockPasswordMatches(const QString& Typed)
{
    if (IsPasswordHash(EditLockPassword))
        return VerifyPasswordHash(EditLockPassword, Typed);
    return SecretsEqual(UnscrambleString(EditLockPassword), Typed);
}

} // namespace

void TForm1::NDisableEditingClick()
{
    if (CmdReadOnly) {
        UpdateEditingState();
        return;
    }
    if (!Settings.CanEdit) {
        // Unlocking a lock that has a password asks for it.
        if (!EditLockPassword.isEmpty()) {
            TPassFrm Frm(this);
            Frm.FCheck = [](const QString& Typed) { return EditLockPasswordMatches(Typed); };
            Frm.Label3->setText(GetLangStr(167) + u' ' + GetLangStr(170));
            Frm.Label3->show();
            if (Frm.exec() != QDialog::Accepted) {
                UpdateEditingState();
                return;
            }
        }
        Settings.CanEdit = true;
        UpdateEditingState();
        return;
    }
    Settings.CanEdit = false;
    UpdateEditingState();
    const QString Question =
        GetLangStr(167) + QStringLiteral("\n\n") + GetLangStr(EditLockPassword.isEmpty() ? 168 : 169);
    if (ShowPrompt(Question, MB_YESNO, MB_ICONWARNING) != IDYES)
        return;
    TPassFrm Frm(this);
    Frm.ShowNewPasswordFields();
    if (Frm.exec() != QDialog::Accepted)
        return;
    // Only a check value of the password is kept; an empty password means none.
    const QString Typed = Frm.Edit1->text();
    EditLockPassword = Typed.isEmpty() ? QString() : HashPassword(Typed);
    TkmSettingsStore Store;
    Store.WriteString(QStringLiteral("Settings"), QStringLiteral("Edit"), EditLockPassword);
    Store.Flush();
}

void TForm1::NOptionsClick()
{
    TOptionsFrm Frm(this);
    Frm.BackupCheck->setChecked(Settings.MakeBackup);
    Frm.CloseDSCheck->setChecked(Settings.CloseDatasetAfterFormatting);
    Frm.VersionCheck->setChecked(Settings.NewVersionNotify);
    Frm.Edit1->setValue(Settings.DBHistoryCount);
    Frm.Edit2->setValue(Settings.RepositoryCount);
    CenterOnParentForm(&Frm);
    if (Frm.exec() != QDialog::Accepted)
        return;
    Settings.MakeBackup = Frm.BackupCheck->isChecked();
    Settings.CloseDatasetAfterFormatting = Frm.CloseDSCheck->isChecked();
    Settings.NewVersionNotify = Frm.VersionCheck->isChecked();
    Settings.DBHistoryCount = Frm.Edit1->value();
    Settings.RepositoryCount = Frm.Edit2->value();
}

// ---------------------------------------------------------------------------------------------
// View and look options

void TForm1::ToggleViewOption(TkmMenuItem* Item)
{
    const bool On = Item->isChecked();
    if (Item == NShowExt)
        Settings.ShowExtension = On;
    else if (Item == NShowIcons)
        Settings.ShowIcons = On;
    else if (Item == NAutosize)
        Settings.FullDescription = On;
    else if (Item == NFlatButtons)
        Settings.FlatButtons = On;
    else if (Item == NFlatToolButtons)
        Settings.FlatToolButtons = On;
    else if (Item == NShadowObjects)
        Settings.ShadowObjects = On;
    if (Item == NShowExt || Item == NShowIcons || Item == NAutosize) {
        RefreshRepositoryView();
        return;
    }
    SkinSettings.FlatButtons = Settings.FlatButtons;
    SkinSettings.FlatToolButtons = Settings.FlatToolButtons;
    SkinSettings.ShadowObjects = Settings.ShadowObjects;
    SkinFormControls(this);
    update();
}

void TForm1::ApplyViewOptions()
{
    NShowExt->setChecked(Settings.ShowExtension);
    NShowIcons->setChecked(Settings.ShowIcons);
    NAutosize->setChecked(Settings.FullDescription);
    NInnerPreview->setChecked(Settings.IntegratedPreview);
    NFlatButtons->setChecked(Settings.FlatButtons);
    NFlatToolButtons->setChecked(Settings.FlatToolButtons);
    NShadowObjects->setChecked(Settings.ShadowObjects);
    SkinSettings.FlatButtons = Settings.FlatButtons;
    SkinSettings.FlatToolButtons = Settings.FlatToolButtons;
    SkinSettings.ShadowObjects = Settings.ShadowObjects;
}

// ---------------------------------------------------------------------------------------------
// Small commands

void TForm1::NFileClick()
{
    // Opening the Report, View, Tools or Options menu closes an integrated preview; a running
    // format (also the export tab's) stops.
    if (PreviewFormatting)
        FormatOk = false;
    ClosePreview();
}

void TForm1::PagesChange()
{
    // The preview tab runs the report, the export tab shows the export options; each tab
    // closes what the other two hold.
    const int Index = Pages->currentIndex();
    if (Index == 1) {
        CloseExportOptions();
        RunPreview(retNone, QString());
        // No preview (the data set did not open, the warnings cancelled it): back to the design.
        if (!PreviewFrm && Pages->currentIndex() == 1) {
            const QSignalBlocker Block(Pages);
            Pages->setCurrentIndex(0);
        }
        return;
    }
    if (Index == 2) {
        ClosePreview();
        ShowExportTab();
        return;
    }
    CloseExportOptions();
    ClosePreview();
}

void TForm1::ShowExportTab()
{
    QString FileName;
    ShowExportOptions(this, Settings.LastExportType, true, ExportTypeImages.get(), FileName, ExportSheet);
}

void TForm1::NExploreClick()
{
    if (!ReportRepositoryList || ReportRepositoryList->ItemIndex() < 0)
        return;
    const QString Dir = ReportRepositoryList->GetItem(ReportRepositoryList->ItemIndex())->DirectoryName();
    if (!Dir.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(Dir));
}

void TForm1::NExitClick()
{
    close();
}

void TForm1::NHelpContentsClick()
{
    ShowHelpTopic(QString());
}

void TForm1::NTasksClick()
{
    ShowHelpTopic(QStringLiteral("typical-tasks-solutions"));
}

void TForm1::NFAQClick()
{
    QDesktopServices::openUrl(QUrl(WebSiteAddress() + QStringLiteral("/faq.html")));
}

void TForm1::AboutBtnClick()
{
    ShowAboutBox(this);
}
