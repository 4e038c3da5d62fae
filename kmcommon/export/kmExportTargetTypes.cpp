#include "kmExportTargetTypes.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"

#include <QSet>

#include "KMSQLParser.h"
#include "KMStrUtils.h"

#include <QLocale>

namespace {
QString ParamValue(const TFieldMappings* Mappings, const QString& Name)
{
    for (const QString& P : Mappings->Params()) {
        const qsizetype Eq = P.indexOf(u'=');
        if (Eq > 0 && P.left(Eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return P.mid(Eq + 1).trimmed();
    }
    return QString();
}

// What one call of AdjustMappingTargetNames works with.
struct TNameRules {
    TFieldMappings* Mappings = nullptr;
    TDBDrv Drv = ddUnknown;
    TDbEngine DBE = dbtUnknown;
    qsizetype MaxLen = 0;
    TQuoteStyle Style = qsNone;
};

// Characters a target name may hold without quotes. InterBase, Firebird and PostgreSQL take
// neither "#" nor "&" in a plain identifier (both would be read as operators or fail).
bool IsPlainNameChar(QChar C, TDBDrv Drv)
{
    const char16_t U = C.unicode();
    if ((U >= u'0' && U <= u'9') || (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') || U == u'_' || U == u'$')
        return true;
    if (U == u'#' || U == u'&')
        return Drv != ddIB && Drv != ddFB && Drv != ddPGSQL;
    return false;
}

// The kinds and engines whose bad characters are replaced instead of quoted.
bool ReplacesBadChar(const TNameRules& R, QChar C)
{
    if (R.Drv == ddDBASESimple)
        return true;
    if (R.DBE != dbtADO)
        return false;
    if (C == u'|' && (R.Drv == ddPDOX || R.Drv == ddTXT || R.Drv == ddACCESS || R.Drv == ddExcel || R.Drv == ddFoxPro))
        return true;
    return R.Drv == ddDBASE && R.MaxLen == 10;
}

// Letter case is ignored: the kinds that fold names would otherwise meet two columns of one name.
bool IsOtherTargetName(const TNameRules& R, int Self, const QString& Name)
{
    for (int I = 0; I < R.Mappings->Count(); ++I)
        if (I != Self && R.Mappings->GetItem(I)->TrgFieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A changed name that another mapping already holds gets counters appended, each to the
// candidate before (N1, N12, N123), cut so that candidate and counter fit the longest name.
QString UniqueTargetName(const TNameRules& R, int Self, const QString& In)
{
    QString Name = In;
    const bool Quoted = IsQuotedIdentifier(Name, R.Style);
    QString Candidate = Quoted ? UnquoteIdentifier(Name, R.Style) : Name;
    for (int Counter = 1; IsOtherTargetName(R, Self, Name); ++Counter) {
        const QString Suffix = QString::number(Counter);
        Candidate = Candidate.left(qMax<qsizetype>(0, R.MaxLen - (Quoted ? 2 : 0) - Suffix.size())) + Suffix;
        Name = Quoted ? QuoteIdentifier(Candidate, R.Style) : Candidate;
    }
    return Name;
}

// One target name made fit for the kind: cut, reserved words and names with characters the
// kind does not take plainly quoted (or those characters replaced).
QString CleanTargetName(const TNameRules& R, const QString& In)
{
    QString Name = In;
    bool Quoted = IsQuotedIdentifier(Name, R.Style);
    if (Name.size() > R.MaxLen) {
        // A quoted name is cut inside its quotes so that it stays one quoted identifier.
        if (Quoted)
            Name = QuoteIdentifier(UnquoteIdentifier(Name, R.Style).left(qMax<qsizetype>(1, R.MaxLen - 2)), R.Style);
        else
            Name = Name.left(R.MaxLen);
        Quoted = IsQuotedIdentifier(Name, R.Style);
    }
    if (R.Drv != ddASCII) {
        if (!Quoted && R.Style != qsNone && IsSQLKeyword(Name, R.Drv) && Name.size() + 2 <= R.MaxLen) {
            Name = QuoteIdentifier(Name, R.Style);
            Quoted = true;
        }
        QString Inner = Quoted ? UnquoteIdentifier(Name, R.Style) : Name;
        bool NeedsQuotes = false;
        for (qsizetype I = 0; I < Inner.size(); ++I) {
            const QChar C = Inner.at(I);
            // A plain identifier never begins with a digit or "$".
            const bool Bad = !IsPlainNameChar(C, R.Drv) || (I == 0 && (C.isDigit() || C == u'$'));
            if (!Bad)
                continue;
            if (ReplacesBadChar(R, C))
                Inner[I] = I == 0 && Inner.size() > 1 ? u'X' : u'_';
            else
                NeedsQuotes = true;
        }
        if (Quoted)
            Name = QuoteIdentifier(Inner, R.Style);
        else if (NeedsQuotes && R.Style != qsNone) {
            Name = QuoteIdentifier(Inner, R.Style);
            Quoted = true;
        } else
            Name = Inner;
    }
    return Name;
}

bool IsAllLower(const QString& S)
{
    return S == S.toLower();
}

bool IsAllUpper(const QString& S)
{
    return S == S.toUpper();
}
} // namespace

void AdjustMappingTargetNames(TFieldMappings* Mappings, TDBDrv DBDrv, TDbEngine DBE,
                              TFieldMappingsTargetBuilding TargetBuilding, bool Unique, QChar ReplaceChar)
{
    // Uniqueness and the replacement character follow from the kind; the arguments stay for
    // the callers.
    Q_UNUSED(Unique);
    Q_UNUSED(ReplaceChar);
    if (!Mappings || Mappings->Count() == 0 || DBDrv == ddUnknown)
        return;
    const QStringList Params = Mappings->Params();
    TNameRules R;
    R.Mappings = Mappings;
    R.Drv = DBDrv;
    R.DBE = DBE;
    R.MaxLen = MaxFieldNameLength(DBDrv, &Params);
    if (DBDrv == ddDBASE && R.MaxLen == 10 && ParamValue(Mappings, QStringLiteral("DBFLevel")) == u"7")
        R.MaxLen = 30;
    // The desktop kinds take back quotes through ADO and double quotes otherwise.
    R.Style = DBDrvQuoteStyle(DBDrv, DBE != dbtADO);
    const QString Schema = ParamValue(Mappings, QStringLiteral("FieldSourceToTargetSchema"));
    if (!Schema.isEmpty() && StrToFieldMappingsTargetBuilding(Schema) != fmbAuto)
        TargetBuilding = StrToFieldMappingsTargetBuilding(Schema);
    const TIdentifierCase Case = DBDrvIdentifierCase(DBDrv);
    const QLocale Locale;
    for (int I = 0; I < Mappings->Count(); ++I) {
        TFieldMapping* M = Mappings->GetItem(I);
        QString Name = M->TrgFieldName();
        // A mapping without a target name writes no column and keeps none.
        if (Name.trimmed().isEmpty())
            continue;
        TFieldMappingsTargetBuilding Building = TargetBuilding;
        if (Building == fmbMatchSource && M->SrcIsExpression())
            Building = fmbAuto;
        if (Building != fmbMatchSource)
            Name = CleanTargetName(R, Name);
        switch (Building) {
        case fmbLower:
            Name = Locale.toLower(Name);
            if (Case != icLower)
                Name = QuoteIdentifier(Name, R.Style);
            break;
        case fmbUpper:
            Name = Locale.toUpper(Name);
            if (Case != icUpper)
                Name = QuoteIdentifier(Name, R.Style);
            break;
        case fmbMatchSource:
            // The source name as it stands, cut so that it fits the kind with its quotes.
            Name = QuoteIdentifier(M->SrcFieldName().left(qMax<qsizetype>(1, R.MaxLen - (R.Style == qsNone ? 0 : 2))),
                                   R.Style);
            break;
        default: {
            const bool Quoted = IsQuotedIdentifier(Name, R.Style);
            const QString Inner = Quoted ? UnquoteIdentifier(Name, R.Style) : Name;
            if (!Quoted || IsAllLower(Inner) || IsAllUpper(Inner)) {
                if (Case == icLower)
                    Name = Locale.toLower(Name);
                else if (Case == icUpper)
                    Name = Locale.toUpper(Name);
            }
            break;
        }
        }
        if (Name != M->TrgFieldName()) {
            Name = UniqueTargetName(R, I, Name);
            M->SetTrgFieldName(Name);
        }
    }
}

void InitMappingTargetTypes(TFieldMappings* Mappings, TDataSet* DataSet, TkmColDefs* ColDefs, bool Force,
                            TDbEngine DBE, TDBDrv DBDrv, TFieldMappingsTargetBuilding TargetBuilding)
{
    if (!Mappings || (Mappings->TargetTypesInitialized() && !Force))
        return;
    if (!Mappings->Checked())
        AdjustMappingTargetNames(Mappings, DBDrv, DBE, TargetBuilding, true, u'_');
    Mappings->SetTargetDBE(DBE);
    Mappings->SetTargetDbDrv(DBDrv);
    for (int I = 0; I < Mappings->Count(); ++I) {
        TFieldMapping* M = Mappings->GetItem(I);
        if (!M->TrgFieldSQLType().isEmpty() || !M->StoredTrgSQLSpecification().isEmpty())
            continue;
        TFieldType Type = M->SrcFieldType();
        qint32 Size = M->SrcFieldSize();
        qint32 Scale = 0;
        bool Required = false;
        if (!M->SrcIsExpression()) {
            if (const TkmColDef* D = ColDefs ? ColDefs->ColDefByName(M->SrcFieldName()) : nullptr) {
                Type = D->DataType();
                Size = D->Size();
                Scale = D->Scale();
                Required = D->Required();
            } else if (const TField* F = DataSet ? DataSet->FindField(M->SrcFieldName()) : nullptr) {
                Type = F->DataType();
                Size = F->Size();
                Scale = F->Scale();
                if (Type == ftBCD || Type == ftFMTBcd) {
                    // A decimal's size is its scale; without a known precision it gets room for
                    // 18 digits.
                    Scale = F->Scale() > 0 ? F->Scale() : F->Size();
                    Size = F->Precision() > 0 ? F->Precision() : qMax(18, Scale + 1);
                }
                Required = F->Required();
            }
        }
        // What a mapping already names stays; the rest comes from the source.
        if (M->TrgFieldType() == ftUnknown && Type != ftUnknown)
            M->SetTrgFieldType(Type);
        if (M->TrgFieldType() != Type)
            continue;
        if (M->TrgFieldSize() == 0)
            M->SetTrgFieldSize(Size);
        if (M->TrgFieldScale() == 0)
            M->SetTrgFieldScale(Scale);
        if (Required)
            M->SetTrgFieldNotNull(true);
    }
    Mappings->SetTargetTypesInitialized(true);
}
