// SQL scripts: exact statements, and scripts run by sqlite3 and PostgreSQL
// whose tables must hold the source values.
#include "TestUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2SQL.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace QVX;

namespace {

// Writes SQL scripts from sample tables and datasets and checks them in two ways: against the
// exact bytes expected, and by running them in sqlite3 or PostgreSQL and comparing the rows read
// back with the source. The sqlite3 helper makes a new database for each call, so its scripts
// cannot disturb one another. The PostgreSQL tests share one server for their suite, so they use
// separate table names or drop the table first. Scripts that are to run set a begin statement,
// because the writer closes its batches with COMMIT.
QByteArray ReadFile(const QString& f) {
    QFile file(f);
    // The marker keeps a file that could not be opened apart from an empty script in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Exports a table of values through a virtual engine into File.
void ExportTable(const QVXTest::TSampleTable& t, const QString& File,
                 const std::function<void(TQVExportToSQL&)>& Setup = {}) {
    const auto result = QVXTest::ExportWith<TQVExportToSQL>(t, File, [&](TQVExportToSQL& w) {
        w.TableName = QStringLiteral("T");
        w.CharacterSet = csANSI_WINDOWS;
        // Setup runs after the presets, so a test can replace the table name or the character set
        // as well as add options.
        if (Setup) Setup(w);
    });
    // A failed export ends this function only; the calling test goes on to its own checks with the
    // failure recorded.
    ASSERT_EQ(result, erCompleted);
}

QVXTest::TSampleTable TwoColumns(int rows) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctInteger, ctString};
    // The apostrophe makes the quoting visible: it stays as it is between double quotes and is
    // doubled between apostrophes. With rows = 0 the table has columns but no records.
    for (int i = 1; i <= rows; ++i) t.Rows.push_back({i, QStringLiteral("it's")});
    return t;
}

// Runs a script in sqlite3 -bail and returns the rows of a query as JSON.
QJsonArray SqliteRows(const QString& Script, const QString& Query, QString* Error = nullptr) {
    if (!QVXTest::HaveProgram(QStringLiteral("sqlite3"))) {
        ADD_FAILURE() << "sqlite3 is not installed (Debian package sqlite3)";
        return {};
    }
    // The database lives in this folder and is removed with it, so CREATE TABLE never meets a
    // table of an earlier call.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("t.db"));
    // With -bail the shell stops at the first statement that fails and returns a non-zero exit
    // code, so a script that is partly wrong cannot pass.
    auto r = QVXTest::Run(QStringLiteral("sqlite3"),
                          {QStringLiteral("-bail"), db, QStringLiteral(".read ") + Script});
    if (r.ExitCode != 0) {
        // A caller that passes Error gets the message and judges it itself. Without it a rejected
        // script counts as a test failure, so an empty result alone need not be checked for that
        // cause.
        if (Error)
            *Error = QString::fromUtf8(r.Err);
        else
            ADD_FAILURE() << "sqlite3 rejected the script: " << r.Err.toStdString();
        return {};
    }
    r = QVXTest::Run(QStringLiteral("sqlite3"), {QStringLiteral("-json"), db, Query});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // In -json mode the shell prints nothing for a query without rows, not an empty array.
    if (r.Out.trimmed().isEmpty()) return {};
    return QJsonDocument::fromJson(r.Out).array();
}

// Expected value of a hostile-sample cell as the table holds it.
// sqlite3's shell reads scripts line by line and drops a CR in front of a
// LF even inside a literal (CrLfLoose); PostgreSQL checks them exactly.
void ExpectCell(const QJsonValue& got, const QVariant& src, TCellType type, const char* what,
                bool CrLfLoose = false) {
    // Nulls are settled first, since the conversions below would turn a JSON null into 0 or an
    // empty text.
    if (VarIsEmptyOrNull(src)) {
        EXPECT_TRUE(got.isNull()) << what << ": null expected";
        return;
    }
    switch (type) {
    case ctInteger:
    case ctDouble:
        EXPECT_DOUBLE_EQ(got.toDouble(), src.toDouble()) << what;
        break;
    case ctBoolean:
        // PostgreSQL sends a JSON true, while SQLite may hold the number 1 or the word as text, in
        // any case of letters. All of these count as true and anything else as false.
        EXPECT_EQ(got.toVariant().toString().toLower() == u"true" || got.toVariant().toInt() == 1,
                  src.toBool())
            << what;
        break;
    case ctDate:
        // Only the presence of a date is checked, as its text depends on the export's date format.
        EXPECT_FALSE(got.toString().isEmpty()) << what;
        break;
    default:
        EXPECT_EQ(got.toString(), CrLfLoose ? src.toString().replace(QLatin1StringView("\r\n"),
                                                                     QLatin1StringView("\n"))
                                            : src.toString())
            << what;
    }
}

} // namespace

TEST(SQLWriter, DefaultStatementsAreExact) {
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.sql"));
    ExportTable(TwoColumns(2), f);
    // The quote is the double quote unless set, so the apostrophe needs no doubling. Standard SQL
    // reads such a word as a name, but SQLite takes one that matches no column for a text, which
    // lets these scripts run there.
    const QByteArray one = "INSERT INTO T\r\n  (A, B)\r\nVALUES\r\n  (1, \"it's\");\r\n";
    const QByteArray two = "INSERT INTO T\r\n  (A, B)\r\nVALUES\r\n  (2, \"it's\");\r\n";
    EXPECT_EQ(ReadFile(f), one + two + "\r\nCOMMIT;\r\n\r\n");
}

