/*
 * Keeps a table view, a column collection and a dataset in step. Dataset changes come through the
 * data source to the grid, which either re-reads one row or schedules a full reload; column
 * changes reach it as one signal and reload at once. The model holds a snapshot of bookmarks and
 * texts, so painting never moves the dataset's cursor. Moving the current row in the view goes
 * back to the dataset by bookmark. The grid's syncing flag marks changes the grid makes itself, so
 * that its handlers do not answer them.
 */
#include <QVExport/platform/widgets/DBGrids.h>

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

namespace QVX {

namespace {

Qt::Alignment QtAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// ---- data source -----------------------------------------------------------

void TDataSource::SetDataSet(TDataSet* v) {
    if (FDataSet == v) return;
    disconnect(FLink);
    if (FDataSet) disconnect(FDataSet, &QObject::destroyed, this, nullptr);
    FDataSet = v;
    if (v) {
        FLink = connect(v, &TDataSet::DataChanged, this, &TDataSource::DataChanged);
        // The pointer is null before the signal goes out, so listeners that ask for the dataset
        // find none and show an empty state.
        connect(v, &QObject::destroyed, this, [this] {
            FDataSet = nullptr;
            emit DataSetChanged();
        });
    }
    emit DataSetChanged();
}

// ---- columns ---------------------------------------------------------------

TColumnTitle::TColumnTitle(TColumn* AColumn) : QObject(AColumn), FColumn(AColumn) {}

// A separate flag records that a caption was set, so a caption deliberately set to an empty string
// stays empty instead of falling back to the field.
QString TColumnTitle::Caption() const {
    if (FCaptionSet) return FCaption;
    if (TField* f = FColumn->Field()) return f->DisplayLabel();
    return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const QString& v) {
    FCaption = v;
    FCaptionSet = true;
    emit Changed();
}

// The font is copied from the grid once, at creation. A title change travels from title to column
// to collection to grid, where it causes a refresh.
TColumn::TColumn(TDBGridColumns* AOwner) : QObject(AOwner), FColumns(AOwner) {
    FTitle = new TColumnTitle(this);
    if (TDBGrid* g = AOwner->Grid()) {
        FFont = FontFromQFont(g->font());
        FTitle->SetFont(FFont);
    }
    connect(FTitle, &TColumnTitle::Changed, this, &TColumn::Changed);
}

void TColumn::SetFieldName(const QString& v) {
    FFieldName = v;
    Changed();
}

// Negative widths are stored as 0, so -5 becomes 0. As with the other setters that call Changed,
// the grid reloads before this returns.
void TColumn::SetWidth(int v) {
    FWidth = std::max(0, v);
    Changed();
}

void TColumn::SetVisible(bool v) {
    FVisible = v;
    Changed();
}

void TColumn::SetColor(TColor v) {
    FColor = v;
    Changed();
}

TAlignment TColumn::Alignment() const {
    if (FAlignmentSet) return FAlignment;
    TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

// Looked up by name on each call and not cached, so the column follows a change of dataset.
// Callers must handle null: no grid, no dataset, an empty name or no such field.
TField* TColumn::Field() const {
    TDBGrid* g = FColumns->Grid();
    TDataSet* ds = g ? g->DataSet() : nullptr;
    return ds && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

int TColumn::Index() const {
    return FColumns->IndexOf(this);
}

void TColumn::Changed() {
    emit FColumns->Changed();
}

TDBGridColumns::TDBGridColumns(TDBGrid* AGrid) : FGrid(AGrid) {}

TDBGridColumns::~TDBGridColumns() {
    // The columns go with the list already empty.
    const std::vector<std::unique_ptr<TColumn>> items = std::move(FItems);
    // The local list deletes the columns when the destructor body ends. Each deleted column leaves
    // the QObject child list, so the base class does not delete it a second time.
    FItems.clear();
}

// An index out of range gives null here, whereas operator[] throws.
QObject* TDBGridColumns::Items(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

int TDBGridColumns::IndexOf(const TColumn* c) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == c) return int(i);
    return -1;
}

TColumn* TDBGridColumns::Add() {
    if (FState == csDefault) {
        FItems.clear();
        // The state must change before the signal: the grid reloads in response, and in csDefault
        // that reload would rebuild the list and destroy the column just added.
        FState = csCustomized;
    }
    TColumn* c = FItems.emplace_back(std::make_unique<TColumn>(this)).get();
    emit Changed();
    return c;
}

// Leaves the collection customized, so the grid shows no columns at all and the default ones do
// not come back by themselves.
void TDBGridColumns::Clear() {
    FItems.clear();
    FState = csCustomized;
    emit Changed();
}

void TDBGridColumns::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    FState = csCustomized;
    emit Changed();
}

// To is the index the column has afterwards. With A B C D, Move(0, 2) erases A to give B C D, then
// inserts at 2 to give B C A D. Marking the list customized keeps the following reload from
// restoring field order.
void TDBGridColumns::Move(int From, int To) {
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
    std::unique_ptr<TColumn> c = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(c));
    FState = csCustomized;
    emit Changed();
}

// Runs on each reload while the state is csDefault, so pointers to default columns do not outlive
// a reload. Signals are blocked because SetFieldName would otherwise report a layout change for
// each column while the list is half built.
void TDBGridColumns::RebuildDefault() {
    const QSignalBlocker block(this);
    FItems.clear();
    FState = csDefault;
    TDataSet* ds = FGrid ? FGrid->DataSet() : nullptr;
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (!f->Visible()) continue;
        FItems.emplace_back(std::make_unique<TColumn>(this))->SetFieldName(f->FieldName());
    }
}

