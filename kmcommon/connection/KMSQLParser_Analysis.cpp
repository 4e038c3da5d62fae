// Statement analysis over the SQL tokens: heuristics, not a parser of SQL grammar.
#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "kmTypes_Fields.h"

#include <QBuffer>

namespace {

// ---- small text helpers ----

bool IsBlankChar(QChar C) { return C.unicode() <= 32; }

// The length of S without its trailing blanks (characters of code 32 and below, the blanks of
// the tokenizer).
qsizetype RightTrimmedLength(const QString& S)
{
    qsizetype N = S.size();
    while (N > 0 && IsBlankChar(S[N - 1]))
        --N;
    return N;
}

QString TrimBlanks(const QString& S)
{
    qsizetype B = 0;
    const qsizetype E = RightTrimmedLength(S);
    while (B < E && IsBlankChar(S[B]))
        ++B;
    return S.mid(B, E - B);
}

// Letters compared in ASCII upper case: the keywords tested here are ASCII words, and a locale
// rule (a Turkish dotted capital I) must not keep "with" from being WITH.
bool SameWord(const QString& Text, const char* Word)
{
    qsizetype I = 0;
    for (; Word[I]; ++I) {
        if (I >= Text.size())
            return false;
        char16_t C = Text[I].unicode();
        if (C >= 'a' && C <= 'z')
            C = char16_t(C - 32);
        if (C != char16_t(uchar(Word[I])))
            return false;
    }
    return I == Text.size();
}

bool IsAnyWord(const QString& Text, std::initializer_list<const char*> Words)
{
    for (const char* W : Words)
        if (SameWord(Text, W))
            return true;
    return false;
}

QString AsciiLower(const QString& S)
{
    QString R = S;
    for (QChar& C : R)
        if (C.unicode() >= 'A' && C.unicode() <= 'Z')
            C = QChar(C.unicode() + 32);
    return R;
}

QString JoinTokens(const TSQLTokens& Tokens, qsizetype From, qsizetype To)
{
    QString R;
    for (qsizetype I = From; I < To && I < Tokens.size(); ++I)
        if (Tokens[I].TokenType != SQLTok::EndOfText)
            R += Tokens[I].BlanksBeforeToken + Tokens[I].TokenString;
    return R;
}

bool IsText(const TSQLToken& T, const char* S) { return T.TokenString == QLatin1String(S); }

// Whether the "(" at the first token closes at the last token, so that the pair encloses the
// whole statement ("(select 1) union (select 2)" is not enclosed).
bool OuterParenthesesMatch(const TSQLTokens& Tokens)
{
    if (Tokens.size() < 2 || !IsText(Tokens.front(), "(") || !IsText(Tokens.back(), ")"))
        return false;
    qsizetype Depth = 0;
    for (qsizetype I = 0; I < Tokens.size(); ++I) {
        if (IsText(Tokens[I], "("))
            ++Depth;
        else if (IsText(Tokens[I], ")") && --Depth == 0)
            return I == Tokens.size() - 1;
    }
    return false;
}

// The words that begin the row-limiting and locking tail of a query behind its ORDER BY.
bool IsTailWord(const QString& U, TDBDrv Drv)
{
    switch (Drv) {
    case ddPGSQL:
        return IsAnyWord(U, {"LIMIT", "OFFSET", "FETCH", "FOR"});
    case ddMYSQL:
        return IsAnyWord(U, {"LIMIT", "OFFSET", "FETCH", "FOR", "LOCK", "INTO"});
    case ddSQLite:
        return SameWord(U, "LIMIT");
    case ddFB:
    case ddIB:
        return IsAnyWord(U, {"ROWS", "OFFSET", "FETCH", "FOR", "WITH"});
    case ddMSSQL:
    case ddMSSQLCE:
    case ddSYBASE:
        return IsAnyWord(U, {"OFFSET", "FOR", "OPTION"});
    case ddORA:
        return IsAnyWord(U, {"OFFSET", "FETCH", "FOR"});
    case ddDB2:
        return IsAnyWord(U, {"OFFSET", "FETCH", "LIMIT", "FOR", "OPTIMIZE", "WITH"});
    case ddINFORMIX:
        return IsAnyWord(U, {"FOR", "INTO"});
    default:
        return IsAnyWord(U, {"LIMIT", "OFFSET", "FETCH", "FOR"});
    }
}

// The index of the first token of the tail at or after From (which lies at nesting depth 0),
// or the token count when there is none. A tail word right behind BY or "," is a column name.
qsizetype TailStart(const TSQLTokens& Tokens, qsizetype From, TDBDrv Drv)
{
    qsizetype Depth = 0;
    for (qsizetype I = From; I < Tokens.size(); ++I) {
        const TSQLToken& T = Tokens[I];
        if (IsText(T, "("))
            ++Depth;
        else if (IsText(T, ")"))
            --Depth;
        else if (Depth == 0 && T.TokenType == SQLTok::Symbol && IsTailWord(T.TokenString, Drv) &&
                 I > 0 && !SameWord(Tokens[I - 1].TokenString, "BY") &&
                 !IsText(Tokens[I - 1], ",") &&
                 !(SameWord(T.TokenString, "FOR") && I + 1 < Tokens.size() &&
                   SameWord(Tokens[I + 1].TokenString, "SYSTEM_TIME")))
            return I;
    }
    return Tokens.size();
}

// The index of the last ORDER of an ORDER BY pair at nesting depth 0, or -1; AnyOrderBy tells
// whether there is an ORDER BY at any depth.
qsizetype OuterOrderBy(const TSQLTokens& Tokens, bool& AnyOrderBy)
{
    AnyOrderBy = false;
    qsizetype Found = -1;
    qsizetype Depth = 0;
    for (qsizetype I = 0; I + 1 < Tokens.size(); ++I) {
        const TSQLToken& T = Tokens[I];
        if (IsText(T, "("))
            ++Depth;
        else if (IsText(T, ")"))
            --Depth;
        else if (T.TokenType == SQLTok::Symbol && SameWord(T.TokenString, "ORDER") &&
                 SameWord(Tokens[I + 1].TokenString, "BY")) {
            AnyOrderBy = true;
            if (Depth == 0)
                Found = I;
        }
    }
    return Found;
}

} // namespace

