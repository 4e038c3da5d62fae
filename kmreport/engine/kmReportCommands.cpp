/*
 * Changes a report's components so that running the same command again takes the change back. A
 * property command finds its component with Target, looks the property up with TargetProperty,
 * reads the current value, writes its own through Locked and then keeps the old one for the next
 * run. The object command alternates between deleting a live object into component text and
 * building it again from that text. State held by a command is replaced only after the write,
 * deletion or creation has gone through, so a run that throws can be repeated. Every Execute
 * returns 0 without doing anything when there is no report.
 */
#include "kmReportCommands.h"

#include "KMReport.h"
#include "KMReport_Setters.h"
#include "kmComponentStreams.h"
#include "kmException.h"
#include "kmPascalParser.h"
#include "kmTypInfo.h"

#include <QVariant>

// The result is the position in the table, so the order of the entries is part of the contract: a
// new name inserted in the middle would renumber the ones behind it. "ChangeNameProperty" is
// lowered to "changenameproperty", matches the eleventh entry and gives 10.
qint32 GetUndoRedoCommandKind(const QString& Type)
{
    // The entries must be in lower case, because only the text passed in is lowered before the
    // comparison.
    static const char* const Kinds[] = {
        "invertbooleanproperty",      "changestringproperty",         "changeintegerproperty",
        "changesingleproperty",       "changereportformatproperty",   "changeduplexmodeproperty",
        "changeimagetypeproperty",    "changedatasettypeproperty",    "changedatasourcetypeproperty",
        "changestringlistproperty",   "changenameproperty",           "createdeleteobject"};
    const QString Lower = AsciiLowerCase(Type);
    for (qint32 K = 0; K < qint32(std::size(Kinds)); ++K)
        if (Lower == QLatin1String(Kinds[K]))
            return K;
    return -1;
}

// --- TReportPropertyCommand ------------------------------------------------------------------

TReportPropertyCommand::TReportPropertyCommand(TKMReport* AReport, TKMComponent* AComponent, const QString& ATypeText,
                                               const QString& APropertyName)
    : FReport(AReport), FComponent(AComponent), FComponentName(AComponent ? AComponent->Name() : QString()),
      FTypeText(ATypeText), FPropertyName(APropertyName)
{
}

// Call this before reading or writing: it throws while the report is still unlocked and unchanged.
// Without a report or a remembered name no search is made, and the exception follows directly.
TKMComponent* TReportPropertyCommand::Target()
{
    if (FComponent)
        return FComponent;
    // The object was freed (deleted and created again by an undo step): the report's object
    // of the same name stands in for it.
    TKMComponent* Found = FReport && !FComponentName.isEmpty() ? FReport->FindReportObject(FComponentName) : nullptr;
    if (!Found)
        throw Exception(QStringLiteral("Component '%1' not found").arg(FComponentName));
    FComponent = Found;
    return Found;
}

const TKMPropInfo& TReportPropertyCommand::TargetProperty(TKMComponent* Component) const
{
    // Called for its check alone, the result being dropped: an unregistered class raises here,
    // before the property is looked up.
    FindClass(Component->ClassName());
    const TKMPropInfo* Info = GetPropInfo(Component, FPropertyName);
    if (!Info)
        throw Exception(QStringLiteral("Property %1 does not exist").arg(FPropertyName));
    return *Info;
}

// This template is defined in the source file, so only commands implemented here can use it.
template <class F>
void TReportPropertyCommand::Locked(TKMComponent* Component, F Change)
{
    {
        // The inner block ends the lock before the name is read. If Change throws, the lock's
        // destructor still runs, but the remembered name stays as it was.
        TReportUpdateLock Lock(FReport);
        Change();
    }
    // Read after the change because the change may itself be a renaming; Target needs the new name
    // to find the component if it is freed and rebuilt later.
    FComponentName = Component->Name();
}

// A live component gives its present name, which may have changed since the last run; a freed one
// gives the remembered name. With neither, the ComponentName entry is left out altogether. A
// typical result is "Type=ChangeStringProperty;ComponentName=Label1;PropertyName=Caption".
QString TReportPropertyCommand::GetData()
{
    QString Result = QStringLiteral("Type=") + FTypeText + QLatin1Char(';');
    const QString Name = FComponent ? FComponent->Name() : FComponentName;
    if (FComponent || !FComponentName.isEmpty())
        Result += QStringLiteral("ComponentName=") + Name + QLatin1Char(';');
    return Result + QStringLiteral("PropertyName=") + FPropertyName;
}

