#pragma once
// SQL text: a tokenizer whose quoting and comment rules follow the database kind and that keeps
// the blank text before every token (so that the tokens rebuild the text exactly), the token
// array built from it with its helpers, the reserved words of each SQL dialect, and the
// analysis of statements built on the tokens (kind of a statement, the statement under a
// cursor, its tables and aliases, its ORDER BY, comments).
#include "KMTextTokenizer.h"
#include "kmTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Type codes of SQL tokens; any other code is a single character whose code is the type.
namespace SQLTok {
constexpr char16_t EndOfText = 0;
constexpr char16_t Symbol = 1;     // identifier, or a name in square brackets with its brackets
constexpr char16_t String = 2;     // quoted string or quoted name, with its quotes
constexpr char16_t Integer = 3;    // digits, optionally after a minus; also a minus alone
constexpr char16_t Float = 4;      // number with a fraction, exponent or suffix letter
constexpr char16_t Comment = 5;    // the whole comment with its markers
constexpr char16_t Parameter = 6;  // a colon and the parameter name
constexpr char16_t Macro = 7;      // a name between "<<" and ">>", brackets included
} // namespace SQLTok

struct TSQLToken {
    QString TokenString;        // the text exactly as written
    QString BlanksBeforeToken;  // the blank text kept before it
    char16_t TokenType = 0;
    QString AddData;            // a parameter's type named in a following "ParamType" comment
};
Q_DECLARE_TYPEINFO(TSQLToken, Q_RELOCATABLE_TYPE);
using TSQLTokens = QList<TSQLToken>;

class TKMSQLParser : public TKMTextTokenizer {
public:
    explicit TKMSQLParser(QIODevice* Stream, qint32 BufferSize = DefaultTokenizerBufferSize);

    TDBDrv DBDrv() const { return FDBDrv; }
    void SetDBDrv(TDBDrv Value) { FDBDrv = Value; }

    using TKMTextTokenizer::HexToBinary;
    using TKMTextTokenizer::TokenComponentIdent;

    // Whether a string, quoted name, comment or dollar quote read so far ran to the end of
    // the text without its closing mark.
    bool Unterminated() const { return FUnterminated; }

protected:
    char16_t ReadToken() override;

private:
    // The end of a string in Quote from its opening quote at Pos (doubled quotes stand for
    // one, a backslash escapes the next byte when BackslashEscapes is set); notes a string the
    // text ends inside.
    qint64 ScanClosedQuote(qint64 Pos, char Quote, bool BackslashEscapes);
    // The end of a block comment whose body starts at Pos (nested ones on PostgreSQL).
    qint64 ScanBlockComment(qint64 Pos);
    // The end of a PostgreSQL dollar-quoted string whose "$" is at Pos, or -1 when no tag
    // opens there ("$1" is a parameter).
    qint64 ScanDollarQuote(qint64 Pos);

    TDBDrv FDBDrv = ddBdeStd;
    bool FUnterminated = false;
    // Where the last failed look for a ">>" after "<<" stopped: a "<<" that starts before it
    // fails the same way, so runs of "<" are not scanned again and again.
    qint64 FMacroFailEnd = -1;
};

// The bytes that the SQL tokenizers read for a text: UTF-8 with its byte-order mark when the
// text holds characters outside ASCII (or begins with a byte-order mark), otherwise its bytes.
QByteArray SQLTextToBytes(const QString& SQL);

// The tokens of SQL in text order. TokenTypeFilter keeps one type only (0: all); UniqueOnly
// drops repeated texts (compared upper-cased); comments are kept only with IncludeComments;
// blanks only with KeepBlanks; MaxCount above 0 stops after that many tokens (tested from the
// second token on). A text without tokens gives one token of type 0. Tokenizer errors pass on.
TSQLTokens TokenizeSQL(const QString& SQL, TDBDrv Drv, char16_t TokenTypeFilter = 0,
                       bool UniqueOnly = false, bool IncludeComments = false,
                       bool KeepBlanks = false, qint32 MaxCount = 0,
                       qint32 BufferSize = DefaultTokenizerBufferSize);