// ---- statement kinds ----

TSQLStatementKind GetSQLStatementKindByWords(const QString& W1, const QString& W2, TDBDrv Drv,
                                             const QString& LowerSQL)
{
    const auto Is = [](const QString& W, std::initializer_list<const char*> Words) {
        for (const char* S : Words)
            if (W == QLatin1String(S))
                return true;
        return false;
    };
    if (W1 == QLatin1String("select"))
        return stkSelect;
    if ((Drv == ddPGSQL || Drv == ddMYSQL) && W1 == QLatin1String("explain"))
        return stkSelect;
    if (DBDrvSupportsWithClause(Drv) && W1 == QLatin1String("with") &&
        LowerSQL.indexOf(QLatin1String("select")) > 5)
        return stkSelect;
    // Statements that answer with rows in these dialects.
    if (W1 == QLatin1String("values"))
        return stkSelect;
    if ((Drv == ddPGSQL || Drv == ddMYSQL) && Is(W1, {"show", "table"}))
        return stkSelect;
    if (Drv == ddMYSQL && (Is(W1, {"describe", "desc"}) ||
                           (Is(W1, {"analyze", "check", "checksum", "optimize", "repair"}) &&
                            Is(W2, {"table", "tables"}))))
        return stkSelect;
    if (Is(W1, {"create", "alter", "drop", "undrop", "comment", "truncate", "analyze", "associate",
                "disassociate", "audit", "noaudit", "flashback", "purge", "rename"}))
        return stkDDL;
    if (Is(W1, {"grant", "revoke"}))
        return stkGrant;
    if (W1 == QLatin1String("call"))
        return stkCall;
    if (W1 == QLatin1String("delete"))
        return stkDelete;
    if (W1 == QLatin1String("update"))
        return stkUpdate;
    if (Is(W1, {"upsert", "merge"}))
        return stkMerge;
    if (W1 == QLatin1String("insert"))
        return stkInsert;
    if (Drv == ddPGSQL && W1 == QLatin1String("copy"))
        return stkInsert;
    if (Drv == ddORA && W1 == QLatin1String("lock") && W2 == QLatin1String("table"))
        return stkOther;
    if (Drv == ddORA && W1 == QLatin1String("explain") && W2 == QLatin1String("plan"))
        return stkInsert;
    return stkUndetermined;
}

