// Values written from the statement's bytes (raw cells) against the same
// values through their QVariant and QString: every text writer gives the
// same bytes both ways, for values at the edges of their types and texts
// that need quoting or escaping, with the components' settings and today's.
#include <QVExport/core/ExportDS.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXByteWriter.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace QVX;

namespace {

// Gives each test its own in-memory SQLite database, and compares values taken raw from it with
// the same values after conversion. Tests create and fill tables with Exec or MakeTable, then open
// a TSQLDataSet on the connection called name, which ties fixture and dataset together. Export
// runs one writer over the table twice, once raw and once with a handler that sends cells through
// their text, and the two files must be equal. The later tests check the parts this rests on:
// which values are answered raw, date parsing, the number texts and the UTF-8 check.
class RawCells : public ::testing::Test {
protected:
    void SetUp() override {
        name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // An in-memory database belongs to its connection, so whatever reads these tables has to
        // go through the same connection name, and the tables vanish when it is closed.
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        TQVExportToCellFile_SyncOnRowBatches = false;
    }
    void TearDown() override {
        { QSqlDatabase::database(name).close(); }
        // The handle used for closing lives in a block of its own, so it is gone by now. Qt warns
        // about a connection that is still in use when it is removed.
        QSqlDatabase::removeDatabase(name);
    }
    void Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name));
        // A failed assertion returns from Exec only, not from the test that called it. The message
        // therefore carries the SQL text, to tell this failure from those that follow it.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    // One table of every kind of value: each column cycles through its own
    // list, so that every value meets every other column's in some row.
    void MakeTable() {
        // The values step over both ideas of an integer: 2147483648 is one more than an int holds
        // but is fine for SQLite. 2.5 and 'seven' cannot be turned into integers, so the INTEGER
        // column keeps them as a real and a text.
        const std::vector<const char*> ints = {
            "0", "-1", "7", "2147483647", "-2147483648", "2147483648", "NULL", "2.5", "'seven'"};
        // The first two are the ends of the 64-bit range. The column's integer affinity stores 1e3
        // as the whole number 1000.
        const std::vector<const char*> bigs = {
            "9223372036854775807", "-9223372036854775808", "0", "-42", "NULL", "1e3"};
        // The list gathers the edges of number formatting: 1e-5 and 0.0001 around the lower limit
        // of plain notation, 1e15 at the upper one, 5e-324 as the smallest double, and 9e999,
        // which SQLite reads as infinity. 0.30000000000000004 needs 17 digits to read back
        // unchanged.
        const std::vector<const char*> reals = {"0.1",
                                                "1.0/3",
                                                "-0.0",
                                                "1e-5",
                                                "0.0001",
                                                "1e15",
                                                "1e14 + 0.5",
                                                "123456789012345.6",
                                                "2.5",
                                                "-1.5",
                                                "1e300",
                                                "5e-324",
                                                "9e999",
                                                "-9e999",
                                                "0.30000000000000004",
                                                "100.0",
                                                "5",
                                                "1000000",
                                                "10000000000000000",
                                                "NULL",
                                                "'n/a'",
                                                "-123.456",
                                                "999999999999999.9",
                                                "0.000123456789012345"};
        // Beside the characters that need quoting or escaping, the casts make texts that are not
        // plain UTF-8: a sequence cut short, a stray FF, a surrogate, a leading byte order mark
        // and an embedded zero byte. X'00FF41' stays a blob even in a text column, while 17 is
        // stored there as text.
        const std::vector<const char*> texts = {
            "'plain'",
            "''",
            "'with \"quote\"'",
            "'comma, here'",
            "'semi;colon'",
            "'line' || char(10) || 'break'",
            "'cr' || char(13) || 'x'",
            "'tab' || char(9) || 'x'",
            "'''apostrophe'",
            "'=formula'",
            "'-minus'",
            "'+plus'",
            "'@at'",
            "'\"leading quote'",
            "'<b>&amp;</b>'",
            "'100%'",
            "'Grüße'",
            "'© ± ¶ °'",
            "'日本語 😀'",
            "CAST(X'C3' AS TEXT)",
            "CAST(X'61FF62' AS TEXT)",
            "CAST(X'EDA080' AS TEXT)",
            "CAST(X'EFBBBF61' AS TEXT)",
            "CAST(X'610062' AS TEXT)",
            "'ctl' || char(1)",
            "'*/ /*'",
            "'1e5'",
            "'42'",
            "NULL",
            "X'00FF41'",
            "17",
        };
        // A column declared DATE has no date storage in SQLite: these stay texts and 45000 stays
        // an integer. '2024-02-30' has the shape of a date but names no day.
        const std::vector<const char*> dates = {
            "'2024-03-05'", "'0999-12-31'", "'0001-01-01'",          "'2024-02-30'",
            "'not a date'", "NULL",         "'2024-03-05 10:20:30'", "45000"};
        const std::vector<const char*> blobs = {"X'00FF41'", "NULL", "X''", "'text'"};
        Exec(QStringLiteral(
            "CREATE TABLE t (id INTEGER, i INTEGER, b BIGINT, r REAL, s VARCHAR(40), "
            "m TEXT, d DATE, x BLOB, n NUMERIC(10,2))"));
        // With 31 texts this makes 62 rows, so even the longest list is gone through twice, each
        // time beside different values of the lists whose lengths do not divide 31.
        const size_t rows = texts.size() * 2;
        for (size_t k = 0; k < rows; ++k) {
            // The index wraps at the list's own length: in row 10 the nine ints give 10 % 9 = 1,
            // which is -1. The shift lets one list feed two columns with different values, so row
            // 0 has 0.1 in r and 1e-5 in n.
            auto at = [k](const std::vector<const char*>& v, size_t shift) {
                return QLatin1String(v[(k + shift) % v.size()]);
            };
            // The literals are put into the statement instead of being bound, because SQLite has
            // to evaluate expressions such as char(10) and CAST. The eight strings are filled in
            // by one arg call, so a percent sign within a value is not taken for a placeholder.
            Exec(QStringLiteral("INSERT INTO t VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                     .arg(k)
                     .arg(at(ints, 0), at(bigs, 0), at(reals, 0), at(texts, 0),
                          QString::fromUtf8(texts[(k + 5) % texts.size()]), at(dates, 0),
                          at(blobs, 0), at(reals, 3)));
        }
    }
    // The file a writer of type T makes of the table: Setup adjusts it,
    // General adds an OnGetCellParams handler that changes nothing (which
    // sends every cell through its text).
    QByteArray Export(TTableTypeExport T, const QString& Ext,
                      const std::function<void(TQVExportBaseComponent&)>& Setup, bool General) {
        TSQLDataSet ds(name);
        // The fixed order keeps the rows of the two runs in line, which a comparison byte by byte
        // depends on.
        ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY id"));
        ds.Open();
        std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(T));
        // The counter gives each run its own file, so the raw and the general output of one
        // configuration do not overwrite each other.
        const QString file = dir.filePath(QStringLiteral("out%1%2").arg(++runs).arg(Ext));
        w->Options &= ~TQVOptions(soShowMessage);
        w->AnimatedStatus = false;
        w->ColumnSource = csDataSet;
        w->SetDataSet(&ds);
        w->AddDefaultExtension = false;
        w->SetFileName(file);
        // Setup comes after the common settings, so it can override them, and before the handler,
        // so it cannot displace it. An empty Setup leaves the component as it was created.
        if (Setup) Setup(*w);
        if (General)
            w->OnGetCellParams = [](QObject*, TField*, QString&, TFont&, TAlignment&, TColor&,
                                    TCellType&) {};
        w->Execute();
        EXPECT_EQ(w->ExportResult(), erCompleted);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString name;
    QTemporaryDir dir;
    // Counts the exports of this test and is raised before use, so the first file is out1.
    int runs = 0;
};

