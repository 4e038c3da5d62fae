/*
 * Writes the rows of a dataset as a DBF table and puts long texts and binary values into a memo
 * file beside it. CheckMappings first settles which mappings remain and what their fields are
 * called. WriteHeader then fixes the type, length and decimals of each mapping in FColumns, and
 * WriteCell relies on that list by mapping index, so the header has to come before any row.
 * WriteMemo creates the memo file at the first value that needs it and returns the block number
 * that the record stores. WriteFooter commits the memo file and completes the table, while
 * ExportToStream discards a memo file that was not committed.
 */
#include "kmExport_DBF.h"
#include "kmFileUtils.h"

#include "kmDBDataSet.h"
#include "kmExportCells.h"
#include "kmExportTargetFile.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {
// Memo types are left out on purpose: this test decides whose trailing blanks are trimmed in a
// character field, and which types keep their declared size instead of a scanned length.
bool IsStringType(TFieldType T)
{
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar;
}

bool IsDateTimeType(TFieldType T) { return T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp; }

// Types that dBase III and IV tables can hold.
bool IsDBase3Type(TFieldType T)
{
    // CheckMappings deletes a mapping of dBaseIII or dBaseIV whose type gives false here, so a
    // type added to GetDBFFieldType stays out of those two dialects until it is listed here too.
    // Blob, graphic and OLE types are among those that give false.
    switch (T) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftMemo: case ftFmtMemo:
    case ftFixedChar: case ftWideString: case ftLargeint: case ftOraClob: case ftGuid: case ftTimeStamp:
    case ftFMTBcd: case ftFixedWideChar: case ftWideMemo: case ftOraTimeStamp: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

// Adds 30 percent of headroom to a scanned length, rounds to the nearest whole number and caps the
// result. With Max 254, a length of 10 gives 13, and 200 gives 260, which is cut to 254.
qint32 ScaledLength(qint32 Scanned, qint32 Max)
{
    return qMin<qint32>(qint32(std::floor(Scanned * 1.3 + 0.5)), Max);
}

// The scanned length of a field in entries "FIELD=length"; -1 when there is none.
qint32 ScannedLength(const QStringList* Sizes, const QString& FieldName)
{
    if (!Sizes)
        return -1;
    // The first matching entry wins, and an entry without a name before the "=" is passed over. A
    // stored 0 differs from -1: callers test for >= 0, so 0 counts as scanned.
    for (const QString& E : *Sizes) {
        const qsizetype Eq = E.indexOf(u'=');
        if (Eq > 0 && E.left(Eq).compare(FieldName, Qt::CaseInsensitive) == 0)
            return E.mid(Eq + 1).toInt();
    }
    return -1;
}

// These four helpers overwrite bytes in place and do not check bounds, so the caller must have
// sized the array to hold At plus the width of the value.
void PutLE32(QByteArray& B, qsizetype At, quint32 V) { qToLittleEndian<quint32>(V, B.data() + At); }
void PutLE16(QByteArray& B, qsizetype At, quint16 V) { qToLittleEndian<quint16>(V, B.data() + At); }
void PutBE32(QByteArray& B, qsizetype At, quint32 V) { qToBigEndian<quint32>(V, B.data() + At); }
void PutBE16(QByteArray& B, qsizetype At, quint16 V) { qToBigEndian<quint16>(V, B.data() + At); }

// Julian day number and milliseconds of the day, as FoxPro date-time fields hold them.
QByteArray JulianTimeStamp(const QDateTime& DT)
{
    // Two little-endian 32-bit numbers, the day first. Noon on 1899-12-30 becomes day 2415019 and
    // 43200000 milliseconds.
    QByteArray B(8, '\0');
    PutLE32(B, 0, quint32(DT.date().toJulianDay()));
    PutLE32(B, 4, quint32(DT.time().msecsSinceStartOfDay()));
    return B;
}

// Whether a decimal field's declared precision and scale fit a FoxPro currency amount (an
// integer of 64 bits counting ten-thousandths).
bool FitsCurrency(const TField* Field)
{
    // Fourteen integer digits and four decimals make 18 digits, which a signed 64-bit integer can
    // always hold. A precision of 18 with scale 4 fits; 19 with scale 4 has 15 integer digits and
    // is refused, as is any scale above 4. A precision of 0 means unknown and is refused as well.
    return Field && Field->Precision() > 0 && Field->Scale() >= 0 && Field->Scale() <= 4
        && Field->Precision() - Field->Scale() <= 14;
}

void WriteAll(QIODevice& D, const QByteArray& B, const QString& Name)
{
    // A short write counts as a failure just like an error result, because a partly written header
    // or memo entry would shift everything after it.
    if (D.write(B) != B.size())
        throw EFCreateError(StreamWriteErrorMessage(Name + u' ' + D.errorString()));
}
} // namespace

