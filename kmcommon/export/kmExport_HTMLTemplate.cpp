// The template form of the HTML export: the template's tokens are copied to the target, and its
// special comments (expressions, picture tags, loops) are expanded in place.
#include "kmExport_HTML.h"
#include "kmExportUtils.h"
#include "kmFileUtils.h"

#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmGraphicUtils.h"
#include "kmHTMLParser.h"
#include "kmHtml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Joins the values that the calculator returns for a picture tag or a loop start. ExpandImageTag
// splits on it and needs nine parts, TemplateComment needs four.
const QString ParamBreak = QStringLiteral("<kmExportParamBreak>");
const QString TemplateFunctions = QStringLiteral(
    "kst_loop_start,kst_make_img_tag,target_file_name,doc_title,dataset_field_hex_val,dataset_field_val,"
    "dataset_param_val,dataset_field_is_null,dataset_field_exists,dataset_nvl,query_res,dataset_row_count,"
    "dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,dataset_min_ex,"
    "dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");
// The aggregate functions whose calls WalkTemplate gathers from the template ahead of evaluation;
// a new aggregate belongs both here and in TemplateFunctions.
const QString StatFunctions = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");

enum class TRule { None, Expression, Image, LoopStart, LoopEnd };

// Only comment tokens can carry a rule. The test is a case-blind substring search and the first
// hit wins, so a comment that holds both kst_expr and kst_loop_start counts as an expression.
TRule RuleOf(const THTMLToken& T)
{
    if (T.TokenType != TkmHTMLParser::tkComment)
        return TRule::None;
    const QString L = T.TokenString.toLower();
    if (L.contains(QLatin1String("kst_expr")))
        return TRule::Expression;
    if (L.contains(QLatin1String("kst_make_img_tag")))
        return TRule::Image;
    if (L.contains(QLatin1String("kst_loop_start")))
        return TRule::LoopStart;
    if (L.contains(QLatin1String("kst_loop_end")))
        return TRule::LoopEnd;
    return TRule::None;
}

// A message as a comment; "--" inside would end the comment early.
QString AsComment(QString Text)
{
    Text.replace(QStringLiteral("--"), QStringLiteral("- -"));
    return QStringLiteral("<!--") + Text + QStringLiteral("-->");
}

// Surrounding blanks and a sign are accepted, as in " -3 "; empty text, "1.5" and values beyond 64
// bits are not.
bool IsIntegerText(const QString& S)
{
    bool Ok = false;
    S.trimmed().toLongLong(&Ok);
    return Ok;
}

// A file name without any folder part.
bool IsPlainName(const QString& S)
{
    return !S.isEmpty() && !S.contains(u'/') && !S.contains(u'\\') && !S.contains(u':') && S != u"."
        && S != u"..";
}

// The folder Param names, below Base; empty when it would lead outside Base.
QString FolderBelow(const QString& Base, QString Param)
{
    // Backslashes are turned first so that the tests below see one kind of separator. With Base
    // "/out", "img\a" gives "/out/img/a", while "img/../../x" cleans to "/x" and is refused.
    Param.replace(u'\\', u'/');
    if (Param.isEmpty() || QDir::isAbsolutePath(Param) || Param.contains(u':'))
        return QString();
    const QString Clean = QDir::cleanPath(Base + u'/' + Param);
    // The added slash matters: without it "../out2" would clean to "/out2" and pass as lying below
    // "/out".
    if (!Clean.startsWith(QDir::cleanPath(Base) + u'/'))
        return QString();
    return Clean;
}
} // namespace

// The state of one pass over a template, owned by ExportTemplate. TemplateComment opens a loop by
// setting InLoop and LoopType, WalkTemplate collects Body until the loop end and then clears both
// InLoop and Body.
struct TKMExport2HTML::TTemplateRun {
    THTMLTokens Tokens;
    bool InLoop = false;
    int LoopType = -1;   // -1 another step's loop, 0 each record, 1 counted
    // Both bounds are inclusive and are set only for a counted loop.
    qint64 StartIndex = 0;
    qint64 EndIndex = 0;
    THTMLTokens Body;
    bool StatsPrepared = false;
};

