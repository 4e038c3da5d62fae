#pragma once
// The data navigator: a panel of ten soft buttons that move through and edit the data set of a
// data source (first, prior, next, last, insert, delete, edit, post, cancel, refresh), enabled
// as the data set's state allows, laid out evenly across the panel's width; prior and next
// repeat while held down.
#include "KMButton.h"
#include "kmDBDataSource.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

enum TkmNavigateBtn : quint8 { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TkmButtonSet = quint16;
constexpr TkmButtonSet kmAllNavButtons = 0x3FF;
constexpr TkmButtonSet NavBit(TkmNavigateBtn B) { return TkmButtonSet(1u << B); }

class TkmDBNavigator;

class TkmNavButton : public TkmSoftButton {
    Q_OBJECT
public:
    explicit TkmNavButton(QWidget* Parent = nullptr) : TkmSoftButton(Parent) {}
    TkmNavigateBtn Index = nbFirst;
    bool AllowTimer = false;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void TimerExpired();
    std::unique_ptr<QTimer> FRepeatTimer;
};

class TkmNavDataLink : public TDataLink {
public:
    explicit TkmNavDataLink(TkmDBNavigator* Navigator) : FNavigator(Navigator) {}
    ~TkmNavDataLink() override { FNavigator = nullptr; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int Distance) override;
    void EditingChanged() override;

private:
    TkmDBNavigator* FNavigator;
};

class TkmDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TkmDBNavigator(QWidget* Parent = nullptr);
    ~TkmDBNavigator() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* Value);
    TkmButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TkmButtonSet Value);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }
    QStringList Hints() const { return FHints; }
    void SetHints(const QStringList& Value);
    TkmNavButton* Buttons(TkmNavigateBtn B) const { return FButtons[B]; }
    int ButtonWidth() const { return FButtonWidth; }

    // Performs a button's action.
    virtual void BtnClick(TkmNavigateBtn Index);

    std::function<void(QObject* Sender, TkmNavigateBtn Button)> BeforeAction;
    std::function<void(QObject* Sender, TkmNavigateBtn Button)> OnClick;
    // Asks before a delete when ConfirmDelete is on; true deletes. The default asks with the
    // program's message box.
    std::function<bool()> OnConfirmDelete;

    void ActiveChanged();
    void DataChanged();
    void EditingChanged();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ArrangeButtons();
    void ApplyHints();
    std::unique_ptr<TkmNavDataLink> FDataLink;
    std::array<TkmNavButton*, 10> FButtons{};
    TkmButtonSet FVisibleButtons = kmAllNavButtons;
    QStringList FHints;
    bool FConfirmDelete = true;
    int FButtonWidth = 0;
};
