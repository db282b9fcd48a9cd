/*
 * Hosts components at design time: it opens a SQLite table into a small form, creates registered
 * components for it, and shows the properties and verbs of the selected one. Select sets FCurrent
 * and rebuilds the property rows and verb buttons from it. The value widgets hand their text to
 * Commit, which stores it and, through Modified, marks the window and refreshes the rows.
 * FRebuilding is the shared guard that keeps the code's own widget changes from being handled as
 * user input. The open data set is given to export components when they are created and again when
 * another table is opened.
 */
#include <QVExport/design/QVXInspector.h>

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPushButton>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace QVX {

namespace {

constexpr int kNameColumn = 0, kValueColumn = 1;

// The pseudo-properties the registered editors serve, before the published
// ones.
const char* const kEditorRows[] = {"About", "DBGrid", "Columns", "FileName"};

} // namespace

// Puts the source row on top, then palette, form and properties side by side, then the verbs and
// the status line. BuildPalette and RebuildVerbs come last because they fill widgets made here.
TQVXInspector::TQVXInspector(QWidget* Parent) : QMainWindow(Parent) {
    setWindowTitle(QStringLiteral("QVExport inspector"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // Source: a SQLite file and one of its tables.
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(QStringLiteral("SQLite database:"), central));
    FDatabaseEdit = new QLineEdit(central);
    FDatabaseEdit->setObjectName(QStringLiteral("database"));
    sourceRow->addWidget(FDatabaseEdit, 1);
    auto* browse = new QPushButton(QStringLiteral("&Open..."), central);
    sourceRow->addWidget(browse);
    sourceRow->addWidget(new QLabel(QStringLiteral("Table:"), central));
    FTableBox = new QComboBox(central);
    // The box is sized for twelve characters and not for its longest entry, so a file with long
    // table names does not widen the row.
    FTableBox->setMinimumContentsLength(12);
    FTableBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceRow->addWidget(FTableBox);
    layout->addLayout(sourceRow);
    connect(browse, &QPushButton::clicked, this, [this] {
        QString name = FDatabaseEdit->text();
        if (QVXOpenSaveFileDialog(
                this, QStringLiteral("SQLite database|*.db;*.sqlite;*.sqlite3|All files (*.*)|*.*"),
                true, name, QStringLiteral("SQLite database"), QString()))
            OpenDatabase(name);
    });
    connect(FDatabaseEdit, &QLineEdit::returnPressed, this,
            [this] { OpenDatabase(FDatabaseEdit->text()); });
    // textActivated comes from a choice by the user, not from filling the box in code. Choosing a
    // table opens the file anew with that table.
    connect(FTableBox, &QComboBox::textActivated, this, [this](const QString& table) {
        if (!FDatabaseEdit->text().isEmpty()) OpenDatabase(FDatabaseEdit->text(), table);
    });

    auto* split = new QSplitter(Qt::Horizontal, central);
    FPalette = new QTreeWidget(split);
    FPalette->setHeaderLabel(QStringLiteral("Palette"));
    FPalette->setIconSize(QSize(24, 24));
    FPalette->setMinimumWidth(250);
    // Page headings have no parent and are passed over. The text of an item below them is the
    // class name CreateComponent looks up.
    connect(FPalette, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) {
        if (it && it->parent()) CreateComponent(it->text(0));
    });

    // The form being designed: its grid shows the table.
    auto* middle = new QWidget(split);
    auto* ml = new QVBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(new QLabel(QStringLiteral("Components:"), middle));
    FComponents = new QListWidget(middle);
    FComponents->setIconSize(QSize(24, 24));
    FComponents->setMaximumHeight(120);
    ml->addWidget(FComponents);
    connect(FComponents, &QListWidget::currentRowChanged, this, [this](int row) {
        // RefreshComponents and Select move the current row themselves under FRebuilding; the test
        // keeps that from selecting again. Row -1 means an empty list or no selection.
        if (FRebuilding || row < 0 || row >= FCreated.size()) return;
        Select(FCreated[row]);
    });
    ml->addWidget(new QLabel(QStringLiteral("Form:"), middle));
    FForm = new QWidget(middle);
    FForm->setObjectName(QStringLiteral("Form1"));
    auto* fl = new QVBoxLayout(FForm);
    fl->setContentsMargins(0, 0, 0, 0);
    FDataSource = new TDataSource(FForm);
    FDataSource->setObjectName(QStringLiteral("DataSource1"));
    FGrid = new TDBGrid(FForm);
    FGrid->setObjectName(QStringLiteral("Grid1"));
    // The grid reads through the data source, so OpenDatabase can exchange the data set without
    // making a new grid.
    FGrid->SetDataSource(FDataSource);
    fl->addWidget(FGrid);
    ml->addWidget(FForm, 1);

    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(QStringLiteral("Properties:"), right));
    FProperties = new QTableWidget(0, 2, right);
    FProperties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    FProperties->horizontalHeader()->setSectionResizeMode(kNameColumn,
                                                          QHeaderView::ResizeToContents);
    FProperties->horizontalHeader()->setStretchLastSection(true);
    FProperties->verticalHeader()->hide();
    FProperties->verticalHeader()->setDefaultSectionSize(FProperties->fontMetrics().height() + 14);
    FProperties->setMinimumWidth(380);
    rl->addWidget(FProperties, 1);
    split->addWidget(FPalette);
    split->addWidget(middle);
    split->addWidget(right);
    // Index 1 is the form and 2 the properties; they share extra width, while the palette has no
    // stretch of its own.
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);

    FVerbHost = new QWidget(central);
    FVerbBar = new QHBoxLayout(FVerbHost);
    FVerbBar->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVerbHost);
    FStatus = new QLabel(central);
    FStatus->setWordWrap(true);
    layout->addWidget(FStatus);
    setCentralWidget(central);
    resize(1280, 720);

    BuildPalette();
    RebuildVerbs();
}