// The first line where two files differ, for the message.
std::string FirstDifference(const QByteArray& a, const QByteArray& b) {
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i) {
        const QByteArray x = i < la.size() ? la[i] : QByteArray("<none>");
        const QByteArray y = i < lb.size() ? lb[i] : QByteArray("<none>");
        if (x != y)
            return "line " + std::to_string(i + 1) + ":\n  raw:     " + x.toStdString() +
                   "\n  general: " + y.toStdString();
    }
    return "same lines";
}

// One writer with one set of settings. Name appears only in failure messages, while Ext ends the
// name of the output file.
struct TConfig {
    const char* Name;
    TTableTypeExport Type;
    const char* Ext;
    std::function<void(TQVExportBaseComponent&)> Setup;
};

// Lets a setup be written against the concrete writer. The cast is not checked at run time, so T
// has to be the class that the configuration's Type creates, such as TQVExportToText for teText.
template <class T> std::function<void(TQVExportBaseComponent&)> As(std::function<void(T&)> f) {
    return [f](TQVExportBaseComponent& w) { f(static_cast<T&>(w)); };
}

} // namespace

TEST_F(RawCells, EveryWriterGivesTheSameBytesBothWays) {
    MakeTable();
    // The returned function outlives this call, so it captures the pointer ext by value. The text
    // it points to must live on as well, which string literals do.
    auto tool = [](const char* ext) {
        return [ext](TQVExportBaseComponent& w) {
            ApplyToolDefaults(w, QStringLiteral("out") + QLatin1String(ext), QStringLiteral("t"));
        };
    };
    // The tool defaults are applied first and the extra settings after them, since the other order
    // would let the defaults overwrite what the configuration wants to test.
    auto toolThen = [tool](const char* ext, std::function<void(TQVExportBaseComponent&)> more) {
        return [tool, ext, more](TQVExportBaseComponent& w) {
            tool(ext)(w);
            more(w);
        };
    };
    const TConfig configs[] = {
        {"CSV, today's defaults", teText, ".csv", tool(".csv")},
        {"TSV, today's defaults", teText, ".tsv", tool(".tsv")},
        {"text, the components' defaults", teText, ".txt", {}},
        {"CSV without qualifier", teText, ".csv",
         toolThen(".csv",
                  As<TQVExportToText>([](TQVExportToText& w) { w.TextQualifier.clear(); }))},
        {"CSV, every value qualified, formula guard", teText, ".csv",
         toolThen(".csv", As<TQVExportToText>([](TQVExportToText& w) {
                      w.TextQualifying = TQVExportToText::tqAny;
                      w.FormulaGuard = true;
                  }))},
        {"CSV, qualified but numbers, semicolons, decimal comma", teText, ".csv",
         toolThen(".csv", As<TQVExportToText>([](TQVExportToText& w) {
                      w.TextQualifying = TQVExportToText::tqNoNumber;
                      // The decimal separator becomes a comma here, so the fields are parted by
                      // semicolons to keep 2,5 one value. The text 'semi;colon' now contains the
                      // separator.
                      w.Separator = QStringLiteral(";");
                      w.DataFormats.DecimalSeparator = u',';
                  }))},
        {"CSV, two-character separator and qualifier", teText, ".csv",
         toolThen(".csv", As<TQVExportToText>([](TQVExportToText& w) {
                      // The test texts hold parts of these pairs on their own: 'semi;colon' has
                      // the second character of the separator, and the text with an apostrophe has
                      // the first one of the qualifier.
                      w.Separator = QStringLiteral("|;");
                      w.TextQualifier = QStringLiteral("'~");
                  }))},
        {"CSV in UTF-16", teText, ".csv",
         toolThen(".csv", [](TQVExportBaseComponent& w) { w.CharacterSet = csUnicode; })},
        {"CSV in Windows-1252", teText, ".csv",
         toolThen(".csv", [](TQVExportBaseComponent& w) { w.CharacterSet = csANSI_WINDOWS; })},
        {"SQL, today's defaults", teSQL, ".sql", tool(".sql")},
        {"SQL, the components' defaults", teSQL, ".sql", {}},
        {"SQL, SQLite dialect in one statement", teSQL, ".sql",
         toolThen(".sql", As<TQVExportToSQL>([](TQVExportToSQL& w) {
                      w.SetSQLDialect(sdSQLite);
                      w.SetMultiRowInsert(true);
                  }))},
        {"SQL, double quotes, decimal comma", teSQL, ".sql",
         As<TQVExportToSQL>([](TQVExportToSQL& w) {
             // The quote is now the character that several of the texts contain, so it has to be
             // dealt with inside a value too.
             w.SetSQLQuote(u'"');
             w.DataFormats.DecimalSeparator = u',';
         })},
        {"SQL without quotes", teSQL, ".sql",
         As<TQVExportToSQL>([](TQVExportToSQL& w) { w.SetSQLQuote(QChar()); })},
        {"HTML, today's defaults", teHTML, ".html", tool(".html")},
        {"HTML, the components' defaults", teHTML, ".html", {}},
        {"HTML, colours and fonts in Windows-1252", teHTML, ".html",
         toolThen(".html",
                  [](TQVExportBaseComponent& w) {
                      // The option is added to those the tool defaults have set, not put in their
                      // place.
                      w.Options |= soColorsFonts;
                      w.CharacterSet = csANSI_WINDOWS;
                  })},
        {"HTML in UTF-16", teHTML, ".html",
         toolThen(".html", [](TQVExportBaseComponent& w) { w.CharacterSet = csUnicode; })},
        {"JSON, today's defaults", teJSON, ".json", tool(".json")},
        {"JSON, the components' defaults", teJSON, ".json", {}},
    };
    for (const TConfig& c : configs) {
        SCOPED_TRACE(c.Name);
        // Both runs get the same type, extension and setup and differ only in the last argument,
        // so a difference in the bytes comes from the way the cells took.
        const QByteArray raw = Export(c.Type, QLatin1String(c.Ext), c.Setup, false);
        const QByteArray general = Export(c.Type, QLatin1String(c.Ext), c.Setup, true);
        // Two empty or broken outputs would compare as equal, so the file must first have a size
        // that the 62 rows easily reach.
        ASSERT_GT(raw.size(), 1000);
        // The comparison is made outside the macro, so that a failure prints the first differing
        // line and not two whole files.
        EXPECT_TRUE(raw == general) << FirstDifference(raw, general);
    }
}

