// The property inspector: pick a component from the palette, open a SQLite
// table, edit the component's properties and columns with the registered
// editors, run it and save its settings as a specification file.
//
//   qvx_example_inspector [DATABASE [TABLE [CLASS]]] [--screenshot FILE]
#include <QVExport/design/QVXInspector.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXQtHooks.h>
#ifdef QVX_INSPECTOR_OFFICE
#include <QVExport/office/QVXOfficeFormats.h>
#endif

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QVX::InstallQtHooks();
    QVX::InstallDialogService();
    QVX::InstallDesignLinks();
#ifdef QVX_INSPECTOR_OFFICE
    QVX::RegisterOfficeWriters();
#endif
    QVX::TQVXInspector inspector;
    QStringList args = app.arguments().mid(1);
    QString screenshot;
    if (const qsizetype i = args.indexOf(QStringLiteral("--screenshot")); i >= 0) {
        screenshot = args.value(i + 1);
        args.remove(i, qMin<qsizetype>(2, args.size() - i));
    }
    if (args.size() > 0) inspector.OpenDatabase(args[0], args.value(1));
    if (args.size() > 2) inspector.CreateComponent(args[2]);
    inspector.SetModified(false);
    inspector.show();
    if (!screenshot.isEmpty())
        QTimer::singleShot(500, &inspector, [&] {
            inspector.grab().save(screenshot);
            app.quit();
        });
    return app.exec();
}
