/*
 * Turns report settings into text for the rows of the property grid, and edited text back into
 * settings. Reading runs from GetPropString through GetCommonPropString to GetObjectPropString,
 * which finds the Qt property behind a row's number. Writing starts in ApplyGridValues, which
 * tidies the cell's text, has CheckValue judge it and passes it to ApplyToOptions when AbsIndex is
 * below 3, or else to ApplyToObjects. The latter gathers the changes of the selected objects in
 * one undo transaction. A refused value puts the cell back and throws, so there is no result to
 * test.
 */
#include "InspRows.h"

#include "Insp.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "KMCtrl_Combos.h"
#include "kmAppUtils.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"
#include "kmRtlFloat.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <cmath>

namespace {

// The property behind a row code; 172 and 181 name the text of a text object and the source of
// any other object.
QString PropertyName(const QObject* Obj, qint32 Code)
{
    // The names are matched against the Qt properties of the object, ignoring case. One property
    // may serve two codes, such as BackgroundColor for 101 and 222. A code without a name gives an
    // empty string, and GetObjectPropString then reads nothing.
    switch (Code) {
    case 0: return QStringLiteral("Variables");
    case 1: return QStringLiteral("Description");
    case 2: return QStringLiteral("GroupingExpression1");
    case 3: return QStringLiteral("EngineVersion");
    case 4: return QStringLiteral("PrinterName");
    case 5: return QStringLiteral("SelectPrinter");
    case 7: return QStringLiteral("PrinterCopies");
    case 8: return QStringLiteral("Filter");
    case 9: return QStringLiteral("SortOrder");
    case 10: return QStringLiteral("Author");
    case 11: return QStringLiteral("Format");
    case 12: return QStringLiteral("DocumentTitle");
    case 13: return QStringLiteral("DuplexMode");
    case 14: return QStringLiteral("PaperSourceName");
    case 15: return QStringLiteral("ChangedBy");
    case 16: return QStringLiteral("GroupingExpression2");
    case 17: return QStringLiteral("GroupingExpression3");
    case 21: return QStringLiteral("ReportVersion");
    case 31: return QStringLiteral("ClearMargins");
    case 32: return QStringLiteral("ColumnCount");
    case 39: return QStringLiteral("Landscape");
    case 40: return QStringLiteral("RecordsPerPage");
    case 41: return QStringLiteral("PaperSizeName");
    case 51: return QStringLiteral("ForceNewPage");
    case 52: return QStringLiteral("OnFirstPage");
    case 53: return QStringLiteral("OnLastPage");
    case 54: return QStringLiteral("AdjustBottoms");
    case 101: case 222: return QStringLiteral("BackgroundColor");
    case 102: return QStringLiteral("Name");
    case 112: case 225: return QStringLiteral("LineColor");
    case 113: return QStringLiteral("BottomBorderVisible");
    case 114: return QStringLiteral("LeftBorderVisible");
    case 115: return QStringLiteral("RightBorderVisible");
    case 116: return QStringLiteral("TopBorderVisible");
    case 117: case 227: return QStringLiteral("PenStyle");
    case 118: case 228: return QStringLiteral("PenWidth");
    // These four rows show millimetres; the pixel properties named here only serve to tell whether
    // several objects agree. GetCommonPropString takes the shown number from HeightMM, LeftMM,
    // TopMM or WidthMM of the first object.
    case 131: return QStringLiteral("HeightPix");
    case 132: return QStringLiteral("LeftPix");
    case 133: return QStringLiteral("TopPix");
    case 134: return QStringLiteral("WidthPix");
    case 141: return QStringLiteral("Visible");
    case 142: return QStringLiteral("HyperLink");
    case 161: return QStringLiteral("OnPrint");
    case 162: return QStringLiteral("HighlightCondition");
    case 163: return QStringLiteral("HighlightBackgroundColor");
    case 171: return QStringLiteral("AutoStretch");
    case 172: case 181: return qobject_cast<const TKMLabel*>(Obj) ? QStringLiteral("Text") : QStringLiteral("Source");
    case 182: return QStringLiteral("Transparent");
    case 183: return QStringLiteral("Checked");
    case 184: return QStringLiteral("ConditionTrue");
    case 185: return QStringLiteral("ConditionFalse");
    case 186: return QStringLiteral("ImageType");
    case 191: return QStringLiteral("Align");
    case 192: return QStringLiteral("VertAlign");
    case 193: return QStringLiteral("AlignToParent");
    case 194: return QStringLiteral("AutoSize");
    case 195: return QStringLiteral("HideZeros");
    case 196: return QStringLiteral("WordWrap");
    case 197: return QStringLiteral("Mask");
    case 201: return QStringLiteral("Center");
    case 202: return QStringLiteral("Source");
    case 203: return QStringLiteral("Stretch");
    case 204: return QStringLiteral("IconIndex");
    case 223: return QStringLiteral("BrushStyle");
    case 226: return QStringLiteral("PenMode");
    case 229: return QStringLiteral("Shape");
    case 242: return QStringLiteral("FontBold");
    case 243: return QStringLiteral("FontCharset");
    case 244: return QStringLiteral("ForegroundColor");
    case 245: return QStringLiteral("FontItalic");
    case 246: return QStringLiteral("FontName");
    case 247: return QStringLiteral("FontSize");
    case 248: return QStringLiteral("FontStrikeOut");
    case 249: return QStringLiteral("FontUnderline");
    case 261: return QStringLiteral("TextIndent");
    case 262: return QStringLiteral("TextAngle");
    case 301: case 312: return QStringLiteral("Text");
    case 311: return QStringLiteral("CalcType");
    case 1242: return QStringLiteral("HighlightFontBold");
    case 1244: return QStringLiteral("HighlightForegroundColor");
    case 1245: return QStringLiteral("HighlightFontItalic");
    case 1246: return QStringLiteral("HighlightFontName");
    case 1247: return QStringLiteral("HighlightFontSize");
    case 1248: return QStringLiteral("HighlightFontStrikeOut");
    case 1249: return QStringLiteral("HighlightFontUnderline");
    default: return QString();
    }
}

// The rows whose text ApplyGridValues rewrites to the plain Yes or No word. ApplyToObject uses the
// same list to decide whether the text stands for a switch, so a new switch row has to be known in
// both places.
bool IsYesNoCode(qint32 Code)
{
    switch (Code) {
    case 5: case 31: case 51: case 52: case 53: case 54: case 113: case 114: case 115: case 116: case 141:
    case 171: case 193: case 194: case 195: case 196: case 201: case 203: case 242: case 245: case 248:
    case 249: case 1242: case 1245: case 1248: case 1249:
        return true;
    default:
        return false;
    }
}

QString Fixed2(double X) { return Format(QStringLiteral("%.2f"), {X}); }

// Identifier of Pascal: a letter or "_", then letters, digits and "_" (ASCII only).
bool IsValidIdent(const QString& S)
{
    // Without this test an empty string would pass, since the loop below would find no bad
    // character in it.
    if (S.isEmpty())
        return false;
    for (qsizetype I = 0; I < S.size(); ++I) {
        const char16_t C = S.at(I).unicode();
        const bool Alpha = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'_';
        // A digit is refused only in first place: "A1" passes, while "1A" fails at I = 0.
        if (!Alpha && (I == 0 || C < u'0' || C > u'9'))
            return false;
    }
    return true;
}

// The allowed range of a whole-number row code; false for a code that holds no whole number.
bool IntRange(qint32 Code, qint32& Min, qint32& Max)
{
    switch (Code) {
    case 7: Min = 1; Max = 9999; return true;               // copies
    case 32: Min = 1; Max = 100; return true;               // columns
    case 40: Min = 0; Max = 1000000; return true;           // records per page, 0: no limit
    case 118: case 228: Min = 0; Max = 100; return true;    // pen width
    case 204: Min = 0; Max = 9999; return true;             // icon index
    case 247: case 1247: Min = 1; Max = 1000; return true;  // font size
    case 261: Min = 0; Max = 1000; return true;             // text indent in pixels
    case 262: Min = -360; Max = 360; return true;           // text angle
    // Min and Max are left as the caller set them, so they mean something only after a result of
    // true.
    default: return false;
    }
}

// The allowed millimetres of an object's position or size.
bool MMRange(qint32 Code, double& Min, double& Max)
{
    // Both limits are allowed values. Sizes start at 0, while a position may be negative: -12
    // passes as a left edge (132) but not as a width (134).
    switch (Code) {
    case 131: case 134: Min = 0; Max = 3000; return true;
    case 132: case 133: Min = -3000; Max = 3000; return true;
    default: return false;
    }
}

// The column space and the four margins. They are kept out of MMRange because their upper limit
// depends on the page, which CheckValue works out. Code 34 lies between them but is not one of
// them.
bool IsPageMMCode(qint32 Code) { return Code == 33 || (Code >= 35 && Code <= 38); }

// The identifier of an enumeration value held in a variant (registered with Q_ENUM or
// Q_ENUM_NS); empty for a value that is no member.
QString EnumIdentifier(const QVariant& V)
{
    const QMetaType T = V.metaType();
    // For a registered enumeration Qt gives the meta-object of the class or namespace around it,
    // where the names of the values are kept. A null means that there are no names to look up.
    const QMetaObject* M = T.metaObject();
    if (!M)
        return QString();
    QByteArray Name(T.name());
    // indexOfEnumerator wants the bare name, so a type called "A::B" is searched as "B".
    const qsizetype Colon = Name.lastIndexOf("::");
    if (Colon >= 0)
        Name = Name.mid(Colon + 2);
    const int E = M->indexOfEnumerator(Name.constData());
    if (E < 0)
        return QString();
    qint64 Value = 0;
    // The value is read in the enumeration's own size. Reading a one-byte value as a wider integer
    // would take in bytes that do not belong to it.
    switch (T.sizeOf()) {
    case 1: Value = *static_cast<const quint8*>(V.constData()); break;
    case 2: Value = *static_cast<const quint16*>(V.constData()); break;
    case 4: Value = *static_cast<const qint32*>(V.constData()); break;
    default: Value = *static_cast<const qint64*>(V.constData()); break;
    }
    const char* Key = M->enumerator(E).valueToKey(int(Value));
    return Key ? QString::fromLatin1(Key) : QString();
}

// Whole text of a string list, lines separated by line breaks.
QString ListText(const QStringList& L) { return L.join(QLatin1Char('\n')); }

} // namespace

