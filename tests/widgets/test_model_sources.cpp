// Engines over Qt item models: models that fetch their rows on demand, header
// captions, typed values, the rows of a selection model and string lists.
// Files are read back with Python's csv module and openpyxl.
#include "../TestUtil.h"
#include <QVExport/core/ExportDS.h>
#include <QVExport/pdf/QVX2PDF.h>
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/sources/widgets/QVXEngLV.h>
#include <QVExport/sources/widgets/QVXEngSG.h>
#include <QVExport/writers/QVX2DBF.h>
#include <QVExport/writers/QVX2DIF.h>
#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/writers/QVX2SPSS.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVX2SYLK.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVX2WKS.h>
#include <QVExport/writers/QVX2XML.h>
#include <QVExport/writers/xls/QVX2XLS.h>
#include <QVExport/zip/QVX2DOCX.h>
#include <QVExport/zip/QVX2XLSX.h>

#include <QAbstractTableModel>
#include <QColor>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QUuid>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// the Qt type and not in the unnamed one below. A failed comparison then prints a row as
// [id|name|amount].
static void PrintTo(const QStringList& r, std::ostream* os) {
    *os << '[' << r.join(u'|').toStdString() << ']';
}

namespace {

// Each cell as [kind, value]: kind "n" number, "d" date or date-time, "t"
// time, "s" text, "b" Boolean, "e" empty; numbers as repr of the float.
const char* ReaderScript = R"PY(
import sys, json, datetime
kind, path = sys.argv[1:3]
def cell(v):
    if v is None: return ['e', '']
    if isinstance(v, bool): return ['b', str(v)]
    if isinstance(v, (int, float)): return ['n', repr(float(v))]
    if isinstance(v, datetime.datetime): return ['d', v.isoformat()]
    if isinstance(v, datetime.date): return ['d', v.isoformat()]
    if isinstance(v, datetime.time): return ['t', v.isoformat()]
    return ['s', str(v)]
if kind == 'csv':
    import csv
    rows = [[['s', c] for c in r] for r in csv.reader(open(path, encoding='utf-8-sig', newline=''))]
else:
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    rows = [[cell(c.value) for c in r] for r in ws.iter_rows()]
print(json.dumps(rows))
)PY";

using TCells = QList<QStringList>; // per row: "kind:value" per cell

// Runs the reader script and turns its JSON into rows. A failed reader is recorded as a test
// failure but does not stop the caller, and output that is no JSON array gives an empty list, so
// callers check the size before they index.
TCells ReadBack(const QString& kind, const QString& path) {
    const TRunResult r = Python(QString::fromLatin1(ReaderScript), {kind, path});
    EXPECT_EQ(r.ExitCode, 0) << "reader " << kind.toStdString()
                             << " failed (python3-openpyxl installed?): " << r.Err.toStdString();
    TCells rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(r.Out).array()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) {
            const QJsonArray kv = c.toArray();
            // CSV has no cell types, so its cells are the bare text. Other cells carry their kind
            // in front: the number 5 becomes "n:5.0" and the text 007 becomes "s:007", which lets
            // a test tell a number from a text that looks like one.
            cells.append(kind == u"csv" ? kv[1].toString()
                                        : kv[0].toString() + u':' + kv[1].toString());
        }
        rows.append(cells);
    }
    return rows;
}

// Keeps a copy of the shared format settings and puts it back on leaving the scope, also when an
// exception leaves it, so one run cannot change the separators of the next.
struct TFormatGuard {
    TFormatSettings saved = FormatSettings();
    ~TFormatGuard() { FormatSettings() = saved; }
};

// Runs one export of the engine into path (CSV for ".csv", else XLSX);
// returns the component's result. Exceptions of the run propagate.
template <class F = void (*)(TQVExportBaseComponent&)>
TQVXResult RunExport(
    TQVXCustomDataEngine* e, const QString& path, bool selected = false,
    F Tweak = [](TQVExportBaseComponent&) {}) {
    // Declared before the component, so it is destroyed after it, and the settings are restored
    // once the component is gone.
    TFormatGuard guard;
    std::unique_ptr<TQVExportBaseComponent> w;
    if (path.endsWith(u".csv")) {
        auto* t = new TQVExportToText();
        // Comma and double quote are what Python's csv reader expects by default, so the script
        // needs no dialect.
        t->Separator = QStringLiteral(",");
        t->TextQualifier = QStringLiteral("\"");
        t->CharacterSet = csUTF8;
        w.reset(t);
    } else {
        w.reset(new TQVExportToXLSX());
    }
    w->AnimatedStatus = false;
    w->Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
    w->AddTitle = true;
    w->ColumnSource = csDataEngine;
    w->SetDataEngine(e);
    w->SelectedRecord = selected;
    // Fixed separators keep the result independent of the machine's locale; the tests expect texts
    // such as 1.25 with a point.
    w->DataFormats.DateSeparator = u'-';
    w->DataFormats.DecimalSeparator = u'.';
    w->SetFileName(path);
    // Runs after the settings above and just before Execute, so a caller can override any of them
    // or attach an event handler.
    Tweak(*w);
    try {
        w->Execute();
    } catch (...) {
        // A run that throws must also report erFailed. The exception goes on to the caller, which
        // checks its type or message.
        EXPECT_EQ(w->ExportResult(), erFailed);
        throw;
    }
    return w->ExportResult();
}

