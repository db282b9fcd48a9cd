// Engine over a string grid, or over any table model.
#pragma once

#include "core/QVXEngine.h"

#include <QAbstractItemModel>
#include <QPointer>

namespace QVX {

class TStringGrid;

// Columns "Field<n>" read column n of the grid; any other field name is a
// constant text. Every row is exported, the fixed rows included.
class TQVXStringGridDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* StringGrid READ StringGridObject)
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;

    TStringGrid* StringGrid() const { return FGrid; }
    void SetStringGrid(TStringGrid* v);
    QObject* StringGridObject() const;
    // Reads the top-level rows and columns of a model instead of a grid
    // (display texts; column widths from the header's size hints).
    void SetModel(QAbstractItemModel* v);
    QAbstractItemModel* Model() const { return FModel; }

    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() override { return FRow >= RecordCount(); }
    void First() override { FRow = 0; }
    void Next() override { ++FRow; }
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() override;

private:
    QPointer<TStringGrid> FGrid;
    QPointer<QAbstractItemModel> FModel;
    int FRow = 0;
};

// Column index of a "Field<n>" name: n, or -1 when the rest is not a number;
// -2 when the name does not start with "Field".
int FieldColumnIndex(const QString& FieldName);

} // namespace QVX
