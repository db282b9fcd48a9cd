// Grid, list and model sources: files written through each source are read
// back with Python's csv module and xlrd and compared cell by cell.
#include <QVExport/core/ExportDS.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/platform/widgets/Grids.h>
#include <QVExport/platform/widgets/ListView.h>
#include <QVExport/sources/QVXEngWW.h>
#include <QVExport/sources/widgets/QVXEngDBGrid.h>
#include <QVExport/sources/widgets/QVXEngLV.h>
#include <QVExport/sources/widgets/QVXEngSG.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QCoreApplication>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace QVX;

using TRows = QList<QStringList>;

// Google Test finds this overload by argument-dependent lookup, which for Qt's types means the
// global namespace. It has to stay outside the anonymous one to give readable failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Puts each row on its own line with cells parted by a bar, so a differing row stands out in a
// failed comparison.
static void PrintTo(const TRows& rows, std::ostream* os) {
    for (const QStringList& r : rows) *os << "\n  [" << r.join(u'|').toStdString() << ']';
}

namespace {

// Reads a file with an independent reader: "csv" (Python's csv module) or
// "xls" (xlrd). Numbers come back as their shortest text.
const char* ReaderScript = R"PY(
import sys, json
kind, path = sys.argv[1:3]
if kind == 'csv':
    import csv
    rows = list(csv.reader(open(path, encoding='utf-8-sig', newline='')))
else:
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    def text(v):
        if isinstance(v, float):
            return str(int(v)) if v == int(v) else repr(v)
        return v
    rows = [[text(sh.cell_value(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]
print(json.dumps(rows))
)PY";

// Runs the script in a Python process and turns its JSON output into rows of text. If the reader
// fails, its error output is reported and the result is normally empty, so the caller's comparison
// fails too.
TRows ReadBack(const QString& kind, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(ReaderScript), kind, path});
    p.waitForFinished(60000);
    const QByteArray err = p.readAllStandardError();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(p.exitCode(), 0) << "reader " << kind.toStdString()
                               << " failed (python3-xlrd installed?): " << err.toStdString();
    TRows rows;
    for (const QJsonValue& r : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList row;
        // toString() gives an empty text for a JSON number, which is why the script converts float
        // cells first: 3.0 becomes "3" and 4.5 stays "4.5". That lets one expected table serve
        // both formats.
        for (const QJsonValue& c : r.toArray()) row.append(c.toString());
        rows.append(row);
    }
    return rows;
}

enum class TFormat { Csv, Xls };

// Runs an export of the configured source into a file and reads it back.
template <class F>
TRows ExportAndRead(TFormat fmt, const QString& path, F Configure, bool addTitle = true) {
    std::unique_ptr<TQVExportBaseComponent> w;
    if (fmt == TFormat::Csv) {
        auto* t = new TQVExportToText();
        t->Separator = QStringLiteral(",");
        // The test data contains commas and quotes, so the cells can only be split correctly if
        // the writer qualifies them.
        t->TextQualifier = QStringLiteral("\"");
        // The script opens the file as utf-8-sig, which accepts UTF-8 with or without a byte order
        // mark.
        t->CharacterSet = csUTF8;
        w.reset(t);
    } else {
        auto* x = new TQVExportToXLS();
        x->Version = exvExcel8;
        w.reset(x);
    }
    // These runs need no progress window; the tests here do not install the Qt hooks.
    w->AnimatedStatus = false;
    w->Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
    w->AddTitle = addTitle;
    w->SetFileName(path);
    // Runs after the defaults are set, so a caller can still change options, as the test with
    // soDisableControls does.
    Configure(*w);
    w->Execute();
    EXPECT_EQ(w->ExportResult(), erCompleted);
    return ReadBack(fmt == TFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xls"), path);
}

// Builds n records that follow from their number: record 2 is 2, p2, 3.0 and n,"2". Amounts
// alternate between fractional and whole, and the note needs quoting and doubled quotes in CSV.
std::unique_ptr<TMemDataSet> People(int n) {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds->AddFieldDef(QStringLiteral("NAME"), ftString, 10);
    ds->AddFieldDef(QStringLiteral("AMOUNT"), ftFloat);
    ds->AddFieldDef(QStringLiteral("NOTE"), ftString, 20);
    ds->Open();
    for (int i = 1; i <= n; ++i)
        ds->AppendRecord(
            {i, QStringLiteral("p%1").arg(i), i * 1.5, QStringLiteral("n,\"%1\"").arg(i)});
    return ds;
}

// Walks forward from the first record, counting from 1. A number past the end stops at Eof instead
// of looping forever.
void GoTo(TDataSet& ds, int recNo) {
    ds.First();
    while (ds.RecNo() < recNo && !ds.Eof()) ds.Next();
}

// Members are destroyed in reverse order, so the grid goes before its data source and the source
// before the dataset it refers to.
struct TGridFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TMemDataSet> ds = People(5);
    TDataSource src;
    TDBGrid grid;
    void SetUp() override {
        // The name turns up in the error message for a stale selection.
        grid.setObjectName(QStringLiteral("Grid1"));
        src.SetDataSet(ds.get());
        grid.SetDataSource(&src);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The returned lambda holds this and must be used while the fixture lives. Passing true limits
    // the export to the selected rows.
    auto UseGrid(bool selected = false) {
        return [this, selected](TQVExportBaseComponent& w) {
            w.ColumnSource = csDBGrid;
            w.SetDBGrid(&grid);
            w.SelectedRecord = selected;
        };
    }
    // Records 4, 2, 5 selected in that order; positioned on record 1.
    void SelectFourTwoFive() {
        grid.SetMultiSelect(true);
        for (int rec : {4, 2, 5}) {
            GoTo(*ds, rec);
            // Selects the record the dataset stands on, so the dataset has to be moved there
            // first.
            grid.SetCurrentRowSelected(true);
        }
        GoTo(*ds, 1);
    }
};

} // namespace

TEST_F(TGridFixture, DefaultColumnsFollowTheFields) {
    // No column has been added yet, so the grid derives its columns from the four fields.
    ASSERT_EQ(grid.Columns()->State(), TDBGridColumns::csDefault);
    ASSERT_EQ(grid.Columns()->Count(), 4);
    ASSERT_EQ(grid.model()->rowCount(), 5);
    // Model rows count from 0 and records from 1, so row 1 shows record 2.
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("p2"));
    const TRows expected = {{"ID", "NAME", "AMOUNT", "NOTE"}, {"1", "p1", "1.5", "n,\"1\""},
                            {"2", "p2", "3", "n,\"2\""},      {"3", "p3", "4.5", "n,\"3\""},
                            {"4", "p4", "6", "n,\"4\""},      {"5", "p5", "7.5", "n,\"5\""}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, Path("all.csv"), UseGrid()), expected);
    EXPECT_EQ(ExportAndRead(TFormat::Xls, Path("all.xls"), UseGrid()), expected);
}

