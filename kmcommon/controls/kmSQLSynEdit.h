#pragma once
// The SQL editor (TSQLEdit): a code editor that fills an empty editor with the start of a
// statement when it is entered, keeps the completion switches of its window, comments and
// uncomments the selection, removes comments from it and finds the first SQL word.
#include "kmSynEdit.h"
#include "kmTypes.h"

class TSQLEdit : public TkmSynEdit {
    Q_OBJECT
    Q_PROPERTY(bool SQLCompletion READ SQLCompletion WRITE SetSQLCompletion)
    Q_PROPERTY(bool FNamesCompletion READ FNamesCompletion WRITE SetFNamesCompletion)
    Q_PROPERTY(bool TNamesCompletion READ TNamesCompletion WRITE SetTNamesCompletion)
    Q_PROPERTY(QString SQLCompletionText READ SQLCompletionText WRITE SetSQLCompletionText)
public:
    explicit TSQLEdit(QWidget* AOwner = nullptr);
    ~TSQLEdit() override;

    bool SQLCompletion() const { return FSQLCompletion; }
    void SetSQLCompletion(bool Value);
    bool FNamesCompletion() const { return FFNamesCompletion; }
    void SetFNamesCompletion(bool Value) { FFNamesCompletion = Value; }
    bool TNamesCompletion() const { return FTNamesCompletion; }
    void SetTNamesCompletion(bool Value) { FTNamesCompletion = Value; }
    QString SQLCompletionText() const { return FSQLCompletionText; }
    void SetSQLCompletionText(const QString& Value) { FSQLCompletionText = Value; }
    bool CanComplete() const { return FCanComplete; }
    void SetCanComplete(bool Value) { FCanComplete = Value; }

    // The first word that is neither comment nor blank, in lower case, with its place in p;
    // empty without a highlighter or such a word.
    QString SQLFirstWord(TBufferCoord& p) const;
    void CommentOrUncommentSelection();
    void DeleteCommentsInSelection();
    // The database kind whose comment rules apply to the selection.
    TDBDrv CommentDialect() const;

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Puts NewText in place of the selection, selects it, keeps the caret at the block end
    // when it stood there and the view where it was.
    void ReplaceSelectionKeepingView(const QString& NewText, qint32 Top, qint32 Start, bool CaretAtEnd);

    QString FSQLCompletionText;
    bool FCanComplete = true;
    bool FSQLCompletion = true;
    bool FFNamesCompletion = true;
    bool FTNamesCompletion = true;
};