// Gives other units the limits that CheckValue applies, so both come from one table.
bool InspIntRange(qint32 Code, qint32& Min, qint32& Max)
{
    return IntRange(Code, Min, Max);
}

// Both pointers may be null: Report and Grid then give null, and ApplyGridValues stops early. The
// model enters itself as Designer of the form, so it must live as long as the form may call it.
TInspRowModel::TInspRowModel(TkmReportDesignerBox* Box, TInspFrm* Insp) : FBox(Box), FInsp(Insp)
{
    sNone = GetLangStr(40428);
    if (Insp)
        Insp->Designer = this;
}

TKMReport* TInspRowModel::Report() const { return FBox ? FBox->Report() : nullptr; }

TkmStringGridEx* TInspRowModel::Grid() const { return FInsp ? FInsp->Grid : nullptr; }

// The list is returned by value, so a copy taken before an edit stays the same while
// ApplyToObjects removes objects from the selection and selects them again.
QList<TKMPrintable*> TInspRowModel::SelectedObjects() const
{
    return FBox ? FBox->SelectedObjects() : QList<TKMPrintable*>();
}

// Class names in lower case, without repeats and in the order they first occur: two TKMShape
// objects and a TKMDBText give the two entries "tkmshape" and "tkmdbtext".
QStringList TInspRowModel::SelectedClassNames() const
{
    QStringList C;
    for (TKMPrintable* O : SelectedObjects()) {
        const QString N = QString::fromLatin1(O->metaObject()->className()).toLower();
        if (!C.contains(N))
            C << N;
    }
    return C;
}