// Order matters: the components go first because they may refer to the data set, then the grid
// lets go of it, and the data set is deleted before its connection, since removeDatabase expects
// nothing to be using the connection. Deleting a null entry does nothing.
TQVXInspector::~TQVXInspector() {
    for (const auto& c : FCreated) delete c.data();
    FGrid->SetDataSource(nullptr);
    delete FDataSet.data();
    if (!FConnection.isEmpty()) QSqlDatabase::removeDatabase(FConnection);
}

// The same form that CreateComponent passes to Create and that the property texts are read and
// written against.
QObject* TQVXInspector::Root() {
    return FForm;
}

// Commit and the "..." buttons end here after a change. The rows are rebuilt as a whole because
// setting one property may alter the text of others; for a component that is not selected only the
// mark is set.
void TQVXInspector::Modified(QObject* Component) {
    SetModified(true);
    if (Component == FCurrent) RebuildProperties();
}

void TQVXInspector::SetModified(bool v) {
    FModified = v;
    setWindowTitle(QStringLiteral("QVExport inspector") + (v ? QStringLiteral(" *") : QString()));
}

QString TQVXInspector::StatusText() const {
    return FStatus->text();
}

void TQVXInspector::ShowStatus(const QString& Text) {
    // Takes away the red that an earlier ShowError may have left.
    FStatus->setStyleSheet(QString());
    FStatus->setText(Text);
}

void TQVXInspector::ShowError(const QString& Text) {
    FStatus->setStyleSheet(QStringLiteral("color: #b00000"));
    FStatus->setText(Text);
}

void TQVXInspector::BuildPalette() {
    const TQVXDesignRegistry& r = DesignRegistry();
    for (const QString& page : r.Pages()) {
        auto* top = new QTreeWidgetItem(FPalette, {page});
        for (const TQVXComponentClass& c : r.ClassesOfPage(page)) {
            auto* it = new QTreeWidgetItem(top, {c.Name});
            it->setIcon(0, PaletteIcon(c.Name));
        }
    }
    FPalette->expandAll();
}