// Cancel is set by the parser, and callers take it to mean that the expression belongs to another
// step. Error text comes back already wrapped as a comment, so callers that find "CalcErr-" in the
// result can write it unchanged.
QString TKMExport2HTML::EvaluateTemplateExpression(const QString& Text, bool& Cancel)
{
    QChar Kind;
    Cancel = false;
    const QString R = Calculator()->Parse(Text, true, Cancel, Kind);
    if (R.contains(QLatin1String("CalcErr-")))
        return AsComment(R);
    return R;
}

// Params must have passed the checks of ExpandImageTag: 1 is the field, 2 the type, 3 the folder,
// 4 a name prefix, 5 a fixed file name, 6 the alt text, 7 and 8 the width and height. Bad names
// are reported through Error; a file or folder that can't be created throws.
QString TKMExport2HTML::SavePicture(const TField* Field, const QStringList& Params, QString& Error)
{
    // Pictures go into the target's folder or a folder below it, under a plain file name.
    const QString Base = QFileInfo(ExportFileName()).absolutePath();
    const QString Folder = Params.at(3) == u"<auto>" ? PictureFolder(ExportFileName()) : FolderBelow(Base, Params.at(3));
    if (Folder.isEmpty()) {
        Error = AsComment(QStringLiteral("Invalid image folder '%1'.").arg(Params.at(3)));
        return QString();
    }
    const bool NamedFile = !Params.at(5).isEmpty() && Params.at(5) != u"<auto>";
    // Prefix and fixed name are both checked, even though only one of them is used, and this
    // happens before a folder or file is created.
    if ((NamedFile && !IsPlainName(Params.at(5))) || (!Params.at(4).isEmpty() && !IsPlainName(Params.at(4)))) {
        Error = AsComment(QStringLiteral("Invalid image file name '%1'.").arg(NamedFile ? Params.at(5) : Params.at(4)));
        return QString();
    }
    QByteArray Data;
    TGraphicFileKind Kind = gfkBitmap;
    const QImage Picture = ExportFieldPicture(Field, &Data, &Kind);
    // Error stays empty here, so a field without a picture makes the tag vanish from the output
    // instead of leaving an error comment.
    if (Picture.isNull())
        return QString();
    const QString Type = Params.at(2);
    // Both "jpg" and "jpeg" end in the last branch, since ExpandImageTag has let no unknown type
    // through. "<autodetect>" then replaces the choice with the kind found in the data.
    TGraphicFileKind Target = Type == u"gif" ? gfkGif : Type == u"png" ? gfkPng : gfkJpeg;
    if (Type == u"<autodetect>")
        Target = Kind;
    QString Ext;
    switch (Target) {
    case gfkGif: Ext = QStringLiteral(".gif"); break;
    case gfkPng: Ext = QStringLiteral(".png"); break;
    case gfkBitmap: Ext = QStringLiteral(".bmp"); break;
    case gfkIcon: Ext = QStringLiteral(".ico"); break;
    case gfkMetafile: Ext = QStringLiteral(".emf"); break;
    default: Ext = QStringLiteral(".jpg"); break;
    }
    QString Name;
    if (NamedFile) {
        Name = Params.at(5);
    } else {
        // Only generated names use up a number: with an empty prefix, type png and the counter
        // going from 6 to 7, the file is "dbnexp000007.png". A fixed name is used exactly as
        // given, without an added extension.
        ++FImageCounter;
        Name = (Params.at(4).isEmpty() ? QStringLiteral("dbnexp") : Params.at(4))
            + QString::number(FImageCounter).rightJustified(6, u'0') + Ext;
    }
    if (!QDir().mkpath(Folder))
        throw EFCreateError(CannotCreateFolderMessage(Folder));
    const QString File = QDir(Folder).filePath(Name);
    // When the stored data already has the wanted format its bytes are written untouched, which
    // avoids a lossy second encoding; otherwise the decoded picture is converted.
    if (Target == Kind) {
        QFile F(File);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data) != Data.size())
            throw EFCreateError(CannotCreateFileMessage(File, F.errorString()));
    } else {
        ExportGraphicFile(Picture, File, GraphicFileKindToExportKind(Target));
    }
    // "-1" stands for the picture's own size, so a picture 640 pixels wide gets width="640"; other
    // values go into the tag as numbers without scaling the file.
    const qint32 W = Params.at(7).trimmed() == u"-1" ? Picture.width() : Params.at(7).trimmed().toInt();
    const qint32 H = Params.at(8).trimmed() == u"-1" ? Picture.height() : Params.at(8).trimmed().toInt();
    // The path is relative to the target's folder, such as "img/dbnexp000001.png", so the page and
    // its pictures can be moved together.
    QString Tag = QStringLiteral("<img src=\"") + HtmlEscape(QDir(Base).relativeFilePath(File)) + u'"';
    if (!Params.at(6).isEmpty())
        Tag += QStringLiteral(" alt=\"") + HtmlEscape(Params.at(6)) + u'"';
    return Tag + QStringLiteral(" width=\"%1\" height=\"%2\">").arg(W).arg(H);
}

