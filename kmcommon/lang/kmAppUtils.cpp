/*
 * Supplies small helpers built on the loaded language pack, the calendar and the file system. The
 * words for yes and no serve both ways: one function shows them and another tests typed input
 * against the same string. The date helper settles year and month first and only then asks for the
 * month's length.
 */
#include "kmAppUtils.h"

#include "kmFileUtils.h"
#include "kmLang.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

QString YesNoText(bool Value)
{
    return GetLangStr(Value ? 40082 : 40083);
}

bool IsYesText(const QString& Text)
{
    const QString Yes = GetLangStr(40082);
    if (Text.isEmpty())
        return false;
    // Only the first letter is raised: with "Yes" in the pack, "y" becomes "Y" and passes as a
    // leading part, while "yE" becomes "YE" and fails.
    const QString S = QLocale().toUpper(Text.left(1)) + Text.mid(1);
    if (S.compare(Yes, Qt::CaseInsensitive) == 0)
        return true;
    return Yes.startsWith(S, Qt::CaseSensitive);
}

QString ColorComboItemName(qint32 Index)
{
    if (Index >= 1 && Index <= 15)
        return GetLangStr(Index + 40601);
    if (Index >= 16 && Index <= 23)
        return GetLangStr(40617) + QLatin1Char(' ') + QString::number(Index - 15);
    return GetLangStr(40601);
}

quint16 MonthDayCount(quint16 Month, quint16 Year)
{
    switch (Month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    default: {
        // The full Gregorian rule: 2000 was a leap year, 2100 is none.
        const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
        return Leap ? 29 : 28;
    }
    }
}

TDateTime PeriodBoundaryDate(qint32 Kind, const QDate& Today)
{
    int Year = Today.year(), Month = Today.month(), Day = 1;
    // In January the step back crosses the year: kind 3 on 15 January 2024 gives December 2023 and
    // then day 31.
    if (Kind == 2 || Kind == 3) {
        if (--Month < 1) {
            Month = 12;
            --Year;
        }
    }
    if (Kind == 1 || Kind == 3)
        Day = MonthDayCount(quint16(Month), quint16(Year));
    return EncodeDate(Year, Month, Day);
}

TDateTime PeriodBoundaryDate(qint32 Kind)
{
    return PeriodBoundaryDate(Kind, QDate::currentDate());
}

QString UniqueFileName(const QString& Folder, const QString& BaseName, const QString& Ext, bool WithFolder,
                       bool WithExt)
{
    const QString F = Folder.isEmpty() ? QStringLiteral("/") : AppendBackslash(Folder);
    // A dangling link takes its name too: a file written under it would land elsewhere.
    auto Taken = [&](const QString& Name) {
        const QFileInfo Info(ToSlashes(F + Name + Ext));
        return Info.isSymLink() || Info.exists();
    };
    QString Name = BaseName;
    // The plain name is tried first; with "Report" and "Report1" taken, the result is "Report2".
    for (qint64 N = 1; Taken(Name); ++N)
        Name = BaseName + QString::number(N);
    QString Result = WithFolder ? F + Name : Name;
    if (WithExt)
        Result += Ext;
    return Result;
}