// Hidden columns are left out, the grid's order is kept, titles come from
// the grid; the dataset and the grid are back on their record afterwards.
TEST_F(TGridFixture, HiddenAndReorderedColumnsAndPositionRestored) {
    TDBGridColumns* cols = grid.Columns();
    cols->Add()->SetFieldName(QStringLiteral("NAME"));
    cols->Add()->SetFieldName(QStringLiteral("AMOUNT"));
    cols->Add()->SetFieldName(QStringLiteral("ID"));
    (*cols)[0]->Title()->SetCaption(QStringLiteral("Customer"));
    (*cols)[1]->SetVisible(false);
    // Turns NAME, AMOUNT, ID into ID, NAME, AMOUNT. The hidden AMOUNT column thereby moves from
    // index 1 to index 2.
    cols->Move(2, 0);
    ASSERT_EQ((*cols)[0]->FieldName(), QStringLiteral("ID"));
    EXPECT_TRUE(grid.isColumnHidden(2));
    GoTo(*ds, 3);
    // Gives the view a chance to follow the dataset before its current row is read.
    QCoreApplication::processEvents();
    // Record 3 is row 2 of the view. Both numbers are compared again after each export.
    ASSERT_EQ(grid.currentIndex().row(), 2);
    const TRows expected = {{"ID", "Customer"}, {"1", "p1"}, {"2", "p2"},
                            {"3", "p3"},        {"4", "p4"}, {"5", "p5"}};
    for (TFormat f : {TFormat::Csv, TFormat::Xls}) {
        // The position must come back whether or not the controls are detached from the dataset
        // during the run, so each format is exported both ways.
        for (bool disable : {true, false}) {
            auto configure = [&](TQVExportBaseComponent& w) {
                UseGrid()(w);
                if (!disable) w.Options &= ~TQVOptions(soDisableControls);
            };
            EXPECT_EQ(
                ExportAndRead(f, Path(f == TFormat::Csv ? "cols.csv" : "cols.xls"), configure),
                expected);
            QCoreApplication::processEvents();
            EXPECT_EQ(ds->RecNo(), 3);
            EXPECT_EQ(grid.currentIndex().row(), 2);
        }
    }
}

TEST_F(TGridFixture, GridColumnsBecomeExportColumns) {
    TColumn* a = grid.Columns()->Add();
    a->SetFieldName(QStringLiteral("AMOUNT"));
    a->SetColor(clYellow);
    a->Title()->SetColor(clRed);
    a->Title()->SetAlignment(taCenter);
    TColumn* none = grid.Columns()->Add();
    // No such field exists in the dataset, so this column has to get by on its own settings and
    // defaults.
    none->SetFieldName(QStringLiteral("MISSING"));
    none->SetAlignment(taRightJustify);
    ds->Fields(2)->SetPrecision(4);
    TQVXDBGridDataEngine e;
    e.SetDBGrid(&grid);
    TQVXColumns c(nullptr);
    TQVXColumnBands b(nullptr);
    // Added beforehand so that the count of 0 below proves FillColumns emptied the bands.
    b.Add();
    e.FillColumns(&c, &b, false);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(c[0]->FieldName, QStringLiteral("AMOUNT"));
    EXPECT_EQ(c[0]->Color, clYellow);
    EXPECT_EQ(c[0]->Title.Color, clRed);
    EXPECT_EQ(c[0]->Title.Alignment, taCenter);
    EXPECT_EQ(c[0]->Title.Caption, QStringLiteral("AMOUNT"));
    // The precision was set on the field and not on the grid column, so it shows that the engine
    // reads both.
    EXPECT_EQ(c[0]->Precision, 4);
    EXPECT_EQ(c[0]->DataType, ctDouble);
    EXPECT_EQ(c[0]->Alignment, taRightJustify); // the field's
    // A column without a field: width 10, text.
    EXPECT_EQ(c[1]->Width, 10);
    EXPECT_EQ(c[1]->DataType, ctString);
    EXPECT_EQ(c[1]->Alignment, taRightJustify);
    e.FillColumns(&c, &b, true);
    // The last argument reverses the order, so the second grid column now comes first.
    EXPECT_EQ(c[0]->FieldName, QStringLiteral("MISSING"));
    // A grid the application emptied gives no columns.
    grid.Columns()->Clear();
    e.FillColumns(&c, &b, false);
    EXPECT_EQ(c.Count(), 0);
}

