/*
 * Recognises data-aware grids by the Qt properties they publish and turns their columns into
 * export columns, without including any grid class. PropIsDBGrid sorts a control into one of the
 * accepted kinds, and the setters of both engines use it to refuse the rest before they store the
 * grid. FillColumns then reaches the dataset, the column collection or the Selected lines through
 * the GetPropAs helpers. The Read helpers copy single values and leave the target alone when
 * nothing usable is found, so the defaults of a freshly added column survive.
 */
#include <QVExport/sources/QVXEngWW.h>

#include <QVExport/core/QVXLang.h>

#include <QMetaMethod>
#include <QMetaProperty>

namespace QVX {

namespace {

// The result says only that the property is declared with a QObject pointer type. The pointer
// itself can still be null, so callers that pass value must test it separately. Without value the
// getter is not run at all.
bool HasObjectProperty(const QObject* o, const char* name, QObject** value = nullptr) {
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
bool ItemsPublish(const QObject* collection, const QString& prop) {
    if (!collection) return false;
    const QMetaObject* mo = collection->metaObject();
    int i = mo->indexOfClassInfo("QVXItemProperties");
    if (i < 0) return false;
    const QStringList props = QString::fromLatin1(mo->classInfo(i).value()).split(u',');
    // Names are trimmed, so "FieldName, Title" matches both entries; the comparison is
    // case-sensitive.
    for (const QString& p : props)
        if (p.trimmed() == prop) return true;
    return false;
}

bool Publishes(const QObject* o, const char* name) {
    return o && o->metaObject()->indexOfProperty(name) >= 0;
}

QString NotSupportedMessage(const QObject* Control) {
    QString text = DefaultLanguageString(1);
    // Only the first placeholder is filled, and a text without one is returned as it stands.
    const int i = text.indexOf(QLatin1String("%s"));
    if (i >= 0) text.replace(i, 2, Control->objectName());
    return text;
}

bool IsFrame(const QObject* o) {
    const QMetaObject* mo = o->metaObject();
    const int i = mo->indexOfClassInfo("QVXFrame");
    // A class info with any other value does not settle the matter: the property is still asked,
    // and an object without it yields false.
    if (i >= 0 && qstrcmp(mo->classInfo(i).value(), "true") == 0) return true;
    return o->property("QVXFrame").toBool();
}

// Walks the widget tree depth first. A frame replaces the prefix rather than extending it, so a
// grid G in frame B inside frame A is listed as "B.G", while ordinary containers pass the prefix
// on unchanged.
void FillGridListWith(QObject* Owner, const QString& Prefix, QStringList& List) {
    for (QObject* child : Owner->children()) {
        bool ww = false, tms = false;
        if (PropIsDBGrid(child, ww, tms)) List.append(Prefix + child->objectName());
        if (child->isWidgetType())
            FillGridListWith(child, IsFrame(child) ? child->objectName() + u'.' : Prefix, List);
    }
}

// Parses the text form of a font ("family,pointSize,pixelSize,styleHint,
// weight,style,underline,strikeOut,...").
bool FontFromText(const QString& s, TFont& f) {
    const QStringList parts = s.split(u',');
    if (parts.size() < 2 || parts[0].isEmpty()) return false;
    f.Name = parts[0];
    bool ok = false;
    const double size = parts[1].toDouble(&ok);
    // Rounds to the nearest whole size, so "9.5" becomes 10. A missing, zero or negative size
    // keeps the size f came in with.
    if (ok && size > 0) f.Size = int(size + 0.5);
    TFontStyles style = 0;
    // Weights from 600 up count as bold, so "Arial,10,-1,5,700,1" yields bold and italic. Fields
    // absent from the end of a short text leave their style off.
    if (parts.size() > 4 && parts[4].toInt() >= 600) style |= fsBold;
    if (parts.size() > 5 && parts[5].toInt() != 0) style |= fsItalic;
    if (parts.size() > 6 && parts[6].toInt() != 0) style |= fsUnderline;
    if (parts.size() > 7 && parts[7].toInt() != 0) style |= fsStrikeOut;
    f.Style = style;
    return true;
}

} // namespace

// The order of the tests decides the kind: Columns wins over Selected, and Selected over Fields.
// The flags are written only on success, so callers set them to false beforehand.
bool PropIsDBGrid(QObject* Control, bool& IsWW, bool& IsTMS) {
    if (!Control || !Control->isWidgetType()) return false;
    if (!HasObjectProperty(Control, "DataSource")) return false;
    QObject* columns = nullptr;
    bool hasColumns = false;
    // This is the one probe here that runs a getter, because it asks for the value; a getter that
    // throws makes the control unrecognised instead of stopping the caller.
    try {
        hasColumns = HasObjectProperty(Control, "Columns", &columns);
    } catch (...) {
        return false;
    }
    if (hasColumns) {
        // A null collection fails here as well. The control is then refused outright, even if it
        // also publishes Selected or Fields.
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
    // An object of another class under DataSet gives null, just like a missing data source.
    return qobject_cast<TDataSet*>(set);
}

QObject* GetPropAsSelected(QObject* Control) {
    if (!Control || !HasObjectProperty(Control, "DataSource")) return nullptr;
    QObject* list = nullptr;
    if (!HasObjectProperty(Control, "Selected", &list)) return nullptr;
    return list;
}

QStringList ReadStrings(const QObject* List) {
    if (!List) return {};
    // An object that has no such property yields an invalid variant and therefore an empty list,
    // which FillColumns treats like a list without lines.
    return List->property("Strings").toStringList();
}

void WriteStrings(QObject* List, const QStringList& Lines) {
    if (List) List->setProperty("Strings", Lines);
}

QObject* GetPropAsColumns(QObject* Control) {
    if (!Control || !HasObjectProperty(Control, "DataSource")) return nullptr;
    QObject* c = nullptr;
    if (HasObjectProperty(Control, "Columns", &c)) return c;
    if (HasObjectProperty(Control, "Fields", &c)) return c;
    return nullptr;
}

int CollectionCount(QObject* Collection) {
    int n = 0;
    // The direct connection runs the method before invokeMethod returns, so n is filled by then. A
    // collection without a matching Count is treated as empty.
    if (!Collection ||
        !QMetaObject::invokeMethod(Collection, "Count", Qt::DirectConnection, Q_RETURN_ARG(int, n)))
        return 0;
    return n;
}

QObject* CollectionItem(QObject* Collection, int Index) {
    QObject* item = nullptr;
    if (!Collection || !QMetaObject::invokeMethod(Collection, "Items", Qt::DirectConnection,
                                                  Q_RETURN_ARG(QObject*, item), Q_ARG(int, Index)))
        return nullptr;
    return item;
}

void FillGridList(QObject* Owner, QStringList& List) {
    if (Owner) FillGridListWith(Owner, QString(), List);
}

bool ReadFontProperty(const QObject* o, const char* Name, TFont& Value) {
    if (!Publishes(o, Name)) return false;
    const QVariant v = o->property(Name);
    // Fonts (QFont) convert to their text form once the GUI module is loaded.
    if (!v.canConvert<QString>()) return false;
    // Parsing starts from the caller's font, so a text without a usable size keeps the size
    // already in Value.
    TFont f = Value;
    if (!FontFromText(v.toString(), f)) return false;
    Value = f;
    return true;
}

bool ReadColorProperty(const QObject* o, const char* Name, TColor& Value) {
    if (!Publishes(o, Name)) return false;
    const QVariant v = o->property(Name);
    // Integer properties are taken as colour values unchanged; other types have to pass through
    // the text form below.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        Value = TColor(v.toULongLong());
        return true;
    default:
        break;
    }
    // Colours (QColor) convert to "#RRGGBB".
    const QString s = v.toString();
    // The length test admits exactly six digits after the sign, so colour names and forms with an
    // alpha part are refused.
    if (s.size() == 7 && s.startsWith(u'#')) {
        bool ok = false;
        const uint rgb = s.mid(1).toUInt(&ok, 16);
        if (!ok) return false;
        Value = RGBColor(int(rgb >> 16), int(rgb >> 8), int(rgb));
        return true;
    }
    return false;
}

bool ReadAlignmentProperty(const QObject* o, const char* Name, TAlignment& Value) {
    if (!Publishes(o, Name)) return false;
    bool ok = false;
    const int a = o->property(Name).toInt(&ok);
    // The range test comes before the cast, so Value never receives a number outside the
    // enumeration's span from taLeftJustify to taCenter.
    if (!ok || a < taLeftJustify || a > taCenter) return false;
    Value = TAlignment(a);
    return true;
}

// ---- InfoPower-style grid ----------------------------------------------------

void TQVXwwDBGridDataEngine::SetDBGrid(QObject* v) {
    // Null skips the check and detaches the engine. A refused control raises before the
    // assignment, so the previous grid stays in place.
    if (v) {
        bool ww = false, tms = false;
        if (!PropIsDBGrid(v, ww, tms) || !ww)
            throw EQVXNotSupportedClassException(NotSupportedMessage(v));
    }
    // The guarded pointer turns null when the grid is destroyed, after which GetDataset finds no
    // dataset and FillColumns adds no columns.
    FDBGrid = v;
}

void TQVXwwDBGridDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                         bool RightToLeft) {
    if (Columns) Columns->Clear();
    if (Bands) Bands->Clear();
    if (!Columns || !FDBGrid) return;
    TDataSet* ds = GetDataset();
    QObject* selected = GetPropAsSelected(FDBGrid);
    QStringList lines = ReadStrings(selected);
    // An empty Selected list is built from the visible fields, one line each such as
    // "Name<Tab>20<Tab>Customer", and written back, so this call can change the grid itself.
    // Without a Selected object there is nowhere to store lines and no columns result.
    if (lines.isEmpty() && ds && selected) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (!f->Visible()) continue;
            lines.append(f->FieldName() + u'\t' + QString::number(f->DisplayWidth()) + u'\t' +
                         f->DisplayLabel());
        }
        WriteStrings(selected, lines);
    }
    const int n = int(lines.size());
    for (int k = 0; k < n; ++k) {
        const QStringList parts = lines[RightToLeft ? n - 1 - k : k].split(u'\t');
        TQVXColumn* c = Columns->Add();
        c->FieldName = parts[0];
        // When the dataset knows the field, its width and label win over those written in the
        // line.
        if (TField* f = ds ? ds->FindField(c->FieldName) : nullptr) {
            c->Alignment = f->Alignment();
            c->Width = f->DisplayWidth();
            c->Visible = f->Visible();
            c->Title.Caption = f->DisplayLabel();
            c->Title.Alignment = f->Alignment();
        } else {
            // A line naming no field: its own width and caption, Null values.
            bool ok = false;
            const int w = parts.size() > 1 ? parts[1].toInt(&ok) : 0;
            // A missing, unreadable or non-positive width becomes 10, so "Note<Tab>0" gives width
            // 10 and the caption "Note".
            c->Width = ok && w > 0 ? w : 10;
            c->Title.Caption = parts.size() > 2 && !parts[2].isEmpty() ? parts[2] : c->FieldName;
        }
        ReadColorProperty(FDBGrid, "Color", c->Color);
        ReadFontProperty(FDBGrid, "Font", c->Font);
        ReadFontProperty(FDBGrid, "TitleFont", c->Title.Font);
        c->Title.Color = clSilver;
    }
}

