// The copy of whole rows of a data grid: the text exporter writes the selected records (the
// current one when none is marked) in its default text layout, one line a record, cells
// separated by tabs, and puts the text on the clipboard.
#include "KMDBGrid.h"
#include "kmExport_Text.h"

#include <functional>

namespace {

// What the exporter asks of the grid: columns in their order with their fields, titles,
// visibility and looks, the marked rows and the view kept around the walk.
class TGridRowsSource : public IKMExportGrid {
public:
    TGridRowsSource(TDBGrid& Grid, const std::function<void()>& SaveView, const std::function<void()>& RestoreView)
        : FGrid(Grid), FSaveView(SaveView), FRestoreView(RestoreView) {}
    TDataSet* DataSet() const override { return FGrid.DataLink()->DataSet(); }
    int ColumnCount() const override { return FGrid.Columns().Count(); }
    QString ColumnFieldName(int Column) const override { return FGrid.Columns()[Column]->FieldName(); }
    QString ColumnTitle(int Column) const override { return FGrid.Columns()[Column]->Title().Caption(); }
    bool ColumnVisible(int Column) const override { return FGrid.Columns()[Column]->Visible(); }
    int ColumnWidth(int Column) const override { return FGrid.Columns()[Column]->Width(); }
    int ColIndexByName(const QString& FieldName) const override
    {
        for (int I = 0; I < FGrid.Columns().Count(); ++I)
            if (FGrid.Columns()[I]->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
                return I;
        return -1;
    }
    void ColumnCellLooks(int Column, TDBGridCellParams& Params) const override
    {
        const TColumn* C = FGrid.Columns()[Column];
        Params.Font = C->Font();
        Params.BackColor = C->Color();
        Params.Alignment = C->Alignment();
    }
    QFont GridFont() const override { return FGrid.font(); }
    qint32 GridColor() const override { return clWindow; }
    // Text needs no cell looks.
    void GetCellParams(int, TDBGridCellParams&) override {}
    QList<TBookmark> SelectedRows() const override
    {
        QList<TBookmark> Rows;
        const TBookmarkList& L = FGrid.SelectedRows();
        for (int I = 0; I < L.Count(); ++I)
            Rows << L.Items(I);
        return Rows;
    }
    bool ShowsTitles() const override { return FGrid.Options() & dgTitles; }
    void SaveBookmark() override
    {
        if (FSaveView)
            FSaveView();
    }
    void RestoreBookmark() override
    {
        if (FRestoreView)
            FRestoreView();
    }

private:
    TDBGrid& FGrid;
    std::function<void()> FSaveView;
    std::function<void()> FRestoreView;
};

} // namespace

void CopyGridRowsAsText(TDBGrid& Grid, const std::function<void()>& SaveView,
                        const std::function<void()>& RestoreView)
{
    const TDataSet* DS = Grid.DataLink()->DataSet();
    if (!Grid.DataLink()->Active() || !DS)
        return;
    TGridRowsSource Source(Grid, SaveView, RestoreView);
    TKMExport2Text Export;
    Export.SetDBGrid(&Source);
    Export.CheckMappings();
    Export.SetNeedTitle(false);
    Export.SetRecordRange(rrSelected);
    Export.SetIncludeMemo(true);
    Export.Export2Clipboard();
}