TEST(SQLWriter, BatchesMultiRowInsertAndComments) {
    struct TCase {
        const char* Name;
        int Batch;
        bool Multi;
        int Rows;
        QByteArray Expected;
    };
    const QByteArray head = "INSERT INTO T\r\n  (A, B)\r\nVALUES\r\n";
    // An empty Expected asks for a count of the commits instead of a byte comparison. In the
    // second case the full batch of three is committed and the closing COMMIT still follows. In
    // the third, the batch of two ends its INSERT and is committed, and the last row opens a new
    // INSERT with the head repeated.
    const TCase cases[] = {
        {"batch of 2, five rows", 2, false, 5, {}},
        {"multi-row, batch of 3", 3, true, 3,
         "/* Hello */\r\n" + head + "  (1, 'it''s'), \r\n  (2, 'it''s'), \r\n  (3, 'it''s');\r\n" +
             "COMMIT;\r\n\r\n\r\nCOMMIT;\r\n\r\n"},
        {"multi-row, last batch not full", 2, true, 3,
         "/* Hello */\r\n" + head + "  (1, 'it''s'), \r\n  (2, 'it''s');\r\nCOMMIT;\r\n\r\n" +
             head + "  (3, 'it''s');\r\n\r\nCOMMIT;\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        ExportTable(TwoColumns(c.Rows), f, [&](TQVExportToSQL& w) {
            w.SetBatchRecCount(c.Batch);
            w.SetMultiRowInsert(c.Multi);
            w.SetSQLQuote(u'\'');
            w.Header = QStringList{QStringLiteral("Hello")};
        });
        const QByteArray got = ReadFile(f);
        if (!c.Expected.isEmpty())
            EXPECT_EQ(got, c.Expected);
        else {
            // Commits after records 2 and 4 and at the end.
            const QList<QByteArray> parts = got.split('\n');
            QList<int> commitsAfter;
            int records = 0;
            for (const QByteArray& l : parts) {
                // A record's line starts with two spaces and a bracket, and so does the column
                // list, which must not be counted.
                if (l.startsWith("  (") && !l.startsWith("  (A, B)")) ++records;
                if (l.startsWith("COMMIT;")) commitsAfter << records;
            }
            EXPECT_EQ(commitsAfter, (QList<int>{2, 4, 5}));
        }
        // Every form runs in sqlite, which needs a transaction for each commit.
        ExportTable(TwoColumns(c.Rows), f, [&](TQVExportToSQL& w) {
            w.SetBatchRecCount(c.Batch);
            w.SetMultiRowInsert(c.Multi);
            w.SetSQLQuote(u'\'');
            w.SetAddCreateTable(true);
            w.SetBeginTerm(QStringLiteral("BEGIN;"));
        });
        // The row count shows that no batch boundary loses or repeats a record.
        EXPECT_EQ(SqliteRows(f, QStringLiteral("SELECT * FROM T")).size(), c.Rows);
    }
}

TEST(SQLWriter, NamesQuotedWhenNeededWithInnerQuotesDoubled) {
    // A plain word stays bare. A space, a reserved word in any case of letters and a leading digit
    // each call for quotes.
    EXPECT_FALSE(TQVExportToSQL::NameNeedsQuoting(QStringLiteral("Name")));
    EXPECT_TRUE(TQVExportToSQL::NameNeedsQuoting(QStringLiteral("Unit Price")));
    EXPECT_TRUE(TQVExportToSQL::NameNeedsQuoting(QStringLiteral("order")));
    EXPECT_TRUE(TQVExportToSQL::NameNeedsQuoting(QStringLiteral("1st")));

    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("Unit Price"), QStringLiteral("Order"), QStringLiteral("say \"hi\""),
               QStringLiteral("a-b")};
    t.Types = {ctDouble, ctInteger, ctString, ctString};
    t.Rows.push_back({2.5, 7, QStringLiteral("x"), QStringLiteral("y")});
    // SQLQuote selects the delimiter of values only. Names take double quotes in both passes, with
    // inner ones doubled, so one expected column list serves both.
    for (QChar q : {QChar(u'"'), QChar(u'\'')}) {
        SCOPED_TRACE(q.toLatin1());
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        ExportTable(t, f, [&](TQVExportToSQL& w) {
            w.SetSQLQuote(q);
            w.SetAddCreateTable(true);
            w.SetBeginTerm(QStringLiteral("BEGIN;"));
        });
        EXPECT_TRUE(
            ReadFile(f).contains("(\"Unit Price\", \"Order\", \"say \"\"hi\"\"\", \"a-b\")"))
            << ReadFile(f).toStdString();
        const QJsonArray rows = SqliteRows(f, QStringLiteral("SELECT * FROM T"));
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject o = rows[0].toObject();
        EXPECT_DOUBLE_EQ(o.value(QStringLiteral("Unit Price")).toDouble(), 2.5);
        EXPECT_EQ(o.value(QStringLiteral("Order")).toInt(), 7);
        EXPECT_EQ(o.value(QStringLiteral("say \"hi\"")).toString(), u"x");
        EXPECT_EQ(o.value(QStringLiteral("a-b")).toString(), u"y");
    }
    // Code 0: no quoting at all (pinned).
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.sql"));
    // Names with spaces and quotes are no valid SQL when bare, so this script is compared as text
    // and not run.
    ExportTable(t, f, [](TQVExportToSQL& w) { w.SetSQLQuote(QChar(0)); });
    EXPECT_TRUE(ReadFile(f).contains("(Unit Price, Order, say \"hi\", a-b)"));
}

