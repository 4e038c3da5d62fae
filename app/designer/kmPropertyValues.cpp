/*
 * Converts between the small codes held by report objects and the words shown for them, and builds
 * the list of choices for an inspector row. Each from-text routine gathers candidate pairs of code
 * and language-pack text and lets Parse pick the first that fits, so candidate order decides
 * ambiguous input. GetPropertyValueList calls the to-text routines for codes from 0 upwards, which
 * keeps list positions equal to codes when the list starts empty. For the field names of a
 * database report it may first have the data set opened, after a question to the user. Words are
 * fetched at each call, so a language change needs no refresh here.
 */
#include "kmPropertyValues.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "kmAppUtils.h"
#include "kmDBDataSet.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmRtlSettings.h"
#include "kmTypes_Fields.h"

#include <array>

namespace {

// Lower-cased by the user's locale, then the first character upper-cased by it: the form in which
// a typed value is compared with the pack texts.
QString Normalised(const QString& S)
{
    if (S.isEmpty())
        return S;
    // Typed capitals do not count: "cENTER" and "CENTER" both become "Center". Only the first
    // character ends up in upper case, so a pack text with a capital further in can be found by
    // its beginning only up to that capital.
    const QLocale& L = UserLocale();
    const QString Lower = L.toLower(S);
    return L.toUpper(Lower.left(1)) + Lower.mid(1);
}

// Whole text ignoring case, or (unless WholeOnly) a non-empty leading part compared with case.
bool Matches(const QString& Norm, const QString& Candidate, bool WholeOnly)
{
    const QLocale& L = UserLocale();
    // Both sides are lower-cased here, so a complete text matches whatever capitals the pack uses.
    // The leading-part test below needs the form made by Normalised.
    if (L.toLower(Norm) == L.toLower(Candidate))
        return true;
    return !WholeOnly && !Norm.isEmpty() && Candidate.startsWith(Norm, Qt::CaseSensitive);
}

// The first of the candidates (value, text) that the input matches, else Fallback.
qint32 Parse(const QString& S, const QList<std::pair<qint32, QString>>& Candidates, qint32 Fallback,
             bool WholeOnly = false)
{
    // The first match wins, even when a later candidate would fit better, so callers put the
    // preferred meaning of a shared beginning first. An empty input matches no non-empty candidate
    // and gives Fallback.
    const QString Norm = Normalised(S);
    for (const auto& C : Candidates)
        if (Matches(Norm, C.second, WholeOnly))
            return C.first;
    return Fallback;
}

// The values First..Last with the texts of the ids FirstId...
QList<std::pair<qint32, QString>> Range(qint32 First, qint32 Last, qint32 FirstId)
{
    // The ids must be consecutive in the pack: Range(1, 2, 40482) pairs 1 with 40482 and 2 with
    // 40483.
    QList<std::pair<qint32, QString>> L;
    for (qint32 V = First; V <= Last; ++V)
        L.append({V, GetLangStr(FirstId + V - First)});
    return L;
}

struct TCharsetName {
    qint32 Number;
    const char* Name;
};
// The order here is also the order of FontCharsetNames, and the array size has to follow the
// number of entries.
constexpr std::array<TCharsetName, 19> CharsetNames{{{0, "ANSI"},       {1, "Default"},     {2, "Symbol"},
                                                     {77, "Macintosh"}, {128, "Shift-jis"}, {129, "Hangeul"},
                                                     {130, "Johab"},    {134, "GB2312"},    {136, "ChineseBig5"},
                                                     {161, "Greek"},    {162, "Turkish"},   {163, "Vietnamese"},
                                                     {177, "Hebrew"},   {178, "Arabic"},    {186, "Baltic"},
                                                     {204, "Cyrillic"}, {222, "Thai"},      {238, "EastEurope"},
                                                     {255, "OEM"}}};

} // namespace

