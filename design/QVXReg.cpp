/*
 * Makes export components editable in a designer: it registers classes, property editors and
 * component editors, then reads and writes property values as text. Register fills a registry that
 * DesignRegistry builds once; lookups compare registered class names with an object's class chain
 * and take the closest match. The editor returned works on its selection through
 * DesignPropertyText and SetDesignPropertyText, which report failure as EQVXDesignError. Dialogs
 * and components implemented elsewhere are reached through the shared DesignHooks, read at the
 * moment of use, so they may be installed after registration.
 */
#include <QVExport/design/QVXReg.h>

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXFormats.h>
#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/sources/QVXEngWW.h>
#include <QVExport/sources/widgets/QVXEngDBGrid.h>
#include <QVExport/sources/widgets/QVXEngLV.h>
#include <QVExport/sources/widgets/QVXEngSG.h>
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/targets/QVX2BDE.h>
#include <QVExport/targets/QVX2DS.h>
#include <QVExport/targets/QVX2OLE.h>
#include <QVExport/targets/QVX2Pump.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QFile>
#include <QMetaProperty>

#include <algorithm>

// Stays outside namespace QVX because Q_INIT_RESOURCE declares an external function and would look
// for it in the enclosing namespace. Without QVX_DESIGN_ICONS the body is empty and no icon
// resource is registered from here.
static void InitPaletteResources() {
#ifdef QVX_DESIGN_ICONS
    Q_INIT_RESOURCE(QVXDesignIcons);
#endif
}

