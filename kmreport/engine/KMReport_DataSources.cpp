// The records of a report's data source: a database data set, a listing of files and folders,
// the lines of a text file or a list of lines; opening and closing them, the record cursor, the
// field access that formatting and the report's functions use, filtering and sorting.
#include "KMReport.h"

#include "KMReport_Routines.h"
#include "KMSortUtils.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "KMTblUtils.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlErrors.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"
#include "kmUtils_DDL.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString MsgInvalidXml = QStringLiteral("KMR-00001: Invalid XML description of the dataset.");
const QString MsgFolderMissing = QStringLiteral("KMR-00002: Folder does not exist:\r\n%1");
const QString MsgFileMissing = QStringLiteral("KMR-00003: File does not exist:\r\n%1");
const QString MsgInvalidSortOrder = QStringLiteral("KMR-00100: Invalid sort order.");
const QString MsgInvalidFilter = QStringLiteral("KMR-00101: Invalid filter condition.");
const QString MsgSortError = QStringLiteral("KMR-01000: Sort error:\r\n%1");
const QString MsgFilterError = QStringLiteral("KMR-01001: Filter error:\r\n%1");

// Columns of a listing row and the fixed fields of a listing, in field-list order.
enum TListingField {
    // The order is a contract: ListingFieldIndex returns a position in the field-name list, and
    // that number is used both as one of these values and as a column of the row. Columns 0 to 5
    // are stored in the rows; the name (6) and the type (7) are worked out from the full path.
    // lfCount is therefore 8.
    lfFileFolderMark, lfFullPath, lfItemSize, lfItemLastModified, lfItemCreated, lfItemLastAccessed,
    lfItemName, lfItemType, lfCount
};
constexpr int ListingColumns = 6;
const QString ListItemField = QStringLiteral("ListItem");

// The index of a field among the fixed fields of a listing (letter case ignored); -1 for none.
int ListingFieldIndex(const QString& FieldName)
{
    QStringList Names;
    GetReportDataSourceFieldNames(Names, rdstFileSystem);
    for (int K = 0; K < Names.size(); ++K)
        if (Names[K].compare(FieldName, Qt::CaseInsensitive) == 0)
            return K;
    return -1;
}

bool IsListItem(const QString& FieldName) { return FieldName.compare(ListItemField, Qt::CaseInsensitive) == 0; }

// The file-name part of a path (either separator) and its extension without the dot, in
// upper case.
QString FileNamePart(const QString& Path)
{
    // A separator that is absent gives -1, so a bare name starts at 0 and is returned whole. In
    // "C:\Data/a.txt" the slash at 7 wins over the backslash at 2.
    const qsizetype Slash = std::max(Path.lastIndexOf(u'/'), Path.lastIndexOf(u'\\'));
    return Path.mid(Slash + 1);
}

// The name is cut out first, so a dot in a folder does not count: "v1.2/README" has no type,
// "a.tar.gz" has GZ and ".profile" has PROFILE.
QString FileTypePart(const QString& Path)
{
    const QString Name = FileNamePart(Path);
    const qsizetype Dot = Name.lastIndexOf(u'.');
    return Dot < 0 ? QString() : Name.mid(Dot + 1).toUpper();
}

// Whether any of the names occurs in Text, letter case ignored.
bool NamesAnyField(const QString& Text, const QStringList& Fields)
{
    // A substring test, not a parse. It turns away a text that names no field at all and leaves
    // finer errors to the evaluation or sort that follows.
    return std::any_of(Fields.begin(), Fields.end(),
                       [&](const QString& Name) { return Text.contains(Name, Qt::CaseInsensitive); });
}

// --- Lines of a text file ------------------------------------------------------------------

constexpr qint64 TextChunkSize = 64 * 1024;