namespace {

QList<std::pair<qint32, QString>> ReportFormatTexts()
{
    // ReportFormatToStr picks an entry by position, text at 0 and binary at 1, so the two must not
    // change places.
    return {{rfText, GetLangStrDef(46860, QStringLiteral("Text"))}, {rfBinary, GetLangStrDef(46861, QStringLiteral("Binary"))}};
}

QList<std::pair<qint32, QString>> DuplexModeTexts()
{
    // DuplexModeToStr uses the mode's number as the position in this list, so the entries have to
    // stay in the numeric order of the modes.
    return {{dpmNone, GetLangStr(40428)},
            {dpmSimplex, GetLangStrDef(46862, QStringLiteral("One-sided"))},
            {dpmHorz, GetLangStrDef(46863, QStringLiteral("Two-sided, turned on the short edge"))},
            {dpmVert, GetLangStrDef(46864, QStringLiteral("Two-sided, turned on the long edge"))}};
}

// Tries the strict readings before the loose one: whole display text, then stored identifier, then
// a leading part of a display text. An identifier is thus never taken for the beginning of some
// word. The value -1 means not found, so the codes in Texts must not be negative.
template <typename T>
std::optional<T> ParseEnumText(const QString& S, const QList<std::pair<qint32, QString>>& Texts)
{
    const QString Trimmed = S.trimmed();
    if (Trimmed.isEmpty())
        return std::nullopt;
    if (const qint32 V = Parse(Trimmed, Texts, -1, true); V >= 0)
        return T(V);
    if (const auto Id = TEnumConversions::StrToEnum<T>(Trimmed))
        return Id;
    // With the default English words "two-sided" is no whole text, but it begins both two-sided
    // entries; dpmHorz stands first and is returned.
    if (const qint32 V = Parse(Trimmed, Texts, -1); V >= 0)
        return T(V);
    return std::nullopt;
}

} // namespace

QString ReportFormatToStr(TkmReportFormat Value) { return ReportFormatTexts().value(Value == rfBinary ? 1 : 0).second; }

std::optional<TkmReportFormat> StrToReportFormat(const QString& S)
{
    return ParseEnumText<TkmReportFormat>(S, ReportFormatTexts());
}

// A number above dpmVert shows the word of entry 0 instead of reading past the list.
QString DuplexModeToStr(TDuplexMode Value) { return DuplexModeTexts().value(Value <= dpmVert ? Value : 0).second; }

std::optional<TDuplexMode> StrToDuplexMode(const QString& S) { return ParseEnumText<TDuplexMode>(S, DuplexModeTexts()); }

QString OrientationToStr(bool Landscape) { return GetLangStr(Landscape ? 40085 : 40084); }

// Only the landscape word is a candidate. Whatever does not match it, an empty text included,
// means portrait.
bool StrToOrientation(const QString& S) { return Parse(S, {{1, GetLangStr(40085)}}, 0) == 1; }

QString AlignToStr(qint32 Value) { return GetLangStr(Value == 1 ? 40482 : Value == 2 ? 40483 : 40484); }

// The word for 0 is left out on purpose of the candidates: it and an unknown text both end in the
// fallback 0. The other conversions with fallback 0 work the same way.
qint32 StrToAlign(const QString& S) { return Parse(S, Range(1, 2, 40482), 0); }

QString VertAlignToStr(qint32 Value) { return GetLangStr(Value == 1 ? 40485 : Value == 2 ? 40486 : 40487); }

qint32 StrToVertAlign(const QString& S) { return Parse(S, Range(1, 2, 40485), 0); }

QString CalcTypeToStr(qint32 Value) { return GetLangStr(Value >= 1 && Value <= 4 ? 40341 + Value : 40341); }

qint32 StrToCalcType(const QString& S) { return Parse(S, Range(1, 4, 40342), 0); }

QString ShapeToStr(qint32 Value)
{
    if (Value >= 1 && Value <= 6)
        return GetLangStr(40353 + Value);
    // The four triangles share one pack word and are numbered from 1: value 8 gives the word of
    // 40360 followed by " 2".
    if (Value >= 7 && Value <= 10)
        return GetLangStr(40360) + QLatin1Char(' ') + QString::number(Value - 6);
    return GetLangStr(40361);
}

