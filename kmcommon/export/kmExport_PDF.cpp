#include "kmExport_PDF.h"

#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmPDF.h"
#include "kmRtlCodecs.h"

#include <cmath>

namespace {
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2PDF>();
    return true;
}();

constexpr double ScreenPPI = 96.0;

bool IsPictureType(TFieldType T)
{
    return T == ftBlob || T == ftGraphic || T == ftTypedBinary || T == ftOraBlob;
}

QString ExpandTabs(const QString& S)
{
    if (!S.contains(u'\t'))
        return S;
    QString R;
    qsizetype Column = 0;
    for (const QChar C : S) {
        if (C == u'\t') {
            const qsizetype N = 4 - Column % 4;
            R += QString(N, u' ');
            Column += N;
        } else {
            R += C;
            Column = (C == u'\n' || C == u'\r') ? 0 : Column + 1;
        }
    }
    return R;
}
} // namespace

bool TKMExport2PDF::TextsFitStandardFonts()
{
    QStringList Fixed{FTitle};
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        Fixed << TableMappings()->GetItem(MultiExportItemIndex())->TrgTableTitle();
    std::vector<const TField*> Fields;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const TFieldMapping* M = Mappings()->GetItem(I);
        Fixed << M->TrgFieldName();
        // An expression's text is known only when it is written.
        if (M->SrcIsExpression() && !M->TrgFieldName().isEmpty())
            return false;
        // Pictures and bytes are drawn or left out, not written as text.
        if (const TField* F = M->TrgFieldName().isEmpty() ? nullptr : ExportMappingField(*this, *M, false))
            if (!IsPictureType(F->DataType()) && F->DataType() != ftBytes && F->DataType() != ftVarBytes)
                Fields.push_back(F);
    }
    for (const QString& T : Fixed)
        if (!PdfFitsStandardFonts(T))
            return false;
    TDataSet* DS = SrcDataset();
    if (Fields.empty() || !DS || !DS->Active() || DS->IsEmpty())
        return true;
    // A data set read once cannot be read ahead: its texts are not known.
    if (IsUniDirectional(*DS))
        return false;
    bool Fits = true;
    SaveSourcePosition();
    DS->DisableControls();
    try {
        for (DS->First(); Fits && !DS->Eof(); DS->Next())
            for (const TField* F : Fields)
                if (!F->IsNull() && !PdfFitsStandardFonts(GetFieldText(*F))) {
                    Fits = false;
                    break;
                }
    } catch (...) {
        RestoreSourcePosition();
        DS->EnableControls();
        throw;
    }
    RestoreSourcePosition();
    DS->EnableControls();
    return Fits;
}

TKMExport2PDF::TKMExport2PDF(QObject* Parent) : TKMExport(Parent)
{
    SetLineTerminator(QStringLiteral("\r\n"));
}

TKMExport2PDF::~TKMExport2PDF() = default;

void TKMExport2PDF::ExportData()
{
    // Each run lays out its own pages: a reused exporter starts afresh.
    FPDFDoc.reset();
    FColumns.clear();
    FCurrentRow = 0;
    FRowPageBreak = false;
    FCalculatingRowHeight = false;
    FPageWidth = 612;
    FPageHeight = 792;
    FVertOffset = FPageMargin;
    FPictureCounter = 0;
    try {
        TKMExport::ExportData();
    } catch (...) {
        FPDFDoc.reset();
        throw;
    }
    FPDFDoc.reset();
}