// Finds a row by the text of its code, such as "102". The number holds only while the grid's rows
// stay as they are, so it is looked up just before use. -1 means that there is no grid or no such
// row.
qint32 TInspRowModel::GetRow(const QString& RowData) const
{
    TkmStringGridEx* G = Grid();
    if (!G)
        return -1;
    for (qint32 R = 0; R < G->RowCount(); ++R)
        if (InspRowCodeText(InspRowDataText(G, R)).compare(RowData, Qt::CaseInsensitive) == 0)
            return R;
    return -1;
}

// With a row number it only reads the value of that row. With a negative number it refreshes the
// whole grid and returns the text of the last row: with 10 rows, -1 makes the loop run from 0 to
// 9. A number past the end gives an empty string.
QString TInspRowModel::GetPropString(qint32 Row)
{
    TkmStringGridEx* G = Grid();
    if (!G)
        return QString();
    const qint32 First = Row < 0 ? 0 : Row;
    const qint32 Last = Row < 0 ? G->RowCount() - 1 : Row;
    const QList<TKMPrintable*> Sel = SelectedObjects();
    QString S;
    for (qint32 R = First; R <= Last && R < G->RowCount(); ++R) {
        const qint32 Code = InspRowCode(InspRowDataText(G, R));
        // From AbsIndex 3 on the rows describe the selected objects. Below that they describe the
        // report's options, which the null list stands for.
        S = AbsIndex > 2 ? GetCommonPropString(&Sel, Code) : GetCommonPropString(nullptr, Code);
        if (Row < 0)
            FInsp->SetRowValue(R, S);
    }
    return S;
}

// Throws away what was typed: the cell gets the value the report holds now, and the report itself
// is not touched. Refuse and RefreshRow both rely on this.
void TInspRowModel::Cancelling(qint32 Row)
{
    TkmStringGridEx* G = Grid();
    if (G && Row >= 0 && Row < G->RowCount())
        FInsp->SetRowValue(Row, GetPropString(Row));
}

QString TInspRowModel::GetObjectPropString(QObject* Obj, qint32 Code) const
{
    if (!Obj)
        return QString();
    const QString Name = PropertyName(Obj, Code);
    if (Name.isEmpty())
        return QString();
    // The properties are walked by hand because Qt's own lookup by name minds the case, while the
    // match here does not. The first match decides, and a type that is not listed below gives an
    // empty string.
    const QMetaObject* M = Obj->metaObject();
    for (int I = 0; I < M->propertyCount(); ++I) {
        const QMetaProperty P = M->property(I);
        if (Name.compare(QLatin1String(P.name()), Qt::CaseInsensitive) != 0)
            continue;
        const QVariant V = P.read(Obj);
        // Enumerations go first, as their types are not among the plain ones of the switch. The
        // result is the identifier and not the number, which is what GetCommonPropString hands to
        // StrToReportFormat and StrToDuplexMode.
        if (V.metaType().flags() & QMetaType::IsEnumeration)
            return EnumIdentifier(V);
        switch (V.typeId()) {
        case QMetaType::Bool:
            return YesNoText(V.toBool());
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::SChar:
        case QMetaType::Char:
            return QString::number(V.toLongLong());
        case QMetaType::QChar:
            return QString::number(V.toChar().unicode());
        case QMetaType::Float: case QMetaType::Double:
            return FloatToStr(V.toDouble());
        case QMetaType::QString:
            return V.toString();
        case QMetaType::QStringList:
            return ListText(V.toStringList());
        default:
            return QString();
        }
    }
    return QString();
}

QString TInspRowModel::GetCommonPropString(const QList<TKMPrintable*>* Objects, qint32 Code) const
{
    // A null list means the report's options, an empty list means that nothing is selected; the
    // two must not be mixed up.
    if (!Objects) {
        TKMReport* R = Report();
        if (!R)
            return QString();
        TkmReportPageOptions* PO = R->PageOptions();
        // Codes 8 and 9 belong to the data options, 31 to 50 to the page options and the rest to
        // the report options. Row 32 thus reads ColumnCount from the page options, and row 10
        // reads Author from the report options.
        QObject* Source = Code == 8 || Code == 9 ? static_cast<QObject*>(R->DataOptions())
                          : Code >= 31 && Code <= 50 ? static_cast<QObject*>(PO)
                                                     : static_cast<QObject*>(R->ReportOptions());
        const QString S = GetObjectPropString(Source, Code);
        switch (Code) {
        case 11: return S.isEmpty() ? S : ReportFormatToStr(StrToReportFormat(S).value_or(rfText));
        case 13: return S.isEmpty() ? GetLangStr(40428) : DuplexModeToStr(StrToDuplexMode(S).value_or(dpmNone));
        // PropertyName has no entry for these five length rows, so S is empty here and the getters
        // supply the number, shown with two decimals.
        case 33: return Fixed2(PO->ColumnSpaceMM());
        case 35: return Fixed2(PO->BottomMarginMM());
        case 36: return Fixed2(PO->LeftMarginMM());
        case 37: return Fixed2(PO->RightMarginMM());
        case 38: return Fixed2(PO->TopMarginMM());
        case 39: return OrientationToStr(IsYesText(S));
        default: return S;
        }
    }
    if (Objects->isEmpty())
        return QString();
    TKMPrintable* First = Objects->first();
    const QString S = GetObjectPropString(First, Code);
    // The raw texts are compared before they are turned into words. One object that differs
    // empties the row: pen widths 1 and 2 show nothing. ApplyGridValues later takes an empty cell
    // in such a selection as no change, except in rows 161 and 197.
    for (qsizetype I = 1; I < Objects->size(); ++I)
        if (GetObjectPropString(Objects->at(I), Code) != S)
            return QString();
    // The objects agree here, so the first one speaks for the whole list. Style rows hold a number
    // in S that is turned into its word, and an empty source (202) is shown as sNone.
    switch (Code) {
    case 117: case 227: return PenStyleToStr(S.toInt());
    case 223: return BrushStyleToStr(S.toInt());
    case 226: return PenModeToStr(S.toInt());
    case 229: return ShapeToStr(S.toInt());
    case 243: return FontCharsetToStr(S.toInt());
    case 191: return AlignToStr(S.toInt());
    case 192: return VertAlignToStr(S.toInt());
    case 311: return CalcTypeToStr(S.toInt());
    case 186: return ImageTypeToStr(StrToImageType(S));
    case 131: return Fixed2(First->HeightMM());
    case 132: return Fixed2(First->LeftMM());
    case 133: return Fixed2(First->TopMM());
    case 134: return Fixed2(First->WidthMM());
    case 202: return S.isEmpty() ? sNone : S;
    default: return S;
    }
}

