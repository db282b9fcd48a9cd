// The exporter front: queries, tables, SQL models, callbacks and string
// lists written to XLSX, CSV and JSON and read back by openpyxl, Python's
// csv and json; errors as false and errorString(); cancelling.
#include "test_front_util.h"

#include <QVExport/front/QVXExporter.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QBuffer>
#include <QFile>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;
using QVXTest::ReadBack;
using QVXTest::Texts;

namespace {

// An in-memory SQLite database with a table of orders.
class FrontDb : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        FName = QStringLiteral("front%1").arg(++n);
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(FDb.open());
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE orders (id INTEGER, customer TEXT, "
                                          "amount REAL, shipped DATE)")));
        for (int i = 1; i <= 6; ++i) {
            q.prepare(QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?)"));
            q.addBindValue(i);
            q.addBindValue(i == 3 ? QStringLiteral("Café, \"Le\" Coin")
                                  : QStringLiteral("C%1").arg(i));
            q.addBindValue(i * 1.25);
            q.addBindValue(QStringLiteral("2024-05-%1").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override {
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    QString File(const QString& name) const { return FDir.filePath(name); }

    // Rows 1..6 of the table, as Python's csv reads them (after the header).
    static void ExpectOrdersCsv(const QJsonArray& rows, int from = 1, int to = 6) {
        ASSERT_EQ(rows.size(), 1 + to - from + 1);
        EXPECT_EQ(Texts(rows[0]), (QStringList{"id", "customer", "amount", "shipped"}));
        for (int i = from; i <= to; ++i) {
            const QJsonArray r = rows[1 + i - from].toArray();
            ASSERT_EQ(r.size(), 4);
            EXPECT_EQ(r[0].toString(), QString::number(i));
            EXPECT_EQ(r[1].toString(),
                      i == 3 ? QStringLiteral("Café, \"Le\" Coin") : QStringLiteral("C%1").arg(i));
            EXPECT_DOUBLE_EQ(r[2].toString().toDouble(), i * 1.25);
            EXPECT_EQ(r[3].toString(),
                      QStringLiteral("2024-05-%1").arg(i, 2, 10, QLatin1Char('0')));
        }
    }

    QString FName;
    QSqlDatabase FDb;
    QTemporaryDir FDir;
};

// A forward-only query read to its third record, a scrollable one on its
// fifth, a prepared one with a bound value: each is written from its first
// record, and the dataset leaves a shared query usable.
TEST_F(FrontDb, QueriesAreWrittenFromTheirFirstRecordWhereverTheyStand) {
    for (const bool forwardOnly : {true, false}) {
        SCOPED_TRACE(forwardOnly ? "forward-only" : "scrollable");
        QSqlQuery q(FDb);
        q.setForwardOnly(forwardOnly);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM orders ORDER BY id")));
        for (int i = 0; i < (forwardOnly ? 3 : 5); ++i) ASSERT_TRUE(q.next());
        Exporter e;
        e.setSource(q);
        const QString f = File(forwardOnly ? "fo.csv" : "scroll.csv");
        ASSERT_TRUE(e.write(f)) << e.errorString().toStdString();
        EXPECT_EQ(e.writtenRows(), 6);
        QString err;
        ExpectOrdersCsv(ReadBack("csv", f, &err).toArray());
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    QSqlQuery p(FDb);
    ASSERT_TRUE(p.prepare(QStringLiteral("SELECT * FROM orders WHERE id >= ? ORDER BY id")));
    p.addBindValue(4);
    ASSERT_TRUE(p.exec());
    Exporter e;
    e.setSource(std::move(p));
    ASSERT_TRUE(e.write(File("bound.csv"))) << e.errorString().toStdString();
    // Written twice: the second run executes the statement again.
    ASSERT_TRUE(e.write(File("bound.csv"))) << e.errorString().toStdString();
    ExpectOrdersCsv(ReadBack("csv", File("bound.csv")).toArray(), 4, 6);
}

// XLSX from a query: numbers are numeric cells, texts and dates as stored.
TEST_F(FrontDb, QueryToXlsxGivesNumericCells) {
    QSqlQuery q(FDb);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, customer, amount FROM orders ORDER BY id")));
    Exporter e;
    e.setSource(std::move(q));
    ASSERT_TRUE(e.write(File("orders.xlsx"))) << e.errorString().toStdString();
    QString err;
    const QJsonArray rows = ReadBack("xlsx", File("orders.xlsx"), &err).toArray();
    ASSERT_EQ(rows.size(), 7) << err.toStdString();
    EXPECT_EQ(Texts(rows[0]), (QStringList{"id", "customer", "amount"}));
    for (int i = 1; i <= 6; ++i) {
        const QJsonArray r = rows[i].toArray();
        ASSERT_TRUE(r[0].isDouble());
        EXPECT_EQ(r[0].toInt(), i);
        ASSERT_TRUE(r[2].isDouble());
        EXPECT_DOUBLE_EQ(r[2].toDouble(), i * 1.25);
    }
    EXPECT_EQ(rows[3].toArray()[1].toString(), QStringLiteral("Café, \"Le\" Coin"));
}

// A table by name, and a SQL model whose header captions title the columns
// (a column without its own caption keeps the field name).
TEST_F(FrontDb, TableAndSqlModel) {
    Exporter t;
    t.setSource(FDb, QStringLiteral("orders"));
    ASSERT_TRUE(t.write(File("table.csv"))) << t.errorString().toStdString();
    ExpectOrdersCsv(ReadBack("csv", File("table.csv")).toArray());

    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT id, customer FROM orders ORDER BY id DESC"), FDb);
    ASSERT_FALSE(model.lastError().isValid());
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Customer name"));
    Exporter m;
    m.setSource(&model);
    ASSERT_TRUE(m.write(File("model.json"))) << m.errorString().toStdString();
    const QJsonValue json = ReadBack("json", File("model.json"));
    // JSON keys are the column titles.
    const QJsonArray records =
        json.isArray() ? json.toArray() : json.toObject().begin().value().toArray();
    ASSERT_EQ(records.size(), 6);
    EXPECT_EQ(records[0].toObject().value("id").toInt(), 6);
    EXPECT_EQ(records[5].toObject().value("Customer name").toString(), QStringLiteral("C1"));
    ASSERT_TRUE(m.write(File("model.csv")));
    const QJsonArray csv = ReadBack("csv", File("model.csv")).toArray();
    ASSERT_EQ(csv.size(), 7);
    EXPECT_EQ(Texts(csv[0]), (QStringList{"id", "Customer name"}));
    // The model still reads its rows.
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("Café, \"Le\" Coin"));
}

// A forward-only query that is not only reading would run its statement
// again: refused, with the way out in the message; scrollable it is read.
TEST_F(FrontDb, ForwardOnlyStatementThatWritesIsNotRunAgain) {
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(orders)")));
    Exporter e;
    e.setSource(std::move(q));
    EXPECT_FALSE(e.write(File("pragma.csv")));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("setForwardOnly(false)")))
        << e.errorString().toStdString();
    EXPECT_FALSE(QFile::exists(File("pragma.csv")));

    QSqlQuery s(FDb);
    s.setForwardOnly(false);
    ASSERT_TRUE(s.exec(QStringLiteral("PRAGMA table_info(orders)")));
    e.setSource(std::move(s));
    ASSERT_TRUE(e.write(File("pragma.csv"))) << e.errorString().toStdString();
    EXPECT_EQ(ReadBack("csv", File("pragma.csv")).toArray().size(), 1 + 4);
}

} // namespace

