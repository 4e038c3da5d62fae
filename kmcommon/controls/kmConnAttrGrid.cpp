/*
 * Answers what a string grid asks while it draws and edits connection attributes. The grid
 * handlers cast the sender to the grid, read the parameter name in column 0, find that attribute
 * in the caller's TConnectionAttrs and fill a by-reference result; without a grid they return and
 * leave the grid's own default standing. No state is kept between calls except the hooks in
 * kmConnAttrGrid, which are tested before use. Button style, read-only flag and pick list are
 * decided separately, so a change to a parameter's choices has to be made in all three.
 */
#include "kmConnAttrGrid.h"

#include "kmDBConnection.h"
#include "kmDbRegistryInfo.h"
#include "kmTnsNamesParser.h"
#include "kmTypes.h"

namespace kmConnAttrGrid {
TDBConnectionInfoList* RegisteredConnections = nullptr;
std::function<QString(TConnectionParameter)> TranslateConnectionAttrName;
std::function<void(TConnectionAttrs& Attrs, QStringList& List)> GetServerDatabaseList;
} // namespace kmConnAttrGrid

namespace {

TkmStringGrid* GridOf(QObject* Sender)
{
    return qobject_cast<TkmStringGrid*>(Sender);
}

// The attribute named in column 0 of the row; null for a row without one.
TConnectionAttr* RowAttr(TkmStringGrid* Grid, qint32 ARow, TConnectionAttrs& Attrs, int* Index = nullptr)
{
    if (!Grid)
        return nullptr;
    // The lookup goes by the text of the cell, so column 0 has to hold the parameter name itself;
    // a translated caption is put in only at drawing time.
    const int I = Attrs.IndexOfParameterName(Grid->Cells(0, ARow));
    if (Index)
        *Index = I;
    return I >= 0 ? Attrs.GetItem(I) : nullptr;
}

bool IsFileDatabase(TDBDrv D)
{
    return D == ddACCESS || D == ddIB || D == ddFB || D == ddSQLite;
}

bool IsServerWithDatabaseList(TDBDrv D)
{
    return D == ddPGSQL || D == ddMSSQL || D == ddMYSQL;
}

void AddDistinct(QStringList& List, const QString& S)
{
    if (!List.contains(S))
        List.append(S);
}

} // namespace

void ConnAttrGridCellParams(QObject* Sender, qint32 ACol, qint32 ARow, TCellParams& Params, TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid)
        return;
    const QString Name = Grid->Cells(0, ARow);
    Params.Font.setBold(Name == QLatin1String("DatabaseType"));
    if (ACol == 0 && kmConnAttrGrid::TranslateConnectionAttrName) {
        const QString Caption = kmConnAttrGrid::TranslateConnectionAttrName(StrToConnectionParameter(Name));
        if (!Caption.isEmpty())
            Params.Text = Caption;
    }
    // Check reports one attribute by its index, which is compared directly with ARow: the rows
    // must follow the order of Attrs, with no title row above them. The early return lets red win
    // over the grey and maroon below.
    const TConnectionAttrsCheckResultInd Found = Attrs.Check();
    if (Found.Result == chrInvalidValue && Found.AttrIndex == ARow) {
        Params.Font.Color = clRed;
        return;
    }
    TConnectionAttr* A = RowAttr(Grid, ARow, Attrs);
    if (!A)
        return;
    // An empty library path shows its template behind a folder placeholder, in grey. Only the
    // drawn text changes, so the value itself stays empty.
    if (ACol == 1 && A->Parameter() == cprVendorLib && A->Value().isEmpty() && !A->ValueTemplate().isEmpty()) {
        Params.Text = QStringLiteral("<folder>\\") + A->ValueTemplate();
        Params.Font.Color = clGrayText;
    }
    if (ACol == 0 && A->Required())
        Params.Font.Color = clMaroon;
}

void ConnAttrGridEditButtonStyle(QObject* Sender, qint32, qint32 ARow, TInplaceButtonStyle& Style,
                                 TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid || Grid->ReadOnly())
        return;
    TConnectionAttr* A = RowAttr(Grid, ARow, Attrs);
    if (!A)
        return;
    const TConnectionParameter P = A->Parameter();
    if (P == cprName || P == cprServer || !A->PossibleValues().isEmpty()) {
        Style = ibAuto;
    } else if (P == cprVendorLib) {
        Style = ibAutoEllipsis;
    } else if (P == cprDatabase) {
        const TDBDrv D = Attrs.DBDriver();
        // Files and folders are browsed for, so they get the ellipsis; the drop-down appears where
        // ConnAttrGridPickList has a source of names. For Oracle that source is a file under the
        // vendor home, hence the test for a path.
        if (Attrs.DBInterface() == dbtFileSystem || IsFileFormatDBDrv(D) || IsFileDatabase(D))
            Style = ibAutoEllipsis;
        else if (IsServerWithDatabaseList(D) || (D == ddORA && !Attrs.GetParamValue(cprVendorHomePath).isEmpty()))
            Style = ibAuto;
    }
}