namespace QVX {

namespace {

// Cuts the namespace, since registrations use bare class names. In "QVX::TQVXColumn" the last
// colon is at index 4, so the text from index 5 on, "TQVXColumn", is returned; a name with no
// colon comes back whole.
QString Unqualified(const char* Name) {
    const QString s = QString::fromLatin1(Name);
    const qsizetype colon = s.lastIndexOf(u':');
    return colon < 0 ? s : s.mid(colon + 1);
}

// Yields null for a null object as well as for one of another class, so callers need just one
// test.
TQVExportBaseComponent* AsExport(QObject* o) {
    return qobject_cast<TQVExportBaseComponent*>(o);
}

} // namespace

// Lists the class names from the object's own class up to QObject. The position in the list is the
// inheritance distance, which the registry lookups use to rank matches: 0 is the class itself, 1
// its direct base. A null object gives an empty list, which matches no registration.
QStringList DesignClassChain(const QObject* Object) {
    QStringList chain;
    if (!Object) return chain;
    for (const QMetaObject* m = Object->metaObject(); m; m = m->superClass())
        chain << Unqualified(m->className());
    return chain;
}

// A column is described by one fixed name and not through a meta-object. If a target has both a
// column and a component, the column decides, as it does in the text functions below.
QStringList DesignClassChain(const TQVXDesignTarget& Target) {
    if (Target.Column) return {QStringLiteral("TQVXColumn")};
    return DesignClassChain(Target.Component);
}

// ---- Component paths and property texts ----

namespace {

// A frame on a form: its components are named "Frame.Component".
bool IsDesignFrame(const QObject* o) {
    // The mark can sit on the class, as class info "QVXFrame" with the value "true", or on a
    // single object, as a property of that name. indexOfClassInfo also searches base classes, so
    // subclasses of a marked frame count too. An object with neither mark yields an invalid
    // variant, which converts to false.
    const QMetaObject* mo = o->metaObject();
    const int i = mo->indexOfClassInfo("QVXFrame");
    if (i >= 0 && qstrcmp(mo->classInfo(i).value(), "true") == 0) return true;
    return o->property("QVXFrame").toBool();
}

} // namespace

// Builds the text by which a reference is shown, and which FindDesignComponent resolves again.
// Parents that are not frames are left out: Export1 on a panel inside Frame1 becomes
// "Frame1.Export1". The walk ends before Root, whose name is not part of the path. A null object
// gives empty text, so an unset reference shows as blank.
QString DesignComponentPath(const QObject* Object, const QObject* Root) {
    if (!Object) return {};
    QStringList parts{Object->objectName()};
    for (const QObject* o = Object->parent(); o && o != Root; o = o->parent())
        if (IsDesignFrame(o)) parts.prepend(o->objectName());
    return parts.join(u'.');
}

// Resolves a dotted path step by step, each part being looked up below the object found for the
// part before it. The search must be recursive because DesignComponentPath leaves out the plain
// parents in between. Null stands both for an empty path and for a part that is not found; a
// caller that needs to tell them apart must test the path itself.
QObject* FindDesignComponent(QObject* Root, const QString& Path) {
    if (!Root || Path.isEmpty()) return nullptr;
    QObject* at = Root;
    for (const QString& part : Path.split(u'.')) {
        at = at->findChild<QObject*>(part, Qt::FindChildrenRecursively);
        if (!at) return nullptr;
    }
    return at;
}

namespace {

// The names handled here, in IsReference and in the reference branch of SetDesignPropertyText must
// stay the same set. A name known only to IsReference would read as an empty reference.
QObject* ReferenceOf(TQVExportBaseComponent& C, const QString& Name) {
    if (Name == u"DBGrid") return C.DBGrid();
    if (Name == u"DataSet") return C.DataSet();
    if (Name == u"DataEngine") return C.DataEngine();
    return nullptr;
}

// A text property of the component itself: its value is the text, as the
// designer shows and stores it (no escapes).
QMetaProperty DirectStringProperty(const QObject* o, const QString& Name) {
    // Gives an invalid QMetaProperty when the name is unknown or its type is not QString; callers
    // test isValid() and then try their next way of access. The name must match in case, as Qt's
    // meta-object lookup requires.
    const int i = o->metaObject()->indexOfProperty(Name.toLatin1().constData());
    if (i < 0) return {};
    QMetaProperty p = o->metaObject()->property(i);
    return p.metaType().id() == QMetaType::QString ? p : QMetaProperty();
}

bool IsReference(const QString& Name) {
    return Name == u"DBGrid" || Name == u"DataSet" || Name == u"DataEngine";
}

} // namespace

// Tries the sources of a value in a fixed order: column field, component reference, plain string
// property, published property, and last any Qt property of an object that is not a
// TQVXCustomBaseComponent. Root is needed only for references, whose paths are relative to it. An
// unknown column property, an empty target or a missing Qt property throws.
QString DesignPropertyText(const TQVXDesignTarget& Target, const QString& Name, QObject* Root) {
    if (TQVXColumn* c = Target.Column) {
        if (Name == u"FieldName") return c->FieldName;
        if (Name == u"Caption" || Name == u"Title.Caption") return c->Title.Caption;
        if (Name == u"Width") return QString::number(c->Width);
        if (Name == u"Visible")
            return c->Visible ? QStringLiteral("True") : QStringLiteral("False");
        // Enumerations are shown as their integer values, the form SetDesignPropertyText parses
        // back.
        if (Name == u"Alignment") return QString::number(int(c->Alignment));
        if (Name == u"DataType") return QString::number(int(c->DataType));
        throw EQVXDesignError(QStringLiteral("A column has no property \"%1\"").arg(Name));
    }
    QObject* o = Target.Component;
    if (!o) throw EQVXDesignError(QStringLiteral("Nothing is selected"));
    // References come before the general property access because an object pointer has no text
    // form of its own; here it is turned into a path.
    if (auto* e = AsExport(o); e && IsReference(Name))
        return DesignComponentPath(ReferenceOf(*e, Name), Root);
    // Must be tried before PublishedPropertyText, or a string would be shown in that function's
    // form and not as the bare text.
    if (QMetaProperty p = DirectStringProperty(o, Name); p.isValid()) return p.read(o).toString();
    if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(o)) {
        try {
            return PublishedPropertyText(*b, Name);
        } catch (const EQVXPropertyError& e) {
            // Translated so that callers of the design functions need to handle only one exception
            // type for a bad property.
            throw EQVXDesignError(e.Message());
        }
    }
    const int i = o->metaObject()->indexOfProperty(Name.toLatin1().constData());
    if (i < 0)
        throw EQVXDesignError(
            QStringLiteral("%1 has no property \"%2\"").arg(DesignClassChain(o).value(0), Name));
    return o->metaObject()->property(i).read(o).toString();
}