// 100,000 rows from a function, as CSV, every value read back; the same
// function into JSON and XLSX for the types.
TEST(Front, CallbackRowsReadBackValueByValue) {
    QTemporaryDir dir;
    const int n = 100000;
    Exporter e;
    int calls = 0;
    e.setSource(QStringList{"n", "name", "quarter"}, n, [&](int row, QVariantList& v) {
        ++calls;
        v << row << QStringLiteral("row %1").arg(row) << row * 0.25;
        return true;
    });
    const QString f = dir.filePath("rows.csv");
    ASSERT_TRUE(e.write(f)) << e.errorString().toStdString();
    EXPECT_EQ(e.writtenRows(), n);
    const QJsonArray rows = ReadBack("csv", f).toArray();
    ASSERT_EQ(rows.size(), n + 1);
    EXPECT_EQ(Texts(rows[0]), (QStringList{"n", "name", "quarter"}));
    int bad = 0;
    for (int i = 0; i < n; ++i) {
        const QJsonArray r = rows[i + 1].toArray();
        if (r.size() != 3 || r[0].toString() != QString::number(i) ||
            r[1].toString() != QStringLiteral("row %1").arg(i) ||
            r[2].toString().toDouble() != i * 0.25)
            ++bad;
    }
    EXPECT_EQ(bad, 0);

    Exporter small;
    small.setSource(2, 3, [](int row, QVariantList& v) {
        v << row * 10 << (row == 1 ? QVariant() : QVariant(QStringLiteral("x%1").arg(row)));
        return true;
    });
    ASSERT_TRUE(small.write(dir.filePath("rows.xlsx"))) << small.errorString().toStdString();
    const QJsonArray x = ReadBack("xlsx", dir.filePath("rows.xlsx")).toArray();
    ASSERT_EQ(x.size(), 4);
    EXPECT_EQ(Texts(x[0]), (QStringList{"Column1", "Column2"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(x[i + 1].toArray()[0].isDouble());
        EXPECT_EQ(x[i + 1].toArray()[0].toInt(), i * 10);
    }
    EXPECT_TRUE(x[2].toArray()[1].isNull());
    ASSERT_TRUE(small.write(dir.filePath("rows.json")));
    const QJsonValue j = ReadBack("json", dir.filePath("rows.json"));
    const QJsonArray recs = j.isArray() ? j.toArray() : j.toObject().begin().value().toArray();
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(recs[2].toObject().value("Column1").toInt(), 20);
    EXPECT_TRUE(recs[1].toObject().value("Column2").isNull());
}

// A row function that fails stops the export: false, the row named, no file.
TEST(Front, RowFunctionFailureFailsTheWrite) {
    QTemporaryDir dir;
    Exporter e;
    e.setSource(QStringList{"a"}, 10, [](int row, QVariantList& v) {
        v << row;
        return row != 4;
    });
    EXPECT_FALSE(e.write(dir.filePath("x.csv")));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("row 5"))) << e.errorString().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));
}