TSQLStatementKind GetSQLStatementKind(const QString& SQL, TDBDrv Drv)
{
    // Kinds whose data changes can hand back rows with RETURNING.
    const bool ReturningKind = Drv == ddFB || Drv == ddPGSQL || Drv == ddMYSQL || Drv == ddSQLite;
    QString W[3];
    int Words = 0;
    qsizetype Depth = 0;
    QString WithVerb;
    bool WithMainFound = false;  // the statement behind a WITH clause has begun
    bool Returning = false;
    bool SelectInto = false;
    bool AnyToken = false;
    // One walk over the tokens without keeping them: most statements are decided by their
    // first words, a query or a data change is read to its end.
    WalkSQLTokens(SQL, Drv, [&](TSQLToken& T) {
        AnyToken = true;
        if (T.TokenType == SQLTok::String || T.TokenType == SQLTok::Comment ||
            T.TokenType == SQLTok::Macro)
            return true;
        const QString& X = T.TokenString;
        if (X == QLatin1String("(")) {
            ++Depth;
        } else {
            if (Words < 3)
                W[Words] = TrimBlanks(X);
            ++Words;
            if (X == QLatin1String(")"))
                --Depth;
        }
        const QString C = AsciiLower(TrimBlanks(X));
        const bool IsWith = SameWord(W[0], "WITH");
        // The statement behind a WITH clause is the first one at the outer level; a data
        // change inside a common table expression or a FOR UPDATE does not make it one.
        if (IsWith && Depth == 0 && !WithMainFound && Words > 1) {
            if (IsAnyWord(C, {"INSERT", "UPDATE", "DELETE", "MERGE"})) {
                WithVerb = C;
                WithMainFound = true;
            } else if (SameWord(C, "SELECT")) {
                WithMainFound = true;
            }
        }
        const bool DataChange = IsAnyWord(W[0], {"INSERT", "UPDATE", "DELETE"}) || !WithVerb.isEmpty();
        if (ReturningKind && Words > 3 && SameWord(C, "RETURNING") && DataChange) {
            Returning = true;
            return false;
        }
        // SELECT ... INTO writes its rows into a new table or into variables.
        const bool MainSelect = SameWord(W[0], "SELECT") || (IsWith && WithMainFound && WithVerb.isEmpty());
        if (MainSelect && Depth == 0 && SameWord(C, "INTO"))
            SelectInto = true;
        return !(Words >= 3 && !(IsWith && !WithMainFound) && !MainSelect &&
                 !(ReturningKind && DataChange));
    });
    if (!AnyToken)
        return stkUndetermined;
    TSQLStatementKind Kind;
    if (WithVerb == QLatin1String("update"))
        Kind = stkUpdate;
    else if (WithVerb == QLatin1String("delete"))
        Kind = stkDelete;
    else if (WithVerb == QLatin1String("merge"))
        Kind = stkMerge;
    else if (!WithVerb.isEmpty())
        Kind = stkInsert;
    else {
        // Keywords are ASCII: folding them with the user's locale would turn "INSERT" into
        // "ınsert" under Turkish. The whole text in lower case is looked at after a WITH only.
        const QString W1 = AsciiLowerCase(W[0]);
        Kind = GetSQLStatementKindByWords(W1, AsciiLowerCase(W[1]), Drv,
                                          W1 == QLatin1String("with") ? AsciiLowerCase(SQL) : QString());
    }
    if (SelectInto && Kind == stkSelect)
        Kind = stkInsert;
    if (Returning) {
        switch (Kind) {
        case stkInsert: Kind = stkInsertReturning; break;
        case stkUpdate: Kind = stkUpdateReturning; break;
        case stkMerge: Kind = stkMergeReturning; break;
        case stkDelete: Kind = stkDeleteReturning; break;
        default: break;
        }
    }
    return Kind;
}

bool SQLTextEndsInsideToken(const QString& SQL, TDBDrv Drv)
{
    QByteArray Bytes = SQLTextToBytes(SQL);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream);
    Parser.SetDBDrv(Drv);
    try {
        while (Parser.NextToken() != SQLTok::EndOfText)
            ;
    } catch (const EKMParserError&) {
        return true;  // text the tokenizer cannot read is no statement it can judge
    }
    return Parser.Unterminated();
}