// Opens a database file and shows Table, or its first table when none is named; on failure it
// returns false with the reason in the status line. A missing file is refused before anything is
// released, so the present table stays. Later failures come after the old data set is gone and
// leave the grid detached.
bool TQVXInspector::OpenDatabase(const QString& FileName, const QString& Table) {
    if (!QFileInfo(FileName).isFile()) {
        ShowError(QStringLiteral("No such file: %1").arg(FileName));
        return false;
    }
    // Released from the user of the data down to its source: grid, data source, data set, then the
    // connection the data set ran on.
    FGrid->SetDataSource(nullptr);
    FDataSource->SetDataSet(nullptr);
    delete FDataSet.data();
    if (!FConnection.isEmpty()) QSqlDatabase::removeDatabase(FConnection);
    // addDatabase replaces a connection of the same name, so a new id per opening keeps several
    // inspectors in one process apart.
    FConnection = QStringLiteral("qvx-inspector-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    db.setDatabaseName(FileName);
    // Connect options take effect only when set before open. In read-only mode this connection
    // cannot change the file.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        ShowError(QStringLiteral("Cannot open %1: %2").arg(FileName, db.lastError().text()));
        return false;
    }
    const QStringList tables = db.tables();
    FTableBox->blockSignals(true);
    FTableBox->clear();
    FTableBox->addItems(tables);
    // For a file without tables value(0) gives an empty string, which the check below reports as
    // an error.
    const QString table = Table.isEmpty() ? tables.value(0) : Table;
    FTableBox->setCurrentText(table);
    FTableBox->blockSignals(false);
    FDatabaseEdit->setText(FileName);
    if (table.isEmpty() || !tables.contains(table)) {
        ShowError(QStringLiteral("%1 has no table %2").arg(FileName, table));
        return false;
    }
    auto* ds = new TSQLDataSet(db, FForm);
    ds->setObjectName(QStringLiteral("Table1"));
    try {
        ds->SetTableName(table);
        ds->Open();
    } catch (const Exception& e) {
        // The new data set is not in FDataSet yet, so a failure to set the table or open it has to
        // delete it here.
        delete ds;
        ShowError(e.Message());
        return false;
    }
    FDataSet = ds;
    // Attached only once the data set is open, so neither the grid nor the components are given
    // one that failed.
    FDataSource->SetDataSet(ds);
    FGrid->SetDataSource(FDataSource);
    for (const auto& c : std::as_const(FCreated))
        if (auto* e = qobject_cast<TQVExportBaseComponent*>(c.data())) e->SetDataSet(ds);
    ShowStatus(QStringLiteral("%1: table %2").arg(QFileInfo(FileName).fileName(), table));
    // Rows may show values or lists that depend on the data set, so they are read again.
    if (FCurrent) RebuildProperties();
    return true;
}

// Drops a leading T and appends the first free number from 1. For TFoo with Foo1 and Foo3 taken
// the loop stops at Foo2, so gaps are filled.
QString TQVXInspector::UniqueName(const QString& ClassName) const {
    const QString base = ClassName.startsWith(u'T') ? ClassName.mid(1) : ClassName;
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        bool used = false;
        for (const auto& c : FCreated)
            if (c && c->objectName() == name) used = true;
        if (!used) return name;
    }
}

// Makes a component, names it and selects it. A class the registry does not know and one whose
// Create answers null end in the same message, with nothing added.
QObject* TQVXInspector::CreateComponent(const QString& ClassName) {
    const TQVXComponentClass* k = DesignRegistry().FindClass(ClassName);
    QObject* o = k ? k->Create(FForm) : nullptr;
    if (!o) {
        ShowError(QStringLiteral("%1 cannot be made in this program").arg(ClassName));
        return nullptr;
    }
    o->setObjectName(UniqueName(ClassName));
    if (auto* e = qobject_cast<TQVExportBaseComponent*>(o)) {
        // This may still be null when no table is open; OpenDatabase supplies the data set later.
        e->SetDataSet(FDataSet);
        e->ColumnSource = csDataSet;
    }
    // Must come before the next two calls: RefreshComponents builds the list from FCreated, and
    // Select looks up the row there.
    FCreated << o;
    RefreshComponents();
    Select(o);
    SetModified(true);
    ShowStatus(QStringLiteral("%1 created").arg(o->objectName()));
    return o;
}

// Rebuilds the list with entries such as "Foo1: TFoo". Clearing and filling it raise
// currentRowChanged, hence the guard. The selection is put back at the end; without one indexOf
// gives -1, which leaves no current row.
void TQVXInspector::RefreshComponents() {
    FRebuilding = true;
    FComponents->clear();
    for (const auto& c : std::as_const(FCreated)) {
        if (!c) continue;
        const QString cls = DesignClassChain(c.data()).value(0);
        auto* it =
            new QListWidgetItem(PaletteIcon(cls), c->objectName() + QStringLiteral(": ") + cls);
        FComponents->addItem(it);
    }
    FComponents->setCurrentRow(int(FCreated.indexOf(FCurrent)));
    FRebuilding = false;
}