TKMExport2DBF::TKMExport2DBF(QObject* Parent) : TKMExport(Parent)
{
    RegisterClasses<TKMExport2DBF>();
}

TKMExport2DBF::~TKMExport2DBF() = default;

void TKMExport2DBF::SetVersion(TdBaseVersion V)
{
    // Setting the same version again must not reset a block size or language chosen by the caller.
    // A real change overwrites both, so Version has to be set before LanguageID and MemoBlockSize.
    if (V == FVersion)
        return;
    FVersion = V;
    if (V == dBaseIII) {
        FMemoBlockSize = 512;
        FLanguageID = 0;
    } else {
        FLanguageID = 27;
        FMemoBlockSize = 1024;
    }
}

void TKMExport2DBF::SetLanguageID(quint8 V)
{
    // dBaseIII takes no language byte, so any value given while that version is active is dropped
    // and not remembered for a later change of version.
    FLanguageID = FVersion == dBaseIII ? 0 : V;
}

void TKMExport2DBF::SetMemoBlockSize(quint16 V)
{
    // A block must hold a memo's 8-byte head; readers divide file positions by it.
    FMemoBlockSize = qBound<quint16>(64, V, 32768);
}

void TKMExport2DBF::MakeDBFFieldNames(TFieldMappings* Mappings)
{
    // Holds the names in upper case, since two names that differ only in case count as duplicates.
    QSet<QString> Used;
    for (int I = 0; I < Mappings->Count(); ++I) {
        TFieldMapping* M = Mappings->GetItem(I);
        // An empty target name means that the mapping has no column. WriteHeader and WriteCell
        // skip it by the same test, so it must stay empty here.
        if (M->TrgFieldName().isEmpty())
            continue;
        QString N;
        for (QChar C : M->TrgFieldName()) {
            const char16_t U = C.unicode();
            const bool Ok = (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') || (U >= u'0' && U <= u'9') || U == u'_';
            N += Ok ? C : QChar(u'_');
        }
        // A leading digit or underscore gets a letter in front: "2020" becomes "F2020". This
        // happens before the cut to ten characters, so the added letter counts towards the limit.
        if (N.isEmpty() || !N[0].isLetter())
            N.prepend(u'F');
        N = N.left(10);
        QString Candidate = N;
        // The base is shortened to make room for the suffix, which keeps the result within ten
        // characters. "customer_address" gives "customer_a"; a second field of that name gives
        // "customer_1", and a third "customer_2".
        for (int K = 1; Used.contains(Candidate.toUpper()); ++K) {
            const QString Suffix = u'_' + QString::number(K);
            Candidate = N.left(10 - Suffix.size()) + Suffix;
        }
        Used.insert(Candidate.toUpper());
        if (Candidate != M->TrgFieldName())
            M->SetTrgFieldName(Candidate);
    }
}

void TKMExport2DBF::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    TFieldMappings* Maps = Mappings();
    // The Checked flag is set at the end, so the work is done once per set of mappings. Without an
    // active dataset the flag stays unset and a later call can still do it.
    if (Maps->Checked() || !DS || !DS->Active())
        return;
    if (Maps->Count() > 0)
        Maps->CheckForInvalid();
    else
        AddDefaultMappings(Maps, [](TFieldMapping& M, const QString& Name, const QString&, const TField*) {
            M.SetTrgFieldName(Name.toUpper());
        });
    InitializeFieldMappingExpressions(Maps);
    auto AddLevel = [this](TFieldMappings* L) {
        // A DBFLevel parameter that is already in the list is kept, whatever its value; the level
        // of the current version is added only where there is none.
        for (const QString& P : L->Params())
            if (P.startsWith(QLatin1String("DBFLevel="), Qt::CaseInsensitive))
                return;
        L->Params() << QStringLiteral("DBFLevel=%1").arg(DBaseVersionToDBFLevel(FVersion));
    };
    AddLevel(Maps);
    MakeDBFFieldNames(Maps);
    // The index advances only when the mapping stays, because a deletion moves the next mapping to
    // the same index.
    for (int I = 0; I < Maps->Count();) {
        const TFieldMapping* M = Maps->GetItem(I);
        const TField* F = ExportMappingField(*this, *M, false);
        // A mapping that is neither an expression nor bound to an existing field has nothing to
        // export. For an expression the type check below uses the type declared in the mapping.
        bool Remove = !M->SrcIsExpression() && !F;
        if (!Remove && (FVersion == dBaseIII || FVersion == dBaseIV))
            Remove = !IsDBase3Type(F ? F->DataType() : M->SrcFieldType());
        if (Remove)
            Maps->Delete(I);
        else
            ++I;
    }
    if (MappingsOverride() && MappingsOverride()->Count() > 0) {
        InitializeFieldMappingExpressions(MappingsOverride());
        AddLevel(MappingsOverride());
        MakeDBFFieldNames(MappingsOverride());
        ApplyMappingsOverride();
        // Names that are unique within each list can still collide once the override is applied,
        // so the merged list goes through the same naming again.
        MakeDBFFieldNames(Maps);
    }
    Maps->SetChecked(true);
}