// The values a SQLite dataset answers raw: only those its field's declared
// type reads whole, as the field's value would hold them.
TEST_F(RawCells, TheDatasetAnswersOnlyValuesOfTheDeclaredType) {
    // Kind is the kind expected from RawValue. rvNone stands for a refusal, where the call must
    // return false and the value is not looked at.
    struct Case {
        const char* Declared;
        const char* Literal;
        TRawFieldValue::TKind Kind;
    };
    // The same literal can go either way depending on the declaration: 2.5 is answered for REAL
    // but not for INTEGER or NUMERIC(10,2). A DATE is answered only for a text that is exactly one
    // real day, without a time.
    const Case cases[] = {
        {"INTEGER", "7", TRawFieldValue::rvInteger},
        {"INTEGER", "-2147483648", TRawFieldValue::rvInteger},
        {"INTEGER", "2147483648", TRawFieldValue::rvNone}, // beyond an int
        {"BIGINT", "-9223372036854775808", TRawFieldValue::rvInteger},
        {"INTEGER", "2.5", TRawFieldValue::rvNone},
        {"INTEGER", "'seven'", TRawFieldValue::rvNone},
        {"INTEGER", "NULL", TRawFieldValue::rvNone},
        {"REAL", "2.5", TRawFieldValue::rvDouble},
        {"REAL", "5", TRawFieldValue::rvDouble}, // REAL affinity stores a double
        {"REAL", "'n/a'", TRawFieldValue::rvNone},
        {"NUMERIC(10,2)", "2.5", TRawFieldValue::rvNone}, // not a float field
        {"VARCHAR(10)", "'abc'", TRawFieldValue::rvUtf8},
        {"TEXT", "CAST(X'C3' AS TEXT)", TRawFieldValue::rvUtf8}, // checked by the writer
        {"VARCHAR(10)", "X'41'", TRawFieldValue::rvNone},        // bytes
        {"BLOB", "X'00'", TRawFieldValue::rvNone},
        {"DATE", "'2024-03-05'", TRawFieldValue::rvDate},
        {"DATE", "'2024-02-30'", TRawFieldValue::rvNone},
        {"DATE", "'2024-03-05 10:20:30'", TRawFieldValue::rvNone},
        {"DATETIME", "'2024-03-05 10:20:30'", TRawFieldValue::rvNone},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Declared) + " " + c.Literal);
        // The expectation hangs on the declared column type, so each case gets a table of its own:
        // t0, t1 and so on.
        const QString table = QStringLiteral("t%1").arg(k++);
        Exec(QStringLiteral("CREATE TABLE %1 (v %2)").arg(table, QLatin1String(c.Declared)));
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, QLatin1String(c.Literal)));
        TSQLDataSet ds(name);
        ds.SetTableName(table);
        ds.Open();
        TRawFieldValue v;
        // This has to come before any call of Value on the field, because converting the value
        // ends the raw answer, as the check further down shows.
        const bool answered = ds.Fields(0)->RawValue(v);
        EXPECT_EQ(answered, c.Kind != TRawFieldValue::rvNone);
        if (answered) {
            EXPECT_EQ(v.Kind, c.Kind);
            // Once converted, the value is the dataset's and no longer raw.
            (void)ds.Fields(0)->Value();
            TRawFieldValue again;
            EXPECT_FALSE(ds.Fields(0)->RawValue(again));
        }
    }
}