void TQVXInspector::Select(QObject* Component) {
    FCurrent = Component;
    FRebuilding = true;
    FComponents->setCurrentRow(int(FCreated.indexOf(FCurrent)));
    // Cleared before the rebuild below, because RebuildProperties sets and clears the same flag
    // itself.
    FRebuilding = false;
    RebuildProperties();
    RebuildVerbs();
}

// Names in row order, so an index in this list is also the table row; PropertyWidget and
// EditProperty depend on that.
QStringList TQVXInspector::PropertyNames() const {
    QStringList names;
    for (int r = 0; r < FProperties->rowCount(); ++r)
        names << FProperties->item(r, kNameColumn)->text();
    return names;
}

QWidget* TQVXInspector::PropertyWidget(const QString& Name) const {
    const int r = int(PropertyNames().indexOf(Name));
    if (r < 0) return nullptr;
    QWidget* cell = FProperties->cellWidget(r, kValueColumn);
    if (!cell) return nullptr;
    // A row with a "..." button holds the value widget first.
    if (auto* w = cell->findChild<QWidget*>(QStringLiteral("value"))) return w;
    return cell;
}

// Stores a text by the first route that fits: the object name, a registered property editor, the
// published properties, or the general design property functions. RebuildProperties reads the
// values in the same order, so a change to one needs the same change in the other.
void TQVXInspector::Commit(const QString& Name, const QString& Text) {
    // Widgets may send signals while the table is being cleared or filled; those must not write to
    // the component.
    if (FRebuilding || !FCurrent) return;
    QObject* c = FCurrent;
    try {
        if (Name == u"Name") {
            c->setObjectName(Text);
            RefreshComponents();
        } else if (auto e = DesignRegistry().PropertyEditor(*this, Name, {{c, nullptr}})) {
            // editingFinished also arrives when the user merely leaves a field, and an editable
            // box can report one choice twice. Equal text ends here, without marking the window
            // modified.
            if (e->GetValue() == Text) return;
            e->SetValue(Text);
        } else if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(c)) {
            if (PublishedPropertyText(*b, Name) == Text) return;
            SetPublishedProperty(*b, Name, Text);
        } else {
            if (DesignPropertyText({c, nullptr}, Name, FForm) == Text) return;
            SetDesignPropertyText({c, nullptr}, Name, Text, FForm);
        }
        Modified(c);
        ShowStatus(QStringLiteral("%1 set").arg(Name));
    } catch (const Exception& e) {
        // A refused value leaves the typed text in the widget, so the rows are rebuilt to show
        // what the component really holds.
        ShowError(e.Message());
        RebuildProperties();
    }
}

// Sets a property the way a user does. Changing a text in code sends neither editingFinished nor
// textActivated, so they are emitted here and the value passes through Commit with its checks.
void TQVXInspector::EnterProperty(const QString& Name, const QString& Text) {
    QWidget* w = PropertyWidget(Name);
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        le->setText(Text);
        emit le->editingFinished();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (box->isEditable()) {
            box->setEditText(Text);
            emit box->lineEdit()->editingFinished();
        } else {
            // A text that is not in a fixed list leaves the choice as it was, and the old value is
            // what gets sent.
            box->setCurrentText(Text);
            emit box->textActivated(box->currentText());
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        const QString t = Text.toLower();
        // The check box sends toggled by itself, and only on a real change. "TRUE" and "1" tick
        // it; other texts, such as "yes", clear it.
        check->setChecked(t == u"true" || t == u"1");
    }
}

// Presses the "..." button of a row; an unknown name or a row without that button does nothing.
void TQVXInspector::EditProperty(const QString& Name) {
    const int r = int(PropertyNames().indexOf(Name));
    if (r < 0) return;
    if (QWidget* cell = FProperties->cellWidget(r, kValueColumn))
        if (auto* b = cell->findChild<QToolButton*>(QStringLiteral("edit"))) b->click();
}

