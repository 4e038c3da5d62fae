// The help page of expression functions against the engine: every function that a report's
// expressions can call has its row on the page, with its arguments, what it returns and an
// example, and every example whose exact result the page states gives that result when a report
// evaluates it.
#include "ReportTestSupport.h"

#include "KMReport_Routines.h"
#include "kmCalculator.h"
#include "kmTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

QString Unescaped(QString Html)
{
    Html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    Html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    Html.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    Html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    Html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return Html;
}

struct TPageRow {
    QString Name, Example, Result;
    bool Exact = false;
};

// The rows of the page's function tables: name, arguments, what it returns, an example, its result
// (an exact result stands in <samp>).
QList<TPageRow> PageRows(const QString& Html)
{
    static const QRegularExpression Row(QStringLiteral(
        "<tr><td><code>([a-z_]+)</code></td><td>([^\\n]+?)</td><td>([^\\n]+?)</td><td><code>([^\\n]+?)</code></td>"
        "<td>([^\\n]*?)</td></tr>"));
    static const QRegularExpression Exact(QStringLiteral("^<samp>([^<]*)</samp>"));
    QList<TPageRow> Rows;
    for (auto It = Row.globalMatch(Html); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        TPageRow R;
        R.Name = M.captured(1);
        R.Example = Unescaped(M.captured(4));
        const QRegularExpressionMatch E = Exact.match(M.captured(5));
        R.Exact = E.hasMatch();
        R.Result = R.Exact ? Unescaped(E.captured(1)) : M.captured(5);
        EXPECT_FALSE(M.captured(2).trimmed().isEmpty()) << R.Name.toStdString();
        EXPECT_FALSE(M.captured(3).trimmed().isEmpty()) << R.Name.toStdString();
        EXPECT_FALSE(R.Exact ? false : R.Result.trimmed().isEmpty()) << R.Name.toStdString();
        Rows << R;
    }
    return Rows;
}

} // namespace

TEST(FunctionsPage, ListsEveryFunctionAndItsExamplesGiveTheirResults)
{
    RegisterTestObjects();
    QFile Page(kmtest::SourceDir() + QStringLiteral("/help/expression-functions.htm"));
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    const QList<TPageRow> Rows = PageRows(QString::fromUtf8(Page.readAll()));

    // Every function of the report's calculator, and no other name, has one row.
    QSet<QString> Known;
    for (const QString& List : {ReportFunctionNames, kmCalcFunctionsWithParams, kmCalcFunctionsWithoutParams})
        for (const QString& Name : List.split(u',', Qt::SkipEmptyParts))
            Known.insert(Name);
    ASSERT_GE(Known.size(), 90);
    QSet<QString> Listed;
    for (const TPageRow& R : Rows) {
        EXPECT_TRUE(Known.contains(R.Name)) << "not a function: " << R.Name.toStdString();
        EXPECT_FALSE(Listed.contains(R.Name)) << "listed twice: " << R.Name.toStdString();
        Listed.insert(R.Name);
        // The example shows the function it stands for, and the expression builder would take it.
        EXPECT_TRUE(R.Example.contains(R.Name)) << R.Name.toStdString() << ": " << R.Example.toStdString();
        QString ErrMsg;
        qint32 ErrPos = 0, ErrLen = 0;
        EXPECT_TRUE(CheckExpressionSyntax(R.Example, ctKmReport, ReportFunctionNames + QStringLiteral("VARIABLES,"), false,
                                          ErrMsg, ErrPos, ErrLen))
            << R.Example.toStdString() << ": " << ErrMsg.toStdString();
    }
    for (const QString& Name : Known)
        EXPECT_TRUE(Listed.contains(Name)) << "missing: " << Name.toStdString();

    // The exact results are the engine's.
    TKMReport Report;
    int Checked = 0;
    for (const TPageRow& R : Rows) {
        if (!R.Exact)
            continue;
        ++Checked;
        SCOPED_TRACE(R.Example.toStdString());
        QString Value;
        const QString Fault = RaisedMessage([&] { Value = Report.ExpressionValue(R.Example, nullptr); });
        EXPECT_TRUE(Fault.isEmpty()) << Fault.toStdString();
        EXPECT_EQ(Value, R.Result);
    }
    EXPECT_GE(Checked, 50);
}
