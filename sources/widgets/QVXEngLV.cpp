#include "QVXEngLV.h"

#include "platform/widgets/ListView.h"
#include "sources/widgets/QVXEngSG.h"

#include <QApplication>

namespace QVX {

QObject* TQVXListViewDataEngine::ListViewObject() const {
    return FView.data();
}

void TQVXListViewDataEngine::SetListView(TListView* v) {
    FView = v;
    FModel = v ? v->Model() : nullptr;
    FSelection = v ? v->selectionModel() : nullptr;
}

void TQVXListViewDataEngine::SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection) {
    FView = nullptr;
    FModel = Model;
    FSelection = Selection;
}

void TQVXListViewDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                         bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    if (!Columns || !FModel) return;
    const int n = FView ? FView->ColumnCount() : FModel->columnCount();
    const TColor color = FView ? FView->Color() : clWindow;
    const TFont font = FView ? FView->Font() : FontFromQFont(QApplication::font());
    for (int k = 0; k < n; ++k) {
        const int i = RightToLeft ? n - 1 - k : k;
        QString caption;
        int width = 50;
        TAlignment align = taLeftJustify;
        if (FView) {
            const TListColumn* lc = FView->Column(i);
            caption = lc->Caption();
            width = lc->Width();
            align = lc->Alignment();
        } else {
            caption = FModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            const QVariant hint = FModel->headerData(i, Qt::Horizontal, Qt::SizeHintRole);
            if (hint.isValid()) width = hint.toSize().width();
            const int a = FModel->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
            if (a & Qt::AlignRight)
                align = taRightJustify;
            else if (a & Qt::AlignHCenter)
                align = taCenter;
        }
        TQVXColumn* c = Columns->Add();
        c->FieldName = QStringLiteral("Field") + QString::number(i);
        c->Alignment = align;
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

bool TQVXListViewDataEngine::RowSelected(int Row) const {
    return FSelection && FSelection->rowIntersectsSelection(Row, QModelIndex());
}

int TQVXListViewDataEngine::Seek(int Row) const {
    if (!FModel || Row < 0) return -1;
    const int n = FModel->rowCount();
    for (; Row < n; ++Row)
        if (!SelectedRecords || RowSelected(Row)) return Row;
    return -1;
}

bool TQVXListViewDataEngine::Eof() {
    return FItem < 0 || !FModel || FItem >= FModel->rowCount();
}

void TQVXListViewDataEngine::First() {
    FItem = Seek(0);
}

void TQVXListViewDataEngine::Next() {
    if (FItem >= 0) FItem = Seek(FItem + 1);
}

QVariant TQVXListViewDataEngine::GetFieldValue(TQVXColumn* Column) {
    if (!Column) return VarNull();
    int n = FieldColumnIndex(Column->FieldName);
    if (n == -2) return Column->FieldName;
    if (Eof()) return VarNull();
    if (n < 0) n = 0;
    if (FView) {
        const TListItem* item = FView->Item(FItem);
        if (n == 0) return item->Caption();
        return n - 1 < item->SubItems().size() ? item->SubItems()[n - 1] : QString();
    }
    if (n >= FModel->columnCount()) return QString();
    return FModel->index(FItem, n).data(Qt::DisplayRole).toString();
}

int TQVXListViewDataEngine::RecordCount() {
    if (!FModel) return 0;
    const int n = FModel->rowCount();
    if (!SelectedRecords) return n;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (RowSelected(i)) ++count;
    return count;
}

} // namespace QVX