// --- Applying ----------------------------------------------------------------------------------

void TInspRowModel::Refuse(qint32 ARow, const QString& Message)
{
    // The order matters: the cell gets its old value back before the move to its row, and the
    // throw comes last because nothing after it would run. As the method never returns, its
    // callers need no return of their own.
    Cancelling(ARow);
    if (Hooks.MoveToRow)
        Hooks.MoveToRow(ARow);
    throw Exception(Message);
}

// Returns quietly if the value may be applied and leaves through Refuse if not. A code belongs to
// one group at most, so each range branch ends the check. A row in no group, such as the
// description (1), is accepted as it is.
void TInspRowModel::CheckValue(qint32 ARow, qint32 Code, const QString& Value)
{
    TkmStringGridEx* G = Grid();
    const QString Caption = G ? G->Cells(0, ARow) : QString();
    qint32 Min = 0, Max = 0;
    if (IntRange(Code, Min, Max)) {
        qint32 N = 0;
        // Both limits are allowed: for the pen width (118) 0 and 100 pass, while -1 and 101 are
        // refused.
        if (!TryStrToInt(Value, N) || N < Min || N > Max)
            Refuse(ARow, Format(GetLangStrDef(46660, QStringLiteral("%s: enter a whole number from %d to %d.")),
                                {Caption, Min, Max}));
        return;
    }
    double X = 0, MinF = 0, MaxF = 0;
    if (MMRange(Code, MinF, MaxF)) {
        // The number is read with the user's own format settings. std::isfinite is needed because
        // both comparisons are false for a NaN, which would otherwise pass.
        if (!TryStrToFloat(Value, X, UserFormatSettings()) || !std::isfinite(X) || X < MinF || X > MaxF)
            Refuse(ARow, Format(GetLangStrDef(46661, QStringLiteral("%s: enter a number of millimetres from %s to %s.")),
                                {Caption, FloatToStr(MinF), FloatToStr(MaxF)}));
        return;
    }
    if (IsPageMMCode(Code)) {
        // The report is not tested for null here, as ApplyGridValues has already done so.
        const TkmReportPageOptions* PO = Report()->PageOptions();
        // The page in millimetres when the report knows it (0: unknown).
        const double PageW = PO->PageW() > 0 && PO->ScreenPixInMMx() > 0 ? PO->PageW() / PO->ScreenPixInMMx() : 0;
        const double PageH = PO->PageH() > 0 && PO->ScreenPixInMMy() > 0 ? PO->PageH() / PO->ScreenPixInMMy() : 0;
        // The range from 0 to 3000 holds even if the page size is unknown; the tests below can
        // only narrow it.
        bool Ok = TryStrToFloat(Value, X, UserFormatSettings()) && std::isfinite(X) && X >= 0 && X <= 3000;
        if (Ok) {
            // Two opposite margins must leave some room between them. On a page 210 mm wide with a
            // right margin of 10, a left margin of 199 passes (209 < 210) and one of 200 is
            // refused. The column space is compared with the page width alone.
            switch (Code) {
            case 33: Ok = PageW <= 0 || X < PageW; break;
            case 36: Ok = PageW <= 0 || X + PO->RightMarginMM() < PageW; break;
            case 37: Ok = PageW <= 0 || X + PO->LeftMarginMM() < PageW; break;
            case 35: Ok = PageH <= 0 || X + PO->TopMarginMM() < PageH; break;
            case 38: Ok = PageH <= 0 || X + PO->BottomMarginMM() < PageH; break;
            default: break;
            }
        }
        if (!Ok)
            Refuse(ARow, GetLangStrDef(40670, QStringLiteral("Enter a number of millimetres from 0, smaller than the page.")) +
                             QStringLiteral("\r\n\r\n") + Caption + QStringLiteral(": ") + Value);
        return;
    }
    const bool BadEnum = (Code == 11 && !StrToReportFormat(Value)) || (Code == 13 && !StrToDuplexMode(Value));
    if (BadEnum)
        Refuse(ARow, Format(GetLangStrDef(46662, QStringLiteral("%s: \"%s\" is none of the listed values.")),
                            {Caption, Value}));
}

// Shows the report's current value for a code again. A code that has no row in the grid at the
// moment is passed over.
void TInspRowModel::RefreshRow(qint32 Code)
{
    const qint32 R = GetRow(QString::number(Code));
    if (R >= 0)
        Cancelling(R);
}

// The value takes the way through the cell because ApplyGridValues reads it from there, so it gets
// the same tidying and checks as typed text. A row of -1 from GetRow, or an empty selection,
// changes nothing.
void TInspRowModel::ApplyRowValue(qint32 Row, const QString& Value)
{
    TkmStringGridEx* G = Grid();
    if (!G || Row < 0 || Row >= G->RowCount() || SelectedObjects().isEmpty())
        return;
    FInsp->SetRowValue(Row, Value);
    ApplyGridValues(Row);
}

// Applies a value to a row that may lie under a collapsed one. The collapsed row is opened for the
// time of the edit and closed again afterwards; one that is not collapsed is left alone.
void TInspRowModel::ApplyHiddenRowValue(qint32 ExpandingRow, const QString& sRow, const QString& Value)
{
    TkmStringGridEx* G = Grid();
    if (!G || SelectedObjects().isEmpty())
        return;
    if (G->ExpandableRows().RowStatus(ExpandingRow) != ersCollapsed) {
        ApplyRowValue(GetRow(sRow), Value);
        return;
    }
    G->ExpandableRows().ExpandRow(ExpandingRow);
    // A destructor closes the row because ApplyRowValue leaves by an exception when the value is
    // refused, and a plain call placed after it would then be skipped.
    struct TCollapse {
        TkmStringGridEx* G;
        qint32 Row;
        ~TCollapse() { G->ExpandableRows().CollapseRow(Row); }
    } Collapse{G, ExpandingRow};
    // GetRow must run after the expansion, since opening a row can change which rows there are and
    // how they are numbered.
    ApplyRowValue(GetRow(sRow), Value);
}