// A string list as one column, into JSON.
TEST(Front, StringListToJson) {
    QTemporaryDir dir;
    Exporter e;
    const QStringList lines{"alpha", "ünïcode \"quoted\"", "", "a,b;c"};
    e.setSource(lines, QStringLiteral("Word"));
    ASSERT_TRUE(e.write(dir.filePath("words.json"))) << e.errorString().toStdString();
    const QJsonValue j = ReadBack("json", dir.filePath("words.json"));
    const QJsonArray recs = j.isArray() ? j.toArray() : j.toObject().begin().value().toArray();
    ASSERT_EQ(recs.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = recs[i].toObject();
        ASSERT_EQ(o.size(), 1);
        const QJsonValue v = o.begin().value();
        // An empty line is an empty text or null.
        EXPECT_EQ(v.isNull() ? QString() : v.toString(), lines[i]) << i;
    }
}

// Failures are false with a message that says what went wrong, and leave
// no file.
TEST(Front, ErrorsComeBackAsFalseAndErrorString) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto rows = [](int row, QVariantList& v) {
        v << row;
        return true;
    };
    Exporter e;
    EXPECT_FALSE(e.write(dir.filePath("nosource.csv")));
    EXPECT_EQ(e.errorString(), QStringLiteral("No source is set."));
    e.setSource(QStringList{"a"}, 3, rows);
    for (const char* ext : {"csv", "xlsx", "json", "pdf"}) {
        const QString bad = dir.filePath("a-file/out.") + QLatin1String(ext);
        EXPECT_FALSE(e.write(bad)) << ext;
        EXPECT_FALSE(e.errorString().isEmpty());
        EXPECT_TRUE(e.errorString().contains(QStringLiteral("a-file")))
            << e.errorString().toStdString();
        EXPECT_FALSE(QFile::exists(bad));
    }
    EXPECT_FALSE(e.write(dir.filePath("out.unknown")));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("setFormat")))
        << e.errorString().toStdString();
    EXPECT_FALSE(e.setFormat(QStringLiteral("nosuchformat")));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("nosuchformat")));
    // After the failures the same exporter writes.
    EXPECT_TRUE(e.write(dir.filePath("ok.csv"))) << e.errorString().toStdString();
    EXPECT_TRUE(e.errorString().isEmpty());
}

