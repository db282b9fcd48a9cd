// Exports on two threads at once, each with its own number and date
// settings: each file is written with its own component's settings.
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace QVX;

namespace {

constexpr int kRows = 3000;

struct TThreadRun {
    QChar Decimal, DateSep;
    TQVXDateOrder Order;
    QString File;
    QByteArray Expected;
};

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
    std::vector<TThreadRun> runs = {{u',', u'.', doDMY, dir.filePath("a.txt"), {}},
                                    {u'.', u'-', doYMD, dir.filePath("b.txt"), {}}};
    for (auto& r : runs) r.Expected = Expected(r);
    for (int round = 0; round < 3; ++round) {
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
        if (!CanWriteFormat(format) || format == teClipboard) continue;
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
            ApplyToolDefaults(*w, QStringLiteral("x") + TQVExportBaseComponent::GetDefExt(format));
            w->Options &= ~TQVOptions(soShowMessage);
            w->AnimatedStatus = false;
            w->ColumnSource = csDataSet;
            w->SetDataSet(&ds);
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