void TInspRowModel::ApplyGridValues(qint32 ARow)
{
    TkmStringGridEx* G = Grid();
    TKMReport* R = Report();
    if (!G || !R || !FBox || ARow < 0 || ARow >= G->RowCount())
        return;
    const QString Data = InspRowDataText(G, ARow);
    if (Data.isEmpty())
        return;
    const qint32 Code = InspRowCode(Data);
    // With two or more objects an empty cell can simply mean that their values differ, so it must
    // not be written to them. Rows 161 and 197 are the exception: there an empty text is applied
    // and clears the value of the whole selection.
    const bool AllowEmpty = SelectedObjects().size() < 2 || Code == 161 || Code == 197;
    if (AbsIndex >= 3 && FBox->SelectType() == -1)
        return;
    QString Value = G->Cells(1, ARow);
    // These five rows keep their text exactly as typed, including spaces at the ends; in the
    // others the spaces are cut off first.
    if (Code != 1 && Code != 2 && Code != 4 && Code != 301 && Code != 312) {
        Value = Value.trimmed();
        if (!Value.isEmpty() || AllowEmpty) {
            if (IsYesNoCode(Code)) {
                // An empty cell stays empty when SelectType is 0 and the band index is negative.
                // Otherwise even an empty text becomes one of the two words.
                if (!(Value.isEmpty() && FBox->SelectType() == 0 && FBox->BandIndex() < 0))
                    Value = YesNoText(IsYesText(Value));
            } else if (Code == 39) {
                // The text is turned into its value and back, so the cell ends up with the usual
                // word for that value, whichever accepted form was typed. The next three branches
                // do the same.
                Value = OrientationToStr(StrToOrientation(Value));
            } else if (Code == 191) {
                Value = AlignToStr(StrToAlign(Value));
            } else if (Code == 192) {
                Value = VertAlignToStr(StrToVertAlign(Value));
            } else if (Code == 311) {
                Value = CalcTypeToStr(StrToCalcType(Value));
            } else if (Code == 246 || Code == 1246) {
                Value = TKMFontCombo::FamilyName(Value);
            } else if (Code == 11 || Code == 13) {
                // A typed identifier or leading part shows as the whole word of the value.
                if (Code == 11) {
                    if (const auto F = StrToReportFormat(Value))
                        Value = ReportFormatToStr(*F);
                } else if (const auto D = StrToDuplexMode(Value)) {
                    Value = DuplexModeToStr(*D);
                }
            }
        }
        // The cell takes the tidied text before the check. That does no harm to a refused edit,
        // because Refuse puts the report's value back.
        if (Value != G->Cells(1, ARow))
            FInsp->SetRowValue(ARow, Value);
    }
    // Options are checked even when the text is empty. The check must come first, as
    // ApplyToOptions converts numbers without testing them.
    if (AbsIndex < 3) {
        CheckValue(ARow, Code, Value);
        ApplyToOptions(Code, Value);
    } else {
        // If two objects differ in width, row 134 is empty. Without this test, an apply on that
        // untouched cell would be checked as a number although nothing is to be written.
        if (!Value.isEmpty() || AllowEmpty)
            CheckValue(ARow, Code, Value);
        ApplyToObjects(ARow, Code, Value, AllowEmpty);
    }
}

void TInspRowModel::ApplyToOptions(qint32 Code, const QString& Value)
{
    TKMReport* R = Report();
    TkmReportReportOptions* RO = R->ReportOptions();
    TkmReportPageOptions* PO = R->PageOptions();
    TkmReportDataOptions* DO = R->DataOptions();
    auto MM = [&Value] { return float(StrToFloat(Value, UserFormatSettings())); };
    switch (Code) {
    // The pair of carriage return and line feed stands first in the pattern so that it counts as
    // one break; two lines parted by it give two entries and not three. An empty text gives an
    // empty list, where split alone would give one empty entry.
    case 0: RO->SetVariables(Value.isEmpty() ? QStringList() : Value.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))); break;
    case 1: RO->SetDescription(Value); break;
    case 2: RO->SetGroupingExpression1(Value); break;
    case 4: RO->SetPrinterName(Value); break;
    case 5: RO->SetSelectPrinter(IsYesText(Value)); break;
    case 7: RO->SetPrinterCopies(StrToInt(Value)); break;
    case 8: DO->SetFilter(Value); break;
    case 9: DO->SetSortOrder(Value); break;
    case 10: RO->SetAuthor(Value); break;
    // A text without a matching format leaves the option as it is; the duplex mode (13) works the
    // same way.
    case 11: RO->SetFormat(StrToReportFormat(Value).value_or(RO->Format())); break;
    case 12: RO->SetDocumentTitle(Value); break;
    case 13: RO->SetDuplexMode(StrToDuplexMode(Value).value_or(RO->DuplexMode())); break;
    case 14: RO->SetPaperSourceName(Value); break;
    case 15: RO->SetChangedBy(Value); break;
    case 16: RO->SetGroupingExpression2(Value); break;
    case 17: RO->SetGroupingExpression3(Value); break;
    case 21: RO->SetReportVersion(Value); break;
    case 31: PO->SetClearMargins(IsYesText(Value)); break;
    case 32: PO->SetColumnCount(StrToInt(Value)); break;
    case 33: PO->SetColumnSpaceMM(MM()); break;
    case 35: PO->SetBottomMarginMM(MM()); break;
    case 36: PO->SetLeftMarginMM(MM()); break;
    case 37: PO->SetRightMarginMM(MM()); break;
    case 38: PO->SetTopMarginMM(MM()); break;
    case 39: PO->SetLandscape(StrToOrientation(Value)); break;
    case 40: PO->SetRecordsPerPage(StrToInt(Value)); break;
    case 41: PO->SetPaperSizeName(Value); break;
    default: return;
    }
    // What follows only redraws and informs, so it is left out while the report counts as
    // unmodified.
    if (!R->Modified())
        return;
    // The column count and the four margins affect the whole surface, so more than the selection
    // is drawn again.
    if (Code == 32 || (Code >= 35 && Code <= 38))
        FBox->RedrawArea(darAll);
    if ((Code == 4 || Code == 5 || Code == 39 || Code == 41) && Hooks.PageOptionsChanged)
        Hooks.PageOptionsChanged();
}

