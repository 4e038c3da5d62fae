// The text template of a report (AsText), the version veto shared by the text and binary
// readers, and the conversion of templates written by engines before version 4.
#include "KMReport.h"
#include <QPointer>

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmBinaryReader.h"
#include "kmComponentStreams.h"
#include "kmDBClass.h"
#include "kmDBConnection.h"
#include "kmFileUtils.h"
#include "kmLang.h"
#include "kmMiscUtils.h"
#include "kmPascalParser.h"
#include "kmReportHeaders.h"
#include "kmRtlCodecs.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <initializer_list>
#include <limits>

using kmReportColor::ColorToHtml;

namespace {

// Option components hold no objects: whatever a template nests in one is freed at once (their
// own sub-components stay).
void FreeNestedObjects(TKMComponent* Options)
{
    for (int K = Options->ComponentCount() - 1; K >= 0; --K)
        if (TKMComponent* C = Options->Components(K); !C->IsSubComponent())
            delete C;
}


const QString OnLine = QStringLiteral(" on line ");

// The object blocks directly inside the report block, found by their lines: the text form
// writes each block's head line and its "end" at one indentation (the one of the first block)
// and everything inside deeper. A damaged block (a misspelt keyword, an unterminated string)
// then spoils only itself, and each block knows the line it starts on. Empty when the text
// has no such layout (no block, or blocks flush with the report's own lines): the caller then
// splits by tokens.
TDfmObjects SplitReportBlocksByLines(const QString& Text)
{
    // The lines as views into the text: a template is split once per load, and a copy of each
    // line cost more than reading the few blocks a listing needs.
    QList<QStringView> Lines;
    for (qsizetype P = 0;;) {
        const qsizetype E = Text.indexOf(u'\n', P);
        if (E < 0) {
            Lines.append(QStringView(Text).mid(P));
            break;
        }
        Lines.append(QStringView(Text).mid(P, E - P));
        P = E + 1;
    }
    auto Indent = [](QStringView L) {
        qsizetype N = 0;
        while (N < L.size() && (L[N] == u' ' || L[N] == u'\t'))
            ++N;
        return N;
    };
    auto Blank = [](QStringView L) { return L.trimmed().isEmpty(); };
    auto IsEnd = [](QStringView L) { return L.trimmed().compare(QLatin1String("end"), Qt::CaseInsensitive) == 0; };

    // The report's head line, then the first block's head line and its indentation.
    qsizetype First = 0;
    while (First < Lines.size() && Blank(Lines[First]))
        ++First;
    if (First >= Lines.size())
        return {};
    const qsizetype ReportIndent = Indent(Lines[First]);
    qsizetype K = First + 1;
    while (K < Lines.size() && Blank(Lines[K]))
        ++K;
    if (K >= Lines.size() || IsEnd(Lines[K]))
        return {};
    const qsizetype BlockIndent = Indent(Lines[K]);
    if (BlockIndent <= ReportIndent)
        return {};

    static const QRegularExpression Head(
        QStringLiteral("^\\s*(?:object|inherited|inline)\\s+(?:([A-Za-z_][A-Za-z0-9_]*)\\s*:\\s*)?([A-Za-z_][A-Za-z0-9_.]*)"),
        QRegularExpression::CaseInsensitiveOption);
    TDfmObjects Result;
    qsizetype Start = -1;
    auto Close = [&](qsizetype Last) {
        if (Start < 0)
            return;
        TDfmObject B;
        B.LineNumber = qint32(Start + 1);
        // The lines from Start to Last stand one after the other in the text, "\n" between them.
        const QChar* From = Lines[Start].data();
        const QChar* To = Lines[Last].data() + Lines[Last].size();
        B.Text = QStringView(From, To).trimmed().toString();
        if (const QRegularExpressionMatch M = Head.match(Lines[Start].toString()); M.hasMatch()) {
            B.ComponentName = M.captured(1);
            B.ClassName = M.captured(2);
        }
        Result.append(B);
        Start = -1;
    };
    for (; K < Lines.size(); ++K) {
        const QStringView L = Lines[K];
        if (Blank(L))
            continue;
        const qsizetype I = Indent(L);
        if (I < BlockIndent) {
            // The report's own "end" (or anything at its level) closes the last block.
            Close(K - 1);
            break;
        }
        if (I > BlockIndent)
            continue;
        if (IsEnd(L)) {
            if (Start >= 0)
                Close(K);
            continue;
        }
        // A head line: a block whose "end" is missing ends before it.
        Close(K - 1);
        Start = K;
    }
    Close(Lines.size() - 1);
    return Result;
}

// M with the line number after its " on line " moved down by LinesBefore, so that it counts
// from the start of the template rather than from the start of the failing block.
QString ShiftLineNumber(const QString& M, qint32 LinesBefore)
{
    const qsizetype At = M.indexOf(OnLine);
    if (At <= 0)
        return M;
    bool Ok = false;
    const qint64 Line = M.mid(At + OnLine.size()).toLongLong(&Ok);
    if (!Ok)
        return M;
    return M.left(At + OnLine.size()) + QString::number(Line + LinesBefore);
}

// Whether the text closes every object it opens, its report object last: the head lines
// ("object", "inherited", "inline") and collection items ("item") open, "end" lines (also
// "end>", which closes an item and its collection) close. Strings never stand alone on a line,
// so these lines are the structure. A text cut short at a line end, even right after one of
// its objects' "end", leaves the report object open.
bool RootObjectClosed(const QString& Text)
{
    // A head line: the keyword, a blank, and no "=" (which would make it a property line).
    const auto IsHead = [](QStringView Line) {
        for (const char* Keyword : {"object", "inherited", "inline"}) {
            const QLatin1String K(Keyword);
            if (Line.size() > K.size() && Line.startsWith(K, Qt::CaseInsensitive)
                && (Line.at(K.size()) == u' ' || Line.at(K.size()) == u'\t'))
                return !Line.contains(u'=');
        }
        return false;
    };
    qint32 Depth = 0;
    bool Opened = false;
    for (qsizetype P = 0; P <= Text.size();) {
        qsizetype E = Text.indexOf(u'\n', P);
        if (E < 0)
            E = Text.size();
        const QStringView Line = QStringView(Text).mid(P, E - P).trimmed();
        P = E + 1;
        if (Line.isEmpty())
            continue;
        if (Line.compare(QLatin1String("item"), Qt::CaseInsensitive) == 0 || IsHead(Line)) {
            ++Depth;
            Opened = true;
        } else if (Line.startsWith(QLatin1String("end"), Qt::CaseInsensitive)) {
            QStringView Rest = Line.mid(3);
            while (!Rest.isEmpty() && Rest.front() == u'>')
                Rest = Rest.mid(1);
            if (Rest.isEmpty() && --Depth == 0)
                return true;
        }
    }
    return !Opened;
}

// The line that names the file a message is about.
QString FileLine(const QString& FileName)
{
    QString Text = GetLangStrDef(61251, QStringLiteral("File: %s"));
    const qsizetype At = Text.indexOf(QLatin1String("%s"));
    return At < 0 ? Text + u' ' + QDir::toNativeSeparators(FileName) : Text.replace(At, 2, QDir::toNativeSeparators(FileName));
}

// Sets a property that the object's class may or may not publish (the old colour and font
// properties of text objects); nothing when the class lacks it.
void SetPropertyIfPublished(QObject* Obj, const char* Name, const QVariant& Value)
{
    if (Obj->metaObject()->indexOfProperty(Name) >= 0)
        Obj->setProperty(Name, Value);
}

qint32 IntProperty(const QObject* Obj, const char* Name)
{
    return Obj->metaObject()->indexOfProperty(Name) >= 0 ? Obj->property(Name).toInt() : 0;
}

QString PaletteColorText(qint32 Index)
{
    return ColorToHtml(ColorIndexToColor(Index));
}

bool IsLabel(const QObject* Obj)
{
    return Obj->inherits("TKMLabel");
}

// The report's template loading state: the flag is cleared, the report unlocked and its undo
// lists emptied when a load ends, also when it fails.
class TTemplateLoadGuard {
public:
    explicit TTemplateLoadGuard(TKMReport* Report) : FReport(Report) { FReport->BeginUpdate(); }
    // Report objects created from here on join this report (band index -1: the report).
    void BeginLoading() const
    {
        ReportLoadingActive = true;
        LoadingReport = FReport;
        LoadingBandIndex = -1;
    }
    ~TTemplateLoadGuard()
    {
        ReportLoadingActive = false;
        FReport->EndUpdate();
        FReport->UndoRedoManager()->Clear();
    }
    TTemplateLoadGuard(const TTemplateLoadGuard&) = delete;
    TTemplateLoadGuard& operator=(const TTemplateLoadGuard&) = delete;

private:
    TKMReport* FReport;
};

} // namespace