// The end of the last whole line in Bytes (one past its line break), 0 when there is none.
// A line ends after LF, or after a CR that is not followed by LF; a CR at the very end may
// still be followed by an LF in the next chunk. Code units of UTF-16 are two bytes.
qsizetype LastLineEnd(const QByteArray& Bytes, const TEncoding* Encoding)
{
    const bool Wide = Encoding->Kind() == TEncoding::ekUtf16LE || Encoding->Kind() == TEncoding::ekUtf16BE;
    const bool BigEndian = Encoding->Kind() == TEncoding::ekUtf16BE;
    const int Unit = Wide ? 2 : 1;
    // Takes a byte offset and joins two bytes by hand: 00 0A is a line feed in big-endian text, 0A
    // 00 in little-endian.
    auto UnitAt = [&](qsizetype I) -> char16_t {
        if (!Wide)
            return uchar(Bytes[I]);
        const uchar A = uchar(Bytes[I]), B = uchar(Bytes[I + 1]);
        return BigEndian ? char16_t(A << 8 | B) : char16_t(B << 8 | A);
    };
    // The division leaves out an odd last byte of UTF-16, which waits in the caller's buffer for
    // its other half.
    const qsizetype Units = Bytes.size() / Unit;
    // Searches from the end, so the first hit is the last line end. For the bytes of "ab", CR, LF,
    // "cd", CR the CR at 6 has no follower and is passed over, the LF at 3 matches and 4 is
    // returned; "cd" and its CR wait for the next chunk.
    for (qsizetype U = Units - 1; U >= 0; --U) {
        const char16_t C = UnitAt(U * Unit);
        if (C == u'\n')
            return (U + 1) * Unit;
        if (C == u'\r' && U + 1 < Units && UnitAt((U + 1) * Unit) != u'\n')
            return (U + 1) * Unit;
    }
    return 0;
}

// Reads the lines of a text file: a byte-order mark selects UTF-8 or UTF-16, else the system's
// ANSI code page (UTF-8, or the AnsiCodePage setting for a file that is no valid UTF-8). The
// file is read and decoded a chunk at a time, cut after line breaks, so that besides the lines
// only one chunk and the line being read are held. Lines break at CR LF, LF or CR; a last
// line break adds no empty line. Raises EFOpenError when the file cannot be read.
QStringList ReadTextFileLines(const QString& FileName)
{
    auto OpenError = [&](const QString& Reason) {
        return EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, Reason));
    };
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw OpenError(File.errorString());

    const QByteArray Head = File.peek(4);
    const TEncoding* Encoding = nullptr;
    const int Preamble = TEncoding::GetBufferEncoding(Head, Encoding);
    // Without a mark the file is UTF-8 when all of it is; a single invalid sequence makes all
    // of it the ANSI code page, so the text is read again from the start.
    const bool Ansi = Encoding->Kind() == TEncoding::ekAnsi;
    if (Ansi)
        Encoding = TEncoding::UTF8();

    // The first pass checks for valid UTF-8 only when the file has no mark; a file with one
    // returns from it. The second pass decodes with the ANSI code page and does not set Invalid,
    // so it ends in a return as well. Lines gathered by a broken-off first pass are discarded with
    // their list.
    for (int Pass = 0; Pass < 2; ++Pass) {
        QStringList Lines;
        if (!File.seek(Preamble))
            throw OpenError(File.errorString());
        QByteArray Pending;
        bool Invalid = false;
        auto Decode = [&](const QByteArray& Bytes) {
            if (Ansi && Pass == 0) {
                // Each piece is decoded on its own, without state carried over. That works because
                // the pieces are cut after a line break, which never lies inside a UTF-8 sequence.
                QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString Text = Decoder.decode(Bytes);
                Invalid = Decoder.hasError();
                return Text;
            }
            return Encoding->GetString(Bytes);
        };
        for (;;) {
            const QByteArray Chunk = File.read(TextChunkSize);
            // Tested before the empty chunk, since a failed read also returns no bytes and would
            // pass for the end of the file.
            if (File.error() != QFileDevice::NoError)
                throw OpenError(File.errorString());
            if (Chunk.isEmpty())
                break;
            Pending += Chunk;
            const qsizetype Cut = LastLineEnd(Pending, Encoding);
            if (Cut == 0)
                continue;
            Lines += TextToStrings(Decode(Pending.left(Cut)));
            if (Invalid)
                break;
            Pending.remove(0, Cut);
        }
        // What is left is a last line without a line break, or one ended by a lone CR that
        // LastLineEnd held back.
        if (!Invalid && !Pending.isEmpty())
            Lines += TextToStrings(Decode(Pending));
        if (!Invalid)
            return Lines;
        Encoding = TEncoding::GetEncoding(AnsiCodePage());
    }
    return {};
}

