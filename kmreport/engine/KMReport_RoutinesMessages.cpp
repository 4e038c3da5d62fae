// Messages that name their object, the message of any error, query parameters, a sort order
// put into SQL and dates with Ukrainian month names.
#include "KMReport_Routines.h"

#include "KMReport.h"
#include "KMSQLParser.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmRtlDateFormat.h"
#include "kmRtlSettings.h"

#include <array>

// --- Messages and SQL ----------------------------------------------------------------------

QString ExceptionMessage(const std::exception& E)
{
    if (const auto* X = dynamic_cast<const Exception*>(&E))
        return X->Message();
    return QString::fromUtf8(E.what());
}

QString AddObjectNameToMessage(const QString& Msg, TKMComponent* Component, TKMReport* Report)
{
    QString Name = Component ? Component->Name() : QString();
    if (Name.isEmpty() && Component && Component == Report)
        Name = QStringLiteral("Report.Grouping Expression");
    if (Name.isEmpty())
        return Msg;
    return Name + QStringLiteral(":\r\n") + Msg;
}

TParam* FindReportADOParameter(TDataSet* DataSet, const QString& Name)
{
    auto* Query = qobject_cast<TKMQuery*>(DataSet);
    if (!Query)
        return nullptr;
    for (int K = 0; K < Query->Params().Count(); ++K)
        if (Query->Params().Items(K).Name() == Name)
            return &Query->Params().Items(K);
    return nullptr;
}

QString ReplaceSQLOrderBy(const QString& SQL, const QString& SortOrder)
{
    // The row-limiting tail of the statement goes back behind the new ORDER BY: dropping it
    // would change which rows the statement returns.
    QString LimitClause;
    QString Result = RemoveSQLOrderBy(SQL, ddBdeStd, LimitClause).trimmed();
    if (!SortOrder.trimmed().isEmpty())
        Result += QStringLiteral("\r\norder by ") + SortOrder;
    if (!LimitClause.trimmed().isEmpty())
        Result += LimitClause.front().isSpace() ? LimitClause : QLatin1Char(' ') + LimitClause;
    return Result;
}

QString FormatDateTimeUkrainian(const QString& Format, double DateTime)
{
    static const std::array<QString, 12> Months{
        QStringLiteral("січня"),  QStringLiteral("лютого"),  QStringLiteral("березня"),
        QStringLiteral("квітня"), QStringLiteral("травня"),  QStringLiteral("червня"),
        QStringLiteral("липня"),  QStringLiteral("серпня"),  QStringLiteral("вересня"),
        QStringLiteral("жовтня"), QStringLiteral("листопада"), QStringLiteral("грудня")};
    QString Mask = Format;
    Mask.remove(QStringLiteral("{uk-UA}"), Qt::CaseInsensitive);
    // A copy of the settings: nothing process-wide changes for the call.
    TFormatSettings Settings = UserFormatSettings();
    Settings.LongMonthNames = Months;
    return FormatDateTime(Mask, DateTime, Settings);
}
