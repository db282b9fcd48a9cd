// Engine over a list view in report style, or over any table model with an
// optional selection model.
#pragma once

#include <QVExport/core/QVXEngine.h>
#include <QVExport/platform/widgets/ListView.h>
#include <QVExport/sources/widgets/QVXModelSource.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace QVX {

// "Field0" is the item's caption, "Field<n>" its sub-item n-1; any other
// field name is a constant text. With SelectedRecords only selected items.
//
// Over a model the items are its top-level rows (a model that fetches on
// demand is fetched to its end), column 0 the caption and column n sub-item
// n-1; values, ValueRole and DisplayTextFields as in
// TQVXStringGridDataEngine.
class TQVXListViewDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* ListView READ ListViewObject)
    Q_PROPERTY(int ValueRole MEMBER ValueRole)
    Q_PROPERTY(QStringList DisplayTextFields MEMBER DisplayTextFields)
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;

    // Role of the values read from a model: Qt::EditRole (typed values) or
    // Qt::DisplayRole (texts as shown).
    int ValueRole = Qt::EditRole;
    // Field names ("Field<n>") whose values are the model's display text.
    QStringList DisplayTextFields;

    TListView* ListView() const { return FView; }
    void SetListView(TListView* v);
    QObject* ListViewObject() const;
    // Reads the top-level rows of a model instead (column 0 the caption,
    // column n sub-item n-1); a row is selected when the selection model
    // selects any of its cells. The selected rows are visited in model order.
    void SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection = nullptr);
    QAbstractItemModel* Model() const { return FSource.Model(); }
    void SetSelectionModel(QItemSelectionModel* v) { FSource.SetSelection(v); }
    QItemSelectionModel* SelectionModel() const { return FSource.Selection(); }

    bool SelectedRecordIsSupported() const override { return true; }
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() const override;
    void First() override;
    void Next() override;
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() const override;
    TFieldType DataTypeByColumn(TQVXColumn* Column) const override;

private:
    bool DisplayText(const TQVXColumn* Column) const;
    // The model row of the current item; -1 at the end.
    int CurrentRow() const;
    QPointer<TListView> FView;
    // Eof and RecordCount fetch the rows a lazy model still holds back.
    mutable TQVXItemModelSource FSource{this};
    std::vector<int> FRows; // the selected rows of the pass
    bool FSelectionPass = false;
    int FPos = 0; // position among the rows of the pass
};

} // namespace QVX
