#pragma once
// Oracle network alias files (tnsnames.ora): a tokenizer of their syntax and the list of the
// alias names a file defines, in file order.
#include "KMTextTokenizer.h"

#include <QList>
#include <QString>

struct TTnsNamesToken {
    QString TokenString;
    char16_t TokenType = 0;
    QString BlanksBeforeToken;
};
using TTnsNamesTokens = QList<TTnsNamesToken>;

// One alias; only Name is filled by GetTnsNames.
struct TTnsName {
    QString Name;
    QString Host;
    QString Port;
    QString Protocol;
    QString ServiceName;
};
using TTnsNames = QList<TTnsName>;

// Token types: 0 end, 1 symbol (letters, digits, "_", "$"; dots and hyphens end it), 2 string
// in single or double quotes, 3 integer, 4 float, 6 comment from "#" to the end of the line;
// any other character is a token whose type is its first byte.
class TkmTnsNamesParser : public TKMTextTokenizer {
public:
    explicit TkmTnsNamesParser(QIODevice* Stream, qint32 BufferSize = 4096);

protected:
    char16_t ReadToken() override;
};

// The aliases that FileName defines, in file order. A file that cannot be read raises
// EKMParserError; a tokenizer error while reading ends the list quietly.
TTnsNames GetTnsNames(const QString& FileName, qint32 BufferSize = 4096);