// ISO date texts of DATE columns become the dates they name (the days of
// the Gregorian calendar from year 1), and texts that name no day stay texts.
TEST_F(RawCells, IsoDatesAreTheDaysTheyName) {
    Exec(QStringLiteral("CREATE TABLE d (v DATE)"));
    // The fixed texts test the leap year rule, by which 2000 has a 29 February and 1900 has none,
    // and months and days out of range. Both 1582 dates count as ordinary days, since the
    // Gregorian calendar is carried back over them. Year 0 is no valid QDate, so that text stays a
    // text.
    QStringList texts = {
        QStringLiteral("0001-01-01"), QStringLiteral("1582-10-04"), QStringLiteral("1582-10-15"),
        QStringLiteral("1899-12-30"), QStringLiteral("1900-02-28"), QStringLiteral("1900-02-29"),
        QStringLiteral("2000-02-29"), QStringLiteral("2023-02-29"), QStringLiteral("2024-02-29"),
        QStringLiteral("2024-04-31"), QStringLiteral("2024-13-01"), QStringLiteral("2024-00-10"),
        QStringLiteral("2024-01-00"), QStringLiteral("9999-12-31"), QStringLiteral("0000-06-15")};
    std::mt19937 rng(7);
    // An offset of 3652058 days from 0001-01-01 is 9999-12-31, so the draws cover each year that
    // has four digits. The fixed seed gives the same draws again with the same library.
    for (int i = 0; i < 300; ++i)
        texts << QDate(1, 1, 1)
                     .addDays(std::uniform_int_distribution<int>(0, 3652058)(rng))
                     .toString(Qt::ISODate);
    for (const QString& t : texts) Exec(QStringLiteral("INSERT INTO d VALUES ('%1')").arg(t));
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("d"));
    ds.Open();
    // The records are read in step with the list, in the order they were inserted. One Next for
    // each text keeps the two aligned, and the Eof checks show that neither is longer.
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        ASSERT_FALSE(ds.Eof());
        // Qt's own ISO parser decides what is right: a valid date must arrive as a QDate, anything
        // else as the unchanged text.
        const QDate expected = QDate::fromString(t, Qt::ISODate);
        const QVariant v = ds.Fields(0)->Value();
        if (expected.isValid()) {
            ASSERT_EQ(v.typeId(), QMetaType::QDate);
            EXPECT_EQ(v.toDate(), expected);
        } else {
            EXPECT_EQ(v.toString(), t);
        }
        ds.Next();
    }
    EXPECT_TRUE(ds.Eof());
}

