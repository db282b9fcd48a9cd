/*
 * Exports the items of a list view, or the top-level rows of a table model, as records.
 * SetListView and SetModel replace each other, and both leave the model in FSource, so counting
 * and selection share one path while captions and values branch on FView. First has to open each
 * pass: it fetches the rows and fixes whether the pass runs over all rows or the selected ones.
 * FPos counts within the pass, and CurrentRow translates it into a model row.
 */
#include <QVExport/sources/widgets/QVXEngLV.h>

#include <QVExport/sources/widgets/QVXEngSG.h>

#include <QApplication>

namespace QVX {

QObject* TQVXListViewDataEngine::ListViewObject() const {
    return FView.data();
}

void TQVXListViewDataEngine::SetListView(TListView* v) {
    FView = v;
    FSource.SetModel(v ? v->Model() : nullptr, v ? v->selectionModel() : nullptr);
}

void TQVXListViewDataEngine::SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection) {
    FView = nullptr;
    FSource.SetModel(Model, Selection);
}

bool TQVXListViewDataEngine::DisplayText(const TQVXColumn* Column) const {
    // A list view supplies texts only, so ValueRole and DisplayTextFields matter just for a bare
    // model.
    return FView || ValueRole == Qt::DisplayRole || DisplayTextFields.contains(Column->FieldName);
}

void TQVXListViewDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                         bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    QAbstractItemModel* model = FSource.Model();
    if (!Columns || !model) return;
    const int n = FView ? FView->ColumnCount() : model->columnCount();
    const TColor color = FView ? FView->Color() : clWindow;
    const TFont font = FView ? FView->Font() : FontFromQFont(QApplication::font());
    for (int k = 0; k < n; ++k) {
        const int i = RightToLeft ? n - 1 - k : k;
        // The name carries the model column, not the place in the output: three columns with
        // RightToLeft come out as Field2, Field1, Field0, and GetFieldValue still finds the right
        // cell.
        const QString fieldName = QStringLiteral("Field") + QString::number(i);
        QString caption;
        int width = 50;
        TAlignment align = taLeftJustify;
        if (FView) {
            const TListColumn* lc = FView->Column(i);
            caption = lc->Caption();
            width = lc->Width();
            align = lc->Alignment();
        } else {
            caption = FSource.Caption(i);
            if (caption.isEmpty()) caption = fieldName;
            const QVariant hint = model->headerData(i, Qt::Horizontal, Qt::SizeHintRole);
            if (hint.isValid()) width = hint.toSize().width();
            // A model without alignment data gives 0 here, which leaves the column left-justified.
            const int a = model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
            if (a & Qt::AlignRight)
                align = taRightJustify;
            else if (a & Qt::AlignHCenter)
                align = taCenter;
        }
        TQVXColumn* c = Columns->Add();
        c->FieldName = fieldName;
        c->Alignment = align;
        // A width of 50 becomes 12 and a width of 4 becomes 1; anything smaller, including a
        // negative hint, becomes 5, so the result is never zero.
        c->Width = width < 4 ? 5 : width / 4;
        c->Color = color;
        c->Font = font;
        c->Visible = true;
        c->Title.Caption = caption;
        c->Title.Alignment = align;
        c->Title.Font = font;
        c->Title.Color = clSilver;
    }
}

int TQVXListViewDataEngine::CurrentRow() const {
    if (FSelectionPass) return FPos < int(FRows.size()) ? FRows[size_t(FPos)] : -1;
    return FPos < FSource.RowCount() ? FPos : -1;
}

bool TQVXListViewDataEngine::Eof() const {
    if (!FSource.Model()) return true;
    if (FSelectionPass) return FPos >= int(FRows.size());
    if (FPos < FSource.RowCount()) return false;
    if (!FSource.CanFetchMore()) return true;
    // A lazy model may hold more rows than it reports, so the end is declared only after fetching
    // them and comparing again.
    FSource.FetchAll();
    return FPos >= FSource.RowCount();
}

void TQVXListViewDataEngine::First() {
    FPos = 0;
    FSource.FetchAll();
    // Kept for the pass, so switching SelectedRecords midway does not change how FPos is read.
    FSelectionPass = SelectedRecords;
    if (FSelectionPass)
        FRows = FSource.SelectedRows();
    else
        FRows.clear();
}

void TQVXListViewDataEngine::Next() {
    if (!Eof()) ++FPos;
}

QVariant TQVXListViewDataEngine::GetFieldValue(TQVXColumn* Column) {
    if (!Column) return VarNull();
    int n = FieldColumnIndex(Column->FieldName);
    // A constant text is answered before the row is looked up, so it needs neither a model nor a
    // current row.
    if (n == -2) return Column->FieldName;
    const int row = CurrentRow();
    if (row < 0 || !FSource.Model()) return VarNull();
    // A name such as "FieldX" has the prefix but no number and falls back to the caption column.
    if (n < 0) n = 0;
    if (FView) {
        const TListItem* item = FView->Item(row);
        if (!item) return VarNull();
        if (n == 0) return item->Caption();
        // Field0 is the caption, so Field2 reads SubItems()[1]. An item with too few sub-items
        // gives an empty text, not Null.
        return n - 1 < item->SubItems().size() ? item->SubItems()[n - 1] : QString();
    }
    if (n >= FSource.ColumnCount()) return QString();
    if (DisplayText(Column)) return FSource.Model()->index(row, n).data(Qt::DisplayRole).toString();
    return FSource.Value(row, n, ValueRole);
}

int TQVXListViewDataEngine::RecordCount() const {
    FSource.FetchAll();
    // Reads the selection as it is now rather than FRows, so the count is available before First.
    if (SelectedRecords) return int(FSource.SelectedRows().size());
    return FSource.RowCount();
}

TFieldType TQVXListViewDataEngine::DataTypeByColumn(TQVXColumn* Column) const {
    // The model is asked for a type only while the column still has ctString; a type set
    // explicitly goes to the base class.
    if (!Column || FView || Column->DataType != ctString || DisplayText(Column))
        return TQVXCustomDataEngine::DataTypeByColumn(Column);
    int n = FieldColumnIndex(Column->FieldName);
    if (n == -2 || n >= FSource.ColumnCount())
        return TQVXCustomDataEngine::DataTypeByColumn(Column);
    return FSource.ColumnType(n < 0 ? 0 : n);
}

} // namespace QVX