TEST_F(TGridFixture, SelectedRowsInSelectionOrderAndSelectionRestored) {
    SelectFourTwoFive();
    ASSERT_EQ(grid.SelectedRows().Count(), 3);
    // Bookmarks taken before the exports, to show later that the same rows are selected in the
    // same order.
    const QList<TBookmark> before = grid.SelectedRows().List();
    const TRows expected = {{"ID", "NAME", "AMOUNT", "NOTE"},
                            {"4", "p4", "6", "n,\"4\""},
                            {"2", "p2", "3", "n,\"2\""},
                            {"5", "p5", "7.5", "n,\"5\""}};
    // Rows come out in the order they were selected, 4, 2, 5, and not in dataset order.
    EXPECT_EQ(ExportAndRead(TFormat::Csv, Path("sel.csv"), UseGrid(true)), expected);
    EXPECT_EQ(ExportAndRead(TFormat::Xls, Path("sel.xls"), UseGrid(true)), expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(grid.SelectedRows().List(), before);
    const QModelIndexList rows = grid.selectionModel()->selectedRows();
    QList<int> selected;
    for (const QModelIndex& i : rows) selected.append(i.row());
    // The selection model promises no order, so the row numbers are sorted before comparing.
    // Records 2, 4 and 5 are rows 1, 3 and 4.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{1, 3, 4}));

    // The component reaches the list too.
    TQVExportToText w;
    w.SetDBGrid(&grid);
    EXPECT_EQ(w.GetSelectedCount(), 3);
    // The index counts from 0, so 1 is the second bookmark, that of record 2. An index past the
    // end gives an empty bookmark, not an error.
    EXPECT_EQ(w.GetNextSelected(1), before[1]);
    EXPECT_TRUE(w.GetNextSelected(3).isEmpty());
}

TEST_F(TGridFixture, SelectionThroughTheViewAndEmptySelection) {
    grid.SetMultiSelect(true);
    QItemSelectionModel* sm = grid.selectionModel();
    // Selecting in the view must reach the grid's own list as well. Row 3 is picked before row 0,
    // so the engine has to visit record 4 and then record 1.
    sm->select(grid.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sm->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(grid.SelectedRows().Count(), 2);
    TQVXDBGridDataEngine e;
    e.SetDBGrid(&grid);
    e.SelectedRecords = true;
    EXPECT_EQ(e.RecordCount(), 2);
    e.First();
    EXPECT_EQ(ds->Fields(0)->AsInteger(), 4);
    e.Next();
    EXPECT_EQ(ds->Fields(0)->AsInteger(), 1);
    e.Next();
    EXPECT_TRUE(e.Eof());
    grid.ClearSelection();
    // With nothing selected the walk is over at once; it does not fall back to exporting every
    // record.
    e.First();
    EXPECT_TRUE(e.Eof());
    EXPECT_EQ(e.RecordCount(), 0);
}

// A selected row whose record was deleted: a library exception naming the
// row, never a crash; the export fails.
TEST_F(TGridFixture, StaleBookmarkIsAClearError) {
    SelectFourTwoFive();
    GoTo(*ds, 2);
    // Record 2 is the second of the three selected, so the run gets through record 4 before it
    // meets the stale bookmark.
    ds->Delete();
    GoTo(*ds, 1);
    TQVExportToText w;
    w.AnimatedStatus = false;
    w.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
    w.SetFileName(Path("stale.txt"));
    UseGrid(true)(w);
    try {
        w.Execute();
        // Reached only if Execute returns normally, which would mean that the missing record went
        // unnoticed.
        FAIL() << "no error for a stale bookmark";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Selected row 2 of Grid1 is no longer a record of its dataset"));
    }
    // The exception passes through Execute to the caller, and the result is still set to failed.
    EXPECT_EQ(w.ExportResult(), erFailed);
    // Dropping the stale bookmarks lets the export run.
    grid.RefreshSelection();
    EXPECT_EQ(grid.SelectedRows().Count(), 2);
    const TRows expected = {{"4", "p4", "6", "n,\"4\""}, {"5", "p5", "7.5", "n,\"5\""}};
    // Titles are switched off here, so the expected rows start with data.
    EXPECT_EQ(ExportAndRead(TFormat::Csv, Path("fresh.csv"), UseGrid(true), false), expected);
}

TEST_F(TGridFixture, ForeignBookmarkIsAClearError) {
    // A grid switched to another dataset of the same layout keeps no
    // selection; an engine that still holds one reports it.
    SelectFourTwoFive();
    auto other = People(5);
    TQVXDBGridDataEngine e;
    e.SetDBGrid(&grid);
    e.SelectedRecords = true;
    // The engine now holds the selection made on the first dataset, and the switch below happens
    // in the middle of its walk.
    e.First();
    src.SetDataSet(other.get());
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    // The other dataset has the same fields and as many records, yet the old bookmark must not be
    // accepted as one of its rows.
    EXPECT_THROW(e.Next(), EDatabaseError);
}

// ---- grids recognised by published properties ------------------------------

namespace {

// InfoPower-style grid: DataSource, Selected, Color, Font, TitleFont.
class TWWGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource MEMBER DataSource)
    Q_PROPERTY(QObject* Selected READ SelectedObject)
    Q_PROPERTY(uint Color MEMBER Color)
    Q_PROPERTY(QFont Font MEMBER Font)
    Q_PROPERTY(QFont TitleFont MEMBER TitleFont)
public:
    QObject* DataSource = nullptr;
    // A member of the grid and not a pointer, so the property needs a getter that hands out its
    // address. The grid remains the owner.
    TQVXStrings Selected;
    // The colour and fonts are distinctive so that the test can tell values taken from the grid
    // from an engine's defaults.
    uint Color = clAqua;
    QFont Font = QFont(QStringLiteral("Courier"), 11);
    QFont TitleFont = QFont(QStringLiteral("Times"), 13, QFont::Bold);
    QObject* SelectedObject() { return &Selected; }
};

class TTMSTitle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(uint Color MEMBER Color)
public:
    QString Caption;
    uint Color = clLime;
};