// An in-memory SQLite database with table t(id, name, amount, flag) of n rows.
struct TSqlite {
    // A connection name of its own lets several of these databases exist in one process without
    // replacing each other.
    QString name = QUuid::createUuid().toString();
    QSqlDatabase db;
    // Row i holds i, a name with a comma and quotes, i + 0.25 and i % 2. The amount is NULL where
    // i is a multiple of 7: row 6 has 6.25 and row 7 has none.
    explicit TSqlite(int n) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, "
                                          "amount REAL, flag BOOLEAN)")));
        // One transaction around the inserts spares SQLite a commit per row.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?)"));
        for (int i = 1; i <= n; ++i) {
            // Values are bound by position, so the four calls must keep the column order of the
            // table. After exec the next addBindValue starts again at the first placeholder.
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("name %1, \"q\"").arg(i));
            q.addBindValue(i % 7 == 0 ? QVariant() : QVariant(i + 0.25));
            q.addBindValue(i % 2);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        db.commit();
    }
    ~TSqlite() {
        db.close();
        // The handle has to let go of the connection before removeDatabase, or Qt warns that it is
        // still in use. For the same reason the tests declare this struct before the query models
        // that use it, so that those are destroyed first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

// A model that hands out Chunk more rows per fetchMore up to Total; with
// Stuck it announces more rows and never delivers them.
class TLazyModel : public QAbstractTableModel {
public:
    // The model starts with no rows whatever Total says; a reader that takes rowCount at face
    // value without fetching would find it empty.
    TLazyModel(int Total, int Chunk, bool Stuck) : FTotal(Total), FChunk(Chunk), FStuck(Stuck) {}
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& i, int role) const override {
        // The value is three times the row number, so row 99 gives 297 and a skipped or repeated
        // row shows in the file.
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(i.row() * 3) : QVariant();
    }
    // No header text at all, which makes the engines fall back to "Field0" as the caption.
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
    bool canFetchMore(const QModelIndex& p) const override {
        // A stuck model answers true for the root index forever, while a normal one stops once
        // FRows has reached FTotal.
        return !p.isValid() && (FStuck || FRows < FTotal);
    }
    void fetchMore(const QModelIndex& p) override {
        if (p.isValid() || FStuck) return;
        // The last chunk may be smaller: 100 rows by 7 are 14 full chunks up to 98 and then 2. The
        // caller has to ask canFetchMore first, since with nothing left n would be 0 and the
        // inserted range below would be invalid.
        const int n = qMin(FChunk, FTotal - FRows);
        // The last index is inclusive: the first 7 rows are announced as 0 to 6.
        beginInsertRows({}, FRows, FRows + n - 1);
        FRows += n;
        endInsertRows();
    }

private:
    int FTotal, FChunk;
    bool FStuck;
    // Rows delivered so far. It starts at 0, grows in fetchMore alone and does not pass FTotal.
    int FRows = 0;
};

// Both model engines over one model, as TQVXCustomDataEngine.
struct TEngines {
    // The model and the selection are passed on as plain pointers and not owned, so both have to
    // outlive this struct.
    TQVXStringGridDataEngine sg;
    TQVXListViewDataEngine lv;
    TEngines(QAbstractItemModel* m, QItemSelectionModel* s = nullptr) {
        sg.SetModel(m, s);
        lv.SetModel(m, s);
    }
    // The pointers lead into this struct and are good only while it lives. The names label
    // failures, since the tests run the same checks on both engines.
    std::vector<std::pair<const char*, TQVXCustomDataEngine*>> All() {
        return {{"string grid", &sg}, {"list view", &lv}};
    }
};

} // namespace

