// The problems a report is checked for before a preview, and the rewriting of calls of old
// upper-case function names into the current functions. Both rest on one listing of the
// function calls in every expression property of the report.
//
// Report objects are reached through their class names and published properties, so that
// this code does not depend on the object classes it inspects.
#include "KMReport.h"

#include "kmTypInfo.h"

#include <QFileInfo>

namespace {

// The new text of each old name. The record-number functions become whole calls.
const struct {
    const char* Old;
    const char* New;
} ObsoleteReplacements[] = {
    {"FILESIZE", "file_size"}, {"REPORTDESCRIPTION", "report_description"}, {"REPORTAUTHOR", "report_author"},
    {"DATASETNAME", "report_dataset_name"}, {"DATABASENAME", "report_database_name"},
    {"FILENAME", "report_file_name"}, {"PAGEHEIGHT", "page_height"}, {"PAGEWIDTH", "page_width"},
    {"LEFTMARGIN", "page_left_margin"}, {"RIGHTMARGIN", "page_right_margin"}, {"TOPMARGIN", "page_top_margin"},
    {"BOTTOMMARGIN", "page_bottom_margin"}, {"PAGENUMBER", "page_number"}, {"PAGECOUNT", "page_count"},
    {"SUM", "dataset_sum"}, {"MIN", "dataset_min"}, {"MAX", "dataset_max"}, {"COUNT", "dataset_count"},
    {"AVERAGE", "dataset_avg"}, {"SUMEX", "dataset_sum_ex"}, {"MINEX", "dataset_min_ex"},
    {"MAXEX", "dataset_max_ex"}, {"COUNTEX", "dataset_count_ex"}, {"AVERAGEEX", "dataset_avg_ex"},
    {"RECORDNUMBER", "dataset_row_number(1, 0)"}, {"PAGERECORDNUMBER", "dataset_row_number(1, -1)"},
    {"GROUP1RECORDNUMBER", "dataset_row_number(1, 1)"}, {"GROUP2RECORDNUMBER", "dataset_row_number(1, 2)"},
    {"GROUP3RECORDNUMBER", "dataset_row_number(1, 3)"},
    // Old names the current functions have no direct twin for: the number of all records is
    // the report's row count on the final pass, the record number in "the" group is the one
    // in the outermost group, and the words of a number are the built-in function (whose
    // language and options then have to be added).
    {"RECORDCOUNT", "dataset_row_count(2, 0)"}, {"GROUPRECORDNUMBER", "dataset_row_number(1, 1)"},
    {"NUMTOWORDS", "number_to_words"},
    {"FIELDVAL", "dataset_field_val"}, {"PARAMVAL", "dataset_param_val"}, {"ISNULL", "dataset_field_is_null"},
    {"FIELDEXISTS", "dataset_field_exists"}, {"NVL", "dataset_nvl"}, {"QUERYRES", "query_res"},
    {"STR", "to_string"}, {"TRIMLEFT", "trim_left"}, {"TRIMRIGHT", "trim_right"},
    {"ORDINALNUMBER", "ordinal_number"}, {"QUANTITATIVENUMERAL", "quantitative_numeral"},
    {"FILECREATED", "file_created"}, {"FILELASTMODIFIED", "file_last_modified"},
    {"FILELASTACCESSED", "file_last_accessed"}, {"EXTRACTFILENAME", "extract_file_name"},
    {"EXTRACTFILEEXT", "extract_file_ext"}, {"EXTRACTFILEDIR", "extract_file_dir"},
    {"EXTRACTFILEPATH", "extract_file_path"}, {"REPLACE", "string_replace"}, {"ADDDATETIME", "add_date_time"},
    {"COMPAREDATETIME", "compare_date_time"}, {"DATETIMEDIFF", "date_time_diff"},
    {"FORMATDATETIME", "format_date_time"}, {"SUBSTRCOUNT", "substr_count"},
};

QString ReplacementOf(const QString& OldName)
{
    for (const auto& R : ObsoleteReplacements)
        if (OldName == QLatin1String(R.Old))
            return QString::fromLatin1(R.New);
    return OldName;
}

const QString OldAggregates =
    QStringLiteral("SUM,MIN,MAX,COUNT,AVERAGE,SUMEX,MINEX,MAXEX,COUNTEX,AVERAGEEX,");
const QString OldFieldFunctions = QStringLiteral("FIELDVAL,PARAMVAL,ISNULL,FIELDEXISTS,NVL,QUERYRES,");

// A published string property of an object, found without regard to case; nullptr when the
// object has none of that name.
const TKMPropInfo* StringProperty(const QObject* Obj, const QString& Name)
{
    const TKMPropInfo* Info = Obj ? GetPropInfo(Obj, Name) : nullptr;
    return Info && Info->Kind == TKMPropKind::String ? Info : nullptr;
}

QString ReadString(const QObject* Obj, const QString& Name)
{
    const TKMPropInfo* Info = StringProperty(Obj, Name);
    return Info ? Info->Property.read(Obj).toString() : QString();
}

QString Text(const QObject* Obj, const char* Name)
{
    return Obj->property(Name).toString();
}

bool IsBlank(const QString& S)
{
    return S.trimmed().isEmpty();
}

// The length of a beginning of blanks, "=" and blanks; 0 when the text does not begin so.
qsizetype ExpressionPrefixLength(const QString& S)
{
    qsizetype K = 0;
    while (K < S.size() && S.at(K).isSpace())
        ++K;
    if (K >= S.size() || S.at(K) != u'=')
        return 0;
    ++K;
    while (K < S.size() && S.at(K).isSpace())
        ++K;
    return K;
}

// An expression object's aggregation level as a group level (CalcType 1 is the page).
qint32 GroupLevelOfObject(const QObject* Obj)
{
    if (!Obj || !Obj->inherits("TKMExpression"))
        return 0;
    static const qint32 Levels[] = {0, -1, 1, 2, 3};
    const qint32 CalcType = Obj->property("CalcType").toInt();
    return CalcType >= 0 && CalcType <= 4 ? Levels[CalcType] : CalcType;
}

// The old names are matched with regard to case and answer the parameter counts while their
// calls are listed; the calculator's names are put back afterwards, also on failure.
class TObsoleteListingScope {
public:
    explicit TObsoleteListingScope(TKmCalculator* Calculator)
        : FCalculator(Calculator), FNames(Calculator->ExternalFunctions()),
          FCaseSensitive(Calculator->FunctionNamesCaseSensitive())
    {
        FCalculator->SetFunctionNamesCaseSensitive(true);
        FCalculator->SetExternalFunctions(FNames + ObsoleteFunctionNames);
    }
    ~TObsoleteListingScope()
    {
        FCalculator->SetExternalFunctions(FNames);
        FCalculator->SetFunctionNamesCaseSensitive(FCaseSensitive);
    }
    TObsoleteListingScope(const TObsoleteListingScope&) = delete;
    TObsoleteListingScope& operator=(const TObsoleteListingScope&) = delete;

private:
    TKmCalculator* FCalculator;
    QString FNames;
    bool FCaseSensitive;
};

} // namespace

