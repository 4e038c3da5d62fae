// SQL completion in the SQL editor of design tab 1 (and the wizard's editor while it shows):
// table names after FROM and JOIN, the tables of a schema and the columns of a table or alias
// after a full stop, the date macros after a colon and PostgreSQL type names after two colons.
// The table names are read once per database and kept until the database or report changes.
#include "Unit1.h"

#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "KMCtrl_Combos.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmSQLSynEdit.h"
#include "kmSqlConnection.h"
#include "kmSynHighlighterSQL.h"
#include "kmTypes_Fields.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabBar>

namespace {

// The table names of the last listed database, in the catalog's order.
std::unique_ptr<TDBObjectList> CompletionTableCache;
bool CompletionTableCacheStale = false;
// The registered database the cache was read from.
QString CompletionTableCacheDB;

// The user list of the editor that carries completion entries.
constexpr int CompletionListId = 59;

bool IsNameChar(QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$' || C == u'#'; }

// The name that ends at position End (exclusive) of Text: a quoted name with its quotes, or a
// plain one; empty when none ends there.
QString NameBefore(const QString& Text, qsizetype End)
{
    if (End <= 0)
        return QString();
    const QChar Last = Text.at(End - 1);
    const QChar Open = Last == u'"' ? u'"' : Last == u']' ? u'[' : Last == u'`' ? u'`' : QChar();
    if (!Open.isNull()) {
        const qsizetype Start = Text.lastIndexOf(Open, End - 2);
        return Start < 0 ? QString() : Text.mid(Start, End - Start);
    }
    qsizetype Start = End;
    while (Start > 0 && IsNameChar(Text.at(Start - 1)))
        --Start;
    return Text.mid(Start, End - Start);
}

QString Unquoted(const QString& Name)
{
    if (Name.size() >= 2 && ((Name.front() == u'"' && Name.back() == u'"') || (Name.front() == u'\'' && Name.back() == u'\'') ||
                             (Name.front() == u'[' && Name.back() == u']') || (Name.front() == u'`' && Name.back() == u'`')))
        return Name.mid(1, Name.size() - 2);
    return Name;
}

const TDBObjectEntry* CachedTable(const QString& Name)
{
    if (!CompletionTableCache || Name.isEmpty())
        return nullptr;
    for (const TDBObjectEntry& E : *CompletionTableCache)
        if (E.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &E;
    // A name without its schema: the first schema that has such a table (the server's
    // search order is not known here).
    if (!Name.contains(u'.'))
        for (const TDBObjectEntry& E : *CompletionTableCache)
            if (E.Name.contains(u'.') && E.Name.section(u'.', 1).compare(Name, Qt::CaseInsensitive) == 0)
                return &E;
    return nullptr;
}

} // namespace

void FreeCompletionTableCache()
{
    CompletionTableCache.reset();
    CompletionTableCacheStale = false;
    CompletionTableCacheDB.clear();
}

void MarkCompletionTableCacheStale() { CompletionTableCacheStale = true; }

void TForm1::SynCompletionProposalExecute(TSQLEdit* Memo)
{
    FCompletionShown = false;
    CompletionDisplay.clear();
    CompletionInsert.clear();
    CompletionTag = 0;
    FCompletionMemo = Memo;
    if (!Memo || !DBConnectionInfoList)
        return;
    // The wizard's editor while the wizard shows, else the SQL editor on design tab 1.
    TKMCombobox* Combo = DSCombo;
    const bool Wizard = WizardSQLEditor && WizardSQLEditor() == Memo;
    if (Wizard) {
        if (WizardDSCombo && WizardDSCombo())
            Combo = WizardDSCombo();
    } else if (Memo != DSMemo || DesignTabs->currentIndex() != 1) {
        return;
    }
    const qint32 DBIndex = DBConnectionInfoList->IndexOfName(Combo->currentText().trimmed());
    if (DBIndex < 0)
        return;
    TDBConnectionInfo* Entry = DBConnectionInfoList->GetItem(DBIndex);
    const TDbEngine DBE = Entry->DBInterface();
    TDBDrv Drv = Entry->DBDriver();

    // The context before the caret.
    const QString Text = Memo->Text();
    const qsizetype Caret = Memo->SelStart();
    const qint64 CaretByte = Memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const auto InComment = [Memo](qint64 BytePos) {
        if (BytePos < 0 || !qobject_cast<TSynSQLSyn*>(Memo->Highlighter()))
            return false;
        return Memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(BytePos)) == TSynSQLSyn::stComment;
    };
    // The highlighter styles lazily while painting; the comment test needs the styles now.
    if (qobject_cast<TSynSQLSyn*>(Memo->Highlighter()))
        Memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    if (CaretByte > 0 && InComment(CaretByte - 1))
        return;
    // The token being typed (the list is filtered by it) and what stands before it.
    qsizetype TokenStart = Caret;
    while (TokenStart > 0 && (IsNameChar(Text.at(TokenStart - 1)) || Text.at(TokenStart - 1) == u'<' ||
                              Text.at(TokenStart - 1) == u'>'))
        --TokenStart;
    const QChar Before = TokenStart > 0 ? Text.at(TokenStart - 1) : QChar();

    // After a colon: the date macros; after two colons on PostgreSQL: type names.
    if (Before == u':') {
        const bool Double = TokenStart > 1 && Text.at(TokenStart - 2) == u':';
        if (Double) {
            if (Drv != ddPGSQL)
                return;
            QStringList Types;
            GetDataTypeNames(DBE, Drv, true, Types);
            for (const QString& T : Types)
                if (!T.toUpper().contains(QLatin1String("SERIAL")))
                    CompletionDisplay << T;
        } else {
            CompletionDisplay << QStringLiteral("<<SYSTEM_DATE>>") << QStringLiteral("<<SYSTEM_DATETIME>>")
                              << QStringLiteral("<<SYSTEM_TIME>>") << QStringLiteral("<<SYSTEM_YEAR>>")
                              << QStringLiteral("<<SYSTEM_MONTH>>") << QStringLiteral("<<SYSTEM_DAY>>");
        }
        CompletionInsert = CompletionDisplay;
    } else {
        // The word before: W ends at the full stop, or is the word before the blanks.
        QString W;
        bool AfterPeriod = false;
        if (Before == u'.') {
            AfterPeriod = true;
            W = NameBefore(Text, TokenStart - 1);
            if (W.isEmpty())
                return;  // a full stop after a blank
            if (InComment(Memo->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, 0UL, long(TokenStart - 1)) - 1))
                return;
        } else {
            qsizetype P = TokenStart;
            while (P > 0 && Text.at(P - 1).isSpace())
                --P;
            if (P == TokenStart && TokenStart > 0)
                return;
            W = NameBefore(Text, P);
            if (W.compare(QLatin1String("FROM"), Qt::CaseInsensitive) != 0 &&
                W.compare(QLatin1String("JOIN"), Qt::CaseInsensitive) != 0)
                return;
        }
        if (DBE == dbtFileSystem)
            return;
        // The database is connected with its stored user name and password.
        QString ADOConnectionString;
        qint32 Index = DBIndex;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct TRestore {
                ~TRestore() { QApplication::restoreOverrideCursor(); }
            } Restore;
            if (!ConnectDatabase(Entry->User_Name(), Entry->Password(), Entry->ConnectionAttrs(), true, false,
                                 ADOConnectionString, Index))
                return;
        }
        auto* Conn = qobject_cast<TKMConnection*>(Entry->ConnectionObjects()->Connection());
        if (!Conn || !Conn->Connected())
            return;
        QString Folder;
        if (DBE == dbtADO) {
            Drv = GetADOConnectionDBDrv(Conn, QString());
            const QFileInfo FI(Entry->DBName());
            if (FI.isDir())
                Folder = FI.absoluteFilePath();
            else if (FI.isFile())
                Folder = FI.absolutePath();
        }
        QString UserName = Entry->User_Name();
        if (UserName.isEmpty())
            UserName = FindDBUserName(Entry->DBName());
        // The table cache: read once per database, again when it was marked stale.
        const auto LoadCache = [&] {
            if (CompletionTableCache && !CompletionTableCacheStale && CompletionTableCacheDB == Entry->Name())
                return;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct TRestore {
                ~TRestore() { QApplication::restoreOverrideCursor(); }
            } Restore;
            auto List = std::make_unique<TDBObjectList>();
            QString User = UserName;
            ++FCompletionCacheReads;
            try {
                GetDBObjectList(*List, false, true, false, false, true, QStringLiteral("NAME"), DBE, false, Drv, Folder,
                                User, Conn);
            } catch (const std::exception&) {
                List->clear();
            }
            // PostgreSQL names every table with its schema; the schema of the user's own name
            // is the one the server searches first, so its tables go by their bare names.
            // MySQL names them with their database; the connected one is the user's own.
            const QString Own = Drv == ddPGSQL ? UserName : Drv == ddMYSQL ? Entry->DBName() : QString();
            if (!Own.isEmpty())
                for (TDBObjectEntry& E : *List)
                    if (E.Name.contains(u'.') && E.Name.section(u'.', 0, 0).compare(Own, Qt::CaseInsensitive) == 0)
                        E.Name = E.Name.section(u'.', 1);
            CompletionTableCache = std::move(List);
            CompletionTableCacheStale = false;
            CompletionTableCacheDB = Entry->Name();
        };
        if (!AfterPeriod) {
            LoadCache();
            for (const TDBObjectEntry& E : *CompletionTableCache) {
                CompletionDisplay << E.Name;
                CompletionInsert << E.Name;
            }
            if (!CompletionInsert.isEmpty())
                CompletionTag = 1;
        } else {
            LoadCache();
            // The tables of schema W.
            const QString Schema = Unquoted(W);
            for (const TDBObjectEntry& E : *CompletionTableCache) {
                const qsizetype Dot = E.Name.indexOf(u'.');
                if ((Dot >= 0 && E.Name.left(Dot).compare(Schema, Qt::CaseInsensitive) == 0) ||
                    (Dot < 0 && !UserName.isEmpty() && Schema.compare(UserName, Qt::CaseInsensitive) == 0)) {
                    const QString N = Dot >= 0 ? E.Name.mid(Dot + 1) : E.Name;
                    CompletionDisplay << N;
                    CompletionInsert << N;
                }
            }
            if (!CompletionInsert.isEmpty()) {
                CompletionTag = 1;
            } else {
                // The columns of table W, or of the table that W stands for in the statement.
                QStringList Candidates{W};
                if (Unquoted(W) != W)
                    Candidates << Unquoted(W);
                QStringList Aliases;
                GetSQLTableNames(Text, QStringLiteral("^"), Drv, qint32(Caret) + 1, false, Aliases);
                for (const QString& A : Aliases) {
                    const QString Alias = A.section(u'=', 0, 0).trimmed();
                    if (Alias.compare(W, Qt::CaseInsensitive) == 0 ||
                        Alias.compare(Unquoted(W), Qt::CaseInsensitive) == 0) {
                        const QString Table = A.section(u'=', 1).trimmed();
                        Candidates << Table << Unquoted(Table);
                    }
                }
                QString Table;
                for (qsizetype I = Candidates.size() - 1; I >= 0 && Table.isEmpty(); --I) {
                    if (const TDBObjectEntry* E = CachedTable(Candidates.at(I)))
                        Table = E->Name;
                    else if (const TDBObjectEntry* E2 = CachedTable(UnquoteSQLName(Candidates.at(I), Drv)))
                        Table = E2->Name;
                }
                if (!Table.isEmpty()) {
                    TkmColDefs ColDefs;
                    TKMQuery Query;
                    Query.SetConnection(Conn);
                    Query.SetDbEngine(DBE);
                    QString Quoted;
                    try {
                        GetTableFieldDefs(Table, Drv, &Query, &ColDefs, QStringLiteral(";"), nullptr, nullptr, Quoted);
                    } catch (const std::exception&) {
                    }
                    for (int I = 0; I < ColDefs.Count(); ++I) {
                        const TkmColDef* C = ColDefs.Items(I);
                        QString Type = C->SQLType();
                        if (Type.isEmpty())
                            Type = FieldTypeToStr(C->DataType());
                        if ((C->DataType() == ftString || C->DataType() == ftFixedChar ||
                             C->DataType() == ftWideString || C->DataType() == ftFixedWideChar) &&
                            !Type.contains(u'('))
                            Type += QStringLiteral("(%1)").arg(C->Size());
                        CompletionDisplay << C->Name() + QStringLiteral("  ") + Type;
                        CompletionInsert << C->Name();
                    }
                    if (!CompletionInsert.isEmpty())
                        CompletionTag = 2;
                }
            }
        }
    }
    FCompletionDBIndex = DBIndex;
    FCompletionShown = !CompletionDisplay.isEmpty();
    if (FCompletionShown && CompletionListVisible) {
        // The typed part of the name stays; the list starts at it.
        if (!Memo->property("kmCompletionList").toBool()) {
            Memo->setProperty("kmCompletionList", true);
            QPointer<TSQLEdit> M = Memo;
            connect(Memo, &QsciScintilla::userListActivated, this, [this, M](int Id, const QString& Chosen) {
                const qsizetype I = Id == CompletionListId ? CompletionDisplay.indexOf(Chosen) : -1;
                if (I >= 0 && M)
                    Guarded([&] { ChooseCompletion(M, qint32(I)); });
            });
        }
        // The editor's component places the list by the screen under the caret, and has no screen
        // to measure when the caret lies on none (a window reaching past the edge of the screens):
        // there the list is not shown rather than placed nowhere.
        const long CaretPos = Memo->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        const QPoint CaretAt(int(Memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, CaretPos)),
                             int(Memo->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, CaretPos)));
        if (QGuiApplication::screenAt(Memo->viewport()->mapToGlobal(CaretAt)))
            Memo->showUserList(CompletionListId, CompletionDisplay);
        else
            FCompletionShown = false;
    }
}