// The tokens that TokenizeSQL gives with the same arguments, handed to Visit one at a time in
// text order and not kept: a walk over a long script holds one token at a time. Visit may move
// from the token; it returns false to stop the walk. Tokenizer errors pass on.
void WalkSQLTokens(const QString& SQL, TDBDrv Drv, const std::function<bool(TSQLToken&)>& Visit,
                   char16_t TokenTypeFilter = 0, bool UniqueOnly = false,
                   bool IncludeComments = false, bool KeepBlanks = false,
                   qint32 BufferSize = DefaultTokenizerBufferSize);
// Every token of a text, comments included, in compact form: the bytes the tokenizer read
// (see SQLTextToBytes) and, for each token, its kind and where it ends in them (it starts at
// the first byte behind the blanks that follow the previous one). A token's text and blanks
// are made only when asked for, so a dump of many millions of tokens costs eight bytes a token
// beside its bytes. Token I equals the token I of TokenizeSQL(SQL, Drv, 0, false, true, true).
class TSQLTokenList {
public:
    qsizetype size() const { return FSpans.size(); }
    bool isEmpty() const { return FSpans.isEmpty(); }

    char16_t Type(qsizetype I) const { return char16_t(FSpans[I] & 0xFFFF); }
    // Byte offset of the token in Bytes() (the tokenizer's source position).
    qint64 Position(qsizetype I) const;
    qint64 EndPosition(qsizetype I) const { return qint64(FSpans[I] >> 16); }
    // The token's bytes; valid while this list lives.
    QByteArrayView TokenBytes(qsizetype I) const
    {
        const qint64 Start = Position(I);
        return QByteArrayView(FBytes.constData() + Start, EndPosition(I) - Start);
    }
    QString Text(qsizetype I) const;    // the text exactly as written
    QString Blanks(qsizetype I) const;  // the blank text before it
    // The token in the form TokenizeSQL gives it.
    TSQLToken Token(qsizetype I) const;
    const QByteArray& Bytes() const { return FBytes; }

private:
    friend TSQLTokenList TokenizeSQLCompact(const QString& SQL, TDBDrv Drv, qint32 BufferSize);
    qint64 BlanksStart(qsizetype I) const { return I == 0 ? FFirstBlank : EndPosition(I - 1); }
    QByteArray FBytes;
    qint64 FFirstBlank = 0;  // where the first token's blanks start (behind a byte-order mark)
    QList<quint64> FSpans;   // end position in the upper 48 bits, the type in the lower 16
};

// The tokens of SQL in compact form; a text without tokens gives one token of type 0.
// Tokenizer errors pass on.
TSQLTokenList TokenizeSQLCompact(const QString& SQL, TDBDrv Drv,
                                 qint32 BufferSize = DefaultTokenizerBufferSize);
qint32 IndexOfSQLToken(const QString& TokenText, const TSQLTokens& Tokens);
void DeleteSQLToken(TSQLTokens& Tokens, qint32 Index);
// Whether the tokens of Phrase occur in Tokens one after another (texts compared in ASCII
// lower case, types equal).
bool SQLTokensContain(const QString& Phrase, const TSQLTokens& Tokens, TDBDrv Drv,
                      bool IncludeComments, bool KeepBlanks);
// The same over the compact tokens of a text, its comments passed over (as in the tokens of
// TokenizeSQL(SQL, Drv)).
bool SQLTokensContain(const QString& Phrase, const TSQLTokenList& Tokens, TDBDrv Drv);
// Whether Word is a reserved word of the SQL dialect of Drv (InterBase, PostgreSQL, Ingres,
// Oracle, SQL Server, MySQL/MariaDB, Sybase; standard SQL for every other kind).
bool IsSQLKeyword(const QString& Word, TDBDrv Drv);