namespace {
// Turns a refused write into an exception. The callers replace FValue only after the write, so a
// refusal leaves the value they were to set in place.
void WriteProperty(TKMComponent* Component, const TKMPropInfo& Info, const QVariant& Value)
{
    if (!Info.Property.write(Component, Value))
        throw Exception(QStringLiteral("Property %1 could not be set").arg(Info.Name));
}
} // namespace

TInvertBooleanPropertyCommand::TInvertBooleanPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                             const QString& APropertyName)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("InvertBooleanProperty"), APropertyName)
{
}

// No value needs to be stored, since a second run inverts the first: 0 becomes 1, then 1 becomes
// 0. Any ordinal other than 0 counts as true and is therefore written as 0.
qint32 TInvertBooleanPropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    const bool Current = GetOrdProp(C, Info) != 0;
    Locked(C, [&] { SetOrdProp(C, Info, Current ? 0 : 1); });
    return 1;
}

TChangeStringPropertyCommand::TChangeStringPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                           const QString& APropertyName, const QString& AValue)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("ChangeStringProperty"), APropertyName), FValue(AValue)
{
}

qint32 TChangeStringPropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    // Must be read before the write, which overwrites it. With "A" in the property and "B" in
    // FValue, one run leaves "B" in the property and "A" in FValue, and the next run restores
    // both.
    const QString Current = Info.Property.read(C).toString();
    Locked(C, [&] { WriteProperty(C, Info, FValue); });
    FValue = Current;
    return 1;
}

TChangeIntegerPropertyCommand::TChangeIntegerPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                             const QString& APropertyName, qint32 AValue)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("ChangeIntegerProperty"), APropertyName),
      FValue(AValue)
{
}

qint32 TChangeIntegerPropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    // The ordinal is narrowed to 32 bits here; TChangeOrdinalPropertyCommand keeps the full 64
    // bits.
    const qint32 Current = qint32(GetOrdProp(C, Info));
    Locked(C, [&] { SetOrdProp(C, Info, FValue); });
    FValue = Current;
    return 1;
}

TChangeSinglePropertyCommand::TChangeSinglePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                           const QString& APropertyName, float AValue)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("ChangeSingleProperty"), APropertyName), FValue(AValue)
{
}

qint32 TChangeSinglePropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    const float Current = float(Info.Property.read(C).toDouble());
    // The value travels as a double inside the QVariant. Each float has an exact double, so
    // widening it loses nothing.
    Locked(C, [&] { WriteProperty(C, Info, QVariant(double(FValue))); });
    FValue = Current;
    return 1;
}

TChangeStringListPropertyCommand::TChangeStringListPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                   const QString& APropertyName, const QString& AValue)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("ChangeStringListProperty"), APropertyName),
      FValue(AValue)
{
}

qint32 TChangeStringListPropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    // A property of another kind is left alone and reported as 0, not raised as an error; the
    // check comes before the report is locked.
    if (Info.Kind != TKMPropKind::StringList)
        return 0;
    // The list is kept as one text, so undoing relies on TextToStrings splitting what
    // StringsToText joined.
    const QString Current = StringsToText(Info.Property.read(C).toStringList());
    Locked(C, [&] { WriteProperty(C, Info, TextToStrings(FValue)); });
    FValue = Current;
    return 1;
}

TChangeNamePropertyCommand::TChangeNamePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                       const QString& AValue)
    : TReportPropertyCommand(AReport, AComponent, QStringLiteral("ChangeNameProperty"), QStringLiteral("Name")),
      FValue(AValue)
{
}

// TargetProperty is not used here: the name is read and set directly, and the property name "Name"
// given to the base class serves the data string. Renaming Label1 to Title leaves "Label1" in
// FValue for the undo and, through Locked, "Title" as the name to search by.
qint32 TChangeNamePropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const QString Current = C->Name();
    Locked(C, [&] {
        // Printable objects go through ChangeName; other components have their name set directly.
        if (auto* P = qobject_cast<TKMPrintable*>(C))
            P->ChangeName(FValue);
        else
            C->SetName(FValue);
    });
    FValue = Current;
    return 1;
}

