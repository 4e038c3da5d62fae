#include "kmExport_PDF.h"

#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmPDF.h"
#include "kmRtlCodecs.h"
#include "kmRtlFloat.h"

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

// The characters the widest value of a numeric type takes in its text: sign and every digit,
// for fractions also the point and an exponent; 0 for types that are not numbers.
qint32 NumberChars(const TField& F)
{
    switch (F.DataType()) {
    case ftShortint: case ftByte: return 4;
    case ftSmallint: case ftWord: return 6;
    case ftInteger: case ftLongWord: case ftAutoInc: return 11;
    case ftLargeint: return 20;
    case ftBCD: case ftFMTBcd: return F.Precision() > 0 ? F.Precision() + 2 : 24;
    case ftFloat: case ftCurrency: case ftExtended: case ftSingle: return 24;
    default: return 0;
    }
}

// Height of one text line of a font size, as the writer advances its text boxes.
double LineHeight(qint32 Size)
{
    return double(Size + qint32(Round(Size * 0.1)));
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
    FBands.clear();
    FRow = TPDFRow();
    FPageRows.clear();
    FTitleRowWritten = false;
    FTitleOnPage = false;
    FCurrentRow = 0;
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
        // A number keeps one line: the column holds the widest value of the field's type.
        if (const qint32 Chars = Field ? NumberChars(*Field) : 0; Chars > 0) {
            C.Numeric = true;
            const double Text = FPDFDoc->TextWidth(C.FontInternalName, u'-' + QString(Chars - 1, u'0'), C.FontSize);
            C.PDFWidth = std::max(C.PDFWidth, qint32(std::ceil(Text + 5 - 2 * B())));
        }
        if (Field && IsPictureType(Field->DataType()))
            FHasPictureColumn = true;
        Total += C.PDFWidth + 2 * B();
        FColumns << C;
    }
    if (Total > FPageWidth - 2 * FPageMargin)
        std::swap(FPageWidth, FPageHeight);
    LayoutBands();
    FPDFDoc->WriteHeader(FCompress, Unicode, FPageHeight, FPageWidth, float(FPageMargin), float(FPageMargin),
                         float(FPageMargin), float(FPageMargin), FInfoAuthor, FInfoProducer, FInfoCreator, FInfoTitle);
    if (FIncludeImages && FHasPictureColumn)
        AddPictures();
    FPDFDoc->WritePageHeader();
    FPDFDoc->Stream_SetLineWidth(0.2);
    FVertOffset = FPageMargin;
    FTitleOnPage = false;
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
    FRowsStart = FVertOffset;
}

// Columns go left to right into bands as wide as the page; a column wider than the page is
// narrowed to it (its text wraps). Every column belongs to one band, none is left out.
void TKMExport2PDF::LayoutBands()
{
    const double Room = FPageWidth - 2 * FPageMargin;
    FBands.clear();
    QList<int> Band;
    double Width = 0;
    for (int I = 0; I < FColumns.size(); ++I) {
        TPDFColumn& C = FColumns[I];
        C.PDFWidth = std::min(C.PDFWidth, qint32(std::floor(Room - 2 * B())));
        const double W = C.PDFWidth + 2 * B();
        if (!Band.isEmpty() && Width + W > Room) {
            FBands << Band;
            Band.clear();
            Width = 0;
        }
        Band << I;
        Width += W;
    }
    FBands << Band;
}

double TKMExport2PDF::ColumnX(int Band, int Column) const
{
    double X = FPageMargin;
    for (const int I : FBands.at(Band)) {
        if (I == Column)
            break;
        X += FColumns.at(I).PDFWidth + 2 * B();
    }
    return X;
}

