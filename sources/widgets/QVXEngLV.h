// Engine over a list view in report style, or over any table model with an
// optional selection model.
#pragma once

#include "core/QVXEngine.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPointer>

namespace QVX {

class TListView;

// "Field0" is the item's caption, "Field<n>" its sub-item n-1; any other
// field name is a constant text. With SelectedRecords only selected items.
class TQVXListViewDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* ListView READ ListViewObject)
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;

    TListView* ListView() const { return FView; }
    void SetListView(TListView* v);
    QObject* ListViewObject() const;
    // Reads the top-level rows of a model instead (column 0 the caption,
    // column n sub-item n-1); a row is selected when the selection model
    // selects any of its cells.
    void SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection = nullptr);
    QAbstractItemModel* Model() const { return FModel; }

    bool SelectedRecordIsSupported() override { return true; }
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() override;
    void First() override;
    void Next() override;
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() override;

private:
    bool RowSelected(int Row) const;
    // The first row from Row on that the pass visits; -1 at the end.
    int Seek(int Row) const;
    QPointer<TListView> FView;
    QPointer<QAbstractItemModel> FModel;
    QPointer<QItemSelectionModel> FSelection;
    int FItem = -1;
};

} // namespace QVX
