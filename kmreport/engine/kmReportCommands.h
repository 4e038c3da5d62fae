#pragma once
// The undoable commands that change a report: twelve commands that change one property of one
// component of a report, found by the property's name, and one command that deletes a report
// object or creates one from its component text.
//
// Every command holds the value that its property does not have at the moment; each run swaps
// it with the property's current value, so Execute, Undo and Redo are the same operation. The
// object command holds either a live object or the text of a deleted one, and each run turns
// one into the other. A run that fails leaves the report as it was.
//
// While a command writes its property it keeps the report locked (BeginUpdate), so the
// property's setter takes its direct path and records no second command.
//
// Each command describes itself in a data string that the report hands to its OnUndoRedo
// event after an undo or redo, and that the designer splits into its entries:
//   "Type=<type>;ComponentName=<name after the run>;PropertyName=<property>"
//   "Type=CreateDeleteObject;ComponentName=<report>;ClassName=;Parent=<owner>"
// The data of a command group joins its commands' strings with "|".
#include "KMReport_Types.h"
#include "kmClasses.h"
#include "kmTypes.h"
#include "kmUndoRedo.h"

#include <QPointer>
#include <QString>


// The kind number of a data string's Type value, compared without letter case: 0 invert, 1
// string, 2 integer, 3 single, 4 report format, 5 duplex mode, 6 image type, 7 data set type,
// 8 data source type, 9 string list, 10 name, 11 object creation or deletion; -1 for any other
// text.
qint32 GetUndoRedoCommandKind(const QString& Type);

// What the property commands share: the report, the component (found again by its name when
// the object it was made for has been deleted and re-created by an undo), the type text and
// the property name.
class TReportPropertyCommand : public IkmUndoRedoCommand {
public:
    void Redo() override { Execute(); }
    void Undo() override { Execute(); }
    QString GetData() override;

protected:
    TReportPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& ATypeText,
                           const QString& APropertyName);
    // The component to change: the one the command was made for, or the report's component
    // of its name once that one has been freed. Raises when there is none.
    TKMComponent* Target();
    // The published property of the target by name; raises when the class is not registered
    // or has no such property.
    const struct TKMPropInfo& TargetProperty(TKMComponent* Component) const;
    // Runs Change with the report locked, then remembers the component's name.
    template <class F>
    void Locked(TKMComponent* Component, F Change);

    TKMReport* FReport;
    QPointer<TKMComponent> FComponent;
    QString FComponentName;
    QString FTypeText;
    QString FPropertyName;
};

class TInvertBooleanPropertyCommand : public TReportPropertyCommand {
public:
    TInvertBooleanPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& APropertyName);
    qint32 Execute() override;
};

class TChangeStringPropertyCommand : public TReportPropertyCommand {
public:
    TChangeStringPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& APropertyName,
                                 const QString& AValue);
    qint32 Execute() override;

private:
    QString FValue;
};

// Also reaches public properties that are not stored (the pixel positions of report objects).
class TChangeIntegerPropertyCommand : public TReportPropertyCommand {
public:
    TChangeIntegerPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& APropertyName,
                                  qint32 AValue);
    qint32 Execute() override;

private:
    qint32 FValue;
};

class TChangeSinglePropertyCommand : public TReportPropertyCommand {
public:
    TChangeSinglePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& APropertyName,
                                 float AValue);
    qint32 Execute() override;

private:
    float FValue;
};

// A string list property; the value is the whole text of the list, one line per line break.
class TChangeStringListPropertyCommand : public TReportPropertyCommand {
public:
    TChangeStringListPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& APropertyName,
                                     const QString& AValue);
    qint32 Execute() override;

private:
    QString FValue;
};

// Renames a report object through its ChangeName.
class TChangeNamePropertyCommand : public TReportPropertyCommand {
public:
    TChangeNamePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& AValue);
    qint32 Execute() override;

private:
    QString FValue;
};

// An enumeration property of a fixed name, read and written as its ordinal.
class TChangeOrdinalPropertyCommand : public TReportPropertyCommand {
public:
    qint32 Execute() override;

protected:
    TChangeOrdinalPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& ATypeText,
                                  const QString& APropertyName, qint64 AValue);

private:
    qint64 FValue;
};

class TChangeReportFormatPropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeReportFormatPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, TkmReportFormat AValue);
};

class TChangeDuplexModePropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeDuplexModePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, TDuplexMode AValue);
};

class TChangeImageTypePropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeImageTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, TKMImageType AValue);
};

class TChangeDatasetTypePropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeDatasetTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, TkmDatasetType AValue);
};

class TChangeDataSourceTypePropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeDataSourceTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, TkmReportDataSourceType AValue);
};

// The check box kind of a check box object, given as the ordinal of its enumeration.
class TChangeCheckboxTypePropertyCommand : public TChangeOrdinalPropertyCommand {
public:
    TChangeCheckboxTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent, qint32 AValue);
};

// Deletes a live object (AObject given) or creates one from its component text (AObject
// nullptr) in AParent, a band or the report. On the first creation only: AAddToOldParent
// shifts the object 8 pixels right and down, AUpdateBounds pulls it back into its parent's
// area, ACheckName gives it a name that no object of the report has.
class TCreateDeleteObjectCommand : public IkmUndoRedoCommand {
public:
    TCreateDeleteObjectCommand(TKMReport* AReport, TKMComponent* AObject, const QString& AObjectText,
                               TKMComponent* AParent, bool AAddToOldParent, bool AUpdateBounds, bool ACheckName,
                               const QString& AObjectName, const QString& AObjectClassName);
    qint32 Execute() override;
    void Redo() override { Execute(); }
    void Undo() override { Execute(); }
    QString GetData() override;

    // The live object, or nullptr while it exists only as text.
    TKMComponent* Object() const { return FObject; }
    QString ObjectText() const { return FObjectText; }

private:
    void DeleteLiveObject();
    void CreateFromText();

    TKMReport* FReport;
    QString FClassName;
    TKMComponent* FParent;
    QPointer<TKMComponent> FObject;
    QString FObjectText;
    bool FAddToOldParent;
    bool FUpdateBounds;
    bool FCheckName;
    QString FObjectName;
    QString FObjectClassName;
    bool FLive;  // FObject is the live object (a deletion is due); else FObjectText holds it
    QString FLiveName;  // the live object's name, to find it again once it has been rebuilt
};