// Serves picture comments both inside and outside loops. The comment's call is wrapped in kst_expr
// so that the calculator evaluates it and returns its nine values as one text; these are checked
// one by one before SavePicture touches the disk.
QString TKMExport2HTML::ExpandImageTag(const QString& Token)
{
    bool Cancel = false;
    const QString R = EvaluateTemplateExpression(QStringLiteral("kst_expr(") + GetCommentText(Token) + u')', Cancel);
    // Another step's picture: the comment stays as it is for that step's pass.
    if (Cancel)
        return Token;
    if (R.contains(QLatin1String("CalcErr-")))
        return R;
    QStringList P = R.split(ParamBreak);
    if (P.size() != 9)
        return AsComment(QStringLiteral("CalcErr-00001: Type mismatch in 'kst_make_img_tag' function."));
    // A call for a different step is treated like a cancelled one: the comment is returned
    // unchanged.
    if (P.at(0).trimmed() != StepNo())
        return Token;
    const TField* Field = SrcDataset() ? SrcDataset()->FindField(P.at(1)) : nullptr;
    if (!Field)
        return AsComment(QStringLiteral("CalcErr-00012: Unknown field '%1'.").arg(P.at(1)));
    if (P.at(2).isEmpty())
        P[2] = QStringLiteral("png");
    static const QStringList Types{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                   QStringLiteral("jpeg"), QStringLiteral("<autodetect>")};
    if (!Types.contains(P.at(2)))
        return AsComment(QStringLiteral("CalcErr-00013: Unknown image type '%1'.").arg(P.at(2)));
    if (P.at(3).isEmpty())
        P[3] = QStringLiteral("<auto>");
    if (P.at(7).trimmed() != u"-1" && !IsIntegerText(P.at(7)))
        return AsComment(QStringLiteral("CalcErr-00014: Invalid image width '%1'.").arg(P.at(7)));
    if (P.at(8).trimmed() != u"-1" && !IsIntegerText(P.at(8)))
        return AsComment(QStringLiteral("CalcErr-00015: Invalid image height '%1'.").arg(P.at(8)));
    QString Error;
    const QString Tag = SavePicture(Field, P, Error);
    return Error.isEmpty() ? Tag : Error;
}

// The output of a special comment outside a loop; Handled is false for tokens written as they
// stand.
QString TKMExport2HTML::TemplateComment(TTemplateRun& Run, const QString& Token, bool& Handled)
{
    Handled = true;
    const TRule Rule = RuleOf(THTMLToken{Token, TkmHTMLParser::tkComment, QString()});
    if (Rule == TRule::Expression) {
        bool Cancel = false;
        const QString R = EvaluateTemplateExpression(GetCommentText(Token), Cancel);
        // The comment is rebuilt around the text the calculator handed back, so it is still a
        // kst_expr comment when its own step runs.
        if (Cancel)
            return QStringLiteral("<!--kst_expr(") + R + QStringLiteral(")-->");
        // Values are text: data never becomes markup (error comments stay comments).
        return R.startsWith(QLatin1String("<!--CalcErr-")) ? R : HtmlEscape(R);
    }
    if (Rule == TRule::Image)
        return ExpandImageTag(Token);
    // Loops don't nest: while one is open, WalkTemplate stores a further loop start in the body as
    // an ordinary token.
    if (Rule == TRule::LoopStart && !Run.InLoop) {
        bool Cancel = false;
        const QString R = EvaluateTemplateExpression(QStringLiteral("kst_expr(") + GetCommentText(Token) + u')', Cancel);
        // InLoop is set although nothing is repeated, because the body must be collected
        // unexpanded up to its end. The returned token is not empty, so WalkTemplate writes the
        // start comment.
        if (Cancel) {
            // Another step's loop: its start, body and end stay as they are for that step.
            Run.InLoop = true;
            Run.LoopType = -1;
            Run.Body.clear();
            return Token;
        }
        if (R.contains(QLatin1String("CalcErr-")))
            return R;
        const QStringList P = R.split(ParamBreak);
        if (P.size() != 4 || P.at(0).trimmed() != StepNo())
            return Token;
        if (P.at(1) == u"for") {
            if (!IsIntegerText(P.at(2)))
                return AsComment(QStringLiteral("CalcErr-00017: Loop start index is invalid."));
            if (!IsIntegerText(P.at(3)))
                return AsComment(QStringLiteral("CalcErr-00018: Loop end index is invalid."));
            // The parts are step, "for", start and end: "1", "for", "2", "4" gives three passes.
            Run.LoopType = 1;
            Run.StartIndex = P.at(2).trimmed().toLongLong();
            Run.EndIndex = P.at(3).trimmed().toLongLong();
        } else if (P.at(1) == u"each_row_in_dataset") {
            Run.LoopType = 0;
        } else {
            return AsComment(QStringLiteral("CalcErr-00016: Unknown loop type."));
        }
        Run.InLoop = true;
        Run.Body.clear();
        // Empty text together with InLoop tells WalkTemplate that a loop has begun and that
        // nothing, not even the blanks before the comment, is to be written.
        return QString();
    }
    Handled = false;
    return Token;
}