// --- Writing ---------------------------------------------------------------------------------

QString TKMReport::GetAsText()
{
    QString Body = ComponentToDfmText(FReportOptions.get()) + ComponentToDfmText(FPageOptions.get());
    TConnectionAttrs* Attrs = FDataOptions->ConnectionAttrs();
    Attrs->PreparePasswordForSerializing();
    try {
        Body += ComponentToDfmText(FDataOptions.get());
    } catch (...) {
        Attrs->UnPreparePasswordForSerializing();
        throw;
    }
    Attrs->UnPreparePasswordForSerializing();
    for (int K = 0; K < ComponentCount(); ++K)
        Body += ComponentToDfmText(Components(K));
    for (const auto& Band : FBands) {
        Body += ComponentToDfmText(Band.get());
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Body += ComponentToDfmText(Band->Components(K));
    }
    // Every line of the body stands two blanks deeper than in its component text. Strings
    // never hold a raw line break (the text form writes them as #13#10), so values stay as
    // they are.
    Body = Body.trimmed();
    Body.replace(QLatin1String("\r\n"), QLatin1String("\r\n  "));
    return QStringLiteral("object ") + (FStatic ? QStringLiteral("TKMReportStatic") : QStringLiteral("TKMReport"))
           + QStringLiteral("\r\n  ") + Body + QStringLiteral("\r\nend\r\n");
}

