// The values on their way from a query to the writers: the lengths SQLite
// counts for integers and dates without converting them, and the ISO texts
// of dates and times written from the stored values.
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/writers/QVX2JSON.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace QVX;

namespace {

// Each test gets a SQLite database of its own in memory. The fixture keeps the connection's name
// and no handle: an in-memory database belongs to its connection, so Exec and a TSQLDataSet must
// both go by this name to see the same tables.
class SQLiteExtents : public ::testing::Test {
protected:
    void SetUp() override {
        name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
    }
    // Qt wants no query or handle in use when a connection is removed. The handle of SetUp, the
    // queries of Exec and the data sets of the tests are locals, gone by the time this runs.
    void TearDown() override { QSqlDatabase::removeDatabase(name); }
    // The assertion leaves this helper, not the test that calls it: a failed statement is recorded
    // and the test goes on.
    void Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    QString name;
};

// One value per table, so that no longer value of another record hides a
// length counted wrong.
TEST_F(SQLiteExtents, IntegersAndDatesCountAsTheirTexts) {
    struct Case {
        const char* Declared;
        const char* Literal;
    };
    // The integers stand where the length changes or a type ends: 9 and 10 differ by a digit, a
    // minus adds one, and the two ends of 64 bits take 19 and 20 characters.
    const Case cases[] = {
        {"INTEGER", "0"},
        {"INTEGER", "9"},
        {"INTEGER", "10"},
        {"INTEGER", "-1"},
        {"INTEGER", "-10"},
        {"INTEGER", "2147483647"},
        {"INTEGER", "-2147483648"},
        {"INTEGER", "2147483648"}, // beyond an int in an INTEGER column
        {"SMALLINT", "-32768"},
        {"BIGINT", "9223372036854775807"},
        {"BIGINT", "-9223372036854775808"},
        {"BIGINT", "1000000000000000000"},
        {"DATE", "'2024-03-05'"},
        {"DATE", "'0999-12-31'"},
        {"DATE", "'0001-01-01'"},
        {"DATE", "'0000-01-01'"}, // no such year: kept as text
        {"DATE", "'2024-02-30'"}, // no such day
        {"DATE", "'2024-3-5'"},
        {"DATE", "'2024-03-05 10:20:30'"},
        {"DATE", "45000"},
        {"DATE", "'２０２４-03-05'"}, // digits of another script
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString table = QStringLiteral("t%1").arg(k++);
        // SQLite gives a column declared DATE numeric affinity: '2024-03-05' does not read as a
        // number and stays text, while 45000 is stored as an integer.
        Exec(QStringLiteral("CREATE TABLE %1 (v %2)").arg(table, QLatin1String(c.Declared)));
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, QLatin1String(c.Literal)));
        TSQLDataSet ds(name);
        ds.SetTableName(table);
        ds.Open();
        int chars = 0, bytes = 0;
        // The expected lengths come from the value the data set hands out, so the cases above need
        // none written beside them.
        ValueTextLength(ds.Fields(0)->Value(), chars, bytes);
        std::vector<TSQLDataSet::TTextExtent> counted;
        ASSERT_TRUE(ds.MeasureFieldTexts({0}, counted)) << c.Literal;
        ASSERT_EQ(counted.size(), 1u);
        EXPECT_TRUE(counted[0].Measured) << c.Literal;
        EXPECT_EQ(counted[0].Chars, chars) << c.Declared << " " << c.Literal;
        EXPECT_EQ(counted[0].Utf8Bytes, bytes) << c.Declared << " " << c.Literal;
    }
}