// After the last record the dataset stays on it: values read raw are still
// there once the statement is done.
TEST_F(RawCells, TheLastRecordStaysReadablePastTheEnd) {
    Exec(QStringLiteral("CREATE TABLE e (i INTEGER, s VARCHAR(10), d DATE)"));
    Exec(QStringLiteral(
        "INSERT INTO e VALUES (1, 'first', '2024-01-02'), (2, 'last', '2024-03-04')"));
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT * FROM e ORDER BY i"));
    ds.Open();
    TRawFieldValue v;
    // Moves to the second and last record. Its fields are then read raw only, so no converted
    // value exists yet when the next step runs past the end.
    ds.Next();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ds.Fields(i)->RawValue(v));
    ds.Next();
    ASSERT_TRUE(ds.Eof());
    // These conversions happen after the end was reached, and must still yield the second record:
    // 2, last and 2024-03-04.
    EXPECT_EQ(ds.Fields(0)->Value().toInt(), 2);
    EXPECT_EQ(ds.Fields(1)->Value().toString(), u"last");
    EXPECT_EQ(ds.Fields(2)->Value().toDate(), QDate(2024, 3, 4));
}

// The shortest-first float text is the 15-digit text FormatFloatInto gave
// before: against the general conversion for values of every magnitude.
TEST(FormatFloatChars, FifteenSignificantDigitsWithoutExponent) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    // The exponents reach beyond the range that gets a text, from 1e-4 up to but not including
    // 1e15, so values on both sides of each limit are drawn. A mantissa times a power spreads them
    // over the magnitudes, where one uniform range would give mostly large numbers.
    std::uniform_int_distribution<int> exp(-5, 16);
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e-4,
                                  0.00012345678901234567,
                                  0.5,
                                  -0.1,
                                  1e15 - 0.5,
                                  999999999999999.9,
                                  123456789012345.6,
                                  0.30000000000000004,
                                  4.35,
                                  2.675,
                                  1.005,
                                  9.995};
    for (int i = 0; i < 20000; ++i) values.push_back(mant(rng) * std::pow(10.0, exp(rng)));
    for (int i = 0; i < 2000; ++i) // short decimals, where the shortest text wins
        values.push_back(double(std::uniform_int_distribution<int>(1, 99999)(rng)) / 1000);
    for (double v : values) {
        for (double x : {v, -v}) {
            char buf[40];
            // The length is the whole result: 0 means that no text was made. The comparison uses
            // it and does not look for a terminating zero.
            const int n = FormatFloatChars(x, buf);
            const double a = std::fabs(x);
            std::string expected;
            if (a >= 1e-4 && a < 1e15) {
                if (x == std::trunc(x)) {
                    // Below 1e15 a whole number fits a qint64 and has at most 15 digits, so its
                    // exact digits are the expected text.
                    expected = std::to_string(qint64(x));
                } else {
                    char ref[64];
                    const auto r =
                        std::to_chars(ref, ref + sizeof ref, x, std::chars_format::general, 15);
                    expected.assign(ref, r.ptr);
                    // Rounding to 15 digits can lift a value out of the range: 1e15 - 0.5 becomes
                    // 1e+15, which has an exponent, so no text is expected although the value
                    // itself is below the limit.
                    if (expected.find('e') != std::string::npos) expected.clear();
                }
            }
            EXPECT_EQ(std::string(buf, size_t(n)), expected) << x;
        }
    }
    char buf[40];
    EXPECT_EQ(FormatFloatChars(std::numeric_limits<double>::quiet_NaN(), buf), 0);
    EXPECT_EQ(FormatFloatChars(std::numeric_limits<double>::infinity(), buf), 0);
    // Zero lies below 1e-4 but still gets a text, and negative zero loses its sign.
    EXPECT_EQ(std::string(buf, size_t(FormatFloatChars(-0.0, buf))), "0");
}

