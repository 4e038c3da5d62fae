/*
 * Turns records into XML text, with FXMLSchema selecting between the attribute form (1) and the
 * element form (any other value). CheckMappings has to run before output starts, because WriteCell
 * puts the target names into the markup without escaping them. WriteHeader opens the outer
 * elements and WriteFooter closes them, so the schema and the root tag name must not change in
 * between. For a record, WriteRowData writes the surrounding markup and leaves the cells to the
 * base class, which comes back through WriteCell. SeekAppendPosition relies on the closing tag
 * that WriteFooter writes to find where further rows belong.
 */
#include "kmExport_XML.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExport_XmlText.h"
#include "kmRtlCodecs.h"

namespace {
// Runs during static initialization, so the class is registered without an explicit call from
// elsewhere.
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2XML>();
    return true;
}();

// The types accepted here have null characters removed in WriteCell and are the only ones that can
// become CDATA sections.
bool IsTextType(TFieldType T)
{
    switch (T) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftOraClob:
    case ftFixedWideChar: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// The digits, the sign and the decimal point of a number text, and its exponent ("1,234" gives
// "1234", "+5" gives "5", "1.5E+20" stays).
QString NumericText(const QString& S)
{
    QString R;
    R.reserve(S.size());
    // An exponent letter counts only after a kept digit and before a digit or sign, and a plus
    // only directly after that letter. In "1.5E+20" both stay, while the E of "EUR 5" is dropped
    // and "5" remains.
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S[I];
        if (C.isDigit() || C == u'-' || C == u'.') {
            R += C;
        } else if ((C == u'E' || C == u'e') && !R.isEmpty() && R.back().isDigit() && I + 1 < S.size()
                   && (S[I + 1].isDigit() || S[I + 1] == u'+' || S[I + 1] == u'-')) {
            R += C;
        } else if (C == u'+' && !R.isEmpty() && (R.back() == u'E' || R.back() == u'e')) {
            R += C;
        }
    }
    return R;
}

// The result carries its own quotes and may bring a second attribute along, as in "i4"
// SUBTYPE="Autoinc", so the caller appends it directly after fieldtype= and adds no quotes.
QString FieldTypeAttribute(TFieldType T, const TField* Field)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftShortint: return QStringLiteral("\"i4\"");
    case ftAutoInc: return QStringLiteral("\"i4\" SUBTYPE=\"Autoinc\"");
    case ftBoolean: return QStringLiteral("\"boolean\"");
    case ftFloat: case ftBCD: case ftExtended: case ftSingle: return QStringLiteral("\"r8\"");
    case ftCurrency: return QStringLiteral("\"r8\" SUBTYPE=\"Money\"");
    case ftDate: return QStringLiteral("\"date\"");
    case ftTime: return QStringLiteral("\"time\"");
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: return QStringLiteral("\"datetime\"");
    default: break;
    }
    // Types without a case above are described as strings; 254 is the width when there is no field
    // to ask.
    qint32 W = 254;
    if (Field) {
        // Byte fields get twice their size plus 2, capped at 254: size 16 gives 34, size 200 gives
        // 254 instead of 402.
        if (T == ftBytes || T == ftVarBytes)
            W = qMin(Field->Size() * 2 + 2, 254);
        else
            W = Field->Size();
    }
    return QStringLiteral("\"string\" WIDTH=\"%1\"").arg(W);
}
} // namespace

TKMExport2XML::TKMExport2XML(QObject* Parent) : TKMExport(Parent) {}

QString TKMExport2XML::MakeXmlName(const QString& Name, qint32 Index) const
{
    static const QString Unsafe = QStringLiteral(" !\"#$%&'()*+,/:;<=>?@\\^`|~");
    QString N = Name;
    for (QChar& C : N)
        if (Unsafe.contains(C))
            C = u'_';
    // What else cannot stand in an element or attribute name (brackets, control characters, a
    // digit first) is made valid too.
    N = kmExportXml::ValidName(N);
    // The mapping at Index is skipped, otherwise a name already stored there would clash with
    // itself. The comparison is case-sensitive, as XML names are.
    auto Taken = [&](const QString& Candidate) {
        for (int I = 0; I < Mappings()->Count(); ++I)
            if (I != Index && Mappings()->GetItem(I)->TrgFieldName() == Candidate)
                return true;
        return false;
    };
    // The digits pile up on the name instead of replacing each other: with "A" and "A1" taken, "A"
    // becomes "A1" and then "A12". The name grows each round, so the loop ends.
    for (int Counter = 0; Taken(N);)
        N += QString::number(++Counter);
    return N;
}

