// Appending (soMergeData): targets that cannot take the rows fail the run and
// stay as they were; a step that a crash interrupted is completed by the
// next run; temporary files of ended runs go.
#include "AppendUtil.h"
#include <QVExport/writers/QVX2DBF.h>

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

using namespace QVX;
using namespace QVXTest;

namespace {

QString PathIn(const QTemporaryDir& d, const char* name) {
    return d.filePath(QString::fromLatin1(name));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// A format that cannot append never silently replaces the file.
TEST(Append, FormatsWithoutAppendingFailAndKeepTheFile) {
    for (const TFormatCase& f : OtherFormats()) {
        if (!CanWriteFormat(f.Type)) continue;
        SCOPED_TRACE(f.Ext);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.") + QLatin1String(f.Ext));
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(1, 2), false).Failed);
        const TFolder before = Snapshot(dir.path());
        const TExportOutcome r = RunExport(f.Type, file, AppendSample(3, 2), true);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Result, erFailed);
        EXPECT_TRUE(r.Message.contains(QLatin1String("cannot be appended to")))
            << r.Message.toStdString();
        EXPECT_EQ(Differences(dir.path(), before), QStringList());
        // An empty file has nothing to lose: it gets the new export.
        WriteFile(file, {});
        EXPECT_FALSE(RunExport(f.Type, file, AppendSample(3, 2), true).Failed);
        EXPECT_GT(QFileInfo(file).size(), 0);
    }
}

