// Exports on two threads at once, each with its own number and date
// settings: each file is written with its own component's settings.
#include <QVExport/front/QVXExporter.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace QVX;

namespace {

// The dates run from 2000-01-01 to 2008-03-18, so days and months occur with and without a leading
// zero, and amounts above 999.5 would show an unwanted thousand separator.
constexpr int kRows = 3000;

struct TThreadRun {
    QChar Decimal, DateSep;
    TQVXDateOrder Order;
    QString File;
    // Filled in before the threads start; the threads only read the struct, through a const
    // reference.
    QByteArray Expected;
};

// Builds the file's text without using the library. Row 0 is "0,5;01.01.2000" with the first run's
// settings and "0.5;2000-01-01" with the second's. Export must append the same values in the same
// order.
QByteArray Expected(const TThreadRun& r) {
    QByteArray out;
    for (int i = 0; i < kRows; ++i) {
        const QDate d = QDate(2000, 1, 1).addDays(i);
        QString number = QString::number(i) + r.Decimal + u'5';
        const QString y = QString::number(d.year()), m = QString::asprintf("%02d", d.month()),
                      day = QString::asprintf("%02d", d.day());
        const QString date = r.Order == doYMD ? y + r.DateSep + m + r.DateSep + day
                                              : day + r.DateSep + m + r.DateSep + y;
        out += (number + u';' + date + QStringLiteral("\r\n")).toUtf8();
    }
    return out;
}

// Runs wholly on its thread: dataset and writer are locals, so two calls meet only in state the
// library itself shares. The outcome is not returned; the caller judges it by the bytes in the
// file.
void Export(const TThreadRun& r) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("amount"), ftFloat);
    ds.AddFieldDef(QStringLiteral("day"), ftDate);
    ds.Open();
    for (int i = 0; i < kRows; ++i) ds.AppendRecord({i + 0.5, QDate(2000, 1, 1).addDays(i)});
    ds.First();
    TQVExportToText w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.AnimatedStatus = false;
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    w.CharacterSet = csUTF8;
    w.ByteOrderMark = false;
    w.Separator = QStringLiteral(";");
    w.DataFormats.DecimalSeparator = r.Decimal;
    // A null character turns grouping off, so 1000.5 is written as 1000,5 and matches the plain
    // digits in Expected.
    w.DataFormats.ThousandSeparator = QChar();
    w.DataFormats.DateSeparator = r.DateSep;
    w.DataFormats.DateOrder = r.Order;
    w.DataFormats.FourDigitYear = true;
    w.DataFormats.LeadingZerosInDate = true;
    w.DataFormats.ReplaceDateFormats = true;
    w.SetFileName(r.File);
    w.Execute();
}

} // namespace

TEST(Threads, TwoExportsKeepTheirOwnFormatSettings) {
    QTemporaryDir dir;
    // The two runs differ in decimal symbol, date separator and date order, so a setting leaking
    // from one thread to the other changes the text of a row.
    std::vector<TThreadRun> runs = {{u',', u'.', doDMY, dir.filePath("a.txt"), {}},
                                    {u'.', u'-', doYMD, dir.filePath("b.txt"), {}}};
    for (auto& r : runs) r.Expected = Expected(r);
    for (int round = 0; round < 3; ++round) {
        // std::thread copies its arguments, hence std::cref. The vector is not resized while the
        // threads run, so the references stay valid until the joins.
        std::thread a(Export, std::cref(runs[0])), b(Export, std::cref(runs[1]));
        a.join();
        b.join();
        for (const auto& r : runs) {
            QFile f(r.File);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.File.toStdString();
            EXPECT_EQ(f.readAll(), r.Expected) << r.File.toStdString();
        }
    }
    // The calling thread's settings are not touched by the runs.
    EXPECT_EQ(FormatSettings().DecimalSeparator, RegionalSettings().DecimalSeparator);
}

TEST(Threads, EveryFormatRunsOnTwoThreadsAtOnce) {
    QTemporaryDir dir;
    for (int t = 0; t < TableTypeCount; ++t) {
        const auto format = TTableTypeExport(t);
        // The clipboard is one target shared by the whole system, so two simultaneous exports to
        // it could not be told apart by file name.
        if (!CanWriteFormat(format) || format == teClipboard) continue;
        // The lambda captures dir, t and format by reference. Both threads are joined inside the
        // same pass of the loop, before t changes or format goes away.
        auto run = [&](int n) {
            TMemDataSet ds;
            ds.AddFieldDef(QStringLiteral("id"), ftInteger);
            ds.AddFieldDef(QStringLiteral("name"), ftString, 20);
            ds.AddFieldDef(QStringLiteral("day"), ftDate);
            ds.Open();
            for (int i = 0; i < 200; ++i)
                ds.AppendRecord(
                    {i, QStringLiteral("Ωμέγα %1").arg(i), QDate(2024, 1, 1).addDays(i)});
            ds.First();
            std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(format));
            // The defaults come first so that the settings below override them.
            ApplyToolDefaults(*w, QStringLiteral("x") + TQVExportBaseComponent::GetDefExt(format));
            w->Options &= ~TQVOptions(soShowMessage);
            w->AnimatedStatus = false;
            w->ColumnSource = csDataSet;
            w->SetDataSet(&ds);
            // The thread number in the name gives each thread its own file. Only completion is
            // checked here, not the content.
            w->SetFileName(dir.filePath(QStringLiteral("%1_%2").arg(t).arg(n) +
                                        TQVExportBaseComponent::GetDefExt(format)));
            w->Execute();
            EXPECT_EQ(w->ExportResult(), erCompleted) << TableTypeName(format).toStdString();
        };
        std::thread a(run, 1), b(run, 2);
        a.join();
        b.join();
    }
}

// The front's cancel() from another thread than the one that writes.
TEST(Threads, CancelFromAnotherThreadStopsTheWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cancelled.csv"));
    constexpr int kMany = 5'000'000;
    std::atomic<QVX::Exporter*> exporter{nullptr};
    std::atomic<int> reached{0};
    // These start with the opposite of the expected outcome, so a writer that never set them would
    // fail the checks. They are plain variables, read only after the join.
    bool ok = true, canceled = false;
    qint64 written = -1;
    std::thread writer([&] {
        QVX::Exporter e;
        e.setSource(QStringList{QStringLiteral("n")}, kMany, [&](int row, QVariantList& v) {
            v = {row};
            reached.store(row, std::memory_order_relaxed);
            return true;
        });
        // The pointer is published before write() begins to ask for rows, and reached gets to 1000
        // only from inside write().
        exporter = &e;
        ok = e.write(file);
        canceled = e.wasCanceled();
        written = e.writtenRows();
        exporter = nullptr;
    });
    while (reached.load(std::memory_order_relaxed) < 1000) std::this_thread::yield();
    // The exporter lives until write() returns, which the cancel below ends.
    exporter.load()->cancel();
    writer.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(canceled);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, kMany);
    // The rows written so far stay in the file, after the title row.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.value(0).trimmed(), QByteArray("\"n\""));
    // The title, the records and the empty piece after the last break make written + 2 pieces. The
    // values count from 0, so the line at index k holds k - 1 and the last record holds written -
    // 1.
    EXPECT_EQ(lines.size() - 2, written); // the last line ends with a break
    EXPECT_EQ(lines.value(int(written)).trimmed(), QByteArray::number(written - 1));
}