void TKMExport2DBF::GetDBFFieldType(const TField* Field, TFieldType FieldType, char& TypeChar, quint16& Length,
                                    quint8& Decimals) const
{
    const bool V7 = FVersion == dBaseVII, Fox = FVersion == dFoxPro;
    const bool Old = FVersion == dBaseIII || FVersion == dBaseIV;
    // A length of -1 means that the first switch left it open. The time and date-time texts set
    // their own length there, and the character case below respects it by testing for Len < 0.
    qint32 Len = -1;
    switch (FieldType) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftFixedWideChar: TypeChar = 'C'; break;
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftLongWord: case ftShortint:
        TypeChar = V7 ? 'I' : 'N';
        break;
    case ftBoolean: TypeChar = 'L'; break;
    case ftFloat: case ftExtended: case ftSingle: TypeChar = 'N'; break;
    case ftCurrency: case ftBCD: case ftFMTBcd:
        // A currency field holds four decimals and values below 922337203685477.5808: a
        // decimal of more digits (or of unknown precision) is a number field of its own width.
        TypeChar = Fox && (FieldType == ftCurrency || FitsCurrency(Field)) ? 'Y' : 'N';
        break;
    case ftDate: TypeChar = 'D'; break;
    case ftTime:
        if (V7)
            TypeChar = '@';
        else if (Fox)
            TypeChar = 'T';
        else {
            TypeChar = 'C';
            Len = qint32(UserFormatSettings().LongTimeFormat.size()) + 1;
        }
        break;
    // The time of day is kept by dBaseVII and dFoxPro as an 8-byte value and by dBaseIII as text.
    // The remaining dialects, and every dialect when FForceDateTimeToDate is set, store the date
    // alone.
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        if (FForceDateTimeToDate)
            TypeChar = 'D';
        else if (V7)
            TypeChar = '@';
        else if (Fox)
            TypeChar = 'T';
        else if (FVersion == dBaseIII) {
            TypeChar = 'C';
            Len = 30;
        } else
            TypeChar = 'D';
        break;
    case ftAutoInc: TypeChar = V7 ? '+' : 'N'; break;
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftTypedBinary:
        TypeChar = Old ? 'C' : 'B';
        if (Old)
            Len = 1;
        break;
    case ftDBaseOle:
        TypeChar = Old ? 'C' : 'G';
        if (Old)
            Len = 1;
        break;
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo: TypeChar = 'M'; break;
    default: TypeChar = 'C'; break;
    }
    qint32 Dec = 0;
    switch (TypeChar) {
    case 'I': case '+': Len = 4; break;
    case '@': case 'O': case 'D': case 'T': case 'Y': Len = 8; Dec = TypeChar == 'Y' ? 4 : 0; break;
    case 'B': case 'G': case 'M': Len = 10; break;
    case 'L': Len = 1; break;
    case 'C': {
        const qint32 Scanned = Field ? ScannedLength(ColSizes(), Field->FieldName()) : -1;
        // Sized for hexadecimal text, two characters per byte plus two. 125 bytes need 252 and
        // stay in a character field; 126 bytes need 254 and go to the memo file.
        if (FieldType == ftBytes || FieldType == ftVarBytes) {
            Len = (Field ? Field->Size() : 0) * 2 + 2;
            if (Len >= 254) {
                TypeChar = 'M';
                Len = 10;
            }
        } else if (Len < 0) {
            Len = Field ? Field->Size() : ((FieldType == ftString || FieldType == ftWideString) ? 254 : 0);
            // A size of 253 still makes a character field, 254 goes to the memo file. A scanned
            // length replaces the declared size only for types that are not strings: a guid
            // scanned at 38 characters gets 49.
            if (Len >= 254) {
                TypeChar = 'M';
                Len = 10;
            } else if (!IsStringType(FieldType) && Scanned >= 0) {
                Len = ScaledLength(Scanned, 254);
            }
        }
        // A text of unknown size (no declared length, nothing scanned) cannot get a character
        // field of length 0; it goes to the memo file.
        if (TypeChar == 'C' && Len <= 0) {
            TypeChar = 'M';
            Len = 10;
        }
        break;
    }
    default: { // 'N'
        const qint32 Scanned = Field ? ScannedLength(ColSizes(), Field->FieldName()) : -1;
        switch (FieldType) {
        // Six places take the longest 16-bit value, "-32768", with its sign.
        case ftSmallint: case ftWord: case ftShortint: Len = 6; break;
        // Eleven places take "-2147483648". A scanned length gives 6 below five characters and
        // otherwise stays between 11 and 20, so 7 gives 11 and 15 gives 15.
        case ftInteger: case ftAutoInc: case ftLongWord:
            // A field that holds 64-bit values (SQLite keeps every integer so) needs the
            // width of the longest one, sign included.
            if (FForceCalcFieldSizes && Scanned >= 0)
                Len = Scanned < 5 ? 6 : qBound(11, Scanned, 20);
            else
                Len = Field && Field->StoreKind() == kmdb::TStoreKind::Int64 ? 20 : 11;
            break;
        case ftFloat: case ftExtended: case ftSingle: Len = 20; Dec = 9; break;
        case ftCurrency: Len = 20; Dec = 4; break;
        case ftBCD: case ftFMTBcd:
            // A declared precision gives every digit, the sign and the decimal point their
            // place, and the declared scale the decimals, so that no value is rounded.
            if (FForceCalcFieldSizes && Scanned >= 0) {
                Len = ScaledLength(Scanned, 22);
                Dec = Field ? qMax(Field->Scale(), 0) : 0;
            } else if (Field && Field->Precision() > 0) {
                // A precision of 10 with scale 2 gives a length of 12, which is exactly what
                // "-12345678.90" needs. With scale 0 there is no decimal point and the length is
                // 11.
                Dec = qMax(Field->Scale(), 0);
                Len = Field->Precision() + 1 + (Dec > 0 ? 1 : 0);
            } else {
                Len = 20;
                Dec = Field && Field->Scale() > 0 ? Field->Scale() : 4;
            }
            break;
        case ftLargeint: Len = 20; break;
        default: Len = 20; break;
        }
        if (Len <= 0)
            Len = 1;
        // 20 characters are what dBase and FoxPro readers take for a number; a value that
        // needs more fails its row (WriteCell) instead of being cut.
        if (Len > 20)
            Len = 20;
        // Leaves room for at least one digit and the decimal point before the decimals. A
        // precision of 20 with scale 19 asks for 22 characters, is cut to 20 and keeps 18
        // decimals.
        if (Dec > Len - 2)
            Dec = qMax(0, Len - 2);
        break;
    }
    }
    Length = quint16(Len);
    Decimals = quint8(Dec);
    // The handler gets the finished values and may change all three; its length and decimals are
    // brought back into range afterwards. Expressions have no field and do not reach it.
    // WriteHeader stores the outcome in FColumns, so the descriptors and the cells follow the
    // handler alike.
    if (OnGetColProperties && Field) {
        OnGetColProperties(const_cast<TKMExport2DBF*>(this), Field->FieldName(), TypeChar, Length, Decimals);
        // A descriptor holds the length in one byte.
        Length = qBound<quint16>(1, Length, 255);
        if (Decimals >= Length)
            Decimals = 0;
    }
}

