#pragma once
// The program's font chooser: the installed families (each once, sorted), the styles the chosen
// family has named in the program's own words (regular, italic, bold, bold italic and the other
// weights), the sizes, the effects (strike-out, underline) and a sample. Each of the three
// columns has a field above its list: typing a family's first letters or a size picks it.
// ChooseFont runs it as a dialog of its own with OK and Cancel.
#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;

class TkmFontChooser : public QWidget {
    Q_OBJECT
public:
    // MonospacedOnly lists only the families whose letters all have one width.
    explicit TkmFontChooser(QWidget* Parent = nullptr, bool MonospacedOnly = false);

    // Picks the font's family (letter case and a foundry ignored; a family not listed leaves the
    // first one picked), its style (the family's style nearest to its weight and slant), its size
    // and effects.
    void SetCurrentFont(const QFont& F);
    // The family's name (without a foundry), the weight and slant of the picked style, the size
    // in points (the field's, or the list's when the field holds no number) and the effects.
    QFont CurrentFont() const;
    // The colour the sample's letters are drawn in.
    void SetSampleColor(const QColor& C);
    void SetEffectsVisible(bool Visible);

    // A style's name in the program's words: Weight is a CSS-like weight (400 regular, 700 bold).
    static QString StyleName(int Weight, bool Italic);

    QLabel* FamilyLabel = nullptr;
    QLineEdit* FamilyEdit = nullptr;
    QListWidget* FamilyList = nullptr;
    QLabel* StyleLabel = nullptr;
    QLineEdit* StyleEdit = nullptr;
    QListWidget* StyleList = nullptr;
    QLabel* SizeLabel = nullptr;
    QLineEdit* SizeEdit = nullptr;
    QListWidget* SizeList = nullptr;
    QGroupBox* EffectsBox = nullptr;
    QCheckBox* StrikeOutCheck = nullptr;
    QCheckBox* UnderlineCheck = nullptr;
    QGroupBox* SampleBox = nullptr;
    QLabel* Sample = nullptr;

    // Runs the chooser in a dialog of its own (captioned Caption, effects hidden when Effects is
    // false), starting from Initial; *Ok tells whether the user pressed OK.
    static QFont ChooseFont(bool* Ok, const QFont& Initial, QWidget* Parent, const QString& Caption,
                            bool MonospacedOnly = false, bool Effects = true);

signals:
    void CurrentFontChanged();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TStyle {
        int Weight;
        bool Italic;
    };
    void FillFamilies(bool MonospacedOnly);
    void FamilyPicked();
    void StylePicked();
    void SizePicked();
    void FamilyTyped(const QString& Text);
    void SizeTyped(const QString& Text);
    void FillStyles(int Weight, bool Italic);
    void FillSizes();
    void UpdateSample();
    QString CurrentFace() const;

    QList<TStyle> FStyles;
    // The face Qt answers questions about each listed family by, in list order.
    QStringList FFaces;
    bool FUpdating = false;
    // Letters typed into the family field pick a family: the field keeps them.
    bool FTyping = false;
};
