/*
 * Throwing text-to-integer conversion and two number-to-text helpers that ignore the locale.
 */
#pragma once
// TEMPORARY: stands in for the formatting layer until it is merged; removed then.
#include <QString>
#include <exception>

class EConvertError : public std::exception {
public:
    explicit EConvertError(const QString& M) : FMessage(M), FUtf8(M.toUtf8()) {}
    // The bytes live in a member so that the returned pointer stays valid as long as the
    // exception.
    const char* what() const noexcept override { return FUtf8.constData(); }
    QString Message() const { return FMessage; }
private:
    QString FMessage;
    QByteArray FUtf8;
};

inline int StrToInt(const QString& S)
{
    bool ok = false;
    const int v = S.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

inline QString FormatFloatInvariant(const QString& Mask, double V)
{
    // Only the mask's length counts: "0.00" has four characters and gives two decimals.
    const int d = int(Mask.size()) - 2;
    if (d <= 0)
        return QString::number(qint64(V + 0.5));
    return QString::number(V, 'f', d);
}

inline QString FloatToStrInvariant(double V)
{
    return QString::number(V, 'g', 15);
}