// --- Sorting -------------------------------------------------------------------------------

// An ADO sort text ("Name DESC, Amount") as index field names of the data set ("Name:D;Amount").
QString AdoSortToIndexFieldNames(const QString& Sort)
{
    // "[Order Date] DESC, Amount asc" gives "Order Date:D;Amount": each part loses its direction
    // word, then its brackets or quotes, and a descending one gets the mark :D.
    QStringList Keys;
    for (const QString& Part : Sort.split(u',', Qt::SkipEmptyParts)) {
        QString Name = Part.trimmed();
        QString Options;
        // The last blank is used because a name may hold blanks itself; "Order Date" ends in
        // neither asc nor desc and stays whole.
        const qsizetype Blank = Name.lastIndexOf(u' ');
        if (Blank > 0) {
            const QString Word = Name.mid(Blank + 1);
            if (Word.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0)
                Options = QStringLiteral(":D");
            if (!Options.isEmpty() || Word.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0)
                Name = Name.left(Blank).trimmed();
        }
        if (Name.size() > 1 && ((Name.front() == u'[' && Name.back() == u']') ||
                                (Name.front() == u'"' && Name.back() == u'"')))
            Name = Name.mid(1, Name.size() - 2);
        if (!Name.isEmpty())
            Keys << Name + Options;
    }
    return Keys.join(u';');
}

} // namespace

// A plain text search, not an XML parser: the first place where Tag occurs is taken as the opening
// tag, and one character, its closing bracket, is skipped after it. The tag must therefore carry
// no attributes, and entities stay as written. With the tag Source at index 1, the content starts
// at 1 + 6 + 1 = 8. A tag that is absent or not closed gives an empty text.
QString GetXmlElementText(const QString& Text, const QString& Tag)
{
    const qsizetype At = Text.indexOf(Tag, 0, Qt::CaseInsensitive);
    if (At < 0)
        return QString();
    const QString Rest = Text.mid(At + Tag.size() + 1);
    const qsizetype Close = Rest.indexOf(QLatin1String("</") + Tag + QLatin1Char('>'), 0, Qt::CaseInsensitive);
    return Close < 0 ? QString() : Rest.left(Close);
}

// --- Cursor ------------------------------------------------------------------------------------

qint32 TkmReportDataOptions::CurrentRecNo() const { return FReport ? FReport->RecNo() : FOwnRecNo; }

// With a report, its record number is the cursor, so the expressions it evaluates read the same
// record as the field methods here; FOwnRecNo serves only without one.
void TkmReportDataOptions::SetCurrentRecNo(qint32 Value)
{
    if (FReport)
        FReport->SetRecNo(Value);
    else
        FOwnRecNo = Value;
}

// Record 0, before the first, becomes index -1 and gives null, as does a record past the end. The
// pointer leads into FFileFolderList and is good only until the listing is filtered, sorted,
// replaced or cleared.
const TStringArray* TkmReportDataOptions::CurrentRow() const
{
    const qint32 Index = CurrentRecNo() - 1;
    return Index >= 0 && Index < FFileFolderList.size() ? &FFileFolderList[Index] : nullptr;
}

const QString* TkmReportDataOptions::CurrentLine() const
{
    const qint32 Index = CurrentRecNo() - 1;
    return FDataList && Index >= 0 && Index < FDataList->size() ? &(*FDataList)[Index] : nullptr;
}

// Does not return to the caller, and callers count on that: ApplyFilter uses FReport right after
// raising for a missing one. Without a report a non-database source is closed first, so that it
// does not stay open with partly prepared records.
void TkmReportDataOptions::RaiseDataError(const QString& Msg)
{
    if (FReport)
        FReport->RaiseError(Msg);
    if (FDataSourceType != rdstDB)
        DeactivateDataset();
    throw Exception(Msg);
}

void TkmReportDataOptions::SetDataList(const std::optional<QStringList>& Value)
{
    FDataList = Value;
    FDataListPrepared = false;
}