bool TKMReport::ListReportFunctionCalls(const QString& sFuncs, bool PartialParse, bool DeterministicParams,
                                        TFunctionDescrs& List)
{
    CheckCreateCalculator();
    const qsizetype Before = List.size();
    TKmCalculator* Calc = FCalculator.get();
    Calc->VirtualFunctionParams.clear();
    auto ListText = [&](const QString& T, const QString& ComponentName, const QString& PropertyName) {
        Calc->ListFunctionParams(T, sFuncs, ComponentName, PropertyName, PartialParse, DeterministicParams, List);
    };

    const QString Grouping[] = {FReportOptions->GroupingExpression1(), FReportOptions->GroupingExpression2(),
                                FReportOptions->GroupingExpression3()};
    for (int K = 0; K < 3; ++K)
        if (!IsBlank(Grouping[K]))
            ListText(Grouping[K], QStringLiteral("Report"), QStringLiteral("GroupingExpression%1").arg(K + 1));

    auto Scan = [&](const TKMComponent* Obj) {
        const QString Name = Obj->Name();
        if (Obj->inherits("TKMExpression")) {
            // The level stays for the objects scanned after this one.
            TFunctionParam P;
            P.ParamName = QStringLiteral("@GroupLevel");
            P.ParamType = fptNumeric;
            P.ParamValue = QString::number(GroupLevelOfObject(Obj));
            Calc->VirtualFunctionParams = {P};
            if (!IsBlank(Text(Obj, "Text")))
                ListText(Text(Obj, "Text"), Name, QStringLiteral("Expression"));
        }
        if (!IsBlank(Text(Obj, "OnPrint")))
            ListText(Text(Obj, "OnPrint"), Name, QStringLiteral("OnPrint"));
        if (!IsBlank(Text(Obj, "HighlightCondition")))
            ListText(Text(Obj, "HighlightCondition"), Name, QStringLiteral("HighlightCondition"));
        if (Obj->inherits("TKMDBCheckbox") && Text(Obj, "Source").isEmpty()) {
            for (const char* Prop : {"ConditionTrue", "ConditionFalse"}) {
                const QString C = Text(Obj, Prop);
                const QString L = C.trimmed().toLower();
                if (!IsBlank(C) && L != QLatin1String("true") && L != QLatin1String("false"))
                    ListText(C, Name, QLatin1String(Prop));
            }
        }
        auto ListIfExpression = [&](const QString& Value, const QString& PropertyName) {
            const QString T = Value.trimmed();
            if (T.startsWith(u'='))
                ListText(T.mid(1).trimmed(), Name, PropertyName);
        };
        ListIfExpression(Text(Obj, "HyperLink"), QStringLiteral("HyperLink"));
        if (Obj->inherits("TKMFileText"))
            ListIfExpression(Text(Obj, "Text"), QStringLiteral("Text"));
        if (Obj->inherits("TKMFileImage") || Obj->inherits("TKMFileIcon"))
            ListIfExpression(Text(Obj, "Source"), QStringLiteral("FileName"));
    };
    for (const auto& Band : FBands) {
        Scan(Band.get());
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Scan(Band->Components(K));
    }
    for (int K = 0; K < ComponentCount(); ++K)
        Scan(Components(K));
    return List.size() > Before;
}

