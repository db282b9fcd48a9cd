// The export monitor in an application: the end user picks format and file
// in the setup dialog, and specifications are saved and loaded through their
// dialogs. `--shots DIR` grabs every dialog to DIR/*.png instead.
#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXMonitor.h>
#include <QVExport/ui/QVXQtHooks.h>
#include <QVExport/ui/QVXSetupDialog.h>
#include <QVExport/ui/QVXSpecDialogs.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace QVX;

namespace {

// Defines the fields before Open() and adds the records after it; the values of a record follow
// the order of the field definitions.
void FillOrders(TMemDataSet& ds) {
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("Customer"), ftString, 40);
    ds.AddFieldDef(QStringLiteral("Amount"), ftFloat);
    ds.SetTableName(QStringLiteral("orders"));
    ds.Open();
    ds.AppendRecord({1, QStringLiteral("Anna Nowak"), 120.5});
    ds.AppendRecord({2, QStringLiteral("Bruno Keller"), 99.0});
    ds.AppendRecord({3, QStringLiteral("Chloé Martin"), 1500.25});
}

// Shows each dialog, saves its picture as DIR/NAME.png and closes it.
int Shots(const QString& dir) {
    QDir().mkpath(dir);
    TMemDataSet ds;
    FillOrders(ds);
    // Holds the two sample specifications and is deleted with them when the function returns.
    QTemporaryDir specs;
    TQVExportMonitor m;
    m.ColumnSource = csDataSet;
    m.SetDataSet(&ds);
    m.SetSpecificationDir(specs.path());
    m.SetFileName(QDir::home().filePath(QStringLiteral("orders.TXT")));
    // Two specifications are saved first, so that the list dialog further down has entries to
    // show.
    m.SaveSpecification(QStringLiteral("Monthly orders"), specs.filePath(QStringLiteral("a.qvx")),
                        false);
    m.SaveSpecification(QStringLiteral("Customers, semicolons"),
                        specs.filePath(QStringLiteral("b.qvx")), false);
    QString name;
    // Takes the place of running a dialog: shows it without blocking, handles events so that it is
    // laid out and painted, and saves the picture. It reads name by reference, so name must be set
    // before each dialog. Rejected makes the callers go on as after a cancelled dialog.
    auto grab = [&](QDialog& d) {
        d.show();
        d.raise();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        d.grab().save(dir + u'/' + name + QStringLiteral(".png"));
        return int(QDialog::Rejected);
    };
    // From here on, dialogs run through the dialog service end up in grab.
    DialogService().Exec = grab;
    name = QStringLiteral("setup-dialog");
    m.Execute(true);
    name = QStringLiteral("spec-list");
    ShowSpecificationList(m);
    name = QStringLiteral("spec-save");
    QString specName, file;
    QVXSaveSpecificationDialog(m, specName, file);
    name = QStringLiteral("monitor-replace");
    // This and the later message boxes are called directly with sample texts, so no file has to
    // exist and no mail has to fail.
    ShowMessageBox(
        QStringLiteral("File %1 already exists. Do you want to replace it?").arg(m.FileName()),
        DefaultLanguageString(10), mtWarning, mbYes | mbNo);
    name = QStringLiteral("monitor-table-name");
    QString table = QStringLiteral("orders");
    QVXInputQuery(QStringLiteral("Table name:"), QStringLiteral("Table name:"), table);
    name = QStringLiteral("spec-delete");
    ShowMessageBox(QStringLiteral("Delete import specification %1?")
                       .arg(specs.filePath(QStringLiteral("b.qvx"))),
                   QStringLiteral("Export specification"), mtConfirmation, mbYes | mbNo);
    name = QStringLiteral("monitor-mail-error");
    ShowMessageBox(QStringLiteral("Error sending mail (-1)\nNo mail program (xdg-email) is "
                                  "installed."),
                   m.KeyGenerator, mtError, mbOK);
    // grab refers to locals of this function, so it must not stay installed after the return.
    DialogService().Exec = {};
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The hooks and the dialog service are installed before the paths part, since both the window
    // and Shots() open dialogs.
    InstallQtHooks();
    InstallDialogService();
    const QStringList args = QApplication::arguments();
    // Index 0 is the program itself. Without a folder after it, --shots is ignored and the window
    // opens.
    if (const qsizetype at = args.indexOf(QStringLiteral("--shots"));
        at > 0 && at + 1 < args.size())
        return Shots(args[at + 1]);

    TMemDataSet ds;
    FillOrders(ds);
    // Declared after the data set and so destroyed before it, which keeps the monitor's pointer to
    // ds valid for its whole life.
    TQVExportMonitor monitor;
    monitor.ColumnSource = csDataSet;
    monitor.SetDataSet(&ds);
    monitor.SetSpecificationDir(QDir::home().filePath(QStringLiteral(".qvexport-specs")));
    monitor.SetFileName(QDir::home().filePath(QStringLiteral("orders.TXT")));
    monitor.Options |= soShowMessage;
    monitor.AnimatedStatus = false;

    QWidget w;
    w.setWindowTitle(QStringLiteral("Export monitor"));
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel(QStringLiteral("Three orders, exported to any format."), &w));
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("Export..."), &w);
    auto* specsButton = new QPushButton(QStringLiteral("Specifications..."), &w);
    auto* saveButton = new QPushButton(QStringLiteral("Save specification..."), &w);
    buttons->addWidget(exportButton);
    buttons->addWidget(specsButton);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    // The handlers capture locals by reference, which holds because clicks are handled inside
    // exec(), before those locals go out of scope.
    QObject::connect(exportButton, &QPushButton::clicked, [&] {
        // An exception must not travel through Qt's event loop, so a failed export ends in a
        // message box here.
        try {
            monitor.Execute(true);
        } catch (const Exception& e) {
            ShowMessageBox(e.Message(), monitor.KeyGenerator, mtError, mbOK);
        }
    });
    QObject::connect(specsButton, &QPushButton::clicked, [&] { ShowSpecificationList(monitor); });
    QObject::connect(saveButton, &QPushButton::clicked, [&] {
        QString name, file;
        // Saves only after the dialog is accepted; the dialog fills in name and file.
        if (QVXSaveSpecificationDialog(monitor, name, file))
            monitor.SaveSpecification(name, file, false);
    });
    w.show();
    return app.exec();
}