// Loads a listing or a text file only when it has no records. Emptiness is the test, so one whose
// filter kept nothing is read again on the next call. A database is only opened here; its filter
// and sort order are not applied.
void TkmReportDataOptions::ActivateDataset()
{
    switch (FDataSourceType) {
    case rdstDB:
        if (FDataset)
            FDataset->Open();
        return;
    case rdstFileSystem:
        if (FFileFolderList.isEmpty())
            ActivateFileListing();
        return;
    case rdstTextFile:
        if (!FDataList)
            FDataList.emplace();
        if (FDataList->isEmpty()) {
            LoadTextFileLines();
            ApplyFilter();
            ApplySortOrder();
        }
        return;
    case rdstList:
        // The caller fills the lines; they are filtered and sorted once after each filling.
        if (!FDataList)
            FDataList.emplace();
        // ApplyFilter and ApplySortOrder store their results in FDataList directly, which leaves
        // the flag alone. It is set last, so that a failed filter or sort does not count as done.
        if (!FDataListPrepared && !FDataList->isEmpty()) {
            ApplyFilter();
            ApplySortOrder();
            FDataListPrepared = true;
        }
        return;
    }
}

// Finds the folder, reads the kind of entries and the switches from the XML in DatasetText,
// searches, and then filters and sorts. The rows must be in FFileFolderList before the filter,
// which walks that member.
void TkmReportDataOptions::ActivateFileListing()
{
    const QString Stored = FConnectionAttrs->DBName();
    const QString Folder = FReport ? FReport->ResolveFolderPath(Stored) : Stored;
    if (!QFileInfo(QString(Folder).replace(u'\\', u'/')).isDir()) {
        FFileFolderList.clear();
        RaiseDataError(MsgFolderMissing.arg(Folder));
    }
    const QString Description = GetXmlElementText(FDatasetText.trimmed(), QStringLiteral("Dataset")).trimmed();
    if (Description.isEmpty()) {
        FFileFolderList.clear();
        RaiseDataError(MsgInvalidXml);
    }
    const QString Source = GetXmlElementText(Description, QStringLiteral("Source")).trimmed().toUpper();
    TFileSearchKind Kind = fskBoth;
    if (Source == QLatin1String("FILES"))
        Kind = fskFiles;
    else if (Source == QLatin1String("FOLDERS"))
        Kind = fskFolders;
    else if (Source != QLatin1String("FILES_AND_FOLDERS"))
        RaiseDataError(MsgInvalidXml);
    const QString Options = GetXmlElementText(Description, QStringLiteral("Options")).trimmed().toUpper();
    // A switch is on only for the exact content 1; a missing one is off. Options is in upper case
    // here, which the search for the tag ignores.
    auto Switch = [&](const char* Tag) { return GetXmlElementText(Options, QLatin1String(Tag)) == QLatin1String("1"); };
    const bool Recursive = Switch("IncludeSubFolders");
    const bool ReadOnly = Switch("IncludeReadOnly");
    const bool Hidden = Switch("IncludeHidden");
    const bool System = Switch("IncludeSystem");
    const QString Mask = GetXmlElementText(Options, QStringLiteral("FileMask"));

    TStringMatrix Rows;
    SearchFiles(Folder, Folder, Mask, ReadOnly, Hidden, System, Recursive, true, Kind, Rows);
    FFileFolderList = Rows;
    ApplyFilter();
    ApplySortOrder();
}

void TkmReportDataOptions::LoadTextFileLines()
{
    const QString Stored = FConnectionAttrs->DBName();
    const QString FileName = FReport ? FReport->ResolveFilePath(Stored) : Stored;
    const QFileInfo Info(QString(FileName).replace(u'\\', u'/'));
    // Only a regular file: a folder, a device or a pipe holds no lines to report.
    if (!Info.isFile()) {
        // ActivateDataset has already put an empty list here, and an empty list counts as open;
        // resetting it makes the source closed again.
        FDataList.reset();
        RaiseDataError(MsgFileMissing.arg(FileName));
    }
    FDataList = ReadTextFileLines(Info.filePath());
}