void TKMExport2XML::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    // With no active data set the mappings stay unchecked, so a later call can still build them.
    if (Mappings()->Checked() || !DS || !DS->Active())
        return;
    TFieldMappings* Maps = Mappings();
    if (Maps->Count() == 0) {
        if (IKMExportGrid* G = DBGrid()) {
            for (int C = 0; C < G->ColumnCount(); ++C) {
                if (!G->ColumnVisible(C) && !IncludeInvisibleColumns())
                    continue;
                // The mapping is added before its name is made, so its own index is Count() - 1. C
                // would be wrong once a hidden column has been skipped.
                TFieldMapping* M = Maps->Add();
                M->SetSrcFieldName(G->ColumnFieldName(C));
                M->SetTrgFieldName(MakeXmlName(G->ColumnFieldName(C), Maps->Count() - 1));
            }
        } else {
            for (int I = 0; I < DS->FieldCount(); ++I) {
                TFieldMapping* M = Maps->Add();
                M->SetSrcFieldName(DS->Fields()[I].FieldName());
                M->SetTrgFieldName(MakeXmlName(DS->Fields()[I].FieldName(), I));
            }
        }
    } else {
        Maps->CheckForInvalid();
        for (int I = 0; I < Maps->Count(); ++I) {
            TFieldMapping* M = Maps->GetItem(I);
            // An empty target name stays empty, because WriteCell takes it as a column to leave
            // out.
            if (!M->TrgFieldName().isEmpty())
                M->SetTrgFieldName(MakeXmlName(M->TrgFieldName(), I));
        }
    }
    InitializeFieldMappingExpressions(Maps);
    if (MappingsOverride() && MappingsOverride()->Count() > 0) {
        InitializeFieldMappingExpressions(MappingsOverride());
        ApplyMappingsOverride();
    }
    // Set last, so that an exception in a step above leaves the mappings marked as unchecked.
    Maps->SetChecked(true);
}

// Gives null for expressions. A negative Column means the grid column is looked up by field name;
// a field the grid does not have is then looked up in the data set itself.
const TField* TKMExport2XML::SourceField(int Column, const TFieldMapping* M) const
{
    TDataSet* DS = SrcDataset();
    if (!DS || M->SrcIsExpression())
        return nullptr;
    if (DBGrid()) {
        const int C = Column >= 0 ? Column : DBGrid()->ColIndexByName(M->SrcFieldName());
        if (C >= 0)
            return DS->FindField(DBGrid()->ColumnFieldName(C));
    }
    return DS->FindField(M->SrcFieldName());
}

void TKMExport2XML::WriteHeader()
{
    PrepareEncoding();
    // An XML declaration may stand only at the very start, so later tables written into the same
    // file skip it and the byte order mark.
    if (!(MultipleToOneFile() && MultiExportItemIndex() != 0)) {
        WriteBOM();
        PutLine(kmExportXml::Declaration(EncodingObj(), FXMLSchema < 2));
    }
    if (OnAfterWriteHeader)
        OnAfterWriteHeader(this);
    if (FXMLSchema != 1) {
        // This text enters the tag unescaped, so it must already be well-formed attributes, such
        // as a="1".
        const QString RS = FXMLRSName.trimmed();
        PutLine(u'<' + FXMLRSTagName + (RS.isEmpty() ? QString() : u' ' + RS) + u'>');
        return;
    }
    PutLine(QStringLiteral("<DATAPACKET Version=\"2.0\">"));
    PutLine(QStringLiteral("<METADATA>"));
    PutLine(QStringLiteral("<FIELDS>"));
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const TFieldMapping* M = Mappings()->GetItem(I);
        const TField* F = SourceField(-1, M);
        // A source field that is not found gives ftUnknown, which ends up as a string of width
        // 254.
        const TFieldType T = M->SrcIsExpression() ? M->SrcFieldType() : (F ? F->DataType() : ftUnknown);
        QString Line = QStringLiteral("<FIELD attrname=\"") + kmExportXml::AttributeText(M->TrgFieldName())
            + QStringLiteral("\" fieldtype=") + FieldTypeAttribute(T, F);
        if (F && F->Required())
            Line += QStringLiteral(" required=\"true\"");
        if (F && F->ReadOnly())
            Line += QStringLiteral(" readonly=\"true\"");
        PutLine(Line + QStringLiteral("/>"));
    }
    PutLine(QStringLiteral("</FIELDS>"));
    PutLine(QStringLiteral("</METADATA>"));
    PutLine(QStringLiteral("<ROWDATA>"));
}