// Writes one pass of the collected body. The text is built completely before the single PutText,
// so a record whose expression or picture throws leaves no half-written row behind.
void TKMExport2HTML::WriteLoopBody(TTemplateRun& Run)
{
    FExportLevel = elRow;
    // Counts every pass, also those of counted loops, and is the row number given to the error
    // handler and the record log.
    ++FCurrentSrcRowNum;
    bool SkipRow = false;
    bool RowError = false;
    try {
        QString Out;
        for (const THTMLToken& T : Run.Body) {
            QString Text = T.TokenString;
            // The body of another step's loop is copied with its comments unexpanded.
            if (Run.LoopType != -1) {
                const TRule Rule = RuleOf(T);
                if (Rule == TRule::Expression) {
                    bool Handled = false;
                    Text = TemplateComment(Run, T.TokenString, Handled);
                } else if (Rule == TRule::Image) {
                    Text = ExpandImageTag(T.TokenString);
                }
            }
            Out += T.BlanksBeforeToken + Text;
        }
        PutText(Out);
    } catch (const EExportCancelled&) {
        // A cancel must reach ExportTemplate; handled as a row error it could let the loop go on
        // with the next record.
        throw;
    } catch (const std::exception& E) {
        RowError = true;
        HandleRowError(QString::fromUtf8(E.what()), ExportFileName(), FCurrentSrcRowNum, SkipRow, true);
    }
    // Only records of a dataset loop count, and failed ones don't, so neither failures nor counted
    // loops use up MaxRows.
    if (!RowError && Run.LoopType == 0)
        SetRowsExported(RowsExported() + 1);
    if (!RowError && !SkipRow)
        WriteRecordLogLine(FCurrentSrcRowNum);
}

// Moves the source dataset through the chosen records and writes the body for each. The position
// is not put back here; ExportTemplate saves it before the walk and restores it afterwards.
void TKMExport2HTML::WriteDatasetLoop(TTemplateRun& Run)
{
    TDataSet* DS = SrcDataset();
    if (!DS || !DS->Active())
        return;
    // Writes the current record and tells whether to go on. The limit is tested after writing:
    // with MaxRows 3 the third exported record returns false, and a MaxRows of 0 sets no limit.
    auto One = [&] {
        if (DBStats())
            DBStats()->FillAll(Calculator(), 0, true, true);
        WriteLoopBody(Run);
        DoAfterWriteRow();
        return InProgress() && !(MaxRows() > 0 && RowsExported() >= MaxRows());
    };
    switch (RecordRange()) {
    case rrAll:
        // The work is done by One() in the condition, which is why the loop body is empty; when it
        // returns false the dataset is not moved on.
        for (DS->First(); !DS->Eof() && One(); DS->Next()) {
        }
        break;
    case rrToLast:
        for (; !DS->Eof() && One(); DS->Next()) {
        }
        break;
    case rrToFirst:
        for (DS->Last(); !DS->Bof() && One(); DS->Prior()) {
        }
        break;
    case rrSelected: {
        const QList<TBookmark> Rows = DBGrid() ? DBGrid()->SelectedRows() : QList<TBookmark>();
        // Without a grid or a selection, the current record alone is written.
        if (Rows.isEmpty()) {
            if (!DS->IsEmpty())
                One();
            break;
        }
        for (const TBookmark& B : Rows) {
            if (!DS->BookmarkValid(B))
                continue;
            DS->GotoBookmark(B);
            if (!One())
                break;
        }
        break;
    }
    }
}