// A data set is closed but neither freed nor forgotten, so ActivateDataset can open it again; the
// other kinds lose their records. The record number is not touched.
void TkmReportDataOptions::DeactivateDataset()
{
    switch (FDataSourceType) {
    case rdstFileSystem:
        FFileFolderList.clear();
        break;
    case rdstDB:
        if (FDataset)
            FDataset->Close();
        break;
    case rdstTextFile:
    case rdstList:
        FDataList.reset();
        FDataListPrepared = false;
        break;
    }
}

bool TkmReportDataOptions::IsDatasetActive() const
{
    switch (FDataSourceType) {
    case rdstFileSystem: return !FFileFolderList.isEmpty();
    case rdstTextFile:
    case rdstList: return FDataList.has_value();
    case rdstDB: return FDataset && FDataset->Active();
    }
    return false;
}

bool TkmReportDataOptions::IsDatasetEmpty() const
{
    switch (FDataSourceType) {
    case rdstFileSystem: return FFileFolderList.isEmpty();
    case rdstTextFile:
    case rdstList: return !FDataList || FDataList->isEmpty();
    case rdstDB: return !FDataset || FDataset->IsEmpty();
    }
    return true;
}

// With three rows, record 3 is not yet the end and record 4 is. Record 0 is not the end even when
// there are no rows, because 0 > 0 is false, so a loop over a non-database source has to step to
// record 1 before it asks.
bool TkmReportDataOptions::IsDatasetEof() const
{
    switch (FDataSourceType) {
    case rdstFileSystem: return CurrentRecNo() > FFileFolderList.size();
    case rdstTextFile:
    case rdstList: return CurrentRecNo() > (FDataList ? FDataList->size() : 0);
    case rdstDB: return !FDataset || FDataset->Eof();
    }
    return true;
}

// The kinds differ here: a database goes to its first record, while the others stand on 0, before
// it, and need one DatasetNext.
void TkmReportDataOptions::DatasetFirst()
{
    if (FDataSourceType != rdstDB)
        SetCurrentRecNo(0);
    else if (FDataset)
        FDataset->First();
}

void TkmReportDataOptions::DatasetNext()
{
    if (FDataSourceType != rdstDB)
        SetCurrentRecNo(CurrentRecNo() + 1);
    else if (FDataset)
        FDataset->Next();
}

// Nothing stops at 0; CurrentRow and CurrentLine answer null for numbers below 1.
void TkmReportDataOptions::DatasetPrev()
{
    if (FDataSourceType != rdstDB)
        SetCurrentRecNo(CurrentRecNo() - 1);
    else if (FDataset)
        FDataset->Prior();
}

void TkmReportDataOptions::DatasetLast()
{
    switch (FDataSourceType) {
    case rdstFileSystem: SetCurrentRecNo(qint32(FFileFolderList.size())); break;
    case rdstTextFile:
    case rdstList: SetCurrentRecNo(FDataList ? qint32(FDataList->size()) : 0); break;
    case rdstDB:
        if (FDataset)
            FDataset->Last();
        break;
    }
}

// --- Fields ------------------------------------------------------------------------------------

TField& TkmReportDataOptions::DatasetField(const QString& FieldName) const
{
    if (!FDataset)
        throw Exception(QStringLiteral("The report has no data set: field '%1' cannot be read").arg(FieldName));
    return FDataset->FieldByName(FieldName);
}

bool TkmReportDataOptions::DatasetFieldIsNull(const QString& FieldName) const
{
    switch (FDataSourceType) {
    case rdstFileSystem: return FFileFolderList.isEmpty();
    case rdstTextFile:
    case rdstList: return !FDataList.has_value();
    case rdstDB: return DatasetField(FieldName).IsNull();
    }
    return true;
}

