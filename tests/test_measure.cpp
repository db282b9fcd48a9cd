// Longest texts of columns: what the database counts for query datasets is
// what walking the records gives; field types of PostgreSQL columns.
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngDB.h>

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace QVX;

namespace {

// Turns the extents into one string, so that two lists are compared whole and a failure prints
// readable numbers. Extents of 8 characters in 15 bytes and 3 in 3 read "(8,15)(3,3)".
std::string Show(const std::vector<TQVXTextExtent>& v) {
    std::string s;
    for (const TQVXTextExtent& e : v)
        s += "(" + std::to_string(e.Chars) + "," + std::to_string(e.Utf8Bytes) + ")";
    return s;
}

// An engine over a dataset with its default columns; counts its passes.
struct Measured {
    // The dataset must be set before FillColumns, which derives the columns from it. Cols holds
    // plain pointers to objects owned by Columns, so they stay valid while Columns is not rebuilt.
    // The OnFirst handler keeps a pointer to this object, which therefore must not be copied or
    // moved.
    explicit Measured(TDataSet* ds) : Columns(nullptr), Bands(nullptr) {
        Engine.SetDataset(ds);
        Engine.OnFirst = [this](QObject*) { ++Firsts; };
        Engine.FillColumns(&Columns, &Bands, false);
        for (const auto& c : Columns) Cols.push_back(c.get());
    }
    // Takes the engine's own way, which may hand the counting to the database.
    std::vector<TQVXTextExtent> Asked() { return Engine.MeasureTexts(Cols); }
    // The qualified name skips the override and runs the base class's version, which walks the
    // records. It serves as the reference result. A walk raises Firsts, so tests that check the
    // counter do so before calling this.
    std::vector<TQVXTextExtent> Walked() { return Engine.TQVXCustomDataEngine::MeasureTexts(Cols); }
    TQVXDatasetDataEngine Engine;
    TQVXColumns Columns;
    TQVXColumnBands Bands;
    std::vector<TQVXColumn*> Cols;
    // Zero after Asked means that the database did all the counting; one means a single walk over
    // the records.
    int Firsts = 0;
};

class SQLiteMeasure : public ::testing::Test {
protected:
    void SetUp() override {
        // An in-memory SQLite database belongs to its connection. A fresh connection name per test
        // therefore gives each test an empty database, and everything that touches it must go
        // through this name.
        name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        // The everyday table, a column of numeric affinity that keeps what
        // it is given, and an undeclared one.
        Exec("CREATE TABLE t (i INTEGER, tx TEXT, v VARCHAR(40), r REAL, d DATE, dt DATETIME, "
             "bo BOOLEAN, b BLOB, j JSON, u)");
        Exec("CREATE TABLE empty (a TEXT, b INTEGER)");
    }
    // Runs after the test body's locals are destroyed, so no dataset still uses the connection
    // when it is removed.
    void TearDown() override { QSqlDatabase::removeDatabase(name); }
    void Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name));
        // ASSERT leaves this helper and not the calling test; a failed statement is recorded and
        // the test goes on.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
    // The records are built for the expected numbers. The first holds a 16-character text in tx
    // and 16 characters in v, the second is all NULL, and the third has 300 letters in tx and two
    // emoji in v. The last stores values of other kinds than its columns declare.
    void Fill() {
        Exec(QStringLiteral("INSERT INTO t VALUES (1, 'quote \"'' , ; <b>', 'Ωμέγα Привет 日本語', "
                            "1.5, '2024-03-05', '2024-03-05 10:20:30', 1, x'00ff10', 12, 7)"));
        Exec("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        Exec(QStringLiteral("INSERT INTO t VALUES (-123456789012, '%1', '😀😀 a', 1e300, 'soon', "
                            "'2024-12-31T23:59:58.5', 0, 'text in a blob', '{\"a\": [1, 2]}', "
                            "0.1)")
                 .arg(QString(300, u'x')));
        // Text with a zero character, a blob in a text column, a real in
        // the numeric column, an integer date.
        Exec("INSERT INTO t VALUES (2, 'a' || char(0) || 'bc', x'414243', 2, 45000, 1.25, 'yes', "
             "123, 2.5e-7, x'0001')");
    }
    QString name;
};

