// The command line: parsing, report selection, list checks and the run it starts; the folder
// repository it selects, the report's data set with the command line's query parameters and
// macros, and the print of an unattended run.
#include "Unit1.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "KMTblUtils.h"
#include "Prompt.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmReportPrinting.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmSqlConnection.h"
#include "repview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

bool CmdLineRun = false;
bool CmdPrint = false;
bool CmdCloseWhenDone = false;
bool CmdStretch = false;
bool CmdReadOnly = false;
qint32 CmdDuplexMode = 0;
QString CmdPrinterName;
QString CmdPaperSize;
QString CmdPaperSource;
// 0 unless "/printercopies=" gives a number above 0: the report's own copies apply then.
qint32 CmdPrinterCopies = 0;
QString CmdStaticPassword;

namespace {

const QString ListSeparator = QStringLiteral("%#%");

// Whether an argument that begins with "/" is an absolute path here rather than an option: its
// name part (up to a "=") holds a further "/", or it names an existing file or folder. No option
// name holds a "/".
bool IsAbsolutePath(const QString& Arg)
{
    if (!Arg.startsWith(QLatin1Char('/')))
        return false;
    const QString Name = Arg.section(QLatin1Char('='), 0, 0);
    return Name.indexOf(QLatin1Char('/'), 1) > 0 || QFileInfo::exists(Arg);
}

// An option with its name part in lower case and its value as typed; empty for a path piece.
QString NormalizedOption(const QString& Arg)
{
    if (Arg.size() < 2 || (Arg[0] != QLatin1Char('/') && Arg[0] != QLatin1Char('-')) || IsAbsolutePath(Arg))
        return QString();
    QString Opt = QLatin1Char('/') + Arg.mid(1);
    const qsizetype Eq = Opt.indexOf(QLatin1Char('='));
    // "=" at position 3 or later (1-based): the name part up to it is folded.
    if (Eq >= 2)
        return Opt.left(Eq + 1).toLower() + Opt.mid(Eq + 1);
    return Opt.toLower();
}

qsizetype ListCount(const QString& List)
{
    return List.count(ListSeparator);
}

// The query parameter types of the command line.
bool FieldTypeOfName(const QString& Name, TFieldType& Type)
{
    static const QList<QPair<QString, TFieldType>> Types = {
        {QStringLiteral("boolean"), ftBoolean}, {QStringLiteral("currency"), ftCurrency},
        {QStringLiteral("date"), ftDate},       {QStringLiteral("datetime"), ftDateTime},
        {QStringLiteral("float"), ftFloat},     {QStringLiteral("integer"), ftInteger},
        {QStringLiteral("smallint"), ftSmallint}, {QStringLiteral("string"), ftString},
        {QStringLiteral("time"), ftTime},       {QStringLiteral("word"), ftWord},
    };
    for (const auto& [N, T] : Types)
        if (N.compare(Name, Qt::CaseInsensitive) == 0) {
            Type = T;
            return true;
        }
    return false;
}

// The first item of a list and the rest after its separator (the rest is empty without one).
QString TakeFirst(QString& List)
{
    const qsizetype P = List.indexOf(ListSeparator);
    if (P < 0) {
        const QString Item = List;
        List.clear();
        return Item;
    }
    const QString Item = List.left(P);
    List = List.mid(P + ListSeparator.size());
    return Item;
}

} // namespace

const QList<TCommandLineOption>& CommandLineOptions()
{
    static const QList<TCommandLineOption> Options = {
        {"/closewhendone", false}, {"/readonly", false},       {"/p", false},
        {"/preview", false},       {"/ds", false},             {"/print", false},
        {"/t", false},             {"/template", false},       {"/stretchprint", false},
        {"/duplexmode=", true},    {"/staticpassword=", true}, {"/printername=", true},
        {"/papersize=", true},     {"/papersource=", true},    {"/printercopies=", true},
        {"/username=", true},      {"/password=", true},       {"/sqlparamnames=", true},
        {"/sqlparamvalues=", true}, {"/sqlparamtypes=", true}, {"/sqlmacronames=", true},
        {"/sqlmacrovalues=", true}, {"/varnames=", true},      {"/varvalues=", true},
        {"/queryparam_", true},    {"/querymacro_", true},     {"/changedb=", true},
    };
    return Options;
}