QString TkmReportDataOptions::DatasetFieldStringVal(const QString& FieldName) const
{
    switch (FDataSourceType) {
    case rdstFileSystem: {
        const TStringArray* Row = CurrentRow();
        const int Index = ListingFieldIndex(FieldName);
        if (!Row || Index < 0)
            return QString();
        // The name and the type have no stored column; the remaining indexes, 0 to 5, are read
        // straight from the row.
        if (Index == lfItemName)
            return FileNamePart(Row->value(lfFullPath));
        if (Index == lfItemType)
            return FileTypePart(Row->value(lfFullPath));
        return Row->value(Index);
    }
    case rdstTextFile:
    case rdstList: {
        const QString* Line = CurrentLine();
        return Line && IsListItem(FieldName) ? *Line : QString();
    }
    case rdstDB: {
        const TField& Field = DatasetField(FieldName);
        QString Value = Field.AsString();
        // Only text fields of an ADO database lose their trailing blanks, and only with the
        // report's option on. "AB" followed by two blanks goes from 4 characters to 2; tabs and
        // inner blanks stay.
        const bool TrimAdo = FReport && FReport->ReportOptions()->TrimTrailingSpaces() &&
                             FConnectionAttrs->DBInterface() == dbtADO &&
                             (Field.DataType() == ftString || Field.DataType() == ftWideString);
        if (TrimAdo) {
            qsizetype End = Value.size();
            while (End > 0 && Value.at(End - 1) == u' ')
                --End;
            Value.truncate(End);
        }
        return Value;
    }
    }
    return QString();
}

QString TkmReportDataOptions::DatasetFieldHexStringVal(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return QString();
    return BytesToHexStr(DatasetField(FieldName).AsBytes());
}

bool TkmReportDataOptions::DatasetFieldBooleanVal(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return false;
    return DatasetField(FieldName).AsBoolean();
}

double TkmReportDataOptions::DatasetFieldFloatVal(const QString& FieldName) const
{
    switch (FDataSourceType) {
    case rdstFileSystem: {
        const TStringArray* Row = CurrentRow();
        const int Index = ListingFieldIndex(FieldName);
        if (!Row || Index < 0)
            return 0;
        switch (Index) {
        case lfFileFolderMark:
        case lfItemSize:
            // Sizes beyond 2 GB are common: read as 64-bit integers.
            return double(StrToInt64(Row->value(Index)));
        case lfItemLastModified:
        case lfItemCreated:
        case lfItemLastAccessed:
            return StrToDateTime(Row->value(Index));
        default:
            return 0;
        }
    }
    case rdstTextFile:
    case rdstList:
        return 0;
    case rdstDB: {
        const TField& Field = DatasetField(FieldName);
        return Field.IsNull() ? 0 : Field.AsFloat();
    }
    }
    return 0;
}

void TkmReportDataOptions::GetDatasetFieldList(QStringList& List) const
{
    if (FDataSourceType != rdstDB) {
        GetReportDataSourceFieldNames(List, FDataSourceType);
        return;
    }
    if (!FDataset)
        return;
    const TFieldDefs& Defs = FDataset->FieldDefs();
    for (int K = 0; K < Defs.Count(); ++K)
        List << Defs.Items(K).Name();
}

bool TkmReportDataOptions::DatasetFieldUnknown(const QString& FieldName) const
{
    QStringList Names;
    GetDatasetFieldList(Names);
    return !Names.contains(FieldName, Qt::CaseInsensitive);
}

TFieldType TkmReportDataOptions::DatasetFieldDataType(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return GetReportDataSourceFieldType(FieldName, FDataSourceType);
    return DatasetField(FieldName).DataType();
}

// Unlike DatasetFieldDataType, this gives 0 for a missing data set or field instead of raising.
// The size comes from the field definitions, not from the current record.
qint32 TkmReportDataOptions::DatasetFieldSize(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return GetReportDataSourceFieldSize(FieldName, FDataSourceType);
    if (!FDataset)
        return 0;
    const int Index = IndexOfFieldDef(FDataset, FieldName);
    return Index < 0 ? 0 : FDataset->FieldDefs().Items(Index).Size();
}

// For a database the null test comes first, so a field that does not exist raises there and the
// three outputs keep what they had.
void TkmReportDataOptions::GetDatasetFieldInfo(const QString& FieldName, QString& Value, bool& IsNull,
                                               TFieldType& DataType) const
{
    IsNull = DatasetFieldIsNull(FieldName);
    Value = DatasetFieldStringVal(FieldName);
    DataType = DatasetFieldDataType(FieldName);
}

void TkmReportDataOptions::GetDatasetFieldVal(TKMDBStat* Sender, const QString& FieldName, QString& FieldVal,
                                              bool& IsNull, TFieldType& DataType) const
{
    Q_UNUSED(Sender);
    GetDatasetFieldInfo(FieldName, FieldVal, IsNull, DataType);
}

