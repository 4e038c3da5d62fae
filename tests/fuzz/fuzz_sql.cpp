// The SQL tokenizer and the analysis built on it, for every database kind.
#include "kmFuzzSupport.h"

#include "KMSQLParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const TDBDrv Drv = TDBDrv(Data[0] % (int(ddCustom) + 1));
    const QString SQL = kmfuzz::Text(Data + 1, Size - 1);
    try {
        const TSQLTokens Tokens = TokenizeSQL(SQL, Drv);
        (void)Tokens;
        // The compact form holds the same tokens as the full token array.
        const TSQLTokens Full = TokenizeSQL(SQL, Drv, 0, false, true, true);
        const TSQLTokenList Compact = TokenizeSQLCompact(SQL, Drv);
        if (Compact.size() != Full.size())
            abort();
        for (qsizetype I = 0; I < Full.size(); ++I) {
            const TSQLToken T = Compact.Token(I);
            if (T.TokenType != Full[I].TokenType || T.TokenString != Full[I].TokenString ||
                T.BlanksBeforeToken != Full[I].BlanksBeforeToken)
                abort();
        }
        (void)GetSQLStatementKind(SQL, Drv);
        QStringList Tables;
        GetSQLTableNames(SQL, QStringLiteral(";"), Drv, qint32(SQL.size() / 2), Data[0] & 0x80, Tables);
        (void)GetSQLTableName(SQL, QStringLiteral(";"), Drv);
        (void)ExtractSQLOrderBy(SQL, Drv);
        QString Limit;
        (void)RemoveSQLOrderBy(SQL, Drv, Limit);
        (void)RemoveSQLComments(SQL, Drv);
        (void)UncommentSQL(SQL, Drv);
        (void)GetFirstSQLWord(SQL, Drv);
        QString Statement = SQL;
        (void)ExtractSQLStatementAtPos(QStringLiteral(";"), Drv, qint32(SQL.size() / 2), Statement);
    } catch (const std::exception&) {
    }
    return 0;
}
