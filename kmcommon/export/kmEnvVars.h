#pragma once
// Expansion of environment variable references in a text: first every "$(NAME)" is replaced by
// the value of that process environment variable (names compared exactly), then every
// "%NAME%" that names a defined variable (names compared without regard to case). The mapping
// file readers pass a file's text through it when IS_KEXVORANT_ACTION is "Y".
//
// TkmVarParser is the tokenizer that finds the "$(" references: identifiers, numbers and single
// characters, with the blanks before each token kept. It refuses a line longer than its buffer
// ("Line too long"), so a text without line feeds must fit into 16384 bytes.
#include "kmParserBase.h"

#include <QList>
#include <QString>
#include <QStringList>

class TEncoding;

struct TVarToken {
    QString TokenString;
    QString BlanksBeforeToken;
    char16_t TokenType = 0;
};
using TVarTokens = QList<TVarToken>;

class TkmVarParser : public TkmCustomParser {
public:
    // Reads the first fill and settles the encoding (UTF-8 after its byte-order mark, else ANSI);
    // reads no token yet. Raises "Line too long" when a line of the stream does not fit into
    // the buffer.
    explicit TkmVarParser(QIODevice* Stream);
    char16_t NextToken() override;
};

// The text with both kinds of references expanded. Tokenizer errors reach the caller; an
// empty result for a non-empty text means that the "%" expansion failed.
QString ExpandEnvVars(const QString& Text);
// Number of well-formed references ("$(NAME)", or "%NAME%" with PercentSyntax) in Text; the
// names are added to Names (once each) when a list is given.
qint32 CountVarRefs(const QString& Text, bool PercentSyntax, QStringList* Names, const TEncoding* Encoding);
// The tokens of Text; MaxTokens 0 for no limit. An empty text gives one end token.
void TokenizeVarText(TVarTokens& Tokens, const QString& Text, bool KeepBlanks, qint32 MaxTokens,
                     const TEncoding* Encoding);
// The variable's value; empty when it is missing or empty.
QString GetEnvVar(const QString& Name);
// Every "%NAME%" naming a defined variable (case ignored) replaced by its value; the rest stays.
// Empty for an empty text and when the result would exceed the expansion limit.
QString ExpandEnvStrings(const QString& Text);
// Fills List (when given) with the "NAME=value" entries of the process environment; returns
// the length of the block in characters with its terminators (0 when there is none).
qint32 GetEnvironmentList(QStringList* List);