bool TKMReport::ListObsoleteFunctionCalls(TFunctionDescrs& List)
{
    CheckCreateCalculator();
    TObsoleteListingScope Scope(FCalculator.get());
    return ListReportFunctionCalls(ObsoleteFunctionNames, true, false, List);
}

void TKMReport::AddWarning(TWarningDescrs& Warnings, qint32 WarningType, const QString& ComponentName,
                           const QString& PropertyName, const QString& ProblemName, qint32 ProblemPos)
{
    Warnings.append(TWarningDescr{WarningType, ComponentName, PropertyName, ProblemName, ProblemPos});
}

void TKMReport::CollectWarnings(TWarningDescrs& Warnings)
{
    Warnings.clear();
    if (FStatic)
        return;
    // What went wrong while the template was read comes first: a damaged template previews as
    // far as it was read, and its errors are among the warnings the preview counts.
    for (const QString& Error : std::as_const(FLastLoadingErrros))
        AddWarning(Warnings, 18, QString(), QString(), Error, 0);
    auto Visible = [&](TKMBandIndex B) { return FBands[size_t(B)]->Visible(); };
    const QString Grouping[] = {FReportOptions->GroupingExpression1(), FReportOptions->GroupingExpression2(),
                                FReportOptions->GroupingExpression3()};
    // The header and totals band of each group level.
    const TKMBandIndex GroupBands[3][2] = {{biGroupHeader, biGroupTotals},
                                           {biSubGroup1Header, biSubGroup1Totals},
                                           {biSubGroup2Header, biSubGroup2Totals}};
    for (int L = 0; L < 3; ++L) {
        if ((Visible(GroupBands[L][0]) || Visible(GroupBands[L][1])) && IsBlank(Grouping[L])) {
            AddWarning(Warnings, 1, QString(), QString(), QString(), 0);
            break;
        }
    }
    for (int L = 0; L < 3; ++L) {
        if (!IsBlank(Grouping[L]) && !Visible(GroupBands[L][0]) && !Visible(GroupBands[L][1]) &&
            (!FDBStats || !FDBStats->HasLevel(L + 1))) {
            AddWarning(Warnings, 2, QString(), QString(), QString(), 0);
            break;
        }
    }

    TkmReportDataOptions* D = FDataOptions.get();
    // A file name: blank, or (unless it is an expression) naming no file.
    auto CheckFileName = [&](const QString& Name, const QString& Value) {
        const QString FileName = Value.trimmed();
        if (FileName.isEmpty())
            AddWarning(Warnings, 14, Name, QString(), QString(), 0);
        else if (!FileName.startsWith(u'=') && !QFileInfo(ResolveFilePath(FileName)).isFile())
            AddWarning(Warnings, 15, Name, QString(), QString(), 0);
    };
    auto Check = [&](const TKMComponent* Obj) {
        const QString Name = Obj->Name();
        if (Obj->inherits("TKMDBCheckbox")) {
            if (D->DatasetFieldUnknown(Text(Obj, "Source")) && Text(Obj, "ConditionTrue").isEmpty() &&
                Text(Obj, "ConditionFalse").isEmpty())
                AddWarning(Warnings, 10, Name, QString(), QString(), 0);
        } else if (Obj->inherits("TKMDBText")) {
            if (D->DatasetFieldUnknown(Text(Obj, "Text")))
                AddWarning(Warnings, 10, Name, QString(), QString(), 0);
        } else if (Obj->inherits("TKMFileImage") || Obj->inherits("TKMFileIcon")) {
            CheckFileName(Name, Text(Obj, "Source"));
        } else if (Obj->inherits("TKMImage")) {
            const qint32 SourceType = Obj->property("SourceType").toInt();
            const QString Source = Text(Obj, "Source");
            if (SourceType == 0 && Source.isEmpty())
                AddWarning(Warnings, 11, Name, QString(), QString(), 0);
            else if (SourceType == 1 && D->DatasetFieldUnknown(Source))
                AddWarning(Warnings, 10, Name, QString(), QString(), 0);
        } else if (Obj->inherits("TKMExpression")) {
            if (Text(Obj, "Text").isEmpty())
                AddWarning(Warnings, 12, Name, QString(), QString(), 0);
        } else if (Obj->inherits("TKMFileText")) {
            CheckFileName(Name, Text(Obj, "Text"));
        } else if (Obj->inherits("TKMLabel")) {
            if (Text(Obj, "Text").isEmpty())
                AddWarning(Warnings, 13, Name, QString(), QString(), 0);
        }
    };
    for (const auto& Band : FBands)
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Check(Band->Components(K));
    for (int K = 0; K < ComponentCount(); ++K)
        Check(Components(K));

    TFunctionDescrs Calls;
    ListObsoleteFunctionCalls(Calls);
    for (const TFunctionDescr& Call : Calls)
        AddWarning(Warnings, 16, Call.ComponentName, Call.PropertyName, Call.FunctionName, Call.PositionInExpression);
}