// --- Filter ------------------------------------------------------------------------------------

QString TkmReportDataOptions::CheckFilter(const QString& sFilter) const
{
    return sFilter.trimmed();
}

// A database gets the condition as the data set's own filter. For the other kinds the report
// evaluates the condition on each record, and the list is replaced by the records kept.
void TkmReportDataOptions::ApplyFilter()
{
    QString F = FFilter.trimmed();
    if (F.isEmpty())
        return;
    QStringList Fields;
    GetDatasetFieldList(Fields);
    if (!Fields.isEmpty() && !NamesAnyField(F, Fields))
        RaiseDataError(MsgInvalidFilter);

    if (FDataSourceType == rdstDB) {
        if (!FDataset)
            return;
        // Asked before the data set changes. It is true only when this same filter was not already
        // on, which tells a filter added here from one the data set came with.
        if (FReport)
            FReport->SetRemoveFilterOnUnload(FDataset->Filter() != F || !FDataset->Filtered());
        try {
            FDataset->SetFilter(F);
            FDataset->SetFiltered(true);
        } catch (const std::exception& E) {
            RaiseDataError(MsgFilterError.arg(ExceptionMessage(E)));
        }
        return;
    }

    // The report evaluates the condition on every record; only its expressions can read them.
    if (!FReport)
        RaiseDataError(MsgInvalidFilter);
    F = CheckFilter(F);
    const bool Listing = FDataSourceType == rdstFileSystem;
    TStringMatrix KeptRows;
    QStringList KeptLines;
    DatasetFirst();
    // DatasetFirst has set 0, so the start is record 1; with three records the loop sees 1, 2 and
    // 3 and stops at 4. The report's record number moves along because the expression reads the
    // fields of the current record.
    for (SetCurrentRecNo(CurrentRecNo() + 1); !IsDatasetEof(); DatasetNext()) {
        // Only a result that reads TRUE, in any letter case, keeps the record; other results drop
        // it.
        if (FReport->ExpressionValue(F, nullptr).toUpper() != QLatin1String("TRUE"))
            continue;
        if (Listing)
            KeptRows << FFileFolderList[CurrentRecNo() - 1];
        else
            KeptLines << (*FDataList)[CurrentRecNo() - 1];
    }
    // Replaced only after the walk, since removing records during it would renumber the rest. The
    // cursor is left one past the old end, so it has to be set anew before reading.
    if (Listing)
        FFileFolderList = KeptRows;
    else
        FDataList = KeptLines;
}

// --- Sort order --------------------------------------------------------------------------------

void TkmReportDataOptions::ApplySortOrder()
{
    const QString S = FSortOrder.trimmed();
    // A listing is sorted even without a sort order, by full path, and each of its keys is checked
    // in SortFileListing.
    if (FDataSourceType == rdstFileSystem) {
        SortFileListing(S);
        return;
    }
    if (S.isEmpty())
        return;
    QStringList Fields;
    GetDatasetFieldList(Fields);
    if (!Fields.isEmpty() && !NamesAnyField(S, Fields))
        RaiseDataError(MsgInvalidSortOrder);
    if (FDataSourceType == rdstDB)
        SortDataset(S);
    else
        SortLines(S);
}