TEST_F(SQLiteMeasure, DatabaseCountsWhatWalkingGives) {
    Fill();
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    ds.Next(); // any current record
    Measured m(&ds);
    const auto asked = m.Asked();
    // Checked before Walked, which would raise the counter itself. The position is checked as
    // well, since measuring must leave the current record where it was.
    EXPECT_EQ(m.Firsts, 0) << "the records were walked";
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Show(asked), Show(m.Walked()));
    // Values of known lengths: the long text, Greek/Cyrillic/CJK, emoji as
    // surrogate pairs, bytes of the blob.
    ASSERT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked[1].Chars, 300);
    // Five Greek, six Cyrillic and three CJK characters with two blanks make 16. In UTF-8 that is
    // 10 + 12 + 9 + 2 = 33 bytes.
    EXPECT_EQ(asked[2].Chars, 16);
    EXPECT_EQ(asked[2].Utf8Bytes, 33);
    // The longest value of the blob column is 'text in a blob', 14 characters that were stored as
    // text.
    EXPECT_EQ(asked[7].Chars, 14);
}

TEST_F(SQLiteMeasure, QueriesWithRepeatedNamesAndTrailingCommentsAreCounted) {
    Fill();
    TSQLDataSet ds(name);
    // To count, the statement has to be usable inside another one. Two columns share the name tx,
    // which makes a reference by name ambiguous, and the trailing comment would swallow a closing
    // parenthesis put on the same line.
    ds.SetSQL(QStringLiteral("SELECT a.tx, b.tx, a.v || b.v, length(a.tx) FROM t a JOIN t b "
                             "ON a.i = b.i ORDER BY 1 -- two copies"));
    ds.Open();
    Measured m(&ds);
    ASSERT_EQ(m.Cols.size(), 4u);
    const auto asked = m.Asked();
    EXPECT_EQ(m.Firsts, 0);
    EXPECT_EQ(Show(asked), Show(m.Walked()));
    // The record with the long text joins with itself, as its i is unique. The record with NULL in
    // i drops out, because NULL equals nothing in a join.
    EXPECT_EQ(asked[0].Chars, 300);
}

TEST_F(SQLiteMeasure, EmptyTablesAndNullsMeasureZero) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("empty"));
    ds.Open();
    Measured m(&ds);
    const auto asked = m.Asked();
    EXPECT_EQ(m.Firsts, 0);
    // A maximum over no records is NULL in SQL; it has to arrive here as zero and not as a failed
    // count that starts a walk.
    EXPECT_EQ(Show(asked), "(0,0)(0,0)");
    EXPECT_EQ(Show(asked), Show(m.Walked()));

    Exec("INSERT INTO empty VALUES (NULL, NULL)");
    // Reopening makes the dataset run its query again and see the new record. One record of NULLs
    // must measure the same as no record.
    ds.Close();
    ds.Open();
    EXPECT_EQ(Show(m.Asked()), "(0,0)(0,0)");
}

TEST_F(SQLiteMeasure, WalksWhatTheDatabaseCannotCount) {
    Fill();
    // A statement that cannot be a subquery.
    TSQLDataSet pragma(name);
    pragma.SetSQL(QStringLiteral("PRAGMA table_info(t)"));
    pragma.Open();
    Measured p(&pragma);
    const auto asked = p.Asked();
    // One pass serves all columns of the statement; the counter would show more if each column
    // were walked by itself.
    EXPECT_EQ(p.Firsts, 1);
    EXPECT_EQ(Show(asked), Show(p.Walked()));

    // Selected records: the current record alone.
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    Measured m(&ds);
    // With SelectedRecords set, the result depends on the dataset's position. Open stands on the
    // first record and two calls of Next lead to the third.
    m.Engine.SelectedRecords = true;
    ds.Next();
    ds.Next(); // the record with the long text
    const auto selected = m.Asked();
    EXPECT_EQ(selected[1].Chars, 300);
    // Two emoji take two UTF-16 units each, then a blank and a letter: 6. The 16 characters of the
    // first record would show up here if more than the current record were measured.
    EXPECT_EQ(selected[2].Chars, 6);
    ds.First(); // a record with short texts
    // Measuring again after First gives the first record's 16 characters, so the earlier 300 is
    // not kept from the call before.
    EXPECT_EQ(m.Asked()[1].Chars, 16);
}

TEST_F(SQLiteMeasure, ColumnsWithoutFieldsMeasureZero) {
    Fill();
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    Measured m(&ds);
    // A system variable and a constant named like fields.
    m.Columns.Items(1)->ColumnKind = ckSysVar;
    m.Columns.Items(2)->ColumnKind = ckConstant;
    // Both columns still bear the names of fields with long texts. The kind decides, not the name,
    // so they measure zero while the first column, still a field, is measured as usual.
    const auto asked = m.Asked();
    EXPECT_EQ(Show({asked[1], asked[2]}), "(0,0)(0,0)");
    EXPECT_GT(asked[0].Chars, 0);
}