class TTMSField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(bool Visible MEMBER Visible)
    Q_PROPERTY(int Alignment MEMBER Alignment)
    Q_PROPERTY(QObject* Title READ TitleObject)
public:
    QString FieldName;
    bool Visible = true;
    int Alignment = taCenter;
    TTMSTitle Title;
    QObject* TitleObject() { return &Title; }
};

// Seen by the library through Qt's meta-object: Count and Items are invokable, and the class info
// names the properties its items have. That way even an empty collection can be recognised.
class TTMSFields : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QVXItemProperties", "FieldName,Visible,Alignment,Title")
public:
    // Items are held by pointer, so the address returned by Add stays valid when the vector grows.
    std::vector<std::unique_ptr<TTMSField>> Items_;
    Q_INVOKABLE int Count() const { return int(Items_.size()); }
    // An index out of range throws from at(). The returned item still belongs to the collection.
    Q_INVOKABLE QObject* Items(int i) const { return Items_.at(size_t(i)).get(); }
    TTMSField* Add(const QString& name, const QString& caption) {
        Items_.push_back(std::make_unique<TTMSField>());
        Items_.back()->FieldName = name;
        Items_.back()->Title.Caption = caption;
        return Items_.back().get();
    }
};

// TMS-style grid: DataSource and a Fields collection.
class TTMSGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource MEMBER DataSource)
    Q_PROPERTY(QObject* Fields READ FieldsObject)
public:
    QObject* DataSource = nullptr;
    TTMSFields Fields;
    QObject* FieldsObject() { return &Fields; }
};

// Publishes DataSource and Columns but is no widget.
class TNoWidgetGrid : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource MEMBER DataSource)
    Q_PROPERTY(QObject* Columns READ ColumnsObject)
public:
    QObject* DataSource = nullptr;
    TTMSFields Columns;
    QObject* ColumnsObject() { return &Columns; }
};

// Publishes Columns whose items do not publish FieldName.
class TBadColumns : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QVXItemProperties", "Caption,Width")
};
// A widget with a DataSource and a Columns object, so only the missing FieldName among the item
// properties can cause its rejection.
class TBadGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource MEMBER DataSource)
    Q_PROPERTY(QObject* Columns READ ColumnsObject)
public:
    QObject* DataSource = nullptr;
    TBadColumns Columns;
    QObject* ColumnsObject() { return &Columns; }
};

} // namespace

TEST(PublishedGrids, KindsAndFlags) {
    TDataSource src;
    TDBGrid db;
    TWWGrid ww;
    TTMSGrid tms;
    TNoWidgetGrid plain;
    TBadGrid bad;
    QLineEdit edit;
    struct TCase {
        const char* name;
        QObject* control;
        bool supported, isWW, isTMS;
    } cases[] = {
        {"TDBGrid", &db, true, false, false},
        {"InfoPower", &ww, true, true, false},
        {"TMS", &tms, true, false, true},
        {"not a widget", &plain, false, true, true},
        {"items without FieldName", &bad, false, true, true},
        {"edit", &edit, false, true, true},
        {"none", nullptr, false, true, true},
    };
    // Unsupported controls expect true for both flags because the flags are preset to true and
    // must be left untouched.
    for (const TCase& c : cases) {
        bool isWW = true, isTMS = true; // unchanged when not supported
        EXPECT_EQ(PropIsDBGrid(c.control, isWW, isTMS), c.supported) << c.name;
        EXPECT_EQ(isWW, c.isWW) << c.name;
        EXPECT_EQ(isTMS, c.isTMS) << c.name;
    }
    // The component keeps the flags of the last grid.
    TQVExportToText w;
    w.SetDBGrid(&ww);
    EXPECT_TRUE(w.IsWWDBGrid());
    w.SetDBGrid(&tms);
    // Assigning the second grid clears the flag the first one set.
    EXPECT_FALSE(w.IsWWDBGrid());
    EXPECT_TRUE(w.IsTMSDBGrid());
    EXPECT_EQ(GetPropAsColumns(&tms), &tms.Fields);
    EXPECT_EQ(GetPropAsSelected(&ww), &ww.Selected);
    // This grid publishes no Selected property, and the lookup answers with null.
    EXPECT_EQ(GetPropAsSelected(&tms), nullptr);
}