// The derived commands only supply the type text and the property name; the swap itself is the
// inherited Execute. Their enumeration values arrive here as plain 64-bit ordinals.
TChangeOrdinalPropertyCommand::TChangeOrdinalPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                             const QString& ATypeText, const QString& APropertyName,
                                                             qint64 AValue)
    : TReportPropertyCommand(AReport, AComponent, ATypeText, APropertyName), FValue(AValue)
{
}

qint32 TChangeOrdinalPropertyCommand::Execute()
{
    if (!FReport)
        return 0;
    TKMComponent* C = Target();
    const TKMPropInfo& Info = TargetProperty(C);
    const qint64 Current = GetOrdProp(C, Info);
    Locked(C, [&] { SetOrdProp(C, Info, FValue); });
    FValue = Current;
    return 1;
}

TChangeReportFormatPropertyCommand::TChangeReportFormatPropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                       TkmReportFormat AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeReportFormatProperty"),
                                    QStringLiteral("Format"), AValue)
{
}

TChangeDuplexModePropertyCommand::TChangeDuplexModePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                   TDuplexMode AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeDuplexModeProperty"),
                                    QStringLiteral("DuplexMode"), AValue)
{
}

TChangeImageTypePropertyCommand::TChangeImageTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                 TKMImageType AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeImageTypeProperty"),
                                    QStringLiteral("ImageType"), AValue)
{
}

TChangeDatasetTypePropertyCommand::TChangeDatasetTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                     TkmDatasetType AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeDatasetTypeProperty"),
                                    QStringLiteral("DatasetType"), AValue)
{
}

TChangeDataSourceTypePropertyCommand::TChangeDataSourceTypePropertyCommand(TKMReport* AReport,
                                                                           TKMComponent* AComponent,
                                                                           TkmReportDataSourceType AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeDataSourceTypeProperty"),
                                    QStringLiteral("DataSourceType"), AValue)
{
}

TChangeCheckboxTypePropertyCommand::TChangeCheckboxTypePropertyCommand(TKMReport* AReport, TKMComponent* AComponent,
                                                                       qint32 AValue)
    : TChangeOrdinalPropertyCommand(AReport, AComponent, QStringLiteral("ChangeCheckboxTypeProperty"),
                                    QStringLiteral("CheckboxType"), AValue)
{
}

// --- TCreateDeleteObjectCommand --------------------------------------------------------------

TCreateDeleteObjectCommand::TCreateDeleteObjectCommand(TKMReport* AReport, TKMComponent* AObject,
                                                       const QString& AObjectText, TKMComponent* AParent,
                                                       bool AAddToOldParent, bool AUpdateBounds, bool ACheckName,
                                                       const QString& AObjectName, const QString& AObjectClassName)
    : FReport(AReport), FParent(AParent), FObject(AObject), FObjectText(AObjectText), FAddToOldParent(AAddToOldParent),
      FUpdateBounds(AUpdateBounds), FCheckName(ACheckName), FObjectName(AObjectName),
      FObjectClassName(AObjectClassName), FLive(AObject != nullptr)
{
    // Remembered now because the pointer becomes null if the object is freed elsewhere, and
    // DeleteLiveObject then needs the name to search the parent.
    if (AObject)
        FLiveName = AObject->Name();
}

// FLive selects the direction and is turned over by the helper once it has succeeded, so
// alternating runs delete and create. The lock covers the whole step and is released on an
// exception as well.
qint32 TCreateDeleteObjectCommand::Execute()
{
    if (!FReport)
        return 0;
    TReportUpdateLock Lock(FReport);
    if (FLive)
        DeleteLiveObject();
    else
        CreateFromText();
    return 1;
}

void TCreateDeleteObjectCommand::DeleteLiveObject()
{
    // A later step may have rebuilt the object from its text (an undone deletion, a new drawing
    // order): the object of the same name in the same parent is the one to delete.
    if (!FObject && FParent && !FLiveName.isEmpty())
        FObject = FParent->FindComponent(FLiveName);
    if (!FObject)
        throw Exception(QStringLiteral("The object to delete no longer exists"));
    // Taken before the deletion, while the object still exists. It holds the object's present
    // state, so changes made since its creation return when it is built again.
    const QString Text = ComponentToDfmText(FObject);
    FReport->DeleteObject(FObject, FParent);
    FObject = nullptr;
    FObjectText = Text;
    FLive = false;
}