// --- Reading ---------------------------------------------------------------------------------

QString TKMReport::ExtractTextValue(const QString& Text, const QString& Name)
{
    // Found without regard to case in the text itself (a lower-cased copy of a whole template
    // cost more than the rest of reading its options, and its positions need not match the text's).
    const qsizetype At = Name.isEmpty() ? -1 : Text.indexOf(Name, 0, Qt::CaseInsensitive);
    if (At < 0)
        return QString();
    QStringView Rest = QStringView(Text).mid(At + Name.size()).trimmed();
    if (!Rest.startsWith(QLatin1Char('=')))
        return QString();
    Rest = Rest.mid(1);
    qsizetype Start = 0;
    while (Start < Rest.size() && Rest.at(Start) <= QLatin1Char(' '))
        ++Start;
    const qsizetype LineEnd = Rest.indexOf(QLatin1Char('\n'), Start);
    if (LineEnd < 0)
        return QString();
    return StripSingleQuotes(Rest.mid(Start, LineEnd - Start).trimmed().toString());
}

void TKMReport::SetAsText(const QString& Value)
{
    if (FStatic)
        return;
    const bool WasEmpty = IsEmpty();
    TTemplateLoadGuard Guard(this);
    const QString Version = ExtractTextValue(Value, QStringLiteral("EngineVersion"));
    qint32 Major = 1, Minor = 0, Release = 0, Build = 0;
    ParseVersion(Version, Major, Minor, Release, Build);

    Guard.BeginLoading();
    if (LoadVetoed(Version, Major, Minor, Release, Build))
        return;

    SetToDefaults();
    DestroyComponents();
    // Templates of engines before version 4 may store the report's own properties: such a
    // template is read as one block of the report.
    const bool WholeReport = Major <= 3 && !Value.toLower().contains(QLatin1String("tkmreportdataoptions"));
    TDfmObjects Blocks;
    if (!WholeReport)
        Blocks = SplitReportBlocksByLines(Value);
    if (Blocks.isEmpty())
        Blocks = SplitDfmObjects(Value, WholeReport ? 0 : 1, true);
    TKMComponent* Parent = nullptr;
    int OptionBlocks = 0;
    for (const TDfmObject& Block : Blocks) {
        // A message's line counts from the block's head line, which stands on LineNumber.
        ReadTextBlock(Block.ComponentName, Block.ClassName, Block.Text, Parent, std::max(Block.LineNumber - 1, 0));
        if (Block.ComponentName == QLatin1String("DataOptions") || Block.ComponentName == QLatin1String("ReportOptions")
            || Block.ComponentName == QLatin1String("PageOptions")) {
            if (++OptionBlocks == 3 && FNonVisualOnly)
                break;
        }
    }
    // A template cut short reads as far as it goes, but it is damaged: the report is not what
    // was saved.
    if (!RootObjectClosed(Value)) {
        SetModified(true);
        QString Message = GetLangStrDef(61250, QStringLiteral("The report template is incomplete: it ends before its report object is closed."));
        if (!FLoadingFileName.isEmpty())
            Message += u'\n' + FileLine(FLoadingFileName);
        FLastLoadingErrros.append(Message);
    }
    UpgradeLoadedReport(Major, WasEmpty);
}