// A query model holds 256 rows until asked for more: the export asks until
// the model has none left, and the progress knows the full count.
TEST(ModelFetching, LazySqlQueryModelExportsEveryRow) {
    QTemporaryDir dir;
    TSqlite sql(1000);
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT id, name, amount FROM t ORDER BY id"), sql.db);
    ASSERT_FALSE(model.lastError().isValid());
    TCells expected = {{"id", "name", "amount"}};
    // The expected rows are built from the same formula as the table. A quarter is exact in
    // binary, so 17 digits give 1.25 without rounding noise; a NULL amount is an empty CSV field.
    for (int i = 1; i <= 1000; ++i)
        expected.append({QString::number(i), QStringLiteral("name %1, \"q\"").arg(i),
                         i % 7 == 0 ? QString() : QString::number(i + 0.25, 'g', 17)});
    TEngines e(&model);
    for (auto [what, engine] : e.All()) {
        // The run of the engine before has fetched the whole result, so the query is set again to
        // bring the model back to its first 256 rows. The two assertions after it make sure there
        // is something left to fetch.
        model.setQuery(QStringLiteral("SELECT id, name, amount FROM t ORDER BY id"), sql.db);
        ASSERT_EQ(model.rowCount(), 256) << what;
        ASSERT_TRUE(model.canFetchMore()) << what;
        int calls = 0, maxSeen = 0, lastRow = -1;
        bool countSteady = true;
        auto progress = [&](TQVExportBaseComponent& w) {
            w.OnProgress = [&](QObject*, int cur, int max, bool&) {
                ++calls;
                // maxSeen is 0 until the first call, which therefore only sets it. A maximum that
                // grew with the batches, say from 256 to 512, would clear countSteady.
                if (maxSeen && max != maxSeen) countSteady = false;
                maxSeen = max;
                lastRow = cur;
            };
        };
        const QString path = dir.filePath(QStringLiteral("lazy.csv"));
        EXPECT_EQ(RunExport(engine, path, false, progress), erCompleted) << what;
        EXPECT_EQ(ReadBack(QStringLiteral("csv"), path), expected) << what;
        EXPECT_EQ(maxSeen, 1000) << what;
        EXPECT_TRUE(countSteady) << what;
        // At least one call per row is required; further calls are allowed.
        EXPECT_GE(calls, 1000) << what;
        EXPECT_EQ(lastRow, 1000) << what;
        EXPECT_FALSE(model.canFetchMore()) << what;
    }
}

// Other models that fetch on demand; one that announces rows it never
// delivers, and queries that fail, make the run fail instead of exporting
// what came so far.
TEST(ModelFetching, ChunkedStuckAndFailingModels) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.csv"));
    {
        // 100 rows in chunks of 7 take 15 fetches, and the last one brings 2 rows.
        TLazyModel chunked(100, 7, false);
        TEngines e(&chunked);
        for (auto [what, engine] : e.All()) {
            ASSERT_EQ(RunExport(engine, path), erCompleted) << what;
            const TCells rows = ReadBack(QStringLiteral("csv"), path);
            // The title row and 100 data rows; the assertion guards the access to rows[100] below.
            ASSERT_EQ(rows.size(), 101) << what;
            EXPECT_EQ(rows[0], QStringList{"Field0"}) << what; // no header data
            EXPECT_EQ(rows[100], QStringList{"297"}) << what;
        }
    }
    {
        // With no rows and a canFetchMore that stays true, a loop that relies on canFetchMore
        // alone would not end. The engine has to notice that a fetch brought nothing and raise an
        // exception.
        TLazyModel stuck(0, 0, true);
        TEngines e(&stuck);
        for (auto [what, engine] : e.All()) {
            try {
                RunExport(engine, path);
                // Reached only if the run returned without an exception.
                ADD_FAILURE() << what << ": a model that stops delivering rows completed";
            } catch (const Exception& x) {
                // The message text tells this failure apart from other exceptions of a run.
                EXPECT_TRUE(x.Message().contains(QStringLiteral("delivers none"))) << what;
            }
        }
    }
    TSqlite sql(1000);
    // The first query fails in the middle: 768 rows are three batches of 256, and the fourth batch
    // meets the overflow at id 900. The second fails at once because the column does not exist.
    const char* failing[] = {
        // integer overflow at row 900, after the model fetched 768 rows
        "SELECT id, CASE WHEN id < 900 THEN id ELSE abs(-9223372036854775807 - 1) END FROM t",
        "SELECT nosuch FROM t",
    };
    for (const char* query : failing) {
        QSqlQueryModel model;
        model.setQuery(QString::fromLatin1(query), sql.db);
        TEngines e(&model);
        for (auto [what, engine] : e.All()) {
            // Set again for each engine, because the run before has already used the query up to
            // its error.
            model.setQuery(QString::fromLatin1(query), sql.db);
            EXPECT_THROW(RunExport(engine, path), EDatabaseError) << what << ": " << query;
        }
    }
}

