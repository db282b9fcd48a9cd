// Engine over a string grid, or over any table model.
#pragma once

#include <QVExport/core/QVXEngine.h>
#include <QVExport/platform/widgets/Grids.h>
#include <QVExport/sources/widgets/QVXModelSource.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace QVX {

// Columns "Field<n>" read column n of the grid; any other field name is a
// constant text. Every row is exported, the fixed rows included.
//
// Over a model the rows are all of its top-level rows (a model that fetches
// on demand is fetched to its end), the titles its header texts and the
// values its edit data, typed: numbers, Booleans, dates, times and byte
// arrays stay what they are, and DataTypeByColumn answers the type of the
// column's first non-null value. ValueRole Qt::DisplayRole exports display
// texts instead; DisplayTextFields names columns exported as display text.
// With a selection model, SelectedRecords restricts the pass to the rows
// with a selected cell, in model order.
class TQVXStringGridDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* StringGrid READ StringGridObject)
    Q_PROPERTY(int ValueRole MEMBER ValueRole)
    Q_PROPERTY(QStringList DisplayTextFields MEMBER DisplayTextFields)
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;

    // Role of the values read from a model: Qt::EditRole (typed values) or
    // Qt::DisplayRole (texts as shown).
    int ValueRole = Qt::EditRole;
    // Field names ("Field<n>") whose values are the model's display text.
    QStringList DisplayTextFields;

    TStringGrid* StringGrid() const { return FGrid; }
    void SetStringGrid(TStringGrid* v);
    QObject* StringGridObject() const;
    // Reads the top-level rows and columns of a model instead of a grid
    // (column widths from the header's size hints).
    void SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection = nullptr);
    QAbstractItemModel* Model() const { return FSource.Model(); }
    void SetSelectionModel(QItemSelectionModel* v) { FSource.SetSelection(v); }
    QItemSelectionModel* SelectionModel() const { return FSource.Selection(); }

    // True over a model with a selection model.
    bool SelectedRecordIsSupported() const override;
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() const override;
    void First() override;
    void Next() override { ++FRow; }
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() const override;
    TFieldType DataTypeByColumn(TQVXColumn* Column) const override;

private:
    bool ModelMode() const { return !FGrid && FSource.Model(); }
    bool SelectionPass() const { return SelectedRecords && SelectedRecordIsSupported(); }
    bool DisplayText(const TQVXColumn* Column) const;
    QPointer<TStringGrid> FGrid;
    // Eof and RecordCount fetch the rows a lazy model still holds back.
    mutable TQVXItemModelSource FSource{this};
    std::vector<int> FRows; // the selected rows of the pass
    bool FSelectionPass = false;
    int FRow = 0;
};

// Column index of a "Field<n>" name: n, or -1 when the rest is not a number;
// -2 when the name does not start with "Field".
int FieldColumnIndex(const QString& FieldName);

} // namespace QVX
