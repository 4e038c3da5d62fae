#pragma once
// The SQL highlighter of the code editors: a QScintilla lexer that styles the text with the
// program's SQL tokenizer (KMSQLParser), so that the editor colours keywords, strings,
// comments, parameters and macros exactly as the rest of the program splits a statement.
// Styling is incremental: it restarts at the first line that does not begin inside a token
// (kept as the line state) and reads only as far as the editor asks, plus whole lines.
#include "kmTypes.h"

#include <Qsci/qscilexercustom.h>
#include <QList>

// The dialects the editor's SQL highlighter offers.
enum TSQLDialect : quint8 {
    sqlStandard, sqlInterbase6, sqlMSSQL7, sqlMySQL, sqlOracle, sqlSybase, sqlIngres,
    sqlMSSQL2K, sqlPostgres, sqlNexus
};

class TSynSQLSyn : public QsciLexerCustom {
    Q_OBJECT
public:
    // The styles, one per kind of token; Symbol is the style of operators and brackets.
    enum TStyle : int {
        stSpace = 0, stComment = 1, stString = 2, stNumber = 3, stKey = 4, stSymbol = 5,
        stIdentifier = 6, stVariable = 7, stMacro = 8
    };
    static constexpr int StyleCount = 9;

    explicit TSynSQLSyn(QObject* Parent = nullptr);

    TSQLDialect SQLDialect() const { return FSQLDialect; }
    // Also sets the database kind whose quoting and comment rules the tokenizer follows.
    void SetSQLDialect(TSQLDialect Value);
    TDBDrv DBDrv() const { return FDBDrv; }
    void SetDBDrv(TDBDrv Value);

    const char* language() const override { return "SQL"; }
    QString description(int Style) const override;
    QColor defaultColor(int Style) const override;
    QFont defaultFont(int Style) const override;
    QColor defaultPaper(int Style) const override;
    void styleText(int Start, int End) override;

    // The style a token of the given tokenizer type and text gets.
    int StyleOfToken(char16_t Type, const QString& Text) const;
    // The token that covers the byte position Pos of the editor's text: its start and end (byte
    // positions) and style; false when Pos lies in blanks or outside the text.
    bool TokenAt(qint64 Pos, qint64& TokStart, qint64& TokEnd, int& Style) const;

private:
    // Tokenizes the editor's text from the line start From (where no token is open) far enough
    // to cover To, giving every token with its style in Out, in order; returns the end of the
    // text read (a line start or the end of the text), where no token is open.
    struct TStyledToken {
        qint64 Start, End;
        int Style;
    };
    qint64 ScanTokens(qint64 From, qint64 To, QList<TStyledToken>& Out) const;
    // The start of the line at or before Pos where no token continues from the line before.
    qint64 RestartPos(qint64 Pos) const;

    TSQLDialect FSQLDialect = sqlStandard;
    TDBDrv FDBDrv = ddBdeStd;
};

// The database kind whose tokenizer rules highlight a dialect.
TDBDrv SQLDialectTokenizerDrv(TSQLDialect Dialect);