void TKMExport2DBF::WriteHeader()
{
    // A memo file left open by a run that failed belongs to that run.
    CloseMemo();
    TDataSet* DS = SrcDataset();
    std::unique_ptr<QStringList> Sizes;
    if (DS && DS->Active()) {
        // Measuring the columns may move the dataset, so its position is saved and its controls
        // are disabled meanwhile. Both are undone on failure too, the position first, so that
        // attached controls do not show the movement.
        SaveSourcePosition();
        DS->DisableControls();
        try {
            CalcColSizes(ddUnknown, DS, FForceCalcFieldSizes, FForceCalcFieldSizes, Sizes);
        } catch (...) {
            RestoreSourcePosition();
            DS->EnableControls();
            throw;
        }
        RestoreSourcePosition();
        DS->EnableControls();
    }
    // Has to happen before the loop below, because GetDBFFieldType looks up the scanned lengths
    // through ColSizes(). An empty list replaces sizes left from an earlier run.
    SetColSizes(Sizes ? *Sizes : QStringList());

    FColumns.clear();
    QByteArray Descriptors;
    bool HasMemo = false;
    // Byte 0 of a record is the deletion flag that WriteRowData puts first, so the first field
    // starts at 1. Fields of 12 and 20 characters start at 1 and 13 and give a record length of
    // 33.
    quint32 Position = 1;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const TFieldMapping* M = Mappings()->GetItem(I);
        const TField* F = ExportMappingField(*this, *M, true);
        TColumn C;
        GetDBFFieldType(F, F ? F->DataType() : M->SrcFieldType(), C.Type, C.Length, C.Decimals);
        // Added even for a mapping without a target name, since WriteCell finds its column by
        // mapping index and a gap would shift all later ones.
        FColumns << C;
        if (M->TrgFieldName().isEmpty())
            continue;
        if (C.Type == 'M' || C.Type == 'B' || C.Type == 'G')
            HasMemo = true;
        QByteArray D(32, '\0');
        // The cut at ten bytes leaves the eleventh byte of the name area zero, which ends the name
        // for readers.
        const QByteArray Name = ToAnsiCodePage(M->TrgFieldName()).left(10);
        memcpy(D.data(), Name.constData(), size_t(Name.size()));
        D[11] = C.Type;
        PutLE32(D, 12, Position);
        D[16] = char(quint8(C.Length));
        D[17] = char(C.Decimals);
        Descriptors += D;
        Position += C.Length;
    }
    const qint32 FieldCount = qint32(Descriptors.size() / 32);
    QByteArray H(32, '\0');
    quint8 VersionByte = 3;
    // The first byte tells readers the dialect and whether a memo file belongs to the table, which
    // is why it can be chosen only after all columns are known.
    switch (FVersion) {
    case dBaseIV: case dBaseV: VersionByte = HasMemo ? 0x8B : 3; break;
    case dFoxPro: VersionByte = HasMemo ? 0xF5 : 3; break;
    case dBaseVII: VersionByte = HasMemo ? 0x8C : 4; break;
    default: VersionByte = HasMemo ? 0x83 : 3; break;
    }
    const QDate Today = QDate::currentDate();
    H[0] = char(VersionByte);
    H[1] = char(quint8((Today.year() - 1900) & 0xFF));
    H[2] = char(Today.month());
    H[3] = char(Today.day());
    // The header length counts 32 bytes for the head, 32 per descriptor and one for the closing
    // 0x0D: three fields give 129. The row count at byte 4 stays zero until WriteFooter fills it
    // in.
    PutLE16(H, 8, quint16(32 * FieldCount + 33));
    PutLE16(H, 10, quint16(Position));
    H[29] = char(FLanguageID);
    if (!FStream)
        return;
    WriteAll(*FStream, H + Descriptors + QByteArray(1, '\x0D'), ExportFileName());
    if (OnAfterWriteHeader)
        OnAfterWriteHeader(this);
}

