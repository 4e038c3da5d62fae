#pragma once
// A group box that shows the lines of a string list as joined soft buttons of which one is
// pressed: a set of radio buttons drawn as one bar of push buttons. The buttons are laid out in
// a row or a column by Layout (fixed button sizes), or in Columns equal columns that share the
// group's room (UseColumns). The arrow keys move the pressed button; OnClick fires after the
// user pressed another one.
#include "KMButton.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <functional>

enum TkmButtonGroupLayout : quint8 {
    bglLeft,
    bglRight,
    bglTop,
    bglBottom,
    bglCenterHorz,
    bglCenterTopHorz,
    bglCenterBottomHorz,
    bglCenterVert,
    bglCenterLeftVert,
    bglCenterRightVert
};

class TkmCustomButtonGroup;

// One button of a group: created and freed by the group only.
class TkmGroupButton : public TkmSoftButton {
    Q_OBJECT
public:
    explicit TkmGroupButton(TkmCustomButtonGroup* Group);
    ~TkmGroupButton() override;
    void Click() override;

private:
    TkmCustomButtonGroup* FGroup;
    bool FInClick = false;
};

class TkmCustomButtonGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TkmCustomButtonGroup(QWidget* AOwner = nullptr);
    ~TkmCustomButtonGroup() override;

    // The captions, one button per line. Change them through SetItems or the helpers below:
    // every change brings the buttons in line.
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& Value);
    void AddItem(const QString& S);
    void DeleteItem(int Index);
    void ClearItems();

    qint32 ItemIndex() const { return FItemIndex; }
    void SetItemIndex(qint32 Value);
    qint32 Columns() const { return FColumns; }
    void SetColumns(qint32 Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool UseColumns() const { return FUseColumns; }
    void SetUseColumns(bool Value);
    bool SelectedIsBold() const { return FSelectedIsBold; }
    void SetSelectedIsBold(bool Value);
    qint32 ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(qint32 Value);
    qint32 ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(qint32 Value);
    TkmButtonGroupLayout Layout() const { return FLayout; }
    void SetLayout(TkmButtonGroupLayout Value);
    bool ButtonAutoSize() const { return FButtonAutoSize; }
    void SetButtonAutoSize(bool Value);
    TkmControlEdgeType ButtonEdgeType() const { return FButtonEdgeType; }
    void SetButtonEdgeType(TkmControlEdgeType Value);

    int ButtonCount() const { return int(FButtons.size()); }
    TkmSoftButton* GetButtons(int Index) const { return FButtons.at(Index); }
    // Descendants may refuse changes made by the user.
    virtual bool CanModify() { return true; }

    // Fires after the user pressed a button and ItemIndex moved to it.
    std::function<void(QObject* Sender)> OnClick;

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    friend class TkmGroupButton;
    void UpdateButtons();
    void SetButtonCount(int Count);
    void UpdateEdgeTypes();
    QPoint ArrangeButtons();
    void ButtonClick(TkmGroupButton* Sender);
    void ItemsChange();
    bool IsHorizontal() const;
    int TextHeight() const;
    bool WantsKey(int Key) const;

    QStringList FItems;
    QList<TkmGroupButton*> FButtons;
    qint32 FItemIndex = -1;
    qint32 FColumns = 1;
    bool FFlat = false;
    bool FUseColumns = true;
    bool FSelectedIsBold = false;
    qint32 FButtonHeight = 20;
    qint32 FButtonWidth = 20;
    TkmButtonGroupLayout FLayout = bglLeft;
    bool FButtonAutoSize = false;
    TkmControlEdgeType FButtonEdgeType = efRoundRect;
    bool FUpdating = false;
};

class TkmButtonGroup : public TkmCustomButtonGroup {
    Q_OBJECT
public:
    using TkmCustomButtonGroup::TkmCustomButtonGroup;
};