TEST(PublishedGrids, UnsupportedControlIsRejected) {
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("Edit1"));
    const QString expected = QStringLiteral("Assigned DBGrid (Edit1) is not a supported type");
    // Runs f and returns the text of the expected exception. If nothing is thrown, the substitute
    // text makes the comparison fail with a readable reason.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EQVXNotSupportedClassException& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    TQVExportToText w;
    EXPECT_EQ(message([&] { w.SetDBGrid(&edit); }), expected);
    // A refused control is not kept as the current grid.
    EXPECT_EQ(w.DBGrid(), nullptr);
    TQVXwwDBGridDataEngine ww;
    EXPECT_EQ(message([&] { ww.SetDBGrid(&edit); }), expected);
    TQVXDBAdvStringGridDataEngine tms;
    EXPECT_EQ(message([&] { tms.SetDBGrid(&edit); }), expected);
    // Each engine takes only its own kind.
    TTMSGrid tmsGrid;
    tmsGrid.setObjectName(QStringLiteral("Adv1"));
    EXPECT_EQ(message([&] { ww.SetDBGrid(&tmsGrid); }),
              QStringLiteral("Assigned DBGrid (Adv1) is not a supported type"));
}

TEST(PublishedGrids, InfoPowerGridFillsSelectedAndExports) {
    QTemporaryDir dir;
    auto ds = People(3);
    // Hides NOTE, so three of the four fields remain in the export and in the filled list.
    ds->Fields(3)->SetVisible(false);
    ds->Fields(1)->SetDisplayLabel(QStringLiteral("Name"));
    TDataSource src;
    src.SetDataSet(ds.get());
    TWWGrid grid;
    grid.DataSource = &src;
    // Needed before the component is given this grid to export; engine objects created by hand
    // further down work without it.
    RegisterGridEngines();
    const TRows expected = {
        {"ID", "Name", "AMOUNT"}, {"1", "p1", "1.5"}, {"2", "p2", "3"}, {"3", "p3", "4.5"}};
    auto use = [&](TQVExportBaseComponent& w) {
        w.ColumnSource = csDBGrid;
        w.SetDBGrid(&grid);
    };
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("ww.csv"), use), expected);
    // The empty list was filled with the visible fields.
    auto w = [&](int i) { return QString::number(ds->Fields(i)->DisplayWidth()); };
    // Each line holds field name, width and title parted by tabs. NAME with a display width of 10
    // would read NAME, 10, Name.
    EXPECT_EQ(grid.Selected.Strings(),
              (QStringList{"ID\t" + w(0) + "\tID", "NAME\t" + w(1) + "\tName",
                           "AMOUNT\t" + w(2) + "\tAMOUNT"}));
    // The list is already filled from the first export, so this run also covers reading it back.
    EXPECT_EQ(ExportAndRead(TFormat::Xls, dir.filePath("ww.xls"), use), expected);

    TQVXwwDBGridDataEngine e;
    e.SetDBGrid(&grid);
    TQVXColumns c(nullptr);
    e.FillColumns(&c, nullptr, false);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[0]->Color, clAqua);
    EXPECT_EQ(c[0]->Font.Name, QStringLiteral("Courier"));
    EXPECT_EQ(c[0]->Font.Size, 11);
    EXPECT_EQ(c[0]->Title.Font.Name, QStringLiteral("Times"));
    EXPECT_TRUE(c[0]->Title.Font.Bold());
    // The grid publishes no title colour, so this is the engine's default.
    EXPECT_EQ(c[0]->Title.Color, clSilver);
    // Taken from the ID field, as the list has no place for an alignment.
    EXPECT_EQ(c[0]->Alignment, taRightJustify);
}

// A line naming no field gives a column of its own width and caption with
// empty cells.
TEST(PublishedGrids, InfoPowerLineWithoutField) {
    QTemporaryDir dir;
    auto ds = People(2);
    TDataSource src;
    src.SetDataSet(ds.get());
    TWWGrid grid;
    grid.DataSource = &src;
    // Three cases: a real field, a name the dataset does not know, and a line without tabs. In the
    // last one the single word serves as name and caption, and the width falls back to 10.
    grid.Selected.SetStrings({"NAME\t10\tName", "GHOST\t7\tGhost", "NOTAB"});
    TQVXwwDBGridDataEngine e;
    e.SetDBGrid(&grid);
    TQVXColumns c(nullptr);
    e.FillColumns(&c, nullptr, false);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[1]->FieldName, QStringLiteral("GHOST"));
    EXPECT_EQ(c[1]->Width, 7);
    EXPECT_EQ(c[1]->Title.Caption, QStringLiteral("Ghost"));
    EXPECT_EQ(c[2]->Title.Caption, QStringLiteral("NOTAB"));
    EXPECT_EQ(c[2]->Width, 10);
    RegisterGridEngines();
    // A line with a real field is titled by the field, hence NAME and not Name. Only the lines
    // without a field show their own caption.
    const TRows expected = {{"NAME", "Ghost", "NOTAB"}, {"p1", "", ""}, {"p2", "", ""}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("ghost.csv"),
                            [&](TQVExportBaseComponent& w) {
                                w.ColumnSource = csDBGrid;
                                w.SetDBGrid(&grid);
                            }),
              expected);
}

