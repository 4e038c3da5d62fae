#pragma once
// Markup text from records: the CSS classes of the HTML report export (one TCssStyle per
// class, addressed by its 1-based position), the style sheet, absolutely placed div elements
// and table rows written from arrays of records, colour normalisation, HTML escaping and line
// breaks as "<br>". Every routine is a plain function of its arguments.
#include <QList>
#include <QString>

// The layout of an HTML report: absolutely placed div elements, or one table.
enum THtmlDocumentLayout { hdlDivs, hdlTable };
enum TCssPosition { cpStatic, cpRelative, cFixed, cpAbsolute };
enum TCssHorzAlign { chaLeft, chaRight, chaCenter };
enum TCssVertAlign { cvaTop, cvaBottom, cvaMiddle };
enum TCssBorderStyle { cbsNone, cbsDotted, cbsDashed, cbsSolid, cbsDouble, cbsGroove, cbsRidge, cbsInset, cbsOutset };
enum TCssFontWeight { cfwNormal, cfwBold, cfwBolder, cfwLighter };
enum TCssFontStyle { cfsNormal, cfsItalic, cfsOblique };
enum TCssTextDecoration { ctdNone, ctdUnderline, ctdOverline, tdLineThrough };

// The font part of a class. Color: six hex digits without "#" (empty: not written);
// FontFamily: a CSS font-family list; FontSize in points (0 or less: not written).
struct TCssTextStyle {
    QString Color;
    QString FontFamily;
    TCssFontWeight FontWeight = cfwNormal;
    TCssFontStyle FontStyle = cfsNormal;
    qint32 FontSize = 0;
    TCssTextDecoration TextDecoration = ctdNone;
};

// One side of a border; a Width of 0 or less leaves the side out.
struct TCssCellBorderStyle {
    qint32 Width = 0;
    QString Color;
    TCssBorderStyle Style = cbsNone;
};

// One CSS class. Sizes in pixels (0 or less: not written); Background six hex digits without
// "#". ZIndex is never written into a rule and not compared. Without WordWrap the text does
// not wrap and, unless BlockOverflow, its overflow is hidden.
struct TCssStyle {
    TCssPosition Position = cpStatic;
    TCssTextStyle TextStyle;
    TCssHorzAlign TextHorzAlign = chaLeft;
    TCssVertAlign VertAlign = cvaTop;
    qint32 RotationAngle = 0;
    bool WordWrap = false;
    QString Background;
    TCssCellBorderStyle BorderLeft;
    TCssCellBorderStyle BorderRight;
    TCssCellBorderStyle BorderTop;
    TCssCellBorderStyle BorderBottom;
    qint32 Height = 0;
    qint32 Width = 0;
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 ZIndex = 0;
    qint32 Padding = 0;
    bool BlockOverflow = false;
};
using TCssStyles = QList<TCssStyle>;

// One absolutely placed element: its class (0 none), inner markup written as it stands, and
// its box in pixels.
struct THtmlDiv {
    qint32 StyleIndex = 0;
    QString Data;
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 ZIndex = 0;
    bool UseZIndex = false;
};
using THtmlDivs = QList<THtmlDiv>;

// A table cell: Index is the grid column where it starts (not written).
struct THtmlTableCell {
    qint32 Index = 0;
    qint32 StyleIndex = 0;
    QString Data;
    qint32 ColSpan = 0;
    qint32 RowSpan = 0;
};
using THtmlTableCells = QList<THtmlTableCell>;

struct THtmlTableRow {
    qint32 StyleIndex = 0;
    qint32 Height = 0;
    THtmlTableCells Cells;
};
using THtmlTableRows = QList<THtmlTableRow>;

// The whole style element, one rule ".styleN" per style; the declarations of a rule end with
// LineBreak and Indent each.
QString CssStylesToStyleSheet(const TCssStyles& Styles, THtmlDocumentLayout DocumentLayout, const QString& LineBreak,
                              const QString& Indent, const QString& LineSeparator, float HTMLVer);
QString CssStyleToStr(const TCssStyle& Style, THtmlDocumentLayout DocumentLayout, const QString& Separator);
QString CssTextStyleToStr(const TCssTextStyle& TextStyle, const QString& Separator);
QString CssCellBorderStyleToStr(const TCssCellBorderStyle& Border);
QString HtmlDivsToStr(const THtmlDivs& Divs, const TCssStyles& Styles, const QString& LineSeparator);
QString HtmlTableRowsToStr(const THtmlTableRows& Rows, const QString& LineSeparator);
QString HtmlTableRowToStr(const THtmlTableRow& Row);
QString HtmlTableCellToStr(const THtmlTableCell& Cell);

bool SameCssStyle(const TCssStyle& A, const TCssStyle& B);
bool SameCssTextStyle(const TCssTextStyle& A, const TCssTextStyle& B);
bool SameCssCellBorderStyle(const TCssCellBorderStyle& A, const TCssCellBorderStyle& B);

QString CssFontWeightToStr(TCssFontWeight Value);
QString CssFontStyleToStr(TCssFontStyle Value);
QString CssTextDecorationToStr(TCssTextDecoration Value);
QString CssHorzAlignToStr(TCssHorzAlign Value);
QString CssVertAlignToStr(TCssVertAlign Value);
QString CssHorzAlignToFlexStr(TCssHorzAlign Value);
QString CssVertAlignToFlexStr(TCssVertAlign Value);
QString CssPositionToStr(TCssPosition Value);
QString CssBorderStyleToStr(TCssBorderStyle Value);

// Blanks removed, one leading "#" removed; "000000" (text) or "FFFFFF" (background) when
// nothing is left.
QString NormalizeHtmlColor(const QString& Text);
QString NormalizeHtmlBackColor(const QString& Text);

// "&", "<", ">" and the double quote as entities ("&" first); the apostrophe stays.
QString HtmlEscape(const QString& Text);
// CR LF, then every lone CR and every lone LF, as "<br>".
QString LineBreaksToBr(const QString& Text);

QString XmlOpenTag(const QString& Name);
QString XmlCloseTag(const QString& Name);
