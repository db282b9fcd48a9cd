// The exporter over item models: header captions as titles, the rows of a
// selection, values read back by openpyxl and Python's csv.
#include "../test_front_util.h"

#include <QVExport/front/QVXExporter.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;
using QVXTest::ReadBack;
using QVXTest::Texts;

namespace {

// Four rows of an order table with typed display values.
void FillOrders(QStandardItemModel& m) {
    // Setting four labels on the empty model also gives it four columns, so the rows appended
    // below line up with the captions.
    m.setHorizontalHeaderLabels({"Order", "Customer", "Amount", "Note"});
    // The texts hold what CSV has to quote: a comma, a double quote and a line break. The null
    // QString is still a valid QVariant, so that cell holds an empty text. 1e6 is there because
    // its display text, 1e+06, differs from the plain 1000000.
    const QVariant rows[4][4] = {{1001, "Alpha", 12.5, "plain"},
                                 {1002, "Bergström, AB", 0.1, "quote \" inside"},
                                 {1003, "日本語", -7.0, QString()},
                                 {1004, "Delta", 1e6, "line\nbreak"}};
    for (const auto& r : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : r) {
            auto* i = new QStandardItem;
            // Storing the QVariant itself keeps the int or double type; the item constructor that
            // takes a string would turn the amounts into texts.
            i->setData(v, Qt::DisplayRole);
            items << i;
        }
        // The model takes ownership of the items, so nothing here deletes them.
        m.appendRow(items);
    }
}

// The model's display text of a cell as openpyxl or csv gives it back.
QString CellText(const QJsonValue& v) {
    // openpyxl gives None for an empty cell, which arrives as JSON null. An empty QString compares
    // equal to the empty Note of order 1003.
    if (v.isNull()) return {};
    if (v.isDouble()) return QString::number(v.toDouble());
    return v.toString();
}

TEST(FrontModels, StandardItemModelWithCaptionsToXlsxAndCsv) {
    QTemporaryDir dir;
    QStandardItemModel model;
    FillOrders(model);
    Exporter e;
    e.setSource(&model);
    // One exporter writes both files, and the suffix of the path is the only difference between
    // the two calls.
    for (const char* kind : {"xlsx", "csv"}) {
        SCOPED_TRACE(kind);
        const QString f = dir.filePath(QStringLiteral("orders.") + QLatin1String(kind));
        ASSERT_TRUE(e.write(f)) << e.errorString().toStdString();
        // The count covers data rows without the title row, hence 4 here and 5 rows in the file
        // that is read back.
        EXPECT_EQ(e.writtenRows(), 4);
        QString err;
        const QJsonArray rows = ReadBack(QLatin1String(kind), f, &err).toArray();
        ASSERT_EQ(rows.size(), 5) << err.toStdString();
        EXPECT_EQ(Texts(rows[0]), (QStringList{"Order", "Customer", "Amount", "Note"}));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Row 0 of the file is the title row, so model row r is found at r + 1.
                const QJsonValue got = rows[r + 1].toArray()[c];
                const QString want = model.index(r, c).data().toString();
                // Numbers may come back as numbers or as texts of their own
                // form (1000000 for 1e+06).
                bool isNumber = false;
                // The model's text decides how to compare: "1e+06" parses, so 1000000 from the
                // file matches by value, while "Alpha" or the empty note does not parse and is
                // compared as text.
                const double number = want.toDouble(&isNumber);
                if (got.isDouble())
                    EXPECT_DOUBLE_EQ(got.toDouble(), number) << r << "," << c;
                else if (isNumber)
                    EXPECT_DOUBLE_EQ(got.toString().toDouble(), number) << r << "," << c;
                else
                    EXPECT_EQ(CellText(got), want) << r << "," << c;
            }
    }
}