namespace {

// The name of a quoted name token without its quotes (doubled quotes stand for one); empty for
// a string literal.
QString QuotedNameText(const QString& Token, TDBDrv Drv)
{
    if (Token.size() < 2)
        return QString();
    const QChar Q = Token.front();
    const bool Name = Q == QLatin1Char('`') ? Drv == ddMYSQL : Q == QLatin1Char('"') && Drv != ddMYSQL;
    if (!Name || Token.back() != Q)
        return QString();
    QString Inner = Token.mid(1, Token.size() - 2);
    Inner.replace(QString(2, Q), QString(Q));
    return Inner;
}

// Whether a function name (ASCII lower case) reads, lists or writes the server's own files,
// or reaches another server from it. The names are the servers' own and are refused whatever
// the kind: a connection through ODBC reaches the same servers.
bool IsServerFileFunction(const QString& W)
{
    return W == QLatin1String("lo_export") || W == QLatin1String("lo_import") ||
           W == QLatin1String("pg_read_file") || W == QLatin1String("pg_read_binary_file") ||
           W == QLatin1String("pg_stat_file") || W.startsWith(QLatin1String("pg_ls_")) ||
           W.startsWith(QLatin1String("pg_file_")) || W.startsWith(QLatin1String("dblink")) ||
           W == QLatin1String("load_file") || W == QLatin1String("load_extension");
}

} // namespace

QString SQLServerFileAccess(const QString& SQL, TDBDrv Drv)
{
    QString Found;
    QString Prev;
    bool First = true;
    try {
        WalkSQLTokens(SQL, Drv, [&](TSQLToken& T) {
            QString W;
            if (T.TokenType == SQLTok::Symbol)
                W = AsciiLower(TrimBlanks(T.TokenString));
            else if (T.TokenType == SQLTok::String)
                W = AsciiLower(QuotedNameText(TrimBlanks(T.TokenString), Drv));
            if (W.isEmpty()) {
                // A statement begins at the start and behind every ";".
                const QString X = TrimBlanks(T.TokenString);
                First = X == QLatin1String(";") || (First && X == QLatin1String("("));
                Prev.clear();
                return true;
            }
            if (First && W == QLatin1String("copy") && Drv != ddMYSQL) {
                Found = QStringLiteral("COPY");
                return false;
            }
            First = false;
            if (IsServerFileFunction(W)) {
                Found = W.toUpper();
                return false;
            }
            if (Prev == QLatin1String("into") && (W == QLatin1String("outfile") || W == QLatin1String("dumpfile"))) {
                Found = QStringLiteral("INTO ") + W.toUpper();
                return false;
            }
            Prev = W;
            return true;
        });
    } catch (const EKMParserError&) {
        // What was read so far decides; the text is refused as unreadable elsewhere.
    }
    return Found;
}

bool IsReadOnlyQuery(const QString& SQL, TDBDrv Drv)
{
    // Text that ends inside a string, name, comment or dollar quote is read differently by the
    // server, whose rules decide what runs: it is no statement that can be judged.
    if (SQLTextEndsInsideToken(SQL, Drv))
        return false;
    if (!SQLServerFileAccess(SQL, Drv).isEmpty())
        return false;
    if (GetSQLStatementKind(SQL, Drv) != stkSelect)
        return false;
    static const QStringList Reading = {QStringLiteral("select"), QStringLiteral("with"),  QStringLiteral("values"),
                                        QStringLiteral("table"),  QStringLiteral("show"),  QStringLiteral("describe"),
                                        QStringLiteral("desc"),   QStringLiteral("explain")};
    // A data change anywhere, in a common table expression too, writes whatever the outer
    // statement is; only the row locks of FOR [NO KEY] UPDATE are not one, and "replace"
    // followed by "(" is the text function, not a REPLACE INTO.
    static const QStringList Changing = {QStringLiteral("insert"), QStringLiteral("update"),
                                         QStringLiteral("delete"), QStringLiteral("merge"),
                                         QStringLiteral("upsert"), QStringLiteral("truncate"),
                                         QStringLiteral("drop"),   QStringLiteral("create"),
                                         QStringLiteral("alter"),  QStringLiteral("grant"),
                                         QStringLiteral("revoke"), QStringLiteral("replace"),
                                         QStringLiteral("attach"), QStringLiteral("detach"),
                                         QStringLiteral("pragma")};
    // The words (strings and comments passed over) are read once, each judged with the word
    // before it; a "replace" waits for the word behind it.
    bool ReadOnly = true;
    bool Ended = false;
    bool Explain = false;
    bool ReplacePending = false;
    qsizetype Count = 0;
    QString Prev;
    WalkSQLTokens(SQL, Drv, [&](TSQLToken& T) {
        if (T.TokenType == SQLTok::Comment)
            return true;
        const QString X = AsciiLower(TrimBlanks(T.TokenString));
        if (X.isEmpty())
            return true;
        // A second statement after a ";" would run as well on drivers that take several.
        if (Ended)
            return ReadOnly = false;
        if (X == QLatin1String(";")) {
            Ended = true;
            return true;
        }
        if (T.TokenType == SQLTok::String)
            return true;
        if (Count++ == 0) {
            if (!Reading.contains(X))
                return ReadOnly = false;
            Explain = X == QLatin1String("explain");
        }
        if (ReplacePending) {
            if (X != QLatin1String("("))
                return ReadOnly = false;
            ReplacePending = false;
        }
        // EXPLAIN ANALYZE runs the statement it explains.
        if (Explain && (X == QLatin1String("analyze") || X == QLatin1String("analyse")))
            return ReadOnly = false;
        if (Changing.contains(X)) {
            const bool RowLock = X == QLatin1String("update") && Count > 1
                && (Prev == QLatin1String("for") || Prev == QLatin1String("key"));
            if (X == QLatin1String("replace"))
                ReplacePending = true;
            else if (!RowLock)
                return ReadOnly = false;
        }
        Prev = X;
        return true;
    });
    return ReadOnly && Count > 0 && !ReplacePending;
}