// Lines of a cell text that fit Width when drawn: the text's own line breaks, then breaks
// between words; a word wider than the column breaks inside it. A number keeps its line.
TStringArray TKMExport2PDF::WrapCell(const QString& Text, const QString& FontName, qint32 Size, double Width,
                                     bool Number)
{
    TStringArray Out;
    QString T = Text;
    while (!T.isEmpty() && (T.back() == u'\r' || T.back() == u'\n'))
        T.chop(1);
    if (T.isEmpty())
        return Out;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    T.replace(u'\r', u'\n');
    const auto Fits = [&](const QString& S) { return FPDFDoc->TextWidth(FontName, S, Size) <= Width; };
    // The longest beginning of S that fits, at least one character (a pair of surrogates stays whole).
    const auto FittingPart = [&](const QString& S) {
        qsizetype N = S.size() > 1 && S.at(0).isHighSurrogate() ? 2 : 1;
        while (N < S.size()) {
            const qsizetype Next = N + (S.at(N).isHighSurrogate() && N + 1 < S.size() ? 2 : 1);
            if (!Fits(S.left(Next)))
                break;
            N = Next;
        }
        return std::min(N, S.size());
    };
    for (const QString& Para : T.split(u'\n')) {
        if (Number || Fits(Para)) {
            Out << Para;
            continue;
        }
        if (!FWordWrap) {
            Out << Para.left(FittingPart(Para));
            continue;
        }
        QString Line;
        bool AtLineStart = true;
        for (const QString& Word : Para.split(u' ')) {
            const QString Candidate = AtLineStart ? Word : Line + u' ' + Word;
            if (Fits(Candidate)) {
                Line = Candidate;
                AtLineStart = false;
                continue;
            }
            if (!AtLineStart)
                Out << Line;
            Line = Word;
            AtLineStart = false;
            for (;;) {
                const qsizetype N = FittingPart(Line);
                if (N >= Line.size())
                    break;
                Out << Line.left(N);
                Line = Line.mid(N);
            }
        }
        Out << Line;
    }
    return Out;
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

void TKMExport2PDF::WriteTitle()
{
    if (!FPDFDoc)
        return;
    FTitleRowWritten = true;
    DrawTitleRow(0);
}

void TKMExport2PDF::DrawTitleRow(int Band)
{
    double H = 0;
    for (int Pass = 0; Pass < 2; ++Pass) {
        for (const int I : FBands.at(Band)) {
            const TPDFColumn& C = FColumns.at(I);
            const double X = ColumnX(Band, I);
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
        }
    }
    FVertOffset += H + 2 * B() + 1;
    FTitleOnPage = true;
    FRowsStart = FVertOffset;
}

// Closes the open page and opens the next one of a band. Before the first band moves on, the
// rows of its page are written in the further bands.
void TKMExport2PDF::NewPage(int Band)
{
    if (Band == 0)
        FlushBands();
    FPDFDoc->WritePageFooter();
    FPDFDoc->WritePageHeader();
    FPDFDoc->Stream_SetLineWidth(0.2);
    FVertOffset = FPageMargin;
    FRowsStart = FVertOffset;
    FTitleOnPage = false;
    if (Band > 0 && FTitleRowWritten)
        DrawTitleRow(Band);
    if (FFreshRowsStart.size() <= Band)
        FFreshRowsStart.resize(Band + 1, FPageMargin);
    FFreshRowsStart[Band] = FVertOffset;
}

void TKMExport2PDF::FlushBands()
{
    if (FBands.size() < 2 || (FPageRows.isEmpty() && !FTitleOnPage))
        return;
    const QList<TPDFRow> Rows = std::move(FPageRows);
    FPageRows.clear();
    for (int Band = 1; Band < FBands.size(); ++Band) {
        NewPage(Band);
        for (qsizetype R = 0; R < Rows.size(); ++R)
            DrawRow(Band, Rows.at(R), R + 1 == Rows.size());
    }
}

// A row is as high in every band, measured over all its cells, so that the pages of every band
// break at the same rows and a row lies at the same height on each of its pages. A tall row
// whose rest holds nothing in this band's columns (its text continues in another band) is not
// drawn on pages of its own there: such pages would hold empty cell frames only. Its last piece
// is drawn when rows follow it on its page, so that they stand where they stand in the other
// bands.
void TKMExport2PDF::DrawRow(int Band, const TPDFRow& Row, bool Last)
{
    const QList<int>& Columns = FBands.at(Band);
    QList<qsizetype> Done(Row.Cells.size(), 0);
    bool Skipping = false;  // the rest of the row is empty in this band; its pages are not begun
    for (bool First = true;; First = false) {
        double FirstLine = LineHeight(FDefaultFontSize);
        for (const TPDFCell& Cell : Row.Cells)
            if (Cell.Present)
                FirstLine = std::max(FirstLine, LineHeight(Cell.FontSize));
        if (!Skipping && FVertOffset + FirstLine + 3 > FPageHeight - FPageMargin && FVertOffset > FRowsStart)
            NewPage(Band);
        // A piece not drawn is measured for the page it would begin.
        const double Start = Skipping ? (Band < FFreshRowsStart.size() ? FFreshRowsStart.at(Band) : FPageMargin)
                                      : FVertOffset;
        const double Room = FPageHeight - FPageMargin - Start - 3;
        QList<qsizetype> Take(Row.Cells.size(), 0);
        double H = FirstLine;
        bool More = false;
        for (qsizetype K = 0; K < Row.Cells.size(); ++K) {
            const TPDFCell& Cell = Row.Cells.at(K);
            const double LH = LineHeight(Cell.FontSize);
            const qsizetype Left = Cell.Lines.size() - Done.at(K);
            Take[K] = std::min(Left, std::max<qsizetype>(1, qsizetype(std::floor(Room / LH))));
            H = std::max(H, double(Take.at(K)) * LH);
            More = More || Left > Take.at(K);
        }
        if (Skipping) {
            if (More || Last) {
                for (qsizetype K = 0; K < Row.Cells.size(); ++K)
                    Done[K] += Take.at(K);
                if (More)
                    continue;
                break;
            }
            NewPage(Band);
        }
        const double Top = Y(FVertOffset);
        for (const int I : Columns) {
            const TPDFCell& Cell = Row.Cells.at(I);
            if (!Cell.Present)
                continue;
            const TPDFColumn& C = FColumns.at(I);
            const double X = ColumnX(Band, I);
            if (FDrawCellBorders) {
                FPDFDoc->Stream_SetStrokeColor(0xC0C0C0);
                const qint32 Fill = (Row.Number % 2 == 1 || AlternateRowColor() == kmExportNoColor)
                                        ? C.BackColor : AlternateRowColor();
                FPDFDoc->Stream_SetFillColor(Fill);
                FPDFDoc->Stream_Rectangle(X, Top - H - 2, C.PDFWidth + 2 * B(), H + 3);
                FPDFDoc->Stream_WriteLine("B");
            }
            if (Cell.Picture >= 0) {
                if (First)
                    DrawPicture(Cell, X, C.PDFWidth, Top, H);
                continue;
            }
            if (Take.at(I) == 0)
                continue;
            TStringArray Lines = Cell.Lines.mid(Done.at(I), Take.at(I));
            TRectF R{TextLeft(X), Top - Cell.FontSize, TextRight(X, C), Top - Cell.FontSize};
            FPDFDoc->WriteTextBox(QString(), false, Cell.FontInternalName, Cell.FontSize, kmGdiColor::clBlack,
                                  Cell.Alignment, tlTop, true, false, TRectF(), R, Lines);
        }
        for (qsizetype K = 0; K < Row.Cells.size(); ++K)
            Done[K] += Take.at(K);
        FVertOffset += H + 2 * B() + 1;
        if (!More)
            break;
        bool Rest = false;
        for (const int I : Columns)
            Rest = Rest || (Row.Cells.at(I).Present && Row.Cells.at(I).Lines.size() > Done.at(I));
        if (Rest)
            NewPage(Band);
        else
            Skipping = true;
    }
}

void TKMExport2PDF::DrawPicture(const TPDFCell& Cell, double X, qint32 Width, double Top, double RowHeight)
{
    const TPDFXObject& O = FPDFDoc->XObjects().at(Cell.Picture);
    TPDFPage& Page = FPDFDoc->Pages().last();
    // The page lists the pictures from its first to its last index.
    Page.XObjectStartIndex = Page.XObjectStartIndex < 0 ? Cell.Picture : std::min(Page.XObjectStartIndex, Cell.Picture);
    Page.XObjectEndIndex = std::max(Page.XObjectEndIndex, Cell.Picture);
    const double BoxL = X + 2 * B() - 1, BoxR = X + Width + 1;
    const double BoxBottom = Top - RowHeight - 1, BoxTop = Top;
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
    if (Cell.Alignment == taRightJustify)
        Left = BoxR - W;
    else if (Cell.Alignment == taCenter)
        Left = BoxL + (BoxW - W) / 2;
    const double Bottom = BoxBottom + (BoxH - H) / 2;
    FPDFDoc->Stream_WriteLine("q");
    FPDFDoc->Stream_SetImageBox(Left, Bottom, W, H);
    FPDFDoc->Stream_WriteLine('/' + O.InternalName.toLatin1() + " Do");
    FPDFDoc->Stream_WriteLine("Q");
}

void TKMExport2PDF::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    if (!FPDFDoc)
        throw Exception(QStringLiteral("A PDF document cannot be appended to."));
    WriteFormatRow(NoFlush, [&] {
        ++FCurrentRow;
        FRow = TPDFRow();
        FRow.Number = FCurrentRow;
        FRow.Cells.resize(FColumns.size());
        // The driver gives the cells once; the row is then drawn from them in every band.
        TKMExport::WriteRowData(true, -1, true);
        const TPDFRow Row = std::move(FRow);
        FRow = TPDFRow();
        // A row that begins on a new page belongs to that page's rows.
        double FirstLine = LineHeight(FDefaultFontSize);
        for (const TPDFCell& Cell : Row.Cells)
            if (Cell.Present)
                FirstLine = std::max(FirstLine, LineHeight(Cell.FontSize));
        if (FVertOffset + FirstLine + 3 > FPageHeight - FPageMargin && FVertOffset > FRowsStart)
            NewPage(0);
        if (FBands.size() > 1)
            FPageRows << Row;
        DrawRow(0, Row);
    });
}