// The counterpart of DesignPropertyText, with the same order of cases, so text read there can be
// written back here. It does not notify the designer: whoever calls it has to report the change
// through Modified.
void SetDesignPropertyText(const TQVXDesignTarget& Target, const QString& Name,
                           const QString& Value, QObject* Root) {
    if (TQVXColumn* c = Target.Column) {
        // Stays true for the text properties, which accept anything; the other branches set it
        // from their parsing, and one shared check below raises the error.
        bool ok = true;
        if (Name == u"FieldName")
            c->FieldName = Value;
        else if (Name == u"Caption" || Name == u"Title.Caption")
            c->Title.Caption = Value;
        else if (Name == u"Width")
            c->Width = Value.toInt(&ok);
        else if (Name == u"Visible") {
            // Accepts the "True" and "False" that DesignPropertyText produces, in any case and
            // with blanks around them, and also 1 and 0. Other text, such as "yes", is refused and
            // leaves Visible as it was.
            const QString v = Value.trimmed().toLower();
            ok = v == u"true" || v == u"false" || v == u"1" || v == u"0";
            if (ok) c->Visible = v == u"true" || v == u"1";
        } else if (Name == u"Alignment") {
            const int a = Value.toInt(&ok);
            // The range is checked before the cast, so a number outside the enumeration never
            // reaches the column. The test relies on the TAlignment values lying between
            // taLeftJustify and taCenter without gaps.
            ok = ok && a >= taLeftJustify && a <= taCenter;
            if (ok) c->Alignment = TAlignment(a);
        } else if (Name == u"DataType") {
            const int t = Value.toInt(&ok);
            // Valid numbers run from 0 to ctBLOB inclusive, so a cell type added after ctBLOB
            // would be refused until this bound is moved.
            ok = ok && t >= 0 && t <= int(ctBLOB);
            if (ok) c->DataType = TCellType(t);
        } else
            throw EQVXDesignError(QStringLiteral("A column has no property \"%1\"").arg(Name));
        if (!ok)
            throw EQVXDesignError(
                QStringLiteral("\"%1\" is no valid value of %2").arg(Value, Name));
        return;
    }
    QObject* o = Target.Component;
    if (!o) throw EQVXDesignError(QStringLiteral("Nothing is selected"));
    if (auto* e = AsExport(o); e && IsReference(Name)) {
        // The lookup returns null both for empty text and for an unknown name. Only the second is
        // an error: empty text goes on with a null reference and so clears the property.
        QObject* ref = FindDesignComponent(Root, Value);
        if (!Value.isEmpty() && !ref)
            throw EQVXDesignError(QStringLiteral("Component \"%1\" not found").arg(Value));
        if (Name == u"DBGrid")
            e->SetDBGrid(ref);
        else if (Name == u"DataSet") {
            auto* ds = qobject_cast<TDataSet*>(ref);
            // The cast is null for a cleared reference too, so ref is tested as well: an object of
            // the wrong class throws, while no object at all passes null on to SetDataSet.
            if (ref && !ds)
                throw EQVXDesignError(QStringLiteral("\"%1\" is no dataset").arg(Value));
            e->SetDataSet(ds);
        } else {
            // The name can only be "DataEngine" here, since IsReference let it in and the other
            // two are handled above. A new reference name needs its own branch before this one.
            auto* de = qobject_cast<TQVXCustomDataEngine*>(ref);
            if (ref && !de)
                throw EQVXDesignError(QStringLiteral("\"%1\" is no data engine").arg(Value));
            e->SetDataEngine(de);
        }
        return;
    }
    // A read-only string property is not written here but falls through to SetPublishedProperty
    // or, for other objects, to the last case, where the failed write throws.
    if (QMetaProperty p = DirectStringProperty(o, Name); p.isValid() && p.isWritable()) {
        p.write(o, Value);
        return;
    }
    if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(o)) {
        try {
            SetPublishedProperty(*b, Name, Value);
        } catch (const EQVXPropertyError& e) {
            throw EQVXDesignError(e.Message());
        }
        return;
    }
    const int i = o->metaObject()->indexOfProperty(Name.toLatin1().constData());
    // QMetaProperty::write answers false when the property is read-only or the text cannot be
    // converted to its type; both are reported like a missing property.
    if (i < 0 || !o->metaObject()->property(i).write(o, Value))
        throw EQVXDesignError(
            QStringLiteral("Cannot set \"%1\" of %2").arg(Name, DesignClassChain(o).value(0)));
}

// ---- Property editors ----

TQVXPropertyEditor::TQVXPropertyEditor(IQVXDesignerHost& Designer, QString PropertyName,
                                       std::vector<TQVXDesignTarget> Selection)
    : FDesigner(Designer), FPropertyName(std::move(PropertyName)),
      FSelection(std::move(Selection)) {}

TQVXPropertyEditor::~TQVXPropertyEditor() = default;

// The base editor offers no choices. Overrides call the function they are given once for each
// value to be offered.
void TQVXPropertyEditor::GetValues(const std::function<void(const QString&)>&) {}

// With several targets selected the first one supplies the text, even if the others differ. An
// empty selection gives empty text and does not throw.
QString TQVXPropertyEditor::GetStrValue() const {
    if (FSelection.empty()) return {};
    return DesignPropertyText(FSelection.front(), FPropertyName, FDesigner.Root());
}

// Writes the same text to each selected target in order. An exception ends the loop, so targets
// before the failing one keep the new value and those after it keep the old.
void TQVXPropertyEditor::SetStrValue(const QString& Value) {
    for (const TQVXDesignTarget& t : FSelection)
        SetDesignPropertyText(t, FPropertyName, Value, FDesigner.Root());
}

// A fixed caption; no property is read, the row exists to give Edit a place.
QString TQVXAboutProperty::GetValue() {
    return QStringLiteral("About QVExport...");
}

void TQVXAboutProperty::Edit() {
    if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(GetComponent(0))) b->AboutQVX();
}

QString TQVXComponentProperty::GetValue() {
    return GetStrValue();
}

// Goes through SetStrValue, so the typed path is resolved below the designer's root and empty text
// clears the reference.
void TQVXComponentProperty::SetValue(const QString& Value) {
    SetStrValue(Value);
}