// The kind of a statement; 6 to 10 are the kinds that return rows.
enum TSQLStatementKind : quint8 {
    stkOther = 0,
    stkCall = 1,
    stkInsert = 2,
    stkUpdate = 3,
    stkMerge = 4,
    stkDelete = 5,
    stkInsertReturning = 6,
    stkUpdateReturning = 7,
    stkMergeReturning = 8,
    stkDeleteReturning = 9,
    stkSelect = 10,
    stkDDL = 11,
    stkGrant = 12,
    stkUndetermined = 15
};

TSQLStatementKind GetSQLStatementKind(const QString& SQL, TDBDrv Drv);
// Whether SQL is one statement that only reads and returns rows: a query (SELECT, WITH ...
// SELECT, VALUES, TABLE, SHOW, DESCRIBE, EXPLAIN without ANALYZE) and nothing behind it but
// comments and a final ";". Data changes, also those that return rows, SELECT ... INTO and
// table maintenance are not.
// Function and clause names that reach the server's files, its programs or other servers are
// no reading either (COPY, lo_export, pg_read_file, dblink, INTO OUTFILE, LOAD_FILE, ...), nor
// is a text that ends inside a string, quoted name, comment or dollar quote.
bool IsReadOnlyQuery(const QString& SQL, TDBDrv Drv);
// The first function or clause of SQL that reads, lists or writes the server's files, runs a
// program there or reaches another server from it, in upper case ("LO_EXPORT", "INTO OUTFILE",
// "COPY"); empty when there is none. Quoted names count as the names they quote.
QString SQLServerFileAccess(const QString& SQL, TDBDrv Drv);
// Whether the text ends inside a string, quoted name, comment or dollar quote (or cannot be
// read at all), so that its tokens are not those the server would read.
bool SQLTextEndsInsideToken(const QString& SQL, TDBDrv Drv);
// The kind that the first two words of a statement give (lower case).
TSQLStatementKind GetSQLStatementKindByWords(const QString& W1, const QString& W2, TDBDrv Drv,
                                             const QString& LowerSQL);
// Narrows SQL to the statement around the 1-based character position CursorPos; false and
// SQL unchanged when ScriptSeparator is empty.
bool ExtractSQLStatementAtPos(const QString& ScriptSeparator, TDBDrv Drv, qint32 CursorPos,
                              QString& SQL);
// Adds the tables of the statement at CursorPos to List: their names with TablesOnly,
// otherwise one "alias=table" entry for each table that has an alias. Entries already in List
// (compared without regard to case) are not added again.
void GetSQLTableNames(const QString& SQL, const QString& ScriptSeparator, TDBDrv Drv,
                      qint32 CursorPos, bool TablesOnly, QStringList& List);
// The one table of a statement with exactly one FROM; empty otherwise.
QString GetSQLTableName(const QString& SQL, const QString& ScriptSeparator, TDBDrv Drv);
// The column list of the outermost ORDER BY (without a row-limiting tail); empty when none.
QString ExtractSQLOrderBy(const QString& SQL, TDBDrv Drv);
// The statement without its outermost ORDER BY; the row-limiting and locking tail of the
// statement (LIMIT, OFFSET, FETCH, FOR, ... as the kind knows them) goes to LimitClause with
// its blanks, so that a caller can put its own ORDER BY in front of it.
QString RemoveSQLOrderBy(const QString& SQL, TDBDrv Drv, QString& LimitClause);
QString RemoveSQLComments(const QString& SQL, TDBDrv Drv);
// The text with its comment markers removed, so that commented-out text becomes part of it.
QString UncommentSQL(const QString& SQL, TDBDrv Drv);
// The first word of the text (comments and "(" passed over) with its ASCII letters in lower case
// (keywords fold the same whatever the user's locale).
QString GetFirstSQLWord(const QString& SQL, TDBDrv Drv);
// The object name without quotes and blanks; square brackets stay.
QString UnquoteSQLName(const QString& Name, TDBDrv Drv);
