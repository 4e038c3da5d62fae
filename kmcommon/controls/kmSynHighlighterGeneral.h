#pragma once
// The general highlighter of the code editors: a QScintilla lexer that is set up rather than
// written for a language. It knows a keyword list (matched with or without letter case), the
// comment styles to recognise, the string delimiter, and scans numbers, names, blanks and
// symbols. Styling goes line by line; each line keeps, as its line state, the comment it ends
// in, so that styling can start again at any line.
#include <Qsci/qscilexercustom.h>
#include <QByteArrayView>
#include <QSet>
#include <QStringList>

// The comments a general highlighter recognises.
enum TCommentStyle : quint8 {
    csAnsiStyle = 0x01,  // (* ... *)
    csPasStyle = 0x02,   // { ... }
    csCStyle = 0x04,     // /* ... */
    csCPPStyle = 0x08,   // // to the end of the line
    csAsmStyle = 0x10,   // ; to the end of the line
    csBasStyle = 0x20    // ' to the end of the line
};
using TCommentStyles = quint8;

enum TStringDelim : quint8 { sdSingleQuote, sdDoubleQuote };

class TSynGeneralSyn : public QsciLexerCustom {
    Q_OBJECT
public:
    enum TStyle : int {
        stSpace = 0, stComment = 1, stString = 2, stNumber = 3, stKey = 4, stSymbol = 5,
        stIdentifier = 6, stPreprocessor = 7
    };
    static constexpr int StyleCount = 8;
    // Line states: the comment a line ends inside of.
    enum TRangeState : int { rsUnknown = 0, rsPasComment = 1, rsAnsiComment = 2, rsCComment = 3 };

    explicit TSynGeneralSyn(QObject* Parent = nullptr);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    QStringList KeyWords() const { return FKeyWords; }
    void SetKeyWords(const QStringList& Value);
    // The keyword list as one comma-separated text (a trailing comma adds an empty entry).
    QString KeyWordsCommaText() const { return FKeyWords.join(QLatin1Char(',')); }
    void SetKeyWordsCommaText(const QString& Value);
    bool IsKeyword(const QString& Word) const;
    TCommentStyles Comments() const { return FComments; }
    void SetComments(TCommentStyles Value);
    TStringDelim StringDelim() const { return FStringDelim; }
    void SetStringDelim(TStringDelim Value);
    bool DetectPreprocessor() const { return FDetectPreprocessor; }
    void SetDetectPreprocessor(bool Value);
    QString DefaultFilter() const { return FDefaultFilter; }
    void SetDefaultFilter(const QString& Value) { FDefaultFilter = Value; }

    const char* language() const override { return "General"; }
    QString description(int Style) const override;
    QColor defaultColor(int Style) const override;
    QFont defaultFont(int Style) const override;
    QColor defaultPaper(int Style) const override;
    void styleText(int Start, int End) override;

    // Styles one line of UTF-8 text (with or without its line break) that begins in the
    // comment State: one style per byte into Styles (resized to the line); returns the state
    // the line ends in.
    int ScanLine(QByteArrayView Line, int State, QByteArray& Styles) const;

private:
    void Restyle();

    bool FCaseSensitive = false;
    QStringList FKeyWords;
    QSet<QString> FKeySet;  // lower case unless case-sensitive
    TCommentStyles FComments = csPasStyle | csAnsiStyle;
    TStringDelim FStringDelim = sdSingleQuote;
    bool FDetectPreprocessor = false;
    QString FDefaultFilter;
};