// ---- model -----------------------------------------------------------------

// The rows of the dataset as bookmarks and display texts, read in one pass.
class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(TDBGrid* AGrid) : FGrid(AGrid) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FBookmarks.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FGrid->Columns()->Count();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.column() >= FGrid->Columns()->Count()) return {};
        const TColumn* c = (*FGrid->Columns())[index.column()];
        switch (role) {
        case Qt::DisplayRole: {
            const auto& row = FTexts[size_t(index.row())];
            // A row read before a column was added has fewer texts than there are columns; the
            // extra cells show empty text.
            return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QString();
        }
        case Qt::TextAlignmentRole:
            return int(QtAlignment(c->Alignment()));
        case Qt::BackgroundRole:
            return QColorFromColor(c->Color());
        case Qt::FontRole:
            return QFontFromFont(c->Font());
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= FGrid->Columns()->Count()) return {};
        const TColumnTitle* t = (*FGrid->Columns())[section]->Title();
        switch (role) {
        case Qt::DisplayRole:
            return t->Caption();
        case Qt::TextAlignmentRole:
            return int(QtAlignment(t->Alignment()));
        case Qt::FontRole:
            return QFontFromFont(t->Font());
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Cells are never editable; the view only displays and selects.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    bool Reading() const { return FReading; }
    const TBookmark& Bookmark(int Row) const { return FBookmarks[size_t(Row)]; }
    // Gives -1 for a bookmark that was not met in the last reload.
    int RowOf(const TBookmark& b) const { return FRows.value(b, -1); }

    void Reload() {
        beginResetModel();
        FBookmarks.clear();
        FTexts.clear();
        FRows.clear();
        TDBGridColumns* cols = FGrid->Columns();
        TDataSet* ds = FGrid->DataSet();
        // Default columns must exist before the fields are collected below, since the texts are
        // read by column.
        if (cols->State() == TDBGridColumns::csDefault) cols->RebuildDefault();
        if (ds && ds->Active()) {
            // While this is set the grid ignores dataset and current-row notifications, which the
            // walk through the records could otherwise raise.
            FReading = true;
            ds->DisableControls();
            try {
                const bool hasPos = ds->RecNo() > 0;
                const TBookmark saved = hasPos ? ds->GetBookmark() : TBookmark();
                std::vector<TField*> fields(size_t(cols->Count()));
                // Fields are resolved once for the whole pass instead of once per row. A column
                // without a field keeps a null entry and yields empty texts.
                for (int i = 0; i < cols->Count(); ++i) fields[size_t(i)] = (*cols)[i]->Field();
                ds->First();
                while (!ds->Eof()) {
                    // The size before the push is the new row's number: the first record gets 0.
                    // Bookmarks, texts and this map must stay parallel.
                    FRows.insert(ds->GetBookmark(), int(FBookmarks.size()));
                    FBookmarks.push_back(ds->GetBookmark());
                    FTexts.push_back(ReadRow(fields));
                    ds->Next();
                }
                // Puts the dataset back on the record it was on, unless that record has gone
                // meanwhile.
                if (hasPos && ds->BookmarkValid(saved)) ds->GotoBookmark(saved);
            } catch (const Exception&) {
                // A dataset that cannot be walked now (editing): show what was read.
            }
            // Also reached after a caught exception, so the controls are enabled again. The
            // reading flag drops only afterwards, so a change reported by this call is still
            // ignored.
            ds->EnableControls();
            FReading = false;
        }
        endResetModel();
    }

    // Re-reads the texts of the dataset's current record into row Row.
    void ReloadRow(int Row) {
        // Row must exist and the dataset must already stand on its record; DataChanged checks both
        // by comparing bookmarks. Only this row is announced as changed, so the view keeps its
        // selection and scroll position.
        TDBGridColumns* cols = FGrid->Columns();
        std::vector<TField*> fields(size_t(cols->Count()));
        for (int i = 0; i < cols->Count(); ++i) fields[size_t(i)] = (*cols)[i]->Field();
        FTexts[size_t(Row)] = ReadRow(fields);
        if (cols->Count() > 0) emit dataChanged(index(Row, 0), index(Row, cols->Count() - 1));
    }

private:
    static std::vector<QString> ReadRow(const std::vector<TField*>& fields) {
        std::vector<QString> row(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i]) row[i] = fields[i]->DisplayText();
        return row;
    }

    TDBGrid* FGrid;
    std::vector<TBookmark> FBookmarks;
    std::vector<std::vector<QString>> FTexts;
    QHash<TBookmark, int> FRows;
    bool FReading = false;
};

