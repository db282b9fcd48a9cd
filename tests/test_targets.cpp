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
const QString kHostileTable = QStringLiteral("t\"; DROP TABLE keep; --");

std::unique_ptr<TMemDataSet> HostileSource() {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef(QStringLiteral("id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("name"), ftString, 60);
    ds->AddFieldDef(QStringLiteral("amount"), ftFloat);
    ds->Open();
    int id = 1;
    for (const char* s : kHostile) ds->AppendRecord({id++, QString::fromUtf8(s), id * 1.25});
    ds->AppendRecord({id++, VarNull(), VarNull()});
    return ds;
}

template <class T> void Quiet(T& w) {
    w.AnimatedStatus = false;
    w.Options &= ~TQVOptions(soShowMessage);
}

// ---------------------------------------------------------------------------
// Dataset target

TEST(DatasetTarget, CopiesByMappingsIntoMemory) {
    auto src = HostileSource();
    TMemDataSet dest;
    dest.AddFieldDef(QStringLiteral("label"), ftString, 60);
    dest.AddFieldDef(QStringLiteral("n"), ftInteger);
    dest.AddFieldDef(QStringLiteral("unset"), ftString, 10);
    dest.Open();
    dest.AppendRecord({QStringLiteral("old"), 0, VarNull()});
    TQVExportToDataset w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetDestination(&dest);
    w.Mappings = {QStringLiteral("n=id"), QStringLiteral("label=name"),
                  QStringLiteral("unset=no_such_column")};
    w.Mode = emCopy;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    ASSERT_EQ(dest.RecordCount(), src->RecordCount()); // the old row is gone
    dest.First();
    for (const char* s : kHostile) {
        EXPECT_EQ(dest.FieldByName(QStringLiteral("label"))->AsString(), QString::fromUtf8(s));
        EXPECT_TRUE(dest.FieldByName(QStringLiteral("unset"))->IsNull());
        dest.Next();
    }
    EXPECT_TRUE(dest.FieldByName(QStringLiteral("label"))->IsNull());
    EXPECT_EQ(dest.FieldByName(QStringLiteral("n"))->AsInteger(), int(std::size(kHostile)) + 1);
}

TEST(DatasetTarget, AppendsIntoSQLiteTableWithHostileName) {
    QTemporaryDir dir;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ds-target"));
        db.setDatabaseName(dir.filePath(QStringLiteral("d.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE keep (x INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE \"t\"\"; DROP TABLE keep; --\" "
                                          "(amount REAL, name TEXT, id INTEGER)")));
        auto src = HostileSource();
        TSQLDataSet dest(db);
        dest.SetTableName(kHostileTable);
        TQVExportToDataset w;
        Quiet(w);
        w.ColumnSource = csDataSet;
        w.SetDataSet(src.get());
        w.SetDestination(&dest);
        w.Execute(); // no mappings: fields by name
        ASSERT_EQ(w.ExportResult(), erCompleted);
        dest.Close();
        ASSERT_TRUE(q.exec(QStringLiteral(
            "SELECT id, name, amount FROM \"t\"\"; DROP TABLE keep; --\" ORDER BY id")));
        int n = 0;
        while (q.next()) {
            if (n < int(std::size(kHostile))) {
                EXPECT_EQ(q.value(1).toString(), QString::fromUtf8(kHostile[n]));
                EXPECT_DOUBLE_EQ(q.value(2).toDouble(), (n + 2) * 1.25);
            } else {
                EXPECT_TRUE(q.value(1).isNull());
            }
            ++n;
        }
        EXPECT_EQ(n, int(std::size(kHostile)) + 1);
        EXPECT_TRUE(db.tables().contains(QStringLiteral("keep")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ds-target"));
}

TEST(DatasetTarget, CopyModeEmptiesASqlTableFirst) {
    QTemporaryDir dir;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ds-copy"));
        db.setDatabaseName(dir.filePath(QStringLiteral("c.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // WITHOUT ROWID: rows cannot be deleted one by one through the dataset.
        ASSERT_TRUE(q.exec(
            QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, name TEXT) WITHOUT ROWID")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO c VALUES (100, 'old'), (101, 'old')")));
        auto src = HostileSource();
        TSQLDataSet dest(db);
        dest.SetTableName(QStringLiteral("c"));
        TQVExportToDataset w;
        Quiet(w);
        w.ColumnSource = csDataSet;
        w.SetDataSet(src.get());
        w.SetDestination(&dest);
        w.Mode = emCopy;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        dest.Close();
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), min(id), max(id) FROM c")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), src->RecordCount());
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toInt(), src->RecordCount());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ds-copy"));
}

TEST(DatasetTarget, StorageErrorsFailTheRunUnlessTheHandlerGoesOn) {
    auto src = HostileSource();
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler);
        TMemDataSet dest;
        dest.AddFieldDef(QStringLiteral("name"), ftString, 60);
        dest.Open();
        TQVExportToDataset w;
        Quiet(w);
        w.ColumnSource = csDataSet;
        w.SetDataSet(src.get());
        w.SetDestination(&dest);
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
            EXPECT_EQ(dest.RecordCount(), src->RecordCount());
        } else {
            EXPECT_THROW(w.Execute(), EDatabaseError);
            EXPECT_EQ(w.ExportResult(), erFailed);
            // The half-filled record was cancelled, not left pending or posted.
            EXPECT_EQ(dest.RecordCount(), 0);
            EXPECT_NO_THROW(dest.Append());
        }
    }
}