// Hostile values, nulls included, come back unchanged in every quoting and
// statement form.
TEST(SQLWriter, HostileValuesRoundTripInSqlite) {
    const QVXTest::TSampleTable t = QVXTest::HostileSample();
    struct TCase {
        const char* Name;
        QChar Quote;
        bool Multi;
        int Batch;
    };
    // 2147483647 is the largest 32-bit integer: no batch ever fills and the closing COMMIT is the
    // only one. The batches of 3 and 4 put commits between the hostile values.
    const TCase cases[] = {{"double quote", u'"', false, 2147483647},
                           {"apostrophe", u'\'', false, 3},
                           {"apostrophe, multi-row", u'\'', true, 4},
                           {"double quote, multi-row", u'"', true, 2147483647}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        ExportTable(t, f, [&](TQVExportToSQL& w) {
            w.CharacterSet = csUTF8;
            w.SetSQLQuote(c.Quote);
            w.SetMultiRowInsert(c.Multi);
            w.SetBatchRecCount(c.Batch);
            w.SetAddCreateTable(true);
            w.SetBeginTerm(QStringLiteral("BEGIN;"));
            w.SQLTypes().SetText(ftString, QStringLiteral("TEXT"));
            // A SQLite column declared DATE has numeric affinity and would turn a text that looks
            // like a number into one. TEXT keeps what the script wrote.
            w.SQLTypes().SetText(ftDate, QStringLiteral("TEXT"));
            // A decimal comma would split one number into two entries of the VALUES list.
            w.DataFormats.DecimalSeparator = u'.';
        });
        // The subquery adds the number of schema objects to each row. A text that broke out of its
        // literal and created a table would raise it above 1.
        const QJsonArray rows = SqliteRows(
            f, QStringLiteral("SELECT ID, Name, Amount, Born, Active, "
                              "(SELECT count(*) FROM sqlite_master) AS n FROM T ORDER BY ID"));
        ASSERT_EQ(rows.size(), qsizetype(t.Rows.size()));
        for (size_t i = 0; i < t.Rows.size(); ++i) {
            const QJsonObject o = rows[qsizetype(i)].toObject();
            // Row i of the answer is compared with row i of the sample, so the sample's IDs have
            // to rise in the order of its rows. The closing argument true allows for the CR that
            // the shell drops.
            for (int k = 0; k < t.Names.size(); ++k)
                ExpectCell(o.value(t.Names[k]), t.Rows[i][size_t(k)], t.Types[size_t(k)],
                           qPrintable(t.Names[k] + QString::number(i)), true);
        }
        EXPECT_EQ(rows[0].toObject().value(QStringLiteral("n")).toInt(), 1)
            << "the script created exactly one table";
    }
}

// Null numbers and strings are NULL whether or not BlankIfZero is set; the
// text "NULL" stays a text; a number column fed a hostile text keeps it as text.
TEST(SQLWriter, NullsAndUnquotedValuesAreSafe) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("N"), QStringLiteral("S")};
    t.Types = {ctInteger, ctString};
    t.Rows.push_back({VarNull(), VarNull()});
    t.Rows.push_back({0, QStringLiteral("NULL")});
    // Written bare, the first text would close the row and run its own DROP TABLE. The second is
    // an empty string, which has to stay apart from the nulls of the first row.
    t.Rows.push_back({QStringLiteral("1); DROP TABLE T; --"), QString()});
    for (bool blankIfZero : {false, true}) {
        SCOPED_TRACE(blankIfZero);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        ExportTable(t, f, [&](TQVExportToSQL& w) {
            w.BlankIfZero = blankIfZero;
            w.SetSQLQuote(u'\'');
            w.SetAddCreateTable(true);
            w.SetBeginTerm(QStringLiteral("BEGIN;"));
        });
        // The table has no ID column; rowid gives the rows back in the order of insertion.
        const QJsonArray rows =
            SqliteRows(f, QStringLiteral("SELECT N, S, typeof(S) AS ts FROM T ORDER BY rowid"));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_TRUE(rows[0].toObject().value(QStringLiteral("N")).isNull());
        EXPECT_TRUE(rows[0].toObject().value(QStringLiteral("S")).isNull());
        // toInt returns -1 for anything that is no number, so a null cannot pass for the 0
        // expected here. With BlankIfZero set the zero still has to arrive as 0.
        EXPECT_EQ(rows[1].toObject().value(QStringLiteral("N")).toInt(-1), 0);
        EXPECT_EQ(rows[1].toObject().value(QStringLiteral("S")).toString(), u"NULL");
        // An INTEGER column in SQLite keeps a text that cannot be read as a number, so the hostile
        // text comes back unchanged.
        EXPECT_EQ(rows[2].toObject().value(QStringLiteral("N")).toString(),
                  u"1); DROP TABLE T; --");
        EXPECT_EQ(rows[2].toObject().value(QStringLiteral("ts")).toString(), u"text")
            << "an empty string is not a null";
    }
}

// BLOB and graphic fields reach the table byte for byte (every byte value,
// NUL included) as binary literals; memo fields stay texts.
TEST(SQLWriter, BlobBytesRoundTripInSqlite) {
    QByteArray all;
    // All 256 values are present, so the bytes include NUL, both quote characters, the backslash
    // and line breaks.
    for (int b = 0; b < 256; ++b) all += char(b);
    const QByteArray bmp = QVXTest::Bmp24(2, 2);
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("Data"), ftBlob);
    ds.AddFieldDef(QStringLiteral("Pic"), ftGraphic);
    ds.AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds.Open();
    ds.AppendRecord({1, all, bmp, QString::fromUtf8("memo ü\nline")});
    ds.AppendRecord({2, QVariant(), QVariant(), QVariant()});
    for (QChar quote : {QChar(u'"'), QChar(u'\'')}) {
        SCOPED_TRACE(quote.toLatin1());
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        TQVExportToSQL w;
        QVXTest::Quiet(w);
        w.ColumnSource = csDataSet;
        w.SetDataSet(&ds);
        w.CharacterSet = csUTF8;
        w.SetSQLQuote(quote);
        w.SetAddCreateTable(true);
        w.SetBeginTerm(QStringLiteral("BEGIN;"));
        // TableName is left alone here; the script takes the component's name, so the query below
        // reads from B.
        w.SetName(QStringLiteral("B"));
        w.SetFileName(f);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // hex() gives an empty text for a null as well as for no bytes, so typeof is needed to
        // show that the second record's BLOB is null.
        const QJsonArray rows = SqliteRows(
            f, QStringLiteral("SELECT hex(Data) AS d, hex(Pic) AS p, typeof(Data) AS t, Note "
                              "FROM B ORDER BY ID"));
        ASSERT_EQ(rows.size(), 2);
        const QJsonObject r0 = rows[0].toObject();
        // SQLite's hex() writes capital digits and toHex small ones, hence toUpper.
        EXPECT_EQ(r0.value(QStringLiteral("d")).toString().toLatin1(), all.toHex().toUpper());
        EXPECT_EQ(r0.value(QStringLiteral("p")).toString().toLatin1(), bmp.toHex().toUpper());
        EXPECT_EQ(r0.value(QStringLiteral("t")).toString(), u"blob");
        EXPECT_EQ(r0.value(QStringLiteral("Note")).toString(), QString::fromUtf8("memo ü\nline"));
        EXPECT_EQ(rows[1].toObject().value(QStringLiteral("t")).toString(), u"null");
    }
}