void TKMReport::ReadTextBlock(const QString& ComponentName, const QString& ClassName, const QString& Text,
                              TKMComponent*& Parent, qint32 LinesBefore)
{
    const QString Class = ClassName.toLower();
    TKMComponent* Target = nullptr;
    if (Class == QLatin1String("tkmreport")) {
        Target = this;
        Parent = this;
    } else if (Class == QLatin1String("tkmreportreportoptions")) {
        FReportOptions->SetToDefaults();
        Target = FReportOptions.get();
        Parent = this;
    } else if (Class == QLatin1String("tkmreportpageoptions")) {
        FPageOptions->SetToDefaults();
        Target = FPageOptions.get();
        Parent = this;
    } else if (Class == QLatin1String("tkmreportdataoptions")) {
        FDataOptions->SetToDefaults();
        Target = FDataOptions.get();
        Parent = this;
    } else if (Class == QLatin1String("tkmband")) {
        auto* Band = qobject_cast<TKMBand*>(FindReportObject(ComponentName));
        if (!Band)
            return;
        Band->SetToDefaults();
        Band->DestroyComponents();
        Target = Band;
        Parent = Band;
    }
    // The report and its own parts keep their names whatever a block calls them.
    const bool OwnPart = Target != nullptr;
    const QString FixedName = OwnPart ? Target->Name() : QString();
    // An object this block creates (it stays in the report also when its text fails to read).
    QPointer<TKMComponent> Created;

    try {
        if (!Target) {
            // Only report objects are placed in a report; a class that is not registered is
            // left to the component reader, which reports it with its line.
            if (TPersistentClass C = GetClass(ClassName); C && !IsReportObjectClass(C))
                throw EReadError(NotAReportObjectMessage(ClassName) + OnLine + QLatin1Char('1'),
                                 TReadErrorKind::ClassNotFound);
            if (Parent) {
                // The block names the object; naming it on creation would scan every object of
                // the report once per object read. One that the block leaves unnamed is named
                // below.
                const bool Named = FNamesNewObjects;
                FNamesNewObjects = false;
                try {
                    if (TPersistentClass C = GetClass(ClassName))
                        Target = qobject_cast<TKMComponent*>(C->Create(Parent));
                } catch (const std::exception&) {
                    Target = nullptr;
                }
                FNamesNewObjects = Named;
                Created = Target;
            }
        }
        TKMComponent* Result = DfmTextToComponent(Text, Target);
        if (OwnPart && (Target == FReportOptions.get() || Target == FPageOptions.get() || Target == FDataOptions.get()))
            FreeNestedObjects(Target);
        // A component that found no owner is no part of the report.
        if (Result && Result != Target && !Result->Owner())
            delete Result;
    } catch (const std::exception& E) {
        SetModified(true);
        FLastLoadingErrros.append(ShiftLineNumber(ExceptionMessage(E), LinesBefore));
    }
    if (OwnPart && Target->Name() != FixedName)
        Target->SetName(FixedName);
    if (Created && Created->Name().isEmpty() && FNamesNewObjects && qobject_cast<TKMPrintable*>(Created))
        Created->SetName(CompNameCreate(QString::fromLatin1(Created->metaObject()->className()).mid(3)));
}

bool TKMReport::LoadVetoed(const QString& VersionText, qint32 Major, qint32 Minor, qint32 Release, qint32 Build)
{
    if (!OnBeforeLoad)
        return false;
    bool NeedAbort = false;
    OnBeforeLoad(this, VersionText, NeedAbort);
    if (NeedAbort)
        CheckLoadVersion(VersionText, Major, Minor, Release, Build);
    return NeedAbort;
}

void TKMReport::CheckLoadVersion(const QString& VersionText, qint32 Major, qint32 Minor, qint32 Release, qint32 Build)
{
    Q_UNUSED(Release);
    if (Major < 1 || Major > 90 || (Major == 1 && Minor < 4) || (Major == 1 && Build > 0))
        FLastLoadingErrros.append(QStringLiteral("Abort: Report version is unknown"));
    else if (CompareVersions(VersionText, ReportEngineVersion) > 0)
        FLastLoadingErrros.append(QStringLiteral("Abort: Report Version = ") + VersionText);
}

// --- Templates of older engines --------------------------------------------------------------

