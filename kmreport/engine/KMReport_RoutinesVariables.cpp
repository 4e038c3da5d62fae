// Report variable names: validity, uniqueness and the NAME=value lines.
#include "KMReport_Routines.h"

#include "kmTypes_Fields.h"

// Keeps report variable names in upper case, made of letters and digits, and distinct without
// regard to case within a list of NAME=value lines. A list is cleaned line by line: the name is
// upper-cased and checked, and one that is invalid or already taken gives way to a numbered VAR
// name.
QString VariableLineName(const QString& Line)
{
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    return Eq < 0 ? Line : Line.left(Eq);
}

namespace {

const QString VariablesPrefix = QStringLiteral("VARIABLES.");

QString WithoutVariablesPrefix(const QString& Name)
{
    // The comparison respects case, so callers convert the name to upper case first.
    return Name.startsWith(VariablesPrefix) ? Name.mid(VariablesPrefix.size()) : Name;
}

bool HasVariableName(const QStringList& Variables, const QString& Name)
{
    for (const QString& Line : Variables)
        if (VariableLineName(Line).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool IsValidNewVariableName(const QString& Name, const QStringList& Variables)
{
    const QString N = WithoutVariablesPrefix(AsciiUpperCase(Name.trimmed()));
    if (N.isEmpty() || N[0] < u'A' || N[0] > u'Z')
        return false;
    for (QChar C : N)
        if (!((C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9')))
            return false;
    return !HasVariableName(Variables, N);
}

QString MakeUniqueVariableName(const QString& BaseName, const QStringList& Variables)
{
    // Numbering starts at 1 and takes the first gap: with VAR1 in the list the answer is VAR2.
    for (qint64 N = 1;; ++N) {
        const QString Name = BaseName + QString::number(N);
        if (!HasVariableName(Variables, Name))
            return Name;
    }
}

QString BeautifyVariableName(const QString& VarName, const QStringList& Variables)
{
    const QString Name = WithoutVariablesPrefix(AsciiUpperCase(VarName.trimmed()));
    if (IsValidNewVariableName(Name, Variables))
        return Name;
    return MakeUniqueVariableName(QStringLiteral("VAR"), Variables);
}

QStringList NormalizeVariableLines(const QStringList& Lines)
{
    QStringList Result;
    for (const QString& Line : Lines) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        const QString Name = Eq < 0 ? Line : Line.left(Eq);
        const QString Value = Eq < 0 ? QString() : Line.mid(Eq + 1);
        // Names are checked against the lines finished so far: "A=1" and "a=2" become "A=1" and
        // "VAR1=2". The split is at the first equals sign, so "X=a=b" keeps the value "a=b".
        Result << BeautifyVariableName(Name, Result) + QLatin1Char('=') + Value;
    }
    return Result;
}
