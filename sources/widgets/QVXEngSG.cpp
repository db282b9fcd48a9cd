/*
 * Exports the rows of a string grid or of any table model, addressing cells by field names of the
 * form "Field<n>". SetStringGrid and SetModel are alternatives that both feed FSource, and FGrid
 * being set makes the values plain display texts. First fetches the rows and decides whether FRow
 * indexes the model directly or the list of selected rows in FRows; Eof and GetFieldValue follow
 * that decision until the next First.
 */
#include <QVExport/sources/widgets/QVXEngSG.h>

#include <QApplication>

namespace QVX {

// "Field3" gives 3, "Field" and "FieldX" give -1, and "Total" gives -2, which GetFieldValue takes
// as a constant text. The prefix is case-sensitive.
int FieldColumnIndex(const QString& FieldName) {
    if (!FieldName.startsWith(QLatin1String("Field"))) return -2;
    bool ok = false;
    const int n = QStringView(FieldName).mid(5).toInt(&ok);
    return ok ? n : -1;
}

QObject* TQVXStringGridDataEngine::StringGridObject() const {
    return FGrid.data();
}

void TQVXStringGridDataEngine::SetStringGrid(TStringGrid* v) {
    FGrid = v;
    // No selection model is passed for a grid, whereas SetModel can supply one.
    FSource.SetModel(v ? v->Model() : nullptr, nullptr);
}

void TQVXStringGridDataEngine::SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection) {
    FGrid = nullptr;
    FSource.SetModel(Model, Selection);
}

bool TQVXStringGridDataEngine::SelectedRecordIsSupported() const {
    return ModelMode() && FSource.Selection();
}

bool TQVXStringGridDataEngine::DisplayText(const TQVXColumn* Column) const {
    return FGrid || ValueRole == Qt::DisplayRole || DisplayTextFields.contains(Column->FieldName);
}

void TQVXStringGridDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                           bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    QAbstractItemModel* model = FSource.Model();
    if (!Columns || !model) return;
    const int n = model->columnCount();
    TColor color = clWindow, fixedColor = clBtnFace;
    TFont font = FontFromQFont(QApplication::font());
    if (FGrid) {
        color = FGrid->Color();
        fixedColor = FGrid->FixedColor();
        font = FGrid->Font();
    }
    for (int k = 0; k < n; ++k) {
        const int i = RightToLeft ? n - 1 - k : k;
        int width = 64;
        if (FGrid) {
            width = FGrid->ColWidths(i);
        } else {
            const QVariant hint = model->headerData(i, Qt::Horizontal, Qt::SizeHintRole);
            // Only a positive hint replaces the default of 64, which the division below turns into
            // a width of 16.
            if (hint.isValid() && hint.toSize().width() > 0) width = hint.toSize().width();
        }
        TQVXColumn* c = Columns->Add();
        c->FieldName = QStringLiteral("Field") + QString::number(i);
        c->Alignment = taLeftJustify;
        c->Width = width / 4;
        c->Color = color;
        c->Font = font;
        c->Visible = true;
        // Columns of a string grid have no caption of their own here, so the next line titles
        // column 2 "Field2".
        c->Title.Caption = FGrid ? QString() : FSource.Caption(i);
        if (c->Title.Caption.isEmpty()) c->Title.Caption = c->FieldName;
        c->Title.Alignment = taCenter;
        c->Title.Font = font;
        c->Title.Color = fixedColor;
    }
}

bool TQVXStringGridDataEngine::Eof() const {
    if (FSelectionPass) return FRow >= int(FRows.size());
    if (FRow < FSource.RowCount()) return false;
    if (!FSource.CanFetchMore()) return true;
    // Reached when the known rows are used up but the model can supply more; the row count is then
    // compared afresh.
    FSource.FetchAll();
    return FRow >= FSource.RowCount();
}

void TQVXStringGridDataEngine::First() {
    FRow = 0;
    FSource.FetchAll();
    FSelectionPass = SelectionPass();
    if (FSelectionPass)
        FRows = FSource.SelectedRows();
    else
        FRows.clear();
}

QVariant TQVXStringGridDataEngine::GetFieldValue(TQVXColumn* Column) {
    if (!Column) return VarNull();
    const int n = FieldColumnIndex(Column->FieldName);
    if (n == -2) return Column->FieldName;
    // In a selection pass FRow is a position in FRows; with rows 2 and 5 selected, FRow 1 reads
    // model row 5. Past the end the row becomes -1, which yields Null below.
    const int row = FSelectionPass ? (FRow < int(FRows.size()) ? FRows[size_t(FRow)] : -1) : FRow;
    if (!FSource.Model() || n < 0 || n >= FSource.ColumnCount() || row < 0 ||
        row >= FSource.RowCount())
        return VarNull();
    if (DisplayText(Column)) return FSource.Model()->index(row, n).data(Qt::DisplayRole).toString();
    return FSource.Value(row, n, ValueRole);
}

int TQVXStringGridDataEngine::RecordCount() const {
    FSource.FetchAll();
    // Evaluates SelectionPass() anew instead of using the stored flag, so the count does not
    // depend on a pass having started.
    if (SelectionPass()) return int(FSource.SelectedRows().size());
    return FSource.RowCount();
}

TFieldType TQVXStringGridDataEngine::DataTypeByColumn(TQVXColumn* Column) const {
    if (!Column || FGrid || Column->DataType != ctString || DisplayText(Column))
        return TQVXCustomDataEngine::DataTypeByColumn(Column);
    const int n = FieldColumnIndex(Column->FieldName);
    // Constant texts and names without a valid column number have no model column to take a type
    // from, so the base class decides.
    if (n < 0 || n >= FSource.ColumnCount()) return TQVXCustomDataEngine::DataTypeByColumn(Column);
    return FSource.ColumnType(n);
}

} // namespace QVX
