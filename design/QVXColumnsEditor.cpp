/*
 * Lists the columns of an export component as table rows and writes edits straight into the
 * component, so the table is only a view that Reload fills again from the list. The constructor
 * copies the columns into FBackup first; reject assigns that copy back, while accept has nothing
 * left to store. FLoading tells the code's own table writes from the user's, and FChanged records
 * that something was edited. EditColumnsDialog runs the dialog and answers whether there were
 * edits to keep.
 */
#include <QVExport/design/QVXColumnsEditor.h>

#include <QVExport/design/QVXReg.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace QVX {

namespace {
// Positions of the table columns; colCount stays last because it is also the number of columns the
// table is created with.
enum { colField, colCaption, colWidth, colVisible, colCount };
}

TQVXColumnsEditor::TQVXColumnsEditor(TQVExportBaseComponent& Component, IQVXDesignerHost& Designer,
                                     QWidget* Parent)
    : QDialog(Parent), FComponent(Component), FDesigner(Designer), FBackup(&Component) {
    // The copy has to be taken before any edit: edits go directly into Component.Columns, and
    // reject has no other source to restore from.
    FBackup.Assign(Component.Columns);
    setWindowTitle(QStringLiteral("Columns of %1")
                       .arg(Component.Name().isEmpty() ? DesignClassChain(&Component).value(0)
                                                       : Component.Name()));
    FTable = new QTableWidget(0, colCount, this);
    FTable->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Caption"),
                                       QStringLiteral("Width"), QStringLiteral("Visible")});
    FTable->horizontalHeader()->setSectionResizeMode(colCaption, QHeaderView::Stretch);
    FTable->horizontalHeader()->setSectionResizeMode(colField, QHeaderView::ResizeToContents);
    FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 14);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(FTable, &QTableWidget::cellChanged, this, &TQVXColumnsEditor::CellChanged);

    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    auto* all = new QPushButton(QStringLiteral("Add all &fields"), this);
    auto* del = new QPushButton(QStringLiteral("&Delete"), this);
    auto* up = new QPushButton(QStringLiteral("Move &up"), this);
    auto* down = new QPushButton(QStringLiteral("Move do&wn"), this);
    connect(add, &QPushButton::clicked, this, [this] { AddColumn(); });
    connect(all, &QPushButton::clicked, this, [this] { AddAllFields(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteColumn(FTable->currentRow()); });
    connect(up, &QPushButton::clicked, this, [this] {
        const int r = FTable->currentRow();
        // currentRow is -1 when no cell is current, so this test covers both that case and the
        // first row, which has nowhere to go.
        if (r > 0) MoveColumn(r, r - 1);
    });
    connect(down, &QPushButton::clicked, this, [this] {
        const int r = FTable->currentRow();
        if (r >= 0 && r + 1 < FTable->rowCount()) MoveColumn(r, r + 1);
    });
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {add, all, del, up, down}) side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(FTable, 1);
    top->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(640, 360);
    Reload();
}

TQVXColumnsEditor::~TQVXColumnsEditor() = default;

// Rebuilds the rows from the component after a change of count, order or field. FLoading stays set
// throughout, because filling cells raises cellChanged and CellChanged would otherwise take it for
// user input.
void TQVXColumnsEditor::Reload() {
    FLoading = true;
    TQVXColumns& cols = FComponent.Columns;
    FTable->setRowCount(cols.Count());
    QStringList fields;
    // The field names are asked for through the first column and shared by the rows. Without
    // columns there is no row to offer them in.
    if (cols.Count() > 0) {
        TQVXFieldProperty p(FDesigner, QStringLiteral("FieldName"), {{nullptr, cols[0]}});
        p.GetValueList(fields);
    }
    for (int r = 0; r < cols.Count(); ++r) {
        TQVXColumn* c = cols[r];
        auto* box = new QComboBox(FTable);
        box->setEditable(true);
        box->addItems(fields);
        box->setCurrentText(c->FieldName);
        // Captures the column itself, not its row. The name goes through the field property
        // editor, as in AddColumn, and Reload then shows whatever that left in the column.
        connect(box, &QComboBox::currentTextChanged, this, [this, c](const QString& text) {
            if (FLoading) return;
            TQVXFieldProperty p(FDesigner, QStringLiteral("FieldName"), {{nullptr, c}});
            p.SetValue(text);
            FChanged = true;
            Reload();
        });
        FTable->setCellWidget(r, colField, box);
        FTable->setItem(r, colCaption, new QTableWidgetItem(c->Title.Caption));
        FTable->setItem(r, colWidth, new QTableWidgetItem(QString::number(c->Width)));
        auto* vis = new QTableWidgetItem;
        // Without the editable flag the cell offers its check box but no text editor.
        vis->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        vis->setCheckState(c->Visible ? Qt::Checked : Qt::Unchecked);
        FTable->setItem(r, colVisible, vis);
    }
    FLoading = false;
}