// Keys are separated by semicolons and each must name a field, with an optional direction after
// the first blank. The extra columns depend on the keys: sorting on size (2) and name (6) gives a
// width of max(6, 3, 7) = 7, so only the name column is added, while the type (7) gives 8.
void TkmReportDataOptions::SortFileListing(const QString& SortText)
{
    TkmGridSortItems Keys;
    if (SortText.isEmpty()) {
        Keys << TkmGridSortItem(lfFullPath, sdAscending);
    } else {
        for (const QString& RawPart : SortText.split(u';')) {
            const QString Part = RawPart.trimmed();
            QString Name = Part;
            QString Direction;
            const qsizetype Blank = Part.indexOf(u' ');
            if (Blank >= 0) {
                Name = Part.left(Blank).trimmed();
                Direction = Part.mid(Blank + 1).trimmed().toLower();
            }
            const int Index = ListingFieldIndex(Name);
            if (Index < 0)
                RaiseDataError(MsgInvalidSortOrder);
            Keys << TkmGridSortItem(Index, Direction.startsWith(QLatin1String("desc")) ? sdDescending : sdAscending);
        }
    }

    // The file name and type are sorted on from columns of their own, made for the sort.
    int Width = ListingColumns;
    bool ByName = false;
    for (const TkmGridSortItem& Key : Keys) {
        Width = std::max(Width, Key.Col + 1);
        ByName = ByName || Key.Col == lfItemName;
    }
    TStringMatrix Rows = FFileFolderList;
    if (Width > ListingColumns) {
        for (TStringArray& Row : Rows) {
            while (Row.size() < Width)
                Row << QString();
            if (ByName)
                Row[lfItemName] = FileNamePart(Row[lfFullPath]);
            if (Width == lfCount)
                Row[lfItemType] = FileTypePart(Row[lfFullPath]);
        }
    }
    // One style for each column, in column order. As numbers 9 comes before 10; as text it would
    // come after.
    TSortStyles Styles;
    for (int K = 0; K < lfCount; ++K) {
        if (K == lfItemSize)
            Styles << ssNumeric;
        else if (K == lfItemLastModified || K == lfItemCreated || K == lfItemLastAccessed)
            Styles << ssDate;
        else
            Styles << ssAlphaNoCase;
    }
    SortStringMatrix(Rows, Styles, Keys);
    // The sort columns go again: elsewhere the name and type are taken from the path, not from the
    // row.
    for (TStringArray& Row : Rows)
        if (Row.size() > ListingColumns)
            Row.resize(ListingColumns);
    FFileFolderList = Rows;
}

void TkmReportDataOptions::SortLines(const QString& SortText)
{
    const QString U = SortText.toUpper();
    const bool Descending = U.endsWith(QLatin1String(" DESC")) || U.endsWith(QLatin1String(" DESCENDING"));
    const qsizetype Blank = U.indexOf(u' ');
    const QString Name = (Blank < 0 ? U : U.left(Blank)).trimmed();
    if (Name != ListItemField.toUpper())
        RaiseDataError(MsgInvalidSortOrder);
    if (!FDataList)
        return;
    QStringList Lines = *FDataList;
    QCollator Collator;
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so lines the collator finds equal keep their order, and reversing for a descending
    // sort turns that round as well. With "A" and "a" equal, the lines b, A, a become A, a, b
    // ascending and b, a, A descending.
    std::stable_sort(Lines.begin(), Lines.end(),
                     [&](const QString& A, const QString& B) { return Collator.compare(A, B) < 0; });
    if (Descending)
        std::reverse(Lines.begin(), Lines.end());
    FDataList = Lines;
}

// Sorts in one of three ways, by engine and kind of data set. ADO and tables use index field
// names, tables only for dbtFireDAC and dbtIB; a query has its SQL text changed. A data set that
// counts as a table under another engine is left in the order it has.
void TkmReportDataOptions::SortDataset(const QString& SortText)
{
    if (!FDataset)
        return;
    QString S = SortText;
    try {
        const TDbEngine Engine = FConnectionAttrs->DBInterface();
        if (Engine == dbtADO) {
            // ADO data sets sort on the client; here the data set's index fields do that.
            S.replace(u';', u',');
            FDataset->SetIndexFieldNames(AdoSortToIndexFieldNames(S));
        } else if (FDatasetType != rdstTable && !QString::fromLatin1(FDataset->metaObject()->className())
                                                      .contains(QLatin1String("table"), Qt::CaseInsensitive)) {
            // A query gets the sort order as its ORDER BY clause and is left closed.
            if (auto* Query = qobject_cast<TKMQuery*>(FDataset.data())) {
                // The stored order may use semicolons, but an ORDER BY clause needs commas.
                S.replace(u';', u',');
                SetQuerySQL(ReplaceSQLOrderBy(Query->SQL(), S), Query);
            }
        } else {
            S.replace(u',', u';');
            if (Engine == dbtFireDAC || Engine == dbtIB)
                FDataset->SetIndexFieldNames(S);
        }
    } catch (const std::exception& E) {
        RaiseDataError(MsgSortError.arg(ExceptionMessage(E)));
    }
}