// Writers that name values take the model's header texts as names.
TEST(FrontModels, JsonKeysAndXmlElementsAreTheHeaderTexts) {
    QTemporaryDir dir;
    QStandardItemModel model;
    FillOrders(model);
    Exporter e;
    e.setSource(&model);
    const QString json = dir.filePath(QStringLiteral("orders.json"));
    ASSERT_TRUE(e.write(json)) << e.errorString().toStdString();
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << bytes.left(200).toStdString();
    // The rows may be the top-level array or an array inside an object. If neither is found, rows
    // stays empty and the size check below stops the test before rows[0] is used.
    QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray();
    if (doc.isObject())
        for (const QJsonValue v : doc.object())
            if (v.isArray()) rows = v.toArray();
    ASSERT_EQ(rows.size(), 4) << bytes.left(300).toStdString();
    EXPECT_EQ(rows[0].toObject().keys(),
              (QStringList{"Amount", "Customer", "Note", "Order"})); // sorted by Qt
    const QString xml = dir.filePath(QStringLiteral("orders.xml"));
    ASSERT_TRUE(e.write(xml)) << e.errorString().toStdString();
    QFile x(xml);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    const QByteArray xmlBytes = x.readAll();
    // Rows name their values by the attribute names of the metadata.
    EXPECT_TRUE(xmlBytes.contains("attrname=\"Customer\"")) << xmlBytes.left(400).toStdString();
    // The leading space and the trailing =" match a whole attribute name on a row, which the
    // attrname entry checked above cannot satisfy.
    EXPECT_TRUE(xmlBytes.contains(" Customer=\"")) << xmlBytes.toStdString();
    EXPECT_FALSE(xmlBytes.contains(" Field1=\"")) << xmlBytes.toStdString();
}

// With a selection model only rows with a selected cell are written, in
// model order; without one, all of them again.
TEST(FrontModels, SelectedRowsOnly) {
    QTemporaryDir dir;
    QStandardItemModel model;
    FillOrders(model);
    QItemSelectionModel selection(&model);
    // The later row is selected first and by a single cell, the earlier one as a whole row. The
    // file must still give 1002 before 1004, which shows that model order counts and that one cell
    // is enough.
    selection.select(model.index(3, 1), QItemSelectionModel::Select);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Exporter e;
    e.setSource(&model, &selection);
    ASSERT_TRUE(e.write(dir.filePath("sel.csv"))) << e.errorString().toStdString();
    const QJsonArray rows = ReadBack("csv", dir.filePath("sel.csv")).toArray();
    // One title row and the two selected rows.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("1002"));
    EXPECT_EQ(rows[2].toArray()[0].toString(), QStringLiteral("1004"));
    EXPECT_EQ(rows[2].toArray()[3].toString(), QStringLiteral("line\nbreak"));
    // Setting the source again without a selection model drops the earlier selection, so the same
    // exporter now writes the title and four rows.
    e.setSource(&model);
    ASSERT_TRUE(e.write(dir.filePath("all.csv")));
    EXPECT_EQ(ReadBack("csv", dir.filePath("all.csv")).toArray().size(), 5);
}

// A SQL table model goes through its query (the headless path): numbers
// are numeric cells.
TEST(FrontModels, SqlTableModelThroughItsQuery) {
    QTemporaryDir dir;
    {
        // The inner block makes the model, the query and the connection handle go out of scope
        // before removeDatabase below; Qt warns about a connection that is removed while still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "frontmodels");
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE t (n INTEGER, x REAL, s TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO t VALUES (1, 0.5, 'a'), (2, 1.5, 'b'), (3, 2.5, NULL)"));
        QSqlTableModel model(nullptr, db);
        model.setTable("t");
        ASSERT_TRUE(model.select());
        // Only the third caption is overridden, so the expected titles mix column names of the
        // query (n, x) with a header text set on the model (Text).
        model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Text"));
        Exporter e;
        e.setSource(&model);
        ASSERT_TRUE(e.write(dir.filePath("t.xlsx"))) << e.errorString().toStdString();
        const QJsonArray rows = ReadBack("xlsx", dir.filePath("t.xlsx")).toArray();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(Texts(rows[0]), (QStringList{"n", "x", "Text"}));
        for (int i = 0; i < 3; ++i) {
            const QJsonArray r = rows[i + 1].toArray();
            // A number written as text would arrive as a JSON string and fail here, before the
            // values are compared.
            ASSERT_TRUE(r[0].isDouble() && r[1].isDouble());
            EXPECT_EQ(r[0].toInt(), i + 1);
            EXPECT_DOUBLE_EQ(r[1].toDouble(), i + 0.5);
        }
        // The NULL is in the last column of the last row, so the reader may give a shorter row or
        // a null cell; both count as empty.
        EXPECT_TRUE(rows[3].toArray().size() < 3 || rows[3].toArray()[2].isNull());
    }
    QSqlDatabase::removeDatabase("frontmodels");
}

} // namespace
