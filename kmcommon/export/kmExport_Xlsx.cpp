#include "kmExport_Xlsx.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExportCells.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"
#include "kmXlsx.h"

#include <QPainter>

#include <cmath>

namespace {
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2Xlsx>();
    return true;
}();

TColor PlainColor(TColor C)
{
    if (C == kmGdiColor::clNone)
        return C;
    const QColor Q = kmGdiColor::ToQColor(C);
    return TColor(Q.red() | (Q.green() << 8) | (Q.blue() << 16));
}

// Fills are left out for white, no colour and the window colour.
bool UsesFill(TColor C)
{
    if (C == kmGdiColor::clNone || C == kmGdiColor::clWhite)
        return false;
    if ((quint32(C) & 0xFF000000u) != 0 && (C & 0xFF) == 5)
        return false;
    return PlainColor(C) != kmGdiColor::clWhite;
}

TXlsxFontStyle FontStyleOf(const QFont& F)
{
    TXlsxFontStyle S;
    S.Name = F.family();
    S.Size = F.pointSize() > 0 ? F.pointSize() : 10;
    S.Bold = F.bold();
    S.Italic = F.italic();
    S.Underline = F.underline();
    S.Strikeout = F.strikeOut();
    return S;
}

TXlsxHorzAlignment HorzOf(TAlignment A)
{
    if (A == taRightJustify)
        return xhaRight;
    if (A == taCenter)
        return xhaCenter;
    return xhaLeft;
}

// A number as the workbook stores it: "." as decimal separator, shortest exact form.
QString WorkbookNumber(double V) { return QString::number(V, 'g', 17); }

// The serial of a date or time in the 1900 date system that spreadsheet programs follow. That
// system counts 1900-02-29, a day that never was, so from 1900-03-01 on a serial equals the
// TDateTime value and before it is one less (1900-01-01 is serial 1). A time without a date
// keeps its fraction of a day. A date before 1900-01-01 has no serial there: false.
bool SpreadsheetSerial(TDateTime Value, bool TimeOnly, double& Serial)
{
    constexpr double FirstOfMarch1900 = 61;   // the TDateTime of 1900-03-01
    constexpr double FirstOfJanuary1900 = 2;  // the TDateTime of 1900-01-01
    if (!std::isfinite(Value))
        return false;
    Serial = Value;
    if (TimeOnly || Value >= FirstOfMarch1900)
        return true;
    if (Value >= FirstOfJanuary1900) {
        Serial = Value - 1;
        return true;
    }
    return false;
}

