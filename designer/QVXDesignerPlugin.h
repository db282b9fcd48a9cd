// Qt Designer plugin: TDBGrid, TStringGrid and TListView on the widget box
// page "QVExport"; each grid's task menu runs the registered verbs of an
// export monitor over the grid (setup, export, specification files).
#pragma once

#include <QVExport/design/QVXReg.h>

#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionFactory>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QPointer>
#include <QWidget>

class QAction;
class QDesignerFormEditorInterface;

namespace QVX {

class TQVExportMonitor;

// One widget class on the widget box.
class TQVXDesignerWidget : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    using TCreate = std::function<QWidget*(QWidget* Parent)>;
    TQVXDesignerWidget(QString ClassName, QString Palette, QString Include, QString ToolTip,
                       TCreate Create, QObject* Parent);

    QString name() const override { return FClassName; }
    QString group() const override { return QStringLiteral("QVExport"); }
    QString toolTip() const override { return FToolTip; }
    QString whatsThis() const override { return FToolTip; }
    QString includeFile() const override { return FInclude; }
    QIcon icon() const override;
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* Parent) override { return FCreate(Parent); }
    bool isInitialized() const override { return FInitialized; }
    void initialize(QDesignerFormEditorInterface* Core) override;
    QString domXml() const override;

private:
    QString FClassName, FPalette, FInclude, FToolTip;
    TCreate FCreate;
    bool FInitialized = false;
};

// The task menu of a grid: the verbs of the monitor editor, run on a
// monitor that reads the grid.
class TQVXGridTaskMenu : public QObject,
                         public QDesignerTaskMenuExtension,
                         public IQVXDesignerHost {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)
public:
    TQVXGridTaskMenu(QWidget* Grid, QObject* Parent);
    ~TQVXGridTaskMenu() override;

    QList<QAction*> taskActions() const override;
    QAction* preferredEditAction() const override;

    QObject* Root() override;
    void Modified(QObject* Component) override;
    QObject* MainWindow() override { return FGrid ? FGrid->window() : nullptr; }

    TQVExportMonitor* Monitor() const { return FMonitor; }

private:
    void RunVerb(int Index);
    QPointer<QWidget> FGrid;
    TQVExportMonitor* FMonitor;
    QObject* FEngine = nullptr;
    QList<QAction*> FActions;
};

class TQVXTaskMenuFactory : public QExtensionFactory {
    Q_OBJECT
public:
    explicit TQVXTaskMenuFactory(QExtensionManager* Parent = nullptr);

protected:
    QObject* createExtension(QObject* Object, const QString& Iid, QObject* Parent) const override;
};

class TQVXDesignerPlugins : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)
public:
    explicit TQVXDesignerPlugins(QObject* Parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return FWidgets; }
    // The task menu a grid gets in the designer (for hosts without the
    // extension manager, and tests); the caller owns it.
    Q_INVOKABLE QObject* createTaskMenu(QWidget* Grid);

private:
    QList<QDesignerCustomWidgetInterface*> FWidgets;
};

} // namespace QVX