qint32 StrToShape(const QString& S)
{
    // The triangles are added in rising order, so their bare word without a number is read as 7,
    // the first of them.
    QList<std::pair<qint32, QString>> C = Range(1, 6, 40354);
    for (qint32 V = 7; V <= 10; ++V)
        C.append({V, ShapeToStr(V)});
    return Parse(S, C, 0);
}

QString BrushStyleToStr(qint32 Value) { return GetLangStr(Value >= 1 && Value <= 7 ? 40362 + Value : 40362); }

qint32 StrToBrushStyle(const QString& S) { return Parse(S, Range(1, 7, 40363), 0); }

QString PenStyleToStr(qint32 Value) { return GetLangStr(Value >= 1 && Value <= 6 ? 40369 + Value : 40362); }

qint32 StrToPenStyle(const QString& S) { return Parse(S, Range(1, 6, 40370), 0); }

QString PenModeToStr(qint32 Value) { return GetLangStr(Value >= 1 && Value <= 15 ? 40376 + Value : 40376); }

// WholeOnly is set, so the mere beginning of a mode's name gives 0 and not the first mode that
// starts that way.
qint32 StrToPenMode(const QString& S) { return Parse(S, Range(1, 15, 40377), 0, true); }

QString FontCharsetToStr(qint32 Value)
{
    for (const TCharsetName& C : CharsetNames)
        if (C.Number == Value)
            return QLatin1String(C.Name);
    return QString();
}

qint32 StrToFontCharset(const QString& S)
{
    // "Default" first, then the names of 2 and above; "ANSI" is the fallback itself.
    for (const TCharsetName& C : CharsetNames)
        if (C.Number != 0 && S == QLatin1String(C.Name))
            return C.Number;
    return 0;
}

const QStringList& FontCharsetNames()
{
    // Built once at the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const QStringList Names = [] {
        QStringList L;
        for (const TCharsetName& C : CharsetNames)
            L << QLatin1String(C.Name);
        return L;
    }();
    return Names;
}

namespace {

// The field names of the report's data: the fixed names of a non-database source, else the
// data set's field definitions in upper case, after the user agreed to open a data set that is
// not open.
void AppendDataFieldNames(QStringList& List, TkmReportDataSourceType DataSourceType, const TPropertyValueSource& Source)
{
    TKMReport* Report = Source.Report ? Source.Report : MainReport;
    if (!Report)
        return;
    TkmReportDataOptions* DO = Report->DataOptions();
    if (DataSourceType == rdstFileSystem || DataSourceType == rdstTextFile || DataSourceType == rdstList) {
        QStringList Names;
        DO->GetDatasetFieldList(Names);
        List << Names;
        return;
    }
    if (Source.AskToOpen && !ReportDataSetOpen(Report)) {
        // The report is filled in so that the question and the opening concern the same report as
        // this list, also when the caller left it unset.
        TPropertyValueSource S = Source;
        S.Report = Report;
        AskToOpenDataSet(S);
    }
    // Fetched only after the question, because opening may have given the report its data set.
    // After a No the names still come from whatever field definitions an existing data set has.
    TDataSet* DS = DO->Dataset();
    if (!DS)
        return;
    const TFieldDefs& Defs = DS->FieldDefs();
    for (int I = 0; I < Defs.Count(); ++I)
        List << UserLocale().toUpper(Defs[I].Name());
}

} // namespace

bool ReportDataSetOpen(const TKMReport* Report)
{
    const TkmReportDataOptions* DO = Report ? Report->DataOptions() : nullptr;
    return DO && DO->Dataset() && DO->Dataset()->Active();
}

