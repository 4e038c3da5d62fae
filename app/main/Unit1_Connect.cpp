// Connecting databases: the main window's layer between its registered databases and the
// connection routines. It shows the connecting text and the busy cursor, answers the
// connection layer's questions (login, ODBC driver, connection string) with the program's
// dialogs and remembers the user names typed during the run.
#include "Unit1.h"

#include "KMButton.h"
#include "Login.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "enter.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmLang.h"
#include "kmODBCUtils.h"
#include "kmSettingsStore.h"
#include "kmSqlConnection.h"
#include "listf.h"
#include "TCustomListBox.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <stdexcept>

// Turns a request to connect into a ConnectDB call, and its outcome into a return value, an
// exception or a prompt. ConnectDatabase and ConnectUnregistered both go through ConnectThrough,
// which checks the database name, shows progress and passes lambdas that lead back to the dialog
// methods. CheckConnect calls ConnectDB directly and shows the error instead of throwing it.
// FUnattended decides whether a question may be put to the user; when it is set, the dialog
// methods report through UnattendedCannotAsk and cancel. The login dialog and the user name lookup
// share FDBUserNames, which keeps the latest name in front.
TConnectionHost* ConnectionHost = nullptr;

namespace {

// Restores the cursor and the text of status panel 1 when connecting ends, also on errors.
class TConnectProgress {
public:
    TConnectProgress(TForm1* Form, bool Show, const QString& Text) : FForm(Form), FShow(Show)
    {
        if (!FShow)
            return;
        FOldText = Form->StatusBar->Panel(1).Text;
        Form->SetStatusText(Text);
        // Lets the new status text be painted before the connecting call blocks the event loop.
        // Other pending events are handled here too, so their handlers can run before the
        // connection starts.
        QCoreApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TConnectProgress()
    {
        // Qt keeps override cursors on a stack, so this must be paired with the push in the
        // constructor; popping without one would take away a cursor set by an outer caller.
        if (FShow)
            QApplication::restoreOverrideCursor();
        // The panel gets the remembered text, which is empty when no progress was shown.
        FForm->SetStatusText(FOldText);
    }

private:
    TForm1* FForm;
    bool FShow;
    QString FOldText;
};

} // namespace

// Connects through the registered list. DBIndex is passed by reference down to ConnectDB, so a
// caller that must keep its own index hands in a copy, as the completion code does. The connection
// object is not returned; callers reach it through the list entry's ConnectionObjects.
bool TForm1::ConnectDatabase(const QString& UserName, const QString& Password, TConnectionAttrs* ConnectionAttrs,
                             bool Connect, bool AddToList, QString& ADOConnectionString, qint32& DBIndex)
{
    QObject* DBObj = nullptr;
    return ConnectThrough(DBConnectionInfoList, DBObj, UserName, Password, ConnectionAttrs, Connect, AddToList,
                          ADOConnectionString, DBIndex);
}

// Returns a connection that the caller owns, or null when connecting fails without a message, for
// example after a cancelled login. A failure with a message leaves as the exception thrown by
// ConnectThrough.
std::unique_ptr<TKMConnection> TForm1::ConnectUnregistered(const QString& Password, TConnectionAttrs* ConnectionAttrs)
{
    QObject* DBObj = nullptr;
    QString ADOConnectionString;
    qint32 DBIndex = -1;
    // Without the registered list the connection is the caller's alone: nothing of it is
    // registered and the login prompt offers no keeping of the password.
    const bool Ok = ConnectThrough(nullptr, DBObj, ConnectionAttrs ? ConnectionAttrs->User_Name() : QString(), Password,
                                   ConnectionAttrs, true, false, ADOConnectionString, DBIndex);
    std::unique_ptr<TKMConnection> Conn(qobject_cast<TKMConnection*>(DBObj));
    // A QObject parent deletes its children, so the connection is detached from any parent before
    // the unique_ptr becomes its sole owner. An object of another type cannot be returned and is
    // deleted; deleting null does nothing.
    if (Conn)
        Conn->setParent(nullptr);
    else
        delete DBObj;
    // An object may exist although connecting failed; it is released here so that a non-null
    // result always means success.
    if (!Ok)
        Conn.reset();
    return Conn;
}

// Shared path of both connecting methods. It throws std::runtime_error for a missing database name
// and for a failure that has a message; false is left for a failure without one. List may be null,
// which keeps the connection unregistered.
bool TForm1::ConnectThrough(TCollection* List, QObject*& DBObj, const QString& UserName, const QString& Password,
                            TConnectionAttrs* ConnectionAttrs, bool Connect, bool AddToList,
                            QString& ADOConnectionString, qint32& DBIndex)
{
    const QString Text155 = GetLangStrDef(155, QStringLiteral("The database name is empty. %s"));
    // Something must say what to connect: either an index of zero or more, or attributes with at
    // least one entry. With a valid index the attributes may be null, so the code below tests the
    // pointer each time.
    if (DBIndex < 0 && (!ConnectionAttrs || ConnectionAttrs->Count() == 0))
        throw std::runtime_error(QString(Text155).replace(QStringLiteral("%s"), QString()).toStdString());
    // FireDAC attributes are exempt from the name check. For the other engines the trimmed name is
    // written back, so " sales " becomes "sales" in the caller's own attributes.
    if (ConnectionAttrs && ConnectionAttrs->DBInterface() != dbtFireDAC) {
        const QString DB = ConnectionAttrs->GetParamValue(cprDatabase).trimmed();
        if (DB.isEmpty())
            throw std::runtime_error(QString(Text155).replace(QStringLiteral("%s"), DB).toStdString());
        ConnectionAttrs->SetParamValue(cprDatabase, DB);
    }
    const TDbEngine DBE = ConnectionAttrs ? ConnectionAttrs->DBInterface() : dbtUnknown;
    // Created after the checks, so a missing name throws without touching the cursor or status
    // text. It must stay a named local: its destructor ends the progress display on return and on
    // the throw below alike.
    const TConnectProgress Progress(this, Connect,
                                    DbEngineToStr(DBE) + QStringLiteral(": ") +
                                        GetLangStrDef(903, QStringLiteral("connecting...")));
    if (ConnectionAttrs)
        ConnectionAttrs->SetModified(false);
    // Local copies, because the caller's user name and password are const; what a login changes in
    // them does not get back to the caller through these parameters.
    QString User = UserName, Pw = Password, ErrorMsg;
    // An unattended run asks nothing: without the prompts a connection that needs a login or
    // fails ends at once with the server's message.
    TOnGetConnectionParamsEvent OnLogin;
    TOnGetADODriverEvent OnDriver;
    TOnGetADOConnectionStringEvent OnConnStr;
    if (!FUnattended) {
        OnLogin = [this](QObject* Sender, QObject* Obj, const QString& DBDescr, TDbEngine E, TDBDrv Drv, TDbKind Dnt,
                         const QString& DBServer, const QString& DBName, const QString& LastError, bool NeedRelog,
                         bool AllowSave, QString& U, QString& P, bool& Save, bool& Cancelled) {
            GetConnectionParams(Sender, Obj, DBDescr, E, Drv, Dnt, DBServer, DBName, LastError, NeedRelog, AllowSave,
                                U, P, Save, Cancelled);
        };
        OnDriver = [this](QObject* Sender, int Index, QString& Selected, bool& IsJet, bool& Cancelled) {
            GetUserADODriver(Sender, Index, Selected, IsJet, Cancelled);
        };
        OnConnStr = [this](QObject* Sender, const QString& LastError, QString& ConnStr, bool& Cancelled) {
            GetUserADOConnectionString(Sender, LastError, ConnStr, Cancelled);
        };
    }
    const bool Ok = ConnectDB(this, DBObj, false, OnLogin, OnDriver, OnConnStr, this, List, ConnectionAttrs, nullptr,
                              AddToList, Connect, false, User, Pw, DBIndex, ADOConnectionString, ErrorMsg);
    // ConnectDB can fail without a message. In an attended run that stays a quiet false, but here
    // a text is supplied so that the next test throws and the unattended run does not fail
    // silently.
    if (!Ok && FUnattended && ErrorMsg.isEmpty())
        ErrorMsg = LangText(61202, QStringLiteral("The connection to %s cannot be made without asking for it, and an "
                                                  "unattended run asks nothing."),
                            ConnectionAttrs ? ConnectionAttrs->Name() : QString());
    if (!Ok && !ErrorMsg.isEmpty())
        throw std::runtime_error(ErrorMsg.toStdString());
    return Ok;
}

void TForm1::UnattendedCannotAsk(const QString& Target, const QString& LastError)
{
    // Nobody answers a dialog in an unattended run: the connection ends with its message on
    // the error output and the run's exit status 1.
    QString Text = LangText(61202, QStringLiteral("The connection to %s cannot be made without asking for it, and an "
                                                  "unattended run asks nothing."),
                            Target);
    // The server's message comes first and the reason for not asking follows on a new line; a
    // blank message adds no empty line.
    if (!LastError.trimmed().isEmpty())
        Text = LastError.trimmed() + QLatin1Char('\n') + Text;
    ShowRunError(Text, QString());
}

// Answers the login question. The reference parameters for name, password and saving are changed
// only when the dialog is accepted, so a cancelled login leaves them as they were.
void TForm1::GetConnectionParams(QObject*, QObject*, const QString& DBDescr, TDbEngine, TDBDrv, TDbKind,
                                 const QString&, const QString& DBName, const QString& LastErrorMessage, bool,
                                 bool AllowSaveDBPassword, QString& UserName, QString& Password,
                                 bool& SaveDBPassword, bool& Cancelled)
{
    if (FUnattended) {
        // The description stands in when there is no database name, so that the message still
        // names a target.
        UnattendedCannotAsk(DBName.isEmpty() ? DBDescr : DBName, LastErrorMessage);
        Cancelled = true;
        return;
    }
    // A user name typed earlier in this run comes first when the description has none.
    QString User = UserName;
    if (User.isEmpty())
        User = FindDBUserName(DBName);
    bool Save = SaveDBPassword;
    QString Pw;
    Cancelled = !ShowLoginDialog(DBDescr, DBName, LastErrorMessage, AllowSaveDBPassword, User, Pw, Save);
    if (Cancelled)
        return;
    SaveDBPassword = Save;
    UserName = User;
    Password = Pw;
    // Remembered as soon as the dialog is accepted, before the login is tried with it. A retry
    // after a refused login is therefore offered the same name if the caller passes none.
    if (!UserName.isEmpty())
        AddDBUserName(DBName, UserName);
}

// Lets the user pick an ODBC driver. SelectedDriver receives the whole displayed line, including
// the "ODBC:  " prefix, so whoever reads it has to expect that prefix.
void TForm1::GetUserADODriver(QObject*, qint32 DriverListIndex, QString& SelectedDriver, bool& IsJetDriver,
                              bool& Cancelled)
{
    if (FUnattended) {
        UnattendedCannotAsk(QStringLiteral("ODBC"), QString());
        Cancelled = true;
        return;
    }
    // Only ODBC drivers exist here: the desktop file engines of other systems are not offered.
    QStringList Drivers;
    GetODBCDriverList(Drivers);
    QStringList Lines;
    for (const QString& D : std::as_const(Drivers))
        Lines << QStringLiteral("ODBC:  ") + D;
    TListFrm Frm(QApplication::activeWindow());
    Frm.SetExpanded(false);
    Frm.setWindowTitle(GetLangStrDef(20602, QStringLiteral("Database Driver")));
    Frm.SetLines(Lines);
    Frm.Label1->setText(GetLangStrDef(20603, QStringLiteral("Choose the &driver:")));
    // OK stays disabled until a row is chosen. A preselected row has to enable it by hand, because
    // the row signal is connected only further down.
    Frm.OKBtn->setEnabled(false);
    if (DriverListIndex >= 0 && DriverListIndex < Lines.size()) {
        Frm.ListBox1->SetItemIndex(DriverListIndex);
        Frm.OKBtn->setEnabled(true);
    }
    QObject::connect(Frm.ListBox1, &TCustomListBox::currentRowChanged, &Frm,
                     [&Frm](int Row) { Frm.OKBtn->setEnabled(Row >= 0); });
    // The row is tested again after the dialog closes, since an index of -1 would be out of range
    // for Lines.at below.
    if (Frm.exec() != QDialog::Accepted || Frm.ListBox1->ItemIndex() < 0) {
        Cancelled = true;
        return;
    }
    SelectedDriver = Lines.at(Frm.ListBox1->ItemIndex());
    IsJetDriver = false;
}

void TForm1::GetUserADOConnectionString(QObject*, const QString& LastErrorMessage, QString& ConnectionString,
                                        bool& Cancelled)
{
    if (FUnattended) {
        UnattendedCannotAsk(QStringLiteral("ODBC"), LastErrorMessage);
        Cancelled = true;
        return;
    }
    const QString CrLf2 = QStringLiteral("\n\n");
    // A driver built for the other pointer size cannot be loaded whatever the string says, so
    // editing it is pointless and the attempt is cancelled. The size named is that of this
    // program: 8-byte pointers give 64.
    if (LastErrorMessage.contains(QLatin1String("architecture mismatch"))) {
        ShowPrompt(GetLangStrDef(31, QStringLiteral("Login failed.")) + CrLf2 + LastErrorMessage + CrLf2 +
                       LangText(118, QStringLiteral("Install the %s-bit driver of this database."), QString::number(QT_POINTER_SIZE * 8)),
                   MB_OK, MB_ICONERROR);
        Cancelled = true;
        return;
    }
    TEnterFrm Frm(nullptr);
    if (!LastErrorMessage.isEmpty()) {
        Frm.setWindowTitle(GetLangStrDef(20089, QStringLiteral("Connection String Error")));
        Frm.Label1->setText(GetLangStrDef(119, QStringLiteral("Correct the connection string:")));
    } else {
        Frm.setWindowTitle(GetLangStrDef(20008, QStringLiteral("Connection String")));
        Frm.Label1->setText(GetLangStrDef(20008, QStringLiteral("Connection String")) + QLatin1Char(':'));
    }
    // The form is doubled in width to fit long strings, and the edit's left offset M serves as
    // margin on both sides. The buttons then sit M away from the centre: at width 800, M 10 and a
    // button width of 80, OK starts at 310 and Cancel at 410.
    Frm.resize(Frm.width() * 2, Frm.height());
    const int M = Frm.Edit1->x();
    Frm.Edit1->resize(Frm.width() - 2 * M, Frm.Edit1->height());
    Frm.OKBtn->move(Frm.width() / 2 - Frm.OKBtn->width() - M, Frm.OKBtn->y());
    Frm.CancelBtn->move(Frm.width() / 2 + M, Frm.CancelBtn->y());
    Frm.Edit1->setText(ConnectionString);
    if (!LastErrorMessage.isEmpty()) {
        const int N = Frm.Label1->x();
        Frm.Label2->setWordWrap(true);
        Frm.Label2->setText(GetLangStrDef(31, QStringLiteral("Login failed.")) + CrLf2 + LastErrorMessage);
        QPalette Pal = Frm.Label2->palette();
        Pal.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
        Frm.Label2->setPalette(Pal);
        // The width is fixed before adjustSize so that the height follows from the wrapped text;
        // the shift below depends on that height.
        Frm.Label2->setFixedWidth(Frm.width() - 2 * N);
        Frm.Label2->adjustSize();
        // Makes room for the error above the other controls. With a label height of 60 and N of 10
        // they move down by 70 and the form grows by 80.
        const int Dy = Frm.Label2->height() + N;
        for (QWidget* W : std::initializer_list<QWidget*>{Frm.Label1, Frm.Edit1, Frm.OKBtn})
            W->move(W->x(), W->y() + Dy);
        // Cancel is not in the loop; it takes its row from the OK button, which has already moved.
        Frm.CancelBtn->move(Frm.CancelBtn->x(), Frm.OKBtn->y());
        Frm.Label2->move(N, N);
        Frm.Label2->show();
        Frm.resize(Frm.width(), Frm.height() + Frm.Label2->height() + 2 * N);
    }
    Cancelled = Frm.exec() != QDialog::Accepted;
    if (!Cancelled)
        ConnectionString = Frm.Edit1->text();
}

// Looks up the translated caption of a connection parameter, with the English default beside each
// text number. A parameter without an entry gives an empty name, so a new one needs a row here.
void TForm1::TranslateConnectionAttrName(TConnectionParameter Param, QString& AName) const
{
    struct TEntry {
        TConnectionParameter Param;
        qint32 Text;
        const char* Default;
    };
    static const TEntry Entries[] = {
        {cprDatabase, 4001, "Database"},          {cprUserName, 4002, "User Name"},
        {cprName, 4003, "Name"},                  {cprDbType, 4004, "Database Type"},
        {cprDbEngine, 4005, "Interface"},         {cprDbKind, 4006, "Database Kind"},
        {cprConnectionString, 4007, "Connection String"}, {cprTableNames, 4024, "Table Names"},
        {cprSQLFiles, 4026, "SQL Files"},         {cprPassword, 4008, "Password"},
        {cprServer, 4009, "Server"},              {cprPort, 4010, "Port"},
        {cprCharSet, 4011, "Character Set"},      {cprCompress, 4012, "Compress"},
        {cprSystemDB, 4013, "System Database"},   {cprStringFormat, 4014, "String Format"},
        {cprAuthMode, 4015, "Authentication"},    {cprReportFiles, 4027, "Report Files"},
        {cprProtocol, 4016, "Protocol"},          {cprOSAuthent, 4017, "OS Authentication"},
        {cprVendorLib, 4018, "Client Library"},   {cprVendorHomePath, 4019, "Client Home Folder"},
        {cprOpenMode, 4021, "Open Mode"},         {cprApplication, 4022, "Application"},
        {cprSpecificFormat, 4023, "Specific Format"}, {cprSchemaFiles, 4025, "Schema Files"},
        {cprUnknownFormat, 4028, "Unknown Format"},
    };
    AName.clear();
    for (const TEntry& E : Entries)
        if (E.Param == Param) {
            AName = GetLangStrDef(E.Text, QLatin1String(E.Default));
            return;
        }
}

// Returns the first remembered name for the database, which is the latest because AddDBUserName
// prepends. The closing "}=" belongs to the prefix, so "sales" does not match an entry for
// "sales2". Case is ignored; no match gives an empty string.
QString TForm1::FindDBUserName(const QString& DBName) const
{
    const QString Prefix = QLatin1Char('{') + DBName + QStringLiteral("}=");
    for (const QString& L : FDBUserNames)
        if (L.startsWith(Prefix, Qt::CaseInsensitive))
            return L.mid(Prefix.size());
    return QString();
}

// Entries have the form "{database}=user", and one database may have several. After ann and then
// bob for sales, bob is found; adding ann again removes her old entry and puts her in front.
void TForm1::AddDBUserName(const QString& DBName, const QString& UserName)
{
    const QString Line = QLatin1Char('{') + DBName + QStringLiteral("}=") + UserName;
    if (!FDBUserNames.isEmpty() && FDBUserNames.first().compare(Line, Qt::CaseInsensitive) == 0)
        return;
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (qsizetype I = FDBUserNames.size() - 1; I >= 0; --I)
        if (FDBUserNames.at(I).compare(Line, Qt::CaseInsensitive) == 0)
            FDBUserNames.removeAt(I);
    FDBUserNames.prepend(Line);
}

void TForm1::NClearPswClick()
{
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    TkmSettingsStore Store;
    // The stored section is erased and flushed first, then the list in memory is cleared; without
    // the second step passwords already loaded would stay usable for the rest of the run.
    Store.EraseSection(QStringLiteral("Databases"));
    Store.Flush();
    if (DBConnectionInfoList)
        DBConnectionInfoList->ClearPasswords();
}

// Tries a connection without the registered list, starting with an empty user name and password.
// It handles login questions only, with no driver or connection string dialog. An unattended run
// is covered too, since GetConnectionParams then cancels.
bool TForm1::CheckConnect(TConnectionAttrs* ConnectionAttrs)
{
    QObject* DBObj = nullptr;
    QString User, Pw, DBName, ErrorMsg;
    int Index = -1;
    const bool Ok = ConnectDB(
        nullptr, DBObj, true,
        [this](QObject* Sender, QObject* Obj, const QString& DBDescr, TDbEngine E, TDBDrv Drv, TDbKind Dnt,
               const QString& DBServer, const QString& Name, const QString& LastError, bool NeedRelog, bool AllowSave,
               QString& U, QString& P, bool& Save, bool& Cancelled) {
            GetConnectionParams(Sender, Obj, DBDescr, E, Drv, Dnt, DBServer, Name, LastError, NeedRelog, AllowSave,
                                U, P, Save, Cancelled);
        },
        {}, {}, this, nullptr, ConnectionAttrs, nullptr, false, true, false, User, Pw, Index, DBName, ErrorMsg);
    // A failure without a message, such as a cancelled login may leave, shows no prompt; the
    // caller learns of it from the result alone.
    if (!Ok && !ErrorMsg.isEmpty())
        ShowPrompt(ErrorMsg, MB_OK, MB_ICONERROR);
    return Ok;
}
