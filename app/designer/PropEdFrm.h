#pragma once
// The editor of one long property value that does not fit an inspector cell: a multi-line text
// or a picture. Load, Save and Clear, a Stretch switch for pictures, OK and Cancel. The caller
// puts it into text or picture mode, fills it, shows it and takes the result after OK.
#include "kmGdiBitmap.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class TKMButton;

class TPropEdFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPropEdFrm(QWidget* Owner = nullptr);
    ~TPropEdFrm() override;

    // Text mode: the memo with Text (in the font FontName when one is given).
    void SetTextMode(const QString& Caption, const QString& Text, const QString& FontName = QString());
    // Picture mode: a copy of Picture.
    void SetPictureMode(const QString& Caption, const TBitmap& Picture);
    // Picture mode while the picture is shown.
    bool PictureMode() const;
    // The result: the memo's text, or the picture (always held as a bitmap).
    QString Text() const;
    const TBitmap& Picture() const { return FPicture; }

    void LoadBtnClick();
    void SaveBtnClick();
    void ClearBtnClick();
    void StretchCheckClick();

    QFrame* Bevel1 = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* StretchCheck = nullptr;
    TKMButton* LoadBtn = nullptr;
    TKMButton* SaveBtn = nullptr;
    TKMButton* ClearBtn = nullptr;
    TKMButton* OKBtn = nullptr;
    TKMButton* CancelBtn = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowPicture();
    TBitmap FPicture;
    bool FPictureMode = false;
    // Whether the last text file loaded began with a UTF-8 byte-order mark.
    bool FLoadedWithMark = false;
};
