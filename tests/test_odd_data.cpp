// Odd data: values that do not fit their columns' types, duplicate column
// names, numbers for enumerations, the command line's CSV source, texts
// that start like formulas, lone surrogates in specification files.
#include "TestUtil.h"

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXProperties.h>
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QBuffer>
#include <QFile>
#include <QMetaEnum>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so callers check the
// export result first or look for expected content.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& file, const QByteArray& data) {
    QFile f(file);
    // ASSERT ends this helper alone; the calling test goes on with the failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A SQLite database in memory of its own connection, removed at the end.
class TSqlite {
public:
    // The database lives as long as this connection is open. Datasets reach it through the
    // connection's name, so the object must be declared before them and outlive them.
    TSqlite() : FName(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    ~TSqlite() {
        { QSqlDatabase::database(FName).close(); }
        // The handle that closed the connection is already gone here. Qt warns about removing a
        // connection while a handle to it still exists.
        QSqlDatabase::removeDatabase(FName);
    }
    void Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(FName));
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    const QString& Name() const { return FName; }

private:
    QString FName;
};

// Rows where SQLite keeps values outside their columns' declared types.
void MakeOddTable(TSqlite& db) {
    // SQLite treats a declared type as a preference and keeps what it cannot convert. Seven values
    // miss their type: in record 2 all six columns after id, in record 3 the 'seven' in k. The
    // tests below count on that number, so a change to the rows changes their expectations. Record
    // 1 fits throughout, and NULL fits any column.
    db.Exec(QStringLiteral("CREATE TABLE t (id INTEGER, d DATETIME, day DATE, n REAL, "
                           "k INTEGER, b BOOLEAN, tm TIME)"));
    db.Exec(QStringLiteral(
        "INSERT INTO t VALUES (1, '2024-01-02 03:04:05', '2024-01-02', 1.5, 7, 1, '10:20:30')"));
    db.Exec(QStringLiteral("INSERT INTO t VALUES (2, 'not a date', '2024-01-02 10:11:12', "
                           "'n/a', 2.5, 'maybe', '2024-05-06 07:08:09')"));
    db.Exec(QStringLiteral("INSERT INTO t VALUES (3, NULL, NULL, -1.5, 'seven', 0, NULL)"));
}

// The writer gets a plain pointer to the dataset, so ds must live longer than the writer. The
// settings keep a test run quiet and its output predictable; callers add their own before Execute.
std::unique_ptr<TQVExportBaseComponent> NewWriter(TTableTypeExport t, TDataSet* ds,
                                                  const QString& file) {
    // A global switch and not a member of the writer: it stays off for all that runs later in the
    // process.
    TQVExportToCellFile_SyncOnRowBatches = false;
    std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(t));
    w->Options &= ~TQVOptions(soShowMessage);
    w->AnimatedStatus = false;
    w->ColumnSource = csDataSet;
    w->SetDataSet(ds);
    // The file must get exactly the name passed in, as the tests read it back under that name.
    w->AddDefaultExtension = false;
    w->SetFileName(file);
    // The tests decode the output as UTF-8, so this must not be left to the default.
    w->CharacterSet = csUTF8;
    return w;
}

} // namespace

// ---------------------------------------------------------------------------
// Values that do not fit their field's declared type