// A date the workbook cannot hold as a serial, as text: ISO 8601, with the time unless the
// column holds dates only, and with milliseconds when there are any.
QString DateAsText(TDateTime Value, bool DateOnly)
{
    const QDateTime D = DateTimeToQDateTime(Value);
    if (DateOnly)
        return D.date().toString(QStringLiteral("yyyy-MM-dd"));
    return D.toString(D.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The text of a number cell that the driver formatted with the user's settings; empty when it
// is no number.
QString NumberFromText(const QString& Text)
{
    double V = 0;
    if (TryStrToFloat(Text, V, UserFormatSettings()) || TryStrToFloat(Text, V, TFormatSettings::Invariant()))
        return std::isfinite(V) ? WorkbookNumber(V) : QString();
    return QString();
}
} // namespace

TKMExport2Xlsx::TKMExport2Xlsx(QObject* Parent) : TKMExport(Parent)
{
    // The workbook writer writes the file itself.
    SetUseBaseStream(false);
}

TKMExport2Xlsx::~TKMExport2Xlsx() = default;

void TKMExport2Xlsx::ExportData()
{
    try {
        // The rows are read once, in order: a large result is not held in memory.
        RunReadingSourceForwardOnly([this] { TKMExport::ExportData(); });
    } catch (...) {
        // A workbook of a failed run is never written.
        FDoc.reset();
        throw;
    }
}

QSize TKMExport2Xlsx::PictureSize(qint32 W, qint32 H, qint32 BoxWidth, TImageCellDrawType DrawType)
{
    constexpr qint32 BoxHeight = 15;
    if (DrawType != icdFitWithProportions || W <= 0 || H <= 0 || (W <= BoxWidth && H <= BoxHeight))
        return QSize(W, H);
    const qint32 W2 = qint32(std::lround(double(W) * BoxHeight / H));
    if (W2 < BoxWidth)
        return QSize(W2, BoxHeight);
    return QSize(BoxWidth, qint32(std::lround(double(H) * BoxWidth / W)));
}

void TKMExport2Xlsx::EnsureDocument()
{
    if (FDoc)
        return;
    if (ExportFileName().isEmpty())
        throw Exception(QStringLiteral("An XLSX workbook can only be exported to a file."));
    FDoc = std::make_unique<TkmXlsxDocument>();
    FDoc->FileName = ExportFileName();
    FDoc->UseSharedStrings = true;
    FDoc->MemoryStreamFlushSize = MemoryStreamFlushSize();
    FDoc->WriteHeader();
    FRowCount = 0;
    NewSheet();
}

void TKMExport2Xlsx::NewSheet()
{
    QString Name;
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        Name = TableMappings()->GetItem(MultiExportItemIndex())->TrgSheetName();
    if (Name.isEmpty())
        Name = QStringLiteral("Sheet%1").arg(FDoc->Sheets().size() + 1);
    FDoc->AddSheet(Name, XlsxPaperSizeFromName(QStringLiteral("A4")), false, 0.5f, 0.5f, 0.5f, 0.5f);
    const qint32 Count = Mappings()->Count();
    for (qint32 C = 1; C <= DestCols(); ++C)
        for (qint32 J = 0; J < Count; ++J) {
            const qint32 Q = qint32(std::lround(GetColumnWidth(J) * 0.7));
            const double Chars = Q < 13 ? 0.67 : (Q - 12) / 6.0 + 0.67;
            TXlsxColSetting S;
            S.StartIndex = S.EndIndex = J + Count * (C - 1) + 1;
            S.Width = float(std::lround(Chars));
            S.ActualMaxCharWidth = qint32(std::lround(Chars));
            S.CustomWidth = true;
            FDoc->AddColSetting(S);
        }
}

void TKMExport2Xlsx::WriteTableTitle(const QString& Text)
{
    if (Text.isEmpty())
        return;
    ++FRowCount;
    FDoc->AddRow(0, false);
    TXlsxFontStyle Font;
    Font.Name = QStringLiteral("Arial");
    Font.Size = 12;
    Font.Bold = true;
    TXlsxCellAlignment Align;
    Align.Horz = xhaLeft;
    Align.Vert = xvaCenter;
    const qint32 Style = FDoc->AddStyle(true, false, false, false, Font, TkmXlsxDocument::DefaultFillStyle(),
                                        TkmXlsxDocument::DefaultBorderStyle(),
                                        TkmXlsxDocument::DefaultNumberStyle(), Align);
    FDoc->AddColData(Text, xdtText, Style, 20, QString());
}

void TKMExport2Xlsx::WriteHeader()
{
    // Tables after the first of a run into one file go on new sheets of the open workbook;
    // anything else starts a new workbook (a reused exporter starts from scratch).
    if (FDoc && MultipleToOneFile() && MultiExportItemIndex() > 0) {
        FRowCount = 0;
        NewSheet();
    } else {
        FDoc.reset();
        EnsureDocument();
    }
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        WriteTableTitle(TableMappings()->GetItem(MultiExportItemIndex())->TrgTableTitle());
}

void TKMExport2Xlsx::WriteTitle()
{
    EnsureDocument();
    ++FRowCount;
    FDoc->AddRow(0, false);
    const TColor FillColor = DBGrid() ? TColor(DBGrid()->GridColor()) : TColor(0xD6D6D6);
    TXlsxFillStyle Fill;
    Fill.Color = PlainColor(FillColor);
    const bool UseFill = UsesFill(FillColor);
    for (int C = 0; C < DestCols(); ++C)
        for (int I = 0; I < Mappings()->Count(); ++I) {
            const TFieldMapping* M = Mappings()->GetItem(I);
            QFont Font;
            TXlsxCellAlignment Align;
            Align.Vert = xvaCenter;
            if (DBGrid()) {
                Font = DBGrid()->GridFont();
                const int Col = M->SrcIsExpression() ? -1 : DBGrid()->ColIndexByName(M->SrcFieldName());
                if (Col >= 0) {
                    TDBGridCellParams P;
                    DBGrid()->ColumnCellLooks(Col, P);
                    Font = P.Font;
                    Align.Horz = HorzOf(P.Alignment);
                }
            }
            const qint32 Style = FDoc->AddStyle(true, UseFill, false, false, FontStyleOf(Font), Fill,
                                                TkmXlsxDocument::DefaultBorderStyle(),
                                                TkmXlsxDocument::DefaultNumberStyle(), Align);
            FDoc->AddColData(M->TrgFieldName(), xdtText, Style, 0, QString());
        }
}

void TKMExport2Xlsx::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    EnsureDocument();
    WriteFormatRow(NoFlush, [&] {
        const bool RowStarts = RowsExported() % DestCols() == 0;
        if (RowStarts)
            ++FRowCount;
        if (FRowCount > FSheetRowCount) {
            FRowCount = 1;
            NewSheet();
            if (NeedTitle())
                WriteTitle();
        }
        if (RowStarts)
            FDoc->AddRow(0, false);
        TKMExport::WriteRowData(true, -1, true);
    });
}