namespace {

// A label or data picture in a band whose objects can form columns.
bool InColumnBand(TKMPrintable* Obj)
{
    if (!qobject_cast<TKMLabel*>(Obj) && !qobject_cast<TKMDBImage*>(Obj))
        return false;
    // The direct owner must be a band, and its index must lie in 2 to 7 or 9 to 12. An object on
    // band 0, 1 or 8 does not count, nor does one whose owner is something else.
    const auto* Band = qobject_cast<TKMBand*>(Obj->Owner());
    if (!Band)
        return false;
    const qint32 I = Band->BandIndex();
    return (I >= 2 && I <= 7) || (I >= 9 && I <= 12);
}

} // namespace

// Works in a fixed order: gather the changes, execute them, fit the labels, end automatic columns
// if needed, close the transaction, then refresh the views. If a transaction is already open on
// entry, the steps from executing to closing are skipped here and only the first and the last are
// done.
void TInspRowModel::ApplyToObjects(qint32 ARow, qint32 Code, const QString& Value, bool AllowEmpty)
{
    TKMReport* R = Report();
    TFlags F;
    FBox->RedrawArea(darSelection);
    const QList<TKMPrintable*> Sel = SelectedObjects();
    TUndoRedoManager* Mgr = R->UndoRedoManager();
    // Only the call that opened the transaction may end it; ending one that was already open would
    // cut the outer undo step short.
    const bool Own = !Mgr->InTransaction();
    if (Own)
        Mgr->BeginTransaction();
    // ApplyToObject reads both of these: the flag tells it to leave the fitting of labels to the
    // steps below, and the list holds the names given so far in this edit, so it must start empty.
    FOwnTransaction = Own;
    FNamesGiven.clear();

    // The colour rows show what the objects now hold, also after a refused edit.
    auto RefreshColourRows = [this, Code] {
        switch (Code) {
        case 101: case 112: case 163: case 225: case 244: case 1244: RefreshRow(Code); break;
        // The colour (222) and the brush style (223) affect each other in ApplyToObject, so an
        // edit of one shows both rows anew.
        case 222: case 223: RefreshRow(222); RefreshRow(223); break;
        default: break;
        }
    };
    QList<QPoint> Before;   // LeftPix, WidthPix of each object before the edit
    // Stored in the order of Sel, so that Before.at(I) belongs to Sel.at(I) in the comparison
    // further down.
    for (TKMPrintable* O : Sel)
        Before.append(QPoint(O->LeftPix(), O->WidthPix()));
    qint32 Executed = 0;
    try {
        // In a transaction opened here the changes wait for ExecCommandGroup. If the third object
        // refuses its value, the first two are therefore still unchanged.
        for (TKMPrintable* O : Sel)
            ApplyToObject(O, ARow, Code, Value, AllowEmpty, F);
        if (Own) {
            Executed = Mgr->ExecCommandGroup();
            // With the values in place: labels fit their new text or font, and an object of a
            // column band that moved or changed its width ends the automatic columns. Both join
            // the same undo step.
            for (qsizetype I = 0; I < Sel.size(); ++I) {
                TKMPrintable* O = Sel.at(I);
                auto* L = qobject_cast<TKMLabel*>(O);
                // Only edits that set Geometry call for a new fit. A new text colour, for example,
                // does not.
                if (L && F.Geometry && R->Modified())
                    L->AdjustBounds(nullptr, L->Text(), true);
            }
            Executed += Mgr->ExecCommandGroup();
            for (qsizetype I = 0; I < Sel.size(); ++I) {
                TKMPrintable* O = Sel.at(I);
                // x holds the old left edge and y the old width. A label that stood at 100 with a
                // width of 50 and was fitted to 63 keeps its left edge, but 50 differs from 63, so
                // Columns is set.
                if (InColumnBand(O) && (O->LeftPix() != Before.at(I).x() || O->WidthPix() != Before.at(I).y()))
                    F.Columns = true;
            }
            if (F.Geometry && F.Columns && R->Modified() && R->ReportOptions()->EnableColumns()) {
                R->ReportOptions()->SetEnableColumns(false);
                // The switch is queued like the other changes, so it needs a run of its own before
                // the transaction ends.
                Executed += Mgr->ExecCommandGroup();
            }
        }
    } catch (...) {
        if (Own) {
            // Commands that never ran are dropped with the transaction: no step is recorded.
            Mgr->EndTransaction();
            RefreshColourRows();
        }
        // The exception goes on to the caller, and the view updates below do not take place.
        throw;
    }
    if (Own) {
        // The undo step is closed before OnChange tells others about it, and OnChange stays quiet
        // if no command was executed.
        Mgr->EndTransaction();
        if (Executed > 0 && R->OnChange)
            R->OnChange(nullptr);
        RefreshColourRows();
    }

    // The height or visibility of a band can shift what lies around it, so the whole surface is
    // drawn again.
    if (F.Band) {
        FBox->UpdateSelectRect();
        FBox->RedrawArea(darAll);
    }
    if (F.Name) {
        if (Hooks.UpdateTree)
            Hooks.UpdateTree();
        // Takes the objects out of the selection and selects them again. The second argument tells
        // whether others are still selected: for a single object it is false, for two it is true
        // both times. The loop runs over the copy in Sel, because the selection of FBox changes
        // meanwhile.
        for (TKMPrintable* O : Sel) {
            FBox->RemoveObjectFromSelection(O);
            FBox->SelectReportObject(O, !FBox->SelectedObjects().isEmpty());
        }
    }
    if (R->Modified() && Hooks.UpdateLayout)
        Hooks.UpdateLayout();
    if (F.Geometry) {
        // After a band edit the rectangle has already been updated above.
        if (R->Modified() && !F.Band)
            FBox->UpdateSelectRect();
        if (F.Columns && Hooks.UpdateColState)
            Hooks.UpdateColState();
        // Fitting can leave a label with another height, left edge or width than before, so these
        // three rows are read again from the objects.
        for (qint32 C : {131, 132, 134})
            RefreshRow(C);
    }
    if (R->Modified()) {
        if (F.Text && Hooks.UpdateTextControls)
            Hooks.UpdateTextControls();
        FBox->RedrawArea(darSelection);
    }
    if (Hooks.RepaintStatusBar)
        Hooks.RepaintStatusBar();
}