// The shortest text that reads back as the double, short decimals (taken
// from their scaled whole number) and long ones alike.
TEST(ShortestDouble, AsQtWritesTheShortestDigits) {
    std::mt19937_64 rng(99);
    // Among these are doubles that need 17 digits, such as 0.1 + 0.2, which is
    // 0.30000000000000004, and the smallest and the largest finite double.
    std::vector<double> values = {0.1,
                                  0.25,
                                  1.5,
                                  100,
                                  1e6,
                                  123456789012345.0,
                                  0.0001,
                                  1e-5,
                                  0.3,
                                  2.0000000000000004,
                                  0.1 + 0.2,
                                  1e15,
                                  999999999999999.0,
                                  5e-324,
                                  1.7976931348623157e308,
                                  1.0 / 3,
                                  4.35,
                                  1234.5678};
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> exp(-8, 18);
    for (int i = 0; i < 20000; ++i) values.push_back(mant(rng) * std::pow(10.0, exp(rng)));
    // Divides a whole number of up to eight digits by a power of ten, as in 12345678 / 10000 =
    // 1234.5678. Both operands are exact, so the quotient is the double nearest to that short
    // decimal.
    for (int i = 0; i < 20000; ++i)
        values.push_back(double(std::uniform_int_distribution<qint64>(1, 99999999)(rng)) /
                         std::pow(10.0, std::uniform_int_distribution<int>(0, 8)(rng)));
    // The reference is Qt's shortest conversion, compared as text, so notation and exponent must
    // agree as well as the digits.
    for (double v : values)
        for (double x : {v, -v})
            EXPECT_EQ(ShortestDoubleText(x).toStdString(),
                      QString::number(x, 'g', QLocale::FloatingPointShortest).toStdString())
                << x;
}

