/*
 * Shows captioned rows in columns on top of a QTreeWidget used as a flat list. The view owns its
 * columns and hands them out as plain pointers; a column's setters store the new value and pass
 * the column to ApplyColumn, which updates the header and the existing items. AddItem gives a new
 * item the alignments of the columns present at that time.
 */
#include <QVExport/platform/widgets/ListView.h>

#include <QHeaderView>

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

void TListColumn::SetCaption(const QString& v) {
    FCaption = v;
    if (FView) FView->ApplyColumn(*this);
}

void TListColumn::SetWidth(int v) {
    FWidth = v;
    if (FView) FView->ApplyColumn(*this);
}

void TListColumn::SetAlignment(TAlignment v) {
    FAlignment = v;
    if (FView) FView->ApplyColumn(*this);
}

void TListItem::SetSubItems(const QStringList& v) {
    // Blanks the old texts first, since a shorter list would leave the rest on show: going from 3
    // sub-items to 1 leaves columns 2 and 3 empty.
    for (int i = 0; i < FSubItems.size(); ++i) setText(i + 1, QString());
    FSubItems = v;
    for (int i = 0; i < FSubItems.size(); ++i) setText(i + 1, FSubItems[i]);
}

TListView::TListView(QWidget* AParent) : QTreeWidget(AParent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(0);
}

TListView::~TListView() = default;

TListColumn* TListView::AddColumn(const QString& Caption, int Width, TAlignment Alignment) {
    auto c = std::make_unique<TListColumn>();
    c->FView = this;
    c->FIndex = ColumnCount();
    c->FCaption = Caption;
    c->FWidth = Width;
    c->FAlignment = Alignment;
    FColumns.push_back(std::move(c));
    // The tree needs the new section before ApplyColumn can set its width and resize mode.
    setColumnCount(ColumnCount());
    for (const auto& col : FColumns) ApplyColumn(*col);
    return FColumns.back().get();
}

void TListView::ClearColumns() {
    // Destroys the column objects, so pointers returned by AddColumn or Column end here.
    FColumns.clear();
    setColumnCount(0);
}

void TListView::ApplyColumn(const TListColumn& c) {
    QTreeWidgetItem* h = headerItem();
    h->setText(c.Index(), c.Caption());
    h->setTextAlignment(c.Index(), QtAlignment(c.Alignment()));
    if (c.Width() >= 0) {
        // Interactive mode comes first, because a section that resizes to its contents doesn't
        // take a set width.
        header()->setSectionResizeMode(c.Index(), QHeaderView::Interactive);
        setColumnWidth(c.Index(), c.Width());
    } else {
        header()->setSectionResizeMode(c.Index(), QHeaderView::ResizeToContents);
    }
    // Alignment is stored per item and column, so existing items must be updated one by one.
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setTextAlignment(c.Index(), QtAlignment(c.Alignment()));
}

TListItem* TListView::AddItem(const QString& Caption, const QStringList& SubItems) {
    auto* item = new TListItem();
    item->SetCaption(Caption);
    item->SetSubItems(SubItems);
    for (const auto& c : FColumns) item->setTextAlignment(c->Index(), QtAlignment(c->Alignment()));
    addTopLevelItem(item);
    return item;
}

int TListView::SelCount() const {
    return int(selectedItems().size());
}

void TListView::SetMultiSelect(bool v) {
    setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetColor(TColor v) {
    FColor = v;
    QPalette p = palette();
    p.setColor(QPalette::Base, QColorFromColor(v));
    setPalette(p);
}

} // namespace QVX