// Titles are the model's horizontal header texts; "Field<n>" only where the
// model has no header text.
TEST(ModelColumns, CaptionsFromTheHeader) {
    QStandardItemModel labelled(2, 3);
    labelled.setHorizontalHeaderLabels({QStringLiteral("Key"), QString(), QStringLiteral("Sum")});
    // Column 1 has a header entry with an empty text. That counts as no caption and gives
    // "Field1", where the number is the column index from zero.
    labelled.setHeaderData(1, Qt::Horizontal, QString());
    TLazyModel none(1, 1, false);
    TSqlite sql(3);
    QSqlQueryModel query;
    // Captions of the query come from three places: the column name (id), the alias (Customer) and
    // a header text set on the model, which wins over the column name amount.
    query.setQuery(QStringLiteral("SELECT id, name AS Customer, amount FROM t"), sql.db);
    query.setHeaderData(2, Qt::Horizontal, QStringLiteral("Amount (EUR)"));
    struct TCase {
        const char* what;
        QAbstractItemModel* model;
        QStringList captions;
    } cases[] = {
        {"standard items", &labelled, {"Key", "Field1", "Sum"}},
        {"no header data", &none, {"Field0"}},
        {"query", &query, {"id", "Customer", "Amount (EUR)"}},
    };
    for (const TCase& c : cases) {
        TEngines e(c.model);
        for (auto [what, engine] : e.All()) {
            TQVXColumns cols(nullptr);
            engine->FillColumns(&cols, nullptr, false);
            QStringList got;
            for (const auto& col : cols) got.append(col->Title.Caption);
            EXPECT_EQ(got, c.captions) << c.what << " through the " << what;
            // The caption does not affect the field name: a column titled "Key" is still "Field0"
            // for lookups.
            EXPECT_EQ(cols[0]->FieldName, QStringLiteral("Field0"));
            // The third argument reverses the column order. The same collection is filled again,
            // so its old columns must be replaced for the last caption to come first.
            engine->FillColumns(&cols, nullptr, true);
            EXPECT_EQ(cols[0]->Title.Caption, c.captions.last()) << c.what << ", reversed";
        }
    }
}

namespace {

// Rows of typed edit data; the display text of each cell differs from its
// value (as a delegate or a model's formatting would show it).
class TTypedModel : public QStandardItemModel {
public:
    // Each column keeps one kind of value, while the rows vary its form. Qty is an int, then
    // empty, then a short; Big is a 64-bit integer, then unsigned 32-bit, then unsigned 64-bit.
    // The codes 007, 1e5 and =1+1 are texts that look like numbers or a formula.
    TTypedModel() : QStandardItemModel(3, 9) {
        setHorizontalHeaderLabels(
            {"Qty", "Price", "Paid", "Day", "At", "Stamp", "Raw", "Code", "Big"});
        const QVariant rows[3][9] = {
            {5, 1234.56789, true, QDate(2024, 2, 29), QTime(13, 45, 30),
             QDateTime(QDate(2024, 3, 1), QTime(8, 30)),
             QByteArray("\x01\x02"
                        "AB",
                        4),
             QStringLiteral("007"), qlonglong(1234567890123)},
            {QVariant(), -0.125, false, QDate(1999, 12, 31), QTime(0, 0, 1),
             QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QByteArray(), QStringLiteral("1e5"),
             QVariant::fromValue(uint(4000000000u))},
            {short(-7), float(0.5), true, QDate(1900, 3, 1), QTime(23, 59, 59),
             QDateTime(QDate(2038, 1, 19), QTime(3, 14, 7)), QByteArray("x"),
             QStringLiteral("=1+1"), QVariant::fromValue(qulonglong(42))},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 9; ++c) {
                auto* item = new QStandardItem();
                // An invalid QVariant is not stored, so the item stays without data and reads as
                // Null.
                if (rows[r][c].isValid()) item->setData(rows[r][c], Qt::EditRole);
                setItem(r, c, item);
            }
    }
    QVariant data(const QModelIndex& i, int role) const override {
        // The display text is made from the edit value in angle brackets, so 5 shows as <5>, and a
        // test can see from a cell which role was read. An empty item has no value to wrap and
        // falls through to the base class.
        const QVariant v = QStandardItemModel::data(i, Qt::EditRole);
        if (role == Qt::DisplayRole && v.isValid()) return QStringLiteral("<%1>").arg(v.toString());
        return QStandardItemModel::data(i, role);
    }
};

} // namespace