TEST(MemMeasure, OtherDatasetsAreWalked) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("S"), ftString);
    ds.AddFieldDef(QStringLiteral("B"), ftBlob);
    ds.Open();
    ds.AppendRecord({QStringLiteral("Ωμέγα 😀"), QByteArray("abc")});
    ds.AppendRecord({QVariant(), QVariant()});
    Measured m(&ds);
    // The Greek word, a blank and one emoji are 5 + 1 + 2 = 8 UTF-16 units and 10 + 1 + 4 = 15
    // bytes of UTF-8. The blob counts its three bytes, and the record of NULLs adds nothing.
    EXPECT_EQ(Show(m.Asked()), "(8,15)(3,3)");
    EXPECT_EQ(m.Firsts, 1);
}

// ---------------------------------------------------------------------------
// PostgreSQL: a cluster of its own in a temporary folder, on a unix socket.

class PostgreSQL : public ::testing::Test {
protected:
    static QString Bin(const char* tool) {
        return QStringLiteral("/usr/lib/postgresql/15/bin/") + QLatin1String(tool);
    }
    // The server refuses to run as root: as root, tools run as postgres.
    static bool RunAsPostgres(const QStringList& args) {
        QProcess p;
        // Merging the channels puts error output into Log too, where the skip message of SetUp
        // picks it up.
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--")} +
                        args);
        else
            p.start(args.first(), args.mid(1));
        // A program that does not start within 10 seconds or finish within 60 counts as failed.
        // Log is not filled in that case.
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return false;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            Log = p.readAll();
            return false;
        }
        return true;
    }
    // Runs once for the whole suite, as creating a cluster is slow. Trouble here does not fail
    // anything: Started stays false, Log keeps the reason where there is one, and every test then
    // skips itself in SetUp.
    static void SetUpTestSuite() {
        if (!QFile::exists(Bin("initdb")) || !QFile::exists(Bin("pg_ctl"))) {
            Log = "no PostgreSQL binaries";
            return;
        }
        Dir = std::make_unique<QTemporaryDir>();
        const QString d = Dir->path();
        // The temporary folder belongs to root at this point, but initdb and the server run as
        // postgres and must be able to write into it.
        if (geteuid() == 0 &&
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), d}) != 0) {
            Log = "no postgres user";
            return;
        }
        // Encoding and locale are fixed so that character counts do not depend on the machine's
        // settings. With trust, the tests log in without a password.
        if (!RunAsPostgres({Bin("initdb"), QStringLiteral("-D"), d + QStringLiteral("/data"),
                            QStringLiteral("-E"), QStringLiteral("UTF8"),
                            QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-A"),
                            QStringLiteral("trust"), QStringLiteral("-U"),
                            QStringLiteral("postgres")}))
            return;
        // The -w switch waits until the server accepts connections, so Started is not set too
        // early. The socket lies in the temporary folder and no TCP address is listened on, which
        // avoids clashes with another server on the machine.
        Started = RunAsPostgres(
            {Bin("pg_ctl"), QStringLiteral("-D"), d + QStringLiteral("/data"), QStringLiteral("-o"),
             QStringLiteral("-k %1 -c listen_addresses=''").arg(d), QStringLiteral("-l"),
             d + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("start")});
    }
    static void TearDownTestSuite() {
        // The server must stop before the folder with its data is deleted by the reset below.
        if (Started)
            RunAsPostgres({Bin("pg_ctl"), QStringLiteral("-D"),
                           Dir->path() + QStringLiteral("/data"), QStringLiteral("-m"),
                           QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
        Started = false;
        Dir.reset();
    }
    void SetUp() override {
        if (!Started) GTEST_SKIP() << "no PostgreSQL server: " << Log.toStdString();
        // Set after the check for a running server, so an empty name tells TearDown that no
        // connection was made. TearDown also runs for skipped tests.
        name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid()) GTEST_SKIP() << "no PostgreSQL driver";
        // The PostgreSQL client library takes a host that begins with a slash as the folder of a
        // unix socket.
        db.setHostName(Dir->path());
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // The tests of the suite share one cluster, so a table left by an earlier test has to go
        // first.
        Exec("DROP TABLE IF EXISTS t");
        Exec("CREATE TABLE t (tx text, vc varchar, v40 varchar(40), by bytea, bo boolean, "
             "d date, ts timestamp, nu numeric, n10 numeric(10,2), c5 char(5), i2 smallint, "
             "i4 integer, i8 bigint, f8 double precision, id uuid, mo money)");
    }
    void TearDown() override {
        if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
    }
    void Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
    static inline std::unique_ptr<QTemporaryDir> Dir;
    // True once pg_ctl reported a successful start. It is shared by all tests of the suite and
    // also decides whether there is a server to stop.
    static inline bool Started = false;
    static inline QByteArray Log;
    QString name;
};