TEST(PublishedGrids, InfoPowerFooterRow) {
    auto ds = People(3);
    TDataSource src;
    src.SetDataSet(ds.get());
    TWWGrid grid;
    grid.DataSource = &src;
    TQVXwwDBGridDataEngine e;
    e.SetDBGrid(&grid);
    EXPECT_TRUE(e.SelectedRecordIsSupported());
    EXPECT_TRUE(e.IsDataRow(2));
    e.ExportFooters = true;
    // With footers on, the last of the three rows counts as the footer. Rows count from 0, so row
    // 1 is still data and row 2 is not.
    EXPECT_TRUE(e.IsDataRow(1));
    EXPECT_FALSE(e.IsDataRow(2));
}

TEST(PublishedGrids, TMSGridColumnsFromItsCollection) {
    QTemporaryDir dir;
    auto ds = People(2);
    TDataSource src;
    src.SetDataSet(ds.get());
    TTMSGrid grid;
    grid.DataSource = &src;
    RegisterGridEngines();
    auto use = [&](TQVExportBaseComponent& w) {
        w.ColumnSource = csDBGrid;
        w.SetDBGrid(&grid);
    };
    // An empty collection: one column per dataset field.
    const TRows all = {{"ID", "NAME", "AMOUNT", "NOTE"},
                       {"1", "p1", "1.5", "n,\"1\""},
                       {"2", "p2", "3", "n,\"2\""}};
    // Has to run while the collection is still empty; the fields added below replace the automatic
    // columns.
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("tms0.csv"), use), all);
    grid.Fields.Add(QStringLiteral("NOTE"), QStringLiteral("Note"));
    // Hidden, so the exported files show only NOTE and ID, in the order of the collection.
    grid.Fields.Add(QStringLiteral("AMOUNT"), QStringLiteral("Sum"))->Visible = false;
    grid.Fields.Add(QStringLiteral("ID"), QStringLiteral("No."));
    const TRows some = {{"Note", "No."}, {"n,\"1\"", "1"}, {"n,\"2\"", "2"}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("tms.csv"), use), some);
    EXPECT_EQ(ExportAndRead(TFormat::Xls, dir.filePath("tms.xls"), use), some);
    TQVXDBAdvStringGridDataEngine e;
    e.SetDBGrid(&grid);
    TQVXColumns c(nullptr);
    // Reversed, the columns are ID, AMOUNT, NOTE.
    e.FillColumns(&c, nullptr, true);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[0]->FieldName, QStringLiteral("ID"));
    EXPECT_EQ(c[0]->Alignment, taCenter);
    EXPECT_EQ(c[0]->Title.Color, clLime);
    EXPECT_EQ(c[0]->Width, ds->Fields(0)->DisplayWidth());
    // The hidden column is still handed over, marked invisible; leaving it out is up to the
    // export.
    EXPECT_FALSE(c[1]->Visible);
    grid.Fields.Add(QStringLiteral("NOSUCH"), QStringLiteral("None"));
    e.FillColumns(&c, nullptr, false);
    // NOSUCH has no field to take a display width from, so it gets 10.
    EXPECT_EQ(c[3]->Width, 10);
}

TEST(PublishedGrids, FillGridListNamesFrameGrids) {
    QWidget form;
    form.setObjectName(QStringLiteral("Form1"));
    auto* g1 = new TDBGrid(&form);
    g1->setObjectName(QStringLiteral("Grid1"));
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("Edit1"));
    auto* frame = new QWidget(&form);
    frame->setObjectName(QStringLiteral("Orders"));
    // This dynamic property marks the widget as a frame, whose name is then put before the grids
    // inside it.
    frame->setProperty("QVXFrame", true);
    // Has neither a name nor the frame mark, so the search must pass through it without adding to
    // the path.
    auto* panel = new QWidget(frame);
    auto* g2 = new TWWGrid();
    g2->setParent(panel);
    g2->setObjectName(QStringLiteral("Grid2"));
    QStringList list;
    FillGridList(&form, list);
    EXPECT_EQ(list, (QStringList{"Grid1", "Orders.Grid2"}));
}

// ---- string grid, list view, models -----------------------------------------

