// Exports a model, a query and callback rows through the installed package:
//   export_orders OUTPUT_FOLDER
#include <QVExport/front/QVXExporter.h>

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>

// Runs six exports through one exporter and stops with 1 at the first that fails. No format is
// set, so the extension of each file decides it; each setSource() replaces the source before it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Customer"), QStringLiteral("Amount")});
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(QStringLiteral("Customer %1").arg(r + 1)));
        auto* amount = new QStandardItem;
        // Stored as a double (1.5, 3 and 4.5), so the column has numeric values; a standard item
        // keeps its display and edit roles as one value.
        amount->setData(1.5 * (r + 1), Qt::EditRole);
        model.setItem(r, 1, amount);
    }
    QVX::Exporter exporter;
    exporter.setSource(&model);
    if (!exporter.write(out.filePath(QStringLiteral("model.xlsx")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }

    // An in-memory SQLite database lives as long as its connection is open, so the tables made
    // below stay available to the later exports.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT)"));
    q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'Ωμέγα'), (2, 'Привет')"));
    q.exec(QStringLiteral("SELECT * FROM t"));
    exporter.setSource(q);
    if (!exporter.write(out.filePath(QStringLiteral("query.csv")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }

    // The row function gets rows 0 to 99 and gives n and its square, 99 and 9801 in the last row;
    // returning false would stop the export with an error.
    exporter.setSource(QStringList{QStringLiteral("n"), QStringLiteral("square")}, 100,
                       [](int row, QVariantList& values) {
                           values = {row, row * row};
                           return true;
                       });
    if (!exporter.write(out.filePath(QStringLiteral("rows.json")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }
    // A model that fetches its rows as a view scrolls: every row is written.
    q.exec(QStringLiteral("CREATE TABLE big (n INTEGER, label TEXT)"));
    // One transaction for the 1000 inserts, where SQLite would otherwise commit after each.
    db.transaction();
    for (int i = 1; i <= 1000; ++i)
        q.exec(QStringLiteral("INSERT INTO big VALUES (%1, 'row %1')").arg(i));
    db.commit();
    QSqlQueryModel lazy;
    lazy.setQuery(QStringLiteral("SELECT * FROM big"), db);
    // The cast picks the overload for item models; without it the QSqlQueryModel overload would
    // match and read the model as a data set.
    exporter.setSource(static_cast<QAbstractItemModel*>(&lazy));
    if (!exporter.write(out.filePath(QStringLiteral("lazy.csv")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }

    // The rows selected in a view.
    QTableView view;
    view.setModel(&model);
    view.selectionModel()->select(model.index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Select adds to the selection, so the third and the first row are both selected, and Rows
    // widens each index to its whole row.
    view.selectionModel()->select(model.index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    exporter.setSource(&model, view.selectionModel());
    if (!exporter.write(out.filePath(QStringLiteral("selected.csv")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }

    // The second line holds a comma and quotes, so it has to be quoted in the CSV file.
    exporter.setSource(QStringList{QStringLiteral("alpha"), QStringLiteral("βeta, \"quoted\"")});
    if (!exporter.write(out.filePath(QStringLiteral("lines.csv")))) {
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
        return 1;
    }
    return 0;
}