TEST(SQLWriter, CreateTableFromFieldTypes) {
    TMemDataSet ds;
    // The required flag gives NOT NULL in the statement; the other columns say NULL. ID is also
    // the only column named in the primary key.
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger)->SetRequired(true);
    ds.AddFieldDef(QStringLiteral("Code"), ftString, 20);
    ds.AddFieldDef(QStringLiteral("Wide"), ftWideString, 30);
    ds.AddFieldDef(QStringLiteral("Fixed"), ftFixedChar, 4);
    ds.AddFieldDef(QStringLiteral("Price"), ftFloat);
    ds.Open();
    // The quote is still the double quote, so the apostrophe in Code passes as it is, while the
    // inner double quote in Wide has to be doubled.
    ds.AppendRecord(
        {1, QStringLiteral("a'b"), QString::fromUtf8("Ω\"x"), QStringLiteral("F"), 1.25});
    ds.AppendRecord({2, QVariant(), QVariant(), QVariant(), QVariant()});
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.sql"));
    TQVExportToSQL w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    w.CharacterSet = csUTF8;
    w.SetAddCreateTable(true);
    w.SQLTypes().AddPrimaryKey = true;
    // The two %d are filled in for each field: Price, declared without digits, comes out as
    // DECIMAL(8,15).
    w.SQLTypes().SetText(ftFloat, QStringLiteral("DECIMAL(%d,%d)"));
    w.SetBeginTerm(QStringLiteral("BEGIN;"));
    w.DataFormats.DecimalSeparator = u'.';
    w.SetName(QStringLiteral("Prices"));
    w.SetFileName(f);
    w.Execute();
    const QByteArray s = ReadFile(f);
    EXPECT_TRUE(s.contains("CREATE TABLE Prices ("));
    EXPECT_TRUE(s.contains("\r\n   ID INTEGER NOT NULL")) << s.toStdString();
    EXPECT_TRUE(s.contains("\r\n   Code CHAR(20) NULL"));
    EXPECT_TRUE(s.contains("\r\n   Wide CHAR(30) NULL"));
    EXPECT_TRUE(s.contains("\r\n   Fixed CHAR(4) NULL"));
    EXPECT_TRUE(s.contains("\r\n   Price DECIMAL(8,15) NULL"));
    EXPECT_TRUE(s.contains("\r\n   PRIMARY KEY (ID))"));
    EXPECT_FALSE(s.contains("#UNKNOWN#"));
    const QJsonArray rows = SqliteRows(f, QStringLiteral("SELECT * FROM Prices ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("Code")).toString(), u"a'b");
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("Wide")).toString(),
              QString::fromUtf8("Ω\"x"));
    EXPECT_DOUBLE_EQ(rows[0].toObject().value(QStringLiteral("Price")).toDouble(), 1.25);
    // Each column is checked by name, since an empty text would look much like a null in a
    // comparison of strings.
    for (const char* n : {"Code", "Wide", "Fixed", "Price"})
        EXPECT_TRUE(rows[1].toObject().value(QLatin1StringView(n)).isNull()) << n;
}

TEST(SQLWriter, BadInputGivesAValidScript) {
    // Empty source, a 1 MB memo text and zero columns.
    QVXTest::TSampleTable empty = TwoColumns(0);
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("e.sql"));
    ExportTable(empty, f, [](TQVExportToSQL& w) {
        w.SetAddCreateTable(true);
        w.SetBeginTerm(QStringLiteral("BEGIN;"));
    });
    // An empty answer could also come from a rejected script, but SqliteRows records a failure
    // then, as no Error is passed. So this means that the table exists and has no rows.
    EXPECT_TRUE(SqliteRows(f, QStringLiteral("SELECT * FROM T")).isEmpty());

    QVXTest::TSampleTable big;
    big.Names = {QStringLiteral("M")};
    big.Types = {ctMEMO};
    QString memo;
    // The index runs through seven characters: two letters, both quotes, a backslash, a line feed
    // and a semicolon. That gives nearly 150,000 apostrophes to double. The line feed has no CR in
    // front, so the sqlite3 shell leaves the text as it is and the comparison can be exact.
    for (int i = 0; i < 1 << 20; ++i) memo += QChar(u"ab'\"\\\n;"[i % 7]);
    big.Rows.push_back({memo});
    const QString g = dir.filePath(QStringLiteral("m.sql"));
    ExportTable(big, g, [](TQVExportToSQL& w) {
        w.SetSQLQuote(u'\'');
        w.SetAddCreateTable(true);
        w.SetBeginTerm(QStringLiteral("BEGIN;"));
    });
    const QJsonArray rows = SqliteRows(g, QStringLiteral("SELECT M FROM T"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("M")).toString(), memo);
}