TEST(StringGridSource, AllRowsWithTheFixedOne) {
    QTemporaryDir dir;
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetFixedCols(0);
    grid.SetFixedRows(1);
    // Row 0 is the fixed row and holds H0 to H2. The rows below hold texts such as r1,"c2", which
    // need quoting in CSV.
    for (int c = 0; c < 3; ++c) grid.SetCells(c, 0, QStringLiteral("H%1").arg(c));
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            grid.SetCells(c, r, QStringLiteral("r%1,\"c%2\"").arg(r).arg(c));
    grid.SetColWidths(1, 100);
    grid.SetColor(clYellow);
    grid.SetFixedColor(clGray);
    TQVXStringGridDataEngine e;
    e.SetStringGrid(&grid);
    // This engine has no notion of selected records, so it walks the whole grid.
    EXPECT_FALSE(e.SelectedRecordIsSupported());
    TQVXColumns c(nullptr);
    e.FillColumns(&c, nullptr, false);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[1]->FieldName, QStringLiteral("Field1"));
    // Widths are converted at four pixels to a character: 100 / 4 = 25. Column 0 keeps the grid's
    // default width, which gives 16.
    EXPECT_EQ(c[1]->Width, 25);
    EXPECT_EQ(c[0]->Width, 16);
    EXPECT_EQ(c[0]->Color, clYellow);
    EXPECT_EQ(c[0]->Title.Color, clGray);
    EXPECT_EQ(c[0]->Title.Alignment, taCenter);
    e.FillColumns(&c, nullptr, true);
    // Reversing changes the order but not the names: Field2 still means grid column 2.
    EXPECT_EQ(c[0]->FieldName, QStringLiteral("Field2"));

    auto use = [&](TQVExportBaseComponent& w) {
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(&e);
        w.Columns.Clear();
        // Field followed by a number picks a grid column, and 7 lies outside the three present.
        // Total does not follow that pattern and is repeated as fixed text in each row.
        for (const char* n : {"Field2", "Field0", "Field7", "Total"}) {
            TQVXColumn* col = w.Columns.Add();
            col->FieldName = QString::fromLatin1(n);
            col->Title.Caption = col->FieldName;
        }
    };
    // The fixed row is exported as data too, so H2 and H0 appear below the column titles.
    TRows expected = {{"Field2", "Field0", "Field7", "Total"}, {"H2", "H0", "", "Total"}};
    for (int r = 1; r < 4; ++r)
        expected.append({QStringLiteral("r%1,\"c2\"").arg(r), QStringLiteral("r%1,\"c0\"").arg(r),
                         "", "Total"});
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("sg.csv"), use), expected);
    EXPECT_EQ(ExportAndRead(TFormat::Xls, dir.filePath("sg.xls"), use), expected);
    TQVXColumn col(nullptr);
    col.FieldName = QStringLiteral("Field7");
    e.First();
    EXPECT_TRUE(e.GetFieldValue(&col).isNull());
    col.FieldName = QStringLiteral("Fieldx");
    // A name that starts with Field but has no number yields null here, whereas the list view
    // engine answers with the item's caption.
    EXPECT_TRUE(e.GetFieldValue(&col).isNull());
}

TEST(StringGridSource, SelectionOfTheGrid) {
    TStringGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(6);
    grid.SetSelection({1, 2, 3, 4});
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 4}));
    EXPECT_EQ(grid.FixedRows(), 1);
    grid.SetFixedRows(9);
    // The 9 is cut down to the six rows the grid has.
    EXPECT_EQ(grid.FixedRows(), 6);
    // Reading a cell outside the 4 by 6 grid gives an empty text.
    EXPECT_EQ(grid.Cells(10, 10), QString());
}

namespace {

// Bob has no zip and Dee has no sub-items at all, so missing cells are covered. Items 1 and 4 are
// selected, which leaves gaps between the selected rows.
struct TListFixture : ::testing::Test {
    QTemporaryDir dir;
    TListView view;
    void SetUp() override {
        view.SetMultiSelect(true);
        view.AddColumn(QStringLiteral("Name"), 100);
        view.AddColumn(QStringLiteral("City"), -1, taCenter);
        view.AddColumn(QStringLiteral("Zip"), 3, taRightJustify);
        view.AddItem(QStringLiteral("Ann"), {QStringLiteral("Oslo"), QStringLiteral("0150")});
        view.AddItem(QStringLiteral("Bob"), {QStringLiteral("Rome")});
        view.AddItem(QStringLiteral("Cy, \"Jr\""),
                     {QStringLiteral("Lima"), QStringLiteral("15001")});
        view.AddItem(QStringLiteral("Dee"), {});
        view.AddItem(QStringLiteral("Eve"), {QStringLiteral("Kyiv"), QStringLiteral("01001")});
        view.Item(1)->SetSelected(true);
        view.Item(4)->SetSelected(true);
    }
};

} // namespace

TEST_F(TListFixture, ColumnsFromTheReport) {
    TQVXListViewDataEngine e;
    e.SetListView(&view);
    TQVXColumns c(nullptr);
    e.FillColumns(&c, nullptr, false);
    ASSERT_EQ(c.Count(), 3);
    // Same scale as for the string grid: 100 / 4 = 25. The widths -1 and 3 give no whole character
    // and end up at 5.
    EXPECT_EQ(c[0]->Width, 25);
    EXPECT_EQ(c[1]->Width, 5); // automatic width
    EXPECT_EQ(c[2]->Width, 5); // below 4 pixels
    EXPECT_EQ(c[1]->Title.Caption, QStringLiteral("City"));
    EXPECT_EQ(c[1]->Alignment, taCenter);
    EXPECT_EQ(c[2]->Title.Alignment, taRightJustify);
    EXPECT_EQ(c[0]->Title.Color, clSilver);
    e.FillColumns(&c, nullptr, true);
    EXPECT_EQ(c[0]->FieldName, QStringLiteral("Field2"));
}

