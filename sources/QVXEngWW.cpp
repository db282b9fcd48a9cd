#include "QVXEngWW.h"

#include <QMetaProperty>

namespace QVX {

static bool HasObjectProperty(const QObject* o, const char* name, QObject** value = nullptr) {
    const QMetaObject* mo = o->metaObject();
    int i = mo->indexOfProperty(name);
    if (i < 0) return false;
    QMetaProperty p = mo->property(i);
    if (!(p.metaType().flags() & QMetaType::PointerToQObject)) return false;
    if (value) *value = p.read(o).value<QObject*>();
    return true;
}

// A collection object lists the properties its items publish in the class
// info "QVXItemProperties" (comma-separated).
static bool ItemsPublish(const QObject* collection, const QString& prop) {
    if (!collection) return false;
    const QMetaObject* mo = collection->metaObject();
    int i = mo->indexOfClassInfo("QVXItemProperties");
    if (i < 0) return false;
    const QStringList props = QString::fromLatin1(mo->classInfo(i).value()).split(u',');
    return props.contains(prop);
}

bool PropIsDBGrid(QObject* Control, bool& IsWW, bool& IsTMS) {
    if (!Control || !Control->isWidgetType()) return false;
    if (!HasObjectProperty(Control, "DataSource")) return false;
    QObject* columns = nullptr;
    if (HasObjectProperty(Control, "Columns", &columns)) {
        if (!ItemsPublish(columns, QStringLiteral("FieldName"))) return false;
        IsWW = false;
        IsTMS = false;
        return true;
    }
    if (HasObjectProperty(Control, "Selected")) {
        IsWW = true;
        IsTMS = false;
        return true;
    }
    if (HasObjectProperty(Control, "Fields")) {
        IsWW = false;
        IsTMS = true;
        return true;
    }
    return false;
}

TDataSet* GetPropAsDataSet(QObject* Control) {
    QObject* ds = nullptr;
    if (!Control || !HasObjectProperty(Control, "DataSource", &ds) || !ds) return nullptr;
    // A data source publishes its dataset as DataSet.
    QObject* set = nullptr;
    if (!HasObjectProperty(ds, "DataSet", &set)) return nullptr;
    return qobject_cast<TDataSet*>(set);
}

} // namespace QVX