// UTF-8 that the byte writer copies as it is: well-formed, and not starting
// with the byte order mark that QString::fromUtf8 drops.
TEST(ByteWriter, Utf8IsCopiedOnlyWhereDecodingWouldKeepIt) {
    struct Case {
        QByteArray Bytes;
        bool Copied;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: without the
    // break, the e after 9F would become part of the escape.
    const Case cases[] = {
        {"plain", true},
        {"", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xFF", false},
        {"a\xC3(", false},
        {"\xEF\xBB\xBF"
         "a",
         false}, // a leading byte order mark
        {"a\xEF\xBB\xBF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        // The length is passed along with the pointer, so an empty text is a valid input and
        // counts as writable.
        EXPECT_EQ(TQVXByteWriter::Utf8Writable(c.Bytes.constData(), size_t(c.Bytes.size()),
                                               TByteEncoding::Utf8),
                  c.Copied);
        if (c.Copied) { // the bytes PutText writes for the decoded text
            EXPECT_EQ(EncodedBytes(QString::fromUtf8(c.Bytes), TByteEncoding::Utf8), c.Bytes);
        }
        const bool ascii = std::all_of(c.Bytes.begin(), c.Bytes.end(), [](char ch) {
            // Where char is signed, a byte such as C3 is negative and would pass as less than 0x80
            // without the cast.
            return static_cast<unsigned char>(ch) < 0x80;
        });
        // In the other encodings only ASCII may be accepted. The ü is a Latin-1 letter, but its
        // UTF-8 bytes C3 BC are not its single Latin-1 byte FC, so the text with it must be
        // refused. The empty text counts as ASCII.
        for (TByteEncoding e : {TByteEncoding::Latin1, TByteEncoding::Ansi, TByteEncoding::Utf16LE})
            EXPECT_EQ(TQVXByteWriter::Utf8Writable(c.Bytes.constData(), size_t(c.Bytes.size()), e),
                      ascii);
    }
}
