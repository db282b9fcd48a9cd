// Database targets: the dataset target, the table target over Qt SQL, the
// data pump and the fixed failures.
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/targets/QVX2BDE.h>
#include <QVExport/targets/QVX2DS.h>
#include <QVExport/targets/QVX2Pump.h>
#include <QVExport/targets/QVXTargetFormats.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace QVX;

namespace {

// Texts that try to leave their quotes in SQL, and other awkward values.
const char* const kHostile[] = {
    "plain",
    "it's",
    "\"; DROP TABLE t; --",
    "'); DELETE FROM t; --",
    "back\\slash",
    "semi;colon{brace}",
    "Привет 日本 😀",
    "line\nbreak\ttab",
};
// Holds a double quote, a semicolon and a trailing SQL comment. Written as an identifier the quote
// has to be doubled, which gives "t""; DROP TABLE keep; --" in the statements below. A target that
// pastes the name unescaped would close the identifier early and run the DROP, so tests using this
// name also create a table called keep.
const QString kHostileTable = QStringLiteral("t\"; DROP TABLE keep; --");

// Size may be left out for types that carry no length, as in {"id", ftInteger}; it is then 0.
struct TFieldSpec {
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

// An open dataset in memory with these fields and no record.
std::unique_ptr<TMemDataSet> MemTable(std::initializer_list<TFieldSpec> Fields) {
    auto ds = std::make_unique<TMemDataSet>();
    for (const TFieldSpec& f : Fields) ds->AddFieldDef(QString::fromLatin1(f.Name), f.Type, f.Size);
    ds->Open();
    return ds;
}

// Gives nine records: ids 1 to 8 with the texts above, then id 9 with Null in name and amount.
// Braced lists are evaluated left to right, so id++ has already happened when amount is computed:
// the first record is id 1 with 2 * 1.25 = 2.5. Checks that use index i from 0 therefore expect id
// i + 1 and amount (i + 2) * 1.25.
std::unique_ptr<TMemDataSet> HostileSource() {
    auto ds = MemTable({{"id", ftInteger}, {"name", ftString, 60}, {"amount", ftFloat}});
    int id = 1;
    for (const char* s : kHostile) ds->AppendRecord({id++, QString::fromUtf8(s), id * 1.25});
    ds->AppendRecord({id++, VarNull(), VarNull()});
    return ds;
}

// A target reading the records of Source, without progress window or
// message.
template <class T> void ReadFrom(T& w, TDataSet* Source) {
    w.AnimatedStatus = false;
    // Clears this one option and leaves the others, so the function can be called again on a
    // target that already has its options set.
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(Source);
}

// A database file in a folder of its own.
class SqliteFile {
public:
    // Declared before Path because Path's initializer calls Dir.filePath. Members are destroyed in
    // reverse order, so the folder is deleted last, after the connection handle is gone.
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("target.db"));