void TKMReport::UpgradeLoadedReport(qint32 Major, bool KeepUnmodified)
{
    QList<TKMPrintable*> Objects;  // report-level and band objects
    QList<TKMPrintable*> All;      // the same and the bands
    for (int K = 0; K < ComponentCount(); ++K)
        if (auto* P = qobject_cast<TKMPrintable*>(Components(K)))
            Objects << P;
    for (const auto& Band : FBands)
        for (int K = 0; K < Band->ComponentCount(); ++K)
            if (auto* P = qobject_cast<TKMPrintable*>(Band->Components(K)))
                Objects << P;
    All = Objects;
    for (const auto& Band : FBands)
        All << Band.get();

    if (Major < 3) {
        // Palette indexes of old files become colour texts.
        for (TKMPrintable* P : Objects) {
            if (P->inherits("TKMShape"))
                P->SetBrushColor(P->BrushColor() + 1);
            else
                P->SetBackgroundColor(P->BrushColor() != 0 ? PaletteColorText(P->BrushColor() - 1) : QString());
            P->SetHighlightBackgroundColor(P->HighlightBrushColor() != 0
                                               ? PaletteColorText(P->HighlightBrushColor() - 1)
                                               : QString());
            P->SetLineColor(PaletteColorText(P->PenColor()));
            if (IsLabel(P)) {
                SetPropertyIfPublished(P, "ForegroundColor", PaletteColorText(IntProperty(P, "FontColor")));
                SetPropertyIfPublished(P, "HighlightForegroundColor",
                                       PaletteColorText(IntProperty(P, "HighlightFontColor")));
            }
        }
    }

    if (Major < 4) {
        // Frame bits become the border flags, font-style bits the font flags.
        for (TKMPrintable* P : All) {
            const quint16 Frame = P->Frame();
            if (Frame == 0)
                continue;
            P->SetLeftBorderVisible(Frame & 1);
            P->SetRightBorderVisible(Frame & 2);
            P->SetTopBorderVisible(Frame & 4);
            P->SetBottomBorderVisible(Frame & 8);
            if (IsLabel(P)) {
                const qint32 Style = IntProperty(P, "FontStyle");
                SetPropertyIfPublished(P, "FontBold", bool(Style & 1));
                SetPropertyIfPublished(P, "FontItalic", bool(Style & 2));
                SetPropertyIfPublished(P, "FontStrikeOut", bool(Style & 4));
                SetPropertyIfPublished(P, "FontUnderline", bool(Style & 8));
                const qint32 Highlight = IntProperty(P, "HighlightFontStyle");
                SetPropertyIfPublished(P, "HighlightFontBold", bool(Highlight & 1));
                SetPropertyIfPublished(P, "HighlightFontItalic", bool(Highlight & 2));
                SetPropertyIfPublished(P, "HighlightFontStrikeOut", bool(Highlight & 4));
                SetPropertyIfPublished(P, "HighlightFontUnderline", bool(Highlight & 8));
            }
        }

        // The report's own properties of old files move into the option components.
        TkmReportDataOptions* D = FDataOptions.get();
        TConnectionAttrs* Attrs = D->ConnectionAttrs();
        D->SetToDefaults();
        D->SetDataSourceType(OldDataSourceTypeToReportDataSourceType(FDataSourceType));
        D->SetDatasetText(FDSName);
        D->SetFilter(FFilter);
        D->SetSortOrder(FSortOrder);
        if (D->DataSourceType() != rdstDB) {
            D->SetDatasetType(rdstXmlDescription);
            if (FDataSourceType == dstFolderAndFile) {
                Attrs->Initialize(dbtFileSystem, ddUnknown, dntUnknown);
                Attrs->SetParamValue(cprDatabase, FDBName);
            }
        } else {
            Attrs->Initialize(DataSourceTypeToDbEngine(FDataSourceType), ddUnknown, dntUnknown);
            Attrs->SetParamValue(cprDatabase, FDBName);
            if (!FDBUserName.isEmpty())
                Attrs->SetParamValue(cprUserName, FDBUserName);
            if (!FDBPassword.isEmpty())
                Attrs->SetParamValue(cprPassword, FDBPassword);
            D->SetParamList(FParameters.get());
            FParameters->Clear();
            if (!SQLReturnsRows(D->DatasetText(), ddUnknown))
                D->SetDatasetType(rdstTable);
        }
        FDataSourceType = dstBDE;
        FFilter.clear();
        FSortOrder.clear();
        FDBUserName.clear();
        FDBPassword.clear();
        FDBName.clear();
        FDSName.clear();

        TkmReportReportOptions* R = FReportOptions.get();
        R->SetToDefaults();
        R->SetFontName(FFontName);
        R->SetFontCharset(FFontCharset);
        R->SetEnableColumns(FEnableColumns);
        R->SetBoolAsCheckboxes(FDrawBool);
        R->SetEngineVersion(FEngineVersion);
        R->SetFormat(FFormat.compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0 ? rfBinary : rfText);
        R->SetReportMajorVersion(FReportMajorVersion);
        R->SetReportMinorVersion(FReportMinorVersion);
        R->SetReportReleaseVersion(FReportReleaseVersion);
        R->SetReportBuildVersion(FReportBuildVersion);
        R->SetVariables(FVariables);
        R->SetGroupingExpression1(FGroupExpression);
        R->SetGroupingExpression2(FSubgroupExpression1);
        R->SetGroupingExpression3(FSubgroupExpression2);

        TkmReportPageOptions* Page = FPageOptions.get();
        Page->SetToDefaults();
        ApplyReportSettings(FOldSettings, *R, *Page);

        // Also empties the old variables and version parts.
        ResetOldFormatProperties();
        SetModified(true);
        return;
    }

    TConnectionAttrs* Attrs = FDataOptions->ConnectionAttrs();
    Attrs->PreparePasswordAfterDeSerializing();
    Attrs->UnPreparePasswordForSerializing();
    if (KeepUnmodified)
        SetModified(false);
}