void AskToOpenDataSet(const TPropertyValueSource& Source)
{
    TKMReport* Report = Source.Report ? Source.Report : MainReport;
    if (!Report || ShowPrompt(GetLangStr(175), MB_YESNO, MB_ICONWARNING) != IDYES)
        return;
    if (Source.DeactivateApp)
        Source.DeactivateApp();
    // The destructor runs ActivateApp on every way out, also when opening throws, so DeactivateApp
    // never stays without its counterpart.
    struct TActive {
        const std::function<void()>& A;
        ~TActive()
        {
            if (A)
                A();
        }
    } Active{Source.ActivateApp};
    // The caller's own opener goes first. The designer host's opener is used only for the main
    // report; for another report without an opener nothing is opened.
    if (Source.OpenDataSet)
        Source.OpenDataSet();
    else if (Report == MainReport && DesignerHostParts.OpenMainDataSet)
        DesignerHostParts.OpenMainDataSet();
}

void GetPropertyValueList(qint32 Code, QStringList& List, qint32 SelectType, TkmReportDataSourceType DataSourceType)
{
    GetPropertyValueList(Code, List, SelectType, DataSourceType, TPropertyValueSource());
}

void GetPropertyValueList(qint32 Code, QStringList& List, qint32 SelectType, TkmReportDataSourceType DataSourceType,
                          const TPropertyValueSource& Source)
{
    Q_UNUSED(SelectType);
    auto Each = [&List](qint32 Last, QString (*ToStr)(qint32)) {
        for (qint32 V = 0; V <= Last; ++V)
            List << ToStr(V);
    };
    switch (Code) {
    case 4:
        // The additional entry goes last, which keeps a printer's position equal to its index in
        // Printers() when List was empty.
        List << Printer().Printers() << GetLangStr(40072);
        break;
    case 9: {
        QStringList Names;
        GetReportDataSourceFieldNames(Names, DataSourceType);
        List << Names;
        break;
    }
    case 11:
        List << ReportFormatToStr(rfText) << ReportFormatToStr(rfBinary);
        break;
    case 13:
        for (TDuplexMode M : {dpmNone, dpmSimplex, dpmHorz, dpmVert})
            List << DuplexModeToStr(M);
        break;
    case 39:
        List << OrientationToStr(false) << OrientationToStr(true);
        break;
    case 41: {
        // Without printers there is no index to ask the papers of, and the list stays as it was.
        if (Printer().Printers().isEmpty())
            break;
        TPaperInfos Papers;
        GetPrinterPaperInfos(Papers, Printer().PrinterIndex());
        for (const TPaperInfo& P : Papers)
            List << PaperNameToString(P.papername);
        break;
    }
    case 117:
    case 227:
        Each(6, PenStyleToStr);
        break;
    case 181:
        AppendDataFieldNames(List, DataSourceType, Source);
        break;
    case 186: {
        QStringList Names;
        GetImageTypeNames(Names);
        List << Names;
        break;
    }
    case 191:
        Each(2, AlignToStr);
        break;
    case 192:
        Each(2, VertAlignToStr);
        break;
    case 197:
        List << QStringLiteral("0") << QStringLiteral("0.00") << QStringLiteral("#,##") << QStringLiteral("#,##0.00")
             << QStringLiteral("#,###,##0.00") << QStringLiteral("#,###,###0.000") << QStringLiteral("#,##0.00;;Zero")
             << QStringLiteral("0.000E+00") << QStringLiteral("#.###E-0") << QString() << QStringLiteral("dd.mm.yy")
             << QStringLiteral("dd/mm/yy") << QStringLiteral("mm/dd/yy") << QStringLiteral("dd.mm.yyyyy")
             << QStringLiteral("dd/mm/yyyyy") << QStringLiteral("mm/dd/yyyyy") << QStringLiteral("dddd, mmmm d, yyyy")
             << QString() << QStringLiteral("hh:mm AM/PM");
        break;
    case 223:
        Each(7, BrushStyleToStr);
        break;
    case 226:
        Each(15, PenModeToStr);
        break;
    case 229:
        Each(10, ShapeToStr);
        break;
    case 243:
        List << FontCharsetNames();
        break;
    case 311:
        Each(4, CalcTypeToStr);
        break;
    // A row code without a case of its own is treated as a yes/no property, so a new row with
    // other values needs a case here.
    default:
        List << YesNoText(true) << YesNoText(false);
        break;
    }
}
