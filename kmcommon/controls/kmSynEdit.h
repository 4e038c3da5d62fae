#pragma once
// The code editor base of the program (TkmSynEdit) on QScintilla: the bracket pair at the caret
// drawn on aqua, the word before the caret, inserting text without jumping the view, and
// indenting a block; with the caret, selection and line helpers the program's windows use
// (positions counted in characters, lines and columns from 1).
#include <Qsci/qsciscintilla.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QKeyEvent;

// A place in the text: column Char and line Line, both from 1.
struct TBufferCoord {
    qint32 Char = 0;
    qint32 Line = 0;
    bool operator==(const TBufferCoord&) const = default;
};

enum TSynStatusChange : quint16 {
    scAll = 1, scCaretX = 2, scCaretY = 4, scLeftChar = 8, scTopLine = 16, scInsertMode = 32,
    scModified = 64, scSelection = 128, scReadOnly = 256
};
using TSynStatusChanges = quint16;

// Editor commands run through ExecuteCommand.
constexpr int ecBlockIndent = 610;
constexpr int ecBlockUnindent = 611;

class TkmSynEdit : public QsciScintilla {
    Q_OBJECT
    Q_PROPERTY(int MaxUndo READ MaxUndo WRITE SetMaxUndo)
public:
    explicit TkmSynEdit(QWidget* AOwner = nullptr);
    ~TkmSynEdit() override;

    QsciLexer* Highlighter() const { return lexer(); }
    void SetHighlighter(QsciLexer* Value);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
    bool ReadOnly() const { return isReadOnly(); }
    // Characters before the caret (or the selection's start / end) in the whole text.
    qint32 SelStart() const;
    void SetSelStart(qint32 Value);   // puts the caret there, without a selection
    qint32 SelEnd() const;
    void SetSelEnd(qint32 Value);     // selects from SelStart to Value
    QString SelText() const { return selectedText(); }
    void SetSelText(const QString& Value);
    TBufferCoord CaretXY() const;
    void SetCaretXY(const TBufferCoord& Value);
    TBufferCoord BlockBegin() const;
    TBufferCoord BlockEnd() const;
    qint32 TopLine() const;
    void SetTopLine(qint32 Value);
    qint32 LinesInWindow() const;
    QString LineText(qint32 Line) const;  // without its line break

    // The word before the caret: with AllowPeriod every character back to the nearest blank or
    // control character (so "Table1.Field"), otherwise the word the caret stands in or after.
    QString GetCurWord(bool AllowPeriod) const;
    // Replaces the selection (or inserts at the caret) with AText, keeping the view where it was
    // while the caret stays inside it; after a text ending in a blank the caret moves one on.
    void InsertText(const QString& AText);
    void BlockShift(bool IsIndent);
    void ExecuteCommand(int Command);

    // The token and the name of its highlighter attribute at a place; false when there is no
    // highlighter or the place is outside the text.
    bool GetHighlighterAttriAtRowCol(const TBufferCoord& P, QString& Token, QString& AttrName) const;
    // The place of the bracket that matches the one at P; Char and Line 0 when there is none.
    TBufferCoord GetMatchingBracketEx(const TBufferCoord& P) const;

    // Byte position of a place and back (QScintilla counts UTF-8 bytes).
    qint64 PosOf(const TBufferCoord& P) const;
    TBufferCoord CoordOf(qint64 Pos) const;
    // The bracket pair drawn on aqua: the byte positions, -1 for none.
    qint64 BracketHighlightPos() const { return FBracePos; }
    qint64 BracketMatchPos() const { return FBraceMatch; }

    // The most undo steps the editor keeps, 0 for no limit. Once a new step goes past the limit
    // the oldest ones are dropped, so undo goes back exactly MaxUndo steps and no further; steps
    // are the editor's own (typing runs stay one step). Setting another limit clears the history.
    int MaxUndo() const { return FMaxUndo; }
    void SetMaxUndo(int Value);
    // Drops the steps past the limit now. It happens before every undo (the Undo slot and
    // keys), and once the history holds a quarter more steps than the limit (at least 16) as
    // soon as control returns to the event loop, so that typing on does not rebuild the
    // history at every new step.
    void ApplyUndoLimit();

    // Replacing the whole text clears the undo history, as in QScintilla.
    void setText(const QString& Text) override;
    void undo() override;

    std::function<void(QObject* Sender, TSynStatusChanges Changes)> OnStatusChange;

protected:
    // Tab and Shift+Tab indent and unindent as in every code editor; Ctrl+Tab and Ctrl+Shift+Tab
    // move the focus on to the next or previous control, so the editor never traps it.
    bool event(QEvent* Event) override;
    // The bracket pair at the caret, marked again after every caret, selection or text change.
    void UpdateBracketHighlight();
    qint64 CharPos(qint32 Chars) const;
    qint32 CharsBefore(qint64 Pos) const;

private:
    // One change of the text as the undo history holds it: bytes inserted or removed at Pos.
    struct TUndoOp {
        bool Insert = false;
        qint64 Pos = 0;
        QByteArray Text;
    };
    using TUndoStep = std::vector<TUndoOp>;
    void UndoModified(int Position, int Type, const char* Text, int Length);
    void UndoSavePointReached();
    void ResetUndoRecord();
    void QueueUndoLimit();
    // Whether the key runs the editor's Undo command.
    bool IsUndoKey(const QKeyEvent& Key) const;
    // Whether the step's changes join each other the way the editor joins typed characters
    // (it may then go on growing with the next key).
    static bool IsTypingRun(const TUndoStep& Step);

    qint64 FBracePos = -1;
    qint64 FBraceMatch = -1;
    int FMaxUndo = 0;
    // The newest undo steps the editor's history holds, oldest first (only while a limit is
    // set): the first FUndoDone are done, the rest can be redone. FUndoDone is negative when the
    // history was undone below the recorded steps (into steps made before the limit was set or
    // the record was restarted). FUndoSave is the step count at the saved state, or
    // NoSavedStep when that state cannot be reached.
    std::vector<TUndoStep> FUndoSteps;
    qint64 FUndoDone = 0;
    qint64 FUndoSave = 0;
    bool FUndoRebuilding = false;
    bool FUndoLimitQueued = false;
};
