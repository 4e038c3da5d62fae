// The inspector's font dialog: the program's font chooser (family, style, size, strike-out and
// underline, a sample in the chosen colour) with a row for the text colour and one for the
// character set below it.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QToolButton;
class TkmFontChooser;

class TInspFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TInspFontDialog(QWidget* Parent = nullptr);

    void SetCurrentFont(const QFont& F);
    QFont CurrentFont() const;
    // The colour the dialog starts with; SetColor is a colour the user chose.
    void SetStartColor(const QColor& C);
    void SetColor(const QColor& C);
    QColor Color() const { return FColor; }
    // Whether the user chose a colour in the dialog (the colour shown at the start is only a
    // stand-in when the object's colour is empty or an expression).
    bool ColorChosen() const { return FColorChosen; }
    // The Windows character-set number; a number without a name shows an empty row.
    void SetCharset(qint32 Charset);
    qint32 Charset() const;
    // The highlight font has no character set: its row is hidden.
    void SetCharsetVisible(bool Visible);

    TkmFontChooser* FontBox = nullptr;
    QLabel* ColorLabel = nullptr;
    QToolButton* ColorBtn = nullptr;
    QLabel* CharsetLabel = nullptr;
    QComboBox* CharsetCombo = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void ChooseColor();
    void UpdateColorButton();

    QColor FColor = Qt::black;
    bool FColorChosen = false;
};
