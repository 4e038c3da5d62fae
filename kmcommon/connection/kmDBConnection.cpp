// Connection attributes: one attribute, the attribute set and its text, list and XML forms,
// differences, checks and the stream protocol of the password.
#include "kmDBConnection.h"

#include "kmCrypt.h"
#include "kmRtlCodecs.h"

#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <algorithm>

namespace {

// Shown in place of a password wherever attributes are displayed or exported.
const QString PasswordMask = QStringLiteral("********");

// The name part of a "name=value" line, and whether it has one.
bool SplitLine(const QString& Line, QString& Name, QString& Value)
{
    // Splits at the first "=" so that a value may itself contain one: "ConnectionString=User=a"
    // gives the name "ConnectionString" and the value "User=a". A line "=x" succeeds with an empty
    // name, which callers that need a name test for themselves.
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    // Name and Value keep their previous contents here. The loops below reuse the same two
    // variables for each line, so they must not be read after a false answer.
    if (Eq < 0)
        return false;
    Name = Line.left(Eq);
    Value = Line.mid(Eq + 1);
    return true;
}

// The value of the first line named Name (letter case ignored), as a string list's Values[].
QString ListValue(const QStringList& Lines, const QString& Name)
{
    // A missing name and a name with an empty value both give an empty text; a caller cannot tell
    // them apart from the answer.
    QString N, V;
    for (const QString& Line : Lines)
        if (SplitLine(Line, N, V) && N.compare(Name, Qt::CaseInsensitive) == 0)
            return V;
    return {};
}

QString Flag(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString ConnectionPasswordEntropy()
{
    // Read from the settings at each call. Protecting and unprotecting both ask here, so the two
    // must see the same setting for a password to be read back.
    QSettings S(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    return S.value(QStringLiteral("Security/PasswordEntropy"), QStringLiteral("qvelmorkta")).toString();
}

// --- TConnectionAttr ----------------------------------------------------------------------------

TConnectionAttr::TConnectionAttr(TCollection* Collection) : TCollectionItem(Collection)
{
}

TConnectionAttrs* TConnectionAttr::ConnectionAttrs() const
{
    // Null for an attribute outside a collection or in a collection of another class; the callers
    // test for it before they touch the set.
    return qobject_cast<TConnectionAttrs*>(Collection());
}

void TConnectionAttr::SetParameter(TConnectionParameter Value)
{
    // Setting the parameter already held asks no translation, so a new attribute that is given
    // cprUnknown keeps its empty client name.
    if (Value == FParameter)
        return;
    FParameter = Value;
    TConnectionAttrs* Attrs = ConnectionAttrs();
    if (Attrs && Attrs->OnTranslateConnectionAttrName) {
        QString Name;
        Attrs->OnTranslateConnectionAttrName(FParameter, Name);
        FParameterClientName = Name;
    }
}

// Double-checked lookup: the first test costs no lock once the value is known, and the second one,
// under the lock, keeps two readers from both running FFindValue. The mutex is shared by all
// attributes and is not recursive, so a lookup function must not itself read another attribute
// whose value is pending.
const QString& TConnectionAttr::Held() const
{
    if (FValuePending.load(std::memory_order_acquire)) {
        static QMutex Lock;
        const QMutexLocker Locker(&Lock);
        if (FValuePending.load(std::memory_order_relaxed)) {
            FValue = FFindValue ? FFindValue() : QString();
            // Frees whatever the function captured. The flag is cleared last, with release order,
            // so a reader that sees false in the unlocked test also sees the finished FValue.
            FFindValue = nullptr;
            FValuePending.store(false, std::memory_order_release);
        }
    }
    return FValue;
}

// Forgets a pending lookup without running it. FValue is left alone, so the callers can drop the
// lookup before or after they store their own value.
void TConnectionAttr::DropLookup()
{
    if (FValuePending.load(std::memory_order_acquire)) {
        FFindValue = nullptr;
        FValuePending.store(false, std::memory_order_release);
    }
}

void TConnectionAttr::SetValueLater(std::function<QString()> Find)
{
    // The function is in place before the flag announces it. An empty Find leaves the flag false,
    // and the attribute then simply holds an empty value. The owning set is not marked modified.
    FValue.clear();
    FFindValue = std::move(Find);
    FValuePending.store(static_cast<bool>(FFindValue), std::memory_order_release);
}

void TConnectionAttr::SetStoredValue(const QString& Value)
{
    // The lookup has to go first: were the flag still set, the next read would replace the value
    // stored here with the lookup's answer. For cprPassword the caller must pass text that is
    // already protected.
    DropLookup();
    FValue = Value;
}

QString TConnectionAttr::Value() const
{
    // Called for its effect: it settles a pending lookup so that FValue can be used directly
    // below.
    Held();
    if (FParameter != cprPassword || FValue.isEmpty())
        return FValue;
    QString Plain;
    // A failed unprotection looks the same as no password here; ValueReadable tells the two apart.
    return TryUnprotectString(FValue, ConnectionPasswordEntropy(), Plain) ? Plain : QString();
}

bool TConnectionAttr::ValueReadable() const
{
    QString Plain;
    return FParameter != cprPassword || FValue.isEmpty() || TryUnprotectString(FValue, ConnectionPasswordEntropy(), Plain);
}

void TConnectionAttr::SetValue(const QString& Value)
{
    // A value still to be looked up is replaced without looking it up.
    if (FValuePending.load(std::memory_order_acquire))
        DropLookup();
    else if (Value == FValue)
        return;
    // FParameter decides how the value is held, so the parameter must be set before the value. An
    // empty password is held as empty text, which is what the other methods test to see whether
    // there is a password at all.
    if (FParameter == cprPassword)
        FValue = Value.isEmpty() ? QString() : ProtectString(Value, ConnectionPasswordEntropy());
    else
        FValue = Value;
    TConnectionAttrs* Attrs = ConnectionAttrs();
    if (!Attrs)
        return;
    // Reached only when a value was replaced or a pending lookup dropped; writing an equal text
    // returned earlier and leaves the flag as it was.
    Attrs->FModified = true;
    if (FParameter == cprDatabase) {
        // The tag is cut from a copy, and a shorter copy shows that there was one. FValue keeps
        // its tag, which GetParamValue removes on reading. The kind is passed on only if the set
        // already has a cprDbKind attribute, so that one must be added before the database value
        // is set. The nested SetValue works on cprDbKind and therefore does not come back into
        // this branch.
        QString Name = FValue;
        TDbKind Kind = dntUnknown;
        ExtractDbKindTag(Name, Kind);
        if (Name.size() != FValue.size())
            if (TConnectionAttr* KindAttr = Attrs->AttrByParam(cprDbKind))
                KindAttr->SetValue(DbKindToStr(Kind));
    }
}

bool TConnectionAttr::IsStored() const
{
    return !Held().isEmpty() && FParameter != cprPassword;
}

QStringList TConnectionAttr::GetPossibleValues() const
{
    // Splitting an empty text would give a list with one empty entry, which would read as one
    // allowed value; an empty list means no restriction.
    return FPossibleValues.isEmpty() ? QStringList() : FPossibleValues.split(QLatin1Char(';'));
}

QString TConnectionAttr::AsString() const
{
    return ConnectionParameterToStr(FParameter) + QLatin1Char('=') + Value();
}

void TConnectionAttr::SetAsString(const QString& Value)
{
    QString Name, Val;
    // Text without "=" is taken as a bare parameter name: "Port" selects that parameter and
    // empties its value.
    if (!SplitLine(Value, Name, Val)) {
        SetParameter(StrToConnectionParameter(Value));
        SetValue(QString());
        return;
    }
    // The parameter goes first because SetValue looks at it to decide whether to protect the text.
    SetParameter(StrToConnectionParameter(Name));
    SetValue(Val);
}

QString TConnectionAttr::AsXML() const
{
    // For a password only the held text is tested for being empty, so nothing is unprotected to
    // write this form. The mask has a fixed length and does not show the length of the password.
    const QString Shown = FParameter == cprPassword ? (Held().isEmpty() ? QString() : PasswordMask) : Held();
    return QStringLiteral("<name>") + ConnectionParameterToStr(FParameter) + QStringLiteral("</name>")
        + QStringLiteral("<required>") + Flag(FRequired) + QStringLiteral("</required>")
        + QStringLiteral("<hidden>") + Flag(FHidden) + QStringLiteral("</hidden>")
        + QStringLiteral("<iscustom>") + Flag(FIsCustom) + QStringLiteral("</iscustom>")
        + QStringLiteral("<readonly>") + Flag(FReadOnly) + QStringLiteral("</readonly>")
        + QStringLiteral("<value>") + Shown + QStringLiteral("</value>")
        + QStringLiteral("<defaultvalue>") + FDefaultValue + QStringLiteral("</defaultvalue>")
        + QStringLiteral("<possiblevalues>") + FPossibleValues + QStringLiteral("</possiblevalues>");
}

void TConnectionAttr::Assign(const TKMPersistent* Source)
{
    auto* S = qobject_cast<const TConnectionAttr*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The fields are copied directly instead of through the setters: a protected password is not
    // protected a second time, the set is not marked modified and a kind tag is not acted on.
    WithinUpdate(Collection(), [&] {
        FParameter = S->FParameter;
        FParameterClientName = S->FParameterClientName;
        FRequired = S->FRequired;
        FHidden = S->FHidden;
        // Reading through Held runs a lookup still pending in the source, so the copy gets a
        // settled value. The copy's own pending lookup is then dropped, or it would later
        // overwrite that value.
        FValue = S->Held();
        DropLookup();
        FDefaultValue = S->FDefaultValue;
        FPossibleValues = S->FPossibleValues;
        FIsCustom = S->FIsCustom;
        FReadOnly = S->FReadOnly;
    });
    TConnectionAttrs* Attrs = ConnectionAttrs();
    // A client name copied from the source wins; the handler of this set is asked only when the
    // source had none.
    if (FParameterClientName.isEmpty() && Attrs && Attrs->OnTranslateConnectionAttrName) {
        QString Name;
        Attrs->OnTranslateConnectionAttrName(FParameter, Name);
        FParameterClientName = Name;
    }
}

// --- TConnectionAttrs ---------------------------------------------------------------------------

TConnectionAttrs::TConnectionAttrs(TCollectionItemClass ConnectionAttrClass, QObject* AOwner)
    : TCollection(ConnectionAttrClass, AOwner)
{
}

TConnectionAttr* TConnectionAttrs::Add()
{
    // The cast gives null when the set was built with an item class not derived from
    // TConnectionAttr. The other methods use the result unchecked, so such a class must not be
    // passed to the constructor.
    return qobject_cast<TConnectionAttr*>(TCollection::Add());
}

TConnectionAttr* TConnectionAttrs::Add(TConnectionParameter AParameter, const QString& AParameterClientName,
                                       bool ARequired, bool AHidden, const QString& AValue,
                                       const QString& ADefaultValue, const QString& APossibleValues, bool AIsCustom,
                                       bool AReadOnly, const QString& AValueTemplate)
{
    TConnectionAttr* A = Add();
    // Must precede SetValue, which protects a password and handles a database tag according to the
    // parameter.
    A->SetParameter(AParameter);
    // Replaces the name that the translation handler may just have supplied, even with an empty
    // text.
    A->SetParameterClientName(AParameterClientName);
    A->SetRequired(ARequired);
    A->SetHidden(AHidden);
    A->SetValue(AValue);
    A->SetDefaultValue(ADefaultValue);
    A->SetPossibleValues(APossibleValues);
    A->SetIsCustom(AIsCustom);
    A->SetReadOnly(AReadOnly);
    A->SetValueTemplate(AValueTemplate);
    return A;
}

int TConnectionAttrs::IndexOfParameterName(const QString& ParameterName) const
{
    for (int I = 0; I < Count(); ++I)
        if (ConnectionParameterToStr(GetItem(I)->Parameter()).compare(ParameterName, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

TConnectionAttr* TConnectionAttrs::AttrByName(const QString& ParameterName) const
{
    const int I = IndexOfParameterName(ParameterName);
    return I >= 0 ? GetItem(I) : nullptr;
}

// All client names are tried before any parameter name, so a client name that equals another
// attribute's parameter name takes precedence.
TConnectionAttr* TConnectionAttrs::AttrByClientName(const QString& ParameterClientName) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->ParameterClientName().compare(ParameterClientName, Qt::CaseInsensitive) == 0)
            return GetItem(I);
    return AttrByName(ParameterClientName);
}

TConnectionAttr* TConnectionAttrs::AttrByParam(TConnectionParameter Parameter) const
{
    // The parameters' names are distinct, letter case ignored, except the empty name that
    // several share: a parameter with a name is found as the first attribute holding it,
    // without building names.
    const QString Name = ConnectionParameterToStr(Parameter);
    // For a parameter without a name the answer is the first attribute with any nameless
    // parameter: asking for cprSchemaFiles can return a cprUnknown item.
    if (Name.isEmpty())
        return AttrByName(Name);
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->Parameter() == Parameter)
            return GetItem(I);
    return nullptr;
}

void TConnectionAttrs::DeleteParam(TConnectionParameter Parameter)
{
    // Deleting null does nothing, so a missing parameter needs no test. Pointers to the attribute
    // obtained earlier are invalid afterwards.
    delete AttrByParam(Parameter);
}

void TConnectionAttrs::DeleteFirst(TConnectionParameter Parameter)
{
    delete AttrByParam(Parameter);
}

QString TConnectionAttrs::GetParamValue(TConnectionParameter Parameter) const
{
    const TConnectionAttr* A = AttrByParam(Parameter);
    if (!A)
        return {};
    // V is a copy; cutting the kind tag from it leaves the attribute's own text unchanged.
    QString V = A->Value();
    if (Parameter == cprDatabase) {
        TDbKind Kind = dntUnknown;
        ExtractDbKindTag(V, Kind);
    }
    return V;
}

void TConnectionAttrs::SetParamValue(TConnectionParameter Parameter, const QString& Value)
{
    TConnectionAttr* A = AttrByParam(Parameter);
    if (!A) {
        // An attribute created here has the default flags: visible, not required, not custom, not
        // read-only. Its parameter is set first so that a password value is protected.
        A = Add();
        A->SetParameter(Parameter);
    }
    A->SetValue(Value);
}

QString TConnectionAttrs::GetParamValueFromList(TConnectionParameter Param, const QString& ParamsAsString)
{
    return ListValue(ParamsAsString.split(QLatin1Char('\r')), ConnectionParameterToStr(Param));
}

TDBDrv TConnectionAttrs::DBDriver() const
{
    return StrToDBDrv(GetParamValue(cprDbType));
}

QString TConnectionAttrs::DBDriverString() const
{
    return DBDrvDisplayName(DBDriver());
}

TDbEngine TConnectionAttrs::DBInterface() const
{
    return StrToDbEngine(GetParamValue(cprDbEngine));
}

// Finds the kind in three steps: the stored "DatabaseKind", then what engine and driver imply,
// then what the database name points to on disk. FireDAC with ddSQLite gives dntFile, FireDAC with
// an unknown driver dntAlias. FireDAC and dbtIB are settled by the second step, so the disk is
// consulted only for the other engines.
TDbKind TConnectionAttrs::DBKind() const
{
    TDbKind Kind = StrToDbKind(GetParamValue(cprDbKind));
    if (Kind == dntUnknown) {
        const TDbEngine Engine = DBInterface();
        if (Engine == dbtFireDAC) {
            const TDBDrv Drv = DBDriver();
            Kind = (Drv == ddACCESS || Drv == ddIB || Drv == ddFB || Drv == ddSQLite) ? dntFile : dntAlias;
        } else if (Engine == dbtIB)
            Kind = dntFile;
    }
    if (Kind == dntUnknown) {
        const QString Db = DBName();
        const QFileInfo Info(Db);
        // Directories are tested first because exists is true for them as well. The answer of this
        // step depends on the disk at the time of the call, and dntUnknown remains when nothing is
        // found.
        if (!Db.isEmpty() && Info.isDir())
            Kind = dntFolder;
        else if (!Db.isEmpty() && Info.exists())
            Kind = dntFile;
    }
    return Kind;
}

bool TConnectionAttrs::PasswordUnreadable() const
{
    const TConnectionAttr* A = AttrByParam(cprPassword);
    // A set without a password attribute, or with an empty one, is not unreadable.
    return A && !A->ValueReadable();
}

void TConnectionAttrs::Assign(const TKMPersistent* Source)
{
    // Clear below would empty the source as well if a set were assigned to itself.
    if (Source == this)
        return;
    auto* S = qobject_cast<const TConnectionAttrs*>(Source);
    if (!S) {
        TCollection::Assign(Source);
        return;
    }
    WithinUpdate(this, [&] {
        Clear();
        // Copied before the items, because each item's Assign may ask this handler for a missing
        // client name. FModified is not part of the copy.
        OnTranslateConnectionAttrName = S->OnTranslateConnectionAttrName;
        for (int I = 0; I < S->Count(); ++I)
            Add()->Assign(S->GetItem(I));
    });
}

void TConnectionAttrs::Assign(const QStringList& Lines)
{
    WithinUpdate(this, [&] {
        Clear();
        QString Name, Value;
        for (const QString& Line : Lines) {
            if (!SplitLine(Line, Name, Value) || Name.isEmpty())
                continue;
            TConnectionAttr* A = Add();
            A->SetParameter(StrToConnectionParameter(Name));
            // Each named line adds an attribute, but the value comes from the first line of that
            // name: "Port=1" and "Port=2" give two Port attributes, both holding 1. SetAsString
            // makes a single attribute of the same lines.
            const QString Stored = ListValue(Lines, Name);
            // A list carries passwords in the clear: protect them before they are held.
            A->SetStoredValue(A->Parameter() == cprPassword && !Stored.isEmpty()
                                  ? ProtectString(Stored, ConnectionPasswordEntropy())
                                  : Stored);
        }
    });
}

void TConnectionAttrs::MergeFrom(const TConnectionAttrs* Source)
{
    if (!Source || Source == this)
        return;
    WithinUpdate(this, [&] {
        for (int I = 0; I < Source->Count(); ++I) {
            const TConnectionAttr* S = Source->GetItem(I);
            // The test sees the attributes appended so far, so of several in Source with the same
            // parameter only the first is taken. Existing attributes keep their values, even empty
            // ones.
            if (!AttrByParam(S->Parameter()))
                Add()->Assign(S);
        }
    });
}

QString TConnectionAttrs::GetAsList(const QString& NameValueSeparator, bool ClientNames, bool IncludeBlank,
                                    bool IncludePassword, bool IncludeDriverID, bool IncludeReadOnly, bool IncludeApp,
                                    bool IncludeTechnical) const
{
    QString Result;
    for (int I = 0; I < Count(); ++I) {
        const TConnectionAttr* A = GetItem(I);
        const TConnectionParameter P = A->Parameter();
        // The password is judged by its held text and replaced by the mask, so one that cannot be
        // unprotected still shows as present. Value would return it as empty.
        const QString V = P == cprPassword ? (A->StoredValue().isEmpty() ? QString() : PasswordMask) : A->Value();
        if ((V.isEmpty() && !IncludeBlank) || (P == cprPassword && !IncludePassword)
            || (P == cprDriverID && !IncludeDriverID) || (P == cprReadOnly && !IncludeReadOnly)
            || (P == cprApplication && !IncludeApp) || (P == cprScriptSeparator && !IncludeTechnical))
            continue;
        const QString Name = ClientNames && !A->ParameterClientName().isEmpty() ? A->ParameterClientName()
                                                                                 : ConnectionParameterToStr(P);
        Result += Name + NameValueSeparator + V + QStringLiteral("\r\n");
    }
    return Result;
}

void TConnectionAttrs::ExportToList(QStringList& AList, bool VisibleOnly) const
{
    AList.clear();
    for (int I = 0; I < Count(); ++I) {
        const TConnectionAttr* A = GetItem(I);
        if (A->Parameter() != cprUnknown && !(VisibleOnly && A->Hidden()))
            AList.append(A->AsString());
    }
}

// Writes the values of "name=value" lines into the set. Without All, only the parameters in
// Network are taken, so that name, user, password and database stay as they are. Without
// ForceCreate, only attributes already present are changed; with it, missing ones are appended.
// Values go through SetValue, which protects a password and marks the set modified on a change.
void TConnectionAttrs::FillValuesFromList(const QStringList& AList, bool All, bool ForceCreate)
{
    static const TConnectionParameter Network[] = {cprServer,   cprPort,     cprApplication, cprCharSet,  cprOSAuthent,
                                                   cprCompress, cprProtocol, cprAuthMode,    cprReadOnly, cprOpenMode};
    QString Name, Value;
    for (const QString& Line : AList) {
        if (!SplitLine(Line, Name, Value))
            continue;
        const TConnectionParameter P = StrToConnectionParameter(Name);
        if (!All && std::find(std::begin(Network), std::end(Network), P) == std::end(Network))
            continue;
        // A repeated name takes the value of its first line each time, so "Port=1" followed by
        // "Port=2" ends as 1.
        const QString V = ListValue(AList, Name);
        if (ForceCreate) {
            SetParamValue(P, V);
        } else {
            const int I = IndexOfParameterName(Name);
            if (I >= 0)
                GetItem(I)->SetValue(V);
        }
    }
}

// Works in two passes: first the attributes of this set against the other, then those only the
// other set has. A missing attribute counts as empty, so an empty one on one side and none on the
// other is no difference. Port 1 here and no Port there gives {cprPort, "1", ""}. Passwords are
// compared unprotected, so with IncludePassword Diffs holds them as plain text.
void TConnectionAttrs::GetDifferences(const TConnectionAttrs* OtherConnectionAttrs, bool IncludeName,
                                      bool IncludePassword, bool IncludeDriverID, bool IncludeReadOnly,
                                      bool IncludeApp, TConnectionAttrDiffs& Diffs) const
{
    Diffs.clear();
    auto Excluded = [&](TConnectionParameter P) {
        return (P == cprName && !IncludeName) || (P == cprPassword && !IncludePassword)
            || (P == cprDriverID && !IncludeDriverID) || (P == cprReadOnly && !IncludeReadOnly)
            || (P == cprApplication && !IncludeApp);
    };
    for (int I = 0; I < Count(); ++I) {
        const TConnectionAttr* A = GetItem(I);
        const TConnectionAttr* B = OtherConnectionAttrs ? OtherConnectionAttrs->AttrByParam(A->Parameter()) : nullptr;
        const QString V1 = A->Value();
        const QString V2 = B ? B->Value() : QString();
        if (V1 == V2 || Excluded(A->Parameter()))
            continue;
        Diffs.append({A->Parameter(), V1, V2});
    }
    // Without another set, the first pass has already listed each non-empty attribute that is not
    // excluded.
    if (!OtherConnectionAttrs)
        return;
    for (int I = 0; I < OtherConnectionAttrs->Count(); ++I) {
        const TConnectionAttr* B = OtherConnectionAttrs->GetItem(I);
        // Parameters present in both sets were handled in the first pass; without this test they
        // would be listed twice.
        if (AttrByParam(B->Parameter()))
            continue;
        const QString V = B->Value();
        if (V.isEmpty() || Excluded(B->Parameter()))
            continue;
        Diffs.append({B->Parameter(), QString(), V});
    }
}

// Stops at the first problem in list order. Required attributes are checked for a value and, where
// possible values are given, for being one of them; the database kind is checked last.
TConnectionAttrsCheckResultInd TConnectionAttrs::Check() const
{
    TConnectionAttrsCheckResultInd R;
    for (int I = 0; I < Count(); ++I) {
        const TConnectionAttr* A = GetItem(I);
        if (!A->Required())
            continue;
        const QString V = A->Value();
        const QString Name = ConnectionParameterToStr(A->Parameter());
        // An alias may leave the driver type empty, since DBKind can be dntAlias without a known
        // driver.
        if (V.isEmpty() && !(A->Parameter() == cprDbType && DBKind() == dntAlias)) {
            R.AttrIndex = I;
            R.AttrName = Name;
            R.Parameter = A->Parameter();
            R.Result = chrMissingValue;
            return R;
        }
        if (!A->PossibleValues().isEmpty()) {
            // The result is filled in as invalid first and taken back when a value matches, letter
            // case ignored: "yes" passes for "Yes;No". R.Parameter is not reset on a match, so it
            // means something only when Result is not chrOk.
            R.AttrIndex = I;
            R.AttrName = Name;
            R.Parameter = A->Parameter();
            R.Result = chrInvalidValue;
            for (const QString& Possible : A->GetPossibleValues())
                if (Possible.compare(V, Qt::CaseInsensitive) == 0) {
                    R.AttrIndex = -1;
                    R.AttrName.clear();
                    R.Result = chrOk;
                }
            if (R.Result != chrOk)
                return R;
        }
    }
    const TDBDrv Drv = DBDriver();
    const TDbEngine Engine = DBInterface();
    // These combinations need no explicit kind: the file system engine whatever its driver,
    // FireDAC and dbtIB once the driver is known.
    if (Engine == dbtFileSystem || ((Engine == dbtFireDAC || Engine == dbtIB) && Drv != ddUnknown))
        return R;
    if (GetParamValue(cprDbKind).trimmed().isEmpty() && DBKind() != dntAlias) {
        // The index is -1 when the set has no such attribute at all, so a failing result does not
        // guarantee a valid AttrIndex.
        R.AttrIndex = IndexOfParameterName(QStringLiteral("DatabaseKind"));
        R.AttrName = QStringLiteral("DatabaseKind");
        R.Parameter = cprDbKind;
        R.Result = chrMissingValue;
    }
    return R;
}

void TConnectionAttrs::TranslateConnectionAttrNames()
{
    if (!OnTranslateConnectionAttrName)
        return;
    for (int I = 0; I < Count(); ++I) {
        TConnectionAttr* A = GetItem(I);
        QString Name;
        OnTranslateConnectionAttrName(A->Parameter(), Name);
        // An empty answer keeps the present client name, unlike SetParameter, which stores the
        // empty answer.
        if (!Name.isEmpty())
            A->SetParameterClientName(Name);
    }
}

QString TConnectionAttrs::AsString() const
{
    QString Result;
    for (int I = 0; I < Count(); ++I)
        Result += GetItem(I)->AsString() + QLatin1Char('\r');
    return Result;
}

void TConnectionAttrs::SetAsString(const QString& Value)
{
    // Only names and values come back from the text. The attributes are created anew with default
    // flags, so required, hidden, possible values and the like are lost.
    Clear();
    const QStringList Lines = Value.split(QLatin1Char('\r'));
    QString Name, V;
    for (const QString& Line : Lines) {
        // Lines without a name (the empty text after the last carriage return) add nothing.
        if (!SplitLine(Line, Name, V) || Name.isEmpty())
            continue;
        // SetParamValue reuses an attribute already created, so repeated names give one attribute,
        // holding the value of the first line. It also protects a password, which the text carries
        // in the clear.
        SetParamValue(StrToConnectionParameter(Name), ListValue(Lines, Name));
    }
}

QString TConnectionAttrs::AsXML() const
{
    QString Result;
    for (int I = 0; I < Count(); ++I)
        Result += GetItem(I)->AsXML() + QStringLiteral("\r\n");
    return Result;
}

void TConnectionAttrs::SaveToStream(QIODevice& Stream, const TEncoding* Encoding) const
{
    const QByteArray Bytes = WriteTextToBytes(AsXML(), Encoding ? Encoding : TEncoding::UTF8(), true);
    // A device that accepts only part of the bytes counts as failed, as does the -1 of an error.
    if (Stream.write(Bytes) != Bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TConnectionAttrs::SaveToFile(const QString& FileName, const TEncoding* Encoding) const
{
    SaveStreamToFile(FileName, [&](QIODevice& D) { SaveToStream(D, Encoding); });
}

void TConnectionAttrs::LoadFromStream(QIODevice& Stream, const TEncoding* Encoding)
{
    Q_UNUSED(Encoding);
    Stream.readAll();
}

void TConnectionAttrs::LoadFromFile(const QString& FileName, const TEncoding* Encoding)
{
    LoadStreamFromFile(FileName, [&](QIODevice& D) { LoadFromStream(D, Encoding); });
}

void TConnectionAttrs::PreparePasswordForSerializing()
{
    const TConnectionAttr* P = AttrByParam(cprPassword);
    if (!P || P->StoredValue().isEmpty())
        return;
    // Copied out before the set is changed. A PassKey left from an earlier call is removed next,
    // so repeated calls do not pile up attributes.
    const QString Protected = P->StoredValue();
    DeleteFirst(cprPassKey);
    // The text is already protected, and since the parameter is not cprPassword, SetValue holds it
    // as it is. That call also sets Modified, which UnPreparePasswordForSerializing does not
    // reset.
    Add(cprPassKey, QString(), false, true, Protected, QString(), QString(), true, false, QString());
}

void TConnectionAttrs::UnPreparePasswordForSerializing()
{
    // To be called after writing. The Password attribute itself was not touched by the
    // preparation, so removing the copy is enough.
    DeleteFirst(cprPassKey);
}

void TConnectionAttrs::PreparePasswordAfterDeSerializing()
{
    const QString Key = GetParamValue(cprPassKey);
    if (!Key.isEmpty()) {
        // Done only when a key was read, so a set without a PassKey keeps the password it has. Any
        // password attribute already present gives way to the new one.
        DeleteFirst(cprPassword);
        // Added with an empty value and then given the key through SetStoredValue, because
        // SetValue would protect the protected text once more.
        Add(cprPassword, QString(), false, false, QString(), QString(), QString(), false, false, QString())
            ->SetStoredValue(Key);
    }
    // Runs for an empty PassKey too, so that the helper attribute does not stay in the set after
    // reading.
    DeleteFirst(cprPassKey);
}