// cancel() from the progress signal stops the run before its next row.
TEST(Front, CancelFromTheProgressSignal) {
    QTemporaryDir dir;
    const int n = 5000;
    Exporter e;
    e.setSource(QStringList{"n"}, n, [](int row, QVariantList& v) {
        v << row;
        return true;
    });
    qint64 lastDone = -1, total = -1, emitted = 0;
    bool monotonic = true;
    QObject::connect(&e, &Exporter::progress, [&](qint64 done, qint64 all) {
        ++emitted;
        if (done < lastDone) monotonic = false;
        lastDone = done;
        total = all;
        if (done >= 1000) e.cancel();
    });
    EXPECT_FALSE(e.write(dir.filePath("c.csv")));
    EXPECT_TRUE(e.wasCanceled());
    EXPECT_EQ(e.errorString(), QStringLiteral("Data export was canceled by user."));
    EXPECT_EQ(total, n);
    EXPECT_TRUE(monotonic);
    EXPECT_LT(lastDone, n); // no closing "all done" after the cancel
    EXPECT_GE(e.writtenRows(), 1000);
    EXPECT_LT(e.writtenRows(), n);
    // The next write starts afresh.
    QObject::disconnect(&e, &Exporter::progress, nullptr, nullptr);
    EXPECT_TRUE(e.write(dir.filePath("c.csv")));
    EXPECT_FALSE(e.wasCanceled());
    EXPECT_EQ(e.writtenRows(), n);
}

// setFormat creates the writer with today's defaults; component() changes
// any property of it; classic defaults keep the component's own.
TEST(Front, ComponentAndDefaults) {
    QTemporaryDir dir;
    auto rows = [](int row, QVariantList& v) {
        v << row << QStringLiteral("t%1").arg(row);
        return true;
    };
    Exporter e;
    e.setSource(QStringList{"a", "b"}, 2, rows);
    EXPECT_EQ(e.component(), nullptr);
    ASSERT_TRUE(e.setFormat(QStringLiteral("csv")));
    EXPECT_EQ(e.format(), QStringLiteral("Text"));
    ASSERT_NE(e.component(), nullptr);
    e.component()->Separator = QStringLiteral(";");
    // The format wins over the name's extension.
    ASSERT_TRUE(e.write(dir.filePath("semi.txt")));
    QFile f(dir.filePath("semi.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\"a\";\"b\"\r\n0;\"t0\"\r\n1;\"t1\"\r\n"));

    Exporter c;
    ASSERT_TRUE(c.setFormat(QStringLiteral("txt")));
    c.setClassicDefaults(true); // the writer starts again from the component's defaults
    c.setSource(QStringList{"a", "b"}, 1, rows);
    ASSERT_TRUE(c.write(dir.filePath("classic.txt")));
    QFile g(dir.filePath("classic.txt"));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // UTF-16 with its mark, tab-separated, no header.
    EXPECT_EQ(g.readAll(), QByteArray("\xFF\xFE"
                                      "0\0\t\0t\0"
                                      "0\0\r\0\n\0",
                                      14));
    ASSERT_NE(dynamic_cast<TQVExportToText*>(c.component()), nullptr);
    // The message and progress options are off whatever the caller set.
    c.component()->Options |= soShowMessage;
    c.component()->AnimatedStatus = true;
    ASSERT_TRUE(c.write(dir.filePath("classic.txt")));
    EXPECT_FALSE(c.component()->Has(soShowMessage));
    EXPECT_FALSE(c.component()->AnimatedStatus);
}

