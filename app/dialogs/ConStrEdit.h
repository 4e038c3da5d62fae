#pragma once
// The connection-string editor: the items of a "key=value;" connection string as rows of a
// grid, written back with every value enclosed where the connection-string syntax needs it;
// Test connects with the string through the main window.
#include <QDialog>

class TKMButton;
class TkmStringGrid;

class TConStrEditFrm : public QDialog {
    Q_OBJECT
public:
    explicit TConStrEditFrm(QWidget* AOwner = nullptr);

    TkmStringGrid* Grid;
    TKMButton* TestBtn;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    void SetConnectionString(const QString& Value);
    // The rows as one string: "key=value;" per row with a key, values enclosed when needed.
    QString ConnectionString() const;
};

// Edits ConnectionString; true (and the edited string) when the user confirms.
bool EditConnectionString(QWidget* Owner, QString& ConnectionString);