// Works in two passes: first it collects the rows from the different sources, then it reads each
// value and picks a widget for it. With nothing selected the table stays empty.
void TQVXInspector::RebuildProperties() {
    FRebuilding = true;
    FProperties->setRowCount(0);
    QObject* c = FCurrent;
    if (!c) {
        FRebuilding = false;
        return;
    }
    // Type and Values pick the widget where no property editor serves the row; rows from
    // kEditorRows and from Qt properties leave them empty.
    struct TRow {
        QString Name, Type;
        QStringList Values;
    };
    std::vector<TRow> rows{{QStringLiteral("Name"), QStringLiteral("string"), {}}};
    // The first source to name a property wins, so a published FileName is not listed again when a
    // registered editor already has that row.
    QStringList seen{QStringLiteral("Name")};
    for (const char* n : kEditorRows) {
        const QString name = QString::fromLatin1(n);
        if (DesignRegistry().FindPropertyEditor({c, nullptr}, name))
            rows.push_back({name, QString(), {}}), seen << name;
    }
    if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(c)) {
        for (const TPublishedPropertyInfo& p : PublishedProperties(*b))
            if (!seen.contains(p.Name)) rows.push_back({p.Name, p.Type, p.Values}), seen << p.Name;
    } else {
        const QMetaObject* m = c->metaObject();
        // Starting after the properties of QObject leaves out objectName, which the Name row
        // already shows.
        for (int i = QObject::staticMetaObject.propertyCount(); i < m->propertyCount(); ++i) {
            const QMetaProperty p = m->property(i);
            if (!p.isWritable()) continue;
            const QString name = QString::fromLatin1(p.name());
            if (!seen.contains(name)) rows.push_back({name, QString(), {}}), seen << name;
        }
    }

    FProperties->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const TRow& row = rows[size_t(r)];
        auto* nameItem = new QTableWidgetItem(row.Name);
        nameItem->setFlags(Qt::ItemIsEnabled);
        FProperties->setItem(r, kNameColumn, nameItem);
        const QString name = row.Name;
        // Name gets no editor, because Commit stores it directly as the object name.
        auto editor = name == u"Name"
                          ? nullptr
                          : DesignRegistry().PropertyEditor(*this, name, {{c, nullptr}});
        QString text;
        // A value that cannot be read shows as empty and the other rows still appear. An exception
        // leaving this method would also leave FRebuilding set, and Commit would then ignore
        // input.
        try {
            if (name == u"Name")
                text = c->objectName();
            else if (editor)
                text = editor->GetValue();
            else if (auto* b = qobject_cast<TQVXCustomBaseComponent*>(c))
                text = PublishedPropertyText(*b, name);
            else
                text = DesignPropertyText({c, nullptr}, name, FForm);
        } catch (const Exception&) {
        }
        QWidget* value = nullptr;
        // Without an editor attrs is 0 and the row goes by its Type: an enumeration with values
        // gets a fixed list, a boolean a check box, and the rest a line edit that can be typed
        // into.
        const int attrs = editor ? editor->GetAttributes() : 0;
        if (editor && (attrs & paValueList)) {
            auto* box = new QComboBox;
            // For a list, paReadOnly means that a value can be chosen but not typed.
            box->setEditable(!(attrs & paReadOnly));
            QStringList values;
            try {
                editor->GetValues([&](const QString& s) { values << s; });
            } catch (const Exception&) {
            }
            if (attrs & paSortList) values.sort(Qt::CaseInsensitive);
            // Added after the sort, so the empty entry stays first; it lets an empty value be
            // shown and chosen.
            box->addItem(QString());
            box->addItems(values);
            box->setCurrentText(text);
            connect(box, &QComboBox::textActivated, this,
                    [this, name](const QString& t) { Commit(name, t); });
            if (box->isEditable())
                connect(box->lineEdit(), &QLineEdit::editingFinished, this,
                        [this, name, box] { Commit(name, box->currentText()); });
            value = box;
        } else if (!editor && row.Type == u"enumeration" && !row.Values.isEmpty()) {
            auto* box = new QComboBox;
            box->addItems(row.Values);
            box->setCurrentText(text);
            connect(box, &QComboBox::textActivated, this,
                    [this, name](const QString& t) { Commit(name, t); });
            value = box;
        } else if (!editor && row.Type == u"boolean") {
            auto* check = new QCheckBox;
            // Set before toggled is connected, so showing the stored state does not commit it.
            check->setChecked(text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1");
            connect(check, &QCheckBox::toggled, this, [this, name](bool on) {
                Commit(name, on ? QStringLiteral("true") : QStringLiteral("false"));
            });
            value = check;
        } else {
            auto* le = new QLineEdit(text);
            // A read-only line is not connected at all, so leaving it commits nothing.
            le->setReadOnly(attrs & paReadOnly);
            if (!(attrs & paReadOnly))
                connect(le, &QLineEdit::editingFinished, this,
                        [this, name, le] { Commit(name, le->text()); });
            value = le;
        }
        if (editor && (attrs & paDialog)) {
            auto* cell = new QWidget;
            auto* h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(2);
            // PropertyWidget finds the value by this name and EditProperty the button by "edit"; a
            // renamed object would no longer be found there.
            value->setObjectName(QStringLiteral("value"));
            h->addWidget(value, 1);
            auto* dots = new QToolButton(cell);
            dots->setObjectName(QStringLiteral("edit"));
            dots->setText(QStringLiteral("..."));
            connect(dots, &QToolButton::clicked, this, [this, name] {
                QObject* comp = FCurrent;
                if (!comp) return;
                try {
                    // The editor is made at the click and not kept from the rebuild, so it works
                    // on the component selected now.
                    auto e = DesignRegistry().PropertyEditor(*this, name, {{comp, nullptr}});
                    const QString before = e->GetValue();
                    e->Edit();
                    // The text before and after Edit decides whether the window is marked
                    // modified; the rows are rebuilt either way.
                    if (e->GetValue() != before)
                        Modified(comp);
                    else
                        RebuildProperties();
                } catch (const Exception& ex) {
                    DialogMessageBox(ex.Message(), QStringLiteral("QVExport inspector"), mtError,
                                     mbOK);
                }
            });
            h->addWidget(dots);
            value = cell;
        }
        FProperties->setCellWidget(r, kValueColumn, value);
    }
    FRebuilding = false;
}

