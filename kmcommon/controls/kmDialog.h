#pragma once
// The file open and save dialogs (over Qt's file dialog) with an optional strip below the
// standard controls that holds a check box and an information label, each driven by events; and
// the folder browser. All three run modally and give their result through Execute.
#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <QFileDialog>

class TKMOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(qint32 FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    explicit TKMOpenDialog(QObject* AOwner = nullptr);
    ~TKMOpenDialog() override;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    // Pairs of description and masks separated by "|" ("Text files|*.txt;*.csv|All|*.*").
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    qint32 FilterIndex() const { return FFilterIndex; }  // from 1
    void SetFilterIndex(qint32 Value) { FFilterIndex = Value; }
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& Value) { FInitialDir = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    QString DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
    bool OverwritePrompt() const { return FOverwritePrompt; }
    void SetOverwritePrompt(bool Value) { FOverwritePrompt = Value; }

    QCheckBox* CheckBox() const { return FCheck; }
    QLabel* InfoLabel() const { return FLabel; }
    // The dialog while Execute runs (for the strip's events and for tests), else null.
    QFileDialog* Dialog() const { return FDialog; }

    // True when the user confirmed a file; FileName and FilterIndex then hold the choice.
    virtual bool Execute();

    std::function<void(QObject* Sender, QCheckBox* CheckBox)> OnGetCheckParams;
    std::function<void(QObject* Sender, bool Checked)> OnGetChecked;
    std::function<void(QObject* Sender, const QString& FileName, QLabel* InfoLabel)> OnGetFileInfo;

protected:
    bool Run(bool Save);
    virtual void DoShow();
    virtual void DoSelectionChange(const QString& Current);

private:
    QString FFileName, FFilter, FInitialDir, FTitle, FDefaultExt;
    qint32 FFilterIndex = 1;
    bool FOverwritePrompt = false;
    // The strip: a panel with the check box and the label; owned here, lent to the dialog.
    std::unique_ptr<QWidget> FPanel;
    QCheckBox* FCheck = nullptr;
    QLabel* FLabel = nullptr;
    QPointer<QFileDialog> FDialog;
};

class TKMSaveDialog : public TKMOpenDialog {
    Q_OBJECT
public:
    explicit TKMSaveDialog(QObject* AOwner = nullptr);
    bool Execute() override;
};

// Qt's name filters for a filter of "description|masks" pairs.
QStringList FilterToNameFilters(const QString& Filter);

class TKMDirDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
public:
    explicit TKMDirDialog(QObject* AOwner = nullptr);

    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value) { FDirectory = Value; }
    QFileDialog* Dialog() const { return FDialog; }

    // True when an existing folder was chosen; Directory then holds its path.
    bool Execute();

private:
    QString FTitle, FDirectory;
    QPointer<QFileDialog> FDialog;
};