// Outside a loop each token is written at once; inside one it is only stored, and the loop end
// replays the stored tokens as often as the loop type asks.
void TKMExport2HTML::WalkTemplate(TTemplateRun& Run)
{
    for (qsizetype I = 0; I < Run.Tokens.size(); ++I) {
        const THTMLToken& T = Run.Tokens.at(I);
        const TRule Rule = RuleOf(T);
        if (T.TokenType == TkmHTMLParser::tkComment && !Run.StatsPrepared) {
            // The aggregates that any later comment uses are prepared once, before the first.
            Run.StatsPrepared = true;
            TFunctionDescrs List;
            for (qsizetype K = I; K < Run.Tokens.size(); ++K) {
                const TRule R = RuleOf(Run.Tokens.at(K));
                const QString Inner = GetCommentText(Run.Tokens.at(K).TokenString);
                QString Text;
                // The text is wrapped just as it will be for evaluation, so aggregates used in the
                // arguments of pictures and loop starts are found too.
                if (R == TRule::Expression)
                    Text = Inner;
                else if (R == TRule::Image || R == TRule::LoopStart)
                    Text = QStringLiteral("kst_expr(") + Inner + u')';
                if (!Text.isEmpty())
                    Calculator()->ListFunctionParams(Text, StatFunctions, QString(), QString(), true, true, List);
            }
            if (!List.isEmpty())
                PrepareStatistics(List);
        }
        if (Run.InLoop) {
            if (Rule == TRule::LoopEnd) {
                Run.InLoop = false;
                // The start comment was already written, so writing the body once and then the end
                // comment keeps the whole loop for its own step. For loops run here the end
                // comment is dropped.
                if (Run.LoopType == -1) {
                    WriteLoopBody(Run);
                    PutText(T.BlanksBeforeToken + T.TokenString);
                } else if (Run.LoopType == 1) {
                    // A start index above the end index writes nothing.
                    for (qint64 K = Run.StartIndex; K <= Run.EndIndex; ++K)
                        WriteLoopBody(Run);
                } else {
                    WriteDatasetLoop(Run);
                }
                Run.Body.clear();
            } else {
                Run.Body << T;
            }
            continue;
        }
        bool Handled = false;
        const QString Out = Rule == TRule::None ? T.TokenString : TemplateComment(Run, T.TokenString, Handled);
        // A loop start that began a loop writes nothing.
        if (Run.InLoop && Out.isEmpty())
            continue;
        PutText(T.BlanksBeforeToken + Out);
    }
}

