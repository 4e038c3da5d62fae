#pragma once
// Field types and the small shared types that the report engine, the data export engine, the
// grids and the database catalogs pass between them: column data types with their names,
// sort vocabulary, cell note styles, watermark positions, parameter/index/constraint records,
// dynamic arrays, byte/hex helpers and the generic enumeration <-> identifier conversion.
//
// Enumerations whose published properties are streamed by member name are registered with the
// meta-object system (Q_ENUM_NS) and brought to global scope; member order is the stored ordinal.
#include "kmException.h"

#include <QByteArray>
#include <QList>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>

namespace kmFieldTypesNS {
Q_NAMESPACE

// Data type of a column.
enum TFieldType : quint8 {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
    ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};
Q_ENUM_NS(TFieldType)

// How the data export engine builds target column names.
enum TFieldMappingsTargetBuilding : quint8 { fmbAuto, fmbLower, fmbUpper, fmbMatchSource };
Q_ENUM_NS(TFieldMappingsTargetBuilding)

// Style of a note attached to a grid cell.
enum TCellNoteStyle : quint8 { cnsNone, cnsNeutral, cnsWarning, cnsError };
Q_ENUM_NS(TCellNoteStyle)

// Kind of the data set text of a report repository kept in a database.
enum TkmDatasetType : quint8 { rdstQuery, rdstTable, rdstXmlDescription, rdstUnknown };
Q_ENUM_NS(TkmDatasetType)

// Direction of one sort key.
enum TSortDirection : quint8 { sdAscending, sdDescending, sdNone };
Q_ENUM_NS(TSortDirection)

// How the cells of a column compare when rows are sorted.
enum TSortStyle : quint8 {
    ssAlphabetic, ssNumeric, ssDate, ssAlphaNoCase, ssAlphaCase, ssShortDateEU, ssShortDateUS,
    ssCustom, ssFinancial, ssAnsiAlphaCase, ssAnsiAlphaNoCase, ssRaw, ssHTML, ssImages, ssBoolean
};
Q_ENUM_NS(TSortStyle)

// How an image is drawn into a cell.
enum TImageCellDrawType : quint8 { icdStretch, icdFitWithProportions, icdRealSize };
Q_ENUM_NS(TImageCellDrawType)

// Kind and position of a watermark written into a PDF document.
enum TWatermarkType : quint8 {
    wmtComment, wmtLeftLeft, wmtLeftCenter, wmtLeftRight, wmtTopLeft, wmtTopCenter, wmtTopRight,
    wmtRightLeft, wmtRightCenter, wmtRightRight, wmtBottomLeft, wmtBottomCenter, wmtBottomRight
};
Q_ENUM_NS(TWatermarkType)

// Button of a grid's in-place cell editor.
enum TInplaceButtonStyle : quint8 {
    ibNone, ibEllipsis, ibAuto, ibDataList, ibAutoEllipsis, ibPseudoAuto
};
Q_ENUM_NS(TInplaceButtonStyle)

} // namespace kmFieldTypesNS

using kmFieldTypesNS::TFieldType;
using enum kmFieldTypesNS::TFieldType;
using kmFieldTypesNS::TFieldMappingsTargetBuilding;
using enum kmFieldTypesNS::TFieldMappingsTargetBuilding;
using kmFieldTypesNS::TCellNoteStyle;
using enum kmFieldTypesNS::TCellNoteStyle;
using kmFieldTypesNS::TkmDatasetType;
using enum kmFieldTypesNS::TkmDatasetType;
using kmFieldTypesNS::TSortDirection;
using enum kmFieldTypesNS::TSortDirection;
using kmFieldTypesNS::TSortStyle;
using enum kmFieldTypesNS::TSortStyle;
using kmFieldTypesNS::TImageCellDrawType;
using enum kmFieldTypesNS::TImageCellDrawType;
using kmFieldTypesNS::TWatermarkType;
using enum kmFieldTypesNS::TWatermarkType;
using kmFieldTypesNS::TInplaceButtonStyle;
using enum kmFieldTypesNS::TInplaceButtonStyle;

// Dynamic arrays.
using TStringArray = QStringList;
using TStringMatrix = QList<TStringArray>;  // rows of cells
using TIntArray = QList<qint32>;

struct TInterval {
    qint32 x1 = 0;
    qint32 x2 = 0;
};
using TIntervals = QList<TInterval>;

using TSortStyles = QList<TSortStyle>;  // one style per column

// One sort key of a grid: the column and its direction.
struct TkmGridSortItem {
    qint32 Col = 0;
    TSortDirection SortDirection = sdAscending;