TEST(ModelValues, TypedValuesAndColumnTypes) {
    TTypedModel model;
    TEngines e(&model);
    // One type per column in the order of the header labels. Qty is still ftInteger although its
    // second row is empty and its third holds a short.
    const TFieldType want[9] = {ftInteger,  ftFloat, ftBoolean, ftDate,    ftTime,
                                ftDateTime, ftBlob,  ftString,  ftLargeint};
    for (auto [what, engine] : e.All()) {
        TQVXColumns cols(nullptr);
        engine->FillColumns(&cols, nullptr, false);
        ASSERT_EQ(cols.Count(), 9);
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(engine->DataTypeByColumn(cols[c]), want[c]) << what << " column " << c;
        // Values are read from the current row, so First and the two Next calls below walk through
        // rows 0, 1 and 2 and the checks depend on that order.
        engine->First();
        EXPECT_EQ(engine->GetFieldValue(cols[1]), QVariant(1234.56789)) << what;
        // The literal is split because A and B are hexadecimal digits: written in one piece they
        // would become part of the \x02 escape.
        EXPECT_EQ(engine->GetFieldValue(cols[6]), QVariant(QByteArray("\x01\x02"
                                                                      "AB",
                                                                      4)));
        engine->Next();
        EXPECT_TRUE(VarIsNull(engine->GetFieldValue(cols[0]))) << what;
        // 4000000000 is above the int limit of 2147483647, so the unsigned value has to arrive as
        // a 64-bit integer.
        EXPECT_EQ(engine->GetFieldValue(cols[8]), QVariant(qlonglong(4000000000u))) << what;
        engine->Next();
        // The short comes back as a plain int and, in the next check, the float 0.5 as a double;
        // 0.5 is exact in both formats, so equality is fair.
        EXPECT_EQ(engine->GetFieldValue(cols[0]), QVariant(-7)) << what;
        EXPECT_EQ(engine->GetFieldValue(cols[1]), QVariant(0.5)) << what;
        // An application's declared type wins; a constant stays text.
        cols[0]->DataType = ctDouble;
        EXPECT_EQ(engine->DataTypeByColumn(cols[0]), ftFloat) << what;
        // The field name "Total" matches no model column, so the column is a constant and its
        // value is the field name itself.
        TQVXColumn constant(nullptr);
        constant.FieldName = QStringLiteral("Total");
        EXPECT_EQ(engine->DataTypeByColumn(&constant), ftString);
        EXPECT_EQ(engine->GetFieldValue(&constant), QVariant(QStringLiteral("Total")));
    }
    // A REAL column whose first value is whole is still a column of doubles;
    // 0 and 1 in a BOOLEAN column are Booleans.
    TSqlite sql(3);
    // Row 1 held 1.25; with 2 in its place, a type guessed from the look of the first value would
    // be an integer.
    QSqlQuery(sql.db).exec(QStringLiteral("UPDATE t SET amount = 2 WHERE id = 1"));
    QSqlQueryModel query;
    query.setQuery(QStringLiteral("SELECT id, amount, flag, name FROM t ORDER BY id"), sql.db);
    TEngines q(&query);
    for (auto [what, engine] : q.All()) {
        TQVXColumns cols(nullptr);
        engine->FillColumns(&cols, nullptr, false);
        ASSERT_EQ(cols.Count(), 4);
        // SQLite integers are 64 bits wide, so id is ftLargeint, unlike the int column Qty of the
        // typed model above.
        EXPECT_EQ(engine->DataTypeByColumn(cols[0]), ftLargeint) << what;
        EXPECT_EQ(engine->DataTypeByColumn(cols[1]), ftFloat) << what;
        EXPECT_EQ(engine->DataTypeByColumn(cols[2]), ftBoolean) << what;
        EXPECT_EQ(engine->DataTypeByColumn(cols[3]), ftString) << what;
    }
}