// ---- the statement at a position ----

bool ExtractSQLStatementAtPos(const QString& ScriptSeparator, TDBDrv Drv, qint32 CursorPos,
                              QString& SQL)
{
    if (CursorPos < 1)
        CursorPos = 1;
    if (ScriptSeparator.isEmpty())
        return false;
    qint64 Start = 1;
    qint64 End = SQL.size();
    QByteArray Bytes = SQLTextToBytes(SQL);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream);
    Parser.SetDBDrv(Drv);
    qint64 P = 1;
    QString Prev;
    try {
        while (Parser.NextToken() != SQLTok::EndOfText) {
            const QString X = Parser.TokenString();
            const qint64 L = Parser.TokenBlanks().size() + X.size();
            if (!X.isEmpty() && (X.front() == QLatin1Char('\'') || X.front() == QLatin1Char('"') ||
                                 (Drv == ddMYSQL && X.front() == QLatin1Char('`')))) {
                P += L;
                continue;
            }
            const bool Separator = X == ScriptSeparator || X == QLatin1String(";");
            bool Boundary = Separator;
            if (!Boundary && Parser.Token() == SQLTok::Symbol && X.size() <= 12) {
                if (IsAnyWord(X, {"SELECT", "WITH"}))
                    Boundary = Prev != QLatin1String("(");
                else if (SameWord(X, "UNION") ||
                         (Drv == ddORA && IsAnyWord(X, {"MINUS", "INTERSECT"})) ||
                         ((Drv == ddPGSQL || Drv == ddDB2) && SameWord(X, "EXCEPT")))
                    Boundary = true;
                else {
                    // The kind that the word alone would give a statement.
                    const QString W = AsciiLower(X);
                    switch (GetSQLStatementKindByWords(W, QString(), Drv, W)) {
                    case stkCall: case stkInsert: case stkUpdate: case stkMerge:
                    case stkDelete: case stkDDL: case stkGrant:
                        Boundary = true;
                        break;
                    default:
                        break;
                    }
                }
            }
            if (Boundary) {
                if (CursorPos < P) {
                    End = P;
                    break;
                }
                Start = Separator ? P + L : P;
            }
            P += L;
            Prev = X;
        }
    } catch (const EKMParserError&) {
        // What was read so far decides.
    }
    SQL = SQL.mid(Start - 1, qMax<qint64>(0, End - Start + 1));
    return true;
}

// ---- tables and aliases ----

