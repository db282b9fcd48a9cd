// Rows, values and column types of the top-level table of an item model, as
// the engines over models read them.
#pragma once

#include <QVExport/platform/DB.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include <vector>

namespace QVX {

// Values as the export takes them: Null for invalid and null values;
// integers as int or long long, floating-point numbers as double; booleans,
// dates, times, date-times, texts and byte arrays unchanged; any other type
// as its text (Display the display text, used when it has none).
QVariant ModelValue(const QVariant& V, const QVariant& Display = QVariant());
// Field type of a value given by ModelValue: ftUnknown for Null.
TFieldType ModelValueType(const QVariant& V);

class TQVXItemModelSource {
public:
    // Context receives the model's and the selection's signals (the engine).
    explicit TQVXItemModelSource(QObject* Context) : FContext(Context) {}
    ~TQVXItemModelSource();
    TQVXItemModelSource(const TQVXItemModelSource&) = delete;
    TQVXItemModelSource& operator=(const TQVXItemModelSource&) = delete;

    void SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection);
    void SetSelection(QItemSelectionModel* Selection);
    QAbstractItemModel* Model() const { return FModel; }
    QItemSelectionModel* Selection() const { return FSelection; }

    // Fetches the rest of a model that delivers its rows on demand. Raises
    // Exception when the model announces more rows and delivers none, and
    // EDatabaseError when the query of an SQL model failed.
    void FetchAll();
    // Whether rows remain to be fetched.
    bool CanFetchMore() const;
    int RowCount() const { return FModel ? FModel->rowCount() : 0; }
    int ColumnCount() const { return FModel ? FModel->columnCount() : 0; }
    // Top-level rows with a selected cell, ascending.
    const std::vector<int>& SelectedRows();

    // The value of a cell: Role's data through ModelValue (Qt::EditRole
    // falls back to the display data where the model has no edit data);
    // Qt::DisplayRole gives the display text.
    QVariant Value(int Row, int Col, int Role) const;
    // Type of a column from its first non-null value; a floating-point,
    // Boolean or binary type declared by an SQL model's record wins over
    // integer values, and a declared type stands for a column without values.
    TFieldType ColumnType(int Col);
    // The model's horizontal header text, empty when it has none.
    QString Caption(int Col) const;

private:
    void Disconnect();
    void Invalidate();
    QObject* FContext;
    QPointer<QAbstractItemModel> FModel;
    QPointer<QItemSelectionModel> FSelection;
    QList<QMetaObject::Connection> FModelConnections, FSelectionConnections;
    bool FSelectedValid = false;
    bool FQueryChecked = false; // the SQL model's errors were looked at since it changed
    std::vector<int> FSelected;
    std::vector<TFieldType> FTypes; // ftUnknown: not yet determined
};

} // namespace QVX