TEST(SQLWriter, OptionsSpecificationRoundTrip) {
    TQVXSQLOptions o;
    o.SQLQuote = u'\'';
    o.SQLTerm = QStringLiteral("\r\nGO");
    o.BatchRecCount = 50;
    o.MultiRowInsert = true;
    o.FieldNameCharCase = ecProper;
    QStringList l;
    o.SaveToStrings(l);
    // The quote is saved as the hexadecimal code of the character, 27 for the apostrophe (39 in
    // decimal). The index also fixes its place as the third line.
    EXPECT_EQ(l[2], u"SQLQuote=27");
    TQVXSQLOptions p;
    p.LoadFromStrings(l);
    EXPECT_EQ(p.SQLQuote, u'\'');
    EXPECT_EQ(p.BatchRecCount, 50);
    EXPECT_TRUE(p.MultiRowInsert);
    // An option that was not set must come back as it was, not switched on by its neighbours in
    // the list.
    EXPECT_FALSE(p.AddCreateTable);
    EXPECT_EQ(p.FieldNameCharCase, ecProper);
}

// ---- PostgreSQL ---------------------------------------------------------------

namespace {

// A throwaway cluster in a temporary folder, reached through a unix socket there.
class TPgCluster {
public:
    TPgCluster() {
        FBin = QStringLiteral("/usr/lib/postgresql/15/bin");
        if (!QFileInfo::exists(FBin + QStringLiteral("/initdb"))) {
            // Without that folder the last one in name order is taken. If there is none, FBin
            // keeps its first value, initdb fails to run and the error is reported through FError.
            QDir d(QStringLiteral("/usr/lib/postgresql"));
            const QStringList v = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            if (!v.isEmpty()) FBin = d.filePath(v.last()) + QStringLiteral("/bin");
        }
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        FDir = QDir::tempPath() + QStringLiteral("/qvxpg_") + QString::number(qint64(::getpid()));
        QDir().mkpath(FDir);
        // initdb and the server refuse to run as root, so they run as the user postgres. The
        // folder is made by the test process and has to change owner before initdb writes into it.
        QVXTest::Run(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), FDir});
        // Trust lets psql connect without a password. The fixed encoding and locale make the
        // results independent of the host's settings.
        auto r = AsPostgres(FBin + QStringLiteral("/initdb"),
                            {QStringLiteral("-D"), FDir + QStringLiteral("/data"),
                             QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                             QStringLiteral("UTF8"), QStringLiteral("--locale=C")});
        if (r.ExitCode != 0) {
            // A constructor has no result to return, so the output is kept and FStarted stays
            // false; SetUp shows this text when it finds the cluster not started.
            FError = QString::fromUtf8(r.Out + r.Err);
            return;
        }
        // The server listens on a socket in FDir and on no network port, so it cannot collide with
        // another server on the machine. -w waits until it accepts connections, so psql can follow
        // at once.
        r = AsPostgres(FBin + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("-D"), FDir + QStringLiteral("/data"), QStringLiteral("-o"),
                        QStringLiteral("-k %1 -c listen_addresses=''").arg(FDir),
                        QStringLiteral("-l"), FDir + QStringLiteral("/log"), QStringLiteral("-w"),
                        QStringLiteral("start")});
        if (r.ExitCode != 0)
            FError = QString::fromUtf8(r.Out + r.Err);
        else
            FStarted = true;
    }
    ~TPgCluster() {
        // An immediate stop skips the orderly shutdown, which does no harm as the data is deleted
        // next. -w makes sure that the server has ended before its folder is removed. A server
        // that never started is not stopped, but the folder still goes.
        if (FStarted)
            AsPostgres(FBin + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("-D"), FDir + QStringLiteral("/data"), QStringLiteral("-m"),
                        QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
        QDir(FDir).removeRecursively();
    }
    bool Started() const { return FStarted; }
    const QString& Error() const { return FError; }
    // -X ignores the user's startup file, and a host that is a folder means the socket in it.
    // ON_ERROR_STOP is what makes a failed statement show in the exit code; without it psql runs
    // on through a file and ends with 0. The caller's arguments come last.
    QVXTest::TRunResult Psql(const QStringList& args) const {
        return QVXTest::Run(QStringLiteral("psql"),
                            QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                                        QStringLiteral("-h"), FDir, QStringLiteral("-U"),
                                        QStringLiteral("postgres"), QStringLiteral("-v"),
                                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                                        QStringLiteral("postgres")} +
                                args);
    }

private:
    static QVXTest::TRunResult AsPostgres(const QString& prog, const QStringList& args) {
        // runuser works for root only, so starting the cluster needs a test process that runs as
        // root.
        return QVXTest::Run(QStringLiteral("runuser"),
                            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                        QStringLiteral("--"), prog} +
                                args);
    }
    QString FBin, FDir, FError;
    bool FStarted = false;
};

// One cluster for the tests of a suite.
class SQLWriterPostgreSQL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The pointer stays null where PostgreSQL is not installed, which is how SetUp knows that
        // it has to skip.
        if (QDir(QStringLiteral("/usr/lib/postgresql")).exists()) FCluster = new TPgCluster;
    }
    static void TearDownTestSuite() {
        // Deleting the cluster stops the server and removes its folder; null again means that
        // there is none.
        delete FCluster;
        FCluster = nullptr;
    }
    void SetUp() override {
        // Both a skip and a fatal failure in SetUp keep the test body from running, so a body can
        // use FCluster without checking it.
        if (!FCluster) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql)";
        ASSERT_TRUE(QVXTest::HaveProgram(QStringLiteral("psql")))
            << "psql missing (postgresql-client)";
        ASSERT_TRUE(FCluster->Started()) << FCluster->Error().toStdString();
    }
    // Static, because the suite functions run without a fixture object and every test gets a new
    // one.
    static TPgCluster* FCluster;
};
TPgCluster* SQLWriterPostgreSQL::FCluster = nullptr;

} // namespace