// Columns a writer leaves out (nullptr) are not measured, by the database
// or by walking the records.
TEST_F(SQLiteExtents, ColumnsLeftOutAreNotMeasured) {
    // SQLite does not enforce the 3 of VARCHAR(3), so the 6 expected below comes from the stored
    // text and not from the declared size.
    Exec(QStringLiteral("CREATE TABLE t (a VARCHAR(3), b INTEGER)"));
    Exec(QStringLiteral("INSERT INTO t VALUES ('abcdef', 123456)"));
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    TQVXDatasetDataEngine engine;
    engine.SetDataset(&ds);
    TQVXColumns columns(nullptr);
    TQVXColumnBands bands(nullptr);
    engine.FillColumns(&columns, &bands, false);
    ASSERT_EQ(columns.Count(), 2);
    // The nullptr keeps its place, so results line up with columns by index. 123456 also has 6
    // characters, so a 0 at index 1 shows that b was skipped.
    const std::vector<TQVXColumn*> some{columns[0], nullptr};
    // The second call names the base class, which bypasses virtual dispatch and runs the base
    // version on the same engine.
    for (const auto& r :
         {engine.MeasureTexts(some), engine.TQVXCustomDataEngine::MeasureTexts(some)}) {
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].Chars, 6);
        EXPECT_EQ(r[1].Chars, 0);
    }
    int walks = 0;
    engine.OnFirst = [&](QObject*) { ++walks; };
    const auto none = engine.TQVXCustomDataEngine::MeasureTexts({nullptr, nullptr});
    EXPECT_EQ(walks, 0) << "the records were walked for nothing";
    EXPECT_EQ(none[0].Chars + none[1].Chars, 0);
}

TEST(ISOTexts, DatesAndTimesFromTheirValues) {
    struct Case {
        QVariant Value;
        const char* Text;
    };
    // Milliseconds appear when they are not zero, and then as three digits: 5 gives .005 and 120
    // keeps its last zero. Null dates and times, and a value that is neither, give an empty text.
    const Case cases[] = {
        {QDate(2024, 3, 5), "2024-03-05"},
        {QDate(999, 12, 31), "0999-12-31"},
        {QDate(1, 1, 1), "0001-01-01"},
        {QDate(12345, 6, 7), "12345-06-07"},
        {QDate(), ""},
        {QTime(0, 0), "00:00:00"},
        {QTime(23, 59, 58, 5), "23:59:58.005"},
        {QTime(9, 8, 7, 120), "09:08:07.120"},
        {QTime(), ""},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 500)), "2024-12-31 23:59:58.500"},
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "1899-12-30 00:00:00"},
        {QDateTime(), ""},
        {QVariant(42), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ISO8601Text(c.Value, u' ').toStdString(), c.Text) << c.Value.typeName();
    // A field type picks the date, the time or both from one value; with no separator given, T
    // joins them.
    const QDateTime dt(QDate(2024, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(ISO8601Text(ftDate, dt).toStdString(), "2024-01-02");
    EXPECT_EQ(ISO8601Text(ftTime, dt).toStdString(), "03:04:05");
    EXPECT_EQ(ISO8601Text(ftDateTime, dt).toStdString(), "2024-01-02T03:04:05");
    EXPECT_EQ(ISO8601Text(QDate(2024, 1, 2)).toStdString(), "2024-01-02");
}

// Numbers of SQL and JSON read back to the same double in the shortest
// text, written as Qt writes it: random bit patterns, decimal fractions,
// powers of ten times small numbers, and the edges.
TEST(ShortestDoubles, AsQtWritesThem) {
    // The fixed seed repeats the same bit patterns on each run, so a failure can be reproduced.
    std::mt19937_64 gen(20261221);
    std::vector<double> values{0.0,
                               -0.0,
                               0.1,
                               1e-4,
                               1.25e-4,
                               1e5,
                               123456789012345678.0,
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    // Raw bits spread over the whole range of exponents, subnormals included; about one pattern in
    // 2048 is an infinity or a NaN.
    for (int i = 0; i < 100000; ++i) {
        const quint64 bits = gen();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
    }
    std::uniform_int_distribution<long long> mantissa(-100000000LL, 100000000LL);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 50000; ++i) {
        values.push_back(double(mantissa(gen)) * std::pow(10.0, exponent(gen)));
        values.push_back(double(mantissa(gen)) / (1 + i % 1000));
    }
    // The range runs past both ends of a double: 1e-325 becomes zero and 1e309 infinity.
    for (int e = -325; e <= 309; ++e)
        for (int k : {1, 5, 12, 999}) values.push_back(k * std::pow(10.0, e));
    int wrong = 0;
    for (double d : values) {
        const QString ours = ShortestDoubleText(d);
        const QString qt = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // Comparing texts also tells -0.0 from 0.0 and lets a NaN match. All differences are
        // counted, but the first five alone are printed.
        if (ours != qt && ++wrong <= 5)
            ADD_FAILURE() << ours.toStdString() << " instead of " << qt.toStdString();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