void TKMExport2DBF::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    WriteFormatRow(NoFlush, [&] {
        // The blank is the deletion flag of a live record. It is the extra byte in the record
        // length that WriteHeader stores, so leaving it out would shift every record.
        PutBytes(QByteArray(1, ' '));
        TKMExport::WriteRowData(true, -1, true);
    });
}

int TKMExport2DBF::TextCodePage(bool Memo) const
{
    // A Windows driver selects the ANSI page for fields and memos alike, whereas FIgnoreLanguage
    // affects character fields only and leaves memo texts in the declared page.
    const bool WindowsDriver = FLanguageID == 87 || FLanguageID == 88 || FLanguageID == 89;
    if (WindowsDriver || (!Memo && FIgnoreLanguage))
        return AnsiCodePage();
    // The page that the header's language driver declares, so that readers decode what was
    // written; without a driver, the OEM code page.
    const int Declared = DBFLanguageCodePage(FLanguageID);
    return Declared > 0 ? Declared : OemCodePage();
}

QByteArray TKMExport2DBF::TextBytes(const QString& S, bool Memo, const QString& FieldName)
{
    return EncodeFieldText(S, TextCodePage(Memo), FieldName);
}

QByteArray TKMExport2DBF::FixedNumberText(double D, int Decimals, const QString& FieldName, qint32 Width) const
{
    // Infinity and NaN have no form in a number field, so they fail the row. ValueDoesNotFit does
    // not return, and the code below sees finite numbers only.
    if (!std::isfinite(D))
        ValueDoesNotFit(QString::number(D).toLatin1(), FieldName, Width);
    // The shortest text that reads back as the same number, rounded where it has more
    // decimals than the field; a number too long for that (1e300) in exponent form, which
    // dBase readers take as well.
    QString T = QString::number(D, 'f', QLocale::FloatingPointShortest);
    // Decimals are cut back but never padded: with two decimals 3.14159 becomes "3.14", while 2.5
    // stays "2.5".
    const qsizetype Point = T.indexOf(u'.');
    if (Point >= 0 && T.size() - Point - 1 > Decimals)
        T = QString::number(D, 'f', Decimals);
    if (T.size() > Width)
        T = QString::number(D, 'g', QLocale::FloatingPointShortest).toUpper();
    return T.toLatin1();
}

void TKMExport2DBF::ValueDoesNotFit(const QByteArray& Value, const QString& FieldName, qint32 Width) const
{
    // The arguments follow the order of the four placeholders. Only the first 40 characters of the
    // value are shown, which keeps the message readable for a long one.
    throw Exception(Format(GetLangStrDef(46902, QStringLiteral("The value %s of the field %s in row %s is too long "
                                                               "for the field (maximum length in characters: %s).")),
                           {QString::fromLatin1(Value.left(40)), FieldName, QString::number(FCurrentSrcRowNum),
                            QString::number(Width)}));
}