// --- Files and streams -----------------------------------------------------------------------

namespace {

const QString InvalidStructure = QStringLiteral("KMR-00004: Invalid report structure.");
constexpr qsizetype MinTemplateSize = 10;

// Reads the framing of a binary template: 32-bit little-endian numbers and record ends, each
// checked against the bytes there are; anything out of bounds is an invalid structure.
class TTemplateCursor {
public:
    TTemplateCursor(const QByteArray& Data, TKMReport* Report) : FData(Data), FIn(Data), FReport(Report) {}

    qsizetype Position() const { return FIn.Pos(); }
    qsizetype Remaining() const { return FIn.Left(); }
    void Seek(qsizetype Pos)
    {
        FIn.Seek(Pos);
        Check();
    }
    qint32 ReadInt32()
    {
        const qint32 Value = FIn.Int32();
        Check();
        return Value;
    }
    void SkipText()
    {
        FIn.Skip(ReadInt32());
        Check();
    }
    // The end position of the record that starts here; it lies between here and the end.
    qsizetype ReadRecordEnd()
    {
        const qint32 End = ReadInt32();
        if (End < FIn.Pos() || End > FIn.Limit())
            FReport->RaiseError(InvalidStructure);
        return End;
    }
    // A count of records, each of which takes at least four bytes.
    qint32 ReadCount()
    {
        const qint32 Count = ReadInt32();
        if (Count < 0 || Count > Remaining() / 4)
            FReport->RaiseError(InvalidStructure);
        return Count;
    }
    // The bytes from here to End, without copying.
    QByteArray Slice(qsizetype End) const
    {
        return QByteArray::fromRawData(FData.constData() + FIn.Pos(), End - FIn.Pos());
    }

private:
    void Check() const
    {
        if (FIn.Failed())
            FReport->RaiseError(InvalidStructure);
    }

    const QByteArray& FData;
    TkmBinaryReader FIn;
    TKMReport* FReport;
};

// Whether the bytes begin with the header of a binary template: the class-name length 9 and
// "TkmReport" in any letter case. No text template can begin so (the length holds zero bytes).
bool LooksLikeBinaryTemplate(const QByteArray& Data)
{
    if (Data.size() < kmBinaryReportHeaderSize)
        return false;
    constexpr qsizetype NameLength = sizeof(kmBinaryReportClassName) - 1;
    TkmBinaryReader R(Data);
    R.Skip(4);
    return R.Int32() == qint32(NameLength)
           && Data.mid(kmBinaryReportClassNameOffset, NameLength).toLower()
                  == QByteArray(kmBinaryReportClassName).toLower();
}

bool IsTextTemplate(const QString& Text)
{
    return Text.contains(QLatin1String("object ")) && Text.contains(QLatin1String("end"))
           && Text.contains(QLatin1String(" = ")) && Text.contains(QLatin1String(": TKM"));
}

// Template positions are 32-bit: a template stops at the largest Int32.
constexpr qint64 MaxBinaryTemplateSize = std::numeric_limits<qint32>::max();

void WriteAllBytes(QIODevice& Stream, const QByteArray& Bytes)
{
    if (Stream.write(Bytes) != Bytes.size())
        throw EWriteError(StreamWriteErrorMessage(Stream.errorString()));
}

} // namespace

void TKMReport::LoadFromFile(const QString& FileName, const TEncoding* Encoding)
{
    const QString Kept = std::exchange(FLoadingFileName, FileName);
    try {
        LoadStreamFromFile(FileName, [&](QIODevice& File) { LoadFromStream(File, Encoding); });
    } catch (const EAbort&) {
        FLoadingFileName = Kept;
        throw;
    } catch (const Exception& E) {
        FLoadingFileName = Kept;
        // A message about the file names it.
        const QString Message = FileNamedMessage(E.Message(), FileName);
        if (Message == E.Message())
            throw;
        throw Exception(Message);
    } catch (...) {
        FLoadingFileName = Kept;
        throw;
    }
    FLoadingFileName = Kept;
    FTemplateFileName = FileName;
}

