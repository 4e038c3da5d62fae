#include "kmConnStrUtils.h"

namespace kmConnStr {

namespace {

// Reads a value that starts at P (blanks skipped) and returns it; P ends past the value, at the
// ";" that ends the item or at the end of the text.
QString ReadValue(const QString& S, qsizetype& P)
{
    const qsizetype N = S.size();
    while (P < N && S.at(P).isSpace() && S.at(P) != QLatin1Char(';'))
        ++P;
    if (P < N && (S.at(P) == QLatin1Char('{') || S.at(P) == QLatin1Char('"') || S.at(P) == QLatin1Char('\''))) {
        const QChar Close = S.at(P) == QLatin1Char('{') ? QLatin1Char('}') : S.at(P);
        QString V;
        ++P;
        while (P < N) {
            if (S.at(P) == Close) {
                if (P + 1 < N && S.at(P + 1) == Close) {
                    V += Close;
                    P += 2;
                    continue;
                }
                ++P;
                break;
            }
            V += S.at(P++);
        }
        // Anything after the closing character up to the ";" belongs to the item.
        while (P < N && S.at(P) != QLatin1Char(';'))
            ++P;
        return V;
    }
    const qsizetype From = P;
    while (P < N && S.at(P) != QLatin1Char(';'))
        ++P;
    return S.mid(From, P - From).trimmed();
}

} // namespace

QList<TItem> Items(const QString& ConnectionString)
{
    QList<TItem> R;
    const QString& S = ConnectionString;
    qsizetype P = 0;
    qsizetype N = S.size();
    if (N > 0 && S.at(0) == QLatin1Char('"')) {
        P = 1;
        if (N > 1 && S.at(N - 1) == QLatin1Char('"'))
            --N;
    }
    const QString Inner = S.left(N);
    while (P < N) {
        TItem Item;
        Item.Start = P;
        const qsizetype Eq = Inner.indexOf(QLatin1Char('='), P);
        const qsizetype Semi = Inner.indexOf(QLatin1Char(';'), P);
        if (Eq < 0 || (Semi >= 0 && Semi < Eq)) {
            // An item without "=": a key alone.
            const qsizetype End = Semi < 0 ? N : Semi;
            Item.Key = Inner.mid(P, End - P).trimmed();
            P = End;
        } else {
            Item.Key = Inner.mid(P, Eq - P).trimmed();
            P = Eq + 1;
            while (P < N && S.at(P).isSpace() && S.at(P) != QLatin1Char(';'))
                ++P;
            Item.ValueStart = P;
            Item.Value = ReadValue(Inner, P);
            Item.ValueEnd = P;
            while (Item.ValueEnd > Item.ValueStart && S.at(Item.ValueEnd - 1).isSpace())
                --Item.ValueEnd;
        }
        if (P < N)
            ++P;  // the ";"
        Item.End = P;
        if (!Item.Key.isEmpty() || !Item.Value.isEmpty())
            R.append(Item);
    }
    return R;
}

bool IsPasswordKey(const QString& Key)
{
    const QString K = Key.simplified();
    return K.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0
        || K.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || K.endsWith(QLatin1String("DATABASE PASSWORD"), Qt::CaseInsensitive)
        || K.compare(QLatin1String("Jet OLEDB:New Database Password"), Qt::CaseInsensitive) == 0;
}

const TItem* FindItem(const QList<TItem>& Items, const QString& Key)
{
    const QString K = Key.trimmed();
    for (const TItem& I : Items)
        if (I.Key.compare(K, Qt::CaseInsensitive) == 0)
            return &I;
    return nullptr;
}

QString WithoutPassword(const QString& ConnectionString)
{
    // Every password item goes, from the last to the first so that the places stay valid.
    QString S = ConnectionString;
    const QList<TItem> All = Items(S);
    for (qsizetype I = All.size() - 1; I >= 0; --I)
        if (IsPasswordKey(All[I].Key))
            S.remove(All[I].Start, All[I].End - All[I].Start);
    return S;
}

} // namespace kmConnStr