namespace {

QString NormalTableName(const QString& Name, TDBDrv Drv)
{
    if (!DBDrvSupportsSchemas(Drv) && !IsFileFormatDBDrv(Drv))
        return Name;
    const TIdentifierCase Case = DBDrvIdentifierCase(Drv);
    QStringList Parts = Name.split(QLatin1Char('.'));
    for (QString& Part : Parts) {
        if (IsDoubleQuotedIdentifier(Part))
            continue;
        if (Case == icLower)
            Part = Part.toLower();
        else if (Case == icUpper)
            Part = Part.toUpper();
    }
    return Parts.join(QLatin1Char('.'));
}

void AddTableEntry(QStringList& List, const QString& Entry)
{
    if (!List.contains(Entry, Qt::CaseInsensitive))
        List.append(Entry);
}

bool IsLoneSymbolChar(const QString& S)
{
    if (S.size() != 1 || S[0].unicode() > 127)
        return false;
    const char16_t C = S[0].unicode();
    return !((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
             C == '$' || C == '_');
}

// Whether an entry can be a table name or an alias: an identifier that is no reserved word of
// standard SQL, or a quoted or bracketed name. Punctuation, numbers and the keywords of a
// derived table ("select", "*", "from") are neither.
bool IsNameEntry(const QString& E)
{
    if (E.isEmpty())
        return false;
    const QChar C = E.front();
    if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('['))
        return true;
    return (C.isLetter() || C == QLatin1Char('_') || C == QLatin1Char('$')) && !IsSQLKeyword(E, ddBdeStd);
}

} // namespace

void GetSQLTableNames(const QString& SQL, const QString& ScriptSeparator, TDBDrv Drv,
                      qint32 CursorPos, bool TablesOnly, QStringList& List)
{
    QString Statement = SQL;
    ExtractSQLStatementAtPos(ScriptSeparator, Drv, CursorPos, Statement);
    TSQLTokens Tokens = TokenizeSQL(Statement, Drv);
    if (Tokens.size() > 2 && IsText(Tokens.front(), "(") && IsText(Tokens.back(), ")")) {
        Tokens.removeLast();
        Tokens.removeFirst();
    }
    if (Tokens.size() <= 2)
        return;

    // First pass: the tokens of the table regions (FROM ..., INSERT INTO ..., UPDATE ...,
    // MERGE INTO ... USING ...), each region ended by a "," entry.
    QStringList Scratch;
    bool InTables = false;
    bool MergeMode = false;
    const QString& F = Tokens.front().TokenString;
    QString PrevWord;
    QStringList Stack;  // "(" and "FROM" markers
    for (qsizetype I = 0; I < Tokens.size(); ++I) {
        const QString& S = Tokens[I].TokenString;
        if (S == QLatin1String("(")) {
            if (InTables && SameWord(PrevWord, "FROM"))
                Stack.append(QStringLiteral("FROM"));
            Stack.append(QStringLiteral("("));
        } else if (S == QLatin1String(")") && !Stack.isEmpty()) {
            if (Stack.last() == QLatin1String("(")) {
                Stack.removeLast();
                if (!Stack.isEmpty() && Stack.last() == QLatin1String("FROM"))
                    InTables = true;  // the end of a derived table
            } else {
                Stack.removeLast();
                if (!Stack.isEmpty() && Stack.last() == QLatin1String("("))
                    Stack.removeLast();
            }
        }
        if (InTables) {
            const QString Next = I + 1 < Tokens.size() ? Tokens[I + 1].TokenString : QString();
            const bool RegionEnd =
                (MergeMode && SameWord(S, "ON")) || (SameWord(F, "UPDATE") && SameWord(S, "SET")) ||
                (SameWord(F, "INSERT") && S == QLatin1String("(")) ||
                (SameWord(F, "MERGE") && SameWord(S, "WHEN")) || SameWord(S, "WHERE") ||
                (IsAnyWord(S, {"GROUP", "ORDER"}) && SameWord(Next, "BY"));
            if (RegionEnd) {
                InTables = false;
                if (MergeMode)
                    break;
                if (!Scratch.isEmpty())
                    Scratch.append(QStringLiteral(","));
                continue;
            }
            Scratch.append(MergeMode && SameWord(S, "USING") ? QStringLiteral(",") : S);
        } else if (!MergeMode && SameWord(S, "INTO") && SameWord(PrevWord, "MERGE")) {
            MergeMode = InTables = true;
        } else if (SameWord(S, "FROM") || (SameWord(S, "INTO") && SameWord(PrevWord, "INSERT")) ||
                   (SameWord(S, "UPDATE") && I == 0)) {
            InTables = true;
        }
        PrevWord = S;
    }

    // Second pass: names and aliases between the separators.
    if (Scratch.size() == 1) {
        if (TablesOnly)
            AddTableEntry(List, NormalTableName(Scratch.front(), Drv));
        return;
    }
    if (Scratch.size() < 2)
        return;
    QString Cur = IsLoneSymbolChar(Scratch.front()) ? QString() : Scratch.front();
    QString Alias;
    QString PrevEntry;
    bool InOn = false;
    int OnDepth = 0;
    for (qsizetype I = 1; I < Scratch.size(); ++I) {
        const QString& E = Scratch[I];
        if (E == QLatin1String(";"))
            break;
        if (SameWord(E, "AS")) {
            PrevEntry = E;
            continue;
        }
        const bool Sep = IsAnyWord(E, {",", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "JOIN", "ON"}) ||
                         (Drv == ddMYSQL && IsAnyWord(E, {"STRAIGHT_JOIN", "NATURAL", "CROSS"}));
        if (Sep || InOn) {
            if (TablesOnly && !Cur.isEmpty())
                AddTableEntry(List, Cur);
            Cur.clear();
            Alias.clear();
            if (InOn) {
                if (Sep && !SameWord(E, "ON") && OnDepth == 0)
                    InOn = false;
                else if (E == QLatin1String("("))
                    ++OnDepth;
                else if (E == QLatin1String(")") && OnDepth > 0)
                    --OnDepth;
            } else if (SameWord(E, "ON")) {
                InOn = true;
                OnDepth = 0;
            }
        } else {
            if (E == QLatin1String("(")) {
                Cur.clear();
            } else if (E == QLatin1String(")")) {
            } else if (SameWord(PrevEntry, "AS")) {
                Alias = E;
            } else if (Cur.isEmpty()) {
                if (IsNameEntry(E))
                    Cur = E;
            } else if (E == QLatin1String(".") || Cur.endsWith(QLatin1Char('.'))) {
                Cur += E;
            } else if (IsNameEntry(E)) {
                Alias = E;
            }
            // A name is complete when no ".part" follows it.
            const bool NameGoesOn = I + 1 < Scratch.size() && Scratch[I + 1] == QLatin1String(".");
            if (TablesOnly && !Cur.isEmpty() && !Cur.endsWith(QLatin1Char('.')) && Alias.isEmpty()) {
                if (!NameGoesOn)
                    AddTableEntry(List, NormalTableName(Cur, Drv));
            } else if (!Cur.isEmpty() && !Alias.isEmpty()) {
                AddTableEntry(List, TablesOnly ? NormalTableName(Cur, Drv) : Alias + QLatin1Char('=') + Cur);
                Cur.clear();
                Alias.clear();
            }
        }
        PrevEntry = E;
    }
}

