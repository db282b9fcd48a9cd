// Values with characters the output code page has no byte for are written
// with '?' and counted in Statistic.ReplacedValues, one per value however
// many characters it loses; titles are not values and do not count.
#include <QVExport/core/ExportDS.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

struct TCase {
    const char* Name;
    TTableTypeExport Type;
    TCharacterSet CharacterSet;
    bool Replaces; // false: the format writes such characters as references
};

class ReplacedValues : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        TQVExportToCellFile_SyncOnRowBatches = false;
    }
    void TearDown() override {
        { QSqlDatabase::database(name).close(); }
        QSqlDatabase::removeDatabase(name);
    }
    // ReplacedValues of a run over the texts (the column's title holds a
    // character no code page here has).
    int Run(const QStringList& texts) {
        QSqlQuery q(QSqlDatabase::database(name));
        EXPECT_TRUE(q.exec(QStringLiteral("DROP TABLE IF EXISTS t")));
        EXPECT_TRUE(q.exec(QString::fromUtf8("CREATE TABLE t (id INTEGER, \"Łąka\" TEXT)")));
        for (int i = 0; i < texts.size(); ++i) {
            q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?)"));
            q.addBindValue(i);
            q.addBindValue(texts[i]);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        TSQLDataSet ds(name);
        ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY id"));
        ds.Open();
        std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(GetParam().Type));
        w->Options &= ~TQVOptions(soShowMessage);
        w->AnimatedStatus = false;
        w->ColumnSource = csDataSet;
        w->SetDataSet(&ds);
        w->AddDefaultExtension = false;
        w->SetFileName(dir.filePath(QStringLiteral("out%1").arg(++runs)));
        w->AddTitle = true;
        w->CharacterSet = GetParam().CharacterSet;
        w->Execute();
        EXPECT_EQ(w->ExportResult(), erCompleted);
        return w->Statistic.ReplacedValues;
    }
    QString name;
    QTemporaryDir dir;
    int runs = 0;
};

TEST_P(ReplacedValues, CountsValuesOutsideTheCodePage) {
    const bool unicode = !GetParam().Replaces;
    // Ż, ł and ć have no byte in Windows-1252, OEM 437 or EBCDIC: one value.
    EXPECT_EQ(Run({QString::fromUtf8("Żółć"), QString::fromUtf8("Café"), QStringLiteral("plain")}),
              unicode ? 0 : 1);
    // é has a byte in all of them; a character beyond the BMP has none.
    EXPECT_EQ(Run({QString::fromUtf8("Café"), QStringLiteral("plain")}), 0);
    EXPECT_EQ(Run({QString::fromUtf8("x\U0001F600"), QString::fromUtf8("Żó")}), unicode ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Writers, ReplacedValues,
                         ::testing::Values(TCase{"TextAnsi", teText, csANSI_WINDOWS, true},
                                           TCase{"TextOem", teText, csASCII_MSDOS, true},
                                           TCase{"TextEbcdic", teText, csEBCDIC, true},
                                           TCase{"TextUtf8", teText, csUTF8, false},
                                           TCase{"SqlAnsi", teSQL, csANSI_WINDOWS, true},
                                           TCase{"SqlOem", teSQL, csASCII_MSDOS, true},
                                           TCase{"HtmlAnsi", teHTML, csANSI_WINDOWS, false},
                                           TCase{"HtmlOem", teHTML, csASCII_MSDOS, false},
                                           TCase{"HtmlUnicode", teHTML, csUnicode, false},
                                           TCase{"TextUnicode", teText, csUnicode, false},
                                           TCase{"SylkAnsi", teSYLK, csANSI_WINDOWS, true},
                                           TCase{"DifAnsi", teDIF, csANSI_WINDOWS, true}),
                         [](const ::testing::TestParamInfo<TCase>& i) {
                             return std::string(i.param.Name);
                         });

} // namespace
