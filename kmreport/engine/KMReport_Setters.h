#pragma once
// The one pattern by which every setter of a report object or option component changes a
// property:
//   1. an unchanged value does nothing;
//   2. without a report, while the report is locked (BeginUpdate) or outside design mode the
//      field is written directly, with whatever side effects that setter has;
//   3. otherwise the setter hands an undoable command to the report's undo manager (the
//      command writes the property by name with the report locked, so step 2 runs inside it)
//      and then fires the report's OnChange with the changed component, unless it is locked;
//   4. the report, when there is one, is marked modified.
#include "kmUndoRedo.h"

#include <QString>
#include <memory>

class QObject;
class TKMComponent;
class TKMReport;

namespace kmReportSetters {

// Step 2's test: true when the field is written directly.
bool TakesDirectPath(const TKMReport* Report);
// Step 3: the command runs through the undo manager; OnChange follows unless the report is
// locked. A failing command changes nothing, records no step and reaches the caller.
void RunCommand(TKMReport* Report, const std::shared_ptr<IkmUndoRedoCommand>& Command, QObject* Sender);
// Step 4.
void MarkModified(TKMReport* Report);

// The whole pattern for plain fields with the string, invert and integer commands. True when
// the value differed.
bool SetString(TKMReport* Report, TKMComponent* Self, QString& Field, const QString& Value,
               const QString& PropertyName);
bool SetBoolean(TKMReport* Report, TKMComponent* Self, bool& Field, bool Value, const QString& PropertyName);
bool SetInteger(TKMReport* Report, TKMComponent* Self, qint32& Field, qint32 Value,
                const QString& PropertyName);

} // namespace kmReportSetters

// Locks the report (when there is one) for its lifetime, also when the work in between fails.
class TReportUpdateLock {
public:
    explicit TReportUpdateLock(TKMReport* Report);
    ~TReportUpdateLock();
    TReportUpdateLock(const TReportUpdateLock&) = delete;
    TReportUpdateLock& operator=(const TReportUpdateLock&) = delete;

private:
    TKMReport* FReport;
};

// Changes made during its lifetime leave no trace in the report: the report is locked (setters
// write directly, no undo step, no OnChange) and its Modified flag is put back at the end. For
// values that an object takes while it is created or rebuilt from a page record.
class TReportQuietChange {
public:
    explicit TReportQuietChange(TKMReport* Report);
    ~TReportQuietChange();
    TReportQuietChange(const TReportQuietChange&) = delete;
    TReportQuietChange& operator=(const TReportQuietChange&) = delete;

private:
    TReportUpdateLock FLock;
    TKMReport* FReport;
    bool FWasModified;
};