    ~SqliteFile() {
        if (!FDb.isValid()) return;
        FDb.close();
        // Qt counts a connection as in use while any QSqlDatabase handle refers to it, so the
        // member has to be replaced by an empty one before removeDatabase. The connection name is
        // fixed, so only one fixture at a time may have called Db().
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }
    // A connection that stays open while the fixture lives (for datasets
    // over the file; they must go first).
    QSqlDatabase& Db() {
        // A default-constructed QSqlDatabase is not valid, so the first call opens the connection
        // and later calls return the same one. A test that never calls Db() leaves the destructor
        // nothing to close.
        if (!FDb.isValid()) {
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            FDb.setDatabaseName(Path);
            EXPECT_TRUE(FDb.open());
        }
        return FDb;
    }
    // Runs statements on a short connection of the test's own; answers the
    // rows of the last one.
    std::vector<std::vector<QVariant>> Exec(const QStringList& Sql) {
        // The rows are copied into plain QVariant vectors because they have to outlive the query
        // and its connection. The inner block ends the life of both before removeDatabase, which
        // must not run while a handle still exists.
        std::vector<std::vector<QVariant>> rows;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(Path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // Each exec replaces the result of the one before, so only the last statement's rows
            // are read. When that is a CREATE or INSERT, next() answers false and the result is
            // empty. A failing statement is recorded as a test failure here, but the remaining
            // ones still run.
            for (const QString& s : Sql) EXPECT_TRUE(q.exec(s)) << s.toStdString();
            while (q.next()) {
                std::vector<QVariant> r;
                for (int i = 0; i < q.record().count(); ++i) r.push_back(q.value(i));
                rows.push_back(r);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return rows;
    }

private:
    QSqlDatabase FDb;
};

// A table target from Source into Table of the database File.
void IntoTable(TQVExportToADO& w, TDataSet* Source, const QString& File, const QString& Table,
               TQVOptions Extra = {}) {
    ReadFrom(w, Source);
    // Has to follow ReadFrom and add to the options rather than assign them, or the message window
    // switched off there could come back.
    w.Options |= Extra;
    w.SetFileName(File);
    w.TableName = Table;
}

// ---------------------------------------------------------------------------
// Dataset target

TEST(DatasetTarget, CopiesByMappingsIntoMemory) {
    auto src = HostileSource();
    auto dest = MemTable({{"label", ftString, 60}, {"n", ftInteger}, {"unset", ftString, 10}});
    dest->AppendRecord({QStringLiteral("old"), 0, VarNull()});
    TQVExportToDataset w;
    ReadFrom(w, src.get());
    w.SetDestination(dest.get());
    // A mapping reads destination=source, so n receives id and label receives name, in an order
    // that differs from both datasets. The third one names a source column that does not exist;
    // the run must still complete and leave that field Null.
    w.Mappings = {QStringLiteral("n=id"), QStringLiteral("label=name"),
                  QStringLiteral("unset=no_such_column")};
    w.Mode = emCopy;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    ASSERT_EQ(dest->RecordCount(), src->RecordCount()); // the old row is gone
    dest->First();
    for (const char* s : kHostile) {
        EXPECT_EQ(dest->FieldByName(QStringLiteral("label"))->AsString(), QString::fromUtf8(s));
        EXPECT_TRUE(dest->FieldByName(QStringLiteral("unset"))->IsNull());
        dest->Next();
    }
    EXPECT_TRUE(dest->FieldByName(QStringLiteral("label"))->IsNull());
    // The loop has stepped past the eight texts, so the cursor stands on the ninth record, whose
    // name is Null and whose id is 8 + 1 = 9.
    EXPECT_EQ(dest->FieldByName(QStringLiteral("n"))->AsInteger(), int(std::size(kHostile)) + 1);
}

TEST(DatasetTarget, AppendsIntoSQLiteTableWithHostileName) {
    SqliteFile f;
    f.Exec({QStringLiteral("CREATE TABLE keep (x INTEGER)"),
            QStringLiteral("CREATE TABLE \"t\"\"; DROP TABLE keep; --\" "
                           "(amount REAL, name TEXT, id INTEGER)")});
    auto src = HostileSource();
    // Declared after f so that it is destroyed first, as a dataset over the fixture's connection
    // must be. The table lists its columns in the reverse order of the source, so copying by
    // position instead of by name would put amounts into id.
    TSQLDataSet dest(f.Db());
    dest.SetTableName(kHostileTable);
    TQVExportToDataset w;
    ReadFrom(w, src.get());
    w.SetDestination(&dest);
    w.Execute(); // no mappings: fields by name
    ASSERT_EQ(w.ExportResult(), erCompleted);
    dest.Close();
    const auto rows = f.Exec({QStringLiteral(
        "SELECT id, name, amount FROM \"t\"\"; DROP TABLE keep; --\" ORDER BY id")});
    ASSERT_EQ(rows.size(), std::size(kHostile) + 1);
    for (size_t i = 0; i < std::size(kHostile); ++i) {
        EXPECT_EQ(rows[i][1].toString(), QString::fromUtf8(kHostile[i]));
        EXPECT_DOUBLE_EQ(rows[i][2].toDouble(), (i + 2) * 1.25);
    }
    EXPECT_TRUE(rows.back()[1].isNull());
    // Still finding keep proves that the table name was taken as one identifier and its DROP never
    // ran.
    EXPECT_TRUE(f.Db().tables().contains(QStringLiteral("keep")));
}

TEST(DatasetTarget, CopyModeEmptiesASqlTableFirst) {
    SqliteFile f;
    // WITHOUT ROWID: rows cannot be deleted one by one through the dataset.
    f.Exec({QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, name TEXT) WITHOUT ROWID"),
            QStringLiteral("INSERT INTO c VALUES (100, 'old'), (101, 'old')")});
    auto src = HostileSource();
    TSQLDataSet dest(f.Db());
    dest.SetTableName(QStringLiteral("c"));
    TQVExportToDataset w;
    ReadFrom(w, src.get());
    w.SetDestination(&dest);
    w.Mode = emCopy;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    dest.Close();
    // The old ids 100 and 101 lie outside the source's 1 to 9, so a maximum of 9 together with a
    // count of 9 shows that both old rows went and every new one arrived.
    const auto r = f.Exec({QStringLiteral("SELECT count(*), min(id), max(id) FROM c")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toInt(), src->RecordCount());
    EXPECT_EQ(r[0][1].toInt(), 1);
    EXPECT_EQ(r[0][2].toInt(), src->RecordCount());
}

// Runs the same faulty mapping twice. Without a handler the first record's error leaves Execute as
// an exception. With a handler that leaves Abort false, every record reports one error, yet is
// still stored with the field that could be mapped: nine errors and nine records.
TEST(DatasetTarget, StorageErrorsFailTheRunUnlessTheHandlerGoesOn) {
    auto src = HostileSource();
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler);
        auto dest = MemTable({{"name", ftString, 60}});
        TQVExportToDataset w;
        ReadFrom(w, src.get());
        w.SetDestination(dest.get());
        // A destination field that does not exist.
        w.Mappings = {QStringLiteral("name=name"), QStringLiteral("missing=id")};
        int errors = 0;
        if (handler)
            w.OnErrorEvent = [&](QObject*, const Exception&, bool& Abort) {
                ++errors;
                EXPECT_FALSE(Abort);
            };
        if (handler) {
            w.Execute();
            EXPECT_EQ(w.ExportResult(), erCompleted);
            EXPECT_EQ(errors, src->RecordCount());
            EXPECT_EQ(w.Statistic.TotalErrors, src->RecordCount());
            EXPECT_EQ(dest->RecordCount(), src->RecordCount());
        } else {
            EXPECT_THROW(w.Execute(), EDatabaseError);
            EXPECT_EQ(w.ExportResult(), erFailed);
            // The half-filled record was cancelled, not left pending or posted.
            EXPECT_EQ(dest->RecordCount(), 0);
            // Append has to work again after the failure, which shows that the dataset was left
            // ready for a new record.
            EXPECT_NO_THROW(dest->Append());
        }
    }
}

TEST(DatasetTarget, HandlerAbortEndsTheRun) {
    auto src = HostileSource();
    auto dest = MemTable({{"id", ftInteger}});
    TQVExportToDataset w;
    ReadFrom(w, src.get());
    w.SetDestination(dest.get());
    w.Mappings = {QStringLiteral("id=id"), QStringLiteral("nope=name")};
    int calls = 0;
    // Abort becomes true on the third call only. Each record raises one error for the missing
    // field, so records one and two are stored with their id, the third is dropped, and two
    // records remain.
    w.OnErrorEvent = [&](QObject*, const Exception&, bool& Abort) { Abort = ++calls == 3; };
    EXPECT_THROW(w.Execute(), EDatabaseError);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(dest->RecordCount(), 2);
}

TEST(DatasetTarget, MissingDestinationIsAnInvalidProperty) {
    auto src = HostileSource();
    TQVExportToDataset w;
    // Everything but the destination is set, so the exception can only come from the missing
    // SetDestination.
    ReadFrom(w, src.get());
    EXPECT_THROW(w.Execute(), EQVXInvalidPropertyException);
}

// ---------------------------------------------------------------------------
// Table target over Qt SQL

void RunAdo(TDataSet* src, const QString& target, const QString& table, TQVOptions extra = {}) {
    // The component lives only inside this function, so it has been destroyed by the time the
    // caller inspects the file over a connection of its own.
    TQVExportToADO w;
    IntoTable(w, src, target, table, extra);
    w.Execute();
    EXPECT_EQ(w.ExportResult(), erCompleted);
}

TEST(TableTarget, CreatesTheTableAndBindsEveryValue) {
    SqliteFile f;
    f.Exec({QStringLiteral("CREATE TABLE keep (x INTEGER)")});
    auto src = HostileSource();
    RunAdo(src.get(), f.Path, kHostileTable, soUseFieldNameAsCaption);
    const auto rows = f.Exec({QStringLiteral("SELECT id, name, amount, typeof(id), typeof(amount) "
                                             "FROM \"t\"\"; DROP TABLE keep; --\" ORDER BY id")});
    ASSERT_EQ(rows.size(), std::size(kHostile) + 1);
    for (size_t i = 0; i < std::size(kHostile); ++i) {
        EXPECT_EQ(rows[i][1].toString(), QString::fromUtf8(kHostile[i]));
        EXPECT_DOUBLE_EQ(rows[i][2].toDouble(), (i + 2) * 1.25);
        EXPECT_EQ(rows[i][3].toString(), u"integer");
        // Some amounts are whole numbers, such as 5.0 for i = 2. SQLite would turn that into an
        // integer in a column with NUMERIC affinity, so "real" in every row also checks the type
        // of the created column. The Null row stays out of the loop because typeof answers "null"
        // for it.
        EXPECT_EQ(rows[i][4].toString(), u"real");
    }
    EXPECT_TRUE(rows.back()[1].isNull());
    EXPECT_TRUE(rows.back()[2].isNull());
    // count(*) answers one row even for an empty table, so the size says only that the query ran.
    // Had keep been dropped, the statement would also fail the expectation inside Exec.
    EXPECT_EQ(f.Exec({QStringLiteral("SELECT count(*) FROM keep")}).size(), 1u);
}

TEST(TableTarget, ExistingTableIsAppendedToByColumnName) {
    SqliteFile f;
    f.Exec({QStringLiteral(
                "CREATE TABLE t (AMOUNT REAL, extra TEXT DEFAULT 'd', Name TEXT, ID INTEGER)"),
            QStringLiteral("INSERT INTO t VALUES (0, 'x', 'before', 0)")});
    auto src = HostileSource();
    // The table name and the columns differ from the source in letter case, and the columns also
    // in order. The target has to match them ignoring case and leave extra out of its insert,
    // otherwise the default 'd' checked below would not be filled in.
    RunAdo(src.get(), f.Path, QStringLiteral("T"), soUseFieldNameAsCaption);
    const auto rows = f.Exec({QStringLiteral("SELECT ID, Name, AMOUNT, extra FROM t ORDER BY ID")});
    // Eight texts, the Null record and the row that was there before make ten. That older row has
    // ID 0 and so sorts first, which puts the first exported record at index 1.
    ASSERT_EQ(rows.size(), std::size(kHostile) + 2);
    EXPECT_EQ(rows[0][1].toString(), u"before");
    EXPECT_EQ(rows[1][0].toInt(), 1);
    EXPECT_EQ(rows[1][1].toString(), u"plain");
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 2.5);
    EXPECT_EQ(rows[1][3].toString(), u"d");
}

