/*
 * Reads the top level of an item model for export, reducing the variants a model returns to a
 * small set of types and settling one field type per column. Model and selection signals do no
 * work of their own beyond marking cached results stale; the selected rows, column types and query
 * check are rebuilt at the next request. RowCount, SelectedRows and ColumnType see the rows
 * fetched so far, so a caller that needs the whole of a lazy model runs FetchAll first.
 */
#include <QVExport/sources/widgets/QVXModelSource.h>

#include <QVExport/platform/SysUtils.h>

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTime>

#include <limits>

namespace QVX {

QVariant ModelValue(const QVariant& V, const QVariant& Display) {
    if (!V.isValid() || V.isNull()) return VarNull();
    switch (V.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return V;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return V.toInt();
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return V.toLongLong();
    // Values up to 9223372036854775807 stay integers. 9223372036854775808 no longer fits a signed
    // 64-bit integer and goes out as a double, which can round the low digits of such large
    // numbers.
    case QMetaType::ULongLong: {
        const qulonglong u = V.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qlonglong>::max())) return qlonglong(u);
        return double(u);
    }
    case QMetaType::Float:
        return double(V.toFloat());
    case QMetaType::QChar:
        return QString(V.toChar());
    default:
        break;
    }
    // An empty conversion result counts as no text, so the display text gets its turn below before
    // the value becomes Null.
    if (V.canConvert<QString>()) {
        const QString s = V.toString();
        if (!s.isEmpty()) return s;
    }
    if (Display.isValid() && !Display.isNull()) return Display.toString();
    return VarNull();
}

TFieldType ModelValueType(const QVariant& V) {
    if (!V.isValid() || VarIsNull(V)) return ftUnknown;
    return FieldTypeOfMetaType(V.typeId());
}

// The connected lambdas capture this but live as long as FContext, so they must be cut here or a
// later signal would reach a destroyed source.
TQVXItemModelSource::~TQVXItemModelSource() {
    Disconnect();
}

void TQVXItemModelSource::Disconnect() {
    for (const auto& c : FModelConnections) QObject::disconnect(c);
    for (const auto& c : FSelectionConnections) QObject::disconnect(c);
    FModelConnections.clear();
    FSelectionConnections.clear();
}

// The old row list stays in memory but is not used once its flag is down. Empty FTypes differs in
// size from the column count, which makes ColumnType start over.
void TQVXItemModelSource::Invalidate() {
    FSelectedValid = false;
    FQueryChecked = false;
    FTypes.clear();
}

// The previous selection goes together with the previous model, even when no new one is given. Old
// connections are cut first, so the former model can no longer reset state that belongs to the new
// one.
void TQVXItemModelSource::SetModel(QAbstractItemModel* Model, QItemSelectionModel* Selection) {
    Disconnect();
    FModel = Model;
    FSelection = nullptr;
    Invalidate();
    if (Model) {
        auto reset = [this] { Invalidate(); };
        using M = QAbstractItemModel;
        // Structural changes drop all cached state, because row and column numbers may have
        // shifted. Changed data moves no rows, so it clears the column types alone and leaves the
        // selected rows valid.
        FModelConnections = {
            QObject::connect(Model, &M::modelReset, FContext, reset),
            QObject::connect(Model, &M::layoutChanged, FContext, reset),
            QObject::connect(Model, &M::rowsInserted, FContext, reset),
            QObject::connect(Model, &M::rowsRemoved, FContext, reset),
            QObject::connect(Model, &M::rowsMoved, FContext, reset),
            QObject::connect(Model, &M::columnsInserted, FContext, reset),
            QObject::connect(Model, &M::columnsRemoved, FContext, reset),
            QObject::connect(Model, &M::columnsMoved, FContext, reset),
            QObject::connect(Model, &M::dataChanged, FContext, [this] { FTypes.clear(); }),
        };
    }
    SetSelection(Selection);
}

void TQVXItemModelSource::SetSelection(QItemSelectionModel* Selection) {
    for (const auto& c : FSelectionConnections) QObject::disconnect(c);
    FSelectionConnections.clear();
    FSelection = Selection;
    FSelectedValid = false;
    if (Selection) {
        auto reset = [this] { FSelectedValid = false; };
        using S = QItemSelectionModel;
        // The change of model matters too, since SelectedRows accepts a selection only while it
        // belongs to FModel.
        FSelectionConnections = {
            QObject::connect(Selection, &S::selectionChanged, FContext, reset),
            QObject::connect(Selection, &S::modelChanged, FContext, reset),
        };
    }
}

bool TQVXItemModelSource::CanFetchMore() const {
    return FModel && FModel->canFetchMore(QModelIndex());
}

