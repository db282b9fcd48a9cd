// Design-time registration: the palette pages with their component classes,
// component editors with their verbs and property editors with value lists
// and edit dialogs, behind an interface a form designer (or the property
// inspector of examples/inspector, or the Qt Designer plugin) implements.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace QVX {

// Raised by a verb or an editor that has nothing to work on, e.g. a wizard
// verb while no wizard is linked into the program.
class EQVXDesignError : public Exception {
    using Exception::Exception;
};

// What a designer offers the editors.
class IQVXDesignerHost {
public:
    virtual ~IQVXDesignerHost() = default;
    // The component being designed (the form, frame or data module).
    virtual QObject* Root() = 0;
    // Tells the designer that Component changed (it is saved with the form).
    virtual void Modified(QObject* Component) = 0;
    // The window dialogs are shown over; none for the application's.
    virtual QObject* MainWindow() { return nullptr; }
};

// One selected object a property editor works on: a component, or a column
// of a component's Columns.
struct TQVXDesignTarget {
    QObject* Component = nullptr;
    TQVXColumn* Column = nullptr;
};

// Class names of a target, the most derived first, without the namespace
// ("TQVExportToXLS", ..., "TQVExportBaseComponent", ..., "QObject";
// "TQVXColumn" for a column).
QStringList DesignClassChain(const TQVXDesignTarget& Target);
QStringList DesignClassChain(const QObject* Object);

// Property attributes.
enum TPropertyAttribute {
    paValueList = 0x01,   // offers a list of values
    paSortList = 0x02,    // the list is sorted
    paMultiSelect = 0x04, // usable with several components selected
    paDialog = 0x08,      // has a dialog (a "..." button)
    paReadOnly = 0x10,    // cannot be typed into
};

class TQVXPropertyEditor {
public:
    TQVXPropertyEditor(IQVXDesignerHost& Designer, QString PropertyName,
                       std::vector<TQVXDesignTarget> Selection);
    virtual ~TQVXPropertyEditor();

    virtual int GetAttributes() { return paMultiSelect; }
    // The value of the first selected object as text.
    virtual QString GetValue() { return GetStrValue(); }
    // Stores Value into every selected object.
    virtual void SetValue(const QString& Value) { SetStrValue(Value); }
    // Hands the entries of the drop-down to Proc.
    virtual void GetValues(const std::function<void(const QString&)>& Proc);
    // The "..." button.
    virtual void Edit() {}

    IQVXDesignerHost& Designer() const { return FDesigner; }
    const QString& PropertyName() const { return FPropertyName; }
    int SelectionCount() const { return int(FSelection.size()); }
    const TQVXDesignTarget& Target(int Index) const { return FSelection.at(size_t(Index)); }
    QObject* GetComponent(int Index) const { return Target(Index).Component; }

protected:
    // The property as text on the first selected object, and on every one.
    QString GetStrValue() const;
    void SetStrValue(const QString& Value);

private:
    IQVXDesignerHost& FDesigner;
    QString FPropertyName;
    std::vector<TQVXDesignTarget> FSelection;
};

// The property of a target as text: a text property of a component as it
// stands, another published property as SetPublishedProperty takes it
// (settings objects as "DataFormats.DecimalSeparator"), a component
// reference (DBGrid, DataSet, DataEngine) as the path of the referenced
// component under Root ("Frame.Grid"), or a column's FieldName, Caption,
// Width, Visible, Alignment or DataType. Raises EQVXDesignError for a
// property the target does not have.
QString DesignPropertyText(const TQVXDesignTarget& Target, const QString& Name,
                           QObject* Root = nullptr);
void SetDesignPropertyText(const TQVXDesignTarget& Target, const QString& Name,
                           const QString& Value, QObject* Root = nullptr);
// The path of Object under Root ("Frame.Grid", "Grid"), and the object a
// path names.
QString DesignComponentPath(const QObject* Object, const QObject* Root);
QObject* FindDesignComponent(QObject* Root, const QString& Path);

class TQVXAboutProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paDialog | paReadOnly; }
    QString GetValue() override;
    void SetValue(const QString&) override {}
    void Edit() override;
};