TEST_F(TListFixture, AllOrSelectedItems) {
    TQVXListViewDataEngine e;
    e.SetListView(&view);
    auto use = [&](bool selected) {
        // Holds the engine by reference and sets the selection mode on the component, so one
        // engine serves all the runs.
        return [&e, selected](TQVExportBaseComponent& w) {
            w.ColumnSource = csDataEngine;
            w.SetDataEngine(&e);
            w.SelectedRecord = selected;
        };
    };
    const TRows all = {{"Name", "City", "Zip"}, {"Ann", "Oslo", "0150"},
                       {"Bob", "Rome", ""},     {"Cy, \"Jr\"", "Lima", "15001"},
                       {"Dee", "", ""},         {"Eve", "Kyiv", "01001"}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("lv.csv"), use(false)), all);
    const TRows selected = {{"Name", "City", "Zip"}, {"Bob", "Rome", ""}, {"Eve", "Kyiv", "01001"}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("lvsel.csv"), use(true)), selected);
    // The zip 01001 must be stored as a text cell; written as a number it would be read back as
    // 1001.
    EXPECT_EQ(ExportAndRead(TFormat::Xls, dir.filePath("lvsel.xls"), use(true)), selected);
    // Exporting the selected items must leave the selection in the view as it was.
    EXPECT_EQ(view.SelCount(), 2);
    EXPECT_TRUE(view.Item(1)->Selected());
    e.SelectedRecords = true;
    EXPECT_EQ(e.RecordCount(), 2);
    // Back to the full list, so that First and Next below stop at Bob, the second item. In
    // selected mode they would reach Eve.
    e.SelectedRecords = false;
    EXPECT_EQ(e.RecordCount(), 5);
    // Field0 and a non-number are the caption; a constant name is its text.
    e.First();
    e.Next();
    TQVXColumn col(nullptr);
    // Field2 is empty because Bob has no zip, and Field9 because there is no such column. Field0
    // and Fieldz both fall back to the caption.
    for (auto [name, want] : {std::pair{"Field0", "Bob"},
                              {"Fieldz", "Bob"},
                              {"Field2", ""},
                              {"Field9", ""},
                              {"Total", "Total"}}) {
        col.FieldName = QString::fromLatin1(name);
        EXPECT_EQ(e.GetFieldValue(&col).toString(), QString::fromLatin1(want)) << name;
    }
}

// Any table model: rows and columns of the model, header texts as titles,
// selected rows from its selection model.
TEST(ModelSources, StandardItemModelThroughBothEngines) {
    QTemporaryDir dir;
    QStandardItemModel model(4, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    for (int r = 0; r < 4; ++r) {
        model.setItem(r, 0, new QStandardItem(QStringLiteral("k%1").arg(r)));
        model.setItem(r, 1, new QStandardItem(QString::number(r * 10)));
    }
    QItemSelectionModel sel(&model);
    // One selected cell is enough to select its row. Row 2 is picked before row 0, yet the export
    // follows the model's order, unlike the database grid.
    sel.select(model.index(2, 1), QItemSelectionModel::Select);
    sel.select(model.index(0, 0), QItemSelectionModel::Select);
    TQVXListViewDataEngine lv;
    lv.SetModel(&model, &sel);
    auto use = [](TQVXCustomDataEngine* e, bool selected) {
        return [e, selected](TQVExportBaseComponent& w) {
            w.ColumnSource = csDataEngine;
            w.SetDataEngine(e);
            w.SelectedRecord = selected;
        };
    };
    const TRows all = {{"Key", "Value"}, {"k0", "0"}, {"k1", "10"}, {"k2", "20"}, {"k3", "30"}};
    const TRows selected = {{"Key", "Value"}, {"k0", "0"}, {"k2", "20"}};
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("m.csv"), use(&lv, false)), all);
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("msel.csv"), use(&lv, true)), selected);
    EXPECT_EQ(ExportAndRead(TFormat::Xls, dir.filePath("msel.xls"), use(&lv, true)), selected);
    EXPECT_EQ(sel.selectedIndexes().size(), 2);

    TQVXStringGridDataEngine sg;
    // No selection model is passed, since this engine exports every row of the model.
    sg.SetModel(&model);
    // Titles from the model's header, as in the list-view engine.
    const TRows sgAll = all;
    EXPECT_EQ(ExportAndRead(TFormat::Csv, dir.filePath("sg.csv"), use(&sg, false)), sgAll);
    // A model that goes away leaves an empty source.
    {
        QStandardItemModel gone(1, 1);
        sg.SetModel(&gone);
    }
    // The model was destroyed at the end of the block. The engine must have dropped its pointer by
    // then, or this call would reach freed memory.
    EXPECT_EQ(sg.RecordCount(), 0);
    sg.First();
    EXPECT_TRUE(sg.Eof());
}

TEST(ModelSources, FreedControlsClearTheReference) {
    TQVXStringGridDataEngine sg;
    TQVXListViewDataEngine lv;
    TQVXDBGridDataEngine db;
    {
        // The controls live only in this block while the engines are declared outside it, so each
        // engine outlives the control it was given.
        TStringGrid g;
        TListView v;
        TDBGrid d;
        sg.SetStringGrid(&g);
        lv.SetListView(&v);
        db.SetDBGrid(&d);
    }
    EXPECT_EQ(sg.StringGrid(), nullptr);
    EXPECT_EQ(lv.ListView(), nullptr);
    EXPECT_EQ(db.DBGrid(), nullptr);
    EXPECT_EQ(db.GetDataset(), nullptr);
    // Eof must already hold without a call to First, as there is nothing left to walk.
    EXPECT_TRUE(sg.Eof());
    lv.First();
    EXPECT_TRUE(lv.Eof());
    EXPECT_EQ(db.RecordCount(), 0);
}

#include "test_sources_grids.moc"