void TKMExport2PDF::WriteHeader()
{
    if (!FStream)
        throw Exception(QStringLiteral("A PDF document can only be exported to a file or stream."));
    FPDFDoc = std::make_unique<TkmPDFDocument>(FStream);
    FColumns.clear();
    FHasPictureColumn = false;
    // The standard fonts hold Windows-1252 only: a text beyond it gets the embedded Unicode
    // fonts, as TextToUnicode asks for every document.
    const bool Unicode = FTextToUnicode || !TextsFitStandardFonts();
    if (DBGrid()) {
        FPDFDoc->CheckAddFont(DBGrid()->GridFont());
    } else if (Unicode) {
        FPDFDoc->AddFont(QStringLiteral("Arial"), QStringLiteral("Arial"), QStringLiteral("F0"), true, false);
        FPDFDoc->AddFont(QStringLiteral("Arial"), QStringLiteral("Arial"), QStringLiteral("F1"), false, false);
    } else {
        FPDFDoc->AddFont(QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"), QStringLiteral("F0"), true, false);
        FPDFDoc->AddFont(QStringLiteral("Helvetica"), QStringLiteral("Helvetica"), QStringLiteral("F1"), false, false);
    }
    // Column layout.
    double Total = 0;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const TFieldMapping* M = Mappings()->GetItem(I);
        TPDFColumn C;
        qint32 Pixels = 100;
        const TField* Field = M->SrcIsExpression() ? nullptr : ExportMappingField(*this, *M, true);
        if (!DBGrid()) {
            if (Field) {
                switch (Field->DataType()) {
                case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
                    Pixels = qMax(Field->Size(), 200);
                    break;
                case ftMemo: case ftOraClob: case ftWideMemo:
                    Pixels = 200;
                    break;
                default:
                    Pixels = 100;
                }
            }
            C.TitleFontInternalName = QStringLiteral("F0");
            C.TitleFontSize = FDefaultFontSize;
            C.FontInternalName = QStringLiteral("F1");
            C.FontSize = FDefaultFontSize;
            C.Alignment = Field && IsNumericFieldType(Field->DataType()) ? taRightJustify : taLeftJustify;
        } else {
            const QFont GridFont = DBGrid()->GridFont();
            C.TitleFontInternalName = FPDFDoc->CheckAddFont(GridFont);
            C.TitleFontSize = GridFont.pointSize() > 0 ? GridFont.pointSize() : FDefaultFontSize;
            C.FontInternalName = C.TitleFontInternalName;
            C.FontSize = C.TitleFontSize;
            C.BackColor = DBGrid()->GridColor();
            const int Col = M->SrcIsExpression() ? -1 : DBGrid()->ColIndexByName(M->SrcFieldName());
            if (Col >= 0) {
                Pixels = DBGrid()->ColumnWidth(Col) < 0 ? 80 : DBGrid()->ColumnWidth(Col);
                TDBGridCellParams P;
                DBGrid()->ColumnCellLooks(Col, P);
                C.FontInternalName = FPDFDoc->CheckAddFont(P.Font);
                C.FontSize = P.Font.pointSize() > 0 ? P.Font.pointSize() : FDefaultFontSize;
                C.Alignment = P.Alignment;
                C.BackColor = P.BackColor;
            }
        }
        C.PDFWidth = qint32(std::lround(Pixels * 72.0 / ScreenPPI));
        if (Field && IsPictureType(Field->DataType()))
            FHasPictureColumn = true;
        Total += C.PDFWidth + 2 * B();
        FColumns << C;
    }
    if (Total > FPageWidth - 2 * FPageMargin)
        std::swap(FPageWidth, FPageHeight);
    FPDFDoc->WriteHeader(FCompress, Unicode, FPageHeight, FPageWidth, float(FPageMargin), float(FPageMargin),
                         float(FPageMargin), float(FPageMargin), FInfoAuthor, FInfoProducer, FInfoCreator, FInfoTitle);
    if (FIncludeImages && FHasPictureColumn)
        AddPictures();
    FPDFDoc->WritePageHeader();
    FPDFDoc->Stream_SetLineWidth(0.2);
    FVertOffset = FPageMargin;
    QString Title = FTitle;
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        Title = TableMappings()->GetItem(MultiExportItemIndex())->TrgTableTitle();
    if (!Title.isEmpty()) {
        TRectF R{FPageMargin, Y(FVertOffset) - 14, FPageWidth - FPageMargin, Y(FVertOffset) - 14};
        TStringArray Rest;
        FPDFDoc->WriteTextBox(Title, false, QStringLiteral("F0"), 14, kmGdiColor::clBlack, taLeftJustify, tlTop,
                              FWordWrap, false, TRectF(), R, Rest);
        FVertOffset += (R.Bottom - R.Top) + 5;
    }
}

// The pictures are document objects that must exist before the first page: the records of the
// export are walked once in the export's order and every picture is added, numbered by record.
void TKMExport2PDF::AddPictures()
{
    TDataSet* DS = SrcDataset();
    if (!DS || !DS->Active() || DS->IsEmpty() || MaxRows() == 0 || ExportMode() == emCreate
        || ExportMode() == emReplace)
        return;
    const TBookmark Saved = DS->GetBookmark();
    qint32 Record = 0;
    auto Visit = [&] {
        ++Record;
        for (int I = 0; I < Mappings()->Count(); ++I) {
            const TFieldMapping* M = Mappings()->GetItem(I);
            const TField* Field = M->SrcIsExpression() ? nullptr : ExportMappingField(*this, *M, false);
            if (!Field || !IsPictureType(Field->DataType()))
                continue;
            QByteArray Data;
            const QImage Picture = ExportFieldPicture(Field, &Data);
            if (Picture.isNull())
                continue;
            FPDFDoc->AddXObject(++FPictureCounter, I, Record, Data);
        }
        return MaxRows() < 0 || Record < MaxRows();
    };
    try {
        switch (RecordRange()) {
        case rrAll:
            for (DS->First(); !DS->Eof() && Visit(); DS->Next()) {
            }
            break;
        case rrToLast:
            for (; !DS->Eof() && Visit(); DS->Next()) {
            }
            break;
        case rrToFirst:
            for (DS->Last(); !DS->Bof() && Visit(); DS->Prior()) {
            }
            break;
        case rrSelected: {
            const QList<TBookmark> Rows = DBGrid() ? DBGrid()->SelectedRows() : QList<TBookmark>();
            if (Rows.isEmpty()) {
                Visit();
            } else {
                for (const TBookmark& Row : Rows) {
                    if (!DS->BookmarkValid(Row))
                        continue;
                    DS->GotoBookmark(Row);
                    if (!Visit())
                        break;
                }
            }
            break;
        }
        }
    } catch (...) {
        if (DS->BookmarkValid(Saved))
            DS->GotoBookmark(Saved);
        throw;
    }
    if (DS->BookmarkValid(Saved))
        DS->GotoBookmark(Saved);
}

