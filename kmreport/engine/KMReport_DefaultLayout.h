#pragma once
// The ready table layout of a new or emptied report: a title, one column per field with a
// header label and a data object, group headers, group, page and report totals, and a page
// footer with the report file name and the page number, in one of six looks (schemes).
//
// It needs no window: the band heights come from the text height of the forms' font, which a
// QFontMetrics of that font gives. The report wizard and the designer's scheme commands call it.
#include <QFont>
#include <QString>
#include <QStringList>

class TKMReport;

// The looks, in the order of the wizard's scheme list and the tags of the designer's menu.
enum TKMDefaultScheme : qint32 {
    dsTableModern = 0,
    dsTableClassic = 1,
    dsElegant = 2,
    dsShadowed = 3,
    dsRounded = 4,
    dsGrayed = 5,
};
inline constexpr qint32 DefaultSchemeCount = 6;

// The English names of the schemes ("Table Look Modern" .. "Grayed").
QString DefaultSchemeName(qint32 Scheme);

// The text of a totals expression: the sum of field FieldName over the records of level Level
// (1 group, -1 page, 0 report), with the name written as the calculator's string literal.
QString DefaultTotalsExpression(qint32 Level, const QString& FieldName);

// Lays Report out (an empty report whose data options are set). FieldList: the columns in
// order (field names, or "kst_expr(...)" entries for computed columns); null takes the field
// names of the report's open data set, and a closed one gives no columns. FormFont gives the
// text height the band heights are made of (the forms' Tahoma 8 pt when omitted). Afterwards
// the report is not modified.
void BuildDefaultReport(const QStringList* FieldList, const QString& Title, qint32 Scheme, bool ShowTitle,
                        bool ShowFileName, bool ShowTotals, bool ShowGroupHeaders, bool ShowGroupFooters,
                        bool ShowPageTotals, bool ShowPageNumbers, TKMReport* Report, const QFont& FormFont);
void BuildDefaultReport(const QStringList* FieldList, const QString& Title, qint32 Scheme, bool ShowTitle,
                        bool ShowFileName, bool ShowTotals, bool ShowGroupHeaders, bool ShowGroupFooters,
                        bool ShowPageTotals, bool ShowPageNumbers, TKMReport* Report);