// Captions in the editor's own order, including the "-" entries that RebuildVerbs leaves out. The
// registry takes a designer it may change, so the const of this method is cast away.
QStringList TQVXInspector::Verbs() const {
    QStringList verbs;
    if (!FCurrent) return verbs;
    auto* self = const_cast<TQVXInspector*>(this);
    auto e = DesignRegistry().ComponentEditor(FCurrent, *self);
    for (int i = 0; i < e->GetVerbCount(); ++i) verbs << e->GetVerb(i);
    return verbs;
}

void TQVXInspector::RebuildVerbs() {
    // A layout item does not own its widget, so both are deleted. The stretch at the end has no
    // widget, and deleting null does nothing.
    while (QLayoutItem* it = FVerbBar->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    FVerbBar->addWidget(new QLabel(QStringLiteral("Verbs:"), FVerbHost));
    for (const QString& verb : Verbs()) {
        if (verb == u"-") continue;
        auto* b = new QPushButton(verb, FVerbHost);
        // The button keeps the caption and not an index; RunVerb looks the verb up again in a
        // fresh editor.
        connect(b, &QPushButton::clicked, this, [this, verb] { RunVerb(verb); });
        FVerbBar->addWidget(b);
    }
    FVerbBar->addStretch();
}

// Runs the first verb with this caption. It returns false without a selection, for an unknown
// caption and for a verb that throws; only the last of these shows a message.
bool TQVXInspector::RunVerb(const QString& Caption) {
    if (!FCurrent) return false;
    QObject* c = FCurrent;
    auto e = DesignRegistry().ComponentEditor(c, *this);
    for (int i = 0; i < e->GetVerbCount(); ++i) {
        if (e->GetVerb(i) != Caption) continue;
        try {
            e->ExecuteVerb(i);
        } catch (const std::exception& ex) {
            const QString text = QString::fromUtf8(ex.what());
            ShowError(text);
            DialogMessageBox(text, QStringLiteral("QVExport inspector"), mtError, mbOK);
            return false;
        }
        // For an export component the verb at index 1 is reported with its record count, so this
        // number must follow the order of the verbs. Others show their caption without the dots:
        // "Edit..." becomes "Edit done".
        if (auto* x = qobject_cast<TQVExportBaseComponent*>(c); x && i == 1)
            ShowStatus(QStringLiteral("%1: %2 records exported")
                           .arg(c->objectName())
                           .arg(x->ExportedRecordCount()));
        else
            ShowStatus(
                QStringLiteral("%1 done").arg(QString(Caption).remove(QStringLiteral("..."))));
        // Shows what the verb changed, even when it did not call Modified itself.
        RebuildProperties();
        return true;
    }
    return false;
}

} // namespace QVX