QString TForm1::SynCompletionProposalCodeCompletion(qint32 Index)
{
    if (Index < 0 || Index >= CompletionInsert.size())
        return QString();
    QString Value = CompletionInsert.at(Index);
    if (CompletionTag == 0 || !DBConnectionInfoList || FCompletionDBIndex < 0 ||
        FCompletionDBIndex >= DBConnectionInfoList->Count())
        return Value;
    TDBConnectionInfo* Entry = DBConnectionInfoList->GetItem(FCompletionDBIndex);
    if (Entry->DBInterface() == dbtFileSystem)
        return Value;
    auto* Conn = qobject_cast<TKMConnection*>(Entry->ConnectionObjects()->Connection());
    if (!Conn || !Conn->Connected())
        return Value;
    if (CompletionTag == 1)
        return QuoteObjectName(QStringLiteral("TABLE"), Value, Entry->DBDriver(), Entry->DBInterface());
    return QuoteFieldName(Value, QString(), QString(), Entry->DBDriver(), Entry->DBInterface());
}

void TForm1::ChooseCompletion(TSQLEdit* Memo, qint32 Index)
{
    if (!Memo)
        return;
    const QString Value = SynCompletionProposalCodeCompletion(Index);
    // The chosen entry takes the place of the part of the name typed before the caret.
    const QString Text = Memo->Text();
    const qsizetype Caret = Memo->SelStart();
    qsizetype Start = Caret;
    while (Start > 0 && (IsNameChar(Text.at(Start - 1)) || Text.at(Start - 1) == u'<' || Text.at(Start - 1) == u'>'))
        --Start;
    Memo->beginUndoAction();
    Memo->SetSelStart(qint32(Start));
    Memo->SetSelEnd(qint32(Caret));
    Memo->SetSelText(Value);
    Memo->endUndoAction();
    SynCompletionProposalClose();
}

void TForm1::SynCompletionProposalClose()
{
    CompletionDisplay.clear();
    CompletionInsert.clear();
    CompletionTag = 0;
    FCompletionShown = false;
}