QString GetSQLTableName(const QString& SQL, const QString& ScriptSeparator, TDBDrv Drv)
{
    int Froms = 0;
    WalkSQLTokens(SQL, Drv, [&Froms](TSQLToken& T) {
        if (SameWord(T.TokenString, "FROM"))
            ++Froms;
        return Froms < 2;  // a second FROM decides
    });
    if (Froms != 1)
        return QString();
    QStringList List;
    GetSQLTableNames(SQL, ScriptSeparator, Drv, qint32(SQL.size()), true, List);
    return List.isEmpty() ? QString() : List.front();
}

// ---- ORDER BY ----

QString ExtractSQLOrderBy(const QString& SQL, TDBDrv Drv)
{
    TSQLTokens Tokens = TokenizeSQL(SQL, Drv, 0, false, false, true);
    while (Tokens.size() > 2 && OuterParenthesesMatch(Tokens)) {
        Tokens.removeLast();
        Tokens.removeFirst();
    }
    bool AnyOrderBy;
    const qsizetype Order = OuterOrderBy(Tokens, AnyOrderBy);
    if (Order < 0)
        return QString();
    return TrimBlanks(JoinTokens(Tokens, Order + 2, TailStart(Tokens, Order + 2, Drv)));
}

QString RemoveSQLOrderBy(const QString& SQL, TDBDrv Drv, QString& LimitClause)
{
    LimitClause.clear();
    QString S = TrimBlanks(SQL);
    TSQLTokens Tokens = TokenizeSQL(S, Drv, 0, false, false, true);
    // Only a pair of parentheses around the whole statement is taken off.
    while (IsInParentheses(S) && OuterParenthesesMatch(Tokens)) {
        S = TrimBlanks(StripEnclosingChars(S, QLatin1Char('('), QLatin1Char(')')));
        Tokens = TokenizeSQL(S, Drv, 0, false, false, true);
    }
    bool AnyOrderBy;
    const qsizetype Order = OuterOrderBy(Tokens, AnyOrderBy);
    qsizetype Tail;
    qsizetype Keep;
    if (Order >= 0) {
        Keep = Order;
        Tail = TailStart(Tokens, Order + 2, Drv);
    } else {
        // Without an ORDER BY of its own the tail follows the last FROM of the outer level.
        qsizetype From = 1;
        qsizetype Depth = 0;
        for (qsizetype I = 0; I < Tokens.size(); ++I) {
            if (IsText(Tokens[I], "("))
                ++Depth;
            else if (IsText(Tokens[I], ")"))
                --Depth;
            else if (Depth == 0 && SameWord(Tokens[I].TokenString, "FROM"))
                From = I + 1;
        }
        Tail = TailStart(Tokens, From, Drv);
        Keep = Tail;
        if (AnyOrderBy && Tail == Tokens.size())
            return SQL;  // the ORDER BY belongs to a subquery
    }
    LimitClause = JoinTokens(Tokens, Tail, Tokens.size());
    return JoinTokens(Tokens, 0, Keep);
}

