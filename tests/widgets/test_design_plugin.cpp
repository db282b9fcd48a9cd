// The Qt Designer plugin, loaded as the designer loads it: its widget
// collection, the widgets it makes, and the task menu of a grid with the
// monitor editor's verbs.
#if __has_include(<QtUiPlugin/QDesignerCustomWidgetCollectionInterface>)
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Looks in two places relative to the folder of the test program, the one beside its parent folder
// first, and returns the first file that exists. An empty result means neither was found, and the
// test then skips instead of failing.
QString PluginPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& p : {dir + QStringLiteral("/../plugins/designer/libqvxdesigner.so"),
                             dir + QStringLiteral("/plugins/designer/libqvxdesigner.so")})
        if (QFile::exists(p)) return p;
    return {};
}

} // namespace

TEST(DesignerPlugin, OffersTheGridsWithTheMonitorVerbsInTheirTaskMenus) {
    const QString path = PluginPath();
    if (path.isEmpty()) GTEST_SKIP() << "the Designer plugin is not built";
    QPluginLoader loader(path);
    ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
    EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
              QStringLiteral("org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface"));
    QObject* instance = loader.instance();
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(instance);
    ASSERT_NE(collection, nullptr);

    QStringList names;
    for (QDesignerCustomWidgetInterface* w : collection->customWidgets()) {
        names << w->name();
        EXPECT_EQ(w->group(), QStringLiteral("QVExport"));
        EXPECT_FALSE(w->icon().isNull()) << w->name().toStdString();
        EXPECT_TRUE(w->domXml().contains(QStringLiteral("class=\"%1\"").arg(w->name())));
        EXPECT_FALSE(w->includeFile().isEmpty());
        // Made without a parent, so this pointer is the widget's only owner.
        std::unique_ptr<QWidget> made(w->createWidget(nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(QString::fromLatin1(made->metaObject()->className()), w->name());

        // The call goes by name through the meta-object, so the test needs no header of the
        // plugin. invokeMethod returns false when no invokable method has this name and these
        // argument types.
        QObject* menu = nullptr;
        ASSERT_TRUE(QMetaObject::invokeMethod(
            instance, "createTaskMenu", Q_RETURN_ARG(QObject*, menu), Q_ARG(QWidget*, made.get())));
        ASSERT_NE(menu, nullptr);
        // Declared after the widget, so the menu object is destroyed before the widget it was made
        // for.
        std::unique_ptr<QObject> owned(menu);
        QStringList verbs;
        // Only direct children count, so actions nested deeper would not show up in the list. A
        // separator is written as "-".
        for (QAction* a : menu->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            verbs << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(verbs, (QStringList{"About QVExport", "Execute...", "-", "Load specification...",
                                      "Save specification...", "Edit..."}))
            << w->name().toStdString();
    }
    // The order of the collection is checked as well as its content.
    EXPECT_EQ(names, (QStringList{"QVX::TDBGrid", "QVX::TStringGrid", "QVX::TListView"}));
}

#endif
