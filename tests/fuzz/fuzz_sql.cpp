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
        // A filtered scan, which makes texts for the tokens it keeps only, keeps those of the
        // token array; the walk hands on the same tokens.
        const char16_t Filter = (Data[0] & 0x40) ? SQLTok::Parameter : SQLTok::Macro;
        QStringList Kept;
        for (const TSQLToken& T : Tokens)
            if (T.TokenType == Filter)
                Kept << T.TokenString;
        QStringList Scanned;
        WalkSQLTokens(SQL, Drv, [&Scanned](TSQLToken& T) {
            Scanned << T.TokenString;
            return true;
        }, Filter);
        if (Scanned != Kept && !(Filter == SQLTok::Macro && Drv == ddORA))
            abort();
        if (TokenizeSQL(SQL, Drv, Filter).size() != Scanned.size())
            abort();
        // A phrase taken from the text is found the same way in both token forms.
        const QString Phrase = SQL.mid(SQL.size() / 3, SQL.size() / 3);
        if (SQLTokensContain(Phrase, Compact, Drv) != SQLTokensContain(Phrase, Tokens, Drv, false, false))
            abort();
        (void)IsReadOnlyQuery(SQL, Drv);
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