void TKMExport2Xlsx::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (!M->TrgFieldName().isEmpty()) {
        const TDBGridCellParams& P = CellParams();
        const TField* Field = ExportCellField(*this, Column, MappingIndex, IsTotals);
        const TFieldType Type = ExportCellType(*this, Field);
        QString Value = P.Text;
        TxlsxDataType Kind = xdtText;
        QString Mask;
        QImage Picture;
        // A number read from the field goes to the sheet as a double, without a text between.
        bool HaveNumber = false;
        double Number = 0;
        switch (Type) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint: {
            Kind = xdtInt;
            qint64 V = 0;
            if (Field && !Field->IsNull())
                Value = QString::number(Field->AsLargeInt());
            else if (!Value.isEmpty())
                Value = TryStrToInt64(Value.trimmed(), V) ? QString::number(V) : QString();
            break;
        }
        case ftBoolean:
            // A NULL (or an empty total) is an empty cell, not FALSE.
            Kind = xdtBoolean;
            if (Field ? Field->IsNull() : P.Text.trimmed().isEmpty()) {
                Kind = xdtNone;
                Value.clear();
            } else {
                Value = ((Field && Field->AsBoolean())
                         || (!Field && P.Text.trimmed().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0))
                    ? QStringLiteral("1") : QStringLiteral("0");
            }
            break;
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
            Kind = xdtFloat;
            if (Field && !Field->IsNull()) {
                Number = Field->AsFloat();
                HaveNumber = std::isfinite(Number);
                Value.clear();
            } else if (!Value.isEmpty())
                Value = NumberFromText(Value);
            break;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
            Kind = xdtFloat;
            const QString ShortDate = UserFormatSettings().ShortDateFormat.isEmpty()
                ? QStringLiteral("yyyy-mm-dd") : UserFormatSettings().ShortDateFormat;
            Mask = Type == ftDate ? ShortDate
                : Type == ftTime ? QStringLiteral("hh:mm:ss") : ShortDate + QStringLiteral(" hh:mm:ss");
            if ((Field && !Field->IsNull()) || (!Field && !Value.isEmpty())) {
                const TDateTime D = Field ? Field->AsDateTime() : StrToDateTime(Value);
                double Serial = 0;
                if (SpreadsheetSerial(D, Type == ftTime, Serial)) {
                    Number = Serial;
                    HaveNumber = true;
                    Value.clear();
                } else {
                    Kind = xdtText;
                    Value = DateAsText(D, Type == ftDate);
                }
            } else {
                Value.clear();
            }
            break;
        }
        default:
            if (!IsTotals && !M->SrcIsExpression() && FIncludeImages && Field)
                Picture = ExportFieldPicture(Field);
            if (!Picture.isNull()) {
                Value.clear();
                Kind = xdtNone;
            } else if (Type != ftString && Type != ftFixedChar && Type != ftWideString && Type != ftFixedWideChar) {
                Value = RemoveNullChars(Value);
            }
        }
        // A NULL is an empty cell (with its style), not an empty text.
        if (Field && Field->IsNull()) {
            Value.clear();
            Kind = xdtNone;
            HaveNumber = false;
        }
        TXlsxFillStyle Fill;
        Fill.Color = PlainColor(P.BackColor);
        TxlsxNumberStyle NumberStyle;
        NumberStyle.Mask = Mask;
        TXlsxCellAlignment Align;
        Align.Horz = HorzOf(P.Alignment);
        Align.Vert = xvaCenter;
        const qint32 Style = FDoc->AddStyle(true, UsesFill(P.BackColor), false, !Mask.isEmpty(), FontStyleOf(P.Font),
                                            Fill, TkmXlsxDocument::DefaultBorderStyle(), NumberStyle, Align);
        if (HaveNumber)
            FDoc->AddColNumber(Number, Style, 0);
        else
            FDoc->AddColData(Value, Kind, Style, 0, QString());
        if (!Picture.isNull()) {
            // Flattened on white, as a bitmap of the same content.
            QImage Flat(Picture.size(), QImage::Format_RGB32);
            Flat.fill(Qt::white);
            QPainter(&Flat).drawImage(0, 0, Picture);
            const QSize S = PictureSize(Flat.width(), Flat.height(), GetColumnWidth(MappingIndex), FImageCellDrawType);
            FDoc->AddImage(Flat, FDoc->Col(), FDoc->Row(), S.width(), S.height());
        }
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2Xlsx::WriteFooter()
{
    if (!FDoc)
        return;
    if (MultipleToOneFile() && TableMappings() && MultiExportItemIndex() + 1 < TableMappings()->Count())
        return;
    // The writer raises when the file cannot be written; the run then fails.
    std::unique_ptr<TkmXlsxDocument> Doc = std::move(FDoc);
    Doc->WriteFooter();
}

void TKMExport2Xlsx::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
    if (AText.isEmpty() || !FDoc)
        return;
    QImage Image(300, 15, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        QPainter Painter(&Image);
        Painter.setPen(Qt::black);
        Painter.drawText(QRect(2, 2, 296, 13), Qt::AlignLeft | Qt::AlignTop, AText);
    }
    FDoc->AddImage(Image, qMax(0, FDoc->Col()), qMax(0, FDoc->Row()), 0, 0);
}
