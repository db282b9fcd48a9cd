// Every failure point of the file layer, one at a time: a run that fails
// reports it and leaves the folder as it was.
#include "AppendUtil.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace QVX;
using namespace QVXTest;

namespace {

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        TQVXSafeFile::SyncToDisk = false;
        TQVExportToCellFile_SyncOnRowBatches = false;
    }
    void TearDown() override {
        TQVXFaultInjection::Disarm();
        TQVXSafeFile::SyncToDisk = true;
        TQVExportToCellFile_SyncOnRowBatches = true;
    }

    // Fails each operation of the run in turn (ENOSPC from then on, as on a
    // full disk, and a single EIO) and checks what the run reports and
    // leaves. The folder holds Before when the run starts.
    void EveryFailurePoint(const TFormatCase& f, const TFolder& Before, bool Merge) {
        const QString file = Dir.filePath(QStringLiteral("out.") + QLatin1String(f.Ext));
        const TSampleTable rows = AppendSample(100, 3);
        Restore(Dir.path(), Before);
        TQVXFaultInjection::Arm(0, 0);
        const TExportOutcome clean = RunExport(f.Type, file, rows, Merge);
        const int count = TQVXFaultInjection::Operations();
        ASSERT_FALSE(clean.Failed) << clean.Message.toStdString();
        ASSERT_GT(count, 0);
        struct TKind {
            int Error;
            bool Persist;
            const char* Text;
        };
        for (const TKind& k : {TKind{ENOSPC, true, "No space left on device"},
                               TKind{EIO, false, "Input/output error"}}) {
            for (int i = 1; i <= count; ++i) {
                SCOPED_TRACE(testing::Message()
                             << f.Ext << (Merge ? " append" : " new") << ", operation " << i
                             << " of " << count << " fails with " << k.Text);
                Restore(Dir.path(), Before);
                TQVXFaultInjection::Arm(i, k.Error, k.Persist);
                const TExportOutcome r = RunExport(f.Type, file, rows, Merge);
                const bool fired = TQVXFaultInjection::Fired();
                TQVXFaultInjection::Disarm();
                ASSERT_TRUE(fired);
                EXPECT_TRUE(r.Failed);
                EXPECT_EQ(r.Result, erFailed);
                EXPECT_TRUE(r.Message.contains(QLatin1String(k.Text))) << r.Message.toStdString();
                EXPECT_EQ(Differences(Dir.path(), Before), QStringList());
            }
        }
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(FaultInjection, EveryFailurePointOfANewFile) {
    std::vector<TFormatCase> all = AppendingFormats();
    for (const TFormatCase& f : OtherFormats()) all.push_back(f);
    for (const TFormatCase& f : all) {
        if (!CanWriteFormat(f.Type)) continue;
        const QString file = Dir.filePath(QStringLiteral("out.") + QLatin1String(f.Ext));
        // Into an empty folder: nothing may appear.
        EveryFailurePoint(f, {}, false);
        // Over an earlier export: it stays as it was.
        Restore(Dir.path(), {});
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(1, 2), false).Failed) << f.Ext;
        EveryFailurePoint(f, Snapshot(Dir.path()), false);
        Restore(Dir.path(), {});
    }
}

TEST_F(FaultInjection, EveryFailurePointOfAnAppend) {
    for (const TFormatCase& f : AppendingFormats()) {
        const QString file = Dir.filePath(QStringLiteral("out.") + QLatin1String(f.Ext));
        Restore(Dir.path(), {});
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(1, 2), false).Failed) << f.Ext;
        EveryFailurePoint(f, Snapshot(Dir.path()), true);
        Restore(Dir.path(), {});
    }
}

// A real full disk: a small memory file system that the append overflows.
// The system's message reaches the caller and the file keeps its bytes.
TEST(FullDisk, AppendToAFullFileSystemLeavesTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    QTemporaryDir mount;
    const QString point = mount.path();
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("qvxfull"), point}) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct TUnmount {
        QString P;
        ~TUnmount() { QProcess::execute(QStringLiteral("umount"), {P}); }
    } unmount{point};
    for (const TFormatCase& f : AppendingFormats()) {
        SCOPED_TRACE(f.Ext);
        Restore(point, {});
        const QString file = point + QStringLiteral("/full.") + QLatin1String(f.Ext);
        ASSERT_FALSE(RunExport(f.Type, file, AppendSample(1, 50), false).Failed);
        {
            // All but 64 KB taken.
            struct statvfs st;
            ASSERT_EQ(::statvfs(QFile::encodeName(point).constData(), &st), 0);
            QFile filler(point + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const qint64 room = qint64(st.f_bavail) * qint64(st.f_frsize) - 64 * 1024;
            ASSERT_GT(room, 0);
            ASSERT_EQ(filler.write(QByteArray(room, 'f')), room);
        }
        const TFolder before = Snapshot(point);
        const TExportOutcome r = RunExport(f.Type, file, AppendSample(51, 20000), true);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Result, erFailed);
        EXPECT_TRUE(r.Message.contains(QLatin1String("No space left on device")))
            << r.Message.toStdString();
        EXPECT_EQ(Differences(point, before), QStringList());
    }
}