// Makes the change for one object and notes in F what ApplyToObjects has to update afterwards. A
// code that does not suit the object's class is mostly passed over without an error, which lets
// one edit run over a mixed selection.
void TInspRowModel::ApplyToObject(TKMPrintable* Obj, qint32 /*ARow*/, qint32 Code, const QString& Value, bool AllowEmpty,
                                  TFlags& F)
{
    if (Value.isEmpty() && !AllowEmpty)
        return;
    TKMReport* R = Report();
    // Transparent (182) and Checked (183) hold Yes/No values too, though their text is not
    // normalised.
    const bool B = (IsYesNoCode(Code) || Code == 182 || Code == 183) && Code != 5 && Code != 31 && IsYesText(Value);
    const qint32 OldLeft = Obj->LeftPix(), OldWidth = Obj->WidthPix();
    auto* Band = qobject_cast<TKMBand*>(Obj);
    auto* Label = qobject_cast<TKMLabel*>(Obj);
    auto* Image = qobject_cast<TKMImage*>(Obj);
    auto* Check = qobject_cast<TKMCheckbox*>(Obj);
    auto MM = [&Value] { return float(StrToFloat(Value, UserFormatSettings())); };
    // Sets or clears one bit and keeps the others: 1 is bold, 2 italic, 4 strike-out and 8
    // underline. Style 5 becomes 7 when italic is switched on, and 4 when bold is switched off.
    // Label must not be null, which the cases below test first.
    auto HiBit = [Label, B](qint32 Bit) {
        Label->SetHighlightFontStyle(B ? Label->HighlightFontStyle() | Bit : Label->HighlightFontStyle() & ~Bit);
    };
    switch (Code) {
    case 51: case 52: case 53: case 54:
        if (Band) {
            if (Code == 51) Band->SetForceNewPage(B);
            else if (Code == 52) Band->SetOnFirstPage(B);
            else if (Code == 53) Band->SetOnLastPage(B);
            else Band->SetAdjustBottoms(B);
        }
        break;
    case 101: Obj->SetBackgroundColor(Value); break;
    case 102: {
        // An unchanged name leaves early and does not set the Name flag, so this object alone
        // causes no update of the tree.
        if (Value == Obj->Name())
            break;
        // Refuse throws, so the search below only sees a valid identifier.
        if (!IsValidIdent(Value))
            Refuse(GetRow(QStringLiteral("102")),
                   GetLangStrDef(39, QStringLiteral("The name is no valid identifier.")));
        // A name given to an earlier object of this edit is taken too, though its rename has
        // not run yet.
        // Bands and the option components keep their names too: a template with two components
        // of one name could not be read back.
        TKMComponent* Other = R->FindComponentByName(Value);
        // Finding the object itself is no clash. If two selected objects are given the new name
        // "Total", the first one enters it in FNamesGiven and the second finds it there and
        // refuses, which drops the whole edit when ApplyToObjects opened the transaction.
        bool Taken = (Other && Other != Obj) || FNamesGiven.contains(Value, Qt::CaseInsensitive);
        for (qint32 I = 0; I < ReportBandCount && !Taken; ++I)
            Taken = R->Bands(I) != Obj && R->Bands(I)->Name().compare(Value, Qt::CaseInsensitive) == 0;
        for (const TKMComponent* C : {static_cast<TKMComponent*>(R->ReportOptions()),
                                      static_cast<TKMComponent*>(R->PageOptions()),
                                      static_cast<TKMComponent*>(R->DataOptions())})
            Taken = Taken || C->Name().compare(Value, Qt::CaseInsensitive) == 0;
        if (Taken)
            Refuse(GetRow(QStringLiteral("102")),
                   Format(GetLangStrDef(40, QStringLiteral("An object named %s already exists.")), {Value}));
        Obj->ChangeName(Value);
        FNamesGiven << Value;
        F.Name = true;
        break;
    }
    case 112: Obj->SetLineColor(Value); break;
    case 113: Obj->SetBottomBorderVisible(B); F.Geometry = true; break;
    case 114: Obj->SetLeftBorderVisible(B); F.Geometry = true; break;
    case 115: Obj->SetRightBorderVisible(B); F.Geometry = true; break;
    case 116: Obj->SetTopBorderVisible(B); F.Geometry = true; break;
    case 117: case 227: Obj->SetPenStyle(StrToPenStyle(Value)); break;
    case 118: Obj->SetPenWidth(StrToInt(Value)); F.Geometry = true; break;
    case 131:
        // A label with automatic size follows its text, so a typed height is passed over. Geometry
        // is set all the same, and row 131 then shows the real height again. The width (134) is
        // treated alike.
        if (!(Label && Label->AutoSize()))
            Obj->SetHeightMM(MM());
        F.Geometry = true;
        F.Band = Band != nullptr;
        break;
    case 132: Obj->SetLeftMM(MM()); F.Geometry = true; break;
    case 133: Obj->SetTopMM(MM()); F.Geometry = true; break;
    case 134:
        if (!(Label && Label->AutoSize()))
            Obj->SetWidthMM(MM());
        F.Geometry = true;
        break;
    case 141:
        Obj->SetVisible(B);
        // The tree gets 2 for a visible object and 1 for a hidden one.
        if (Hooks.SetTreeStateImage)
            Hooks.SetTreeStateImage(Obj, B ? 2 : 1);
        F.Band = Band != nullptr;
        break;
    case 142: Obj->SetHyperLink(Value); break;
    case 161: Obj->SetOnPrint(Value); break;
    case 162: Obj->SetHighlightCondition(Value); break;
    case 163: Obj->SetHighlightBackgroundColor(Value); break;
    case 171:
        if (Band) {
            // Of the bands only the data band takes this value; another band in the selection
            // stays as it was.
            if (Band->BandIndex() == biData)
                Band->SetAutoStretch(B);
        } else if (Label) {
            Label->SetAutoStretch(B);
        }
        F.Geometry = true;
        break;
    case 172:
        // Image is used here without a test of its own, so both classes must derive from TKMImage.
        if (qobject_cast<TKMFileImage*>(Obj) || qobject_cast<TKMFileIcon*>(Obj))
            Image->SetSource(Value.trimmed());
        else if (auto* FT = qobject_cast<TKMFileText*>(Obj))
            FT->SetText(Value.trimmed());
        break;
    case 181: case 202:
        // The source of a picture or check box is stored in upper case by the rules of the user's
        // locale, while the text of a TKMDBText keeps its spelling.
        if (auto* DI = qobject_cast<TKMDBImage*>(Obj))
            DI->SetSource(UserLocale().toUpper(Value));
        else if (auto* DC = qobject_cast<TKMDBCheckbox*>(Obj))
            DC->SetSource(UserLocale().toUpper(Value));
        else if (auto* DT = qobject_cast<TKMDBText*>(Obj))
            DT->SetText(Value);
        break;
    case 182:
        if (Check)
            Check->SetTransparent(B);
        else if (Image)
            Image->SetTransparent(B);
        break;
    case 183: if (Check) Check->SetChecked(B); break;
    case 184: if (auto* DC = qobject_cast<TKMDBCheckbox*>(Obj)) DC->SetConditionTrue(Value); break;
    case 185: if (auto* DC = qobject_cast<TKMDBCheckbox*>(Obj)) DC->SetConditionFalse(Value); break;
    case 186: if (Image) Image->SetImageType(StrToImageType(Value)); break;
    case 191:
        if (Label) {
            Label->SetAlign(StrToAlign(Value));
            F.Geometry = Label->AlignToParent();
        }
        break;
    case 192: if (Label) Label->SetVertAlign(StrToVertAlign(Value)); break;
    case 193:
        if (Obj->AlignToParent() != B)
            Obj->SetAlignToParent(B);
        F.Geometry = true;
        break;
    case 194: if (Label) { Label->SetAutoSize(B); F.Geometry = true; } break;
    case 195: if (Label) Label->SetHideZeros(B); break;
    case 196: if (Label) { Label->SetWordWrap(B); F.Geometry = true; } break;
    case 197:
        if (auto* E = qobject_cast<TKMExpression*>(Obj))
            E->SetMask(Value);
        else if (auto* DT = qobject_cast<TKMDBText*>(Obj))
            DT->SetMask(Value);
        break;
    case 201: if (Image) Image->SetCenter(B); break;
    case 203: if (Image) Image->SetStretch(B); break;
    case 204: if (auto* FI = qobject_cast<TKMFileIcon*>(Obj)) FI->SetIconIndex(StrToInt(Value)); break;
    case 222:
        Obj->SetBackgroundColor(Value);
        if (Obj->BrushStyle() == 1 && Obj->BackgroundColor().compare(QLatin1String("#FFFFFF"), Qt::CaseInsensitive) != 0)
            Obj->SetBrushStyle(0);
        break;
    case 223: {
        const qint32 Style = StrToBrushStyle(Value);
        Obj->SetBrushStyle(Style);
        // Brush style 1 goes with a white background, so choosing it sets the colour as well.
        if (Style == 1)
            Obj->SetBackgroundColor(QStringLiteral("#FFFFFF"));
        break;
    }
    case 225: Obj->SetLineColor(Value); break;
    case 226: Obj->SetPenMode(StrToPenMode(Value)); break;
    case 228: Obj->SetPenWidth(StrToInt(Value)); break;
    case 229: if (auto* S = qobject_cast<TKMShape*>(Obj)) S->SetShape(StrToShape(Value)); break;
    case 242: if (Label) { Label->SetFontBold(B); F.Geometry = true; } break;
    case 245: if (Label) { Label->SetFontItalic(B); F.Geometry = true; } break;
    case 243: if (Label) Label->SetFontCharset(StrToFontCharset(Value)); break;
    case 244: if (Label) Label->SetForegroundColor(Value); break;
    case 246: if (Label) { Label->SetFontName(Value); F.Geometry = true; } break;
    case 247: if (Label) { Label->SetFontSize(StrToInt(Value)); F.Geometry = true; } break;
    // Strike-out and underline do not set Geometry, unlike bold and italic above, so they cause no
    // new fit of the label.
    case 248: if (Label) Label->SetFontStrikeOut(B); break;
    case 249: if (Label) Label->SetFontUnderline(B); break;
    case 261: if (Label) { Label->SetTextIndent(StrToInt(Value)); F.Geometry = true; } break;
    case 262: if (Label) { Label->SetTextAngle(StrToInt(Value)); F.Geometry = true; } break;
    case 301: case 312: if (Label) { Label->SetText(Value); F.Geometry = true; } break;
    case 311: if (auto* E = qobject_cast<TKMExpression*>(Obj)) E->SetCalcType(StrToCalcType(Value)); break;
    // The four highlight styles share one number that HiBit changes bit by bit. Bold and italic
    // ask for a new fit, bits 4 and 8 further down do not.
    case 1242: if (Label) { HiBit(1); F.Geometry = true; } break;
    case 1245: if (Label) { HiBit(2); F.Geometry = true; } break;
    case 1244: if (Label) Label->SetHighlightForegroundColor(Value); break;
    case 1246: if (Label) { Label->SetHighlightFontName(Value); F.Geometry = true; } break;
    case 1247: if (Label) { Label->SetHighlightFontSize(StrToInt(Value)); F.Geometry = true; } break;
    case 1248: if (Label) HiBit(4); break;
    case 1249: if (Label) HiBit(8); break;
    default: break;
    }
    // Catches changes that take effect at once. While they are only queued these numbers are still
    // the old ones, which is why ApplyToObjects compares again after the run.
    if (InColumnBand(Obj) && (Obj->LeftPix() != OldLeft || Obj->WidthPix() != OldWidth))
        F.Columns = true;
    if (Label && R->Modified()) {
        F.Text = true;
        // In a transaction of this model the fitting waits until the values have run.
        if (F.Geometry && !FOwnTransaction)
            Label->AdjustBounds(nullptr, Label->Text(), true);
    }
}