void TKMExport2PDF::CheckPage()
{
    if (FVertOffset > FPageHeight - FPageMargin) {
        FPDFDoc->WritePageFooter();
        FVertOffset = FPageMargin;
        FPDFDoc->WritePageHeader();
        FPDFDoc->Stream_SetLineWidth(0.2);
    }
}

void TKMExport2PDF::WriteTitle()
{
    if (!FPDFDoc)
        return;
    double H = 0;
    for (int Pass = 0; Pass < 2; ++Pass) {
        double X = FPageMargin;
        for (int I = 0; I < FColumns.size() && X <= FPageWidth - FPageMargin; ++I) {
            const TPDFColumn& C = FColumns.at(I);
            const double Top = Y(FVertOffset);
            if (Pass == 1 && FDrawCellBorders) {
                FPDFDoc->Stream_SetStrokeColor(0xC0C0C0);
                FPDFDoc->Stream_SetFillColor(C.TitleBackColor);
                FPDFDoc->Stream_Rectangle(X, Top - H - 2, C.PDFWidth + 2 * B(), H + 3);
                FPDFDoc->Stream_WriteLine("B");
            }
            TRectF R{X + 2 * B(), Top - C.TitleFontSize, X + C.PDFWidth, Top - C.TitleFontSize};
            const TRectF Clip{X, Top - H - 2, X + C.PDFWidth + 2 * B(), Top + 1};
            TStringArray Rest;
            FPDFDoc->WriteTextBox(Mappings()->GetItem(I)->TrgFieldName(), Pass == 0, C.TitleFontInternalName,
                                  C.TitleFontSize, C.TitleFontColor, C.TitleAlignment, tlTop, false, Pass == 1, Clip,
                                  R, Rest);
            if (Pass == 0)
                H = std::max(H, R.Bottom - R.Top);
            X += C.PDFWidth + 2 * B();
        }
    }
    FVertOffset += H + 2 * B() + 1;
}

void TKMExport2PDF::MeasureAndDraw(bool CountRow)
{
    FCalculatingRowHeight = true;
    FCurrentRowHeight = 0;
    TKMExport::WriteRowData(true, -1, false);
    FCalculatingRowHeight = false;
    TKMExport::WriteRowData(true, -1, CountRow);
}

void TKMExport2PDF::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    if (!FPDFDoc)
        throw Exception(QStringLiteral("A PDF document cannot be appended to."));
    WriteFormatRow(NoFlush, [&] {
        ++FCurrentRow;
        CheckPage();
        MeasureAndDraw(true);
        auto Pending = [&] {
            for (const TPDFColumn& C : FColumns)
                if (!C.Buffer.isEmpty())
                    return true;
            return false;
        };
        // The lines of a row that did not fit continue at the top of the next page. The
        // driver's record is counted once, by the first drawing pass.
        while (Pending()) {
            FRowPageBreak = true;
            FVertOffset += FCurrentRowHeight + 2 * B() + 1;
            CheckPage();
            const qint32 Before = RowsExported();
            FCalculatingRowHeight = true;
            FCurrentRowHeight = 0;
            TKMExport::WriteRowData(true, -1, false);
            FCalculatingRowHeight = false;
            TKMExport::WriteRowData(true, -1, false);
            Q_ASSERT(RowsExported() == Before);
            FRowPageBreak = false;
        }
        FVertOffset += FCurrentRowHeight + 2 * B() + 1;
    });
}

void TKMExport2PDF::RestoreStatistics()
{
    if (!FCalculatingRowHeight)
        TKMExport::RestoreStatistics();
}