void TKMExport2XML::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    // Cells run at level elCell except in a totals row; the old level is put back on both the
    // normal and the exception path.
    const TExportLevel Saved = FExportLevel;
    if (FExportLevel != elTotals)
        FExportLevel = elCell;
    try {
        if (FXMLSchema == 1) {
            PutText(QStringLiteral("<ROW"));
            // The tag is still open here, and WriteCell adds its attributes to it. Passing true
            // for NoFlush holds flushing back until the record is closed; the caller's own NoFlush
            // is honoured at the end.
            TKMExport::WriteRowData(true, -1, true);
            PutLine(QStringLiteral("/>"));
        } else {
            if (FXMLSchema != 3)
                PutLine(QStringLiteral("  <") + FXMLRecordTagName + u'>');
            TKMExport::WriteRowData(true, -1, true);
            if (FXMLSchema != 3)
                PutLine(QStringLiteral("  </") + FXMLRecordTagName + u'>');
        }
    } catch (...) {
        FExportLevel = Saved;
        throw;
    }
    FExportLevel = Saved;
    if (!NoFlush)
        FlushIfNeeded(ErrorHandlingType() == ehtIgnore || ErrorHandlingType() == ehtPrompt);
}

void TKMExport2XML::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    const QString Name = M->TrgFieldName();
    if (Name.isEmpty())
        return;
    QString Value = CellParams().Text;
    TFieldType Type = CellParams().DataType;
    const TField* Field = nullptr;
    // Totals and expressions have no source field, so they keep the type given in CellParams.
    if (!IsTotals && !M->SrcIsExpression()) {
        Field = SourceField(Column, M);
        if (Field)
            Type = Field->DataType();
    }
    const bool Text = IsTextType(Type);
    if (Text)
        Value = RemoveNullChars(Value);
    // Without a field, only the four types named here count as numeric.
    const bool Numeric = Type == ftInteger || Type == ftFloat || Type == ftExtended || Type == ftSingle
        || (Field && IsNumericFieldType(Field->DataType()));
    // Set when the value must not be escaped again: entities inside CDATA would be read literally,
    // and NumericText leaves no markup characters. CDATA is limited to schema 0 and cannot occur
    // in the attribute form, where XML forbids it.
    bool Escaped = false;
    if (Text && FXMLUseCData && FXMLSchema == 0) {
        Value = QStringLiteral("<![CDATA[") + kmExportXml::CDataText(Value) + QStringLiteral("]]>");
        Escaped = true;
    } else if (Numeric) {
        Value = NumericText(Value);
        Escaped = true;
    }
    if (FXMLSchema == 1) {
        PutText(u' ' + Name + QStringLiteral("=\"") + (Escaped ? Value : kmExportXml::AttributeText(Value)) + u'"');
    } else {
        if (!Escaped)
            Value = kmExportXml::ElementText(Value);
        // An empty text written as CDATA is not empty at this point, so it gets a full element
        // around an empty section.
        if (Value.isEmpty())
            PutLine(QStringLiteral("    <") + Name + QStringLiteral("/>"));
        else
            PutLine(QStringLiteral("    <") + Name + u'>' + Value + QStringLiteral("</") + Name + u'>');
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2XML::WriteFooter()
{
    if (FXMLSchema == 1) {
        PutLine(QStringLiteral("</ROWDATA>"));
        PutLine(QStringLiteral("</DATAPACKET>"));
    } else {
        PutLine(QStringLiteral("</") + FXMLRSTagName + u'>');
    }
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
    // Each table but the last records where it ended: with three tables, indexes 0 and 1 do so and
    // index 2 does not.
    if (MultipleToOneFile() && TableMappings() && MultiExportItemIndex() < TableMappings()->Count() - 1)
        SetCurrentStreamPos(GetStreamPosition());
}

void TKMExport2XML::SeekAppendPosition(QIODevice* AStream)
{
    if (!AStream)
        return;
    const qint64 Size = AStream->size();
    // A given start position takes precedence over the search for the closing tag, provided the
    // stream reaches that far.
    if (StartStreamPos() > 0 && Size >= StartStreamPos()) {
        AStream->seek(StartStreamPos());
        return;
    }
    if (ExportMode() != emAppend || Size == 0)
        return;
    // The closing tag of the document is looked for in the encoding the file is written in;
    // the new rows replace it and the footer writes it again. Without one the rows go to the
    // end.
    const QString Tag = FXMLSchema == 1 ? QStringLiteral("</ROWDATA>") : QStringLiteral("</") + FXMLRSTagName + u'>';
    const TEncoding* Enc = EncodingObj() ? EncodingObj() : TEncoding::ANSI();
    const QByteArray Pattern = Enc->GetBytes(Tag);
    // Only the last 1000 bytes are searched. With 5000 bytes, reading starts at 4000, and a tag
    // found at offset 970 puts the position at 4970; a shorter stream is read from 0.
    const qint64 Start = qMax<qint64>(0, Size - 1000);
    AStream->seek(Start);
    const QByteArray Tail = AStream->read(Size - Start);
    const qsizetype At = Tail.indexOf(Pattern);
    AStream->seek(At >= 0 ? Start + At : Size);
}

void TKMExport2XML::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
    // A comment has neither placement nor colour, so only the text is used.
    if (!AText.isEmpty())
        PutLine(kmExportXml::Comment(AText));
}