// Works in three stages: build an empty object of the class named in the text, settle its name and
// load the text into it, then take over the results. A failure in the second stage deletes the
// object again.
void TCreateDeleteObjectCommand::CreateFromText()
{
    const TDfmObjects Blocks = SplitDfmObjects(FObjectText, 0, true);
    if (Blocks.size() != 1)
        throw Exception(QStringLiteral("An object text must hold exactly one object"));
    TPersistentClass Class = FindClass(Blocks[0].ClassName);
    TKMPersistent* Created = Class->Create ? Class->Create(FParent) : nullptr;
    auto* Obj = qobject_cast<TKMComponent*>(Created);
    // The class may have no create function or may create something that is not a component;
    // deleting a null pointer in the first case does nothing.
    if (!Obj) {
        delete Created;
        throw Exception(QStringLiteral("Class %1 cannot be created").arg(Blocks[0].ClassName));
    }
    // Worked on in copies: a failed run leaves the command as it was, ready to run again.
    QString Text = FObjectText;
    QString Name = FObjectName;
    try {
        // The name is settled in the text before loading, so the object does not first take a name
        // that is already in use.
        if (FCheckName) {
            const QString ClassName = FObjectClassName.isEmpty() ? Blocks[0].ClassName : FObjectClassName;
            if (Name.isEmpty()) {
                // Dropping the first three characters leaves the stem for the new name, as "Label"
                // from "TkmLabel".
                Name = FReport->CompNameCreate(ClassName.mid(3));
                // Position 7 lies just behind "object ", so "object TkmLabel" becomes "object
                // Label1:TkmLabel" when the new name is Label1.
                Text.insert(7, Name + QLatin1Char(':'));
            } else if (FReport->FindComponentByName(Name)) {
                const QString NewName = FReport->CompNameCreate(ClassName.mid(3));
                const qsizetype At = Text.indexOf(Name);
                if (At >= 0)
                    Text.replace(At, Name.size(), NewName);
                Name = NewName;
            }
        }
        DfmTextToComponent(Text, Obj);
        auto* P = qobject_cast<TKMPrintable*>(Obj);
        if (FUpdateBounds && P) {
            // Read after loading, since the position and size come from the text.
            qint32 L = P->LeftPix(), T = P->TopPix();
            const qint32 W = P->WidthPix(), H = P->HeightPix();
            if (FAddToOldParent) {
                L += 8;
                T += 8;
            }
            const TkmReportPageOptions* Page = FReport->PageOptions();
            qint32 PW = Page->PageW(), PH = Page->PageH();
            // An object directly on the report is measured against the whole page. One in a band
            // gets the band's height and the page width without the side margins.
            if (FParent != FReport) {
                auto* Band = qobject_cast<TKMPrintable*>(FParent);
                PH = Band ? Band->HeightPix() : PH;
                PW = Page->PageW() - Page->LeftMarginPix() - Page->RightMarginPix();
            }
            // Only an object lying wholly outside is moved. With PH 100 and H 20, a top of 105
            // becomes 80, while 95 stays although part of the object hangs over. An object taller
            // than its parent goes to 0, as the difference would be negative.
            if (T >= PH)
                T = std::max(0, PH - H);
            else if (T <= -H)
                T = 0;
            if (L >= PW)
                L = std::max(0, PW - W);
            else if (L <= -W)
                L = 0;
            P->SetLeftPix(L);
            P->SetTopPix(T);
        }
    } catch (...) {
        FReport->DeleteObject(Obj, FParent);
        throw;
    }
    FObject = Obj;
    FLiveName = Obj->Name();
    FObjectText = Text;
    FObjectName = Name;
    // The first creation has settled name and place, so later runs must rebuild the object exactly
    // there. Clearing FUpdateBounds also ends the 8 pixel shift nested under it; otherwise a left
    // edge moved from 10 to 18 would go on to 26 at the next creation.
    FCheckName = false;
    FUpdateBounds = false;
    FLive = true;
}

// ComponentName carries the report's name here, not the object's. A missing report or parent
// leaves its entry in the string with an empty value.
QString TCreateDeleteObjectCommand::GetData()
{
    return QStringLiteral("Type=CreateDeleteObject;ComponentName=") + (FReport ? FReport->Name() : QString()) +
           QStringLiteral(";ClassName=") + FClassName + QStringLiteral(";Parent=") +
           (FParent ? FParent->Name() : QString());
}