// ---- comments, first word, names ----

QString RemoveSQLComments(const QString& SQL, TDBDrv Drv)
{
    const QString Trailing = SQL.mid(RightTrimmedLength(SQL));
    // The text is rebuilt in one walk, without an array of its tokens.
    QString R;
    R.reserve(SQL.size());
    WalkSQLTokens(SQL, Drv, [&R](TSQLToken& T) {
        if (T.TokenType != SQLTok::EndOfText) {
            R += T.BlanksBeforeToken;
            R += T.TokenString;
        }
        return true;
    }, 0, false, false, true);
    R += Trailing;  // in place: a long result is not copied once more
    return R;
}

QString UncommentSQL(const QString& SQL, TDBDrv Drv)
{
    const QString Trailing = SQL.mid(RightTrimmedLength(SQL));
    QString R;
    R.reserve(SQL.size());
    WalkSQLTokens(SQL, Drv, [&R, Drv](TSQLToken& T) {
        if (T.TokenType == SQLTok::EndOfText)
            return true;
        R += T.BlanksBeforeToken;
        if (T.TokenType != SQLTok::Comment) {
            R += T.TokenString;
            return true;
        }
        QString C = TrimBlanks(T.TokenString);
        if (C.startsWith(QLatin1String("--"))) {
            C.remove(0, 2);
        } else if (Drv == ddMYSQL && C.startsWith(QLatin1Char('#'))) {
            C.remove(0, 1);
        } else {
            if (C.startsWith(QLatin1String("/*")))
                C.remove(0, 2);
            if (C.size() > 1 && C.indexOf(QLatin1String("*/")) == C.size() - 2)
                C.chop(2);
        }
        R += C;
        R += QStringView(T.TokenString).mid(RightTrimmedLength(T.TokenString));
        return true;
    }, 0, false, true, true);
    R += Trailing;
    return R;
}

QString GetFirstSQLWord(const QString& SQL, TDBDrv Drv)
{
    QByteArray Bytes = SQLTextToBytes(SQL);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream);
    Parser.SetDBDrv(Drv);
    QString Word;
    try {
        for (;;) {
            const char16_t T = Parser.NextToken();
            Word = Parser.TokenString();
            if (T == SQLTok::EndOfText || (T != SQLTok::Comment && Word != QLatin1String("(")))
                break;
        }
    } catch (const EKMParserError&) {
        // The last token read stands.
    }
    return AsciiLowerCase(Word);
}

QString UnquoteSQLName(const QString& Name, TDBDrv Drv)
{
    const TSQLTokens Tokens = TokenizeSQL(Name, Drv);
    QString R;
    // Doubled quote characters inside a quoted part stand for one.
    for (const TSQLToken& T : Tokens) {
        const QString& X = T.TokenString;
        if (IsQuotedWith(X, QLatin1Char('\'')))
            R += UnquoteIdentifier(X, qsSingleQuotes);
        else if (IsQuotedWith(X, QLatin1Char('"')))
            R += UnquoteIdentifier(X, qsDoubleQuotes);
        else if (Drv == ddMYSQL && IsQuotedWith(X, QLatin1Char('`')))
            R += UnquoteIdentifier(X, qsBackQuotes);
        else
            R += X;
    }
    return R;
}