// Offers the grids FillGridList finds from the designer's root.
void TQVXDBGridProperty::GetValues(const std::function<void(const QString&)>& Proc) {
    // The list is freed on every path, also when Proc throws.
    QStringList list;
    FillGridList(Designer().Root(), list);
    for (const QString& s : std::as_const(list)) Proc(s);
}

namespace {

// Climbs from the column to its collection and on to the collection's owner. Null results when the
// column is null, is in no collection, or has an owner that is not an export component.
TQVExportBaseComponent* OwnerOfColumn(TQVXColumn* Column) {
    if (!Column || !Column->Collection()) return nullptr;
    return AsExport(Column->Collection()->GetOwner());
}

} // namespace

// Takes the names from the dataset of the component that owns the first selected column. With no
// selection, no owner or no dataset the list stays as it was, so the user gets no choices but no
// error either.
void TQVXFieldProperty::GetValueList(QStringList& List) {
    if (SelectionCount() == 0) return;
    TQVExportBaseComponent* c = OwnerOfColumn(Target(0).Column);
    TDataSet* ds = c ? c->GetDS() : nullptr;
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i) List << ds->Fields(i)->FieldName();
}

void TQVXFieldProperty::GetValues(const std::function<void(const QString&)>& Proc) {
    QStringList list;
    GetValueList(list);
    for (const QString& s : std::as_const(list)) Proc(s);
}

// Stores the field name, then fills in the column's other settings from the dataset field and the
// grid column of that name. This happens only while the caption is empty or still equals the old
// field name: with field and caption both "ID", choosing "NAME" updates the column, but a caption
// "Customer no." ends the method after the name is stored.
void TQVXFieldProperty::SetValue(const QString& Value) {
    if (SelectionCount() == 0) return;
    // Has to be read before SetStrValue overwrites it; afterwards a caption taken from the old
    // field name could not be told from a typed one.
    const QString oldName = GetStrValue();
    SetStrValue(Value);
    TQVXColumn* col = Target(0).Column;
    if (!col) return;
    // A caption the user typed stays.
    if (!col->Title.Caption.isEmpty() && col->Title.Caption != oldName) return;
    // Set before anything that may fail or return early, so the caption follows the field name
    // even with no dataset or grid to ask.
    col->Title.Caption = Value;
    try {
        TQVExportBaseComponent* c = OwnerOfColumn(col);
        if (!c) return;
        TDataSet* ds = c->GetDS();
        // A closed dataset is skipped, since GetValueType is given the field's current value as
        // well as its declared type.
        if (ds && ds->Active()) {
            if (TField* f = ds->FindField(Value)) {
                col->Width = f->DisplayWidth();
                col->Alignment = f->Alignment();
                col->DataType = GetValueType(f->DataType(), f->Value(), false);
                // The field's display label replaces the bare name stored above.
                col->Title.Caption = f->DisplayLabel();
            }
        }
        // Runs after the dataset step on purpose: where both know a setting, such as alignment or
        // caption, the grid's value is the one that stays.
        if (c->ColumnSource == csDBGrid) {
            if (auto* grid = qobject_cast<TDBGrid*>(c->DBGrid())) {
                TDBGridColumns* cols = grid->Columns();
                for (int i = 0; i < cols->Count(); ++i) {
                    TColumn* gc = (*cols)[i];
                    // Names are compared without regard to case, and the first grid column that
                    // matches is used; the loop ends there.
                    if (gc->FieldName().toUpper() != Value.toUpper()) continue;
                    col->Alignment = gc->Alignment();
                    col->Color = gc->Color();
                    col->Font = gc->Font();
                    col->Visible = gc->Visible();
                    col->Title.Caption = gc->Title()->Caption();
                    col->Title.Alignment = gc->Title()->Alignment();
                    col->Title.Font = gc->Title()->Font();
                    col->Title.Color = gc->Title()->Color();
                    // The grid's width is used only if the column still has none, so a width from
                    // the dataset field or an earlier setting is kept. The division drops the
                    // remainder: a grid width of 83 gives 20.
                    if (col->Width == 0) col->Width = gc->Width() / 4;
                    break;
                }
            }
        }
    } catch (...) {
        // The field name is stored; the rest is a convenience.
    }
}

// Lets the user pick the value in a dialog. For an ADO target the text comes from the data-link
// prompt and goes directly to FileName; in other cases a file dialog edits whichever property this
// editor was made for, which is why it also serves TemplateFile. Cancelling either dialog changes
// nothing.
void TQVXFileNameProperty::Edit() {
    TQVExportBaseComponent* c = AsExport(GetComponent(0));
    if (!c) return;
    // ADO is recognised by class or by table type, so a general component whose type is set to
    // teADO gets the same prompt.
    if (DesignClassChain(c).contains(u"TQVExportToADO") || c->TableType() == teADO) {
        if (!DesignHooks().PromptDataSource)
            throw EQVXDesignError(QStringLiteral("The data-link prompt is not available"));
        bool accepted = false;
        const QString text =
            DesignHooks().PromptDataSource(Designer().MainWindow(), c->FileName(), accepted);
        if (accepted) c->SetFileName(text);
        return;
    }
    // Passed to the dialog as the starting value and replaced by the choice; it is stored only
    // when the dialog is accepted.
    QString name = GetStrValue();
    if (QVXOpenSaveFileDialog(Designer().MainWindow(), QStringLiteral("All files (*.*)|*.*"), true,
                              name, QString(), QString()))
        SetValue(name);
}