TEST_F(SQLWriterPostgreSQL, StandardSqlRuns) {
    TPgCluster& pg = *FCluster;
    const QVXTest::TSampleTable t = QVXTest::HostileSample();
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("t.sql"));
        // One name needs quotes and the other does not. The query quotes both, which also suits
        // the second, as it is in lower case already. Different names keep the second pass clear
        // of the first one's table.
        const QString table = multi ? QStringLiteral("Multi Rows") : QStringLiteral("single");
        ExportTable(t, f, [&](TQVExportToSQL& w) {
            w.TableName = table;
            w.CharacterSet = csUTF8;
            w.SetSQLQuote(u'\'');
            w.SetMultiRowInsert(multi);
            w.SetBatchRecCount(4);
            w.SetAddCreateTable(true);
            w.SetBeginTerm(QStringLiteral("BEGIN;"));
            w.SQLTypes().SetText(ftString, QStringLiteral("TEXT"));
            w.SQLTypes().SetText(ftDate, QStringLiteral("TEXT"));
            w.SQLTypes().SetText(ftFloat, QStringLiteral("DOUBLE PRECISION"));
            // With a true BOOLEAN column json_agg returns JSON booleans instead of texts.
            w.SQLTypes().SetText(ftBoolean, QStringLiteral("BOOLEAN"));
            w.DataFormats.DecimalSeparator = u'.';
            // The footer is written as a comment. If its end mark got through unchanged, the DROP
            // TABLE behind it would run, fail for want of a table x and stop psql with an error.
            w.Footer = QStringList{QStringLiteral("end */ DROP TABLE x; /*")};
        });
        auto r = pg.Psql({QStringLiteral("-f"), f});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // json_agg puts the whole table into one value, and -At prints it without frame or
        // heading, so the output can be parsed as it stands.
        r = pg.Psql({QStringLiteral("-At"), QStringLiteral("-c"),
                     QStringLiteral("SELECT json_agg(t ORDER BY id) FROM \"%1\" t").arg(table)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(r.Out).array();
        ASSERT_EQ(rows.size(), qsizetype(t.Rows.size())) << r.Out.toStdString();
        for (size_t i = 0; i < t.Rows.size(); ++i) {
            // Unquoted names are folded to lower case by the server.
            const QJsonObject o = rows[qsizetype(i)].toObject();
            // CrLfLoose keeps its default of false: PostgreSQL has to return CR LF inside a text
            // exactly.
            for (int k = 0; k < t.Names.size(); ++k)
                ExpectCell(o.value(t.Names[k].toLower()), t.Rows[i][size_t(k)], t.Types[size_t(k)],
                           qPrintable(t.Names[k] + QString::number(i)));
        }
    }
}

// ---- portable dialects -----------------------------------------------------------