// Stores a caption, width or visibility edit. The field cell holds a combo box instead of an item
// and commits through its own handler in Reload.
void TQVXColumnsEditor::CellChanged(int Row, int Col) {
    if (FLoading || Row < 0 || Row >= FComponent.Columns.Count()) return;
    TQVXColumn* c = FComponent.Columns[Row];
    QTableWidgetItem* it = FTable->item(Row, Col);
    if (!it) return;
    if (Col == colCaption)
        c->Title.Caption = it->text();
    else if (Col == colWidth) {
        bool ok = false;
        // A width must be a whole number of at least 0. With a stored width of 10, typing "-5" or
        // "abc" leaves 10 and puts it back in the cell; FLoading keeps that correction from
        // entering this method again.
        const int w = it->text().toInt(&ok);
        if (ok && w >= 0) c->Width = w;
        FLoading = true;
        it->setText(QString::number(c->Width));
        FLoading = false;
    } else if (Col == colVisible)
        c->Visible = it->checkState() == Qt::Checked;
    FChanged = true;
}

void TQVXColumnsEditor::AddColumn(const QString& Field) {
    TQVXColumn* c = FComponent.Columns.Add();
    if (!Field.isEmpty()) {
        TQVXFieldProperty p(FDesigner, QStringLiteral("FieldName"), {{nullptr, c}});
        p.SetValue(Field);
    }
    FChanged = true;
    Reload();
}

void TQVXColumnsEditor::AddAllFields() {
    // The field property editor needs a column to work on, and the list may be empty, so a
    // temporary one is added and removed again before the real ones are made.
    TQVXColumn* probe = FComponent.Columns.Add();
    QStringList fields;
    TQVXFieldProperty(FDesigner, QStringLiteral("FieldName"), {{nullptr, probe}})
        .GetValueList(fields);
    FComponent.Columns.Delete(probe->Index());
    for (const QString& f : std::as_const(fields)) {
        TQVXColumn* c = FComponent.Columns.Add();
        TQVXFieldProperty(FDesigner, QStringLiteral("FieldName"), {{nullptr, c}}).SetValue(f);
    }
    FChanged = true;
    Reload();
}

void TQVXColumnsEditor::DeleteColumn(int Row) {
    if (Row < 0 || Row >= FComponent.Columns.Count()) return;
    FComponent.Columns.Delete(Row);
    FChanged = true;
    Reload();
}

// Moves a column so that it ends at index To. Indices outside the list and a move onto itself do
// nothing and do not count as a change.
void TQVXColumnsEditor::MoveColumn(int From, int To) {
    TQVXColumns& cols = FComponent.Columns;
    if (From < 0 || To < 0 || From >= cols.Count() || To >= cols.Count() || From == To) return;
    // Rebuild the list in the new order (items keep their values).
    TQVXColumns order(&FComponent);
    // The list is overwritten in place below, so the values are read from this copy; reading cols
    // itself would pick up items already replaced.
    order.Assign(cols);
    std::vector<int> idx(size_t(cols.Count()));
    for (int i = 0; i < cols.Count(); ++i) idx[size_t(i)] = i;
    const int moved = idx[size_t(From)];
    idx.erase(idx.begin() + From);
    // Inserting after the erase makes To the final index in both directions. Four columns 0 1 2 3
    // with From 0 and To 2 become 1 2 3, then 1 2 0 3.
    idx.insert(idx.begin() + To, moved);
    for (int i = 0; i < cols.Count(); ++i) cols.SetItems(i, *order[idx[size_t(i)]]);
    FChanged = true;
    Reload();
    // Keeps the moved column current, so pressing Move up or Move down again carries the same
    // column further.
    FTable->setCurrentCell(To, colCaption);
}

void TQVXColumnsEditor::accept() {
    QDialog::accept();
}

// Can run twice for one dialog, since EditColumnsDialog calls it again after a cancel; assigning
// the same backup twice gives the same list.
void TQVXColumnsEditor::reject() {
    // Cancel leaves the columns as they were.
    FComponent.Columns.Assign(FBackup);
    FChanged = false;
    QDialog::reject();
}

// Returns true only for a confirmed dialog with edits; OK without an edit answers false, as Cancel
// does.
bool EditColumnsDialog(TQVExportBaseComponent& Component, IQVXDesignerHost& Designer) {
    TQVXColumnsEditor dialog(Component, Designer, qobject_cast<QWidget*>(Designer.MainWindow()));
    if (ExecDialog(dialog) != QDialog::Accepted) {
        dialog.reject(); // restores the columns, however the dialog ended
        return false;
    }
    return dialog.Changed();
}

} // namespace QVX