// ---- grid ------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* AParent)
    : QTableView(AParent), FColumns(std::make_unique<TDBGridColumns>(this)),
      FModel(std::make_unique<TDBGridModel>(this)) {
    // The model comes first because setModel gives the view a new selection model, and the
    // connections below must attach to that one.
    setModel(FModel.get());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(true);
    connect(FColumns.get(), &TDBGridColumns::Changed, this, &TDBGrid::LayoutChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDBGrid::ViewSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& c, const QModelIndex&) { ViewCurrentChanged(c); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TDBGrid::SectionMoved);
}

TDBGrid::~TDBGrid() {
    // The model and columns are destroyed before the QTableView base, so view signals sent during
    // teardown must no longer reach this object's handlers.
    disconnect(selectionModel(), nullptr, this, nullptr);
    disconnect(horizontalHeader(), nullptr, this, nullptr);
    if (FDataSource) disconnect(FDataSource, nullptr, this, nullptr);
}

void TDBGrid::SetDataSource(TDataSource* v) {
    if (FDataSource == v) return;
    if (FDataSource) disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = v;
    if (v) {
        connect(v, &TDataSource::DataSetChanged, this, &TDBGrid::DataSetChanged);
        connect(v, &TDataSource::DataChanged, this, &TDBGrid::DataChanged);
        // QPointer is already cleared when destroyed is emitted, so DataSetChanged sees no dataset
        // and empties the grid.
        connect(v, &QObject::destroyed, this, [this] { DataSetChanged(); });
    }
    DataSetChanged();
}

void TDBGrid::SetMultiSelect(bool v) {
    FMultiSelect = v;
    setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (!v) ClearSelection();
}

bool TDBGrid::CurrentRowSelected() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active() && ds->RecNo() > 0 && FSelected.Contains(ds->GetBookmark());
}

void TDBGrid::SetCurrentRowSelected(bool v) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->RecNo() <= 0) return;
    const TBookmark b = ds->GetBookmark();
    const int i = FSelected.IndexOf(b);
    // Appending at the end keeps the list in order of selection.
    if (v && i < 0) FSelected.FItems.append(b);
    if (!v && i >= 0) FSelected.FItems.removeAt(i);
    ApplySelectionToView();
}

void TDBGrid::ClearSelection() {
    FSelected.FItems.clear();
    ApplySelectionToView();
}

void TDBGrid::RefreshSelection() {
    TDataSet* ds = DataSet();
    // Runs backwards so that removing an entry does not shift those still to be checked. Without a
    // dataset the whole list is dropped.
    for (int i = FSelected.Count() - 1; i >= 0; --i)
        if (!ds || !ds->BookmarkValid(FSelected.FItems[i])) FSelected.FItems.removeAt(i);
    ApplySelectionToView();
}

TBookmark TDBGrid::SelectedRowBookmark(int Index) const {
    return Index >= 0 && Index < FSelected.Count() ? FSelected.Items(Index) : TBookmark();
}

void TDBGrid::Refresh() {
    // Cancels a queued reload: its timer still fires but finds the flag down.
    FRefreshPending = false;
    FSyncing = true;
    FModel->Reload();
    for (int i = 0; i < FColumns->Count(); ++i) {
        setColumnHidden(i, !(*FColumns)[i]->Visible());
        setColumnWidth(i, (*FColumns)[i]->Width());
    }
    // The flag is a plain bool and does not nest. The two calls below set and clear it themselves,
    // so they come after this block. They are needed because the model reset drops the view's
    // selection and current cell.
    FSyncing = false;
    ApplySelectionToView();
    SyncCurrent();
}

void TDBGrid::DataSetChanged() {
    // The bookmarks belong to the previous dataset and must go before Refresh applies the list to
    // the view.
    FSelected.FItems.clear();
    Refresh();
}

void TDBGrid::LayoutChanged() {
    if (FSyncing) return;
    Refresh();
}