void TQVXDatabaseNameProperty::GetValueList(QStringList&) {}

// Collects the names before passing them on, so Proc is not called at all when the list is empty.
void TQVXDatabaseNameProperty::GetValues(const std::function<void(const QString&)>& Proc) {
    QStringList list;
    GetValueList(list);
    for (const QString& s : std::as_const(list)) Proc(s);
}

// A summary in place of a value: three columns show as "(3 columns)".
QString TQVXColumnsProperty::GetValue() {
    auto* c = AsExport(GetComponent(0));
    if (!c) return {};
    return QStringLiteral("(%1 columns)").arg(c->Columns.Count());
}

void TQVXColumnsProperty::Edit() {
    auto* c = AsExport(GetComponent(0));
    if (!c) return;
    if (!DesignHooks().EditColumns)
        throw EQVXDesignError(QStringLiteral("The columns editor is not available"));
    // The hook works on the component itself and answers whether it changed something; only then
    // is the form marked as modified.
    if (DesignHooks().EditColumns(*c, Designer())) Designer().Modified(c);
}

// ---- Component editors ----

QString TQVExportComponentEditor::GetVerb(int Index) {
    // These numbers are shared with ExecuteVerb and the derived editors, so a verb that moves here
    // must move there too. Entry 2 is a bare "-" and has no action; an index outside 0 to 4 gives
    // an empty caption.
    switch (Index) {
    case 0:
        return QStringLiteral("About QVExport");
    case 1:
        return QStringLiteral("Execute...");
    case 2:
        return QStringLiteral("-");
    case 3:
        return QStringLiteral("Load specification...");
    case 4:
        return QStringLiteral("Save specification...");
    }
    return {};
}

// Throws where a cast would give null, so the verbs can use the reference without a test of their
// own. With no component the class name in the message is empty.
TQVExportBaseComponent& TQVExportComponentEditor::ExportComponent() const {
    if (auto* c = AsExport(Component())) return *c;
    throw EQVXDesignError(
        QStringLiteral("%1 is no export component").arg(DesignClassChain(Component()).value(0)));
}

// Runs the verb whose caption GetVerb gives for the same index. Index 2 and unknown numbers do
// nothing. Exceptions from the component are not caught here and reach the caller.
void TQVExportComponentEditor::ExecuteVerb(int Index) {
    switch (Index) {
    case 0:
        ExportComponent().AboutQVX();
        break;
    case 1:
        ExportComponent().Execute();
        break;
    case 3: {
        TQVExportBaseComponent& c = ExportComponent();
        QString fileName;
        // Cancelling leaves before LoadSpecification and before Modified, so neither the component
        // nor the form's state changes.
        if (!QVXLoadSpecificationDialog(c, fileName)) return;
        c.LoadSpecification(fileName);
        // The loaded settings are saved with the form.
        Designer().Modified(Component());
        break;
    }
    case 4: {
        TQVExportBaseComponent& c = ExportComponent();
        QString specName, fileName;
        // Both names are filled in by the dialog. Unlike loading, this verb does not mark the form
        // as modified.
        if (!QVXSaveSpecificationDialog(c, specName, fileName)) return;
        c.SaveSpecification(specName, fileName, false);
        break;
    }
    default:
        break;
    }
}

// Adds one verb behind the base editor's 0 to 4. A further verb in the base class would collide
// with index 5.
QString TQVExportMonitorEditor::GetVerb(int Index) {
    if (Index == 5) return QStringLiteral("Edit...");
    return TQVExportComponentEditor::GetVerb(Index);
}

// Replaces "Execute..." and handles its own "Edit..."; the remaining verbs go to the base editor.
// A hook that was not installed is reported as an error, so the user sees why nothing opens.
void TQVExportMonitorEditor::ExecuteVerb(int Index) {
    if (Index == 1) {
        if (!DesignHooks().ExecuteMonitor)
            throw EQVXDesignError(QStringLiteral("The export monitor is not available"));
        DesignHooks().ExecuteMonitor(ExportComponent());
        return;
    }
    if (Index == 5) {
        if (!DesignHooks().EditMonitor)
            throw EQVXDesignError(QStringLiteral("The export setup dialog is not available"));
        // Marked as modified only when the setup dialog answers true.
        if (DesignHooks().EditMonitor(ExportComponent())) Designer().Modified(Component());
        return;
    }
    TQVExportComponentEditor::ExecuteVerb(Index);
}