QString TKMReport::FileNamedMessage(const QString& Message, const QString& FileName)
{
    if (FileName.isEmpty() || Message.contains(FileName) || Message.contains(QDir::toNativeSeparators(FileName)))
        return Message;
    return Message + u'\n' + FileLine(FileName);
}

void TKMReport::LoadFromStream(QIODevice& Stream, const TEncoding* Encoding)
{
    const bool Sequential = Stream.isSequential();
    const qint64 Start = Sequential ? 0 : Stream.pos();
    if (!Sequential && Stream.size() < MinTemplateSize)
        RaiseError(InvalidStructure);
    QByteArray Rest = Stream.readAll();
    if (Start + Rest.size() < MinTemplateSize)
        RaiseError(InvalidStructure);
    FStatic = false;
    // A binary template whose texts happen to hold the words of a text template is still
    // binary: its header says so.
    if (Start == 0 && LooksLikeBinaryTemplate(Rest)) {
        LoadBinaryTemplate(Rest);
        return;
    }
    const QString Text = ReadTextFromBytes(Rest, Encoding);
    if (IsTextTemplate(Text)) {
        SetAsText(Text);
        return;
    }
    if (Start != 0) {
        if (!Stream.seek(0))
            RaiseError(InvalidStructure);
        Rest = Stream.readAll();
    }
    LoadBinaryTemplate(Rest);
}

void TKMReport::LoadBinaryTemplate(const QByteArray& Data)
{
    const bool WasEmpty = IsEmpty();
    TTemplateLoadGuard Guard(this);
    TTemplateCursor In(Data, this);
    const qint32 Packed = In.ReadInt32();
    if (Packed < 1000 || Packed > 99999)
        RaiseError(InvalidStructure);
    qint32 Major = 0, Minor = 0, Release = 0, Build = 0;
    UnpackEngineVersion(Packed, Major, Minor, Release, Build);
    const QString Version = VersionPartsText(Major, Minor, Release, Build);
    if (LoadVetoed(Version, Major, Minor, Release, Build))
        return;
    // The class name and the reserved text are read by their lengths and not tested.
    In.SkipText();
    In.SkipText();
    if (Major < 2)
        RaiseError(InvalidStructure);

    Guard.BeginLoading();
    SetToDefaults();
    const qsizetype OptionsEnd = In.ReadRecordEnd();
    {
        // Errors here end the load.
        TReader Reader(In.Slice(OptionsEnd));
        if (Major < 4) {
            const QString OwnName = Name();
            Reader.ReadComponent(this);
            if (Name() != OwnName)
                SetName(OwnName);
        } else {
            for (TKMComponent* Options :
                 {static_cast<TKMComponent*>(FReportOptions.get()), static_cast<TKMComponent*>(FPageOptions.get()),
                  static_cast<TKMComponent*>(FDataOptions.get())}) {
                const QString FixedName = Options->Name();
                Reader.ReadComponent(Options);
                FreeNestedObjects(Options);
                if (Options->Name() != FixedName)
                    Options->SetName(FixedName);
            }
        }
    }
    if (FNonVisualOnly) {
        // The options alone; their password is still turned back from its streamed form.
        if (Major >= 4) {
            FDataOptions->ConnectionAttrs()->PreparePasswordAfterDeSerializing();
            FDataOptions->ConnectionAttrs()->UnPreparePasswordForSerializing();
        }
        return;
    }
    In.Seek(OptionsEnd);

    // One object image per record; an object that cannot be read is skipped with its message.
    auto ReadObjectRecords = [&] {
        const qint32 Count = In.ReadCount();
        for (qint32 K = 0; K < Count; ++K) {
            const qsizetype End = In.ReadRecordEnd();
            try {
                const QByteArray Image = In.Slice(End);
                {
                    TReader Peek(Image);
                    quint8 Flags = 0;
                    qint32 ChildPos = 0;
                    Peek.ReadPrefix(Flags, ChildPos);
                    const QString ClassName = Peek.ReadStr();
                    if (TPersistentClass C = GetClass(ClassName); C && !IsReportObjectClass(C))
                        throw EReadError(NotAReportObjectMessage(ClassName), TReadErrorKind::ClassNotFound);
                }
                TReader Reader(Image);
                TKMComponent* Obj = Reader.ReadComponent(nullptr, nullptr);
                // The loading state gives every report object its owner.
                if (Obj && !Obj->Owner())
                    delete Obj;
            } catch (const std::exception& E) {
                FLastLoadingErrros.append(ExceptionMessage(E));
            }
            In.Seek(End);
        }
    };

    DestroyComponents();
    ReadObjectRecords();
    for (int B = 0; B < ReportBandCount; ++B) {
        TKMBand* Band = FBands[size_t(B)].get();
        const QString BandName = Band->Name();
        LoadingBandIndex = B;
        const qsizetype End = In.ReadRecordEnd();
        Band->SetToDefaults();
        try {
            TReader Reader(In.Slice(End));
            Reader.ReadComponent(Band);
        } catch (const std::exception& E) {
            FLastLoadingErrros.append(ExceptionMessage(E));
        }
        if (Band->Name() != BandName)
            Band->SetName(BandName);
        In.Seek(End);
        Band->DestroyComponents();
        ReadObjectRecords();
    }
    ReportLoadingActive = false;
    UpgradeLoadedReport(Major, WasEmpty);
}