// The table lists the columns in the order of CREATE TABLE. For numeric(10,2) the size is the 2
// decimals and the precision the 10 digits, while numeric without limits becomes ftFloat. A
// precision of 15 stands for columns that declare none.
TEST_F(PostgreSQL, FieldTypesOfEverydayColumns) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    const struct {
        TFieldType type;
        int size;
        int precision;
    } expect[] = {
        {ftString, 0, 15},
        {ftString, 0, 15},
        {ftString, 40, 15},
        {ftBlob, 0, 15},
        {ftBoolean, 0, 15},
        {ftDate, 0, 15},
        {ftDateTime, 0, 15},
        {ftFloat, 0, 15},
        {ftBCD, 2, 10},
        {ftFixedChar, 5, 15},
        {ftSmallint, 0, 15},
        {ftInteger, 0, 15},
        {ftLargeint, 0, 15},
        {ftFloat, 0, 15},
        // Fixed-size types: their storage size is no text width.
        {ftString, 0, 15},
        {ftString, 0, 15},
    };
    // An ASSERT, because the loop indexes expect by field number and would read past its end if
    // the dataset had more fields.
    ASSERT_EQ(ds.FieldCount(), int(std::size(expect)));
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        EXPECT_EQ(f->DataType(), expect[i].type) << f->FieldName().toStdString();
        EXPECT_EQ(f->Size(), expect[i].size) << f->FieldName().toStdString();
        EXPECT_EQ(f->Precision(), expect[i].precision) << f->FieldName().toStdString();
    }
}

TEST_F(PostgreSQL, DatabaseCountsWhatWalkingGivesAndTheRecordStays) {
    Exec(QStringLiteral("INSERT INTO t VALUES ('%1', 'Ωμέγα Привет 日本語 😀', 'quote \"'' ; <b>', "
                        "'\\x00ff', true, '2024-03-05', '2024-03-05 10:20:30', 1.5, 12.25, 'ab', "
                        "-32768, 7, -9000000000000000000, 1e300, "
                        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 12.3)")
             .arg(QString(300, u'x')));
    Exec("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL, NULL)");
    Exec("INSERT INTO t VALUES ('', '😀😀😀😀😀😀😀😀😀😀😀😀😀', 'x', '\\x', false, NULL, NULL, "
         "2, 3, 'abcde', 1, 2, 3, 4, NULL, -1)");
    TSQLDataSet ds(name);
    // The order makes positions predictable: the NULL record first, then i4 = 2, then i4 = 7.
    ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY i4 NULLS FIRST"));
    ds.Open();
    ds.Next(); // on the second record
    // The count runs the query again up to the current record.
    std::vector<int> fields;
    for (int i = 0; i < ds.FieldCount(); ++i) fields.push_back(i);
    std::vector<TSQLDataSet::TTextExtent> counted;
    // True does not mean that all fields were counted; each entry tells by Measured whether the
    // database did it. The loop below names the text, boolean and integer columns that must be.
    ASSERT_TRUE(ds.MeasureFieldTexts(fields, counted));
    for (const int i : {0, 1, 2, 4, 10, 11, 12}) EXPECT_TRUE(counted[size_t(i)].Measured) << i;
    // Both the number and the content are checked, and then that Next reaches the record with 7. A
    // query that was run again but placed wrongly would fail one of them.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("i4"))->AsInteger(), 2);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("i4"))->AsInteger(), 7);

    Measured m(&ds);
    const auto asked = m.Asked();
    EXPECT_EQ(m.Firsts, 1); // the columns the database does not count are walked
    EXPECT_EQ(Show(asked), Show(m.Walked()));
    // The maximum is taken per column: tx has its longest value in the first inserted record, vc
    // in the last.
    EXPECT_EQ(asked[0].Chars, 300);
    EXPECT_EQ(asked[1].Chars, 26); // thirteen surrogate pairs
    EXPECT_EQ(asked[1].Utf8Bytes, 52);
}

TEST_F(PostgreSQL, EmptyResultsMeasureZero) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    Measured m(&ds);
    const auto asked = m.Asked();
    EXPECT_EQ(Show(asked), Show(m.Walked()));
    // Without records even the fixed-size types must measure zero, and not the width their type
    // could take.
    for (const TQVXTextExtent& e : asked) EXPECT_EQ(e.Chars, 0);
}

} // namespace