namespace {

// Fields of every kind a user table holds, with hostile values and nulls.
struct TPortableSample {
    // The export and the later comparison both read this dataset, so the expected values are never
    // written down twice.
    TMemDataSet ds;
    QString longName;
    TPortableSample() {
        ds.AddFieldDef(QStringLiteral("id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("note"), ftString, 0); // TEXT: width unknown
        ds.AddFieldDef(QStringLiteral("name"), ftString, 10);
        ds.AddFieldDef(QStringLiteral("amount"), ftFloat);
        ds.AddFieldDef(QStringLiteral("day"), ftDate);
        ds.AddFieldDef(QStringLiteral("stamp"), ftDateTime);
        ds.AddFieldDef(QStringLiteral("tm"), ftTime);
        ds.AddFieldDef(QStringLiteral("paid"), ftBoolean);
        ds.AddFieldDef(QStringLiteral("data"), ftBlob);
        ds.AddFieldDef(QStringLiteral("memo"), ftMemo);
        ds.Open();
        // These are 6 + 320 = 326 characters for a field declared with a width of 10, so the
        // column type has to follow the data. The Greek letters make the byte count larger than
        // 326, which shows that characters are counted.
        longName = QString::fromUtf8("Ωμέγα ") + QString(320, u'x');
        QByteArray all;
        for (int b = 0; b < 256; ++b) all += char(b);
        ds.AppendRecord({1, QStringLiteral("it's \"quoted\""), QStringLiteral("plain"), 1.5,
                         QDate(2024, 1, 15), QDateTime(QDate(2024, 1, 15), QTime(13, 45, 30)),
                         QTime(13, 45, 30), true, all, QStringLiteral("memo")});
        // 0.1 + 0.2 is 0.30000000000000004 and needs 17 digits to come back as the same double.
        // The three BLOB bytes are a NUL, an apostrophe and a backslash, and the time is midnight,
        // which must not be taken for no time.
        ds.AppendRecord({2, QStringLiteral("'); DROP TABLE x; --"), QStringLiteral("back\\slash"),
                         0.1 + 0.2, QDate(1999, 12, 31),
                         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QTime(0, 0), false,
                         QByteArray("\x00'\\", 3), QStringLiteral("a\r\nb")});
        // The note mixes all three line endings, and its last CR stands alone at the end. The BLOB
        // is empty but not null, and -1e20 is beyond the range of 64-bit integers.
        ds.AppendRecord({3, QStringLiteral("line1\r\nline2\nline3\r"), longName, -1e20,
                         QDate(1970, 1, 1), QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
                         QTime(23, 59, 59), true, QByteArray(), QString::fromUtf8("日本語 😀")});
        // Only the id is set. The comparisons recognise this record by its null day and expect the
        // other columns to be null too.
        ds.AppendRecord({4, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                         QVariant(), QVariant(), QVariant()});
        ds.AppendRecord({5, QString(), QString::fromUtf8("Привет"), 0.0, QDate(2030, 6, 15),
                         QDateTime(QDate(2030, 6, 15), QTime(8, 0)), QTime(8, 0), false,
                         QByteArray("x"), QString()});
    }
    // Counts rows from 0 and moves the dataset's own cursor, so it must not be called while an
    // export is reading. A null field gives an invalid QVariant, for which isNull is true.
    QVariant Value(int row, const char* name) {
        ds.First();
        for (int i = 0; i < row; ++i) ds.Next();
        TField* f = ds.FieldByName(QLatin1StringView(name));
        return f->IsNull() ? QVariant() : f->Value();
    }
};

void ExportPortable(TPortableSample& s, const QString& File, TQVXSQLDialect Dialect,
                    bool Multi = false) {
    TQVExportToSQL w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&s.ds);
    w.CharacterSet = csUTF8;
    w.ByteOrderMark = false;
    w.TableName = QStringLiteral("portable");
    w.SetSQLDialect(Dialect);
    w.SetAddCreateTable(true);
    w.SetBeginTerm(QStringLiteral("BEGIN;"));
    w.SetMultiRowInsert(Multi);
    // Five rows in batches of two make INSERTs of 2, 2 and 1 rows, so a short last batch is
    // covered. Without multi-row statements the whole script is one transaction.
    w.SetBatchRecCount(Multi ? 2 : 2147483647);
    w.SetFileName(File);
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
}

// quote() writes a number with digits enough to read back the same double, and a null as the text
// NULL. hex() makes bytes fit for JSON, and typeof tells a null from an empty BLOB, for which
// hex() gives the same empty text.
const char* const kPortableQuery =
    "SELECT id, note, name, quote(amount) AS amount, day, stamp, tm, paid, "
    "hex(data) AS data, typeof(data) AS dt, memo FROM portable ORDER BY id";

// Rows of sqlite3 compared with the source, value by value; BLOB bytes
// exactly when Bytes is set, else as the hexadecimal text PostgreSQL's
// literal leaves there.
void ExpectSqliteRows(TPortableSample& s, const QJsonArray& rows, bool Bytes) {
    // Row r of the answer belongs to record r of the source, because the query sorts by id and the
    // sample's ids rise from 1 to 5.
    ASSERT_EQ(rows.size(), 5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const QJsonObject o = rows[r].toObject();
        // Texts are compared exactly, CR LF included. The sqlite3 shell drops a CR in front of a
        // LF when it reads a script, so a script that passes cannot hold that pair raw inside a
        // literal.
        auto text = [&](const char* n) {
            const QVariant v = s.Value(r, n);
            if (v.isNull())
                EXPECT_TRUE(o.value(QLatin1StringView(n)).isNull()) << n;
            else
                EXPECT_EQ(o.value(QLatin1StringView(n)).toString(), v.toString()) << n;
        };
        text("note");
        text("name");
        text("memo");
        const QVariant amount = s.Value(r, "amount");
        // quote() has turned the null into a word, so it is looked for as text and not as a JSON
        // null.
        if (amount.isNull())
            EXPECT_EQ(o.value(QStringLiteral("amount")).toString(), u"NULL");
        else
            EXPECT_EQ(o.value(QStringLiteral("amount")).toString().toDouble(), amount.toDouble());
        const QVariant day = s.Value(r, "day");
        if (!day.isNull()) {
            EXPECT_EQ(o.value(QStringLiteral("day")).toString(),
                      day.toDate().toString(Qt::ISODate));
            EXPECT_EQ(o.value(QStringLiteral("stamp")).toString(),
                      s.Value(r, "stamp").toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"));
            EXPECT_EQ(o.value(QStringLiteral("tm")).toString(),
                      s.Value(r, "tm").toTime().toString(u"HH:mm:ss"));
            // SQLite stores TRUE and FALSE as 1 and 0. The default of -1 keeps a text or a null
            // from passing for false.
            EXPECT_EQ(o.value(QStringLiteral("paid")).toInt(-1),
                      s.Value(r, "paid").toBool() ? 1 : 0);
        } else {
            for (const char* n : {"day", "stamp", "tm", "paid"})
                EXPECT_TRUE(o.value(QLatin1StringView(n)).isNull()) << n;
            EXPECT_EQ(o.value(QStringLiteral("dt")).toString(), u"null");
            // The byte checks below do not apply to a null BLOB; its type was checked just above.
            continue;
        }
        const QByteArray data = s.Value(r, "data").toByteArray();
        if (Bytes) {
            EXPECT_EQ(o.value(QStringLiteral("data")).toString().toLatin1(),
                      data.toHex().toUpper());
            EXPECT_EQ(o.value(QStringLiteral("dt")).toString(), u"blob");
        } else {
            // Here the column holds the literal itself as text: a backslash, an x and two digits
            // for each byte. The single byte 78 is the text \x78, which hex() shows as 5C783738;
            // decoding that once gives the text back.
            EXPECT_EQ(QByteArray::fromHex(o.value(QStringLiteral("data")).toString().toLatin1()),
                      "\\x" + data.toHex());
        }
    }
}

} // namespace

// sdSQLite: every value, BLOB bytes and CR LF inside texts included, reads
// back from sqlite3 as the source holds it; the columns take types from the
// fields, VARCHAR wide enough for the longest text.
TEST(SQLWriter, SQLiteDialectRoundTripsEveryValue) {
    TPortableSample s;
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("p.sql"));
        ExportPortable(s, f, sdSQLite, multi);
        const QByteArray script = ReadFile(f);
        // Each definition is looked for with its line start and its null clause, so a longer
        // column name or type cannot match by chance. VARCHAR(326) is the length of longName, not
        // the declared 10.
        for (const char* def :
             {"\r\n   id INTEGER NULL", "\r\n   note TEXT NULL", "\r\n   name VARCHAR(326) NULL",
              "\r\n   amount DOUBLE PRECISION NULL", "\r\n   day DATE NULL",
              "\r\n   stamp TIMESTAMP NULL", "\r\n   tm TIME NULL", "\r\n   paid BOOLEAN NULL",
              "\r\n   data BLOB NULL", "\r\n   memo TEXT NULL"})
            EXPECT_TRUE(script.contains(def)) << def << "\n" << script.left(400).toStdString();
        // In the first record paid stands directly in front of data, whose bytes count up from 00,
        // so one piece of text covers both literals.
        EXPECT_TRUE(script.contains("TRUE, X'000102")) << "Booleans and bytes as literals";
        ExpectSqliteRows(s, SqliteRows(f, QLatin1StringView(kPortableQuery)), true);
    }
}

