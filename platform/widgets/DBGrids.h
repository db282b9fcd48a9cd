// Data source and data-aware grid: a table view over a dataset with
// persistent or default columns and a list of selected rows (bookmarks).
#pragma once

#include <QVExport/platform/DB.h>
#include <QVExport/platform/widgets/Grids.h>

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <memory>
#include <vector>

namespace QVX {

// Links data-aware controls to a dataset and relays its changes.
class TDataSource : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSet READ DataSetObject WRITE SetDataSetObject)
public:
    explicit TDataSource(QObject* AOwner = nullptr) : TComponent(AOwner) {}
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* v);
    QObject* DataSetObject() const { return FDataSet; }
    void SetDataSetObject(QObject* v) { SetDataSet(qobject_cast<TDataSet*>(v)); }

signals:
    void DataSetChanged();
    void DataChanged();

private:
    QPointer<TDataSet> FDataSet;
    QMetaObject::Connection FLink;
};

class TDBGrid;
class TDBGridColumns;
class TColumn;

class TColumnTitle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
public:
    explicit TColumnTitle(TColumn* AColumn);
    // The field's display label (or the field name) until a caption is set.
    QString Caption() const;
    void SetCaption(const QString& v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) { FAlignment = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& v) { FFont = v; }
    int AlignmentValue() const { return FAlignment; }
    void SetAlignmentValue(int v) { FAlignment = TAlignment(std::clamp(v, 0, 2)); }

signals:
    void Changed();

private:
    TColumn* FColumn;
    QString FCaption;
    bool FCaptionSet = false;
    TAlignment FAlignment = taLeftJustify;
    TColor FColor = clBtnFace;
    TFont FFont;
};

// A grid column: the field it shows and how.
class TColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QObject* Title READ TitleObject)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
public:
    explicit TColumn(TDBGridColumns* AOwner);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& v);
    TColumnTitle* Title() const { return FTitle; }
    QObject* TitleObject() const { return FTitle; }
    // Width in pixels.
    int Width() const { return FWidth; }
    void SetWidth(int v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& v) { FFont = v; }
    // The field's alignment until one is set.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v) { FAlignment = v, FAlignmentSet = true; }
    int AlignmentValue() const { return Alignment(); }
    void SetAlignmentValue(int v) { SetAlignment(TAlignment(std::clamp(v, 0, 2))); }
    // The dataset's field of this name, or none.
    TField* Field() const;
    int Index() const;

private:
    void Changed();
    TDBGridColumns* FColumns;
    QString FFieldName;
    TColumnTitle* FTitle;
    int FWidth = 64;
    bool FVisible = true;
    TColor FColor = clWindow;
    TFont FFont;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentSet = false;
};

// The grid's columns. While no column is added by the application the grid
// shows one default column per field (State csDefault).
class TDBGridColumns : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QVXItemProperties", "FieldName,Title,Width,Visible,Color,Font,Alignment")
public:
    enum TDBGridColumnsState { csDefault, csCustomized };
    explicit TDBGridColumns(TDBGrid* AGrid);
    ~TDBGridColumns() override;

    Q_INVOKABLE int Count() const { return int(FItems.size()); }
    Q_INVOKABLE QObject* Items(int Index) const;
    TColumn* operator[](int Index) const { return FItems.at(size_t(Index)).get(); }
    // Adds a persistent column; the default columns are dropped first.
    TColumn* Add();
    void Clear();
    void Delete(int Index);
    // Moves a column to another place (reorders the grid).
    void Move(int From, int To);
    TDBGridColumnsState State() const { return FState; }
    // Back to default columns (one per field of the dataset).
    void RebuildDefault();
    TDBGrid* Grid() const { return FGrid; }
    int IndexOf(const TColumn* c) const;

signals:
    void Changed();

private:
    friend class TDBGrid;
    TDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems; // also children of this object
    TDBGridColumnsState FState = csDefault;
};

// Bookmarks of the selected rows, in the order they were selected.
class TBookmarkList {
public:
    int Count() const { return int(FItems.size()); }
    const TBookmark& Items(int Index) const { return FItems.at(Index); }
    bool Contains(const TBookmark& b) const { return FItems.contains(b); }
    int IndexOf(const TBookmark& b) const { return int(FItems.indexOf(b)); }
    const QList<TBookmark>& List() const { return FItems; }

private:
    friend class TDBGrid;
    QList<TBookmark> FItems;
};

class TDBGridModel;

class TDBGrid : public QTableView, public IQVXSelectedRows {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QObject* Columns READ ColumnsObject)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
public:
    explicit TDBGrid(QWidget* AParent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* v);
    QObject* DataSourceObject() const { return FDataSource; }
    void SetDataSourceObject(QObject* v) { SetDataSource(qobject_cast<TDataSource*>(v)); }
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

    TDBGridColumns* Columns() const { return FColumns.get(); }
    QObject* ColumnsObject() const { return FColumns.get(); }

    // Multiple selection of rows (dgMultiSelect).
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v);
    const TBookmarkList& SelectedRows() const { return FSelected; }
    // Selects or deselects the dataset's current record.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool v);
    void ClearSelection();
    // Drops bookmarks whose records are gone.
    void RefreshSelection();

    // Re-reads the dataset into the view.
    void Refresh();

    int SelectedRowCount() const override { return FSelected.Count(); }
    TBookmark SelectedRowBookmark(int Index) const override;

private:
    friend class TDBGridModel;
    friend class TDBGridColumns;
    void DataSetChanged();
    void DataChanged();
    void LayoutChanged();
    void SyncCurrent();
    void ApplySelectionToView();
    void ViewSelectionChanged();
    void ViewCurrentChanged(const QModelIndex& current);
    void SectionMoved(int Logical, int OldVisual, int NewVisual);

    QPointer<TDataSource> FDataSource;
    std::unique_ptr<TDBGridColumns> FColumns;
    std::unique_ptr<TDBGridModel> FModel;
    TBookmarkList FSelected;
    bool FMultiSelect = false;
    bool FSyncing = false;
    bool FRefreshPending = false;
};

} // namespace QVX