void TQVXWizardDlgEditor::ExecuteVerb(int Index) {
    if (Index == 1) {
        // The component is tested as well because the hook takes it by reference. It is passed as
        // it is, without the class check that ExportComponent makes.
        if (!DesignHooks().ExecuteWizard || !Component())
            throw EQVXDesignError(QStringLiteral("The export wizard is not available"));
        DesignHooks().ExecuteWizard(*Component());
        return;
    }
    TQVExportComponentEditor::ExecuteVerb(Index);
}

// One set of hooks for the whole program, returned by reference so that it can be filled in from
// outside. Being a local static, it is created on first use and can be reached from other static
// initialisers.
TQVXDesignHooks& DesignHooks() {
    static TQVXDesignHooks hooks;
    return hooks;
}

// ---- Registration ----

namespace {

// For classes that are constructed directly with the owner. The factory captures nothing, so the
// class is fixed by the template argument alone.
template <class T> TQVXComponentClass Engine(const char* Name) {
    return {QString::fromLatin1(Name), [](QObject* Owner) -> QObject* { return new T(Owner); }};
}

// For classes chosen by export format. The format is looked up when a component is created, not at
// registration. release() gives up the smart pointer because the factory must return a plain
// pointer; otherwise the new component would be destroyed on return.
TQVXComponentClass Writer(const char* Name, TTableTypeExport Type) {
    return {QString::fromLatin1(Name), [Type](QObject* Owner) -> QObject* {
                // The class exists on the palette whether or not this machine
                // can write its format now.
                if (auto f = FindFormat(Type); f && f->Create) return f->Create(Owner).release();
                // Reached when the format is unknown or has no Create function.
                return CreateExportComponent(Type, Owner);
            }};
}

// Stores which hook to use, not the hook itself, and reads it at each creation. The palette entry
// thus exists from the start, and a hook installed later takes effect. While it is unset the
// factory returns null, which means the class cannot be made.
TQVXComponentClass Hooked(const char* Name, TQVXCreateComponent TQVXDesignHooks::*Hook) {
    return {QString::fromLatin1(Name), [Hook](QObject* Owner) -> QObject* {
                const auto& f = DesignHooks().*Hook;
                return f ? f(Owner) : nullptr;
            }};
}

// Wraps a component editor class in the factory signature the registry stores, so a registration
// needs only the class as template argument.
template <class E> TQVXComponentEditorFactory EditorOf() {
    return [](QObject* C, IQVXDesignerHost& D) -> std::unique_ptr<TQVXComponentEditor> {
        return std::make_unique<E>(C, D);
    };
}

// The same for property editors; the selection is moved into the new editor, which owns it from
// then on.
template <class E> TQVXPropertyEditorFactory PropertyOf() {
    return [](IQVXDesignerHost& D, const QString& Name,
              std::vector<TQVXDesignTarget> S) -> std::unique_ptr<TQVXPropertyEditor> {
        return std::make_unique<E>(D, Name, std::move(S));
    };
}

} // namespace

