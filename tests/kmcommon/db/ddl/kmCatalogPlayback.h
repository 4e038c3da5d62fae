#pragma once
// Recorded catalog answers played back through the data set classes, for database kinds that
// have no server here (Oracle, SQL Server). A Qt SQL driver of our own stands in for QODBC
// while a TCatalogPlayback lives: every statement that a TKMQuery or TKMConnection on its
// connection sends is logged as sent (with its bound values) and answered from the recorded
// rows of exactly that text, with the column names and ODBC column types the vendor's driver
// reports; a recorded error message fails the statement as the server would. A statement
// without a recording fails with "no recorded answer", so a test sees every unexpected text.
#include "kmDBDataSet.h"
#include "kmSqlConnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace kmtest {

// ODBC column types the catalog views come back with.
enum : int { odbcWVarChar = -9, odbcVarChar = 12, odbcNumeric = 2, odbcInteger = 4, odbcTimestamp = 93, odbcWLongVarChar = -10 };

struct TRecordedColumn {
    QString Name;
    int OdbcType = odbcWVarChar;
};

struct TRecordedAnswer {
    QList<TRecordedColumn> Columns;  // none: a statement without rows
    QList<QVariantList> Rows;
    QString Error;  // not empty: the statement fails with this server message
};

class TCatalogPlayback {
public:
    // While several live, the newest answers every statement.
    explicit TCatalogPlayback(TDBDrv Drv);
    ~TCatalogPlayback();
    TCatalogPlayback(const TCatalogPlayback&) = delete;
    TCatalogPlayback& operator=(const TCatalogPlayback&) = delete;

    // The key of a statement: its text as sent, then " <- " and the bound values each in
    // apostrophes, separated by ", ", when it has any.
    static QString Key(const QString& SQL, const QVariantList& Binds);

    // Answers for one statement text; several answers for one text are given out in order, the
    // last one again and again.
    void Rows(const QString& Key, const QList<TRecordedColumn>& Columns, const QList<QVariantList>& Rows);
    // One text column "TEXT" (or Column) with one row per value.
    void Texts(const QString& Key, const QStringList& Values, const QString& Column = QStringLiteral("TEXT"));
    void Fail(const QString& Key, const QString& Message);
    void Ok(const QString& Key);  // a statement without rows that succeeds
    // An answer for every statement that matches Pattern (a regular expression over the whole
    // key) and has no answer of its own.
    void Like(const QString& Pattern, const TRecordedAnswer& Answer);

    // Reads recorded answers from a file (see tests/fixtures/catalog/README) and returns the
    // statement keys in the order the file lists them ("LIKE: " and the pattern for a pattern).
    QStringList Load(const QString& FileName);

    // What was sent, in order (keys as above).
    QStringList Log;
    // Statements that found no recording.
    QStringList Unanswered;

    TKMConnection Connection;
    TKMQuery Query;

    // Internal: the answer for a statement (used by the driver).
    TRecordedAnswer Answer(const QString& SQL, const QVariantList& Binds);

private:
    QHash<QString, QList<TRecordedAnswer>> FAnswers;
    QList<std::pair<QString, TRecordedAnswer>> FPatterns;
    TCatalogPlayback* FPrevious;
};

// What is wrong with the shape of a script, empty when nothing: every string literal,
// double-quoted name and (with Brackets) bracketed name closed, parentheses balanced within
// each statement, and every statement (text outside "--" comment lines) ended by Terminator.
QString ScriptShapeProblem(const QString& Script, const QString& Terminator, bool Brackets);

} // namespace kmtest