// Into a device: a buffer with the format set, a QFile by its name.
TEST(Front, WriteIntoADevice) {
    QTemporaryDir dir;
    Exporter e;
    e.setSource(QStringList{"x"}, 2, [](int row, QVariantList& v) {
        v << row + 1;
        return true;
    });
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(e.write(&buffer));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("setFormat")));
    ASSERT_TRUE(e.setFormat(QStringLiteral("json")));
    ASSERT_TRUE(e.write(&buffer)) << e.errorString().toStdString();
    const QJsonDocument d = QJsonDocument::fromJson(buffer.data());
    const QJsonArray recs = d.isArray() ? d.array() : d.object().begin().value().toArray();
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[1].toObject().value("x").toInt(), 2);

    Exporter byName;
    byName.setSource(QStringList{"x"}, 1, [](int, QVariantList& v) {
        v << 7;
        return true;
    });
    QFile out(dir.filePath("dev.csv"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(byName.write(&out)) << byName.errorString().toStdString();
    out.close();
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("\"x\"\r\n7\r\n"));
}

namespace {

// The dataset over an application's query: counts, moves, goes back, stays
// read-only, and leaves the application's query usable.
TEST_F(FrontDb, DataSetOverAnApplicationQuery) {
    QSqlQuery q(FDb);
    q.setForwardOnly(false);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, customer FROM orders ORDER BY id")));
    ASSERT_TRUE(q.seek(2));
    TSQLDataSet ds(q);
    EXPECT_TRUE(ds.WrapsQuery());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.Fields(0)->Value().toInt(), 1);
    ds.Next();
    ds.Next();
    const TBookmark third = ds.GetBookmark();
    while (!ds.Eof()) ds.Next();
    ds.GotoBookmark(third);
    EXPECT_EQ(ds.Fields(1)->Value().toString(), QStringLiteral("Café, \"Le\" Coin"));
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    ds.Close();
    ds.Open(); // the query is read again after Close
    EXPECT_EQ(ds.Fields(0)->Value().toInt(), 1);
    ds.Close();
    // The application's query still serves its rows.
    ASSERT_TRUE(q.isActive());
    ASSERT_TRUE(q.seek(5));
    EXPECT_EQ(q.value(0).toInt(), 6);

    // A prepared query that has not run is run by Open.
    QSqlQuery p(FDb);
    ASSERT_TRUE(p.prepare(QStringLiteral("SELECT id FROM orders WHERE id > ?")));
    p.addBindValue(4);
    TSQLDataSet prepared(std::move(p));
    prepared.Open();
    EXPECT_EQ(prepared.RecordCount(), 2);
    EXPECT_EQ(prepared.Fields(0)->Value().toInt(), 5);
    // A statement set later replaces the query.
    prepared.SetSQL(QStringLiteral("SELECT 42"));
    EXPECT_FALSE(prepared.WrapsQuery());
    prepared.Open();
    EXPECT_EQ(prepared.Fields(0)->Value().toInt(), 42);
}

} // namespace

// With a message box hook installed (as InstallQtHooks does), a component
// with soShowMessage reports a failure in the box and Execute returns
// normally with erFailed; the exporter shows nothing and returns false.
TEST(Front, MessageBoxesAreTheComponentsPathOnly) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList boxes;
    TPlatformHooks saved = PlatformHooks();
    PlatformHooks().MessageBox = [&](const QString& text, const QString&, TMsgDlgType, int) {
        boxes << text;
        return int(mrOk);
    };
    TQVXStringsDataEngine engine;
    engine.SetStrings({"x"});
    TQVExportToText w;
    w.AnimatedStatus = false;
    ASSERT_TRUE(w.Has(soShowMessage));
    w.ColumnSource = csDataEngine;
    w.SetDataEngine(&engine);
    w.SetFileName(dir.filePath("a-file/out.txt"));
    EXPECT_NO_THROW(w.Execute());
    EXPECT_EQ(w.ExportResult(), erFailed);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error in data export.: ")))
        << boxes[0].toStdString();

    boxes.clear();
    Exporter e;
    e.setSource(QStringList{"x"});
    EXPECT_FALSE(e.write(dir.filePath("a-file/out.txt")));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(e.errorString().isEmpty());
    PlatformHooks() = saved;
}