    TkmGridSortItem() = default;
    TkmGridSortItem(qint32 ACol, TSortDirection ASortDirection)
        : Col(ACol), SortDirection(ASortDirection) {}
};
using TkmGridSortItems = QList<TkmGridSortItem>;  // keys in order of precedence

struct TkmDbGridSortItem {
    qint32 Index = 0;
    QString Name;
    TSortDirection SortDirection = sdAscending;
};
using TkmDbGridSortItems = QList<TkmDbGridSortItem>;

struct TkmSQLParam {
    QString Name;
    qint32 Index = 0;
    TFieldType Datatype = ftUnknown;
    bool IsNull = false;
    bool ValuePrompt = false;
    QString Value;
    QString PromptText;
    QString PossibleValues;
};
using TkmSQLParams = QList<TkmSQLParam>;

struct TDBIndexAttr {
    QString IndexName;
    QString ColNames;
    QString Expression;
    bool PrimaryKey = false;
    bool Unique = false;
    bool Descending = false;
    bool CaseInsensitive = false;
};
using TDBIndexAttrs = QList<TDBIndexAttr>;

struct TDBConstraintAttr {
    QString ConstraintName;
    QString ConstraintType;
    QString Expression;
};
using TDBConstraintAttrs = QList<TDBConstraintAttr>;

// Result of the software update check.
struct TSoftwareUpdateData {
    QString HistoryUrl;
    QString OrderUrl;
    QString Version;
    QString Date;
    QString VersionDate;
    QString Changes;
    QString OrderInfo;
};

// Files dropped on a control at (X, Y) in the control's coordinates.
using TDropFilesEvent = std::function<void(QObject* Sender, qint32 X, qint32 Y, QStringList& AFiles)>;

// A failed internal consistency check; carries the message shown to the user.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// S with only the ASCII letters changed in case (stored keys and identifiers compare this way,
// whatever the user's locale).
QString AsciiLowerCase(const QString& S);
QString AsciiUpperCase(const QString& S);

// Field type names and the SQL/catalog type names accepted for them.
QString FieldTypeToStr(TFieldType Value);
TFieldType StrToFieldType(const QString& Text);
bool IsNumericFieldType(TFieldType Value);
bool IsBinaryFieldType(TFieldType Value);

TFieldMappingsTargetBuilding StrToFieldMappingsTargetBuilding(const QString& Text);
TCellNoteStyle StrToCellNoteStyle(const QString& Text);
QString CellNoteStyleToStr(TCellNoteStyle Value);

// "0x" followed by two upper-case hex digits per byte; empty for an empty array.
QString BytesToHexStr(const QByteArray& Bytes);
// Inverse of BytesToHexStr; a text without the "0x" prefix gives an empty array, and the
// conversion stops (leaving zero bytes) at the first pair that is not hexadecimal.
QByteArray HexStrToBytes(const QString& Text);
// Inserts Value at Index (0..length); a larger index raises EAssertionFailed and leaves A as it is.
void IntArrayInsert(TIntArray& A, quint32 Index, qint32 Value);

// Conversion between the members of a registered enumeration and their identifiers.
// Only enumerations known to the meta-object system (Q_ENUM / Q_ENUM_NS) can be converted;
// anything else is rejected when compiling.
class TEnumConversions {
public:
    TEnumConversions() = delete;

    // The identifier of the member; empty for a value that is not a member.
    template <typename T>
    static QString EnumToStr(T Value)
    {
        const QMetaEnum me = MetaEnum<T>();
        const char* key = me.valueToKey(static_cast<int>(Value));
        return key ? QString::fromLatin1(key) : QString();
    }

    // The member whose identifier equals Text (ASCII letters compared without case);
    // no value when none matches, so an out-of-range member is never produced.
    template <typename T>
    static std::optional<T> StrToEnum(const QString& Text)
    {
        const QMetaEnum me = MetaEnum<T>();
        const QString wanted = AsciiLowerCase(Text);
        for (int i = 0; i < me.keyCount(); ++i) {
            if (AsciiLowerCase(QString::fromLatin1(me.key(i))) == wanted)
                return static_cast<T>(me.value(i));
        }
        return std::nullopt;
    }

private:
    template <typename T>
    static QMetaEnum MetaEnum()
    {
        static_assert(std::is_enum_v<T>, "TEnumConversions: type is not an enumeration");
        static_assert(QtPrivate::IsQEnumHelper<T>::Value,
                      "TEnumConversions: enumeration is not registered with Q_ENUM/Q_ENUM_NS");
        return QMetaEnum::fromType<T>();
    }
};
