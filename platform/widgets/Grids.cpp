/*
 * Converts fonts and colours between Qt and the library, and implements a table view over its own
 * model of texts. The grid owns the model, and the model points back at the grid to read the fixed
 * counts and the colours. Texts live in the model, settings in the grid. When a setting that
 * affects painting changes, the grid calls FixedChanged so that the view asks the model again.
 */
#include <QVExport/platform/widgets/Grids.h>

#include <QHeaderView>
#include <QItemSelectionModel>

namespace QVX {

TFont FontFromQFont(const QFont& f, TColor Color) {
    TFont r;
    r.Name = f.family();
    const double pt = f.pointSizeF();
    // A font sized in pixels reports a point size of -1 and keeps TFont's default size here.
    // Others round to the nearest whole point: 9.5 becomes 10 and 8.25 becomes 8.
    if (pt > 0) r.Size = int(pt + 0.5);
    r.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) |
              (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0);
    r.Color = Color;
    return r;
}

QFont QFontFromFont(const TFont& f) {
    QFont q(f.Name);
    if (f.Size > 0) q.setPointSize(f.Size);
    q.setBold(f.Bold());
    q.setItalic(f.Italic());
    q.setUnderline(f.Underline());
    q.setStrikeOut(f.StrikeOut());
    return q;
}

TColor ColorFromQColor(const QColor& c) {
    return RGBColor(c.red(), c.green(), c.blue());
}

QColor QColorFromColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// ---- model -----------------------------------------------------------------

TStringGridModel::TStringGridModel(TStringGrid* AGrid) : FGrid(AGrid) {}

int TStringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FCells.size());
}

int TStringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCols;
}

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Cell(index.column(), index.row());
    case Qt::BackgroundRole: {
        // Colours are read from the grid on each request, so a new colour needs a repaint but no
        // change to stored cells.
        const bool fixed = index.row() < FGrid->FixedRows() || index.column() < FGrid->FixedCols();
        return QColorFromColor(fixed ? FGrid->FixedColor() : FGrid->Color());
    }
    default:
        return {};
    }
}

bool TStringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    SetCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags TStringGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Fixed cells stay enabled but can be neither selected nor edited; with one fixed row, that is
    // row 0.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.row() >= FGrid->FixedRows() && index.column() >= FGrid->FixedCols())
        f |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return f;
}

// Keeps the texts that fit both the old and the new size and adds empty ones. Every row must end
// up with FCols entries, because Cell and SetCell check a column against FCols alone. The reset
// makes the view drop its current cell and selection.
void TStringGridModel::Resize(int Rows, int Cols) {
    Rows = std::max(0, Rows);
    Cols = std::max(0, Cols);
    beginResetModel();
    FCells.resize(size_t(Rows));
    for (auto& row : FCells) row.resize(size_t(Cols));
    FCols = Cols;
    endResetModel();
}

const QString& TStringGridModel::Cell(int ACol, int ARow) const {
    static const QString empty;
    if (ARow < 0 || ARow >= int(FCells.size()) || ACol < 0 || ACol >= FCols) return empty;
    return FCells[size_t(ARow)][size_t(ACol)];
}

void TStringGridModel::SetCell(int ACol, int ARow, const QString& Text) {
    if (ARow < 0 || ARow >= int(FCells.size()) || ACol < 0 || ACol >= FCols) return;
    FCells[size_t(ARow)][size_t(ACol)] = Text;
    const QModelIndex i = index(ARow, ACol);
    emit dataChanged(i, i);
}

void TStringGridModel::FixedChanged() {
    // An empty grid has no corner cells to build the indexes from. For 5 by 5 cells the range runs
    // from (0, 0) to (4, 4).
    if (FCells.empty() || FCols == 0) return;
    emit dataChanged(index(0, 0), index(int(FCells.size()) - 1, FCols - 1));
}

// ---- grid ------------------------------------------------------------------

TStringGrid::TStringGrid(QWidget* AParent) : QTableView(AParent), FModel(this) {
    setModel(&FModel);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Set before Resize adds the first columns, so that they start at this width.
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    FModel.Resize(5, 5);
}

void TStringGrid::SetRowCount(int v) {
    FModel.Resize(v, ColCount());
    // Clamps the fixed rows to the new count, so this must follow Resize. Going from 5 rows to 1
    // with 2 fixed leaves 1 fixed, and growing again doesn't bring the second back.
    SetFixedRows(FFixedRows);
}

void TStringGrid::SetColCount(int v) {
    FModel.Resize(RowCount(), v);
    SetFixedCols(FFixedCols);
}

void TStringGrid::SetFixedRows(int v) {
    FFixedRows = std::clamp(v, 0, std::max(0, RowCount()));
    FModel.FixedChanged();
}

void TStringGrid::SetFixedCols(int v) {
    FFixedCols = std::clamp(v, 0, std::max(0, ColCount()));
    FModel.FixedChanged();
}

void TStringGrid::SetDefaultColWidth(int v) {
    FDefaultColWidth = std::max(0, v);
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
    // Overwrites widths given to single columns through SetColWidths.
    for (int i = 0; i < ColCount(); ++i) setColumnWidth(i, FDefaultColWidth);
}

int TStringGrid::ColWidths(int ACol) const {
    return ACol >= 0 && ACol < ColCount() ? columnWidth(ACol) : FDefaultColWidth;
}

void TStringGrid::SetColWidths(int ACol, int Width) {
    if (ACol >= 0 && ACol < ColCount()) setColumnWidth(ACol, std::max(0, Width));
}

void TStringGrid::SetColor(TColor v) {
    FColor = v;
    FModel.FixedChanged();
}

void TStringGrid::SetFixedColor(TColor v) {
    FFixedColor = v;
    FModel.FixedChanged();
}

int TStringGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : FFixedCols;
}

int TStringGrid::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : FFixedRows;
}

void TStringGrid::SetCurrent(int ACol, int ARow) {
    const QModelIndex i = FModel.index(ARow, ACol);
    if (i.isValid()) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

TGridRect TStringGrid::Selection() const {
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty()) return {Col(), Row(), Col(), Row()};
    TGridRect r{sel[0].column(), sel[0].row(), sel[0].column(), sel[0].row()};
    // Grows the rectangle around the selected cells: (column, row) cells (1, 2) and (3, 4) give
    // Left 1, Top 2, Right 3, Bottom 4.
    for (const QModelIndex& i : sel) {
        r.Left = std::min(r.Left, i.column());
        r.Right = std::max(r.Right, i.column());
        r.Top = std::min(r.Top, i.row());
        r.Bottom = std::max(r.Bottom, i.row());
    }
    return r;
}

void TStringGrid::SetSelection(const TGridRect& r) {
    const QModelIndex tl = FModel.index(r.Top, r.Left), br = FModel.index(r.Bottom, r.Right);
    // Both corners must exist; a rectangle reaching outside the grid leaves the selection as it
    // was.
    if (!tl.isValid() || !br.isValid()) return;
    // Moves the current cell without touching the selection, which the next call then replaces as
    // a whole.
    selectionModel()->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
}

} // namespace QVX