void TKMExport2PDF::RestoreStatistics()
{
    TKMExport::RestoreStatistics();
}

void TKMExport2PDF::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    Q_UNUSED(IsTotals);
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
    if (M->TrgFieldName().isEmpty() || !FPDFDoc || MappingIndex >= FColumns.size()
        || MappingIndex >= FRow.Cells.size())
        return;
    const TPDFColumn& C = FColumns.at(MappingIndex);
    TPDFCell& Cell = FRow.Cells[MappingIndex];
    const TDBGridCellParams& P = CellParams();
    Cell.Present = true;
    Cell.FontSize = P.Font.pointSize() > 0 ? P.Font.pointSize() : FDefaultFontSize;
    Cell.Alignment = P.Alignment;
    Cell.FontInternalName = DBGrid() ? FPDFDoc->PDFFontInternalName(P.Font) : C.FontInternalName;
    if (FIncludeImages) {
        const TPDFXObjects& Objects = FPDFDoc->XObjects();
        for (qsizetype K = 0; K < Objects.size(); ++K) {
            const TPDFXObject& O = Objects.at(K);
            if (O.Col == MappingIndex && O.Row == RowsExported() + 1) {
                Cell.Picture = qint32(K);
                return;
            }
        }
    }
    // A tab has no glyph: it becomes spacing to the next stop of four characters.
    Cell.Lines = WrapCell(ExpandTabs(P.Text), Cell.FontInternalName, Cell.FontSize,
                          TextRight(0, C) - TextLeft(0), C.Numeric);
}

void TKMExport2PDF::WriteFooter()
{
    if (!FPDFDoc)
        return;
    FlushBands();
    FPDFDoc->WriteFooter();
}

void TKMExport2PDF::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    if (AText.isEmpty() || !FPDFDoc || !FPDFDoc->PageOpened())
        return;
    FPDFDoc->WriteWatermark(AText, AType, AColor);
}
