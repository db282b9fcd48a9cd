/*
 * Offers three grid widgets to Qt Designer and gives each one a context menu of export verbs. The
 * collection object installs the program's hooks and lists the widgets. Initializing them with a
 * usable extension manager registers a single menu factory there. When Designer asks that factory
 * about a grid, it builds a menu object owning a monitor bound to the grid. That object is also
 * the designer host passed to the monitor's editor, so the verbs report changes back through it.
 */
#include <QVExport/designer/QVXDesignerPlugin.h>

#include <QVExport/front/QVXMonitor.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/platform/widgets/Grids.h>
#include <QVExport/platform/widgets/ListView.h>
#include <QVExport/sources/widgets/QVXEngLV.h>
#include <QVExport/sources/widgets/QVXEngSG.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXQtHooks.h>

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QExtensionManager>

#include <QAction>

namespace QVX {

TQVXDesignerWidget::TQVXDesignerWidget(QString ClassName, QString Palette, QString Include,
                                       QString ToolTip, TCreate Create, QObject* Parent)
    : QObject(Parent), FClassName(std::move(ClassName)), FPalette(std::move(Palette)),
      FInclude(std::move(Include)), FToolTip(std::move(ToolTip)), FCreate(std::move(Create)) {}

// The picture is looked up by the palette key, here a data engine's class name, not by the
// widget's own class name.
QIcon TQVXDesignerWidget::icon() const {
    return PaletteIcon(FPalette);
}

void TQVXDesignerWidget::initialize(QDesignerFormEditorInterface* Core) {
    if (FInitialized) return;
    // Set before the manager is checked, so a call without a usable Core is not retried for this
    // widget. The shared flag below stays false then, which leaves registration to the next widget
    // initialized.
    FInitialized = true;
    // One factory serves every grid class; registering it once is enough.
    static bool registered = false;
    if (registered || !Core || !Core->extensionManager()) return;
    registered = true;
    QExtensionManager* m = Core->extensionManager();
    m->registerExtensions(new TQVXTaskMenuFactory(m), Q_TYPEID(QDesignerTaskMenuExtension));
}

QString TQVXDesignerWidget::domXml() const {
    // Derives the object name from the class name: "QVX::TStringGrid" becomes "TStringGrid", then
    // "StringGrid", then "stringGrid". The class attribute keeps the namespace and so matches
    // name().
    QString object = FClassName.mid(FClassName.lastIndexOf(u':') + 1);
    if (object.startsWith(u'T')) object = object.mid(1);
    object[0] = object[0].toLower();
    return QStringLiteral("<ui language=\"c++\"><widget class=\"%1\" name=\"%2\"/></ui>")
        .arg(FClassName, object);
}

TQVXGridTaskMenu::TQVXGridTaskMenu(QWidget* Grid, QObject* Parent)
    : QObject(Parent), FGrid(Grid), FMonitor(new TQVExportMonitor(this)) {
    FMonitor->setObjectName(QStringLiteral("QVExportMonitor1"));
    // A TDBGrid is given to the monitor directly, while the other two are read through a data
    // engine. The engines and the monitor are children of this object and are deleted with it.
    if (auto* db = qobject_cast<TDBGrid*>(Grid)) {
        FMonitor->ColumnSource = csDBGrid;
        FMonitor->SetDBGrid(db);
    } else if (auto* sg = qobject_cast<TStringGrid*>(Grid)) {
        auto* e = new TQVXStringGridDataEngine(this);
        e->SetStringGrid(sg);
        FEngine = e;
        FMonitor->ColumnSource = csDataEngine;
        FMonitor->SetDataEngine(e);
    } else if (auto* lv = qobject_cast<TListView*>(Grid)) {
        auto* e = new TQVXListViewDataEngine(this);
        e->SetListView(lv);
        FEngine = e;
        FMonitor->ColumnSource = csDataEngine;
        FMonitor->SetDataEngine(e);
    }
    auto editor = DesignRegistry().ComponentEditor(FMonitor, *this);
    for (int i = 0; i < editor->GetVerbCount(); ++i) {
        // Separators get an action too, so positions in FActions equal verb numbers, and the
        // captured i is the index ExecuteVerb expects.
        auto* a = new QAction(this);
        const QString verb = editor->GetVerb(i);
        if (verb == u"-")
            a->setSeparator(true);
        else {
            a->setText(verb);
            connect(a, &QAction::triggered, this, [this, i] { RunVerb(i); });
        }
        FActions << a;
    }
}

TQVXGridTaskMenu::~TQVXGridTaskMenu() = default;

QList<QAction*> TQVXGridTaskMenu::taskActions() const {
    return FActions;
}

QAction* TQVXGridTaskMenu::preferredEditAction() const {
    // Matches the verb's label exactly, so renaming that verb in the editor leaves the grid
    // without a preferred action.
    for (QAction* a : FActions)
        if (a->text() == u"Edit...") return a;
    return nullptr;
}

QObject* TQVXGridTaskMenu::Root() {
    // FGrid is a QPointer and turns null once the grid is destroyed, while this menu may still
    // exist.
    if (!FGrid) return nullptr;
    if (QDesignerFormWindowInterface* fw = QDesignerFormWindowInterface::findFormWindow(FGrid))
        return fw->mainContainer();
    return FGrid->window();
}

// The argument is ignored because the monitor is not on the form; the form holding the grid is
// marked as changed instead.
void TQVXGridTaskMenu::Modified(QObject*) {
    if (FGrid)
        if (QDesignerFormWindowInterface* fw = QDesignerFormWindowInterface::findFormWindow(FGrid))
            fw->setDirty(true);
}

void TQVXGridTaskMenu::RunVerb(int Index) {
    try {
        // The editor used for the labels ended with the constructor, so each run creates a new
        // one, which lives until ExecuteVerb returns. Standard exceptions become a message box
        // here rather than escaping through Qt's signal delivery.
        DesignRegistry().ComponentEditor(FMonitor, *this)->ExecuteVerb(Index);
    } catch (const std::exception& e) {
        DialogMessageBox(QString::fromUtf8(e.what()), QStringLiteral("QVExport"), mtError, mbOK);
    }
}

TQVXTaskMenuFactory::TQVXTaskMenuFactory(QExtensionManager* Parent) : QExtensionFactory(Parent) {}

QObject* TQVXTaskMenuFactory::createExtension(QObject* Object, const QString& Iid,
                                              QObject* Parent) const {
    if (Iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
    // An object that is not a widget gives null here, and the casts of null below fail as well, so
    // it gets no menu.
    auto* w = qobject_cast<QWidget*>(Object);
    if (!qobject_cast<TDBGrid*>(w) && !qobject_cast<TStringGrid*>(w) &&
        !qobject_cast<TListView*>(w))
        return nullptr;
    return new TQVXGridTaskMenu(w, Parent);
}

TQVXDesignerPlugins::TQVXDesignerPlugins(QObject* Parent) : QObject(Parent) {
    InstallQtHooks();
    InstallDialogService();
    InstallDesignLinks();
    FWidgets << new TQVXDesignerWidget(
        QStringLiteral("QVX::TDBGrid"), QStringLiteral("TQVXDBGridDataEngine"),
        QStringLiteral("platform/widgets/DBGrids.h"),
        QStringLiteral("A grid over a dataset, exported with its columns and selected rows"),
        [](QWidget* p) -> QWidget* { return new TDBGrid(p); }, this);
    FWidgets << new TQVXDesignerWidget(
        QStringLiteral("QVX::TStringGrid"), QStringLiteral("TQVXStringGridDataEngine"),
        QStringLiteral("platform/widgets/Grids.h"), QStringLiteral("A grid of texts"),
        [](QWidget* p) -> QWidget* { return new TStringGrid(p); }, this);
    FWidgets << new TQVXDesignerWidget(
        QStringLiteral("QVX::TListView"), QStringLiteral("TQVXListViewDataEngine"),
        QStringLiteral("platform/widgets/ListView.h"), QStringLiteral("A list with columns"),
        [](QWidget* p) -> QWidget* { return new TListView(p); }, this);
}

QObject* TQVXDesignerPlugins::createTaskMenu(QWidget* Grid) {
    return new TQVXGridTaskMenu(Grid, nullptr);
}

} // namespace QVX