void TQVXItemModelSource::FetchAll() {
    if (!FModel) return;
    QAbstractItemModel* m = FModel;
    while (m->canFetchMore(QModelIndex())) {
        // The count before the fetch is the measure of progress. If 256 rows are still 256
        // afterwards and the model still announces more, the loop would never end, so an exception
        // is raised; if it announces no more, the loop simply ends.
        const int before = m->rowCount();
        m->fetchMore(QModelIndex());
        if (!FModel) return; // deleted while fetching
        // Fetching can itself run into a query error, so an earlier check no longer counts.
        FQueryChecked = false;
        if (m->rowCount() <= before && m->canFetchMore(QModelIndex()))
            throw Exception(QStringLiteral("The model %1 announces rows beyond its %2 and "
                                           "delivers none of them")
                                .arg(m->objectName().isEmpty()
                                         ? QString::fromLatin1(m->metaObject()->className())
                                         : m->objectName())
                                .arg(before));
    }
    if (FQueryChecked) return;
    FQueryChecked = true;
    if (auto* sql = qobject_cast<QSqlQueryModel*>(m)) {
        // The model's own error comes first; the query is asked only when the model reports none.
        QSqlError e = sql->lastError();
        if (!e.isValid()) e = sql->query().lastError();
        if (e.isValid()) {
            // Taken back before raising, so that a repeated call reports the failure again instead
            // of returning as if the query had been checked.
            FQueryChecked = false;
            throw EDatabaseError(QStringLiteral("The query of the model failed after %1 rows: %2")
                                     .arg(m->rowCount())
                                     .arg(e.text()));
        }
    }
}

// Marks rows in a table and then collects them in order, so overlapping ranges give no duplicates:
// ranges 4 to 6 and 2 to 5 yield 2, 3, 4, 5, 6. A selection on another model, such as a proxy over
// this one, yields an empty list. The returned reference shows new contents after the next
// rebuild.
const std::vector<int>& TQVXItemModelSource::SelectedRows() {
    if (FSelectedValid) return FSelected;
    FSelected.clear();
    const int n = RowCount();
    if (FSelection && FModel && FSelection->model() == FModel.data() && n > 0) {
        std::vector<char> marked(size_t(n), 0);
        for (const QItemSelectionRange& r : FSelection->selection()) {
            // Ranges under a parent item count rows within that parent, which would be mistaken
            // for top-level row numbers.
            if (r.parent().isValid() || r.model() != FModel.data()) continue;
            for (int row = qMax(r.top(), 0); row <= r.bottom() && row < n; ++row)
                marked[size_t(row)] = 1;
        }
        for (int row = 0; row < n; ++row)
            if (marked[size_t(row)]) FSelected.push_back(row);
    }
    FSelectedValid = true;
    return FSelected;
}

QVariant TQVXItemModelSource::Value(int Row, int Col, int Role) const {
    if (!FModel) return VarNull();
    const QModelIndex i = FModel->index(Row, Col);
    if (!i.isValid()) return VarNull();
    if (Role == Qt::DisplayRole) {
        // Display texts bypass ModelValue, so a valid but empty text stays an empty text and does
        // not become Null.
        const QVariant d = i.data(Qt::DisplayRole);
        return d.isValid() ? QVariant(d.toString()) : VarNull();
    }
    const QVariant v = i.data(Role);
    // Display data standing in for missing edit data still passes through ModelValue, so a number
    // shown as a number stays typed.
    if (!v.isValid() && Role == Qt::EditRole) return ModelValue(i.data(Qt::DisplayRole));
    QVariant r = ModelValue(v);
    // A value without a text of its own is shown by its display text.
    if (VarIsNull(r) && !v.isNull()) r = ModelValue(v, i.data(Qt::DisplayRole));
    return r;
}

namespace {

// Field type an SQL model's record declares for a column; ftUnknown for
// other models and for texts (which say nothing beyond the values).
TFieldType DeclaredType(const QAbstractItemModel* m, int Col) {
    const auto* sql = qobject_cast<const QSqlQueryModel*>(m);
    if (!sql) return ftUnknown;
    const QSqlRecord rec = sql->record();
    // The model can have more columns than its query's record, and those have no declaration.
    if (Col >= rec.count()) return ftUnknown;
    // Small integers widen to integers; a text column says nothing beyond
    // its values.
    switch (const TFieldType t = FieldTypeOfMetaType(rec.field(Col).metaType().id())) {
    case ftSmallint:
        return ftInteger;
    case ftString:
        return ftUnknown;
    default:
        return t;
    }
}

} // namespace

// Scans down to the first non-null value, then lets an SQL declaration refine the result. A REAL
// column starting with 3 gives an integer type from the value, and the declared ftFloat wins. The
// answer is cached until FTypes is cleared or the column count changes.
TFieldType TQVXItemModelSource::ColumnType(int Col) {
    const int cols = ColumnCount();
    if (Col < 0 || Col >= cols) return ftString;
    if (FTypes.size() != size_t(cols)) FTypes.assign(size_t(cols), ftUnknown);
    TFieldType& t = FTypes[size_t(Col)];
    if (t != ftUnknown) return t;
    TFieldType found = ftUnknown;
    const int n = RowCount();
    for (int row = 0; row < n && found == ftUnknown; ++row)
        found = ModelValueType(Value(row, Col, Qt::EditRole));
    const TFieldType declared = DeclaredType(FModel, Col);
    if (found == ftUnknown)
        found = declared;
    else if (declared == ftFloat && IsIntegerType(found))
        found = ftFloat; // a REAL column whose first value is whole
    else if (declared == ftBoolean && IsIntegerType(found))
        found = ftBoolean; // 0 and 1 in a BOOLEAN column
    else if (declared == ftLargeint && found == ftInteger)
        found = ftLargeint;
    // A column with neither values nor a usable declaration is stored as ftString, not ftUnknown,
    // so its rows are not scanned again on each call.
    t = found == ftUnknown ? ftString : found;
    return t;
}

QString TQVXItemModelSource::Caption(int Col) const {
    if (!FModel) return QString();
    const QVariant h = FModel->headerData(Col, Qt::Horizontal, Qt::DisplayRole);
    return h.isValid() ? h.toString() : QString();
}

} // namespace QVX
