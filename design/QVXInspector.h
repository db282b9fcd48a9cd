// A property inspector over the design-time registration: the palette, the
// components made over a SQLite table (shown in a grid of the form), their
// published properties with the registered property editors, and the
// component editors' verbs.
#pragma once

#include <QVExport/design/QVXReg.h>
#include <QVExport/platform/SqlDataSet.h>

#include <QMainWindow>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QHBoxLayout;

namespace QVX {

class TDBGrid;
class TDataSource;

class TQVXInspector : public QMainWindow, public IQVXDesignerHost {
    Q_OBJECT
public:
    explicit TQVXInspector(QWidget* Parent = nullptr);
    ~TQVXInspector() override;

    // IQVXDesignerHost
    QObject* Root() override;
    void Modified(QObject* Component) override;
    QObject* MainWindow() override { return this; }

    // Opens a SQLite file and shows one of its tables in the form's grid;
    // false (with the reason in the status line) when it cannot.
    bool OpenDatabase(const QString& FileName, const QString& Table = {});
    TSQLDataSet* DataSet() const { return FDataSet; }
    TDBGrid* Grid() const { return FGrid; }

    // Creates a component of a registered class on the form, over the
    // form's table, and selects it; none when the class cannot be made.
    QObject* CreateComponent(const QString& ClassName);
    QObject* Current() const { return FCurrent; }
    void Select(QObject* Component);

    // The editor widget of a property row (QLineEdit, QComboBox or
    // QCheckBox), none when the row does not exist.
    QWidget* PropertyWidget(const QString& Name) const;
    QStringList PropertyNames() const;
    // Types Text into a property row and commits it, as a user does.
    void EnterProperty(const QString& Name, const QString& Text);
    // Presses the "..." button of a property row.
    void EditProperty(const QString& Name);
    // Runs the component editor's verb of that caption; an error the verb
    // raises is shown in a message box and answered false.
    bool RunVerb(const QString& Caption);
    QStringList Verbs() const;

    bool IsModified() const { return FModified; }
    void SetModified(bool v);
    QString StatusText() const;

    QTreeWidget* Palette() const { return FPalette; }
    QTableWidget* Properties() const { return FProperties; }

private:
    void BuildPalette();
    void RebuildProperties();
    void RebuildVerbs();
    void RefreshComponents();
    void Commit(const QString& Name, const QString& Text);
    void ShowError(const QString& Text);
    void ShowStatus(const QString& Text);
    QString UniqueName(const QString& ClassName) const;

    QWidget* FForm;
    TDataSource* FDataSource;
    TDBGrid* FGrid;
    QPointer<TSQLDataSet> FDataSet;
    QString FConnection;
    QLineEdit* FDatabaseEdit;
    QComboBox* FTableBox;
    QTreeWidget* FPalette;
    QListWidget* FComponents;
    QTableWidget* FProperties;
    QHBoxLayout* FVerbBar;
    QWidget* FVerbHost;
    QLabel* FStatus;
    QPointer<QObject> FCurrent;
    QList<QPointer<QObject>> FCreated;
    bool FModified = false;
    bool FRebuilding = false;
};

} // namespace QVX