void TKMExport2PDF::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    Q_UNUSED(IsTotals);
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    auto SaveFile = [&] {
        if (Mappings()->HasTargetFiles() && !FCalculatingRowHeight && !FRowPageBreak) {
            QString File;
            SaveCellToFile(Column, MappingIndex, File);
        }
    };
    if (M->TrgFieldName().isEmpty() || !FPDFDoc || MappingIndex >= FColumns.size()) {
        SaveFile();
        return;
    }
    double X = FPageMargin;
    for (int I = 0; I < MappingIndex; ++I) {
        X += FColumns.at(I).PDFWidth + 2 * B();
    }
    if (X > FPageWidth - FPageMargin) {
        SaveFile();
        return;
    }
    TPDFColumn& C = FColumns[MappingIndex];
    const TDBGridCellParams& P = CellParams();
    const qint32 Size = P.Font.pointSize() > 0 ? P.Font.pointSize() : FDefaultFontSize;
    const double Top = Y(FVertOffset);
    TRectF R{X + 2 * B(), Top - Size, X + C.PDFWidth, Top - Size};
    if (FDrawCellBorders && !FCalculatingRowHeight) {
        FPDFDoc->Stream_SetStrokeColor(0xC0C0C0);
        const qint32 Fill = (FCurrentRow % 2 == 1 || AlternateRowColor() == kmExportNoColor) ? C.BackColor
                                                                                               : AlternateRowColor();
        FPDFDoc->Stream_SetFillColor(Fill);
        FPDFDoc->Stream_Rectangle(X, Top - FCurrentRowHeight - 2, C.PDFWidth + 2 * B(), FCurrentRowHeight + 3);
        FPDFDoc->Stream_WriteLine("B");
    }
    if (FRowPageBreak && C.Buffer.isEmpty())
        return;
    if (!FCalculatingRowHeight && !FRowPageBreak && FIncludeImages) {
        const TPDFXObjects& Objects = FPDFDoc->XObjects();
        for (qsizetype K = 0; K < Objects.size(); ++K) {
            const TPDFXObject& O = Objects.at(K);
            if (O.Col != MappingIndex || O.Row != RowsExported() + 1)
                continue;
            TPDFPage& Page = FPDFDoc->Pages().last();
            if (Page.XObjectStartIndex < 0)
                Page.XObjectStartIndex = qint32(K);
            Page.XObjectEndIndex = qint32(K);
            const double BoxL = R.Left - 1, BoxR = R.Right + 1;
            const double BoxBottom = Top - FCurrentRowHeight - 1, BoxTop = Top;
            const double BoxW = BoxR - BoxL, BoxH = BoxTop - BoxBottom;
            double W = BoxW, H = BoxH;
            if (FImageCellDrawType == icdFitWithProportions && O.Width > 0 && O.Height > 0) {
                W = std::round(O.Width * 72.0 / ScreenPPI);
                H = std::round(O.Height * 72.0 / ScreenPPI);
                if (W > BoxW || H > BoxH) {
                    W = O.Width * BoxH / O.Height;
                    if (W < BoxW) {
                        H = BoxH;
                    } else {
                        W = BoxW;
                        H = O.Height * BoxW / O.Width;
                    }
                }
            }
            double Left = BoxL;
            const TAlignment A = P.Alignment;
            if (A == taRightJustify)
                Left = BoxR - W;
            else if (A == taCenter)
                Left = BoxL + (BoxW - W) / 2;
            const double Bottom = BoxBottom + (BoxH - H) / 2;
            FPDFDoc->Stream_WriteLine("q");
            FPDFDoc->Stream_SetImageBox(Left, Bottom, W, H);
            FPDFDoc->Stream_WriteLine('/' + O.InternalName.toLatin1() + " Do");
            FPDFDoc->Stream_WriteLine("Q");
            SaveFile();
            return;
        }
    }
    TStringArray Lines = FRowPageBreak ? C.Buffer : TStringArray();
    // A tab has no glyph: it becomes spacing to the next stop of four characters.
    const QString Text = FRowPageBreak ? QString() : ExpandTabs(P.Text);
    const QString FontName = DBGrid() ? FPDFDoc->PDFFontInternalName(P.Font) : C.FontInternalName;
    FPDFDoc->WriteTextBox(Text, FCalculatingRowHeight, FontName, Size, kmGdiColor::clBlack, P.Alignment,
                          tlTop, FWordWrap, false, TRectF(), R, Lines);
    if (FCalculatingRowHeight)
        FCurrentRowHeight = std::max(FCurrentRowHeight, R.Bottom - R.Top);
    else
        C.Buffer = Lines;
    SaveFile();
}

void TKMExport2PDF::WriteFooter()
{
    if (FPDFDoc)
        FPDFDoc->WriteFooter();
}

void TKMExport2PDF::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    if (AText.isEmpty() || !FPDFDoc || !FPDFDoc->PageOpened())
        return;
    FPDFDoc->WriteWatermark(AText, AType, AColor);
}
