// List view in report style: columns with captions, widths and alignment;
// items with a caption and sub-items; single or multiple selection.
#pragma once

#include <QVExport/platform/widgets/Grids.h>

#include <QTreeWidget>

#include <vector>

namespace QVX {

class TListView;

// A column of the report. Width in pixels; -1 sizes to the contents and -2
// to the header (the automatic widths).
class TListColumn {
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    int Index() const { return FIndex; }

private:
    friend class TListView;
    TListView* FView = nullptr;
    int FIndex = 0;
    QString FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

// An item: caption in the first column, sub-items in the following ones.
class TListItem : public QTreeWidgetItem {
public:
    TListItem() = default;
    QString Caption() const { return text(0); }
    void SetCaption(const QString& v) { setText(0, v); }
    const QStringList& SubItems() const { return FSubItems; }
    void SetSubItems(const QStringList& v);
    bool Selected() const { return isSelected(); }
    void SetSelected(bool v) { setSelected(v); }

private:
    QStringList FSubItems;
};

class TListView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
public:
    explicit TListView(QWidget* AParent = nullptr);
    ~TListView() override;

    int ColumnCount() const { return int(FColumns.size()); }
    TListColumn* Column(int i) const { return FColumns.at(size_t(i)).get(); }
    TListColumn* AddColumn(const QString& Caption, int Width = 50,
                           TAlignment Alignment = taLeftJustify);
    void ClearColumns();

    int ItemCount() const { return topLevelItemCount(); }
    TListItem* Item(int i) const { return static_cast<TListItem*>(topLevelItem(i)); }
    TListItem* AddItem(const QString& Caption, const QStringList& SubItems = {});
    void ClearItems() { clear(); }
    int SelCount() const;

    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFont Font() const { return FontFromQFont(font()); }
    void SetFont(const TFont& f) { setFont(QFontFromFont(f)); }

    // The items as a model (for engines reading the view).
    QAbstractItemModel* Model() const { return model(); }

private:
    friend class TListColumn;
    void ApplyColumn(const TListColumn& c);
    std::vector<std::unique_ptr<TListColumn>> FColumns;
    TColor FColor = clWindow;
};

} // namespace QVX