void ConnAttrGridEditLimit(QObject* Sender, qint32& MaxLength, TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid || Grid->IsEmpty())
        return;
    // No row is passed in here, so the limit is that of the grid's current row.
    TConnectionAttr* A = RowAttr(Grid, Grid->Row(), Attrs);
    if (A && A->Parameter() == cprName)
        MaxLength = 128;
}

void ConnAttrGridEditReadOnly(QObject* Sender, qint32, qint32 ARow, bool& ReadOnly, TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid || Grid->IsEmpty())
        return;
    // An attribute with a fixed set of values refuses typing, so that its value is picked from the
    // list.
    if (TConnectionAttr* A = RowAttr(Grid, ARow, Attrs))
        ReadOnly = A->ReadOnly() || !A->PossibleValues().isEmpty();
}

void ConnAttrGridEditProtected(QObject* Sender, qint32 ACol, qint32 ARow, bool& IsTextProtected,
                               TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid || Grid->IsEmpty() || ACol != 1)
        return;
    if (TConnectionAttr* A = RowAttr(Grid, ARow, Attrs))
        IsTextProtected = A->Parameter() == cprPassword;
}

void ConnAttrGridPickList(QObject* Sender, qint32, qint32 ARow, QStringList& PickList, TConnectionAttrs& Attrs)
{
    TkmStringGrid* Grid = GridOf(Sender);
    if (!Grid || Grid->IsEmpty())
        return;
    // Cleared before the lookup, so a row without an attribute offers nothing rather than the
    // entries left from another row.
    PickList.clear();
    TConnectionAttr* A = RowAttr(Grid, ARow, Attrs);
    if (!A)
        return;
    TDBConnectionInfoList* Registered = kmConnAttrGrid::RegisteredConnections;
    switch (A->Parameter()) {
    case cprDatabase: {
        const TDBDrv D = Attrs.DBDriver();
        // The interface is tested before the driver: a folder connection lists folders whatever
        // its driver is.
        if (Attrs.DBInterface() == dbtFileSystem) {
            if (Registered)
                Registered->GetFolderList(PickList);
        } else if (IsFileDatabase(D)) {
            if (Registered)
                Registered->GetFileList(D, PickList);
        } else if (IsServerWithDatabaseList(D)) {
            if (kmConnAttrGrid::GetServerDatabaseList)
                kmConnAttrGrid::GetServerDatabaseList(Attrs, PickList);
        } else if (D == ddORA) {
            const QString Home = Attrs.GetParamValue(cprVendorHomePath);
            if (!Home.isEmpty()) {
                try {
                    for (const TTnsName& N : GetTnsNames(GetTnsNamesFilePath(Home)))
                        PickList.append(N.Name);
                } catch (const Exception&) {
                    // An unreadable names file lists nothing.
                }
            }
        }
        break;
    }
    case cprServer:
        if (Registered)
            Registered->GetParamList(cprServer, PickList);
        AddDistinct(PickList, QStringLiteral("127.0.0.1"));
        AddDistinct(PickList, QStringLiteral("localhost"));
        break;
    case cprVendorLib:
        if (Registered)
            Registered->GetParamList(Attrs.DBDriver(), cprVendorLib, PickList);
        break;
    case cprName:
        // Counting down puts the last registered name at the top.
        if (Registered)
            for (int I = Registered->Count() - 1; I >= 0; --I)
                PickList.append(static_cast<TDBConnectionInfo*>(Registered->Items(I))->Name());
        break;
    default:
        PickList = A->GetPossibleValues();
        break;
    }
}

bool IsADOXmlWithoutConnectionString(const TDBConnectionInfo& Info)
{
    const TConnectionAttrs* Attrs = Info.ConnectionAttrs();
    return Attrs && Attrs->DBInterface() == dbtADO && Attrs->DBDriver() == ddXML &&
           Attrs->ConnectionString().isEmpty();
}