void TKMExport2DBF::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    // A mapping without a target name puts no bytes into the record, matching the missing
    // descriptor, but its cell can still be saved to a target file below.
    if (!M->TrgFieldName().isEmpty()) {
        const TColumn C = MappingIndex < FColumns.size() ? FColumns[MappingIndex] : TColumn();
        const qint32 L = C.Length;
        const TField* F = ExportCellField(*this, Column, MappingIndex, IsTotals);
        const bool Binary = C.Type == 'I' || C.Type == '+' || C.Type == 'Y' || C.Type == '@' || C.Type == 'T'
            || C.Type == 'O';
        QByteArray V;
        bool Filled = false;
        if (F && F->IsNull()) {
            // Binary fields have no blank form: a null reads as zero (or as no date).
            V = QByteArray(L, Binary ? '\0' : ' ');
            Filled = true;
        } else if (!F) {
            // An expression or a totals cell: its text, by the cell's type.
            const QString& Text = CellParams().Text;
            const TFieldType T = ExportCellType(*this, F);
            if (T == ftBoolean) {
                V = Text.trimmed().isEmpty() ? QByteArray("F") : Text.left(1).toLatin1();
            } else if ((T == ftFloat || T == ftExtended || T == ftSingle) && C.Type == 'N') {
                // The invariant format is tried first, so "1.5" is read correctly even where the
                // user's decimal separator is a comma. The user's format comes second, and text
                // that neither accepts counts as 0.
                double D = 0;
                if (!TryStrToFloat(Text, D, TFormatSettings::Invariant()))
                    D = StrToFloatDef(Text, 0, UserFormatSettings());
                V = FixedNumberText(D, C.Decimals, M->TrgFieldName(), L);
            } else if (T == ftDate || IsDateTimeType(T)) {
                TDateTime D = 0;
                // Here the user's format goes first, so that an ambiguous text such as 03/04/2024
                // is read in the user's order. Text that parses in neither format leaves V empty,
                // and the padding below fills the field.
                if (TryStrToDateTime(Text, D, UserFormatSettings()) || TryStrToDateTime(Text, D, TFormatSettings::Invariant()))
                    V = DateTimeToQDateTime(D).date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
            } else {
                V = TextBytes(Text, false, M->TrgFieldName());
            }
        } else {
            const TFieldType T = F->DataType();
            switch (C.Type) {
            case 'N': {
                QByteArray Exact;
                // Decimals and currency amounts are written from their exact digits: a double
                // keeps only 15 of the up to 20 a numeric field holds.
                if ((T == ftBCD || T == ftFMTBcd || T == ftCurrency) &&
                    kmdb::RoundDecimalText(F->AsBCD().toLatin1(), C.Decimals, Exact)) {
                    // Zeros the field's decimals add after the value's own digits give way
                    // where the whole text does not fit (an integer of 18 digits and its
                    // sign in a field of 20 with four decimals): readers take the number
                    // from the text, so it stays the same number instead of overflowing.
                    if (Exact.contains('.')) {
                        // In a field of 20 with four decimals, -123456789012345678 starts as 24
                        // characters. Four zeros go, then the bare point, and 19 characters
                        // remain. The test for a point above protects the zeros of a whole number
                        // such as 1000.
                        while (Exact.size() > L && Exact.endsWith('0'))
                            Exact.chop(1);
                        if (Exact.endsWith('.'))
                            Exact.chop(1);
                    }
                    V = Exact;
                } else if (C.Decimals > 0) {
                    V = FixedNumberText(F->AsFloat(), C.Decimals, M->TrgFieldName(), L);
                } else if (T == ftFloat || T == ftExtended || T == ftSingle || T == ftBCD || T == ftFMTBcd
                           || T == ftCurrency) {
                    V = QByteArray::number(std::nearbyint(F->AsFloat()), 'f', 0);
                } else {
                    V = QByteArray::number(F->AsLargeInt());
                }
                break;
            }
            case 'I': case '+': {
                V = QByteArray(4, '\0');
                PutLE32(V, 0, quint32(qint32(std::clamp<qint64>(F->AsLargeInt(), INT32_MIN, INT32_MAX))));
                break;
            }
            case 'Y': {
                V = QByteArray(8, '\0');
                // Only decimals that fit a currency amount have this type (GetDBFFieldType).
                qToLittleEndian<qint64>(T == ftCurrency || T == ftBCD || T == ftFMTBcd ? F->AsCurrency().Scaled() : qint64(std::llround(F->AsFloat() * 10000)),
                                         V.data());
                break;
            }
            case '@': case 'T':
                // A time without a date is placed on 1899-12-30, day zero of TDateTime, because
                // the field always holds both parts.
                V = JulianTimeStamp(T == ftTime ? QDateTime(QDate(1899, 12, 30), F->AsTime()) : F->AsQDateTime());
                break;
            case 'M': case 'B': case 'G':
                // The value goes to the memo file at once, and the record keeps its block number
                // as decimal text. An empty value that is not null still takes a block of its own.
                V = QByteArray::number(WriteMemo(*F, C.Type));
                break;
            case 'C': {
                QString S;
                // Uses the same format whose length set the width of the field in GetDBFFieldType,
                // so the two have to change together.
                if (T == ftTime)
                    S = FormatDateTime(UserFormatSettings().LongTimeFormat, F->AsDateTime());
                else if ((T == ftBytes || T == ftVarBytes) && BytesAsHexStr())
                    S = BytesToHexStr(F->AsBytes());
                else {
                    S = F->AsString();
                    if (TrimTrailingSpaces() && IsStringType(T))
                        while (S.endsWith(u' '))
                            S.chop(1);
                }
                V = TextBytes(S, false, M->TrgFieldName());
                break;
            }
            case 'D':
                V = F->AsDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                break;
            case 'L':
                V = F->AsBoolean() ? "T" : "F";
                break;
            default:
                break;
            }
        }
        if (!Filled) {
            if (C.Type == 'N' || C.Type == 'F' || C.Type == 'M' || C.Type == 'B' || C.Type == 'G') {
                // Numbers and memo block numbers stand right-aligned in blanks, as dBase
                // readers parse them. A number that does not fit fails the row: asterisks
                // (dBase's overflow mark) or cut digits would lose the value unnoticed.
                V = V.trimmed();
                if (V.size() > L)
                    ValueDoesNotFit(V, M->TrgFieldName(), L);
                V = QByteArray(L - V.size(), ' ') + V;
            } else if (V.size() > L) {
                V.truncate(L);
            } else {
                // Text-like fields are filled with blanks, binary ones with zero bytes.
                V += QByteArray(L - V.size(), Binary ? '\0' : ' ');
            }
        }
        PutBytes(V);
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

// Appends one value at a block boundary and returns the number of its block. FoxPro entries have a
// big-endian head with kind and size, dBaseIII entries end with two 0x1A bytes, and the other
// dialects use a little-endian head. Each entry is padded to whole blocks.
qint64 TKMExport2DBF::WriteMemo(const TField& Field, char TypeChar)
{
    const qint64 BS = FMemoBlockSize;
    const bool Fox = FVersion == dFoxPro;
    const bool DB3 = FVersion == dBaseIII;
    if (!FMemoStream) {
        if (ExportFileName().isEmpty())
            throw Exception(QStringLiteral("ExpErr-00010: ")
                            + GetLangStrDef(61044, QStringLiteral("Memo fields need a target file name for their memo file.")));
        const QFileInfo Info(ExportFileName());
        // Only the last extension is replaced: "orders.2.dbf" gives "orders.2" plus the memo
        // extension, in the same directory.
        FMemoFileName = Info.dir().filePath(Info.completeBaseName() + GetMemoFileExt());
        // Written under a temporary name that becomes the memo file's only when the run
        // succeeds (WriteFooter): a failed run leaves no memo file behind, and an existing one
        // as it was.
        auto Target = std::make_unique<TExportTargetFile>(FMemoFileName, false);
        QString OpenError;
        if (!Target->Open(OpenError))
            throw EFCreateError(CannotCreateFileMessage(FMemoFileName, OpenError));
        QFile* File = &Target->File();
        QByteArray H(512, '\0');
        if (Fox) {
            // The FoxPro memo header: next free block and block size, big-endian.
            PutBE32(H, 0, quint32((512 + BS - 1) / BS));
            PutBE16(H, 6, quint16(BS));
        } else {
            PutLE32(H, 0, 1);
            if (!DB3) {
                const QByteArray Name = ToAnsiCodePage(Info.completeBaseName().toUpper()).left(8);
                memcpy(H.data() + 8, Name.constData(), size_t(Name.size()));
                PutLE16(H, 20, quint16(BS));
                // Extends the header in steps of 512 bytes towards the first block boundary: a
                // block size of 1024 gives a header of 1024 bytes, 2048 one of 2048.
                if (BS > 512)
                    H += QByteArray(int((BS - 512) / 512 * 512), '\0');
            }
        }
        WriteAll(*File, H, FMemoFileName);
        // Kept only once the header is written, so a set FMemoStream means that the file has a
        // complete header. If a step above throws, the local object goes away and the next call
        // starts afresh.
        FMemoStream = std::move(Target);
    }
    QFile& M = FMemoStream->File();
    // Rounds the file size up to the next block boundary. With blocks of 1024, a size of 1100
    // gives 2048, which is block 2.
    qint64 Start = M.size();
    if (Start % BS != 0)
        Start += BS - Start % BS;
    QByteArray Data;
    const bool IsText = TypeChar == 'M';
    if (IsText) {
        const TFieldType T = Field.DataType();
        const QString S = ((T == ftBytes || T == ftVarBytes) && BytesAsHexStr()) ? BytesToHexStr(Field.AsBytes())
                                                                                : Field.AsString();
        Data = TextBytes(S, true, Field.FieldName());
    } else {
        Data = Field.AsBytes();
    }
    QByteArray E;
    if (Fox) {
        E = QByteArray(8, '\0');
        PutBE32(E, 0, IsText ? 1 : 0);
        PutBE32(E, 4, quint32(Data.size()));
        E += Data;
        if (E.size() % BS != 0)
            E += QByteArray(int(BS - E.size() % BS), '\0');
    } else if (DB3) {
        // This format stores no length, so the end mark is what tells a reader where the text
        // stops. With blocks of 512, a text of 600 bytes becomes 602 and is padded to 1024.
        E = Data + QByteArray("\x1A\x1A");
        if (E.size() % BS != 0)
            E += QByteArray(int(BS - E.size() % BS), '\0');
    } else {
        // The explicit length of 4 is needed because the literal ends in a zero byte, at which the
        // constructor would otherwise stop. The size that follows includes the 8-byte head, so 100
        // bytes of data are stored as 108.
        E = QByteArray("\xFF\xFF\x08\x00", 4) + QByteArray(4, '\0');
        PutLE32(E, 4, quint32(Data.size() + 8));
        E += Data;
        if (IsText) {
            // A zero byte ends the text where the last block has room, and blanks fill the rest.
            // An entry that fills its block exactly gets neither.
            if (E.size() % BS != 0)
                E += '\0';
            if (E.size() % BS != 0)
                E += QByteArray(int(BS - E.size() % BS), ' ');
        } else if (E.size() % BS != 0) {
            E += QByteArray(int(BS - E.size() % BS), '\0');
        }
    }
    M.seek(M.size());
    // Only the first memo can meet a gap, when the header ends short of a block boundary; later
    // ones start where a padded entry ended.
    if (Start > M.size())
        WriteAll(M, QByteArray(int(Start - M.size()), '\0'), FMemoFileName);
    WriteAll(M, E, FMemoFileName);
    QByteArray Next(4, '\0');
    // The file now ends on a block boundary, so this quotient is the next free block. It is
    // rewritten after every memo, and the position then returns to the end for the next one.
    if (Fox)
        PutBE32(Next, 0, quint32(M.size() / BS));
    else
        PutLE32(Next, 0, quint32(M.size() / BS));
    M.seek(0);
    WriteAll(M, Next, FMemoFileName);
    M.seek(M.size());
    return Start / BS;
}

void TKMExport2DBF::CloseMemo()
{
    // Without a commit the temporary memo file is removed.
    FMemoStream.reset();
}

void TKMExport2DBF::ExportToStream(QIODevice* AStream)
{
    try {
        TKMExport::ExportToStream(AStream);
    } catch (...) {
        CloseMemo();
        throw;
    }
    // A run that stopped before its footer (a skipped file) keeps no memo file.
    CloseMemo();
}

void TKMExport2DBF::WriteFooter()
{
    if (FMemoStream) {
        QString CommitError;
        // Moving the file out of the member first means that a failed commit leaves FMemoStream
        // empty, and the local object is destroyed as the exception leaves.
        std::unique_ptr<TExportTargetFile> Memo = std::move(FMemoStream);
        if (!Memo->Commit(CommitError))
            throw EFCreateError(CannotCreateFileMessage(FMemoFileName, CommitError));
    }
    ReportUnmappedChars(TextCodePage(false));
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
    if (!FStream)
        return;
    if (RowsExported() > 0) {
        // Buffered rows must reach the stream before its size is taken as the end. The count then
        // goes into bytes 4 to 7, and the position returns to the end for the closing byte. A
        // sequential device cannot go back, so its header keeps the zero.
        FlushMemoryStream(FStream);
        if (!FStream->isSequential()) {
            const qint64 End = FStream->size();
            QByteArray Count(4, '\0');
            PutLE32(Count, 0, quint32(RowsExported()));
            FStream->seek(4);
            WriteAll(*FStream, Count, ExportFileName());
            FStream->seek(End);
        }
    }
    // The end-of-file mark follows the last record, or directly the header when no row was
    // exported.
    WriteAll(*FStream, QByteArray(1, '\x1A'), ExportFileName());
}
