#pragma once
// The link between a data set and the controls that show it. A TDataSource stands between one
// data set and any number of links; a TDataLink is what a control holds: it is told when the
// data set opens or closes, changes, scrolls, changes a record or starts and ends editing, and
// it keeps a window of BufferCount records around the current one, so that a grid reads only
// the records it shows (ActiveRecord switches the record the fields read, without moving the
// cursor).
#include "kmDBDataSet.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class TDataLink;

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* Owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool Value) { FAutoEdit = Value; }
    // dsInactive without an open data set or while the source is disabled.
    TDataSetState State() const;
    // Puts the data set into edit mode when AutoEdit allows it.
    void Edit();

    std::function<void(QObject* Sender, TField* Field)> OnDataChange;
    std::function<void(QObject* Sender)> OnStateChange;

private:
    friend class TDataLink;
    void AddLink(TDataLink* Link);
    void RemoveLink(TDataLink* Link);
    void NotifyActive();
    void OnStateChanged();
    void OnDataSetChanged();
    void OnScrolled();
    void OnRecordChanged(TField* Field);
    void OnUpdatingRecord();

    QPointer<TDataSet> FDataSet;
    std::vector<TDataLink*> FLinks;
    std::vector<QMetaObject::Connection> FConnections;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
};

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    // The window of records: BufferCount records at most, RecordCount of them present, the
    // current one at ActiveRecord.
    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int Value);
    int RecordCount() const { return FRecordCount; }
    int ActiveRecord() const;
    // Makes the fields read record Value of the window (ActiveRecord again after painting).
    void SetActiveRecord(int Value);
    // The record number (from 0) of the first record of the window.
    int FirstRecordPos() const { return FFirstPos; }
    bool Bof() const;
    bool Eof() const;
    int MoveBy(int Distance);
    // Puts the data set into edit mode (through its source's AutoEdit); true when it is.
    bool Edit();

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int Distance) { (void)Distance; DataSetChanged(); }
    virtual void RecordChanged(TField* Field) { (void)Field; }
    virtual void EditingChanged() {}
    // The data set is about to post: a control writes the value it still holds to its field.
    virtual void UpdateData() {}
    // Called by the link when the window was laid out again (records or position changed).
    void UpdateWindow();

private:
    friend class TDataSource;
    void SetActive(bool Value);
    void NotifyStateChanged();
    void NotifyDataSetChanged();
    void NotifyScrolled();
    void NotifyRecordChanged(TField* Field);

    QPointer<TDataSource> FDataSource;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    int FBufferCount = 1;
    int FRecordCount = 0;
    int FFirstPos = 0;
};

// Puts the fields back on the current record when a paint or a walk over the window ends.
class TDataLinkRecordGuard {
public:
    explicit TDataLinkRecordGuard(TDataLink& Link) : FLink(Link) {}
    ~TDataLinkRecordGuard() { FLink.SetActiveRecord(-1); }
    TDataLinkRecordGuard(const TDataLinkRecordGuard&) = delete;
    TDataLinkRecordGuard& operator=(const TDataLinkRecordGuard&) = delete;

private:
    TDataLink& FLink;
};