// Fills a registrar with palette pages and editors. Class names must be written without namespace,
// exactly as DesignClassChain returns them, or an editor is never found. The order of classes
// within a page is kept by the registry.
void Register(IQVXDesignRegistrar& R) {
    R.RegisterComponents(QStringLiteral("QVExport"),
                         {Hooked("TQVXWizardDlg", &TQVXDesignHooks::CreateWizard),
                          Hooked("TQVExportMonitor", &TQVXDesignHooks::CreateMonitor),
                          Engine<TQVExportToBDE>("TQVExportToBDE"),
                          Writer("TQVExportToDBF", teDBase),
                          Writer("TQVExportToText", teText),
                          Writer("TQVExportToHTML", teHTML),
                          Writer("TQVExportToExcel", teExcel),
                          Writer("TQVExportToXLS", teXLS),
                          Writer("TQVExportToWord", teWord),
                          Writer("TQVExportToSYLK", teSYLK),
                          Writer("TQVExportToDIF", teDIF),
                          Writer("TQVExportToWKS", teWKS),
                          Writer("TQVExportToQuattro", teQuattro),
                          Writer("TQVExportToSQL", teSQL),
                          Writer("TQVExportToXML", teXML),
                          Engine<TQVExportToAccess>("TQVExportToAccess"),
                          Writer("TQVExportToClipboard", teClipboard),
                          Engine<TQVExportToDataset>("TQVExportToDataset"),
                          Writer("TQVExportToRTF", teRTF),
                          Writer("TQVExportToSPSS", teSPSS),
                          Writer("TQVExportToPDF", tePDF),
                          Writer("TQVExportToLDIF", teLDIF),
                          Engine<TQVExportToADO>("TQVExportToADO"),
                          Writer("TQVExportToOpenOffice", teOpenOffice),
                          Writer("TQVExportToXLSX", teExcel2007),
                          Writer("TQVExportToExcelXML", teExcelXML),
                          Writer("TQVExportToJSON", teJSON),
                          Writer("TQVExportToWordX", teWord2007)});
    R.RegisterComponents(QStringLiteral("QVExport+"),
                         {Engine<TQVXDatasetDataEngine>("TQVXDatasetDataEngine"),
                          Engine<TQVXDBGridDataEngine>("TQVXDBGridDataEngine"),
                          Engine<TQVXwwDBGridDataEngine>("TQVXwwDBGridDataEngine"),
                          Engine<TQVXDBAdvStringGridDataEngine>("TQVXDBAdvStringGridDataEngine"),
                          Engine<TQVXStringGridDataEngine>("TQVXStringGridDataEngine"),
                          Engine<TQVXListViewDataEngine>("TQVXListViewDataEngine"),
                          Engine<TQVXStringsDataEngine>("TQVXStringsDataEngine"),
                          Engine<TQVXVirtualDataEngine>("TQVXVirtualDataEngine")});
    // A second call for the same page adds to it: ClassesOfPage lists this class after those
    // above, and Pages still names the page once.
    R.RegisterComponents(QStringLiteral("QVExport+"),
                         {Engine<TQVXDataPumpFromBDE>("TQVXDataPumpFromBDE")});

    // Registered for the base class, this editor serves its descendants too, unless a registration
    // for a nearer class takes precedence.
    R.RegisterComponentEditor(QStringLiteral("TQVExportBaseComponent"),
                              EditorOf<TQVExportComponentEditor>());
    R.RegisterComponentEditor(QStringLiteral("TQVExportMonitor"),
                              EditorOf<TQVExportMonitorEditor>());
    R.RegisterComponentEditor(QStringLiteral("TQVXWizardDlg"), EditorOf<TQVXWizardDlgEditor>());

    const QString text = QStringLiteral("text");
    R.RegisterPropertyEditor(text, QStringLiteral("TQVExportBaseComponent"),
                             QStringLiteral("About"), QStringLiteral("TQVXAboutProperty"),
                             PropertyOf<TQVXAboutProperty>());
    R.RegisterPropertyEditor(QStringLiteral("control reference"),
                             QStringLiteral("TQVExportBaseComponent"), QStringLiteral("DBGrid"),
                             QStringLiteral("TQVXDBGridProperty"),
                             PropertyOf<TQVXDBGridProperty>());
    // Matches the single name that DesignClassChain gives for a column target, so this editor is
    // found for columns and not for components.
    R.RegisterPropertyEditor(text, QStringLiteral("TQVXColumn"), QStringLiteral("FieldName"),
                             QStringLiteral("TQVXFieldProperty"), PropertyOf<TQVXFieldProperty>());
    R.RegisterPropertyEditor(text, QStringLiteral("TQVExportBaseComponent"),
                             QStringLiteral("FileName"), QStringLiteral("TQVXFileNameProperty"),
                             PropertyOf<TQVXFileNameProperty>());
    R.RegisterPropertyEditor(
        text, QStringLiteral("TQVXDataPumpFromBDE"), QStringLiteral("DatabaseName"),
        QStringLiteral("TQVXDatabaseNameProperty"), PropertyOf<TQVXDatabaseNameProperty>());
    // Uses the file name editor for another property. That works because its file dialog reads and
    // writes through the editor's own property name.
    R.RegisterPropertyEditor(text, QStringLiteral("TQVExportToExcel"),
                             QStringLiteral("TemplateFile"), QStringLiteral("TQVXFileNameProperty"),
                             PropertyOf<TQVXFileNameProperty>());
    R.RegisterPropertyEditor(text, QStringLiteral("TQVExportToWord"),
                             QStringLiteral("TemplateFile"), QStringLiteral("TQVXFileNameProperty"),
                             PropertyOf<TQVXFileNameProperty>());
    // The columns editor, a dialog of the Columns collection.
    R.RegisterPropertyEditor(QStringLiteral("collection"), QStringLiteral("TQVExportBaseComponent"),
                             QStringLiteral("Columns"), QStringLiteral("TQVXColumnsProperty"),
                             PropertyOf<TQVXColumnsProperty>());
}

void TQVXDesignRegistry::RegisterComponents(const QString& Page,
                                            const std::vector<TQVXComponentClass>& Classes) {
    FPages.push_back({Page, Classes});
}

void TQVXDesignRegistry::RegisterComponentEditor(const QString& ClassName,
                                                 TQVXComponentEditorFactory Factory) {
    FComponentEditors.push_back({ClassName, std::move(Factory)});
}

// PropertyType and EditorName are kept with the entry as information; FindPropertyEditor matches
// by class and property name.
void TQVXDesignRegistry::RegisterPropertyEditor(const QString& PropertyType,
                                                const QString& ClassName,
                                                const QString& PropertyName,
                                                const QString& EditorName,
                                                TQVXPropertyEditorFactory Factory) {
    FPropertyEditors.push_back(
        {PropertyType, ClassName, PropertyName, EditorName, std::move(Factory)});
}