QByteArray TKMReport::BinaryTemplate()
{
    QByteArray Out;
    TkmBinaryWriter W(Out, MaxBinaryTemplateSize);
    const TkmReportReportOptions* R = FReportOptions.get();
    W.Int32(R->ReportEngineMajorVersion() * 1000 + R->ReportEngineMinorVersion() * 100
            + R->ReportEngineReleaseVersion() * 10 + R->ReportEngineBuildVersion());
    constexpr qsizetype NameLength = sizeof(kmBinaryReportClassName) - 1;
    W.Int32(qint32(NameLength));
    W.Raw(kmBinaryReportClassName, NameLength);
    constexpr qint32 ReservedLength = kmBinaryReportHeaderSize - kmBinaryReportClassNameOffset - qint32(NameLength) - 4;
    W.Int32(ReservedLength);
    W.Fill(ReservedLength, ' ');

    // A record: its end position, then the images. The end is written over a placeholder once
    // the images stand.
    auto Record = [&Out, &W](std::initializer_list<TKMComponent*> Components) {
        const qsizetype At = Out.size();
        W.Int32(0);
        TWriter Writer(Out);
        for (TKMComponent* C : Components)
            Writer.WriteComponent(C);
        if (Out.size() > MaxBinaryTemplateSize || !W.PatchInt32(At, qint32(Out.size())))
            throw EWriteError(QStringLiteral("The report is too large for a binary template"));
    };
    Record({FReportOptions.get(), FPageOptions.get(), FDataOptions.get()});
    W.Int32(ComponentCount());
    for (int K = 0; K < ComponentCount(); ++K)
        Record({Components(K)});
    for (const auto& Band : FBands) {
        Record({Band.get()});
        W.Int32(Band->ComponentCount());
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Record({Band->Components(K)});
    }
    if (W.Failed())
        throw EWriteError(QStringLiteral("The report is too large for a binary template"));
    return Out;
}

void TKMReport::SaveToFile(const QString& FileName, const TEncoding* Encoding)
{
    SaveStreamToFile(FileName, [&](QIODevice& File) { SaveToStream(File, Encoding); });
    FTemplateFileName = FileName;
}

void TKMReport::SaveToStream(QIODevice& Stream, const TEncoding* Encoding)
{
    if (!Encoding)
        Encoding = TEncoding::ANSI();
    TConnectionAttrs* Attrs = FDataOptions->ConnectionAttrs();
    // The hidden password attribute goes and the report is unlocked whatever happens.
    struct TSaveGuard {
        TKMReport* Report;
        TConnectionAttrs* Attrs;
        bool Active = true;
        void Release()
        {
            if (!Active)
                return;
            Active = false;
            Attrs->UnPreparePasswordForSerializing();
            Report->EndUpdate();
        }
        ~TSaveGuard() { Release(); }
    } Guard{this, Attrs};
    BeginUpdate();
    FReportOptions->SetEngineVersion(ReportEngineVersion);
    FEngineVersion.clear();
    Attrs->PreparePasswordForSerializing();
    if (FReportOptions->Format() == rfText) {
        WriteAllBytes(Stream, WriteTextToBytes(GetAsText(), Encoding, true));
        FTemplateFileName.clear();
        SetModified(false);
        FUndoRedoManager->Clear();
        Guard.Release();
        return;
    }
    const QByteArray Bytes = BinaryTemplate();
    FTemplateFileName.clear();
    WriteAllBytes(Stream, Bytes);
    Guard.Release();
    FLastLoadingErrros.clear();
    SetModified(false);
    FUndoRedoManager->Clear();
}