void TDBGrid::DataChanged() {
    if (FModel->Reading() || FSyncing) return;
    TDataSet* ds = DataSet();
    const int rows = FModel->rowCount();
    bool full = !ds || !ds->Active();
    if (!full) {
        const int r = ds->RecNo() - 1;
        // With 10 rows and RecNo 4, r is 3; if the count is still 10 and bookmark 3 matches, only
        // that row is re-read. An eleventh record forces a full reload. The range test must
        // precede the bookmark access. RecNo 0 gives r = -1, and then only the counts are
        // compared.
        full = ds->RecordCount() != rows || r >= rows ||
               (r >= 0 && FModel->Bookmark(r) != ds->GetBookmark());
        if (!full && r >= 0) FModel->ReloadRow(r);
    }
    if (full) {
        // Re-read later, outside the dataset's own operation.
        if (!FRefreshPending) {
            // Many changes before the event loop runs again lead to a single reload.
            FRefreshPending = true;
            QTimer::singleShot(0, this, [this] {
                if (FRefreshPending) Refresh();
            });
        }
        return;
    }
    SyncCurrent();
}

void TDBGrid::SyncCurrent() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->RecNo() <= 0) return;
    const int row = FModel->RowOf(ds->GetBookmark());
    if (row < 0) return;
    // Keeps the user's current column, or takes the first when there is none or it no longer
    // exists.
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    if (col >= FModel->columnCount()) col = 0;
    FSyncing = true;
    // NoUpdate moves the current cell without touching the selected rows; the flag around it keeps
    // the move from being sent back to the dataset.
    selectionModel()->setCurrentIndex(FModel->index(row, col), QItemSelectionModel::NoUpdate);
    FSyncing = false;
}

void TDBGrid::ApplySelectionToView() {
    FSyncing = true;
    selectionModel()->clearSelection();
    if (FModel->columnCount() > 0) {
        QItemSelection sel;
        for (const TBookmark& b : FSelected.List()) {
            const int row = FModel->RowOf(b);
            // A bookmark with no row in the view is skipped here but stays in the list.
            if (row >= 0)
                sel.select(FModel->index(row, 0), FModel->index(row, FModel->columnCount() - 1));
        }
        selectionModel()->select(sel, QItemSelectionModel::Select);
    }
    FSyncing = false;
}

void TDBGrid::ViewSelectionChanged() {
    if (FSyncing || !FMultiSelect) return;
    // Keeps the order of selection: rows still selected stay in place, new
    // rows are appended in row order.
    QList<TBookmark> kept;
    for (const TBookmark& b : FSelected.List()) {
        const int row = FModel->RowOf(b);
        // Bookmarks without a row are kept, since the view cannot say whether they were
        // deselected. Example: with the list holding rows 4, 1 and the view now selecting 0, 1, 3,
        // the first loop keeps 1 and the second appends 0 and 3, giving 1, 0, 3.
        if (row < 0 || selectionModel()->rowIntersectsSelection(row, {})) kept.append(b);
    }
    for (int row = 0; row < FModel->rowCount(); ++row)
        if (selectionModel()->rowIntersectsSelection(row, {}) &&
            !kept.contains(FModel->Bookmark(row)))
            kept.append(FModel->Bookmark(row));
    FSelected.FItems = kept;
}

void TDBGrid::ViewCurrentChanged(const QModelIndex& current) {
    if (FSyncing || FModel->Reading() || !current.isValid()) return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Changes the dataset reports while moving to the record are ignored, as the view is already
    // on that row.
    FSyncing = true;
    try {
        ds->GotoBookmark(FModel->Bookmark(current.row()));
    } catch (const Exception&) {
        // The record is gone: show the dataset as it is now.
        FRefreshPending = true;
        // Deferred so that the model is not reset inside the selection model's own signal.
        QTimer::singleShot(0, this, [this] {
            if (FRefreshPending) Refresh();
        });
    }
    FSyncing = false;
}

void TDBGrid::SectionMoved(int, int OldVisual, int NewVisual) {
    if (FSyncing) return;
    // The columns collection keeps the order; the header goes back to it.
    FSyncing = true;
    // Undoing the drag keeps visual and logical positions equal, which the model relies on when it
    // uses section numbers as column indexes. Dragging column 0 to 2 is reversed by moveSection(2,
    // 0), then Move(0, 2) reorders the collection. The flag stops the reversal from arriving here
    // as another drag.
    horizontalHeader()->moveSection(NewVisual, OldVisual);
    FSyncing = false;
    // Runs after the header has finished its move. Move ignores positions that have gone out of
    // range by then, and its signal refreshes the grid.
    QTimer::singleShot(0, this,
                       [this, OldVisual, NewVisual] { FColumns->Move(OldVisual, NewVisual); });
}

} // namespace QVX