TEST(TableTarget, TableWithoutAColumnFailsBeforeAnyRow) {
    SqliteFile f;
    f.Exec({QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT)")});
    auto src = HostileSource();
    TQVExportToADO w;
    IntoTable(w, src.get(), f.Path, QStringLiteral("t"), soUseFieldNameAsCaption);
    // A try block instead of EXPECT_THROW, because the message has to be read: it must name the
    // column the table lacks. FAIL() returns from the test if Execute does not throw.
    try {
        w.Execute();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"amount")) << e.Message().toStdString();
    }
    EXPECT_EQ(w.ExportResult(), erFailed);
    EXPECT_TRUE(f.Exec({QStringLiteral("SELECT * FROM t")}).empty());
}

TEST(TableTarget, FailedInsertRollsBackAndFailsTheRun) {
    SqliteFile f;
    // The last row (all Null) breaks the constraint.
    f.Exec({QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT NOT NULL, amount REAL)")});
    auto src = HostileSource();
    TQVExportToADO w;
    IntoTable(w, src.get(), f.Path, QStringLiteral("t"), soUseFieldNameAsCaption);
    // Eight valid records come before the one that breaks the constraint. The empty table below
    // shows that those were taken back too, not just the last one.
    EXPECT_THROW(w.Execute(), Exception);
    EXPECT_EQ(w.ExportResult(), erFailed);
    EXPECT_TRUE(f.Exec({QStringLiteral("SELECT * FROM t")}).empty());
}

TEST(TableTarget, AFileThatDoesNotOpenIsReportedNotReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notadb.db"));
    const QByteArray bytes(4096, 'x');
    {
        // The inner block closes and flushes the file before the export touches it. SQLite
        // normally looks at the header only when the first statement runs, so the error may come
        // after a seemingly successful open; in either case the 4096 bytes must stay as they were.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto src = HostileSource();
    TQVExportToADO w;
    IntoTable(w, src.get(), path, QStringLiteral("t"));
    EXPECT_THROW(w.Execute(), Exception);
    EXPECT_EQ(w.ExportResult(), erFailed);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST(TableTarget, ManyRowsAcrossStatementsAndTransactions) {
    SqliteFile f;
    auto src = MemTable({{"n", ftInteger}, {"s", ftString, 10}});
    const int rows = 2 * 256 + 7; // whole statements and a partial one
    for (int i = 0; i < rows; ++i) src->AppendRecord({i, QString::number(i)});
    TQVExportToADO w;
    IntoTable(w, src.get(), f.Path, QStringLiteral("many"));
    // 100 divides neither 256 nor the total of 519, so commits fall between the statement
    // boundaries and the last transaction is a partial one.
    w.CommitEvery = 100;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const auto r = f.Exec({QStringLiteral("SELECT count(*), sum(n), count(DISTINCT s) FROM many")});
    EXPECT_EQ(r[0][0].toInt(), rows);
    // The values 0 to 518 add up to 519 * 518 / 2 = 134421. Together with the count and the
    // distinct count this catches a lost row that is made up for by a repeated one.
    EXPECT_EQ(r[0][1].toLongLong(), qint64(rows) * (rows - 1) / 2);
    EXPECT_EQ(r[0][2].toInt(), rows);
}

TEST(TableTarget, MissingTableNameIsAnInvalidProperty) {
    auto src = HostileSource();
    TQVExportToADO w;
    ReadFrom(w, src.get());
    w.SetFileName(QStringLiteral("x.db"));
    // The file name and the source are set, so the missing TableName is what has to be refused.
    EXPECT_THROW(w.Execute(), EQVXInvalidPropertyException);
}

// ---------------------------------------------------------------------------
// The record events of both targets

// Which source ids a run stores and how it ends, for the dataset target and
// the table target alike: records left out by OnBeforeRecord, a run ended by
// OnProgress or OnAfterRecord.
TEST(TargetRecords, EventsChooseTheRecordsAndEndTheRun) {
    // Filled in by the handlers while a run goes on. They keep references to it, and it lives
    // inside check, so a component must not be executed again once check has returned.
    struct Events {
        int Before = 0, After = 0;
        std::vector<int> Progress; // CurValue of each OnProgress call
    };
    const struct {
        const char* Name;
        std::function<void(TQVExportBaseComponent&, Events&)> Set;
        std::vector<int> Stored;
        TQVXResult Result;
        std::vector<int> Progress; // before the call at the end of the run
    } cases[] = {
        {"no handler",
         [](TQVExportBaseComponent&, Events&) {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         erCompleted,
         {}},
        {"every second record left out",
         [](TQVExportBaseComponent& w, Events& e) {
             // Accepts calls 1, 3, 5, 7 and 9. The expected progress of 0 to 4 shows that the
             // position counts stored records, not records read, and that a record left out makes
             // no progress call.
             w.OnBeforeRecord = [&e](QObject*, bool& Accept) { Accept = ++e.Before % 2 == 1; };
             w.OnProgress = [&e](QObject*, int Cur, int, bool&) { e.Progress.push_back(Cur); };
         },
         {1, 3, 5, 7, 9},
         erCompleted,
         {0, 1, 2, 3, 4}},
        {"OnProgress aborts before the fourth record",
         [](TQVExportBaseComponent& w, Events& e) {
             w.OnProgress = [&e](QObject*, int Cur, int Max, bool& Abort) {
                 EXPECT_EQ(Max, 9);
                 e.Progress.push_back(Cur);
                 // The position starts at 0 and is reported before the record is stored, so
                 // stopping at 3 keeps exactly three records.
                 Abort = Cur == 3;
             };
         },
         {1, 2, 3},
         erCanceled,
         {0, 1, 2, 3}},
        {"OnAfterRecord aborts after the second record",
         [](TQVExportBaseComponent& w, Events& e) {
             // This event comes after the record has been stored, so aborting on the second call
             // still keeps record two.
             w.OnAfterRecord = [&e](QObject*, bool& Abort) { Abort = ++e.After == 2; };
         },
         {1, 2},
         erCanceled,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto src = HostileSource();
        // Runs one case on either target. The stored ids come through a callback, called after
        // Execute, since each target has its own way to read them back. Both targets share src, so
        // the second run has to start at the first record wherever the first run left the cursor.
        auto check = [&](TQVExportBaseComponent& w, const std::function<std::vector<int>()>& ids) {
            // The table target has been through this already in IntoTable. Repeating it is
            // harmless because only soShowMessage is cleared and the field-name caption option
            // survives.
            ReadFrom(w, src.get());
            Events e;
            c.Set(w, e);
            w.Execute();
            EXPECT_EQ(w.ExportResult(), c.Result);
            EXPECT_EQ(ids(), c.Stored);
            EXPECT_EQ(w.Statistic.TotalCount, int(c.Stored.size()));
            // Every run, aborted or not, makes one more progress call at its end. It is dropped so
            // that the list holds only the calls made per record: case three records five values
            // and compares four.
            if (!e.Progress.empty()) e.Progress.pop_back();
            EXPECT_EQ(e.Progress, c.Progress);
        };
        {
            SCOPED_TRACE("dataset target");
            auto dest = MemTable({{"id", ftInteger}});
            TQVExportToDataset w;
            w.SetDestination(dest.get());
            check(w, [&] {
                std::vector<int> ids;
                for (dest->First(); !dest->Eof(); dest->Next())
                    ids.push_back(dest->FieldByName(QStringLiteral("id"))->AsInteger());
                return ids;
            });
        }
        {
            SCOPED_TRACE("table target");
            SqliteFile f;
            TQVExportToADO w;
            IntoTable(w, src.get(), f.Path, QStringLiteral("t"), soUseFieldNameAsCaption);
            check(w, [&] {
                std::vector<int> ids;
                // SQLite numbers the rows as they are inserted, so rowid order is the order of
                // storing, not a sort by id.
                for (const auto& r : f.Exec({QStringLiteral("SELECT id FROM t ORDER BY rowid")}))
                    ids.push_back(r[0].toInt());
                return ids;
            });
        }
    }
}

// ---------------------------------------------------------------------------
// Connection texts

TEST(ConnectionSpec, PasswordIsEscapedAndNeverShown) {
    // A value containing a semicolon, a space or a brace is wrapped in braces, and a closing brace
    // inside is doubled, while an opening one is not: close}brace becomes {close}}brace}. Without
    // the wrapping, the text after the semicolon in the second case would act as an attribute of
    // its own.
    const struct {
        const char* Password;
        const char* Attribute;
    } cases[] = {
        {"simple", "simple"},
        {"a;DRIVER=evil", "{a;DRIVER=evil}"},
        {"close}brace", "{close}}brace}"},
        {"{open", "{{open}"},
        {"with space", "{with space}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password);
        EXPECT_EQ(OdbcAttributeValue(QString::fromUtf8(c.Password)),
                  QString::fromUtf8(c.Attribute));
        const auto spec = ParseConnectionSpec(QStringLiteral("odbc:DSN=x"), QStringLiteral("me"),
                                              QString::fromUtf8(c.Password));
        EXPECT_TRUE(spec.DatabaseName.endsWith(QStringLiteral("PWD=") +
                                               QString::fromUtf8(c.Attribute) + u';'));
        EXPECT_FALSE(spec.Shown.contains(QString::fromUtf8(c.Password)));
    }
    // The braced password contains a semicolon and a doubled closing brace. Masking must run to
    // the real closing brace; stopping at the first semicolon would leave the rest of the password
    // in the shown text.
    const auto inText = ParseConnectionSpec(QStringLiteral("odbc:DSN=x;PWD={se;cr}}et};UID=u"));
    EXPECT_EQ(inText.Shown, u"odbc:DSN=x;PWD=***;UID=u");
    const auto url = ParseConnectionSpec(QStringLiteral("postgresql://u:s3cret@h:5/db"));
    EXPECT_EQ(url.Password, u"s3cret");
    EXPECT_FALSE(url.Shown.contains(u"s3cret"));
}

TEST(ConnectionSpec, PasswordIsNotStoredInSpecificationFiles) {
    QTemporaryDir dir;
    TQVExportToADO w;
    w.Password = QStringLiteral("pw-9f3a");
    w.UserName = QStringLiteral("someone");
    w.TableName = QStringLiteral("t");
    const QString file = dir.filePath(QStringLiteral("s.qvs"));
    w.SaveSpecification(QStringLiteral("s"), file, false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // UTF-16 with its byte-order mark, or UTF-8.
    const QString text =
        bytes.startsWith("\xFF\xFE")
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                 (bytes.size() - 2) / 2)
            : QString::fromUtf8(bytes);
    EXPECT_FALSE(text.contains(u"pw-9f3a"));
    // Guards the check above: finding the user name proves that the settings were written and the
    // bytes decoded correctly, without which a missing password would mean nothing.
    EXPECT_TRUE(text.contains(u"someone")) << text.toStdString();
}

TEST(SqlTypes, ColumnTypesFollowTheDatabase) {
    EXPECT_EQ(SqlColumnType(ftFloat, 0, 0, tdSQLite), u"REAL");
    EXPECT_EQ(SqlColumnType(ftFloat, 0, 0, tdPostgreSQL), u"DOUBLE PRECISION");
    EXPECT_EQ(SqlColumnType(ftBlob, 0, 0, tdPostgreSQL), u"BYTEA");
    EXPECT_EQ(SqlColumnType(ftDateTime, 0, 0, tdPostgreSQL), u"TIMESTAMP");
    // A string with a length becomes VARCHAR(n), while length 0 falls back to TEXT.
    EXPECT_EQ(SqlColumnType(ftString, 20, 0, tdSQLite), u"VARCHAR(20)");
    EXPECT_EQ(SqlColumnType(ftString, 0, 0, tdPostgreSQL), u"TEXT");
    // The quote character depends on the database, and one inside the name is doubled: a"b becomes
    // "a""b" for PostgreSQL, while MySQL does the same with backticks.
    EXPECT_EQ(QuoteSqlIdentifier(QStringLiteral("a\"b"), tdPostgreSQL), u"\"a\"\"b\"");
    EXPECT_EQ(QuoteSqlIdentifier(QStringLiteral("a`b"), tdMySQL), u"`a``b`");
}

// ---------------------------------------------------------------------------
// Data pump

TEST(DataPump, FileNamesStayInsideTheFolder) {
    const struct {
        const char* Table;
        const char* File;
    } cases[] = {
        {"orders", "orders"},
        {"../../etc/passwd", "_.._.._etc_passwd"},
        {"..", "_.."},
        {".", "_."},
        {"-rf", "_-rf"},
        {"a\\b:c", "a_b_c"},
        {"", "_"},
        {"ORDERS", "ORDERS_2"}, // distinct ignoring case
        {"new\nline", "new_line"},
    };
    // Shared by all cases and extended by each call, so their order matters: ORDERS gets the
    // suffix _2 only because orders came earlier. Separators, colons and line breaks turn into
    // underscores, and a leading dot or dash gets an underscore in front.
    QStringList used;
    for (const auto& c : cases)
        EXPECT_EQ(TQVXCustomDataPump::SafeFileName(QString::fromUtf8(c.Table), used),
                  QString::fromUtf8(c.File))
            << c.Table;
}

TEST(DataPump, TableMask) {
    TQVXDataPumpFromSQL pump;
    // The mask has to cover the whole name, ignoring case. * and ? also match a slash, while a dot
    // and brackets stand for themselves, so [a] does not match a. The mask *.* is the exception,
    // since it accepts a name without any dot.
    const struct {
        const char *Mask, *Name;
        bool Match;
    } cases[] = {
        {"*.*", "any/thing", true}, {"ord*", "ORD/ERS", true}, {"ord*", "xorders", false},
        {"o?d", "o/d", true},       {"a.b", "axb", false},     {"[a]", "a", false},
        {"[a]", "[A]", true},
    };
    for (const auto& c : cases) {
        pump.TableMask = QString::fromUtf8(c.Mask);
        EXPECT_EQ(pump.MatchesMask(QString::fromUtf8(c.Name)), c.Match) << c.Mask << " " << c.Name;
    }
}

TEST(DataPump, OneFilePerTableWithEvents) {
    SqliteFile f;
    f.Exec({QStringLiteral("CREATE TABLE a (x INTEGER)"),
            QStringLiteral("INSERT INTO a VALUES (1)"),
            QStringLiteral("CREATE TABLE \"../escape\" (y TEXT)"),
            QStringLiteral("INSERT INTO \"../escape\" VALUES ('z')"),
            QStringLiteral("CREATE TABLE skipme (z INTEGER)")});
    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("files"));
    TQVXDataPumpFromSQL pump;
    pump.DatabaseName = f.Path;
    pump.Directory = folder;
    pump.SetTableType(teText);
    pump.AnimatedStatus = false;
    pump.Options &= ~TQVOptions(soShowMessage);
    QStringList changing, changed;
    pump.OnTableChanging = [&](QObject*, const QString& t, bool& Skip) {
        changing << t;
        // Skipping a table suppresses only its file. OnTableChanged still comes, so both lists
        // hold three names while two files are written.
        Skip = t == u"skipme";
    };
    pump.OnTableChanged = [&](QObject*, const QString& t, bool&) { changed << t; };
    pump.Execute();
    EXPECT_EQ(changing, changed);
    EXPECT_EQ(changing.size(), 3);
    ASSERT_EQ(pump.WrittenFiles().size(), 2);
    for (const QString& file : pump.WrittenFiles())
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(folder).absolutePath())
            << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/_.._escape.TXT")));
    // This is where the file would land if the table name ../escape were used as a path below the
    // folder.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("escape.TXT"))));
    // A mask.
    pump.TableMask = QStringLiteral("A");
    // The handlers only add to the lists, so the names of the first run have to go before the
    // second. The mask A must then pick table a alone, ignoring case.
    changing.clear();
    changed.clear();
    pump.Execute();
    EXPECT_EQ(changing, QStringList{QStringLiteral("a")});
}

// ---------------------------------------------------------------------------
// Fixed failures

TEST(FixedTargets, BDEFailsAndParadoxIsNotOffered) {
    auto src = HostileSource();
    TQVExportToBDE w;
    ReadFrom(w, src.get());
    try {
        w.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"QVExport compiled with disabled BDE_SUPPORT directive");
    }
    EXPECT_EQ(w.ExportResult(), erFailed);
    // A set with one bit per format, at the position of its enum value. Bit 0 must be clear, while
    // the bit of teExcelXML shows that the set is not simply empty.
    const TExportFormatTypes set = GetAvailableExportFormats();
    EXPECT_FALSE(set & 1u);
    EXPECT_TRUE(set & (1u << teExcelXML));
}

TEST(FixedTargets, AccessWithoutDriverSaysSo) {
    // The expected error exists only where no driver is installed, so the test is skipped
    // elsewhere.
    if (MSAccessIsInstalled()) GTEST_SKIP() << "an Access ODBC driver is installed";
    EXPECT_FALSE(MSJETIsInstalled());
    auto src = HostileSource();
    TQVExportToAccess w;
    ReadFrom(w, src.get());
    w.SetFileName(QStringLiteral("/nonexistent/x.mdb"));
    w.TableName = QStringLiteral("t");
    try {
        w.Execute();
        FAIL();
    } catch (const Exception& e) {
        // The folder does not exist either, so the message must speak of Access rather than only
        // of a path that cannot be opened.
        EXPECT_TRUE(e.Message().contains(u"Access")) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/x.mdb")));
}

TEST(FixedTargets, RegisteredInTheFormatTable) {
    RegisterTargetFormats();
    // The caller owns the created component, and the unique_ptr deletes it.
    std::unique_ptr<TQVExportBaseComponent> ado(CreateExportComponent(teADO));
    ASSERT_TRUE(ado);
    EXPECT_TRUE(qobject_cast<TQVExportToADO*>(ado.get()));
    // The format counts as writable exactly when a driver is present, so this holds on machines
    // with and without one.
    EXPECT_EQ(CanWriteFormat(teAccess), MSAccessIsInstalled());
    // The format table is shared by the whole process, so both entries are removed again to keep
    // them from showing up in other tests.
    UnregisterFormat(teADO);
    UnregisterFormat(teAccess);
}

} // namespace