bool TKMReport::ReplaceObsoleteFunctions()
{
    TFunctionDescrs Calls;
    ListObsoleteFunctionCalls(Calls);

    // The object that holds a listed text, and the real name of the listed property.
    auto Owner = [&](const TFunctionDescr& Call, QString& Property) -> QObject* {
        Property = Call.PropertyName;
        if (Call.ComponentName == QLatin1String("Report"))
            return FReportOptions.get();
        QObject* Obj = FindComponentByName(Call.ComponentName);
        if (Obj && Property == QLatin1String("FileName") &&
            (Obj->inherits("TKMFileImage") || Obj->inherits("TKMFileIcon")))
            Property = QStringLiteral("Source");
        else if (Obj && Property == QLatin1String("Expression") && Obj->inherits("TKMExpression"))
            Property = QStringLiteral("Text");
        return Obj;
    };

    TPropertyChangeParams Changes;
    // Later calls first, so that a change does not move the calls before it in the same text.
    for (qsizetype C = Calls.size() - 1; C >= 0; --C) {
        TFunctionDescr Call = Calls[C];
        QString Property;
        QObject* Obj = Owner(Call, Property);
        const QString Current = ReadString(Obj, Property);
        qsizetype Entry = -1;
        for (qsizetype K = 0; K < Changes.size(); ++K)
            if (Changes[K].ComponentName == Call.ComponentName &&
                Changes[K].PropertyName.compare(Property, Qt::CaseInsensitive) == 0)
                Entry = K;
        if (Entry < 0) {
            Changes.append(TPropertyChangeParam{Call.ComponentName, Property, Current, Current});
            Entry = Changes.size() - 1;
        }
        QString Working = Changes[Entry].TargetValue;

        // The arguments put in front of the old ones, and the names of the old ones.
        QString Inserted;
        TFunctionParams& Params = Call.FunctionParams;
        if (IsInNameList(Call.FunctionName, OldAggregates, true)) {
            Inserted = QStringLiteral("1, %1, ").arg(GroupLevelOfObject(Obj));
            if (Params.size() > 0 && Params[0].ParamName.isEmpty())
                Params[0].ParamName = QStringLiteral("FieldName");
            if (Params.size() > 1 && Params[1].ParamName.isEmpty())
                Params[1].ParamName = QStringLiteral("Condition");
        } else if (IsInNameList(Call.FunctionName, OldFieldFunctions, true)) {
            Inserted = QStringLiteral("1, ");
            if (Params.size() == 1 && Params[0].ParamName.isEmpty())
                Params[0].ParamName = Call.FunctionName == QLatin1String("QUERYRES")   ? QStringLiteral("SQLText")
                                      : Call.FunctionName == QLatin1String("PARAMVAL") ? QStringLiteral("ParamName")
                                                                                      : QStringLiteral("FieldName");
        }

        // Texts listed without their leading "=" count their positions from behind it.
        qsizetype Offset = 0;
        if (Call.PropertyName == QLatin1String("HyperLink") || Call.PropertyName == QLatin1String("Text") ||
            Call.PropertyName == QLatin1String("FileName"))
            Offset = ExpressionPrefixLength(Working);
        const qsizetype NamePos = Call.PositionInExpression - 1 + Offset;
        if (NamePos < 0 || NamePos + Call.FunctionName.size() > Working.size() ||
            Working.mid(NamePos, Call.FunctionName.size()) != Call.FunctionName)
            continue;   // the text is no longer the one listed

        if (Call.BracketPositionInExpression > 0) {
            const qsizetype BracketPos = Call.BracketPositionInExpression - 1 + Offset;
            // Bare names of fields, parameters, statements and conditions become strings.
            qsizetype At = BracketPos;
            for (const TFunctionParam& P : Params) {
                static const QStringList QuotedNames = {QStringLiteral("FieldName"), QStringLiteral("ParamName"),
                                                        QStringLiteral("SQLText"), QStringLiteral("Condition")};
                if (P.ParamType != fptUnknown || P.ParamValue.isEmpty() || !QuotedNames.contains(P.ParamName))
                    continue;
                const qsizetype Found = Working.indexOf(P.ParamValue, At);
                if (Found < 0)
                    continue;
                const QString Quoted = QuoteStringLiteral(P.ParamValue);
                Working.replace(Found, P.ParamValue.size(), Quoted);
                At = Found + Quoted.size();
            }
            Working.insert(BracketPos + 1, Inserted);
        }
        const QString NewName = ReplacementOf(Call.FunctionName);
        qsizetype End = NamePos + Call.FunctionName.size();
        if (Call.BracketPositionInExpression == 0 && NewName.contains(u'(')) {
            // An empty pair of brackets behind a name that becomes a whole call goes with it.
            qsizetype K = End;
            while (K < Working.size() && Working.at(K).isSpace())
                ++K;
            if (K < Working.size() && Working.at(K) == u'(') {
                ++K;
                while (K < Working.size() && Working.at(K).isSpace())
                    ++K;
                if (K < Working.size() && Working.at(K) == u')')
                    End = K + 1;
            }
        }
        Working.replace(NamePos, End - NamePos, NewName);
        Changes[Entry].TargetValue = Working;
    }
    if (Changes.isEmpty())
        return true;

    if (OnBeforeReplaceObsoleteFunctions) {
        bool NeedAbort = false;
        bool Ignore = false;
        OnBeforeReplaceObsoleteFunctions(this, Changes, NeedAbort, Ignore);
        if (NeedAbort)
            return false;
        if (Ignore)
            return true;
    }
    for (const TPropertyChangeParam& Change : Changes) {
        QObject* Obj = Change.ComponentName == QLatin1String("Report")
                           ? static_cast<QObject*>(FReportOptions.get())
                           : static_cast<QObject*>(FindComponentByName(Change.ComponentName));
        const TKMPropInfo* Info = StringProperty(Obj, Change.PropertyName);
        if (Info && Info->Property.isWritable())
            Info->Property.write(Obj, Change.TargetValue);
    }
    return true;
}