// The checks that can refuse the export come first, while an existing target is still untouched.
// After that the output stream is redirected to the file, the template is walked, and errors are
// held back until the stream and the dataset position are restored.
void TKMExport2HTML::ExportTemplate(const QString& FileName)
{
    FCurrentSrcRowNum = 0;
    ResetExportResult();
    SetExportFileName(FileName);
    // Runs once the walk has ended, also after a failure or a cancel, but not on the early
    // returns.
    auto Finish = [&] {
        if (TableMappings() && MultiExportItemIndex() >= 0 && MultiExportItemIndex() < TableMappings()->Count())
            TableMappings()->GetItem(MultiExportItemIndex())->SetExported(true);
    };
    if (!QFile::exists(FTemplate)) {
        MutableExportResult().Cancel = true;
        MutableExportResult().Fail = true;
        MutableExportResult().ErrorMessage = FileMissingMessage(FTemplate);
        SetExportFileName(QString());
        return;
    }
    if (QFile::exists(FileName)) {
        if (ExportMode() == emCreate || ExportMode() == emCreateInsert) {
            MutableExportResult().Cancel = true;
            MutableExportResult().Fail = true;
            MutableExportResult().ErrorMessage = FileExistsMessage(FileName);
            SetExportFileName(QString());
            return;
        }
        // The handler may change the mode, which is stored back. Skip and Cancel return before the
        // file is opened with Truncate, so the old file survives.
        if ((ExportMode() == emReplace || ExportMode() == emReplaceInsert) && PromptDropTarget() && BeforeDropTarget) {
            bool Skip = false, Cancel = false, YesToAll = false;
            TExportMode Mode = ExportMode();
            BeforeDropTarget(this, FileName, Mode, Skip, Cancel, YesToAll);
            SetExportMode(Mode);
            MutableExportResult().SkipFile = Skip;
            MutableExportResult().Cancel = Cancel;
            MutableExportResult().DropTargetAll = YesToAll;
            if (Skip || Cancel) {
                SetExportFileName(QString());
                return;
            }
        }
    }
    // The step number decides which loops and pictures this pass expands; it comes from the
    // mapping when several exports share one file.
    if (MultipleToOneFile() && TableMappings() && MultiExportItemIndex() >= 0
        && MultiExportItemIndex() < TableMappings()->Count())
        SetStepNo(QString::number(TableMappings()->GetItem(MultiExportItemIndex())->TrgHtmlStepNo()));

    TTemplateRun Run;
    TkmTextEncoding Found;
    // All tokens are in memory before the target is opened, so truncating it can't lose the
    // template even if both names mean the same file.
    GetHTMLTokensFromFile(Run.Tokens, FTemplate, false, true, true, Found);
    // The output has the template's encoding.
    const QString SavedEncoding = Encoding();
    QString Name;
    if (Found == QStringConverter::Utf8)
        Name = QStringLiteral("UTF-8");
    else if (Found == QStringConverter::Utf16LE)
        Name = QStringLiteral("UTF-16LE");
    else if (Found == QStringConverter::Utf16BE)
        Name = QStringLiteral("UTF-16BE");
    // The Encoding property is changed only while PrepareEncoding reads it, so the user's setting
    // is kept.
    SetEncoding(Name);
    PrepareEncoding();
    SetEncoding(SavedEncoding);

    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString Msg = CannotOpenFileMessage(FileName, File.errorString());
        SetExportFileName(QString());
        HandleError(Msg, FileName, true);
        return;
    }
    // File is a local object, so FStream must be set back before this method is left; that is why
    // the try below stores errors instead of letting them out.
    QIODevice* SavedStream = FStream;
    std::unique_ptr<QBuffer> SavedBuffer = std::move(FMemoryStream);
    FStream = &File;
    // Items that share one file go on counting, so their pictures don't overwrite each other: if
    // the first item ends at 3, the next one starts at 4.
    if (MultiExportItemIndex() <= 0 || !MultipleToOneFile())
        FImageCounter = 0;
    SetRowsExported(0);
    QString Failure;
    bool Cancelled = false;
    try {
        WriteBOM();
        SaveSourcePosition();
        SetInProgress(true);
        CreateCalculator();
        Calculator()->SetCalcType(ctKmHtml);
        Calculator()->SetExternalFunctions(TemplateFunctions);
        FExportLevel = elCalcPreparation;
        WalkTemplate(Run);
    } catch (const EExportCancelled&) {
        Cancelled = true;
    } catch (const std::exception& E) {
        Failure = QString::fromUtf8(E.what());
    }
    SetInProgress(false);
    RestoreSourcePosition();
    EndTextTable();
    FStream = SavedStream;
    FMemoryStream = std::move(SavedBuffer);
    // close() returns no result, so flush() is called first to learn whether the buffered bytes
    // reached the file.
    const bool WriteFailed = !File.flush();
    File.close();
    const QString WriteError = File.errorString();
    Finish();
    // A cancel takes precedence over a write error and is thrown again only now, after the
    // cleanup.
    if (Cancelled) {
        SetExportFileName(QString());
        throw EExportCancelled(ExportResult().ErrorMessage);
    }
    if (!Failure.isEmpty()) {
        bool SkipRow = false;
        // The handler needs the file name and may throw, so the name is cleared on that path as
        // well.
        try {
            HandleRowError(Failure, ExportFileName(), FCurrentSrcRowNum, SkipRow, true);
        } catch (...) {
            SetExportFileName(QString());
            throw;
        }
    }
    if (WriteFailed) {
        const QString Msg = CannotWriteFileMessage(FileName, WriteError);
        SetExportFileName(QString());
        HandleError(Msg, FileName, true);
    }
    SetExportFileName(QString());
}