TEST(DatasetTarget, HandlerAbortEndsTheRun) {
    auto src = HostileSource();
    TMemDataSet dest;
    dest.AddFieldDef(QStringLiteral("id"), ftInteger);
    dest.Open();
    TQVExportToDataset w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetDestination(&dest);
    w.Mappings = {QStringLiteral("id=id"), QStringLiteral("nope=name")};
    int calls = 0;
    w.OnErrorEvent = [&](QObject*, const Exception&, bool& Abort) { Abort = ++calls == 3; };
    EXPECT_THROW(w.Execute(), EDatabaseError);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(dest.RecordCount(), 2);
}

TEST(DatasetTarget, MissingDestinationIsAnInvalidProperty) {
    auto src = HostileSource();
    TQVExportToDataset w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    EXPECT_THROW(w.Execute(), EQVXInvalidPropertyException);
}

// ---------------------------------------------------------------------------
// Table target over Qt SQL

struct SqliteFile {
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("target.db"));
    // Runs statements on a connection of the test's own; answers the rows of
    // the last one.
    std::vector<std::vector<QVariant>> Exec(const QStringList& Sql) {
        std::vector<std::vector<QVariant>> rows;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(Path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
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
};

void RunAdo(TDataSet* src, const QString& target, const QString& table, TQVOptions extra = {}) {
    TQVExportToADO w;
    Quiet(w);
    w.Options |= extra;
    w.ColumnSource = csDataSet;
    w.SetDataSet(src);
    w.SetFileName(target);
    w.TableName = table;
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
        EXPECT_EQ(rows[i][4].toString(), u"real");
    }
    EXPECT_TRUE(rows.back()[1].isNull());
    EXPECT_TRUE(rows.back()[2].isNull());
    EXPECT_EQ(f.Exec({QStringLiteral("SELECT count(*) FROM keep")}).size(), 1u);
}

TEST(TableTarget, ExistingTableIsAppendedToByColumnName) {
    SqliteFile f;
    f.Exec({QStringLiteral(
                "CREATE TABLE t (AMOUNT REAL, extra TEXT DEFAULT 'd', Name TEXT, ID INTEGER)"),
            QStringLiteral("INSERT INTO t VALUES (0, 'x', 'before', 0)")});
    auto src = HostileSource();
    RunAdo(src.get(), f.Path, QStringLiteral("T"), soUseFieldNameAsCaption);
    const auto rows = f.Exec({QStringLiteral("SELECT ID, Name, AMOUNT, extra FROM t ORDER BY ID")});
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
    Quiet(w);
    w.Options |= soUseFieldNameAsCaption;
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetFileName(f.Path);
    w.TableName = QStringLiteral("t");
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
    Quiet(w);
    w.Options |= soUseFieldNameAsCaption;
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetFileName(f.Path);
    w.TableName = QStringLiteral("t");
    EXPECT_THROW(w.Execute(), Exception);
    EXPECT_EQ(w.ExportResult(), erFailed);
    EXPECT_TRUE(f.Exec({QStringLiteral("SELECT * FROM t")}).empty());
}