TEST(OddValues, WhatFitsAFieldType) {
    // The same value serves three types: noon on a day fits ftDateTime, but not ftDate, which
    // would lose the time, nor ftTime, which would lose the day. The start of a day fits ftDate
    // because nothing is lost. In the same way 2.0 fits an integer field and 2.5 does not.
    const QDateTime noon(QDate(2024, 1, 2), QTime(12, 0));
    const struct {
        TFieldType Type;
        QVariant Value;
        bool Fits;
    } cases[] = {
        {ftLargeint, QVariant(qlonglong(5)), true},
        {ftInteger, QVariant(2.0), true},
        {ftInteger, QVariant(2.5), false},
        {ftInteger, QVariant(QStringLiteral("seven")), false},
        {ftInteger, QVariant(QByteArray("\x01\x02")), false},
        {ftFloat, QVariant(1.5), true},
        {ftFloat, QVariant(QStringLiteral("n/a")), false},
        {ftBoolean, QVariant(true), true},
        {ftBoolean, QVariant(QStringLiteral("maybe")), false},
        {ftDate, QVariant(QDate(2024, 1, 2)), true},
        {ftDate, QVariant(noon), false}, // a date column cannot show the time
        {ftDate, QVariant(QDate(2024, 1, 2).startOfDay()), true},
        {ftDateTime, QVariant(noon), true},
        {ftDateTime, QVariant(QStringLiteral("not a date")), false},
        {ftDateTime, QVariant(1e300), false},
        {ftTime, QVariant(QTime(10, 0)), true},
        {ftTime, QVariant(noon), false},
        {ftString, QVariant(QByteArray("x")), true},
        {ftBlob, QVariant(QStringLiteral("x")), true},
        {ftDateTime, VarNull(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueFitsFieldType(c.Type, c.Value), c.Fits)
            << int(c.Type) << " " << c.Value.toString().toStdString();
}

// Every text format writes the value each record holds; the odd values are
// counted once each, the first named.
TEST(OddValues, SqliteValuesOutsideTheirTypesAreWrittenAsTheyHold) {
    TSqlite db;
    MakeOddTable(db);
    QTemporaryDir dir;
    for (const TTableTypeExport t : {teText, teJSON, teSQL, teXML, teHTML, teLDIF}) {
        // A new dataset per format starts its count of odd values at zero, so the checks below
        // speak about one export.
        TSQLDataSet ds(db.Name());
        ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY id"));
        ds.Open();
        const QString file = dir.filePath(QStringLiteral("out%1").arg(int(t)));
        auto w = NewWriter(t, &ds, file);
        w->Execute();
        ASSERT_EQ(w->ExportResult(), erCompleted) << TableTypeName(t).toStdString();
        const QString out = QString::fromUtf8(ReadAll(file));
        // The day and time parts are looked for separately, so a format may put its own separator
        // between them. Finding "10:11:12" shows that the date column was not cut to its day.
        for (const char* held :
             {"not a date", "n/a", "maybe", "seven", "2.5", "10:11:12", "2024-05-06", "07:08:09"})
            EXPECT_TRUE(out.contains(QLatin1String(held)))
                << TableTypeName(t).toStdString() << ": " << held;
        const TOddValues& odd = ds.OddValues();
        // Six values of record 2 and one of record 3. The first is reported with its details:
        // records go in order of id and fields in column order, which leads to d in record 2.
        EXPECT_EQ(odd.Count, 7) << TableTypeName(t).toStdString();
        EXPECT_EQ(odd.RecNo, 2);
        EXPECT_EQ(odd.FieldName, u"d");
        EXPECT_EQ(odd.Text, u"not a date");
        EXPECT_EQ(odd.DeclaredType, u"DATETIME");
    }
}

// Fixed-width text walks the records twice (widths first): each odd value
// still counts once, and a second run counts again from nothing.
TEST(OddValues, CountedOncePerValueAndRun) {
    TSqlite db;
    MakeOddTable(db);
    QTemporaryDir dir;
    // One dataset serves both runs on purpose. If the first pass over the widths counted too, a
    // run would give 14, and without a fresh start the second run would go on from the first one's
    // 7.
    TSQLDataSet ds(db.Name());
    ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY id"));
    ds.Open();
    for (int run = 0; run < 2; ++run) {
        auto w = NewWriter(teText, &ds, dir.filePath(QStringLiteral("fixed.txt")));
        w->Fixed = true;
        w->Execute();
        ASSERT_EQ(w->ExportResult(), erCompleted);
        EXPECT_EQ(ds.OddValues().Count, 7) << run;
        const QByteArray out = ReadAll(dir.filePath(QStringLiteral("fixed.txt")));
        // The widths come from the values as they are held, so the text is not cut to the width of
        // a date.
        EXPECT_TRUE(out.contains("not a date"));
    }
}

TEST(OddValues, StrictFieldTypesFailsNamingRecordAndField) {
    TSqlite db;
    MakeOddTable(db);
    QTemporaryDir dir;
    TSQLDataSet ds(db.Name());
    ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY id"));
    ds.Open();
    // The same data that was merely counted before now has to stop the export at the first value
    // that does not fit.
    ds.StrictFieldTypes = true;
    QString message;
    auto w = NewWriter(teJSON, &ds, dir.filePath(QStringLiteral("strict.json")));
    try {
        // If nothing is thrown, message stays empty and the check of its text fails, so the try
        // block needs no failure of its own.
        w->Execute();
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_NE(w->ExportResult(), erCompleted);
    // Record 1 fits, so the number 2 shows that the record is counted from one and that the first
    // odd value is the one reported.
    EXPECT_TRUE(message.contains(QStringLiteral("Record 2, field \"d\": 'not a date' is not a "
                                                "DATETIME value")))
        << message.toStdString();
}

// ---------------------------------------------------------------------------
// Duplicate column names

TEST(DuplicateNames, FieldsGetDistinctNamesAndKeepTheirValues) {
    TSqlite db;
    TSQLDataSet ds(db.Name());
    ds.SetSQL(QStringLiteral("SELECT 1 AS a, 2 AS a, 3 AS A, 4 AS a_2, 5 AS b"));
    ds.Open();
    // Names are compared without regard to case, so A collides with a and gets a number while
    // keeping its own letter case. The fourth column is really called a_2, but that name was
    // already given to the second, so it becomes a_2_2.
    const QStringList expected = {"a", "a_2", "A_3", "a_2_2", "b"};
    ASSERT_EQ(ds.FieldCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ds.Fields(i)->FieldName(), expected[i]);
        // Looking up each new name must lead to its own column; the values 1 to 5 tell the columns
        // apart.
        EXPECT_EQ(ds.FieldByName(expected[i])->AsInteger(), i + 1);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dup.json"));
    auto w = NewWriter(teJSON, &ds, file);
    w->Execute();
    ASSERT_EQ(w->ExportResult(), erCompleted);
    const QByteArray out = ReadAll(file);
    // JSON keys have to differ for a reader to keep all five values, so the new names must reach
    // the file, too.
    EXPECT_TRUE(out.contains("\"a\": 1, \"a_2\": 2, \"A_3\": 3, \"a_2_2\": 4, \"b\": 5"))
        << out.constData();
}

// ---------------------------------------------------------------------------
// Enumeration values by number

TEST(EnumNumbers, OnlyValuesOfTheTypeAreTaken) {
    // A number is taken only if the enumeration has it: 5 is no Layout, while 1 is. For the set
    // Options, 1073741824 is a single bit that belongs to no key, and -1 has all bits set; 0 is
    // the empty set and allowed. Blanks around a number are ignored, and names work as before.
    const struct {
        const char *Name, *Text;
        bool Ok;
    } cases[] = {
        {"TableType", "38", false},
        {"TableType", "-1", false},
        {"Layout", "5", false},
        {"Layout", "1", true},
        {"CharacterSet", "-1", false},
        {"CharacterSet", "3", true},
        {"CharacterSet", " 4 ", true},
        {"Options", "1073741824", false},
        {"Options", "-1", false},
        {"Options", "0", true},
        {"DataFormats.DateOrder", "9", false},
        {"DataFormats.DateOrder", "2", true},
        {"PageSetup.Orientation", "7", false},
        {"TextQualifying", "3", false},
        {"TextQualifying", "tqAny", true},
    };
    for (const auto& c : cases) {
        TQVExportToText w;
        // Remembered to prove that a refused value leaves the property as it was.
        const QString before = PublishedPropertyText(w, QLatin1String(c.Name));
        bool ok = true;
        try {
            SetPublishedProperty(w, QLatin1String(c.Name), QLatin1String(c.Text));
        } catch (const EQVXPropertyError& e) {
            ok = false;
            // The message must list what would be accepted, which helps whoever typed the number.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("expected one of"))) << c.Name;
        }
        EXPECT_EQ(ok, c.Ok) << c.Name << "=" << c.Text;
        if (!ok) {
            EXPECT_EQ(PublishedPropertyText(w, QLatin1String(c.Name)), before) << c.Name;
        }
    }
    // Every key of a set, by number, is taken.
    TQVExportToText w;
    const QMetaEnum e = QMetaEnum::fromType<TQVOptions>();
    int all = 0;
    // Joins the keys of the set into one number, the largest combination that has to pass. Taking
    // the keys from the meta object keeps the check right when a new option is added.
    for (int i = 0; i < e.keyCount(); ++i) all |= e.value(i);
    EXPECT_NO_THROW(SetPublishedProperty(w, QStringLiteral("Options"), QString::number(all)));
}

// ---------------------------------------------------------------------------
// The command line's CSV source (read back through the command line's JSON)

namespace {

// Starts the real command-line program as a process, so the tests see its exit code and error
// output as a user would.
QVXTest::TRunResult RunCli(const QStringList& args) {
    return QVXTest::Run(QStringLiteral(QVX_CLI), args);
}

} // namespace

TEST(CsvSource, ReadsRecordsWithTypesAndDuplicateNames) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.csv"));
    // The content mixes CR LF and LF, starts with a byte order mark, repeats the name id and has a
    // blank line. Inside quotes it holds a comma, doubled quotes and a line break. The second
    // record ends one field early, and the third leaves fields empty.
    WriteAll(file, "\xEF\xBB\xBFid,name,id,when,x\r\n"
                   "1,\"a, \"\"b\"\"\",2.5,2024-01-02,\r\n"
                   "\r\n"
                   "2,\"two\nlines\",3,2024-02-03\n"
                   "3,,-4,,\xC3\xA9\n");
    const QString out = dir.filePath(QStringLiteral("out.json"));
    const auto r = RunCli({"--csv", file, "--output", out, "-q"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    // The blank line makes no record. The types show in the output: numbers stand without quotes,
    // and an empty field is null in the date column but an empty string in a text column. The
    // field missing from record 2 also reads as an empty string. Carriage returns are removed
    // before comparing.
    EXPECT_EQ(
        QString::fromUtf8(ReadAll(out)).remove(u'\r').toStdString(),
        QString::fromUtf8("[\n"
                          " { \"id\": 1, \"name\": \"a, \\\"b\\\"\", \"id_2\": 2.5, \"when\": "
                          "\"2024-01-02\", \"x\": \"\" },\n"
                          " { \"id\": 2, \"name\": \"two\\nlines\", \"id_2\": 3, \"when\": "
                          "\"2024-02-03\", \"x\": \"\" },\n"
                          " { \"id\": 3, \"name\": \"\", \"id_2\": -4, \"when\": null, "
                          "\"x\": \"\xC3\xA9\" }\n"
                          "]\n")
            .toStdString());
}

TEST(CsvSource, FaultsNameTheLine) {
    const struct {
        const char* Content;
        const char* Message;
    } cases[] = {
        {"a,b\n1,2\n3,4,5\n", "Line 3 of the CSV file \"F\": 3 fields, more than the 2 columns"},
        {"a,b\n1,\"x\ny\"\n2,\xFF\n",
         "Line 4 of the CSV file \"F\": the value of column \"b\" is not valid UTF-8."},
        {"a,\xC3\n1,2\n", "Line 1 of the CSV file \"F\": the column names are not valid UTF-8."},
        {"a,b\n1,2\n3,\"open\n4,5\n",
         "The CSV file ends inside a quoted field that starts on line 3."},
        {"", "has no header line"},
        {"\n\r\n", "has no header line"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.csv"));
    for (const auto& c : cases) {
        WriteAll(file, c.Content);
        const auto r = RunCli({"--csv", file, "--output", dir.filePath("out.csv"), "-q"});
        EXPECT_EQ(r.ExitCode, 1) << c.Content;
        // The message holds the path in a temporary folder that differs from run to run, so it is
        // replaced by F before comparing.
        EXPECT_TRUE(QString::fromUtf8(r.Err)
                        .replace(file, QStringLiteral("F"))
                        .contains(QString::fromUtf8(c.Message)))
            << r.Err.constData();
    }
}

// ---------------------------------------------------------------------------
// Texts that start like formulas

TEST(FormulaGuard, TextsStartingLikeFormulasGetAnApostrophe) {
    TMemDataSet ds;
    // The field name itself starts like a formula, so the title row is checked along with the
    // records.
    ds.AddFieldDef(QStringLiteral("=name"), ftString);
    ds.AddFieldDef(QStringLiteral("n"), ftFloat);
    ds.Open();
    for (const char* t : {"=HYPERLINK(\"http://x\";\"y\")", "+1", "-x", "@SUM(A1)", "\ttab", "\rcr",
                          "plain - text", "-1.5"})
        ds.AppendRecord({QString::fromUtf8(t), -1.5});
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    // Each pass writes the same file anew, covering the guard off and on, for both separated and
    // fixed-width output.
    for (const bool guard : {false, true}) {
        for (const bool fixed : {false, true}) {
            auto w = NewWriter(teText, &ds, out);
            // The cast relies on teText creating a TQVExportToText, whose own members are set
            // below.
            auto* text = static_cast<TQVExportToText*>(w.get());
            text->FormulaGuard = guard;
            text->AddTitle = true;
            text->Fixed = fixed;
            text->Separator = QStringLiteral(",");
            text->TextQualifier = QStringLiteral("\"");
            text->RecordSeparator = QStringLiteral("\n");
            w->Execute();
            ASSERT_EQ(w->ExportResult(), erCompleted);
            const QString s = QString::fromUtf8(ReadAll(out));
            // Fixed-width output never gets the apostrophe, even with the guard on; one more
            // character would not belong to the column's text.
            if (fixed) {
                EXPECT_FALSE(s.contains(u'\'')) << s.toStdString();
                continue;
            }
            // The apostrophe goes inside the qualifier, before the text: -x is written as "'-x".
            // With the guard off the expected prefix is empty and the same list serves both cases.
            const QString a = guard ? QStringLiteral("'") : QString();
            // The dash inside "plain - text" does not count, since the first character decides.
            // The last entry tells types apart: the text -1.5 gets the apostrophe, while the
            // number -1.5 in the next column stays as it is. Quotes within a text are doubled as
            // usual.
            for (const QString& cell :
                 {"\"" + a + "=name\"", "\"" + a + "=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\",",
                  "\"" + a + "+1\",", "\"" + a + "-x\",", "\"" + a + "@SUM(A1)\",",
                  "\"" + a + "\ttab\",", "\"" + a + "\rcr\",", QStringLiteral("\"plain - text\","),
                  "\"" + a + "-1.5\",-1.5\n"})
                EXPECT_TRUE(s.contains(cell)) << guard << " " << cell.toStdString() << "\n"
                                              << s.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// Lone surrogates in specification files

namespace {

// Returns the bytes exactly as saved, without decoding, so that two saves can be compared byte by
// byte.
QByteArray SaveSpec(TQVExportBaseComponent& c) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    c.SaveSpecificationToStream(&b, QStringLiteral("odd"));
    return b.data();
}

void LoadSpec(TQVExportBaseComponent& c, const QByteArray& data) {
    QBuffer b;
    // The data has to be set before opening; QBuffer ignores setData while it is open.
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    c.LoadSpecificationFromStream(&b);
}

// Writes the code units one by one, low byte first, after the byte order mark FF FE. A text
// converter could replace a lone surrogate, but here 0xD800 becomes the bytes 00 D8 and arrives
// unchanged.
QByteArray Utf16(const QString& s) {
    QByteArray data("\xFF\xFE");
    for (QChar c : s) {
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    return data;
}

} // namespace

// A value holding half of a surrogate pair loads, saves, loads and saves
// again to the same bytes (in every character set of the file), and keeps
// the half it holds.
TEST(OddSpecification, LoneSurrogatesSaveTheSameAgain) {
    // One half from the upper and one from the lower range. Only upper followed by lower makes a
    // character; the reverse order is two lone halves, and the cases cover both orders.
    const QString hi(QChar(char16_t(0xD800))), lo(QChar(char16_t(0xDC00)));
    const struct {
        QString Key, Value, Loaded; // Loaded: TitleStatus as read, when checked
    } cases[] = {
        {"TitleStatus", "a" + hi + "b", "a" + hi + "b"},
        {"TitleStatus", "\\uD800", hi},
        {"TitleStatus", lo + hi, lo + hi},
        {"TitleStatus", hi + lo, hi + lo}, // a pair is a character
        {"KeyGenerator", "x" + lo, {}},
        {"Header0", "x" + hi, {}},
        {"Map0", "a" + hi + " = b" + lo, {}},
        {"Col0", "1,255,Ar" + hi + ",0,0,12,3", {}},
        {"Separator", hi, {}},
    };
    for (const auto& c : cases) {
        // Runs the same value through the CharacterSet numbers 0 to 4, as the saved form must keep
        // the half in each of them.
        for (int cs = 0; cs <= 4; ++cs) {
            // Picks the section the key belongs to by the way its name begins. Keys without one of
            // their own, such as TitleStatus, follow directly in [Common].
            const QString section = c.Key.startsWith(u"Header") ? u"[Header]\r\n"_qs
                                    : c.Key.startsWith(u"Map")  ? u"[Mappings]\r\n"_qs
                                    : c.Key.startsWith(u"Col")  ? u"[COLUMNS]\r\n"_qs
                                    : c.Key == u"Separator"     ? u"[TextFile]\r\n"_qs
                                                                : QString();
            const QString body = QStringLiteral("[Common]\r\nTableType=Text\r\nValueEscapes=1\r\n"
                                                "CharacterSet=%1\r\n")
                                     .arg(cs) +
                                 (section.isEmpty() ? QString() : section) + c.Key + u'=' +
                                 c.Value + QStringLiteral("\r\n");
            for (const bool wide : {true, false}) {
                const QByteArray data = wide ? Utf16(body) : body.toUtf8();
                std::unique_ptr<TQVExportBaseComponent> first(CreateExportComponent(teText));
                try {
                    LoadSpec(*first, data);
                } catch (const EQVXSpecificationError&) {
                    continue; // UTF-8 cannot hold a lone surrogate
                }
                // TitleStatus is compared for UTF-16 input only, because toUtf8 cannot carry a
                // lone half and the value is already changed before loading.
                if (!c.Loaded.isEmpty() && wide) {
                    EXPECT_EQ(first->TitleStatus, c.Loaded);
                }
                const QByteArray saved = SaveSpec(*first);
                // A new component takes the saved bytes, so nothing left over from the first can
                // hide a value lost in saving.
                std::unique_ptr<TQVExportBaseComponent> second(CreateExportComponent(teText));
                LoadSpec(*second, saved);
                if (!c.Loaded.isEmpty() && wide) {
                    EXPECT_EQ(second->TitleStatus, c.Loaded);
                }
                // The first save may differ from the hand-written input in form. What must hold is
                // that saving, loading and saving again changes no byte.
                EXPECT_EQ(SaveSpec(*second), saved)
                    << c.Key.toStdString() << " cs " << cs << " wide " << wide;
            }
        }
    }
}
