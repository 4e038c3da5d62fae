#pragma once
// Report parameters: for each named parameter of a report's query, how its value is obtained
// (a stored value, null, or asked from the user with a prompt and values to offer). The list
// is streamed with the report's data options and handed to the data access layer as plain
// TkmSQLParam records.
#include "KMReport_Types.h"
#include "kmClasses.h"
#include "kmTypes.h"


class TkmParam : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TFieldType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(bool IsNull READ IsNull WRITE SetIsNull)
    KM_DEFAULT(IsNull, false)
    Q_PROPERTY(bool ValuePrompt READ ValuePrompt WRITE SetValuePrompt)
    KM_DEFAULT(ValuePrompt, true)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(QString PromptText READ PromptText WRITE SetPromptText)
    Q_PROPERTY(QString PossibleValues READ PossibleValues WRITE SetPossibleValues)
public:
    // An integer parameter, not null, prompted, with the value "0".
    explicit TkmParam(TCollection* Collection = nullptr);

    // From another parameter: every value copied without marking a report modified.
    void Assign(const TKMPersistent* Source) override;

    QString Name() const { return FName; }
    void SetName(const QString& Value);
    TFieldType DataType() const { return FDataType; }
    // Only the types a parameter can prompt for are taken; any other is ignored.
    void SetDataType(TFieldType Value);
    bool IsNull() const { return FIsNull; }
    void SetIsNull(bool Value);
    bool ValuePrompt() const { return FValuePrompt; }
    void SetValuePrompt(bool Value);
    QString Value() const { return FValue; }
    void SetValue(const QString& Value);
    QString PromptText() const { return FPromptText; }
    void SetPromptText(const QString& Value);
    QString PossibleValues() const { return FPossibleValues; }
    void SetPossibleValues(const QString& Value);

    // The report whose Modified a change sets; only parameters made by the list's named Add
    // have one.
    TKMReport* OwnReport() const { return FReport; }
    static bool IsAcceptedDataType(TFieldType Value);

private:
    friend class TkmParamList;
    void Changed();

    QString FName;
    TFieldType FDataType = ftInteger;
    bool FIsNull = false;
    bool FValuePrompt = true;
    QString FValue = QStringLiteral("0");
    QString FPromptText;
    QString FPossibleValues;
    TKMReport* FReport = nullptr;  // not owned
};

class TkmParamList : public TCollection {
    Q_OBJECT
public:
    // AOwner frees the list (it may be nullptr); KMReport is the report the parameters of the
    // named Add belong to.
    explicit TkmParamList(TKMReport* KMReport, QObject* AOwner = nullptr);

    // Copies of the source's parameters; nothing for nullptr.
    void Assign(const TKMPersistent* Source) override;

    TkmParam* Items(int Index) const { return ItemsAs<TkmParam>(Index); }
    void SetItems(int Index, const TkmParam* Value) { Items(Index)->Assign(Value); }
    // A parameter with the defaults of a new one.
    TkmParam* Add();
    // A parameter with exactly these values (the type is not checked) and the list's report.
    TkmParam* Add(const QString& AName, const QString& APromptText, const QString& AValue, bool AIsNull,
                  bool AValuePrompt, TFieldType ADataType, const QString& APossibleValues);
    // The first parameter of that name, letter case ignored; -1 when none.
    int IndexOf(const QString& ParamName) const;
    // One record per parameter, in order, Index counting from 0.
    TkmSQLParams GetSQLParams() const;

    TKMReport* OwnReport() const { return FReport; }

private:
    TKMReport* FReport = nullptr;  // not owned
};