// sdPostgreSQL: the same script runs in PostgreSQL with every value equal,
// and in sqlite3, which keeps the bytes as the text of their hexadecimal
// literal.
TEST_F(SQLWriterPostgreSQL, PostgreSQLDialectRunsInBoth) {
    TPgCluster& pg = *FCluster;
    TPortableSample s;
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("p.sql"));
        ExportPortable(s, f, sdPostgreSQL, multi);
        EXPECT_TRUE(ReadFile(f).contains("\r\n   data BYTEA NULL"));
        // SQLite runs the script in a database of its own, before the server sees it. Bytes is
        // false, as SQLite takes the BYTEA literal for plain text.
        ExpectSqliteRows(s, SqliteRows(f, QLatin1StringView(kPortableQuery)), false);

        // The server keeps its tables between the two passes, and both create a table named
        // portable. IF EXISTS lets the first pass through.
        auto r = pg.Psql({QStringLiteral("-c"), QStringLiteral("DROP TABLE IF EXISTS portable")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        r = pg.Psql({QStringLiteral("-f"), f});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // PostgreSQL only warns about a COMMIT without an open transaction and still ends with 0,
        // so the exit code alone would not show it.
        EXPECT_FALSE(r.Err.contains("WARNING")) << r.Err.toStdString();
        r = pg.Psql({QStringLiteral("-At"), QStringLiteral("-c"),
                     QStringLiteral("SELECT json_agg(p ORDER BY id) FROM portable p")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(r.Out).array();
        ASSERT_EQ(rows.size(), 5) << r.Out.toStdString();
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const QJsonObject o = rows[i].toObject();
            for (const char* n : {"note", "name", "memo"}) {
                const QVariant v = s.Value(i, n);
                if (v.isNull())
                    EXPECT_TRUE(o.value(QLatin1StringView(n)).isNull()) << n;
                else
                    EXPECT_EQ(o.value(QLatin1StringView(n)).toString(), v.toString()) << n;
            }
            // In the record of nulls every column but the id is null. The conversions below would
            // compare defaults, so the loop goes on to the next record.
            if (s.Value(i, "day").isNull()) {
                for (const char* n : {"amount", "day", "stamp", "tm", "paid", "data"})
                    EXPECT_TRUE(o.value(QLatin1StringView(n)).isNull()) << n;
                continue;
            }
            EXPECT_EQ(o.value(QStringLiteral("amount")).toDouble(),
                      s.Value(i, "amount").toDouble());
            EXPECT_EQ(o.value(QStringLiteral("day")).toString(),
                      s.Value(i, "day").toDate().toString(Qt::ISODate));
            // PostgreSQL puts a T between date and time in JSON, where the SQLite check expects a
            // space.
            EXPECT_EQ(o.value(QStringLiteral("stamp")).toString(),
                      s.Value(i, "stamp").toDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"));
            EXPECT_EQ(o.value(QStringLiteral("tm")).toString(),
                      s.Value(i, "tm").toTime().toString(u"HH:mm:ss"));
            // Compared as JSON values, so a number 1 or a text true would fail: the column must be
            // a real boolean.
            EXPECT_EQ(o.value(QStringLiteral("paid")), QJsonValue(s.Value(i, "paid").toBool()));
            // In JSON a BYTEA value is the text \x followed by small hexadecimal digits, which is
            // what toHex writes.
            EXPECT_EQ(o.value(QStringLiteral("data")).toString().toLatin1(),
                      "\\x" + s.Value(i, "data").toByteArray().toHex());
        }
    }
}

// Classic scripts quote Boolean texts that are no SQL literal (they would
// be read as column names); the dialect survives the specification form.
TEST(SQLWriter, BooleanWordsAndDialectInOptions) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("Ok")};
    t.Types = {ctBoolean};
    t.Rows = {{true}, {false}};
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("b.sql"));
    ExportTable(t, f, [](TQVExportToSQL& w) {
        // Yes and No are no SQL literals. Bare, they would be read as column names and SQLite
        // would reject the INSERT, so a script that runs shows that they were quoted.
        w.DataFormats.BooleanTrue = QStringLiteral("Yes");
        w.DataFormats.BooleanFalse = QStringLiteral("No");
        w.SetSQLQuote(u'\'');
        w.SetAddCreateTable(true);
        w.SetBeginTerm(QStringLiteral("BEGIN;"));
    });
    const QJsonArray rows = SqliteRows(f, QStringLiteral("SELECT Ok FROM T ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2) << ReadFile(f).toStdString();
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("Ok")).toString(), u"Yes");
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("Ok")).toString(), u"No");

    TQVXSQLOptions o;
    o.SQLDialect = sdPostgreSQL;
    QStringList l;
    o.SaveToStrings(l);
    TQVXSQLOptions p;
    p.LoadFromStrings(l);
    EXPECT_EQ(p.SQLDialect, sdPostgreSQL);
    // The list may hold a single option, named by its enumeration word. It replaces the dialect
    // loaded a moment before.
    p.LoadFromStrings({QStringLiteral("SQLDialect=sdSQLite")});
    EXPECT_EQ(p.SQLDialect, sdSQLite);
    TQVExportToSQL w;
    // The same word also works through the property name, and the getter shows that the writer
    // itself took it over.
    SetPublishedProperty(w, QStringLiteral("SQLDialect"), QStringLiteral("sdPostgreSQL"));
    EXPECT_EQ(w.GetSQLDialect(), sdPostgreSQL);
}