// Through an XLSX run numbers are number cells and dates date cells;
// ValueRole Qt::DisplayRole gives the display texts of before, and
// DisplayTextFields the display text of the columns it names.
TEST(ModelValues, XlsxCellsReadBackByOpenpyxl) {
    QTemporaryDir dir;
    TTypedModel model;
    const QStringList header = {"s:Qty",   "s:Price", "s:Paid", "s:Day", "s:At",
                                "s:Stamp", "s:Raw",   "s:Code", "s:Big"};
    TEngines e(&model);
    for (auto [what, engine] : e.All()) {
        const QString path = dir.filePath(QStringLiteral("typed.xlsx"));
        ASSERT_EQ(RunExport(engine, path), erCompleted) << what;
        const TCells rows = ReadBack(QStringLiteral("xlsx"), path);
        ASSERT_EQ(rows.size(), 4) << what;
        EXPECT_EQ(rows[0], header) << what;
        // Column 6 holds the byte array and is left out: columns 0 to 5 are joined with 7 and 8,
        // so the code "007" stands at index 6 of the list.
        const QStringList first = rows[1].mid(0, 6) + rows[1].mid(7);
        // Python's view of the cells: numbers print as floats, a plain date comes back as a
        // date-time at midnight, and Booleans are the text True rather than Boolean cells.
        EXPECT_EQ(first, (QStringList{"n:5.0", "n:1234.56789", "s:True", "d:2024-02-29T00:00:00",
                                      "t:13:45:30", "d:2024-03-01T08:30:00", "s:007",
                                      "n:1234567890123.0"}))
            << what;
        // The empty Qty must be an empty cell and not 0.
        EXPECT_EQ(rows[2].mid(0, 6),
                  (QStringList{"e:", "n:-0.125", "s:False", "d:1999-12-31T00:00:00", "t:00:00:01",
                               "d:2000-01-01T00:00:00"}))
            << what;
        EXPECT_EQ(rows[2].mid(7), (QStringList{"s:1e5", "n:4000000000.0"})) << what;
        EXPECT_EQ(rows[3].mid(0, 2), (QStringList{"n:-7.0", "n:0.5"})) << what;
        EXPECT_EQ(rows[3][7], QStringLiteral("s:=1+1")) << what;

        // Both engine classes have these properties, but they are reached here through the common
        // base pointer, so the lambda casts to whichever class it was given.
        auto display = [](TQVXCustomDataEngine* x, int role, QStringList fields) {
            if (auto* s = qobject_cast<TQVXStringGridDataEngine*>(x)) {
                s->ValueRole = role;
                s->DisplayTextFields = fields;
            } else if (auto* l = qobject_cast<TQVXListViewDataEngine*>(x)) {
                l->ValueRole = role;
                l->DisplayTextFields = fields;
            }
        };
        display(engine, Qt::DisplayRole, {});
        ASSERT_EQ(RunExport(engine, path), erCompleted) << what;
        TCells texts = ReadBack(QStringLiteral("xlsx"), path);
        ASSERT_EQ(texts.size(), 4);
        // With the display role even numbers and dates become text cells in the model's brackets.
        EXPECT_EQ(texts[1].mid(0, 4),
                  (QStringList{"s:<5>", "s:<1234.56789>", "s:<true>", "s:<2024-02-29>"}))
            << what;
        // Fields are named by field name and not by caption: Field1 is Price and Field3 is Day.
        // Those two turn into display texts while Qty, Paid and At keep their typed values.
        display(engine, Qt::EditRole, {QStringLiteral("Field1"), QStringLiteral("Field3")});
        ASSERT_EQ(RunExport(engine, path), erCompleted) << what;
        texts = ReadBack(QStringLiteral("xlsx"), path);
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts[1].mid(0, 5), (QStringList{"n:5.0", "s:<1234.56789>", "s:True",
                                                   "s:<2024-02-29>", "t:13:45:30"}))
            << what;
        display(engine, Qt::EditRole, {});
    }
    // Numbers of a query model are number cells.
    TSqlite sql(300);
    QSqlQueryModel query;
    query.setQuery(QStringLiteral("SELECT id, amount FROM t ORDER BY id"), sql.db);
    TQVXStringGridDataEngine sg;
    sg.SetModel(&query);
    const QString path = dir.filePath(QStringLiteral("query.xlsx"));
    ASSERT_EQ(RunExport(&sg, path), erCompleted);
    const TCells rows = ReadBack(QStringLiteral("xlsx"), path);
    ASSERT_EQ(rows.size(), 301);
    // Row 0 is the title, so the index equals the id. 300 is no multiple of 7 and has an amount,
    // while 7 is one and has an empty cell.
    EXPECT_EQ(rows[300], (QStringList{"n:300.0", "n:300.25"}));
    EXPECT_EQ(rows[7], (QStringList{"n:7.0", "e:"}));
}

