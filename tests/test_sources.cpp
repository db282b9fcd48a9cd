// The dataset engine: positions, selected records and default columns.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QBuffer>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Record i holds i, "p" and i, i * 1.5 and 0.5, so the expected texts can be worked out by hand:
// record 3 is 3, p3, 4.5, 0.5. The caller owns the dataset, which is already open.
std::unique_ptr<TMemDataSet> People(int n) {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds->AddFieldDef(QStringLiteral("NAME"), ftString, 10);
    TField* amount = ds->AddFieldDef(QStringLiteral("AMOUNT"), ftFloat);
    // Only AMOUNT gets a precision; RATE keeps the default so that the column test can tell the
    // two cases apart.
    amount->SetPrecision(4);
    ds->AddFieldDef(QStringLiteral("RATE"), ftFloat);
    ds->Open();
    for (int i = 1; i <= n; ++i) ds->AppendRecord({i, QStringLiteral("p%1").arg(i), i * 1.5, 0.5});
    return ds;
}

// Runs the text writer into memory with no title and default separators, so the result is just the
// records, tab-separated with a CRLF after each.
QString Export(TDataSet& ds, bool selected = false) {
    TQVExportToText w;
    // Clears the one flag and keeps the other defaults, so no message interrupts an unattended
    // run.
    w.Options &= ~TQVOptions(soShowMessage);
    w.CharacterSet = csUTF8;
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    w.SelectedRecord = selected;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    w.SaveToStream(&out);
    EXPECT_EQ(w.ExportResult(), erCompleted);
    return QString::fromUtf8(out.data().mid(3)); // after the byte-order mark
}

} // namespace

TEST(DatasetEngine, ExportsFromTheFirstAndRestoresThePosition) {
    auto ds = People(7);
    ds->First();
    // Four steps from record 1 reach record 5, a position that is neither end, so both a start
    // from the cursor and a cursor left at the end would be noticed.
    for (int i = 0; i < 4; ++i) ds->Next();
    ASSERT_EQ(ds->RecNo(), 5);
    const QString text = Export(*ds);
    EXPECT_TRUE(text.startsWith(QStringLiteral("1\tp1\t1.5\t0.5\r\n"))) << qPrintable(text);
    // One line end per record shows that all seven were written, not just those from the cursor
    // on.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 7);
    EXPECT_EQ(ds->RecNo(), 5);
}

TEST(DatasetEngine, SelectedRecordIsTheCurrentOne) {
    auto ds = People(7);
    ds->First();
    ds->Next();
    // First and two steps select record 3, which the expected line identifies by its ID and by 3 *
    // 1.5 = 4.5.
    ds->Next();
    EXPECT_EQ(Export(*ds, true), QStringLiteral("3\tp3\t4.5\t0.5\r\n"));
    TQVXDatasetDataEngine e;
    e.SetDataset(ds.get());
    e.SelectedRecords = true;
    // With SelectedRecords set the engine counts one record, although the dataset has seven.
    EXPECT_EQ(e.RecordCount(), 1);
    EXPECT_TRUE(e.SelectedRecordIsSupported());
}

TEST(DatasetEngine, DefaultColumnsFromFields) {
    auto ds = People(2);
    ds->Fields(1)->SetDisplayLabel(QStringLiteral("Name"));
    // A hidden field still gets a column, with Visible false, which is why four columns are
    // expected below.
    ds->Fields(1)->SetVisible(false);
    TQVXDatasetDataEngine e;
    e.SetDataset(ds.get());
    TQVXColumns cols(nullptr);
    TQVXColumnBands bands(nullptr);
    e.FillColumns(&cols, &bands, false);
    ASSERT_EQ(cols.Count(), 4);
    EXPECT_EQ(cols[0]->DataType, ctInteger);
    EXPECT_EQ(cols[0]->Alignment, taRightJustify);
    EXPECT_EQ(cols[1]->Title.Caption, QStringLiteral("Name"));
    EXPECT_FALSE(cols[1]->Visible);
    EXPECT_EQ(cols[1]->Width, 10);
    EXPECT_EQ(cols[2]->Precision, 4);
    EXPECT_EQ(cols[3]->Precision, 0); // the default precision 15 gives 0
    EXPECT_EQ(cols[2]->DataType, ctDouble);
    EXPECT_EQ(bands.Count(), 0);
    // With true the order is reversed: the last field, RATE, comes first. It also shows that the
    // columns of the first call do not stay in front.
    e.FillColumns(&cols, &bands, true);
    EXPECT_EQ(cols[0]->FieldName, QStringLiteral("RATE"));
    // Freeing the dataset empties the engine's reference.
    EXPECT_EQ(e.RecordCount(), 2);
    // The engine outlives the dataset here. The count was asked just before, while the dataset
    // still existed, so the last check can only be met from a stored number.
    ds.reset();
    EXPECT_EQ(e.GetDataset(), nullptr);
    EXPECT_TRUE(e.Eof());
    EXPECT_EQ(e.RecordCount(), 2); // the cached count stays
}

TEST(DatasetEngine, SqliteTableWithDeclaredTypes) {
    // A named connection keeps this test apart from the default one; the same name is needed to
    // remove it at the end.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("engine-test"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        // The block ends the query's life before the connection is closed; the dataset below has
        // its own block for the same reason.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE t (id INTEGER, born DATE, at DATETIME, price CURRENCY, note MEMO)")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO t VALUES (1, '2024-02-29', '2024-02-29 13:14:15', 12.5, 'a'), "
            "(2, NULL, NULL, NULL, NULL)")));
    }
    {
        TSQLDataSet ds(db);
        // An in-memory database exists only within its connection, so the dataset has to work on
        // this db and cannot open its own.
        ds.SetTableName(QStringLiteral("t"));
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), 2);
        TQVExportToText w;
        w.CharacterSet = csUTF8;
        w.ColumnSource = csDataSet;
        w.SetDataSet(&ds);
        w.DataFormats.DateOrder = doYMD;
        w.DataFormats.DateSeparator = u'-';
        w.DataFormats.LeadingZerosInDate = true;
        w.DataFormats.FourDigitYear = true;
        w.DataFormats.TimeSeparator = u':';
        w.DataFormats.DecimalSeparator = u'.';
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        w.SaveToStream(&out);
        // The declared column types decide the texts: DATE shows no time, DATETIME does. The four
        // NULLs of the second record become empty fields, leaving its four tabs.
        EXPECT_EQ(QString::fromUtf8(out.data().mid(3)),
                  QStringLiteral("1\t2024-02-29\t2024-02-29 13:14:15\t12.5\ta\r\n2\t\t\t\t\r\n"));
    }
    db.close();
    // The local handle must be released before removeDatabase, otherwise Qt warns that the
    // connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("engine-test"));
}
