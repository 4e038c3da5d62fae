#include "kmExportTargetTypes.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"

#include <QSet>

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

bool IsDBaseKind(TDBDrv Drv)
{
    return Drv == ddDBASE || Drv == ddDBASESimple || Drv == ddFoxPro || Drv == ddVFoxPro;
}

// The longest column name of a kind: 10 for the dBase kinds (30 at DBFLevel 7), 30 for
// Oracle, 31 for InterBase and Firebird, 63 for PostgreSQL, 64 for MySQL, 128 for the others.
qint32 TargetNameLength(TDBDrv DBDrv, bool DBFLevel7)
{
    if (IsDBaseKind(DBDrv))
        return DBFLevel7 ? 30 : 10;
    switch (DBDrv) {
    case ddORA: return 30;
    case ddIB:
    case ddFB: return 31;
    case ddPGSQL: return 63;
    case ddMYSQL: return 64;
    default: return 128;
    }
}
} // namespace

void AdjustMappingTargetNames(TFieldMappings* Mappings, TDBDrv DBDrv, TDbEngine DBE,
                              TFieldMappingsTargetBuilding TargetBuilding, bool Unique, QChar ReplaceChar)
{
    Q_UNUSED(DBE);
    if (!Mappings)
        return;
    const bool Level7 = ParamValue(Mappings, QStringLiteral("DBFLevel")) == u"7";
    const qint32 MaxLen = TargetNameLength(DBDrv, Level7);
    const QString Schema = ParamValue(Mappings, QStringLiteral("FieldSourceToTargetSchema"));
    if (!Schema.isEmpty())
        TargetBuilding = StrToFieldMappingsTargetBuilding(Schema);
    QSet<QString> Seen;
    for (int I = 0; I < Mappings->Count(); ++I) {
        TFieldMapping* M = Mappings->GetItem(I);
        QString N = M->TrgFieldName();
        if (N.trimmed().isEmpty())
            continue;
        for (QChar& C : N) {
            const bool Bad = IsDBaseKind(DBDrv) ? !(C.isLetterOrNumber() || C == u'_') || C.unicode() > 127
                                                : C.unicode() < 32 || C.unicode() == 127;
            if (Bad)
                C = ReplaceChar;
        }
        if (TargetBuilding == fmbLower)
            N = N.toLower();
        else if (TargetBuilding == fmbUpper || IsDBaseKind(DBDrv))
            N = N.toUpper();
        N = N.left(MaxLen);
        if (Unique) {
            QString Candidate = N;
            for (int K = 1; Seen.contains(Candidate.toLower()); ++K) {
                const QString Suffix = QString::number(K);
                Candidate = N.left(qMax(0, MaxLen - int(Suffix.size()))) + Suffix;
            }
            N = Candidate;
            Seen.insert(N.toLower());
        }
        if (N != M->TrgFieldName())
            M->SetTrgFieldName(N);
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