// Damaged targets of the appending formats: each run fails and the file
// (and its memo file) keeps its bytes.
TEST(Append, DamagedTargetsFailAndStay) {
    struct TCase {
        const char* Name;
        TTableTypeExport Type;
        const char* Ext;
        std::function<void(const QString& file)> Damage;
    };
    auto cutEnd = [](qsizetype n) {
        return [n](const QString& file) {
            QByteArray b = ReadFile(file);
            b.chop(n);
            WriteFile(file, b);
        };
    };
    auto memoNextFree = [](quint32 next) {
        return [next](const QString& file) {
            const QString memo = file.left(file.size() - 3) + QStringLiteral("dbt");
            QByteArray b = ReadFile(memo);
            ASSERT_GE(b.size(), 512);
            for (int i = 0; i < 4; ++i) b[i] = char((next >> (8 * i)) & 0xFF);
            WriteFile(memo, b);
        };
    };
    const TCase cases[] = {
        {"xlsx without its last 100 bytes", teExcel2007, "xlsx", cutEnd(100)},
        {"xlsx that is plain text", teExcel2007, "xlsx",
         [](const QString& f) { WriteFile(f, "some text, no workbook"); }},
        {"xml without its closing tag", teXML, "xml", cutEnd(12)},
        {"dbf cut in its records", teDBase, "dbf", cutEnd(30)},
        // Row text over the memo header: the next free block far beyond the
        // file must not grow a huge sparse file.
        {"dbt whose next free block is row text", teDBase, "dbf", memoNextFree(0x34333231)},
        {"dbt whose next free block is one past its end", teDBase, "dbf", memoNextFree(9)},
        {"dbt whose next free block is zero", teDBase, "dbf", memoNextFree(0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.") + QLatin1String(c.Ext));
        ASSERT_FALSE(RunExport(c.Type, file, AppendSample(1, 3), false).Failed);
        c.Damage(file);
        const TFolder before = Snapshot(dir.path());
        const TExportOutcome r = RunExport(c.Type, file, AppendSample(4, 2), true);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Result, erFailed);
        EXPECT_TRUE(r.Message.startsWith(QLatin1String("Cannot append to")))
            << r.Message.toStdString();
        EXPECT_EQ(Differences(dir.path(), before), QStringList());
    }
}

// The memo check accepts what real files hold: a next free block inside the
// file (blocks after it are kept) or right after its last block.
TEST(Append, MemoFileKeepsItsBlocks) {
    QTemporaryDir dir;
    const QString file = PathIn(dir, "m.dbf");
    const QString memo = PathIn(dir, "m.dbt");
    ASSERT_FALSE(RunExport(teDBase, file, AppendSample(1, 3), false).Failed);
    const QByteArray oldMemo = ReadFile(memo);
    ASSERT_FALSE(RunExport(teDBase, file, AppendSample(4, 3), true).Failed);
    const QByteArray newMemo = ReadFile(memo);
    // The old blocks are kept byte for byte after the header's first word.
    EXPECT_EQ(newMemo.mid(4, oldMemo.size() - 4), oldMemo.mid(4));
    EXPECT_GT(newMemo.size(), oldMemo.size());
    for (int i = 4; i <= 6; ++i)
        EXPECT_TRUE(newMemo.contains(QStringLiteral("memo text of row %1").arg(i).toLatin1()));
    const QByteArray table = ReadFile(file);
    EXPECT_EQ(uchar(table[4]), 6); // records
}

// An append keeps the file's permissions (it replaces the file by a copy).
TEST(Append, KeepsPermissions) {
    QTemporaryDir dir;
    for (const TFormatCase& f : AppendingFormats()) {
        SCOPED_TRACE(f.Ext);
        const QString file = dir.filePath(QStringLiteral("p.") + QLatin1String(f.Ext));
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(1, 2), false).Failed);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(3, 2), true).Failed);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// A crash after the record of a step of several files was in place: the
// next run moves the rest into place first. Temporary files that no living
// run holds go; one held by a run stays.
TEST(Append, NextRunCompletesAnInterruptedStepAndDropsLeftovers) {
    QTemporaryDir dir;
    const QString table = PathIn(dir, "c.dbf");
    const QString memo = PathIn(dir, "c.dbt");
    WriteFile(table, "old table");
    WriteFile(memo, "old memo");
    // The memo file was moved into place, the table was not yet.
    WriteFile(memo, "new memo");
    const QString tableTemp = table + QStringLiteral(".qvx-abc123");
    WriteFile(tableTemp, "new table");
    WriteFile(table + QStringLiteral(".qvx-commit"),
              QFile::encodeName(memo + QStringLiteral(".qvx-zzz999")) + '\t' +
                  QFile::encodeName(memo) + "\n" + QFile::encodeName(tableTemp) + '\t' +
                  QFile::encodeName(table) + "\n");
    // Leftovers of ended runs, and one of a run still going.
    WriteFile(table + QStringLiteral(".qvx-dead01"), "partial");
    const QString held = table + QStringLiteral(".qvx-live01");
    WriteFile(held, "in use");
    QFile holder(held);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    // A record may not move files of other folders.
    QTemporaryDir other;
    const QString elsewhere = PathIn(other, "keep.txt");
    WriteFile(elsewhere, "keep");
    WriteFile(PathIn(dir, "x.csv.qvx-commit"), QFile::encodeName(elsewhere) + '\t' +
                                                   QFile::encodeName(PathIn(dir, "x.csv")) +
                                                   "\n-\t" + QFile::encodeName(elsewhere) + "\n");

    TQVXSafeFile::Recover(table);
    EXPECT_EQ(ReadFile(table), "new table");
    EXPECT_EQ(ReadFile(memo), "new memo");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("c.dbf"), QStringLiteral("c.dbf.qvx-live01"),
                           QStringLiteral("c.dbt"), QStringLiteral("x.csv.qvx-commit")}));
    TQVXSafeFile::Recover(PathIn(dir, "x.csv"));
    EXPECT_EQ(ReadFile(elsewhere), "keep");
    EXPECT_FALSE(QFileInfo::exists(PathIn(dir, "x.csv")));

    // A run on the table recovers before it writes.
    holder.close();
    ASSERT_FALSE(RunExport(teDBase, table, AppendSample(1, 2), false).Failed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("c.dbf"), QStringLiteral("c.dbt")}));
}

// A pipe is written as it is: it is not replaced by a regular file.
TEST(Append, PipesAreWrittenInPlace) {
    QTemporaryDir dir;
    const QString fifo = PathIn(dir, "pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const TExportOutcome r = RunExport(teText, fifo, AppendSample(1, 2), false);
    ASSERT_TRUE(reader.waitForFinished(10000));
    EXPECT_FALSE(r.Failed) << r.Message.toStdString();
    // The bytes an export to a regular file holds.
    const QString plain = PathIn(dir, "plain.csv");
    ASSERT_FALSE(RunExport(teText, plain, AppendSample(1, 2), false).Failed);
    EXPECT_EQ(reader.readAllStandardOutput(), ReadFile(plain));
    QFile::remove(plain);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System),
              QStringList{QStringLiteral("pipe.csv")});
}