// The rows of a table view's selection are the selected records, in the
// order of the model whatever the order of selecting; a change of the
// selection between runs is seen by the next run.
TEST(ModelSelection, SelectedRowsOfATableView) {
    QTemporaryDir dir;
    QStandardItemModel model(8, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
    for (int r = 0; r < 8; ++r) {
        model.setItem(r, 0, new QStandardItem());
        model.item(r, 0)->setData(r * 10, Qt::EditRole);
        model.setItem(r, 1, new QStandardItem(QStringLiteral("row %1").arg(r)));
    }
    QTableView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // The selection model is taken after setModel, because the view gets a new one with its model.
    QItemSelectionModel* sel = view.selectionModel();
    // Selected as 5, 1, 3 on purpose; the files must list 1, 3, 5.
    for (int r : {5, 1, 3})
        sel->select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Builds the expected file from row numbers: 3 stands for the cells "30" and "row 3" below the
    // title row.
    auto rows = [](std::initializer_list<int> list) {
        TCells t = {{"No", "Name"}};
        for (int r : list) t.append({QString::number(r * 10), QStringLiteral("row %1").arg(r)});
        return t;
    };
    TEngines e(&model, sel);
    const QString path = dir.filePath(QStringLiteral("sel.csv"));
    for (auto [what, engine] : e.All()) {
        EXPECT_TRUE(engine->SelectedRecordIsSupported()) << what;
        ASSERT_EQ(RunExport(engine, path, true), erCompleted) << what;
        EXPECT_EQ(ReadBack(QStringLiteral("csv"), path), rows({1, 3, 5})) << what;
        ASSERT_EQ(RunExport(engine, path, false), erCompleted) << what;
        // The selection is still there but was not asked for, so the title and all eight rows are
        // written.
        EXPECT_EQ(ReadBack(QStringLiteral("csv"), path).size(), 9) << what;
    }
    // One cell of a row selects the row; a cleared selection exports no row.
    sel->select(model.index(3, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    sel->select(model.index(7, 1), QItemSelectionModel::Select);
    sel->select(model.index(0, 0), QItemSelectionModel::Select);
    for (auto [what, engine] : e.All()) {
        // RecordCount is called outside a run here, so the flag is set on the engine directly.
        engine->SelectedRecords = true;
        EXPECT_EQ(engine->RecordCount(), 4) << what;
        ASSERT_EQ(RunExport(engine, path, true), erCompleted) << what;
        EXPECT_EQ(ReadBack(QStringLiteral("csv"), path), rows({0, 1, 5, 7})) << what;
    }
    sel->clearSelection();
    for (auto [what, engine] : e.All()) {
        engine->SelectedRecords = true;
        // An empty selection means no rows; it must not fall back to the full eight.
        EXPECT_EQ(engine->RecordCount(), 0) << what;
    }
    // Without a selection model the string grid engine exports every row.
    TQVXStringGridDataEngine plain;
    plain.SetModel(&model);
    EXPECT_FALSE(plain.SelectedRecordIsSupported());
    // Selected rows are requested although the engine has no selection model; the request has no
    // effect and the title and eight rows are written.
    ASSERT_EQ(RunExport(&plain, path, true), erCompleted);
    EXPECT_EQ(ReadBack(QStringLiteral("csv"), path).size(), 9);
}

// Lines of a string list keep their text exactly, also where it looks like
// a number or a formula; the same lines through a QStringListModel.
TEST(ModelValues, StringListLinesStayText) {
    QTemporaryDir dir;
    // Leading zeros, outer spaces, a line break, a formula, an exponent and letters outside ASCII:
    // each would change if a line were trimmed or converted on its way to the cell.
    const QStringList lines = {QStringLiteral("007"),        QStringLiteral("  padded  "),
                               QStringLiteral("two\nlines"), QStringLiteral("=1+1"),
                               QStringLiteral("1e5"),        QString::fromUtf8("Żółć €")};
    TQVXStringsDataEngine strings;
    strings.SetName(QStringLiteral("Lines"));
    strings.SetStrings(lines);
    QStringListModel listModel(lines);
    TQVXListViewDataEngine lv;
    lv.SetModel(&listModel);
    for (auto [what, engine] : std::initializer_list<std::pair<const char*, TQVXCustomDataEngine*>>{
             {"strings", &strings}, {"string list model", &lv}}) {
        const QString path = dir.filePath(QStringLiteral("lines.xlsx"));
        ASSERT_EQ(RunExport(engine, path), erCompleted) << what;
        const TCells rows = ReadBack(QStringLiteral("xlsx"), path);
        // The lines follow one title row, so line i is at i + 1.
        ASSERT_EQ(rows.size(), lines.size() + 1) << what;
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(rows[i + 1], QStringList{QStringLiteral("s:") + lines[i]}) << what;
    }
}

// Every file writer takes the typed values of a model (Null, Booleans,
// times, byte arrays and 64-bit integers included).
TEST(ModelValues, TypedValuesThroughEveryWriter) {
    QTemporaryDir dir;
    TTypedModel model;
    TQVXStringGridDataEngine e;
    e.SetModel(&model);
    // The label is also the suffix of the output file. The writers run one after another on the
    // same engine, so each run has to start again at the first row by itself.
    std::vector<std::pair<const char*, std::unique_ptr<TQVExportBaseComponent>>> writers;
    writers.emplace_back("dbf", std::make_unique<TQVExportToDBF>());
    writers.emplace_back("dif", std::make_unique<TQVExportToDIF>());
    writers.emplace_back("html", std::make_unique<TQVExportToHTML>());
    writers.emplace_back("json", std::make_unique<TQVExportToJSON>());
    writers.emplace_back("rtf", std::make_unique<TQVExportToRTF>());
    writers.emplace_back("sav", std::make_unique<TQVExportToSPSS>());
    writers.emplace_back("sql", std::make_unique<TQVExportToSQL>());
    writers.emplace_back("slk", std::make_unique<TQVExportToSYLK>());
    writers.emplace_back("txt", std::make_unique<TQVExportToText>());
    writers.emplace_back("wks", std::make_unique<TQVExportToWKS>());
    writers.emplace_back("xls", std::make_unique<TQVExportToXLS>());
    writers.emplace_back("xml", std::make_unique<TQVExportToXML>());
    writers.emplace_back("docx", std::make_unique<TQVExportToWordX>());
    writers.emplace_back("pdf", std::make_unique<TQVExportToPDF>());
    writers.emplace_back("exml", std::make_unique<TQVExportToExcelXML>());
    for (auto& [ext, w] : writers) {
        w->AnimatedStatus = false;
        w->Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
        w->ColumnSource = csDataEngine;
        w->SetDataEngine(&e);
        const QString path = dir.filePath(QStringLiteral("typed.") + QString::fromLatin1(ext));
        w->SetFileName(path);
        // Caught per writer, so a failure is recorded with its format and the remaining writers
        // still run.
        try {
            w->Execute();
        } catch (const std::exception& x) {
            ADD_FAILURE() << ext << ": " << x.what();
        }
        // Checked besides the exception, since a run could also end without one and report another
        // result. The size check after it rules out an empty or absent file.
        EXPECT_EQ(w->ExportResult(), erCompleted) << ext;
        EXPECT_GT(QFileInfo(path).size(), 0) << ext;
    }
    // JSON keeps every digit: the values arrive as the model holds them.
    QStandardItemModel exact(1, 4);
    // Values that lose digits easily: 0.1 + 0.2 needs 17 significant digits (0.30000000000000004),
    // and 9007199254740993 is 2^53 + 1, which a double cannot hold.
    const QVariant values[4] = {0.1 + 0.2, qlonglong(9007199254740993), true, QVariant()};
    for (int c = 0; c < 4; ++c) {
        exact.setItem(0, c, new QStandardItem());
        if (values[c].isValid()) exact.item(0, c)->setData(values[c], Qt::EditRole);
    }
    // The engine is pointed at the new model and used again, so nothing of the typed model may
    // remain in it.
    e.SetModel(&exact);
    TQVExportToJSON j;
    j.AnimatedStatus = false;
    j.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
    j.ColumnSource = csDataEngine;
    j.SetDataEngine(&e);
    const QString path = dir.filePath(QStringLiteral("exact.json"));
    j.SetFileName(path);
    j.Execute();
    ASSERT_EQ(j.ExportResult(), erCompleted);
    // The script compares by Python's own types: "is int" fails for a number that went through a
    // double, and "is True" fails for a 1. A Null may be written as null or left out, since get
    // returns None for both.
    const TRunResult r = Python(QStringLiteral(R"PY(
import sys, json
row = json.load(open(sys.argv[1], encoding='utf-8-sig'))[0]
assert row['Field0'] == 0.1 + 0.2, row
assert row['Field1'] == 9007199254740993 and type(row['Field1']) is int, row
assert row['Field2'] is True, row
assert row.get('Field3') is None, row
)PY"),
                                {path});
    // A failed assertion ends Python with a nonzero code and leaves the row in the error output
    // shown here.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}

// Values of other types than the export knows: integers and floats widened,
// anything else its text, or the display text where it has none.
TEST(ModelValues, ValuesWidenedOrShownAsText) {
    // Input value, display text and expected result of ModelValue. 65535 fits an int;
    // 18446744073709551615 is too large for a signed 64-bit integer and becomes a double; QColor
    // has a text form of its own; QSize has none, so its display text is used; a typed but null
    // integer gives Null.
    struct TCase {
        QVariant in, display, out;
    } cases[] = {
        {QVariant::fromValue(quint16(65535)), {}, 65535},
        {QVariant::fromValue(quint32(4000000000u)), {}, qlonglong(4000000000u)},
        {QVariant::fromValue(quint64(18446744073709551615ull)), {}, 18446744073709551615.0},
        {QVariant::fromValue(1.5f), {}, 1.5},
        {QVariant::fromValue(QChar(u'x')), {}, QStringLiteral("x")},
        {QVariant::fromValue(QColor(Qt::red)), {}, QStringLiteral("#ff0000")},
        {QVariant::fromValue(QSize(3, 4)), QStringLiteral("3 x 4"), QStringLiteral("3 x 4")},
        {QVariant(QMetaType::fromType<qlonglong>()), {}, VarNull()},
    };
    for (const TCase& c : cases) {
        const QVariant got = ModelValue(c.in, c.display);
        // The type is compared separately because QVariant treats numbers of different types as
        // equal: an int 65535 equals a 64-bit 65535, and the wrong width would pass unnoticed.
        EXPECT_EQ(got.typeId(), c.out.typeId()) << c.in.typeName();
        EXPECT_EQ(got, c.out) << c.in.typeName();
    }
}