// Gives each page once, in the order of first registration.
QStringList TQVXDesignRegistry::Pages() const {
    QStringList pages;
    for (const auto& p : FPages)
        if (!pages.contains(p.Page)) pages << p.Page;
    return pages;
}

// Joins the classes of all registrations under this page name, in registration order. An unknown
// page gives an empty list.
std::vector<TQVXComponentClass> TQVXDesignRegistry::ClassesOfPage(const QString& Page) const {
    std::vector<TQVXComponentClass> out;
    for (const auto& p : FPages)
        if (p.Page == Page) out.insert(out.end(), p.Classes.begin(), p.Classes.end());
    return out;
}

// Returns the first class of that exact name, or null. The pointer leads into the registry, which
// keeps ownership.
const TQVXComponentClass* TQVXDesignRegistry::FindClass(const QString& Name) const {
    for (const auto& p : FPages)
        for (const auto& c : p.Classes)
            if (c.Name == Name) return &c;
    return nullptr;
}

// Picks the editor registered for the class nearest to the component's own and creates it. If none
// matches, also for a null component, the plain TQVXComponentEditor is used, so a caller gets an
// editor in that case too.
std::unique_ptr<TQVXComponentEditor>
TQVXDesignRegistry::ComponentEditor(QObject* Component, IQVXDesignerHost& Designer) const {
    const QStringList chain = DesignClassChain(Component);
    const TComponentEditorRegistration* best = nullptr;
    // Starts one past the last valid position so that any class in the chain can win.
    qsizetype bestDepth = chain.size();
    for (const auto& r : FComponentEditors) {
        const qsizetype depth = chain.indexOf(r.ClassName);
        // A smaller depth is a nearer class. In a chain of 5, an entry at depth 2 is taken first,
        // one at depth 0 then replaces it, and a later one at depth 1 is refused. The "<=" lets
        // the later of two registrations for the same class win, so an editor can be overridden by
        // registering again.
        if (depth >= 0 && depth <= bestDepth) best = &r, bestDepth = depth;
    }
    if (!best) return std::make_unique<TQVXComponentEditor>(Component, Designer);
    return best->Factory(Component, Designer);
}

// Ranks by class distance as ComponentEditor does, among the entries for this property name,
// compared without regard to case. Null means that no editor is registered. The result points into
// the registry's own list, so do not hold it across further registrations.
const TQVXDesignRegistry::TPropertyEditorRegistration*
TQVXDesignRegistry::FindPropertyEditor(const TQVXDesignTarget& Target,
                                       const QString& PropertyName) const {
    const QStringList chain = DesignClassChain(Target);
    const TPropertyEditorRegistration* best = nullptr;
    qsizetype bestDepth = chain.size();
    for (const auto& r : FPropertyEditors) {
        if (r.PropertyName.compare(PropertyName, Qt::CaseInsensitive) != 0) continue;
        const qsizetype depth = chain.indexOf(r.ClassName);
        if (depth >= 0 && depth <= bestDepth) best = &r, bestDepth = depth;
    }
    return best;
}

// The first target alone decides which editor is made, though the editor receives the whole
// selection. Null is returned for an empty selection and for a property with no registered editor,
// so the caller must test the result.
std::unique_ptr<TQVXPropertyEditor>
TQVXDesignRegistry::PropertyEditor(IQVXDesignerHost& Designer, const QString& PropertyName,
                                   std::vector<TQVXDesignTarget> Selection) const {
    if (Selection.empty()) return nullptr;
    // Has to come before the selection is moved into the factory, since it reads the first target.
    const auto* r = FindPropertyEditor(Selection.front(), PropertyName);
    if (!r) return nullptr;
    return r->Factory(Designer, PropertyName, std::move(Selection));
}

// Built on the first call and constant afterwards, so pointers from FindClass stay valid until the
// program ends. Registration runs no component factory and reads no hook; that happens only when
// something is created.
const TQVXDesignRegistry& DesignRegistry() {
    static const TQVXDesignRegistry registry = [] {
        TQVXDesignRegistry r;
        Register(r);
        return r;
    }();
    return registry;
}

// Resource paths are case-sensitive, so the image must be stored under the class name in capitals:
// "TQVXWizardDlg" gives ":/qvexport/palette/TQVXWIZARDDLG.png".
QString PaletteIconPath(const QString& ClassName) {
    return QStringLiteral(":/qvexport/palette/%1.png").arg(ClassName.toUpper());
}

QIcon PaletteIcon(const QString& ClassName) {
    // Must run before the path is tested, because a resource that is not yet registered does not
    // exist for QFile.
    InitPaletteResources();
    const QString path = PaletteIconPath(ClassName);
    // A class with no image gets a null icon, which callers can detect with isNull().
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace QVX