bool TQVXwwDBGridDataEngine::IsDataRow(int Index) const {
    // With footers on, the last record counts as the footer: of 10 records, index 9 is no data row
    // and index 8 still is.
    if (ExportFooters && Index >= RecordCount() - 1) return false;
    return true;
}

void TQVXwwDBGridDataEngine::First() {
    TQVXCustomDBDataEngine::First();
    FRow = 0;
}

void TQVXwwDBGridDataEngine::Next() {
    TQVXCustomDBDataEngine::Next();
    ++FRow;
}

// ---- TMS-style grid ----------------------------------------------------------

void TQVXDBAdvStringGridDataEngine::SetDBGrid(QObject* v) {
    if (v) {
        bool ww = false, tms = false;
        // Only the Fields kind sets tms, so a grid that publishes Columns is refused here although
        // SetPublishedGrid takes it.
        if (!PropIsDBGrid(v, ww, tms) || !tms)
            throw EQVXNotSupportedClassException(NotSupportedMessage(v));
    }
    FDBGrid = v;
}

void TQVXDBAdvStringGridDataEngine::SetPublishedGrid(QObject* v) {
    if (v) {
        bool ww = false, tms = false;
        // Grids with Columns report both flags false and grids with Fields report tms, so refusing
        // ww alone lets both through.
        if (!PropIsDBGrid(v, ww, tms) || ww)
            throw EQVXNotSupportedClassException(NotSupportedMessage(v));
    }
    FDBGrid = v;
}

void TQVXDBAdvStringGridDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                                bool RightToLeft) {
    QObject* items = GetPropAsColumns(FDBGrid);
    const int n = CollectionCount(items);
    // Without a collection, or with an empty one, the base class fills the columns; this comes
    // before the clearing so that it receives both collections untouched.
    if (n == 0) return TQVXCustomDBDataEngine::FillColumns(Columns, Bands, RightToLeft);
    if (Columns) Columns->Clear();
    if (Bands) Bands->Clear();
    if (!Columns) return;
    TDataSet* ds = GetDataset();
    for (int k = 0; k < n; ++k) {
        QObject* item = CollectionItem(items, RightToLeft ? n - 1 - k : k);
        TQVXColumn* c = Columns->Add();
        // The column is added before this test, so a null item still occupies its place with
        // default settings.
        if (!item) continue;
        if (Publishes(item, "FieldName")) c->FieldName = item->property("FieldName").toString();
        ReadAlignmentProperty(item, "Alignment", c->Alignment);
        // Needs the FieldName read above. Without a matching field the width falls back to 10.
        TField* f = ds && !c->FieldName.isEmpty() ? ds->FindField(c->FieldName) : nullptr;
        c->Width = f ? f->DisplayWidth() : 10;
        ReadColorProperty(item, "Color", c->Color);
        ReadFontProperty(item, "Font", c->Font);
        if (Publishes(item, "Visible")) c->Visible = item->property("Visible").toBool();
        if (!Publishes(item, "Title")) continue;
        QObject* title = nullptr;
        // Title may be an object with its own caption, alignment, font and colour, or a plain
        // value used as the caption. A null title object leaves the title defaults.
        if (HasObjectProperty(item, "Title", &title)) {
            if (!title) continue;
            if (Publishes(title, "Caption"))
                c->Title.Caption = title->property("Caption").toString();
            ReadAlignmentProperty(title, "Alignment", c->Title.Alignment);
            ReadFontProperty(title, "Font", c->Title.Font);
            ReadColorProperty(title, "Color", c->Title.Color);
        } else {
            c->Title.Caption = item->property("Title").toString();
        }
    }
}

} // namespace QVX
