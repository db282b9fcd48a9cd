// A table in a window and an Export button that writes the selected rows
// (all rows when none is selected) through QVX::Exporter.
//
//   qvx_example_exporter [--screenshot FILE]
#include <QVExport/front/QVXExporter.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Appends one row per entry of the table below. The item() calls must come in the order of the
// header labels, since each one fills the next column of the row.
void FillModel(QStandardItemModel& model) {
    model.setHorizontalHeaderLabels({QStringLiteral("Order"), QStringLiteral("Customer"),
                                     QStringLiteral("City"), QStringLiteral("Quantity"),
                                     QStringLiteral("Amount"), QStringLiteral("Shipped")});
    const struct {
        const char* Customer;
        const char* City;
        int Quantity;
        double Amount;
        QDate Shipped;
    } rows[] = {
        {"Alpha Trading", "Boston", 12, 1234.56, {2024, 5, 6}},
        {"Bergström AB", "Göteborg", 3, 89.9, {2024, 5, 7}},
        {"Café \"Le Coin\"", "Lyon", 40, 410.0, {2024, 5, 9}},
        {"Delta, Inc.", "Chicago", 7, 77.25, {2024, 5, 10}},
        {"Épicerie Fine", "Montréal", 1, 15.5, {2024, 5, 13}},
        {"Fuji Shoji", "大阪", 25, 2500.0, {2024, 5, 14}},
        {"Green Farms", "Dublin", 9, 199.99, {2024, 5, 15}},
        {"Harbour Supplies", "Sydney", 14, 642.1, {2024, 5, 17}},
    };
    int order = 1001;
    for (const auto& r : rows) {
        QList<QStandardItem*> items;
        // Keeps the value in its own type (int, double, QDate) instead of turning it into text, so
        // the model hands out typed values; only numbers are aligned right.
        auto item = [&](const QVariant& v, bool right) {
            auto* i = new QStandardItem;
            i->setData(v, Qt::DisplayRole);
            if (right) i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << i;
        };
        item(order++, true);
        item(QString::fromUtf8(r.Customer), false);
        item(QString::fromUtf8(r.City), false);
        item(r.Quantity, true);
        item(r.Amount, true);
        item(r.Shipped, false);
        // The model owns the items from here on; nothing else has to delete them.
        model.appendRow(items);
    }
}

class Window : public QMainWindow {
public:
    // The model is filled first because the column widths and the order count in the status bar
    // are taken from its rows.
    Window() {
        FillModel(FModel);
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(new QLabel(QStringLiteral(
            "Select rows and press Export; without a selection every row is written.")));
        FView = new QTableView;
        FView->setModel(&FModel);
        FView->setSelectionBehavior(QAbstractItemView::SelectRows);
        FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        FView->horizontalHeader()->setStretchLastSection(true);
        FView->resizeColumnsToContents();
        // The last column is left out, as it stretches to the edge: of six columns, 0 to 4 get 16
        // pixels more.
        for (int c = 0; c + 1 < FModel.columnCount(); ++c)
            FView->setColumnWidth(c, FView->columnWidth(c) + 16);
        layout->addWidget(FView);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new QLabel(QStringLiteral("Format:")));
        FFormat = new QComboBox;
        // Each entry serves both as the name given to setFormat() and as the extension of the
        // proposed file, so it has to be valid for both.
        for (const char* f : {"xlsx", "csv", "json", "pdf", "docx", "html", "xml", "sql"})
            FFormat->addItem(QString::fromLatin1(f));
        buttons->addWidget(FFormat);
        buttons->addStretch();
        auto* exportButton = new QPushButton(QStringLiteral("Export..."));
        buttons->addWidget(exportButton);
        layout->addLayout(buttons);
        setCentralWidget(central);
        setWindowTitle(QStringLiteral("QVExport example"));
        statusBar()->showMessage(QStringLiteral("%1 orders").arg(FModel.rowCount()));
        connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
        resize(720, 400);
    }

    QTableView* View() const { return FView; }

private:
    // Runs one export from the file dialog to the status bar message. The exporter is local, so no
    // source or setting is carried over from one click to the next.
    void Export() {
        const QString ext = FFormat->currentText();
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export orders"),
            QDir::home().filePath(QStringLiteral("orders.") + ext), QStringLiteral("*.") + ext);
        if (file.isEmpty()) return;
        QVX::Exporter exporter;
        QItemSelectionModel* selection = FView->selectionModel();
        // A null selection asks for all rows.
        exporter.setSource(&FModel, selection->hasSelection() ? selection : nullptr);
        exporter.setFormat(ext); // the chosen format, whatever the name ends in
        if (exporter.write(file))
            statusBar()->showMessage(
                QStringLiteral("%1 rows written to %2").arg(exporter.writtenRows()).arg(file));
        else
            statusBar()->showMessage(QStringLiteral("Export failed: ") + exporter.errorString());
    }

    // Held by value, so it is destroyed before the QMainWindow base deletes the child widgets; the
    // view copes, since Qt views let go of a model that is destroyed.
    QStandardItemModel FModel;
    QTableView* FView = nullptr;
    QComboBox* FFormat = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--screenshot"));
    Window w;
    w.show();
    if (at >= 0) {
        // Ends with 2 for a missing file name, which differs from the 1 of a picture that can't be
        // saved.
        if (at + 1 >= args.size()) {
            qCritical("--screenshot needs a file name");
            return 2;
        }
        const QString file = args[at + 1];
        // Two rows selected, as a user would before pressing Export.
        w.View()->selectRow(1);
        // Adds row 3 to the selection; Select without Clear keeps row 1, so "Bergström AB" and
        // "Delta, Inc." end up selected.
        w.View()->selectionModel()->select(w.View()->model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The timer fires only once exec() runs, which gives the window time to be laid out and
        // painted. The file name is captured by value because it goes out of scope before then.
        QTimer::singleShot(300, &w, [&w, file] {
            const bool ok = w.grab().save(file);
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