TEST(TableTarget, AFileThatDoesNotOpenIsReportedNotReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notadb.db"));
    const QByteArray bytes(4096, 'x');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto src = HostileSource();
    TQVExportToADO w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetFileName(path);
    w.TableName = QStringLiteral("t");
    EXPECT_THROW(w.Execute(), Exception);
    EXPECT_EQ(w.ExportResult(), erFailed);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST(TableTarget, ManyRowsAcrossStatementsAndTransactions) {
    SqliteFile f;
    TMemDataSet src;
    src.AddFieldDef(QStringLiteral("n"), ftInteger);
    src.AddFieldDef(QStringLiteral("s"), ftString, 10);
    src.Open();
    const int rows = 2 * 256 + 7; // whole statements and a partial one
    for (int i = 0; i < rows; ++i) src.AppendRecord({i, QString::number(i)});
    TQVExportToADO w;
    Quiet(w);
    w.CommitEvery = 100;
    w.ColumnSource = csDataSet;
    w.SetDataSet(&src);
    w.SetFileName(f.Path);
    w.TableName = QStringLiteral("many");
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const auto r = f.Exec({QStringLiteral("SELECT count(*), sum(n), count(DISTINCT s) FROM many")});
    EXPECT_EQ(r[0][0].toInt(), rows);
    EXPECT_EQ(r[0][1].toLongLong(), qint64(rows) * (rows - 1) / 2);
    EXPECT_EQ(r[0][2].toInt(), rows);
}

TEST(TableTarget, MissingTableNameIsAnInvalidProperty) {
    auto src = HostileSource();
    TQVExportToADO w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetFileName(QStringLiteral("x.db"));
    EXPECT_THROW(w.Execute(), EQVXInvalidPropertyException);
}

// ---------------------------------------------------------------------------
// Connection texts

TEST(ConnectionSpec, PasswordIsEscapedAndNeverShown) {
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
    EXPECT_TRUE(text.contains(u"someone")) << text.toStdString();
}

TEST(SqlTypes, ColumnTypesFollowTheDatabase) {
    EXPECT_EQ(SqlColumnType(ftFloat, 0, 0, tdSQLite), u"REAL");
    EXPECT_EQ(SqlColumnType(ftFloat, 0, 0, tdPostgreSQL), u"DOUBLE PRECISION");
    EXPECT_EQ(SqlColumnType(ftBlob, 0, 0, tdPostgreSQL), u"BYTEA");
    EXPECT_EQ(SqlColumnType(ftDateTime, 0, 0, tdPostgreSQL), u"TIMESTAMP");
    EXPECT_EQ(SqlColumnType(ftString, 20, 0, tdSQLite), u"VARCHAR(20)");
    EXPECT_EQ(SqlColumnType(ftString, 0, 0, tdPostgreSQL), u"TEXT");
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
    QStringList used;
    for (const auto& c : cases)
        EXPECT_EQ(TQVXCustomDataPump::SafeFileName(QString::fromUtf8(c.Table), used),
                  QString::fromUtf8(c.File))
            << c.Table;
}

TEST(DataPump, TableMask) {
    TQVXDataPumpFromSQL pump;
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
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("escape.TXT"))));
    // A mask.
    pump.TableMask = QStringLiteral("A");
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
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    try {
        w.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"QVExport compiled with disabled BDE_SUPPORT directive");
    }
    EXPECT_EQ(w.ExportResult(), erFailed);
    const TExportFormatTypes set = GetAvailableExportFormats();
    EXPECT_FALSE(set & 1u);
    EXPECT_TRUE(set & (1u << teExcelXML));
}

TEST(FixedTargets, AccessWithoutDriverSaysSo) {
    if (MSAccessIsInstalled()) GTEST_SKIP() << "an Access ODBC driver is installed";
    EXPECT_FALSE(MSJETIsInstalled());
    auto src = HostileSource();
    TQVExportToAccess w;
    Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(src.get());
    w.SetFileName(QStringLiteral("/nonexistent/x.mdb"));
    w.TableName = QStringLiteral("t");
    try {
        w.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"Access")) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/x.mdb")));
}

TEST(FixedTargets, RegisteredInTheFormatTable) {
    RegisterTargetFormats();
    std::unique_ptr<TQVExportBaseComponent> ado(CreateExportComponent(teADO));
    ASSERT_TRUE(ado);
    EXPECT_TRUE(qobject_cast<TQVExportToADO*>(ado.get()));
    EXPECT_EQ(CanWriteFormat(teAccess), MSAccessIsInstalled());
    UnregisterFormat(teADO);
    UnregisterFormat(teAccess);
}

} // namespace