// A component reference: the designer's ordinary assignment by path.
class TQVXComponentProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paValueList | paMultiSelect | paSortList; }
    QString GetValue() override;
    void SetValue(const QString& Value) override;
};

class TQVXDBGridProperty : public TQVXComponentProperty {
public:
    using TQVXComponentProperty::TQVXComponentProperty;
    int GetAttributes() override { return paValueList | paMultiSelect | paSortList; }
    void GetValues(const std::function<void(const QString&)>& Proc) override;
};

class TQVXFieldProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paValueList | paMultiSelect | paSortList; }
    void GetValues(const std::function<void(const QString&)>& Proc) override;
    void SetValue(const QString& Value) override;
    virtual void GetValueList(QStringList& List);
};

class TQVXFileNameProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paDialog | paMultiSelect; }
    void Edit() override;
};

class TQVXDatabaseNameProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paValueList | paMultiSelect | paSortList; }
    void GetValues(const std::function<void(const QString&)>& Proc) override;
    virtual void GetValueList(QStringList& List);
};

// The Columns of an export component: a dialog that edits the list (the
// columns editor) and tells the designer when it changed it.
class TQVXColumnsProperty : public TQVXPropertyEditor {
public:
    using TQVXPropertyEditor::TQVXPropertyEditor;
    int GetAttributes() override { return paDialog | paReadOnly; }
    QString GetValue() override;
    void SetValue(const QString&) override {}
    void Edit() override;
};

class TQVXComponentEditor {
public:
    TQVXComponentEditor(QObject* Component, IQVXDesignerHost& Designer)
        : FComponent(Component), FDesigner(Designer) {}
    virtual ~TQVXComponentEditor() = default;
    virtual int GetVerbCount() { return 0; }
    virtual QString GetVerb(int) { return {}; }
    virtual void ExecuteVerb(int) {}
    QObject* Component() const { return FComponent; }
    IQVXDesignerHost& Designer() const { return FDesigner; }

private:
    QObject* FComponent;
    IQVXDesignerHost& FDesigner;
};

class TQVExportComponentEditor : public TQVXComponentEditor {
public:
    using TQVXComponentEditor::TQVXComponentEditor;
    int GetVerbCount() override { return 5; }
    QString GetVerb(int Index) override;
    void ExecuteVerb(int Index) override;

protected:
    // The export component the verbs work on.
    TQVExportBaseComponent& ExportComponent() const;
};

class TQVExportMonitorEditor : public TQVExportComponentEditor {
public:
    using TQVExportComponentEditor::TQVExportComponentEditor;
    int GetVerbCount() override { return 6; }
    QString GetVerb(int Index) override;
    // Verb 1 runs the monitor's own export (the writer of its format);
    // verb 5 edits the monitor's settings in its setup dialog.
    void ExecuteVerb(int Index) override;
};

class TQVXWizardDlgEditor : public TQVExportComponentEditor {
public:
    using TQVExportComponentEditor::TQVExportComponentEditor;
    void ExecuteVerb(int Index) override;
};

// The parts that live in other units, looked up when a verb runs:
// InstallDesignLinks links the monitor, its setup dialog, the wizard, the
// columns dialog and the data-link prompt; tests put fakes in their place.
struct TQVXDesignHooks {
    std::function<QObject*(QObject* Owner)> CreateMonitor;
    std::function<QObject*(QObject* Owner)> CreateWizard;
    // The monitor's own export (its format's writer).
    std::function<void(TQVExportBaseComponent& Monitor)> ExecuteMonitor;
    // The monitor's settings in its setup dialog; true when changed.
    std::function<bool(TQVExportBaseComponent& Monitor)> EditMonitor;
    // Shows the wizard and, when finished, runs the export.
    std::function<void(QObject& Wizard)> ExecuteWizard;
    // The columns editor; true when it changed the columns.
    std::function<bool(TQVExportBaseComponent& Component, IQVXDesignerHost& Designer)> EditColumns;
    // The data-link prompt of a connection text; Accepted false when
    // cancelled.
    std::function<QString(QObject* Parent, const QString& Connection, bool& Accepted)>
        PromptDataSource;
};
TQVXDesignHooks& DesignHooks();
// Fills the hooks the widgets library can serve (see TQVXDesignHooks).
void InstallDesignLinks();