// The text written where a message box would open in an unattended run.
void WriteToStderr(const QString& Text)
{
    const QByteArray Bytes = Text.toLocal8Bit();
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool IsUnattendedRun(const QStringList& Arguments)
{
    bool Print = false;
    bool Close = false;
    for (qsizetype I = 1; I < Arguments.size(); ++I) {
        const QString O = NormalizedOption(Arguments[I]);
        Print = Print || O == QLatin1String("/print");
        Close = Close || O == QLatin1String("/closewhendone");
    }
    return Print && Close;
}

// --- Command-line values of the data set ---------------------------------------------------------

namespace {

// The text after "/" Kind Name "=" of an argument that begins with "/" or "-" (Kind compared in
// lower case, Name without regard to case); false for any other argument.
bool NamedOption(const QString& Arg, const QString& Lower, const QString& Kind, const QString& Name, QString& Rest)
{
    if (Arg.size() < 2 || (Arg[0] != QLatin1Char('/') && Arg[0] != QLatin1Char('-')) || !Lower.mid(1).startsWith(Kind))
        return false;
    const QString After = Arg.mid(1 + Kind.size());
    if (!After.startsWith(Name + QLatin1Char('='), Qt::CaseInsensitive))
        return false;
    Rest = After.mid(Name.size() + 1);
    return true;
}

} // namespace

bool TCommandLineLists::Take(const QString& Arg, const QString& Lower, const QString& Prefix, bool WithTypes)
{
    auto Is = [&](const char* Kind, QString& Into, bool& Have, bool Trim) {
        const QString Key = Prefix + QLatin1String(Kind);
        if (!Lower.startsWith(Key))
            return false;
        Into = Trim ? Arg.mid(Key.size()).trimmed() : Arg.mid(Key.size());
        Have = true;
        return true;
    };
    return Is("names=", Names, HaveNames, true) || Is("values=", Values, HaveValues, false) ||
           (WithTypes && Is("types=", Types, HaveTypes, true));
}

bool TCommandLineLists::Find(const QString& Name, QString& Value, QString& Type) const
{
    QString N = Names, V = Values, T = Types;
    while (!N.isEmpty()) {
        const bool Last = !N.contains(ListSeparator);
        const QString ItemName = Last ? N : TakeFirst(N);
        const QString ItemValue = Last ? V : TakeFirst(V);
        const QString ItemType = Last ? T : TakeFirst(T);
        if (ItemName.trimmed().compare(Name, Qt::CaseInsensitive) == 0) {
            Value = ItemValue;
            Type = ItemType.trimmed();
            return true;
        }
        if (Last)
            break;
    }
    return false;
}

namespace {

// Walks the arguments for the value of Name: the lists of Prefix ("/sqlparam" or "/sqlmacro",
// with or without types) are gathered until all of them were given, and an argument "/" Kind
// Name "=" (Kind "queryparam_" or "querymacro_") is handed to TakeNamed, which takes it when its
// form is right. True when a named argument was taken; Lists holds what came before it.
bool ScanCommandLine(const QStringList& Args, const QString& Prefix, bool WithTypes, const QString& Kind,
                     const QString& Name, const std::function<bool(const QString& Spec)>& TakeNamed,
                     TCommandLineLists& Lists)
{
    for (qsizetype I = 1; I < Args.size(); ++I) {
        const QString& A = Args[I];
        const QString Lower = A.toLower();
        QString Spec;
        if (Lists.Take(A, Lower, Prefix, WithTypes)) {
            if (Lists.HaveNames && Lists.HaveValues && (!WithTypes || Lists.HaveTypes))
                break;
        } else if (NamedOption(A, Lower, Kind, Name, Spec) && TakeNamed(Spec)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ApplySQLParamValues(const QString& Name, TFieldType& DataType, QString& Value)
{
    return CmdLineRun && CommandLineParamValue(QCoreApplication::arguments(), Name, DataType, Value);
}

bool ApplySQLMacroValues(const QString& Name, QString& Value)
{
    return CmdLineRun && CommandLineMacroValue(QCoreApplication::arguments(), Name, Value);
}

bool CommandLineParamValue(const QStringList& Args, const QString& Name, TFieldType& DataType, QString& Value)
{
    TCommandLineLists Lists;
    bool Found = ScanCommandLine(Args, QStringLiteral("/sqlparam"), true, QStringLiteral("queryparam_"), Name,
                                 [&](const QString& Spec) {
                                     // "[" type "][" value "]": the type's closing bracket after position 5.
                                     const qsizetype Close = Spec.indexOf(QLatin1Char(']'));
                                     TFieldType T = ftUnknown;
                                     if (Close + 1 <= 5 || !Spec.startsWith(QLatin1Char('[')) ||
                                         !FieldTypeOfName(Spec.mid(1, Close - 1), T))
                                         return false;
                                     const QString Tail = Spec.mid(Close + 1);
                                     if (Tail.size() < 2 || !Tail.startsWith(QLatin1Char('[')) ||
                                         !Tail.endsWith(QLatin1Char(']')))
                                         return false;
                                     DataType = T;
                                     Value = Tail.mid(1, Tail.size() - 2);
                                     return true;
                                 },
                                 Lists);
    // The lists given before a named argument take precedence over it.
    QString ListValue, ListType;
    if (Lists.HaveNames && Lists.Find(Name, ListValue, ListType)) {
        TFieldType Type = ftAutoInc;
        FieldTypeOfName(ListType, Type);
        DataType = Type;
        Value = ListValue;
        Found = true;
    }
    return Found;
}

bool CommandLineMacroValue(const QStringList& Args, const QString& Name, QString& Value)
{
    TCommandLineLists Lists;
    // A named argument takes precedence over the lists.
    if (ScanCommandLine(Args, QStringLiteral("/sqlmacro"), false, QStringLiteral("querymacro_"), Name,
                        [&](const QString& Spec) {
                            const QString V = Spec.trimmed();
                            if (V.size() < 2 || !V.startsWith(QLatin1Char('[')) || !V.endsWith(QLatin1Char(']')))
                                return false;
                            Value = V.mid(1, V.size() - 2);
                            return true;
                        },
                        Lists))
        return true;
    QString ListType;
    return Lists.HaveNames && Lists.Find(Name, Value, ListType);
}

// --- Messages ------------------------------------------------------------------------------------

void TForm1::ShowRunError(const QString& Text, const QString& HelpTopic)
{
    if (FUnattended) {
        WriteToStderr(Text);
        FExitStatus = 1;
        return;
    }
    ShowPrompt(Text, MB_OK, MB_ICONERROR, 0, HelpTopic);
}

void TForm1::EndUnattendedRun()
{
    if (!FUnattended)
        return;
    // The window closes once the current event is done; nothing is written on the way out.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::exit(FExitStatus);
    });
}

// --- Folder repositories ---------------------------------------------------------------------------

bool TForm1::LoadSelectedReport()
{
    if (!MainReport || FSelectedReportFile.isEmpty())
        return false;
    // The preview shows the report being replaced; a run that still formats is stopped first
    // and the report stays until it has.
    ClosePreview();
    if (TPreviewFrm::Running() > 0) {
        FormatOk = false;
        return false;
    }
    CloseDS();
    FReportLoadFailed = false;
    try {
        // A prepared report holds pages, not a template: it is opened by its header.
        if (QFileInfo(FSelectedReportFile).suffix().compare(QLatin1String("stt"), Qt::CaseInsensitive) == 0) {
            MainReport->Clear();
            MainReport->OpenStaticReport(FSelectedReportFile);
            MainReport->SetModified(false);
        } else
            MainReport->LoadFromFile(FSelectedReportFile);
    } catch (const std::exception& E) {
        FReportLoadFailed = true;
        FReportLoadError = QString::fromUtf8(E.what());
        // A prepared report that could not be read holds nothing to save: its file stays as
        // it came, whatever the user answers later.
        if (MainReport->Static() || QFileInfo(FSelectedReportFile).suffix().compare(QLatin1String("stt"), Qt::CaseInsensitive) == 0)
            MainReport->SetModified(false);
        ShowRunError(FReportLoadError, QString());
        return false;
    }
    return true;
}

qint32 TForm1::CurrentRepositoryIndex() const
{
    return ReportRepositoryList ? ReportRepositoryList->ItemIndex() : -1;
}

// --- The command line ------------------------------------------------------------------------------

void TForm1::ProcessParams()
{
    ProcessParams(QCoreApplication::arguments());
}

TCommandLineOptions ParseCommandLine(const QStringList& Args)
{
    TCommandLineOptions C;
    for (qsizetype I = 1; I < Args.size(); ++I) {
        const QString O = NormalizedOption(Args[I]);
        if (O.isEmpty()) {
            C.PathPieces << Args[I];
            continue;
        }
        const bool Known = std::any_of(CommandLineOptions().cbegin(), CommandLineOptions().cend(),
                                       [&O](const TCommandLineOption& T) {
                                           const QLatin1String Name(T.Name);
                                           return T.Prefix ? O.startsWith(Name) : O == Name;
                                       });
        if (!Known) {
            C.UnknownOption = true;
            C.Unknown << Args[I];
            continue;
        }
        auto Prefix = [&](const char* P, QString& Value) {
            const QLatin1String L(P);
            if (!O.startsWith(L))
                return false;
            Value = O.mid(L.size());
            return true;
        };
        QString V;
        if (O == QLatin1String("/closewhendone"))
            C.CloseWhenDone = true;
        else if (O == QLatin1String("/readonly"))
            C.ReadOnly = true;
        else if (O == QLatin1String("/p") || O == QLatin1String("/preview"))
            C.Preview = true;
        else if (O == QLatin1String("/ds"))
            C.DataSet = true;
        else if (O == QLatin1String("/print")) {
            C.Preview = true;
            C.Print = true;
        } else if (O == QLatin1String("/t") || O == QLatin1String("/template"))
            C.Template = true;
        else if (O == QLatin1String("/stretchprint"))
            C.Stretch = true;
        else if (Prefix("/duplexmode=", V)) {
            if (C.DuplexMode == 0) {
                if (V == QLatin1String("simplex"))
                    C.DuplexMode = 1;
                else if (V == QLatin1String("horz") || V == QLatin1String("horizontal"))
                    C.DuplexMode = 2;
                else if (V == QLatin1String("vert") || V == QLatin1String("vertical"))
                    C.DuplexMode = 3;
            }
        } else if (Prefix("/staticpassword=", V)) {
            if (C.StaticPassword.isEmpty())
                C.StaticPassword = V;
        } else if (Prefix("/printername=", V)) {
            C.PrinterName = V;
            C.PrinterNameGiven = true;
        } else if (Prefix("/papersize=", V)) {
            C.PaperSize = V;
            C.PaperSizeGiven = true;
        } else if (Prefix("/papersource=", V)) {
            C.PaperSource = V;
            C.PaperSourceGiven = true;
        } else if (Prefix("/printercopies=", V)) {
            // A later value replaces only a first one of a single copy.
            if (!C.CopiesGiven || C.PrinterCopies == 1) {
                C.CopiesGiven = true;
                bool Ok = false;
                const qint32 N = V.toInt(&Ok);
                C.PrinterCopies = Ok && N > 0 ? N : 0;
            }
        } else if (Prefix("/username=", V) || Prefix("/password=", V)) {
        } else if (C.Params.Take(O, O, QStringLiteral("/sqlparam"), true) ||
                   C.Macros.Take(O, O, QStringLiteral("/sqlmacro"), false) ||
                   C.Vars.Take(O, O, QStringLiteral("/var"), false)) {
        } else if (O.startsWith(QLatin1String("/queryparam_")) || O.startsWith(QLatin1String("/querymacro_")) ||
                   O.startsWith(QLatin1String("/changedb="))) {
        } else {
            C.UnknownOption = true;
            C.Unknown << Args[I];
        }
    }
    return C;
}

void CheckCommandLineLists(const TCommandLineOptions& C, bool& Error, QString& Message)
{
    const QString Text26 = GetLangStrDef(26, QStringLiteral("Invalid command line parameters."));
    auto ListError = [&](qint32 TextId, const char* Default) {
        Error = true;
        Message = Text26 + QStringLiteral("\n") + GetLangStrDef(TextId, QLatin1String(Default));
    };
    const TCommandLineLists& Macros = C.Macros;
    const TCommandLineLists& Params = C.Params;
    const TCommandLineLists& Vars = C.Vars;
    if (Macros.HaveNames && ListCount(Macros.Names) != ListCount(Macros.Values))
        ListError(180, "The number of query macro names and values differ.");
    if (!Error && Params.HaveNames) {
        if (ListCount(Params.Names) != ListCount(Params.Values))
            ListError(181, "The number of query parameter names and values differ.");
        else if (!Params.HaveTypes || Params.Types.isEmpty() || ListCount(Params.Types) != ListCount(Params.Names))
            ListError(182, "The query parameter types are missing or their number differs from the names.");
        else
            // A type name outside the table is refused before anything is opened.
            for (const QString& Raw : Params.Types.split(ListSeparator)) {
                TFieldType Type = ftUnknown;
                if (!FieldTypeOfName(Raw.trimmed(), Type)) {
                    ListError(182, "The query parameter types are missing or their number differs from the names.");
                    Message += QStringLiteral("\n\"") + Raw.trimmed() + QLatin1Char('"');
                    break;
                }
            }
    }
    if (!Error && C.Preview && Vars.HaveNames) {
        if (ListCount(Vars.Names) != ListCount(Vars.Values)) {
            ListError(183, "The number of variable names and values differ.");
        } else {
            QStringList Before;
            for (const QString& Raw : Vars.Names.split(ListSeparator)) {
                const QString Name = Raw.trimmed();
                if (!IsValidNewVariableName(Name, Before)) {
                    Error = true;
                    Message = LangText(179, QStringLiteral("Invalid variable name: %s"), Name);
                }
                Before << Name;
            }
        }
    }
}

void TForm1::ProcessParams(const QStringList& Args)
{
    if (Args.size() < 2)
        return;
    const TCommandLineOptions C = ParseCommandLine(Args);
    bool PreviewMode = C.Preview, DsMode = C.DataSet, TemplateMode = C.Template, Error = C.UnknownOption;
    const QStringList& PathPieces = C.PathPieces;
    // The values stay for the run: a mode once set stays set, a first duplex mode and static
    // password stay, the printer's names and copies are this command line's.
    CmdCloseWhenDone = CmdCloseWhenDone || C.CloseWhenDone;
    CmdReadOnly = CmdReadOnly || C.ReadOnly;
    CmdPrint = CmdPrint || C.Print;
    CmdStretch = CmdStretch || C.Stretch;
    if (CmdDuplexMode == 0)
        CmdDuplexMode = C.DuplexMode;
    if (CmdStaticPassword.isEmpty())
        CmdStaticPassword = C.StaticPassword;
    if (C.PrinterNameGiven)
        CmdPrinterName = C.PrinterName;
    if (C.PaperSizeGiven)
        CmdPaperSize = C.PaperSize;
    if (C.PaperSourceGiven)
        CmdPaperSource = C.PaperSource;
    if (C.CopiesGiven)
        CmdPrinterCopies = C.PrinterCopies;
    QString Path = PathPieces.join(QLatin1Char(' ')).trimmed();
    if (!Path.isEmpty())
        Path = QFileInfo(Path).absoluteFilePath();

    const QString Text26 = GetLangStrDef(26, QStringLiteral("Invalid command line parameters."));
    // Each line of a message once: the general text, then what is at fault and its name.
    auto Quoted = [](const QString& Name) { return QLatin1Char('"') + QDir::toNativeSeparators(Name) + QLatin1Char('"'); };
    QString Message = Text26;
    if (!C.Unknown.isEmpty()) {
        QStringList Names;
        for (const QString& U : C.Unknown)
            Names << QLatin1Char('"') + U + QLatin1Char('"');
        Message += QStringLiteral("\n\n") + GetLangStrDef(46820, QStringLiteral("Unknown option:")) +
                   QLatin1Char('\n') + Names.join(QLatin1Char('\n'));
    }
    // Read-only: the design tabs hide, the lock's menu item is disabled.
    if (CmdReadOnly)
        UpdateEditingState();
    QString Ext = QFileInfo(Path).suffix().toLower();
    if (!Ext.isEmpty())
        Ext.prepend(QLatin1Char('.'));
    auto IsReportExt = [](const QString& E) { return E == QLatin1String(".dtt") || E == QLatin1String(".stt"); };
    // A report that could not be read has had its own message: no further one follows.
    bool LoadFailed = false;
    auto SelectFile = [&](const QString& File) {
        OpenFolderOfNamedReport(File);
        FReportLoadFailed = false;
        if (!SearchFile(QFileInfo(File).fileName())) {
            Error = true;
            LoadFailed = FReportLoadFailed;
            ReadSelectedReportIfNone();
        }
    };
    // A path without extension names its .dtt file, else its .stt file (empty when neither is
    // there); Ext takes the extension found.
    auto NamedReportFile = [&]() -> QString {
        if (!Ext.isEmpty())
            return QString();
        for (const char* E : {".dtt", ".stt"}) {
            if (QFileInfo(Path + QLatin1String(E)).isFile()) {
                Ext = QLatin1String(E);
                return Path + Ext;
            }
        }
        return QString();
    };
    const QFileInfo PathInfo(Path);
    bool Selected = false;
    if (!Path.isEmpty() && PathInfo.isFile()) {
        QString Named;
        if (IsReportExt(Ext)) {
            SelectFile(Path);
            Selected = true;
        } else if (Named = NamedReportFile(); !Named.isEmpty()) {
            Path = Named;
            SelectFile(Path);
            Selected = true;
        } else {
            Error = true;
            Selected = true;
            Message += QStringLiteral("\n\n") +
                           GetLangStrDef(46821, QStringLiteral("The file is no report (.dtt) nor prepared report (.stt):")) +
                           QLatin1Char('\n') + Quoted(Path);
        }
    } else if (!Path.isEmpty() && PathInfo.isDir()) {
        SetDirectory(Path);
        Selected = true;
    } else if (!Path.isEmpty() && QFileInfo(PathInfo.absolutePath()).isDir()) {
        // The report a path without extension names is read as a named one.
        const QString Named = NamedReportFile();
        if (Named.isEmpty()) {
            OpenFolderOfNamedReport(Path);
            ShowRunError(Message + QStringLiteral("\n\n") + GetLangStrDef(28, QStringLiteral("File not found:")) +
                             QLatin1Char('\n') + Quoted(Path),
                         QString());
            ReadSelectedReportIfNone();
            EndUnattendedRun();
            return;
        }
        Path = Named;
        SelectFile(Path);
        Selected = true;
    } else {
        // No report named at all is told as such (an unknown option first, when there is one).
        QString Fault = Path.isEmpty()
                            ? GetLangStrDef(46822, QStringLiteral("No report file or folder was given."))
                            : GetLangStrDef(29, QStringLiteral("Folder not found:")) + QLatin1Char('\n') + Quoted(Path);
        if (!CmdReadOnly || FUnattended)
            ShowRunError(Message + QStringLiteral("\n\n") + Fault, Path.isEmpty() ? QStringLiteral("params") : QString());
        if (CurrentRepositoryIndex() < 0)
            SetDirectory(QDir::currentPath());
        EndUnattendedRun();
        return;
    }
    Q_UNUSED(Selected);
    if (LoadFailed) {
        if (!C.Unknown.isEmpty())
            ShowRunError(Message, QStringLiteral("params"));
        EndUnattendedRun();
        return;
    }

    // The lists must agree. A list check replaces the message; an unknown option is named all
    // the same.
    const QString UnknownLines = Message.mid(Text26.size());
    CheckCommandLineLists(C, Error, Message);

    if (Error) {
        if (!C.Unknown.isEmpty() && !Message.contains(UnknownLines))
            Message += UnknownLines;
        ShowRunError(Message, QStringLiteral("params"));
        EndUnattendedRun();
        return;
    }
    if (Ext == QLatin1String(".stt")) {
        PreviewMode = true;
        TemplateMode = false;
        DsMode = false;
    }
    if (PreviewMode) {
        // The preview formats the report; with "/print" it prints and, with "/closewhendone",
        // closes the program once done.
        CmdLineRun = true;
        AddStaticPassword(QString(), CmdStaticPassword);
        const bool Print = CmdPrint;
        FCommandLinePrinted = false;
        try {
            RunPreview(retNone, QString());
        } catch (const std::exception& E) {
            ShowRunError(QString::fromUtf8(E.what()), QString());
        }
        CmdLineRun = false;
        if (Print && FUnattended && !FCommandLinePrinted && FExitStatus == 0)
            ShowRunError(GetLangStrDef(46206, QStringLiteral("The report could not be formatted.")), QString());
        if (Print && CmdCloseWhenDone && !FCommandLinePrinted)
            CloseWhenDone();
    } else if (TemplateMode || DsMode) {
        // The design tab of the mode: the visual designer, or the data set with its SQL editor.
        DesignTabs->setCurrentIndex(TemplateMode ? 3 : 1);
        if (!TemplateMode)
            DSMemo->setFocus();
    }
}