using TQVXCreateComponent = std::function<QObject*(QObject* Owner)>;
using TQVXComponentEditorFactory =
    std::function<std::unique_ptr<TQVXComponentEditor>(QObject*, IQVXDesignerHost&)>;
using TQVXPropertyEditorFactory = std::function<std::unique_ptr<TQVXPropertyEditor>(
    IQVXDesignerHost&, const QString& PropertyName, std::vector<TQVXDesignTarget>)>;

struct TQVXComponentClass {
    QString Name; // "TQVExportToXLS"
    TQVXCreateComponent Create;
};

// The registrations a designer takes.
class IQVXDesignRegistrar {
public:
    virtual ~IQVXDesignRegistrar() = default;
    virtual void RegisterComponents(const QString& Page,
                                    const std::vector<TQVXComponentClass>& Classes) = 0;
    virtual void RegisterComponentEditor(const QString& ClassName,
                                         TQVXComponentEditorFactory Factory) = 0;
    // PropertyType: "text" or "control reference".
    virtual void RegisterPropertyEditor(const QString& PropertyType, const QString& ClassName,
                                        const QString& PropertyName, const QString& EditorName,
                                        TQVXPropertyEditorFactory Factory) = 0;
};

// The components' registration: palette pages, editors and property editors
// in their fixed order.
void Register(IQVXDesignRegistrar& Registrar);

// Keeps what Register hands it and answers the editors of an object.
class TQVXDesignRegistry : public IQVXDesignRegistrar {
public:
    struct TPageRegistration {
        QString Page;
        std::vector<TQVXComponentClass> Classes;
    };
    struct TComponentEditorRegistration {
        QString ClassName;
        TQVXComponentEditorFactory Factory;
    };
    struct TPropertyEditorRegistration {
        QString PropertyType, ClassName, PropertyName, EditorName;
        TQVXPropertyEditorFactory Factory;
    };

    void RegisterComponents(const QString& Page,
                            const std::vector<TQVXComponentClass>& Classes) override;
    void RegisterComponentEditor(const QString& ClassName,
                                 TQVXComponentEditorFactory Factory) override;
    void RegisterPropertyEditor(const QString& PropertyType, const QString& ClassName,
                                const QString& PropertyName, const QString& EditorName,
                                TQVXPropertyEditorFactory Factory) override;

    // In the order of registration (a page may come twice).
    const std::vector<TPageRegistration>& PageRegistrations() const { return FPages; }
    const std::vector<TPropertyEditorRegistration>& PropertyEditors() const {
        return FPropertyEditors;
    }
    // Page names in their first order, and the classes of one page.
    QStringList Pages() const;
    std::vector<TQVXComponentClass> ClassesOfPage(const QString& Page) const;
    const TQVXComponentClass* FindClass(const QString& Name) const;

    // The editor of the most derived registered class of Component (the
    // designer's default editor, without verbs, when none is registered).
    std::unique_ptr<TQVXComponentEditor> ComponentEditor(QObject* Component,
                                                         IQVXDesignerHost& Designer) const;
    // The registered editor of a property of the first selected object,
    // or none when the property has no editor of its own.
    std::unique_ptr<TQVXPropertyEditor>
    PropertyEditor(IQVXDesignerHost& Designer, const QString& PropertyName,
                   std::vector<TQVXDesignTarget> Selection) const;
    // The registration such an editor comes from, or none.
    const TPropertyEditorRegistration* FindPropertyEditor(const TQVXDesignTarget& Target,
                                                          const QString& PropertyName) const;

private:
    std::vector<TPageRegistration> FPages;
    std::vector<TComponentEditorRegistration> FComponentEditors;
    std::vector<TPropertyEditorRegistration> FPropertyEditors;
};

// The registry filled by Register once.
const TQVXDesignRegistry& DesignRegistry();

// The palette picture of a class (24 x 24), from the resources; an empty
// icon when there is none.
QIcon PaletteIcon(const QString& ClassName);
// The resource path of that picture (":/qvexport/palette/TQVEXPORTTOXLS.png").
QString PaletteIconPath(const QString& ClassName);

} // namespace QVX
